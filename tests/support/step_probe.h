#pragma once

#include <functional>

#include "platform/scene/component.h"

namespace testsupport {

/// Calls test code from inside the frame loop. Added after the game's components, it runs in
/// every physics step after theirs (so after the input router has handed its values to the
/// drone, before the physics moves anything), and in every frame after the drone's speed limit.
class StepProbe : public platform::Component {
 public:
  std::function<void()> once;   ///< called in the next step only
  std::function<void()> every;  ///< called in every step
  std::function<void()> frame;  ///< called in every frame

 protected:
  void OnStep() override;
  void OnFrame() override;
};

}  // namespace testsupport
