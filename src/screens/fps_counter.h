#pragma once

#include <cstdint>
#include <vector>

#include "platform/scene/component.h"

/// Averages the frame rate over a ring of the last _frameRange frames, by real frame time. Slots
/// not yet written count as 0, so the average rises towards the true rate over the first
/// _frameRange frames after the ring is made. Allocates only when the ring is (re)made.
class FpsCounter : public platform::Component {
 public:
  /// Frames averaged, the ring's size (scene set-up; 0 or less is taken as 1).
  std::int32_t _frameRange = 60;

  /// The latest average, in frames per second.
  std::int32_t AverageFPS() const { return averageFps_; }

  /// A frame's rate is at most this, so a frame reported as taking no time still counts.
  static constexpr std::int32_t kMaxFrameRate = 1'000'000;

 protected:
  void OnFrame() override;

 private:
  std::vector<std::int32_t> fpsBuffer_;
  std::int32_t fpsBufferIndex_ = 0;
  std::int32_t averageFps_ = 0;
};
