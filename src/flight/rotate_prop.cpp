#include "flight/rotate_prop.h"

#include "platform/scene/scene_object.h"
#include "platform/scene/time.h"

void RotateProp::OnStart() { delta_ = platform::math::Euler(0, 30.0f * platform::Time::Delta(), 0); }

void RotateProp::OnFrame() {
  // The world rotation followed by delta is the parent's world rotation times (local x delta):
  // turning the local rotation leaves the parent's pose alone and marks only the model stale.
  // Brought back to length 1 (a first-order step, enough for a length this close to it), so that
  // hours of small turns do not shrink the model.
  platform::SceneObject& model = Object();
  const platform::Quat turned = model.LocalRotation() * delta_;
  model.SetLocalRotation(turned * (1.5f - 0.5f * glm::dot(turned, turned)));
}
