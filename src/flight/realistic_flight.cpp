#include "flight/realistic_flight.h"

#include <algorithm>
#include <cmath>
#include <memory>

using platform::Quat;
using platform::Vec3;

namespace {

constexpr float kDegrees = 57.29578f;
constexpr float kRadians = 1 / kDegrees;

// The motors, in the order of the propellers: front right, front left, back right, back left.
// Position signs along x (right) and z (forward), and the sense of each one's reaction torque
// about the drone's up axis (diagonal pairs turn the same way).
constexpr std::array<float, 4> kMotorX{1, -1, 1, -1};
constexpr std::array<float, 4> kMotorZ{1, 1, -1, -1};
constexpr std::array<float, 4> kMotorSpin{1, -1, -1, 1};

// The rate loop, per axis, in angular acceleration: the output is the acceleration asked for,
// which the mixer turns into motor commands through the airframe's authority at the present
// thrust. With the motors' 30 ms lag the loop is a second-order system of about 55 rad/s,
// damped at about 0.75 by the derivative on the measured rate: quick without ringing.
constexpr float kP = 150;      // (rad/s^2) per (rad/s) of rate error
constexpr float kI = 50;     // (rad/s^2) per (rad) of accumulated error
constexpr float kD = 2.2f;   // (rad/s^2) per (rad/s^2) of the measured rate's change
constexpr float kIntegralLimit = 0.35f;  // rad
constexpr float kIdleThrottle = 0.05f;   // below it the integral is let go
// The yaw loop: the props' reaction torque is weak, so it is slower.
constexpr float kYawP = 40;
constexpr float kYawD = 0.6f;
// Angle mode's outer loop: rate asked per radian of tilt error, and its largest rate.
constexpr float kLevelGain = 11;
constexpr float kLevelMaxRate = 600 * kRadians;
// The authority's linearisation point never drops below this command (low throttle).
constexpr float kMinAuthorityLevel = 0.2f;
// Descending air adds at most this share of thrust.
constexpr float kMaxInflowGain = 1.2f;

// Battery: a four-cell pack seen per cell. Rest voltage from full to empty, sag per unit of
// load (the motors' summed output to the power 1.5, over four), and the flight it lasts at a
// load of one (seconds).
constexpr float kCellFull = 4.2f;
constexpr float kCellEmpty = 3.5f;
constexpr float kCellSag = 0.45f;
constexpr float kCapacitySeconds = 240;

/// The rotation vector of q (axis times angle), for a unit quaternion.
Vec3 RotationVector(Quat q) {
  if (q.w < 0) q = -q;
  const Vec3 v(q.x, q.y, q.z);
  const float s = glm::length(v);
  if (s < 1e-9f) return v * 2.0f;
  return v * (2 * std::atan2(s, q.w) / s);
}

/// q turned by the small rotation vector r in its own axes (a substep's turn: the first-order
/// step, renormalised, is exact to far below what the physics resolves).
Quat Turned(const Quat& q, const Vec3& r) { return glm::normalize(q * Quat(1, r.x * 0.5f, r.y * 0.5f, r.z * 0.5f)); }

/// command ^ exponent for a command in 0 to 1, from a table of 256 steps read in a straight line
/// between its points: the thrust curve of every motor in every substep, a fraction of the cost
/// of pow, and the same numbers in every process.
class ThrustCurve {
 public:
  explicit ThrustCurve(float exponent) : exponent_(exponent) {
    for (int i = 0; i <= kSteps; ++i) table_[static_cast<std::size_t>(i)] = std::pow(static_cast<float>(i) / kSteps, exponent);
  }
  float Exponent() const { return exponent_; }
  float operator()(float command) const {
    const float x = std::clamp(command, 0.0f, 1.0f) * kSteps;
    const int i = std::min(static_cast<int>(x), kSteps - 1);
    const float t = x - static_cast<float>(i);
    const float a = table_[static_cast<std::size_t>(i)];
    return a + (table_[static_cast<std::size_t>(i) + 1] - a) * t;
  }

 private:
  static constexpr int kSteps = 256;
  float exponent_;
  std::array<float, kSteps + 1> table_{};
};

const ThrustCurve& CurveOf(float exponent) {
  // The airframes share one exponent; another gets a table of its own.
  static const ThrustCurve common(1.3f);
  if (exponent == common.Exponent()) return common;
  static thread_local std::unique_ptr<ThrustCurve> other;
  if (!other || other->Exponent() != exponent) other = std::make_unique<ThrustCurve>(exponent);
  return *other;
}

/// Body rates (x, y, z) in the pilot's axes (roll right, pitch down, yaw right).
Vec3 PilotAxes(const Vec3& body) { return Vec3(-body.z, body.x, body.y); }

}  // namespace

