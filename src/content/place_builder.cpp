#include "content/place_builder.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/scene/blob_shadow.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/capsule_collider.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/shape.h"
#include "platform/physics/sphere_collider.h"
#include "world/broken_track.h"
#include "world/circuit_race.h"
#include "world/target_gate_highlight.h"
#include "world/fly_place.h"
#include "world/free_fly.h"
#include "world/gate.h"
#include "world/arch_opening.h"
#include "world/gate_opening.h"
#include "world/hole.h"
#include "world/in_work.h"
#include "world/start_position.h"

using platform::SceneObject;
using platform::Shape;
using platform::Vec3;
namespace math = platform::math;

namespace content {

namespace {

// Deep enough that the drone at its top speed (10.5 units/s, 0.21 a physics step) touches the
// trigger for steps before its centre reaches the opening's plane: the hole sees the centre on
// both sides of it, and the pass test finds where it crossed.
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

/// The trigger of the opening that counts, `width` x `height` at `centre` (gate-local), facing
/// the gate's forward.
/// The trigger round the opening that counts, `width` x `height` at `centre` (gate-local),
/// facing the gate's forward; `opening` is its shape (by default the whole rectangle).
void AddHole(SceneObject& gateObject, Gate& gate, const Vec3& centre, float width, float height,
             std::shared_ptr<const GateOpening> opening = nullptr) {
  SceneObject& hole = gateObject.AddChild("Hole");
  // A propeller in the opening touches this trigger: the tag makes that free.
  hole.SetTag("Gate");
  hole.SetLocalPosition(centre);
  hole.Add<platform::BoxCollider>(Vec3(width, height, kHoleDepth), Vec3(0, 0, 0), true);
  Hole& passes = hole.Add<Hole>();
  passes.gate = gate;
  passes.opening = opening ? std::move(opening) : std::make_shared<RectangleOpening>(width, height);
}

const platform::Color kPostColour{0.35f, 0.35f, 0.38f, 1};

/// The four bars of a frame round an opening of `width` x `height` centred at `centre`, solid.
void AddFrameBars(SceneObject& gate, const Vec3& centre, float width, float height, float t) {
  const float outerW = width + 2 * t, outerH = height + 2 * t;
  const float sideX = width / 2 + t / 2, barY = height / 2 + t / 2;
  AddGatePart(gate, "BarLeft", centre + Vec3(-sideX, 0, 0), {t, outerH, t}, nullptr);
  AddGatePart(gate, "BarRight", centre + Vec3(sideX, 0, 0), {t, outerH, t}, nullptr);
  AddGatePart(gate, "BarTop", centre + Vec3(0, barY, 0), {outerW, t, t}, nullptr);
  AddGatePart(gate, "BarBottom", centre + Vec3(0, -barY, 0), {outerW, t, t}, nullptr);
}

/// Two posts from the frame's bottom (`bottom`, gate-local y) down to the ground under an upright
/// gate standing at height `groundHeight` above it.
void AddPosts(SceneObject& gate, float sideX, float bottom, float groundHeight, float t) {
  if (groundHeight <= 0.05f) return;
  const float postY = bottom - groundHeight / 2;
  AddGatePart(gate, "PostLeft", {-sideX, postY, 0}, {t, groundHeight, t}, &kPostColour);
  AddGatePart(gate, "PostRight", {sideX, postY, 0}, {t, groundHeight, t}, &kPostColour);
}

/// A chevron of two bars in the gate's plane at `centre`, pointing towards local x = `side`.
void AddChevron(SceneObject& gate, const Vec3& centre, float side, float size, const platform::Color& colour) {
  for (float up : {1.0f, -1.0f}) {
    SceneObject& bar = gate.AddChild("Arrow");
    bar.SetLocalPosition(centre + Vec3(0, up * size * 0.25f, 0));
    bar.SetLocalEulerAngles({0, 0, side * up * 45.0f});
    bar.Add<Shape>(Shape::Kind::Box, Vec3(size * 0.75f, size * 0.16f, 0.04f), colour);
  }
}

// The upright gate, and the start/finish gate: a square frame on two posts; the start gate wears
// a chequered banner over its top bar.
void BuildUprightGate(SceneObject& object, Gate& gate, const PlaceData::Gate& g) {
  const float t = g.thickness;
  const float outerW = g.width + 2 * t, outerH = g.height + 2 * t;
  object.Add<Shape>(Shape::Kind::GateFrame, Vec3(outerW, outerH, t), g.color, t);
  // A faint patch on the ground under the frame, which places the gate in depth.
  object.Add<platform::BlobShadow>(platform::Vec2(outerW, 4 * t)).opacity = 0.35f;
  AddFrameBars(object, {0, 0, 0}, g.width, g.height, t);
  // Posts only under an upright gate: its local down is the world's.
  const bool upright = g.pose.rotation.x == 0 && g.pose.rotation.z == 0;
  if (g.posts && upright) AddPosts(object, g.width / 2 + t / 2, -outerH / 2, g.pose.position.y - outerH / 2, t);
  if (g.kind == PlaceData::Gate::Kind::StartFinish) {
    const float bannerH = std::max(0.4f, 0.18f * g.height);
    const int squares = std::max(4, static_cast<int>(outerW / (bannerH / 2)));
    const float square = outerW / static_cast<float>(squares);
    const float y = outerH / 2 + bannerH / 2;
    for (int row = 0; row < 2; ++row) {
      for (int i = 0; i < squares; ++i) {
        const bool dark = (i + row) % 2 == 0;
        SceneObject& cell = object.AddChild("Chequer");
        cell.SetLocalPosition({-outerW / 2 + square * (static_cast<float>(i) + 0.5f), y + bannerH * (row == 0 ? 0.25f : -0.25f), 0});
        cell.Add<Shape>(Shape::Kind::Box, Vec3(square, bannerH / 2, t * 0.8f),
                        dark ? platform::Color{0.08f, 0.08f, 0.08f, 1} : platform::Color{0.95f, 0.95f, 0.95f, 1});
      }
    }
    AddGatePart(object, "Banner", {0, y, 0}, {outerW, bannerH, t * 0.8f}, nullptr);
  }
  AddHole(object, gate, {0, 0, 0}, g.width, g.height);
}

// An arch: straight sides up to the spring line, a half circle over them, solid all round, the
// frame drawn in segments (named "Frame" so the target highlight colours them all).
void BuildArch(SceneObject& object, Gate& gate, const PlaceData::Gate& g) {
  const float t = g.thickness;
  const float r = g.width / 2;
  const float spring = g.height / 2 - r;  // gate-local y where the curve begins
  const float sideH = spring + g.height / 2 + t;
  for (float side : {-1.0f, 1.0f}) {
    SceneObject& leg = object.AddChild("Frame");
    leg.SetTag("Gate");
    leg.SetLocalPosition({side * (r + t / 2), spring - sideH / 2, 0});
    leg.Add<Shape>(Shape::Kind::Box, Vec3(t, sideH, t), g.color);
    leg.Add<platform::BoxCollider>(Vec3(t, sideH, t));
  }
  constexpr int kSegments = 9;
  const float step = 180.0f / kSegments;
  const float length = 2 * (r + t) * std::tan(0.5f * step * math::kDegToRad) + 0.02f;
  for (int i = 0; i < kSegments; ++i) {
    const float angle = (static_cast<float>(i) + 0.5f) * step;  // from the right side, anticlockwise
    const float a = angle * math::kDegToRad;
    SceneObject& piece = object.AddChild("Frame");
    piece.SetTag("Gate");
    piece.SetLocalPosition({(r + t / 2) * std::cos(a), spring + (r + t / 2) * std::sin(a), 0});
    piece.SetLocalEulerAngles({0, 0, angle - 90});
    piece.Add<Shape>(Shape::Kind::Box, Vec3(length, t, t), g.color);
    piece.Add<platform::BoxCollider>(Vec3(length, t, t));
  }
  AddGatePart(object, "Frame", {0, -g.height / 2 - t / 2, 0}, {g.width + 2 * t, t, t}, &g.color);
  object.Add<platform::BlobShadow>(platform::Vec2(g.width + 2 * t, 4 * t)).opacity = 0.35f;
  if (g.posts) AddPosts(object, r + t / 2, -g.height / 2 - t, g.pose.position.y - g.height / 2 - t, t);
  AddHole(object, gate, {0, 0, 0}, g.width, g.height, std::make_shared<ArchOpening>(g.width, g.height));
}

// A dive gate: a square frame lying flat (its local z points down, the way through), on four legs.
void BuildDiveGate(SceneObject& object, Gate& gate, const PlaceData::Gate& g) {
  const float t = g.thickness;
  const float outerW = g.width + 2 * t, outerH = g.height + 2 * t;
  object.Add<Shape>(Shape::Kind::GateFrame, Vec3(outerW, outerH, t), g.color, t);
  AddFrameBars(object, {0, 0, 0}, g.width, g.height, t);
  const float legs = g.pose.position.y - t / 2;
  if (g.posts && legs > 0.05f) {
    for (float x : {-1.0f, 1.0f}) {
      for (float y : {-1.0f, 1.0f}) {
        AddGatePart(object, "Leg", {x * (g.width / 2 + t / 2), y * (g.height / 2 + t / 2), t / 2 + legs / 2}, {t, t, legs},
                    &kPostColour);
      }
    }
  }
  AddHole(object, gate, {0, 0, 0}, g.width, g.height);
}

// A ladder: openings stacked one over the other. The gate object sits at the opening that counts,
// drawn in the gate's colour; the other openings are grey and have no hole.
void BuildLadder(SceneObject& object, Gate& gate, const PlaceData::Gate& g) {
  const float t = g.thickness;
  const float outerW = g.width + 2 * t;
  object.Add<Shape>(Shape::Kind::GateFrame, Vec3(outerW, g.height + 2 * t, t), g.color, t);
  object.Add<platform::BlobShadow>(platform::Vec2(outerW, 4 * t)).opacity = 0.35f;
  const platform::Color rungColour{0.55f, 0.55f, 0.58f, 1};
  for (int k = 1; k <= g.openings; ++k) {
    const Vec3 centre{0, static_cast<float>(k - g.opening) * (g.height + t), 0};
    AddFrameBars(object, centre, g.width, g.height, t);
    if (k == g.opening) continue;
    SceneObject& rung = object.AddChild("Rung");
    rung.SetLocalPosition(centre);
    rung.Add<Shape>(Shape::Kind::GateFrame, Vec3(outerW, g.height + 2 * t, t), rungColour, t);
  }
  const bool upright = g.pose.rotation.x == 0 && g.pose.rotation.z == 0;
  const float bottom = -static_cast<float>(g.opening - 1) * (g.height + t) - g.height / 2 - t;
  if (g.posts && upright) AddPosts(object, g.width / 2 + t / 2, bottom, object.LocalPosition().y + bottom, t);
  // Arrows on both sides of the opening that counts, pointing into it.
  AddChevron(object, {-(g.width / 2 + t + 0.35f), 0, -t}, 1, 0.5f, g.color);
  AddChevron(object, {g.width / 2 + t + 0.35f, 0, -t}, -1, 0.5f, g.color);
  AddHole(object, gate, {0, 0, 0}, g.width, g.height);
}

// A flag or a pylon: a pole to fly round on its side. The gate object sits at the top (the banner
// or the pylon's middle, in the gate's colour); the counted opening is the space beside the pole on
// that side, up to `reach` out, from near the ground to the top; an arrow points to it.
void BuildSidedGate(SceneObject& object, Gate& gate, const PlaceData::Gate& g, float objectHeight) {
  const float side = g.side == PlaceData::Gate::Side::Right ? 1.0f : -1.0f;
  const bool flag = g.kind == PlaceData::Gate::Kind::Flag;
  const float poleRadius = flag ? 0.06f : 0.5f;
  const platform::Color white{0.95f, 0.95f, 0.95f, 1};
  if (flag) {
    AddGatePart(object, "Pole", {0, g.height / 2 - objectHeight, 0}, {2 * poleRadius, g.height, 2 * poleRadius}, &kPostColour);
    // The cloth hangs on the far side from the way round, and shows the arrow to it.
    SceneObject& cloth = object.AddChild("Frame");
    cloth.SetTag("Gate");
    cloth.SetLocalPosition({-side * (poleRadius + 0.45f), 0, 0});
    cloth.Add<Shape>(Shape::Kind::Box, Vec3(0.9f, 1.8f, 0.05f), g.color);
    cloth.Add<platform::BoxCollider>(Vec3(0.9f, 1.8f, 0.05f));
    for (float face : {-0.06f, 0.06f}) AddChevron(object, {-side * (poleRadius + 0.45f), 0, face}, side, 0.6f, white);
  } else {
    object.Add<Shape>(Shape::Kind::Cylinder, Vec3(2 * poleRadius, g.height, 1), g.color);
    object.Add<platform::CapsuleCollider>(poleRadius, g.height);
    for (float y : {0.3f, 0.6f}) {
      SceneObject& band = object.AddChild("Band");
      band.SetLocalPosition({0, (y - 0.5f) * g.height, 0});
      band.Add<Shape>(Shape::Kind::Cylinder, Vec3(2 * poleRadius + 0.04f, 0.25f, 1), white);
    }
    AddChevron(object, {side * 0.1f, 0.3f * g.height, -(poleRadius + 0.03f)}, side, 0.7f, white);
  }
  // Counted from a little above the ground to the top of the pole.
  constexpr float kBottom = 0.3f;
  const float span = g.height - kBottom;
  AddHole(object, gate, {side * (poleRadius + g.reach / 2), kBottom + span / 2 - objectHeight, 0}, g.reach, span);
}

Gate& BuildGate(SceneObject& parent, const PlaceData::Gate& g, std::size_t index) {
  using Kind = PlaceData::Gate::Kind;
  SceneObject& object = parent.AddChild(fmt::format("Gate {}", index + 1));
  object.SetTag("Gate");
  SetPose(object, g.pose);
  Gate& gate = object.Add<Gate>();
  const platform::Quat rotation = math::Euler(g.pose.rotation);
  switch (g.kind) {
    case Kind::Upright:
    case Kind::StartFinish: BuildUprightGate(object, gate, g); break;
    case Kind::Arch: BuildArch(object, gate, g); break;
    case Kind::Dive:
      // Lying flat: the frame's forward, the way through, points down.
      object.SetLocalEulerAngles({90, g.pose.rotation.y, 0});
      BuildDiveGate(object, gate, g);
      break;
    case Kind::Ladder: {
      const float lift = static_cast<float>(g.opening - 1) * (g.height + g.thickness) -
                         0.5f * static_cast<float>(g.openings - 1) * (g.height + g.thickness);
      object.SetLocalPosition(g.pose.position + rotation * Vec3(0, lift, 0));
      BuildLadder(object, gate, g);
      break;
    }
    case Kind::Flag:
    case Kind::Pylon: {
      // The gate object at the flag's cloth, or the pylon's middle.
      const float objectHeight = g.kind == Kind::Flag ? g.height - 0.9f : g.height / 2;
      object.SetLocalPosition(g.pose.position + Vec3(0, objectHeight, 0));
      BuildSidedGate(object, gate, g, objectHeight);
      break;
    }
  }
  return gate;
}

Track& AddTrackComponent(SceneObject& object, const PlaceData::Track& t) {
  if (!t.brokenFile.empty()) {
    BrokenTrack& broken = object.Add<BrokenTrack>();
    broken.fileName = t.brokenFile;
    broken.fault = t.brokenFault;
    return broken;
  }
  switch (t.kind) {
    case PlaceData::Track::Kind::Circuit: return object.Add<CircuitRace>();
    case PlaceData::Track::Kind::Free: return object.Add<FreeFly>();
    case PlaceData::Track::Kind::Placeholder: return object.Add<InWork>();
  }
  return object.Add<InWork>();
}

SceneObject& BuildTrack(SceneObject& place, const PlaceData::Track& t) {
  const std::string_view kindName = PlaceData::Find(PlaceData::Track::kKinds, t.kind).objectName;
  SceneObject& object = place.AddChild(fmt::format("{} {}", kindName, t.number));
  Track& track = AddTrackComponent(object, t);
  track.trackNumber = t.number;
  track.ownName = t.ownName;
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
  return object;
}

}  // namespace

SceneObject& BuildTrackObject(SceneObject& placeContent, const PlaceData::Track& track) {
  return BuildTrack(placeContent, track);
}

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
