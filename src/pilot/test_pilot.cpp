#include "pilot/test_pilot.h"

#include <algorithm>
#include <cmath>

#include "flight/quadrocopter.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/time.h"
#include "world/circuit_race.h"
#include "world/gate.h"
#include "world/hole.h"

using platform::Vec3;
namespace math = platform::math;

namespace {

constexpr float kGravity = 9.81f;
// The control law's lift: throttle squared x 250 x the step.
constexpr float kLiftPerThrottleSquared = 250.0f * platform::Time::kFixedStep;
// Tilt the angle-mode law gives at a full stick.
constexpr float kFullStickTilt = Quadrocopter::maxAngle;

// Height: a spring of about 1.7 rad/s, damped a little under critical, so a new gate's height is
// reached in a second or two without overshooting into the frame.
constexpr float kHeightGain = 3.0f;
constexpr float kClimbDamping = 2.6f;
constexpr float kMaxVerticalAccel = 6.0f;
// Keeps the drone clear of the ground on the way to a low gate.
constexpr float kMinHeight = 1.0f;
// How far beside the opening's edge (and ahead of the plane) it goes round a gate it is behind.
constexpr float kRoundTheFrame = 1.5f;
// Vertical speed is followed with this gain, per second, in a take-off and a landing.
constexpr float kClimbGain = 2.5f;
// A landing is down once the drone, having descended, goes no lower for this long (real seconds);
// or, if it never descended (it was down already), after the longer time.
constexpr float kTouchDownSeconds = 0.25f;
constexpr float kAlreadyDownSeconds = 1.5f;
// Going down slower than this (units per second) counts as not going down.
constexpr float kStillSpeed = 0.1f;
// A landing descends only while the drone drifts sideways slower than this, units per second.
constexpr float kLandingDrift = 0.3f;

Vec3 Horizontal(const Vec3& v) { return {v.x, 0, v.z}; }

Vec3 NormalizedOr(const Vec3& v, const Vec3& fallback) {
  const float length = glm::length(v);
  return length > 1e-5f ? v / length : fallback;
}

float SignedSqrt(float v) { return v < 0 ? -std::sqrt(-v) : std::sqrt(v); }

/// The horizontal direction the drone faces, and the one to its right.
Vec3 Facing(const platform::Quat& rotation) {
  return NormalizedOr(Horizontal(math::Forward(rotation)), math::kForward);
}
Vec3 RightOf(const Vec3& facing) { return {facing.z, 0, -facing.x}; }

/// The tilt a full stick asks for in angle mode.
float FullStickTilt(const TestPilot::DroneState& drone) {
  return drone.realistic ? drone.realistic->maxTilt : kFullStickTilt;
}

/// Roll and pitch for a horizontal acceleration (at most what a tilt of `maxTilt` degrees gives),
/// for a drone facing `facing`. Angle mode: the stick sets the tilt, and a tilt of a gives
/// g tan(a) of horizontal push.
void Tilt(Vec3 accel, float maxTilt, const Vec3& facing, Controls& sticks, float fullStickTilt = kFullStickTilt) {
  const float maxAccel = kGravity * std::tan(maxTilt * math::kDegToRad);
  const float accelLength = glm::length(accel);
  if (accelLength > maxAccel) accel *= maxAccel / accelLength;
  const float pitchTilt = std::atan2(glm::dot(accel, facing), kGravity) * math::kRadToDeg;
  const float rollTilt = std::atan2(glm::dot(accel, RightOf(facing)), kGravity) * math::kRadToDeg;
  sticks.pitch = std::clamp(pitchTilt / fullStickTilt, -1.0f, 1.0f);
  sticks.roll = std::clamp(rollTilt / fullStickTilt, -1.0f, 1.0f);
}

/// The realistic model's throttle for this upward acceleration: the four motors' thrust along
/// the tilted up axis, less what the air through the props takes.
float RealisticThrottleFor(const TestPilot::DroneState& drone, float verticalAccel) {
  const Airframe& a = drone.realistic->airframe;
  const Vec3 up = math::Up(drone.rotation);
  const float thrust = a.mass * (kGravity + verticalAccel) / std::max(up.y, 0.5f);
  const float inflow = std::clamp(1 - glm::dot(drone.velocity, up) / a.inflowSpeed, 0.2f, 1.2f);
  const float command = std::pow(std::max(thrust, 0.0f) / (4 * a.maxThrust * inflow), 1 / a.thrustExponent);
  return std::clamp((command - a.idle) / (1 - a.idle), 0.0f, 1.0f);
}

/// The realistic model's drag on a drone flying at this horizontal velocity, as the acceleration
/// that holds it (the body's and the rotors' drag, near the hovering thrust).
Vec3 DragToHold(const TestPilot::DroneState& drone, const Vec3& velocity) {
  const Airframe& a = drone.realistic->airframe;
  const float speed = glm::length(velocity);
  const float body = 0.5f * (a.drag.x + a.drag.z) * speed;
  const float rotors = a.rotorDrag * 4 * a.HoverCommand();
  return velocity * ((body + rotors) / a.mass);
}

/// The yaw stick whose rate, in the realistic model, is `radiansPerSecond`.
float RealisticYaw(const TestPilot::DroneState& drone, float radiansPerSecond) {
  const RateCurve& curve = drone.realistic->rates[RateAxis::Yaw];
  const float wanted = std::abs(radiansPerSecond) * math::kRadToDeg;
  float low = 0, high = 1;
  for (int i = 0; i < 16; ++i) (curve.DegreesPerSecond((low + high) / 2) < wanted ? low : high) = (low + high) / 2;
  return radiansPerSecond < 0 ? -high : high;
}

/// How much slower than planned the realistic model flies when its angle limit is below the
/// pilot's own largest tilt: a lower limit pushes less, so the same turns and stops need a speed
/// lower by the square root of the push (a turn's radius grows with the speed squared).
float RealisticSpeedScale(const TestPilot::DroneState& drone, float pilotMaxTilt) {
  const float limit = FullStickTilt(drone);
  if (limit >= pilotMaxTilt) return 1;
  return std::sqrt(std::tan(limit * math::kDegToRad) / std::tan(pilotMaxTilt * math::kDegToRad));
}

// The arcade law's yaw rate for a yaw stick's square: each step adds it x the sensitivity x
// dt, and the body's angular drag takes 1 - exp(-12 dt) of it: about 3.5 radians per second.
constexpr float kArcadeYawRate = 3.52f;

/// Throttle for this upward acceleration (beyond gravity), along a drone tilted to `upright`
/// (the y of its up axis).
float ThrottleFor(float mass, float verticalAccel, float upright) {
  const float lift = mass * (kGravity + verticalAccel) / std::max(upright, 0.5f);
  return std::clamp(std::sqrt(std::max(lift, 0.0f) / kLiftPerThrottleSquared), 0.0f, 1.0f);
}

}  // namespace

