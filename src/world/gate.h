#pragma once

#include "platform/component.h"
#include "platform/event.h"

/// A gate of a circuit race; its hole tells it when the drone flies through.
class Gate : public platform::Component {
 public:
  platform::Event<> GateIsPassed;
  void HoleIsPassed() { GateIsPassed.Raise(); }
};
