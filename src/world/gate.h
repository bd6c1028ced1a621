#pragma once

#include "platform/scene/component.h"
#include "platform/scene/event.h"

/// A gate of a circuit race; its hole tells it when the drone flies through.
class Gate : public platform::Component {
 public:
  platform::Event<> GateIsPassed;
  void HoleIsPassed() { GateIsPassed.Raise(); }
};
