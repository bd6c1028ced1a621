#include "world/hole.h"

#include "platform/physics/collider.h"
#include "platform/scene/scene_object.h"
#include "world/gate.h"

void Hole::OnTriggerBegin(platform::Collider& other) {
  if (other.Object().HasTag("Player") && gate) gate->HoleIsPassed();
}