TestPilot::TestPilot(const Tuning& tuning) : tuning_(tuning), hands_(tuning.hands) {}

TestPilot::Tuning TestPilot::HumanPace() {
  Tuning tuning;
  tuning.pace = Pace::Human;
  // Its sticks act about the reaction time later: 0.15 real seconds, 0.26 of game time at the
  // game screen's time scale of 1.75, and a little more while a thumb travels.
  tuning.anticipation = 0.3f;
  // Yawing hard turns the drone under tilts decided for the heading it had: half a stick at most.
  tuning.maxYaw = 0.5f;
  return tuning;
}

float TestPilot::HoverThrottle(float mass) { return std::sqrt(mass * kGravity / kLiftPerThrottleSquared); }

Vec3 TestPilot::AimPoint(const DroneState& drone, const GateView& gate, const DroneState* seen) const {
  const Vec3 normal = math::Forward(gate.rotation);
  // A gate lying flat (a dive gate) is passed downwards: over it first, then down through it.
  if (normal.y < -0.7f) {
    const float off = glm::length(Horizontal(drone.position - gate.centre));
    const bool over = off < 0.25f * std::min(gate.width, gate.height) && drone.position.y > gate.centre.y;
    Vec3 point = gate.centre + Vec3(0, over ? -3.0f : std::clamp(0.3f * off, 1.5f, 3.0f), 0);
    point.y = std::max(point.y, kMinHeight);
    return point;
  }
  const Vec3 side = math::Right(gate.rotation);
  const Vec3 rel = drone.position - gate.centre;
  const float along = glm::dot(rel, normal);  // negative before the gate
  const float sideways = glm::dot(rel, side);
  const float lateral = std::abs(sideways);

  // Only forwards through the opening counts. On the far side (judged on where the drone is now,
  // not where it will be: that is past the plane before every pass) it goes round the frame to
  // the back, on the side it is on: first out beside the frame, then behind the gate.
  const float alongNow = seen ? glm::dot(seen->position - gate.centre, normal) : along;
  if (alongNow > 0) {
    const float clear = 0.5f * gate.width + kRoundTheFrame;
    const float outward = sideways < 0 ? -1.0f : 1.0f;
    const float ahead = lateral < clear - 0.3f ? std::max(along, kRoundTheFrame) : -3.0f;
    Vec3 point = gate.centre + side * (outward * clear) + normal * ahead;
    point.y = std::max(point.y, kMinHeight);
    return point;
  }

  float aim = std::min(along + tuning_.lookAhead, 3.0f);
  // Off to the side: first back out onto the axis, in front of the opening.
  if (lateral > 0.3f * gate.width) aim = std::min(aim, -1.2f * lateral);
  Vec3 point = gate.centre + normal * aim;
  point.y = std::max(point.y, kMinHeight);
  return point;
}