bool RealisticSetup::operator==(const RealisticSetup& other) const {
  return std::string_view(airframe.key) == other.airframe.key && rates == other.rates && maxTilt == other.maxTilt &&
         batterySag == other.batterySag;
}

RealisticFlight::RealisticFlight(const RealisticSetup& setup) : setup_(setup) { Reset(); }

void RealisticFlight::Configure(const RealisticSetup& setup) {
  setup_ = setup;
  Reset();
}

void RealisticFlight::Reset() {
  command_.fill(0);
  output_.fill(0);
  rates_ = lastRates_ = integral_ = targets_ = Vec3(0, 0, 0);
  stepped_ = false;
  givenAngularVelocity_ = bodyRates_ = Vec3(0, 0, 0);
  charge_ = 1;
  cellVoltage_ = kCellFull;
}

Vec3 RealisticFlight::BodyRates() const { return PilotAxes(bodyRates_) * kDegrees; }
Vec3 RealisticFlight::TargetRates() const { return targets_ * kDegrees; }

float RealisticFlight::HoverThrottle() const {
  const Airframe& a = setup_.airframe;
  return std::clamp((a.HoverCommand() - a.idle) / (1 - a.idle), 0.0f, 1.0f);
}

Vec3 RealisticFlight::Targets(const Controls& c, FlyMode mode, const Quat& rotation) const {
  const Rates& r = setup_.rates;
  const Vec3 stick(r[RateAxis::Roll].DegreesPerSecond(c.roll), r[RateAxis::Pitch].DegreesPerSecond(c.pitch),
                   r[RateAxis::Yaw].DegreesPerSecond(c.yaw));
  const Vec3 rate = stick * kRadians;
  if (mode == FlyMode::ACR) return rate;
  // The world's up seen from the drone gives its bank (right positive) and its pitch (nose down
  // positive); the sticks ask for a tilt of up to maxTilt.
  const Vec3 up = glm::inverse(rotation) * Vec3(0, 1, 0);
  const float bank = std::atan2(-up.x, up.y);
  const float nose = std::atan2(-up.z, up.y);
  const float maxTilt = setup_.maxTilt * kRadians;
  const float levelRoll =
      std::clamp((std::clamp(c.roll, -1.0f, 1.0f) * maxTilt - bank) * kLevelGain, -kLevelMaxRate, kLevelMaxRate);
  const float levelPitch =
      std::clamp((std::clamp(c.pitch, -1.0f, 1.0f) * maxTilt - nose) * kLevelGain, -kLevelMaxRate, kLevelMaxRate);
  if (mode == FlyMode::ANG) return Vec3(levelRoll, levelPitch, rate.z);
  // Horizon: self-levelling round the centre, pure rate towards full stick.
  const float blend = std::min(std::max(std::abs(c.roll), std::abs(c.pitch)), 1.0f);
  return Vec3(levelRoll + (rate.x - levelRoll) * blend, levelPitch + (rate.y - levelPitch) * blend, rate.z);
}

