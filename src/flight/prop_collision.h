#pragma once

#include "flight/prop_position.h"
#include "platform/scene/component.h"
#include "platform/scene/event.h"

/// On a propeller's contact volume: reports every physics step of contact with anything but a
/// gate. Which propeller it is comes from the object's name.
class PropCollision : public platform::Component {
 public:
  platform::Event<PropPosition> TriggerEnter;
  PropPosition Position() const { return myPosition_; }

  void OnTriggerBegin(platform::Collider& other) override { Touch(other); }
  void OnTriggerStay(platform::Collider& other) override { Touch(other); }

 protected:
  void OnCreate() override;

 private:
  void Touch(platform::Collider& other);
  PropPosition myPosition_ = PropPosition::ForwardRight;
};
