#pragma once

#include <array>
#include <string>

#include "platform/scene/component.h"
#include "platform/scene/ref.h"

namespace platform {
class Label;
}
class FpsCounter;

/// Writes the FpsCounter's average (on the same object) into a label every frame, as two digits
/// from the prepared texts "00" to "99", so no text is built per frame.
class FpsDisplay : public platform::Component {
 public:
  FpsDisplay();

  /// The label that shows the rate (scene set-up).
  platform::Ref<platform::Label> _averageLabel;

  /// Writes `fps`, clamped to 0..99, into the label.
  void Display(platform::Label& label, int fps) const;

 protected:
  void OnCreate() override;
  void OnFrame() override;

 private:
  platform::Ref<FpsCounter> fpsCounter_;
  std::array<std::string, 100> stringsFrom00To99_;
};
