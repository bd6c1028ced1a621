#pragma once

#include "platform/scene/component.h"
#include "platform/scene/ref.h"

class Gate;

/// On the trigger volume in a gate's opening: the drone (tag "Player") entering it passes the
/// gate, in either direction.
class Hole : public platform::Component {
 public:
  platform::Ref<Gate> gate;
  void OnTriggerBegin(platform::Collider& other) override;
};
