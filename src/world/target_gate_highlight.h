#pragma once

#include <vector>

#include "platform/scene/component.h"
#include "platform/core/math.h"
#include "platform/scene/ref.h"

class CircuitRace;
namespace platform {
class Shape;
}

/// On a circuit race: draws the race's target gate in a bright colour, pulsing gently, so the
/// gate to fly through stands out from the others at a glance; the others keep their colour.
/// Only while a game is on: on the menus every gate has its own colour.
class TargetGateHighlight : public platform::Component {
 public:
  static constexpr platform::Color kTargetColour{0.2f, 1.0f, 0.35f, 1};

 protected:
  void OnStart() override;
  void OnFrame() override;

 private:
  struct GateLook {
    platform::Ref<platform::Shape> frame;
    platform::Color colour;
    /// The gate's index in the race.
    std::size_t gate;
  };
  platform::Ref<CircuitRace> race_;
  std::vector<GateLook> gates_;
  float phase_ = 0;
};
