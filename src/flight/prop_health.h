#pragma once

#include "flight/prop_position.h"
#include "platform/scene/component.h"
#include "platform/scene/event.h"

/// The health of the drone's four propellers (1 intact, 0 broken) and whether it can fly.
class PropHealth : public platform::Component {
 public:
  static constexpr float damage = 0.2f;

  /// The four values after a change: fr, fl, br, bl.
  platform::Event<float, float, float, float> HealthUpdate;
  /// Raised once when the first propeller breaks.
  platform::Event<> PropsIsDestroyed;

  bool PropsIsActive() const { return propsIsActive_; }
  float FR() const { return fr_; }
  float FL() const { return fl_; }
  float BR() const { return br_; }
  float BL() const { return bl_; }

  /// Repairs all four (joined to the new-game notification).
  void Reset();

 protected:
  void OnStart() override;

 private:
  void PropellerCollision(PropPosition position);
  void SetHealth(float& value, float next);

  float fr_ = 1, fl_ = 1, br_ = 1, bl_ = 1;
  bool propsIsActive_ = true;
};
