#include "world/gate_pointer.h"

#include <limits>

#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "platform/scene/camera.h"
#include "platform/core/rect.h"
#include "platform/scene/scene_object.h"
#include "platform/ui/widget.h"
#include "world/circuit_race.h"
#include "world/gate.h"

using platform::Vec3;

MainController* GatePointer::Main() const { return MainController::Instance(); }

platform::Camera* GatePointer::CurrentCam() const { return Main()->GetQuadrocopter()->GetCurrentCamera(); }

void GatePointer::OnShow() { Object().SetLocalScale(Vec3(1, 1, 1)); }

void GatePointer::OnFrame() {
  auto* race = Main()->CurrentRace();
  if (!race || !race->TargetGate()) return;
  const platform::Camera& camera = *CurrentCam();
  target_ = race->TargetGate()->OpeningCentre();
  forward_ = camera.Position() + 0.1f * camera.Forward();
  fromPlaerToEnemy_ = target_ - forward_;
  const float dist = glm::length(fromPlaerToEnemy_);
  const Vec3 d = dist > 0 ? fromPlaerToEnemy_ / dist : camera.Forward();

  // Where the line of sight leaves the view through one of the four side planes.
  const auto planes = camera.SidePlanes();
  float exit = std::numeric_limits<float>::infinity();
  for (int i = 0; i < 4; ++i) {
    const float denom = glm::dot(d, planes[i].normal);
    if (denom == 0) continue;
    const float t = (-glm::dot(planes[i].normal, forward_) - planes[i].distance) / denom;
    if (t > 0 && t < exit) exit = t;
  }
  const float t = std::clamp(exit, 0.0f, dist);
  const Vec3 marked = forward_ + t * d;
  // A gate (nearly) straight behind: the line of sight leaves the view at the camera itself,
  // where the projection has no direction left and would put the marker mid-screen.
  if (glm::dot(marked - camera.Position(), camera.Forward()) < kBehindDepth) {
    Object().SetPosition(KeptClear(BorderToward(camera, d), camera));
    return;
  }
  Object().SetPosition(KeptClear(camera.WorldToScreenPoint(marked), camera));
}

Vec3 GatePointer::KeptClear(Vec3 point, const platform::Camera& camera) const {
  if (keepClearOf.empty()) return point;
  // The marker's own half size, so that no part of it lies on the element, and a little room.
  platform::Vec2 half(0, 0);
  if (const platform::Widget* marker = Marker()) {
    const platform::Rect own = marker->ScreenRect();
    half = {own.width / 2, own.height / 2};
  }
  constexpr float kRoom = 4;
  const float width = static_cast<float>(camera.PixelWidth());
  const float height = static_cast<float>(camera.PixelHeight());
  for (const platform::Ref<platform::Widget>& clear : keepClearOf) {
    const platform::Widget* element = clear.Get();
    if (!element || !element->Object().Shown()) continue;
    const platform::Rect r = element->ScreenRect();
    const float left = r.x - half.x - kRoom, right = r.x + r.width + half.x + kRoom;
    const float bottom = r.y - half.y - kRoom, top = r.y + r.height + half.y + kRoom;
    if (point.x <= left || point.x >= right || point.y <= bottom || point.y >= top) continue;
    // The nearest way out that stays on the screen; a mark on the bottom border slides along it.
    struct Way {
      float distance;
      float x, y;
    };
    const Way ways[] = {{point.x - left, left, point.y},
                        {right - point.x, right, point.y},
                        {point.y - bottom, point.x, bottom},
                        {top - point.y, point.x, top}};
    const Way* best = nullptr;
    for (const Way& way : ways) {
      // A mark on a border may lie a rounding error beyond it.
      constexpr float kSlack = 1;
      const bool onScreen = way.x >= -kSlack && way.x <= width + kSlack && way.y >= -kSlack && way.y <= height + kSlack;
      if (onScreen && (!best || way.distance < best->distance)) best = &way;
    }
    if (best) {
      point.x = best->x;
      point.y = best->y;
    }
  }
  return point;
}

const platform::Widget* GatePointer::Marker() const {
  // A hidden one is passed over, as the search passes over it.
  const platform::Widget* kept = marker_.Get();
  if (kept && kept->Object().Shown()) return kept;
  const platform::Widget* found = Object().GetInChildren<platform::Widget>();
  marker_ = found;
  return found;
}

Vec3 GatePointer::BorderToward(const platform::Camera& camera, const Vec3& direction) {
  // The limit of the projection as the exit point nears the camera: the border point in the
  // direction the line of sight takes across the view. With none at all (exactly behind),
  // the bottom border: turn around.
  const platform::SceneObject& view = camera.Object();
  float x = glm::dot(direction, glm::normalize(view.Right()));
  float y = glm::dot(direction, glm::normalize(view.Up()));
  if (std::abs(x) < 1e-6f && std::abs(y) < 1e-6f) {
    x = 0;
    y = -1;
  }
  const float halfWidth = static_cast<float>(camera.PixelWidth()) / 2;
  const float halfHeight = static_cast<float>(camera.PixelHeight()) / 2;
  const float scale = std::min(std::abs(x) > 0 ? halfWidth / std::abs(x) : std::numeric_limits<float>::infinity(),
                               std::abs(y) > 0 ? halfHeight / std::abs(y) : std::numeric_limits<float>::infinity());
  return {halfWidth + x * scale, halfHeight + y * scale, 0};
}
