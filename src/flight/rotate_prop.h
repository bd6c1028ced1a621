#pragma once

#include "platform/scene/component.h"
#include "platform/core/math.h"

/// Spins a propeller model by a fixed angle every frame (fixed at start from that frame's time).
class RotateProp : public platform::Component {
 public:
  const platform::Quat& Delta() const { return delta_; }

 protected:
  void OnStart() override;
  void OnFrame() override;

 private:
  platform::Quat delta_ = platform::math::Identity();
};