FlightStep RealisticFlight::Step(const Controls& controls, FlyMode mode, const FlightBody& body, float dt, bool lift,
                                 bool powered) {
  const Airframe& a = setup_.airframe;
  const Quat start = body.rotation;
  // The body's rates: this model's own unless something (a contact) changed what it gave.
  if (!stepped_ || body.angularVelocity != givenAngularVelocity_) {
    bodyRates_ = glm::inverse(start) * body.angularVelocity;
  }
  stepped_ = true;
  const float h = dt / kSubsteps;
  const float motorFollow = 1 - std::exp(-h / a.motorTimeConstant);
  const float room = 1 - a.idle;
  const float throttle = std::clamp(controls.throttle, 0.0f, 1.0f);
  const Vec3 inertia = a.inertia;
  // Inertia in the pilot's axes: roll is about z, pitch about x, yaw about y.
  const Vec3 pilotInertia(inertia.z, inertia.x, inertia.y);
  const Vec3 lever(4 * a.motorOffset, 4 * a.motorOffset, 4 * a.torqueRatio);
  const ThrustCurve& curve = CurveOf(a.thrustExponent);

  // The pilot's targets for the step: the sticks hold still over it, and the levelling loop is
  // slow beside it.
  targets_ = Targets(controls, mode, start);
  Quat q = start;
  Vec3 w = bodyRates_;
  Vec3 v = body.velocity;
  Vec3 pushSum(0, 0, 0);
  if (!powered) {
    command_.fill(0);
    output_.fill(0);
    integral_ = Vec3(0, 0, 0);
  }
  for (int step = 0; step < kSubsteps; ++step) {
    const Vec3 vb = glm::inverse(q) * v;
    float battery = 1;
    if (setup_.batterySag) battery = (cellVoltage_ / kCellFull) * (cellVoltage_ / kCellFull);
    std::array<float, 4> thrust{};
    if (powered) {
      // Rate loop.
      rates_ = PilotAxes(w);
      const Vec3 error = targets_ - rates_;
      const Vec3 change = (rates_ - lastRates_) / h;
      lastRates_ = rates_;
      Vec3 accel(kP * error.x + kI * integral_.x - kD * change.x, kP * error.y + kI * integral_.y - kD * change.y,
                 kYawP * error.z + kI * integral_.z - kYawD * change.z);
      // The airframe's authority at the present thrust: torque per unit of differential command.
      float level = 0;
      for (float o : output_) level += o;
      level = std::max(level * 0.25f, kMinAuthorityLevel);
      // d(thrust)/d(command) = exponent x thrust / command at the present level.
      const float thrustSlope = a.thrustExponent * a.maxThrust * curve(level) / level * battery;
      const Vec3 u(accel.x * pilotInertia.x / (lever.x * thrustSlope), accel.y * pilotInertia.y / (lever.y * thrustSlope),
                   accel.z * pilotInertia.z / (lever.z * thrustSlope));
      // Mixer: bank right lifts the left motors, nose down the back ones, yaw right the ones
      // whose reaction turns the frame right.
      std::array<float, 4> correction{};
      float lo = 0, hi = 0;
      for (int i = 0; i < 4; ++i) {
        correction[i] = -kMotorX[i] * u.x - kMotorZ[i] * u.y + kMotorSpin[i] * u.z;
        lo = std::min(lo, correction[i]);
        hi = std::max(hi, correction[i]);
      }
      // More correction than the motors can give: all of it shrinks alike, so the drone still
      // turns the way asked; the collective then moves to keep every motor in range, which is
      // how a full stick at full (or zero) throttle still turns.
      const bool saturated = hi - lo > room;
      if (saturated) {
        const float shrink = room / (hi - lo);
        for (float& c : correction) c *= shrink;
        lo *= shrink;
        hi *= shrink;
      }
      const float base = std::clamp(a.idle + room * throttle, a.idle - lo, 1 - hi);
      for (int i = 0; i < 4; ++i) command_[i] = std::clamp(base + correction[i], a.idle, 1.0f);
      // The integral holds while the motors cannot give more, and lets go with the throttle
      // down: a drone standing on the ground would wind it up against the ground.
      if (throttle < kIdleThrottle) {
        integral_ = Vec3(0, 0, 0);
      } else if (!saturated) {
        integral_ += error * h;
        integral_ = glm::clamp(integral_, Vec3(-kIntegralLimit), Vec3(kIntegralLimit));
      }
      // Motors and their thrust; the air coming down through the discs (climbing, or tilted
      // into the wind) takes thrust away.
      const float inflow = std::clamp(1 - vb.y / a.inflowSpeed, 0.0f, kMaxInflowGain);
      for (int i = 0; i < 4; ++i) {
        output_[i] += (command_[i] - output_[i]) * motorFollow;
        thrust[i] = a.maxThrust * curve(output_[i]) * inflow * battery;
      }
    }
    // Torques in the drone's axes: thrust at each motor, and the props' reaction about up.
    Vec3 torque(0, 0, 0);
    float total = 0;
    float spun = 0;
    for (int i = 0; i < 4; ++i) {
      torque.x += -kMotorZ[i] * a.motorOffset * thrust[i];
      torque.z += kMotorX[i] * a.motorOffset * thrust[i];
      torque.y += kMotorSpin[i] * a.torqueRatio * thrust[i];
      total += thrust[i];
      spun += output_[i];
    }
    const float speed = glm::length(vb);
    Vec3 force = -a.drag * vb * speed;
    force += Vec3(-vb.x, 0, -vb.z) * (a.rotorDrag * spun);
    if (lift) force.y += total;
    // Euler's equations for the body rates.
    const Vec3 wDot = (torque - glm::cross(w, inertia * w)) / inertia;
    w += wDot * h;
    const Vec3 push = q * force;
    pushSum += push;
    v += (push / a.mass + body.gravity) * h;
    q = Turned(q, w * h);
    if (setup_.batterySag) {
      const float load = spun * 0.25f;
      charge_ = std::max(charge_ - load * std::sqrt(load) * h / kCapacitySeconds, 0.0f);
      cellVoltage_ = kCellEmpty + (kCellFull - kCellEmpty) * charge_ - kCellSag * load * std::sqrt(load);
    }
  }
  bodyRates_ = w;
  rates_ = PilotAxes(w);
  FlightStep out;
  // Turn the body, over the step, exactly from where it was to where the substeps took it.
  out.angularVelocity = start * (RotationVector(glm::inverse(start) * q) / dt);
  out.acceleration = pushSum / (a.mass * kSubsteps);
  givenAngularVelocity_ = out.angularVelocity;
  return out;
}
