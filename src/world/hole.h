#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/math.h"
#include "platform/scene/component.h"
#include "platform/scene/ref.h"

class Gate;
class GateOpening;

/// On the trigger volume round a gate's opening: while the drone (tag "Player") touches it, the
/// hole follows the drone's centre step by step and passes the gate when the opening's pass test
/// (world/gate_opening.h) says it went through, forwards.
class Hole : public platform::Component {
 public:
  platform::Ref<Gate> gate;
  /// The opening's shape (the place builder sets it). Without one, the face of the hole's box
  /// trigger (its width and height) is the opening.
  std::shared_ptr<const GateOpening> opening;

  /// The drone touched the trigger in the latest physics step: it is in the opening's depth, about
  /// to pass (or stopped by the frame). A pilot looks on to the next gate from here.
  bool Touched() const;

  void OnTriggerBegin(platform::Collider& other) override;
  void OnTriggerStay(platform::Collider& other) override;

 private:
  void Follow(platform::Collider& other);

  // The drone's centre in the hole's frame at the last step it touched the trigger.
  platform::Vec3 lastCentre_{0, 0, 0};
  std::uint64_t lastStep_ = 0;
  bool seen_ = false;
};