TestPilot::Sticks TestPilot::Steer(const DroneState& drone, const GateView& gate, const DroneState* seen) const {
  Sticks sticks;
  const Vec3 aim = AimPoint(drone, gate, seen);
  const Vec3 toAim = Horizontal(aim - drone.position);
  const float distance = glm::length(toAim);
  const Vec3 forward = Facing(drone.rotation);
  const Vec3 right = RightOf(forward);
  const Vec3 direction = NormalizedOr(toAim, forward);

  // Speed: slower close to the gate, and slower still while the aim point is off to one side.
  const float toGate = glm::length(Horizontal(gate.centre - drone.position));
  const float nearness = std::clamp((toGate - 4.0f) / 10.0f, 0.0f, 1.0f);
  float speed = tuning_.gateSpeed + (tuning_.cruiseSpeed - tuning_.gateSpeed) * nearness;
  speed = std::min(speed, 1.5f * distance + 1.0f);
  if (drone.realistic) speed *= RealisticSpeedScale(drone, tuning_.maxTilt);

  const Vec3 wanted = direction * speed;
  const float heading = std::atan2(glm::dot(direction, right), glm::dot(direction, forward));
  const float verticalAccel = std::clamp(kHeightGain * (aim.y - drone.position.y) - kClimbDamping * drone.velocity.y,
                                         -kMaxVerticalAccel, kMaxVerticalAccel);
  if (drone.realistic) {
    // The same plan; the push holds the drag as well, and the yaw stick goes through the rates
    // to turn as fast as the arcade drone would.
    const Vec3 accel = tuning_.speedGain * (wanted - Horizontal(drone.velocity)) + DragToHold(drone, Horizontal(drone.velocity));
    Tilt(accel, tuning_.maxTilt, forward, sticks, FullStickTilt(drone));
    const float square = tuning_.maxYaw * tuning_.maxYaw;
    sticks.yaw = RealisticYaw(drone, kArcadeYawRate * std::clamp(tuning_.headingGain * heading, -square, square));
    sticks.throttle = RealisticThrottleFor(drone, verticalAccel);
    return sticks;
  }
  Tilt(tuning_.speedGain * (wanted - Horizontal(drone.velocity)), tuning_.maxTilt, forward, sticks);

  // Face the way it flies; the yaw stick's effect is its square.
  sticks.yaw = std::clamp(SignedSqrt(std::clamp(tuning_.headingGain * heading, -1.0f, 1.0f)), -tuning_.maxYaw, tuning_.maxYaw);

  // Height: a PD on the aim height, turned into lift along the drone's tilted up axis.
  sticks.throttle = ThrottleFor(drone.mass, verticalAccel, math::Up(drone.rotation).y);
  return sticks;
}

TestPilot::Sticks TestPilot::Vertical(const DroneState& drone, float verticalSpeed) const {
  Sticks sticks;
  // Brake any horizontal speed, gently: close to the ground a steep tilt would put a propeller
  // into it.
  Tilt(-tuning_.speedGain * Horizontal(drone.velocity), 0.5f * tuning_.maxTilt, Facing(drone.rotation), sticks,
       FullStickTilt(drone));
  const float verticalAccel =
      std::clamp(kClimbGain * (verticalSpeed - drone.velocity.y), -kMaxVerticalAccel, kMaxVerticalAccel);
  sticks.throttle = drone.realistic ? RealisticThrottleFor(drone, verticalAccel)
                                    : ThrottleFor(drone.mass, verticalAccel, math::Up(drone.rotation).y);
  return sticks;
}

