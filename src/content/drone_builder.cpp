#include "content/drone_builder.h"

#include <algorithm>
#include <array>
#include <string>

#include "flight/prop_collision.h"
#include "flight/prop_health.h"
#include "flight/quadrocopter.h"
#include "flight/rotate_prop.h"
#include "platform/scene/blob_shadow.h"
#include "platform/physics/box_collider.h"
#include "platform/scene/camera.h"
#include "platform/physics/cylinder_collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"
#include "platform/scene/shape.h"
#include "replay/best_run_recorder.h"
#include "replay/ghost_drone.h"

using platform::Shape;
using platform::Vec3;

namespace content {

namespace {

// The feel of the drone. Lift is throttle squared x 250 x dt = 5 t^2 at full throttle, so a
// mass of 0.29 hovers near three quarters throttle (5 x 0.75^2 = 2.81 = 0.29 x 9.81), leaving
// room to climb and to tilt for speed. The angle-mode law is a spring of about 8.5 rad/s with no
// damping of its own; an angular drag of 12 per second damps it at a ratio near 0.7, so the
// drone levels without oscillating, and in rate mode and for yaw it holds a full stick at about
// 158 degrees per second (the law's 60 a second squared against it, at the default
// sensitivity). A small linear drag lets it coast to a stop instead of drifting.
constexpr float kMass = 0.29f;
constexpr float kLinearDrag = 0.3f;
constexpr float kAngularDrag = 12.0f;
// Every length of the drone is drawn at this scale: about 0.9 units across the propellers, big
// enough to fill the corner of the menu view where it hovers, and still small beside the gates.
constexpr float kScale = 2.2f;
// The frame's collider.
constexpr Vec3 kBodySize = Vec3(0.24f, 0.08f, 0.24f) * kScale;
// Each propeller's contact volume is a flat disc round its blades, set above the frame's underside
// and reaching well past the frame's sides: a wall or a post meets a propeller before the frame,
// while the ground under a drone that stands or lands level meets only its feet. It takes a tilt
// of more than 45 degrees at the touch-down for a disc to reach the ground before a foot does.
constexpr float kPropRadius = 0.075f * kScale;
constexpr float kPropThickness = 0.03f * kScale;
constexpr float kPropOffset = 0.14f * kScale;
constexpr float kPropHeight = 0.02f * kScale;
// Four landing feet, one under each motor, reaching below the frame.
constexpr Vec3 kFootSize = Vec3(0.02f, 0.05f, 0.02f) * kScale;
constexpr float kFootHeight = -0.04f * kScale;  // of the foot's centre

struct Propeller {
  const char* name;
  Vec3 position;
};
constexpr std::array<Propeller, 4> kPropellers{{
    {"PropellerFR", {kPropOffset, kPropHeight, kPropOffset}},
    {"PropellerFL", {-kPropOffset, kPropHeight, kPropOffset}},
    {"PropellerBR", {kPropOffset, kPropHeight, -kPropOffset}},
    {"PropellerBL", {-kPropOffset, kPropHeight, -kPropOffset}},
}};

/// The colours of the drone's parts.
struct Look {
  platform::Color frame, canopy, motor, blade, blur, frontLight, backLight;
};

constexpr Look kDroneLook{{0.12f, 0.12f, 0.14f, 1}, {0.95f, 0.45f, 0.1f, 1}, {0.55f, 0.55f, 0.6f, 1},
                          {0.85f, 0.85f, 0.9f, 1},  {0.8f, 0.8f, 0.85f, 0.25f}, {1, 1, 1, 1},
                          {1, 0.1f, 0.1f, 1}};
// The ghost: the same drone in a pale blue glass, faint enough to fly through without hiding a gate.
constexpr platform::Color kGhostGlass{0.6f, 0.85f, 1, 0.35f};
constexpr Look kGhostLook{kGhostGlass, {0.75f, 0.92f, 1, 0.45f}, kGhostGlass, kGhostGlass,
                          {0.6f, 0.85f, 1, 0.12f}, {1, 1, 1, 0.6f}, {1, 0.4f, 0.4f, 0.6f}};

/// The visible frame: a centre plate with a canopy, two crossed arms, lights front and back.
void BuildFrame(platform::SceneObject& drone, const Look& look) {
  drone.AddChild("Plate").Add<Shape>(Shape::Kind::Box, Vec3(0.11f, 0.025f, 0.16f) * kScale, look.frame);
  platform::SceneObject& canopy = drone.AddChild("Canopy");
  canopy.SetLocalPosition(Vec3(0, 0.025f, 0.01f) * kScale);
  canopy.Add<Shape>(Shape::Kind::Box, Vec3(0.07f, 0.03f, 0.1f) * kScale, look.canopy);
  for (float yaw : {45.0f, -45.0f}) {
    platform::SceneObject& arm = drone.AddChild("Arm");
    arm.SetLocalRotation(platform::math::Euler(0, yaw, 0));
    arm.Add<Shape>(Shape::Kind::Box, Vec3(0.025f, 0.015f, 0.4f) * kScale, look.frame);
  }
  struct Light {
    Vec3 position;
    platform::Color colour;
  };
  for (const Light& light : {Light{{0, 0.01f, 0.085f}, look.frontLight}, Light{{0, 0.01f, -0.085f}, look.backLight}}) {
    platform::SceneObject& led = drone.AddChild("Light");
    led.SetLocalPosition(light.position * kScale);
    Shape& shape = led.Add<Shape>(Shape::Kind::Sphere, Vec3(0.015f) * kScale, light.colour);
    shape.unlit = true;
  }
}

/// The frame, the four propellers with their motors and the feet, in `look`. A solid drone also
/// gets its contact volumes: a propeller's disc and the feet it stands on.
void BuildParts(platform::SceneObject& drone, const Look& look, bool solid) {
  for (const Propeller& p : kPropellers) {
    // The propellers' names are the drone's: another drone's parts carry names of their own.
    const std::string name = solid ? p.name : std::string("Ghost") + p.name;
    platform::SceneObject& volume = drone.AddChild(name);
    volume.SetLocalPosition(p.position);
    if (solid) {
      // A gate's parts cost the propellers nothing: they need not be tested against them at all.
      volume.Add<platform::CylinderCollider>(kPropRadius, kPropThickness, Vec3(0, 0, 0), true).SetIgnoredTag("Gate");
      volume.Add<PropCollision>();
    }
    // The motor, and the spinning model: a two-blade propeller over a faint disc of blur.
    platform::SceneObject& motor = volume.AddChild("Motor");
    motor.SetLocalPosition(Vec3(0, -0.02f, 0) * kScale);
    motor.Add<Shape>(Shape::Kind::Cylinder, Vec3(0.035f, 0.03f, 0.035f) * kScale, look.motor);
    platform::SceneObject& model = volume.AddChild(name + "Model");
    model.Add<RotateProp>();
    model.Add<Shape>(Shape::Kind::Box, Vec3(0.14f, 0.004f, 0.016f) * kScale, look.blade);
    volume.AddChild("Blur").Add<Shape>(Shape::Kind::Cylinder, Vec3(0.14f, 0.002f, 0.14f) * kScale, look.blur);

    // The foot under the motor: part of the drone's body, what it stands on.
    platform::SceneObject& foot = drone.AddChild("Foot");
    foot.SetLocalPosition(Vec3(p.position.x, kFootHeight, p.position.z));
    if (solid) foot.Add<platform::BoxCollider>(kFootSize);
    foot.Add<Shape>(Shape::Kind::Box, kFootSize, look.frame);
  }
  BuildFrame(drone, look);
}

}  // namespace

platform::SceneObject& BuildDrone(platform::Scene& scene, platform::SceneObject* parent) {
  platform::SceneObject& drone = scene.Create("Quadrocopter", parent);
  // The contact volume the gates' holes look for.
  drone.SetTag("Player");
  platform::RigidBodySettings body;
  body.mass = kMass;
  body.linearDrag = kLinearDrag;
  body.angularDrag = kAngularDrag;
  // Off until a game starts: the drone hovers in front of the menu camera at program start.
  body.useGravity = false;
  drone.Add<platform::RigidBody>(body);
  drone.Add<platform::BoxCollider>(kBodySize);
  drone.Add<PropHealth>();
  // Below the drone on the ground, so a pilot can judge the height.
  drone.Add<platform::BlobShadow>(platform::Vec2(0.9f, 0.9f));
  Quadrocopter& quad = drone.Add<Quadrocopter>();

  BuildParts(drone, kDroneLook, true);

  platform::SceneObject& cameraObject = drone.AddChild("FirstPersonCamera");
  cameraObject.SetLocalPosition(Vec3(0, 0.05f, 0.1f) * kScale);
  quad.firstPersonCamera = cameraObject.Add<platform::Camera>();
  // The pilot sees the world, not the frame and propellers round the camera.
  quad.firstPersonCamera->SetHiddenObject(&drone);
  return drone;
}

platform::SceneObject& BuildGhostDrone(platform::Scene& scene) {
  platform::SceneObject& ghost = scene.Create("Ghost");
  ghost.Add<BestRunRecorder>();
  ghost.Add<GhostDrone>();
  // Shapes only: no body and no contact volume, so nothing touches it and no gate counts it.
  platform::SceneObject& model = ghost.AddChild("GhostModel");
  BuildParts(model, kGhostLook, false);
  model.SetShown(false);
  return ghost;
}

platform::SceneObject& BuildTintedGhostDrone(platform::SceneObject& parent, const char* name,
                                             const platform::Color& glass) {
  // The ghost's look with the glass of another colour; the lights stay, so its heading reads.
  const platform::Color canopy{std::min(1.0f, glass.r + 0.15f), std::min(1.0f, glass.g + 0.15f),
                               std::min(1.0f, glass.b + 0.15f), std::min(1.0f, glass.a + 0.1f)};
  const Look look{glass, canopy, glass, glass, {glass.r, glass.g, glass.b, 0.12f}, kGhostLook.frontLight,
                  kGhostLook.backLight};
  platform::SceneObject& model = parent.AddChild(name);
  BuildParts(model, look, false);
  model.SetShown(false);
  return model;
}

platform::SceneObject& BuildRemoteDrone(platform::SceneObject& parent, int number) {
  // A colour per pilot for the frame and the canopy, so drones side by side tell apart.
  static constexpr platform::Color kColours[] = {
      {0.1f, 0.45f, 0.95f, 1}, {0.15f, 0.8f, 0.3f, 1}, {0.9f, 0.2f, 0.6f, 1}, {0.95f, 0.85f, 0.1f, 1},
      {0.6f, 0.3f, 0.95f, 1},  {0.1f, 0.85f, 0.85f, 1}, {0.95f, 0.35f, 0.2f, 1}, {0.9f, 0.9f, 0.9f, 1},
  };
  const platform::Color& colour = kColours[static_cast<std::size_t>(number) % std::size(kColours)];
  Look look = kDroneLook;
  look.frame = colour;
  look.canopy = colour;
  platform::SceneObject& drone = parent.AddChild("RemoteDrone");
  BuildParts(drone, look, false);
  return drone;
}

}  // namespace content
