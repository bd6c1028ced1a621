/*
 * Raises the gate's event when the player enters; without a gate, nothing happens.
 */
#include "world/hole.h"

#include "platform/collider.h"
#include "platform/scene_object.h"
#include "world/gate.h"

void Hole::OnTriggerBegin(platform::Collider& other) {
  if (other.Object().HasTag("Player") && gate) gate->HoleIsPassed();
}
