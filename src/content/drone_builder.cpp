#include "content/drone_builder.h"

#include <array>

#include "flight/prop_collision.h"
#include "flight/prop_health.h"
#include "flight/quadrocopter.h"
#include "flight/rotate_prop.h"
#include "platform/camera.h"
#include "platform/box_collider.h"
#include "platform/sphere_collider.h"
#include "platform/rigid_body.h"
#include "platform/scene.h"

using platform::Vec3;

namespace content {

namespace {

// The feel of the drone. Lift is throttle squared x 250 x dt = 5 t^2 at full throttle, so a
// mass of 0.29 hovers near three quarters throttle (5 x 0.75^2 = 2.81 = 0.29 x 9.81), leaving
// room to climb and to tilt for speed. The angle-mode law is a spring of about 8.5 rad/s with no
// damping of its own; an angular drag of 12 per second damps it at a ratio near 0.7, so the
// drone levels without oscillating, and in rate mode and for yaw it caps a full stick near
// 200 degrees per second. A small linear drag lets it coast to a stop instead of drifting.
constexpr float kMass = 0.29f;
constexpr float kLinearDrag = 0.3f;
constexpr float kAngularDrag = 12.0f;
// Frame 30 cm across and 8 cm thick; propeller contact volumes reach past the frame so that a
// propeller, not the frame, touches a wall first.
constexpr Vec3 kBodySize{0.24f, 0.08f, 0.24f};
constexpr float kPropRadius = 0.075f;
constexpr float kPropOffset = 0.14f;

struct Propeller {
  const char* name;
  Vec3 position;
};
constexpr std::array<Propeller, 4> kPropellers{{
    {"PropellerFR", {kPropOffset, 0.02f, kPropOffset}},
    {"PropellerFL", {-kPropOffset, 0.02f, kPropOffset}},
    {"PropellerBR", {kPropOffset, 0.02f, -kPropOffset}},
    {"PropellerBL", {-kPropOffset, 0.02f, -kPropOffset}},
}};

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
  Quadrocopter& quad = drone.Add<Quadrocopter>();

  for (const Propeller& p : kPropellers) {
    platform::SceneObject& volume = drone.AddChild(p.name);
    volume.SetLocalPosition(p.position);
    volume.Add<platform::SphereCollider>(kPropRadius, Vec3(0, 0, 0), true);
    volume.Add<PropCollision>();
    platform::SceneObject& model = volume.AddChild(std::string(p.name) + "Model");
    model.Add<RotateProp>();
  }

  platform::SceneObject& cameraObject = drone.AddChild("FirstPersonCamera");
  cameraObject.SetLocalPosition({0, 0.05f, 0.1f});
  quad.firstPersonCamera = cameraObject.Add<platform::Camera>();
  return drone;
}

}  // namespace content
