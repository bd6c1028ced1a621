#pragma once

#include "platform/scene/component.h"
#include "platform/core/math.h"

/// Makes its object grow and shrink in x and y between minScale and maxScale (turning on the x
/// scale) at scaleSpeed per second of game time: it stops while the game is frozen. Showing the
/// object again puts the scale back to 1 but keeps the direction.
class ScalePulse : public platform::Component {
 public:
  /// Scale change per second of game time.
  float scaleSpeed = 0.5f;
  float minScale = 0.8f;
  float maxScale = 1.2f;

  /// The current scale change per second.
  const platform::Vec3& Delta() const { return delta_; }

 protected:
  void OnShow() override;
  void OnStart() override;
  void OnFrame() override;

 private:
  platform::Vec3 delta_{0, 0, 0};
  platform::Vec3 minimization_{0, 0, 0};
  platform::Vec3 maximization_{0, 0, 0};
};
