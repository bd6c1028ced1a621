#include "world/gate_pointer.h"

#include <limits>

#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "platform/camera.h"
#include "platform/scene_object.h"
#include "world/circuit_race.h"
#include "world/gate.h"

using platform::Vec3;

MainController* GatePointer::Main() const { return MainController::Instance(); }

platform::Camera* GatePointer::CurrentCam() const { return Main()->GetQuadrocopter()->GetCurrentCamera(); }

void GatePointer::OnShow() { Object().SetLocalScale(Vec3(1, 1, 1)); }

void GatePointer::OnFrame() {
  auto* race = dynamic_cast<CircuitRace*>(Main()->SelectedTrack.Get());
  if (!race || !race->TargetGate()) return;
  const platform::Camera& camera = *CurrentCam();
  target_ = race->TargetGate()->Object().Position();
  forward_ = camera.Position() + 0.1f * camera.Forward();
  fromPlaerToEnemy_ = target_ - forward_;
  const float dist = glm::length(fromPlaerToEnemy_);
  const Vec3 d = dist > 0 ? fromPlaerToEnemy_ / dist : camera.Forward();

  // Where the line of sight leaves the view through one of the four side planes.
  const auto planes = camera.FrustumPlanes();
  float exit = std::numeric_limits<float>::infinity();
  for (int i = 0; i < 4; ++i) {
    const float denom = glm::dot(d, planes[i].normal);
    if (denom == 0) continue;
    const float t = (-glm::dot(planes[i].normal, forward_) - planes[i].distance) / denom;
    if (t > 0 && t < exit) exit = t;
  }
  const float t = std::clamp(exit, 0.0f, dist);
  Object().SetPosition(camera.WorldToScreenPoint(forward_ + t * d));
}