TestPilot::Sticks TestPilot::Decide(const DroneState& seen, const GateView* gate, float realSeconds) {
  // Where the drone will be when the sticks act.
  DroneState drone = seen;
  if (tuning_.anticipation > 0) {
    const float t = tuning_.anticipation;
    // The tilt it has now goes on pushing it sideways meanwhile, and its yaw on turning it.
    const Vec3 up = math::Up(seen.rotation);
    const Vec3 push = Horizontal(up) * (kGravity / std::max(up.y, 0.5f));
    drone.position += seen.velocity * t + push * (0.5f * t * t);
    drone.velocity += push * t;
    drone.rotation = math::AngleAxis(seen.angularVelocity.y * t * math::kRadToDeg, math::kUp) * seen.rotation;
  }
  // What it has done so far is judged on what it sees.
  const float height = seen.position.y;
  switch (manoeuvre_) {
    case Manoeuvre::TakeOff:
      lowest_ = started_ ? std::min(lowest_, height) : height;
      started_ = true;
      if (height < lowest_ + tuning_.takeOffHeight || seen.velocity.y <= 0) {
        return Vertical(drone, tuning_.climbSpeed);
      }
      manoeuvre_ = Manoeuvre::Race;
      [[fallthrough]];
    case Manoeuvre::Race:
      return gate ? Steer(drone, *gate, &seen) : Vertical(drone, 0);
    case Manoeuvre::Land: {
      if (seen.velocity.y < -0.5f * tuning_.descentSpeed) descending_ = true;
      // Stop first, then go down: it touches down level, not tilted to brake. While it stops it
      // holds its height, which is no touch-down: only not going down while it means to counts.
      const bool moving = glm::length(Horizontal(drone.velocity)) > kLandingDrift;
      const bool stopping = moving || glm::length(Horizontal(seen.velocity)) > kLandingDrift;
      stillSeconds_ = !stopping && seen.velocity.y > -kStillSpeed ? stillSeconds_ + realSeconds : 0;
      if (stillSeconds_ < (descending_ ? kTouchDownSeconds : kAlreadyDownSeconds)) {
        return Vertical(drone, moving ? 0.0f : -tuning_.descentSpeed);
      }
      manoeuvre_ = Manoeuvre::Landed;
      [[fallthrough]];
    }
    case Manoeuvre::Landed:
      break;
  }
  return {};  // down: throttle off, sticks centred
}

TestPilot::Sticks TestPilot::Hand(const Sticks& decided, float realSeconds) {
  sticks_ = tuning_.pace == Pace::Human ? hands_.Move(decided, realSeconds) : decided;
  return sticks_;
}

TestPilot::Sticks TestPilot::Fly(const Quadrocopter& drone, const CircuitRace& race, float realSeconds) {
  return Fly(drone, GateToSteerFor(race), realSeconds);
}

const Gate* TestPilot::GateToSteerFor(const CircuitRace& race) {
  const Gate* target = race.TargetGate();
  if (!target || race.gates.empty()) return target;
  // In the target's opening the drone goes through on its way: a pilot already looks on to the
  // next gate and turns for it as the frame goes by.
  const Hole* hole = target->FindHole();
  if (!hole || !hole->Touched()) return target;
  // Over a dive gate the drone touches its trigger before it is lined up to go down through it.
  if (target->Object().Forward().y < -0.7f) return target;
  const std::size_t next = (static_cast<std::size_t>(race.Counter()) + 1) % race.gates.size();
  const Gate* after = race.gates[next].Get();
  return after ? after : target;
}

TestPilot::Sticks TestPilot::Fly(const Quadrocopter& drone, const Gate* target, float realSeconds) {
  if (!drone.Body()) return Hand({}, realSeconds);
  const GateView gate = target ? See(*target) : GateView{};
  return Hand(Decide(See(drone), target ? &gate : nullptr, realSeconds), realSeconds);
}

TestPilot::Sticks TestPilot::Land(const Quadrocopter& drone, float realSeconds) {
  if (manoeuvre_ != Manoeuvre::Land && manoeuvre_ != Manoeuvre::Landed) {
    manoeuvre_ = Manoeuvre::Land;
    descending_ = false;
    stillSeconds_ = 0;
  }
  if (!drone.Body()) return Hand({}, realSeconds);
  return Hand(Decide(See(drone), nullptr, realSeconds), realSeconds);
}

void TestPilot::TakeOff() {
  manoeuvre_ = Manoeuvre::TakeOff;
  started_ = false;
}

TestPilot::DroneState TestPilot::See(const Quadrocopter& drone) {
  DroneState state;
  state.position = drone.Object().Position();
  state.rotation = drone.Object().Rotation();
  if (const platform::RigidBody* body = drone.Body()) {
    state.velocity = body->Velocity();
    state.angularVelocity = body->AngularVelocity();
    state.mass = body->Mass();
  }
  if (const RealisticFlight* realistic = drone.Realistic()) state.realistic = &realistic->Setup();
  return state;
}

TestPilot::GateView TestPilot::See(const Gate& target) {
  GateView gate;
  gate.centre = target.Object().Position();
  gate.rotation = target.Object().Rotation();
  // The opening is the hole's trigger volume.
  if (const platform::BoxCollider* volume = target.HoleVolume()) {
    gate.centre = volume->Object().TransformPoint(volume->Center());
    gate.width = volume->Size().x;
    gate.height = volume->Size().y;
  }
  return gate;
}
