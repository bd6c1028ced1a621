#include "content/place_builder.h"

#include <fmt/format.h>

#include <memory>

#include "platform/scene/blob_shadow.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/capsule_collider.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/shape.h"
#include "platform/physics/sphere_collider.h"
#include "world/circuit_race.h"
#include "world/target_gate_highlight.h"
#include "world/fly_place.h"
#include "world/free_fly.h"
#include "world/gate.h"
#include "world/hole.h"
#include "world/in_work.h"
#include "world/start_position.h"

using platform::SceneObject;
using platform::Shape;
using platform::Vec3;

namespace content {

namespace {

// Deep enough that the drone at its top speed (10.5 units/s, 0.21 a physics step) is inside the
// trigger for at least two steps: it cannot skip the opening between two steps.
constexpr float kHoleDepth = 0.6f;

void SetPose(SceneObject& object, const PlaceData::Pose& pose) {
  object.SetLocalPosition(pose.position);
  object.SetLocalEulerAngles(pose.rotation);
}

Shape::Kind ShapeOf(PlaceData::Primitive::Kind kind) {
  using Kind = PlaceData::Primitive::Kind;
  switch (kind) {
    case Kind::Box: return Shape::Kind::Box;
    case Kind::Cylinder: return Shape::Kind::Cylinder;
    case Kind::Sphere: return Shape::Kind::Sphere;
    case Kind::Ground: return Shape::Kind::Ground;
  }
  return Shape::Kind::Box;
}

void BuildPrimitive(SceneObject& parent, const PlaceData::Primitive& p, std::size_t index) {
  const std::string_view kindName = PlaceData::Find(PlaceData::Primitive::kKinds, p.kind).objectName;
  SceneObject& object = parent.AddChild(p.name.empty() ? fmt::format("{} {}", kindName, index + 1) : p.name);
  SetPose(object, p.pose);
  using Kind = PlaceData::Primitive::Kind;
  object.Add<Shape>(ShapeOf(p.kind), p.size, p.color).soft = p.soft;
  if (!p.solid) return;
  switch (p.kind) {
    case Kind::Box: object.Add<platform::BoxCollider>(p.size); break;
    case Kind::Cylinder: object.Add<platform::CapsuleCollider>(p.size.x / 2, p.size.y); break;
    case Kind::Sphere: object.Add<platform::SphereCollider>(p.size.x / 2); break;
    // A slab under the plane, so nothing falls through it between two steps.
    case Kind::Ground: object.Add<platform::BoxCollider>(Vec3(p.size.x, 1, p.size.z), Vec3(0, -0.5f, 0)); break;
  }
}

void BuildScenery(SceneObject& parent, const std::vector<PlaceData::Primitive>& scenery) {
  if (scenery.empty()) return;
  SceneObject& group = parent.AddChild("Scenery");
  for (std::size_t i = 0; i < scenery.size(); ++i) BuildPrimitive(group, scenery[i], i);
}

/// A solid part of a gate: touching it costs the propellers nothing.
void AddGatePart(SceneObject& gate, const char* name, const Vec3& position, const Vec3& size,
                 const platform::Color* color) {
  SceneObject& part = gate.AddChild(name);
  part.SetTag("Gate");
  part.SetLocalPosition(position);
  if (color) part.Add<Shape>(Shape::Kind::Box, size, *color);
  part.Add<platform::BoxCollider>(size);
}

Gate& BuildGate(SceneObject& parent, const PlaceData::Gate& g, std::size_t index) {
  SceneObject& object = parent.AddChild(fmt::format("Gate {}", index + 1));
  object.SetTag("Gate");
  SetPose(object, g.pose);
  Gate& gate = object.Add<Gate>();
  const float t = g.thickness;
  const float outerW = g.width + 2 * t;
  const float outerH = g.height + 2 * t;
  object.Add<Shape>(Shape::Kind::GateFrame, Vec3(outerW, outerH, t), g.color, t);
  // A faint patch on the ground under the frame, which places the gate in depth.
  object.Add<platform::BlobShadow>(platform::Vec2(outerW, 4 * t)).opacity = 0.35f;

  const float sideX = g.width / 2 + t / 2;
  const float barY = g.height / 2 + t / 2;
  AddGatePart(object, "BarLeft", {-sideX, 0, 0}, {t, outerH, t}, nullptr);
  AddGatePart(object, "BarRight", {sideX, 0, 0}, {t, outerH, t}, nullptr);
  AddGatePart(object, "BarTop", {0, barY, 0}, {outerW, t, t}, nullptr);
  AddGatePart(object, "BarBottom", {0, -barY, 0}, {outerW, t, t}, nullptr);

  // Posts only under an upright gate: its local down is the world's.
  const bool upright = g.pose.rotation.x == 0 && g.pose.rotation.z == 0;
  const float postHeight = g.pose.position.y - outerH / 2;
  if (g.posts && upright && postHeight > 0.05f) {
    const platform::Color postColor{0.35f, 0.35f, 0.38f, 1};
    const float postY = -outerH / 2 - postHeight / 2;
    AddGatePart(object, "PostLeft", {-sideX, postY, 0}, {t, postHeight, t}, &postColor);
    AddGatePart(object, "PostRight", {sideX, postY, 0}, {t, postHeight, t}, &postColor);
  }

  SceneObject& hole = object.AddChild("Hole");
  // A propeller in the opening touches this trigger: the tag makes that free.
  hole.SetTag("Gate");
  hole.Add<platform::BoxCollider>(Vec3(g.width, g.height, kHoleDepth), Vec3(0, 0, 0), true);
  hole.Add<Hole>().gate = gate;
  return gate;
}

Track& AddTrackComponent(SceneObject& object, const PlaceData::Track& t) {
  switch (t.kind) {
    case PlaceData::Track::Kind::Circuit: return object.Add<CircuitRace>();
    case PlaceData::Track::Kind::Free: return object.Add<FreeFly>();
    case PlaceData::Track::Kind::Placeholder: return object.Add<InWork>();
  }
  return object.Add<InWork>();
}

void BuildTrack(SceneObject& place, const PlaceData::Track& t) {
  const std::string_view kindName = PlaceData::Find(PlaceData::Track::kKinds, t.kind).objectName;
  SceneObject& object = place.AddChild(fmt::format("{} {}", kindName, t.number));
  Track& track = AddTrackComponent(object, t);
  track.trackNumber = t.number;
  if (t.start) {
    SceneObject& start = object.AddChild("Start");
    SetPose(start, *t.start);
    start.Add<StartPosition>();
  }
  if (auto* race = track.AsRace()) {
    SceneObject& gates = object.AddChild("Gates");
    for (std::size_t i = 0; i < t.gates.size(); ++i) race->gates.emplace_back(BuildGate(gates, t.gates[i], i));
    object.Add<TargetGateHighlight>();
    race->medalTimes = t.medals;
  }
  BuildScenery(object, t.scenery);
  // Hidden in the template: the place does not collect it.
  if (!t.shown) object.SetShown(false);
}

}  // namespace

platform::ObjectTemplate PlaceTemplate(PlaceData place) {
  auto data = std::make_shared<const PlaceData>(std::move(place));
  return [data](SceneObject& parent) -> SceneObject& {
    SceneObject& root = parent.AddChild(data->name);
    root.Add<FlyPlace>(data->name);
    // The root stays at the area's pose; the content lies at the place's origin within it.
    SceneObject& content = root.AddChild("Content");
    content.SetLocalPosition(data->origin);
    BuildScenery(content, data->scenery);

    SceneObject& menuCam = content.AddChild("mainMenuCamPosition");
    SetPose(menuCam, data->menuCamera);
    if (!data->menuCameraShown) menuCam.SetShown(false);

    for (const PlaceData::Track& t : data->tracks) BuildTrack(content, t);
    return root;
  };
}

}  // namespace content
