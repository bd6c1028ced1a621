#pragma once

#include "pilot/human_hands.h"
#include "input/controls.h"
#include "platform/core/math.h"

class CircuitRace;
struct RealisticSetup;
class Gate;
class Quadrocopter;

/// A pilot that flies a circuit race in angle mode ("ANG"), as a player would: it looks at the
/// drone and the race's target gate and decides the four stick values. It only chooses sticks;
/// getting them to the drone (a virtual transmitter, say) is the caller's part, so the same
/// pilot serves the end-to-end tests and an autopilot demo.
///
/// Its plan: fly to an aim point on the gate's axis (the line through the centre of the opening
/// along the gate's normal), a little ahead of the drone's own position along that axis, so the
/// drone lines up with the opening before it reaches it and then goes straight through its
/// centre. Far off to the side of the axis the aim point moves back out in front of the gate, so
/// the drone never cuts across the gate's plane beside the opening. Only forwards through the
/// opening counts: from the gate's far side it first goes round the frame to the back.
///
/// Around the race it flies as a person does: from the ground it first climbs straight up, level,
/// and it can land where it is (stop, descend level at a normal rate, touch down, throttle down).
/// At the instant pace its sticks are its decisions; at the human pace they go through a
/// person's hands (HumanHands): a reaction time, and no stick faster than a thumb.
class TestPilot {
 public:
  using Sticks = Controls;

  enum class Pace {
    Instant,  ///< the sticks follow each decision at once: fast tests and benchmarks
    Human,    ///< the decisions go through a person's hands
  };

  /// What the pilot is doing.
  enum class Manoeuvre {
    TakeOff,  ///< climbing straight up, level, until clear of what it stood on
    Race,     ///< flying the race's gates
    Land,     ///< stopping and descending level where it is
    Landed,   ///< on the ground, throttle down, until told to take off
  };

  /// What the pilot sees of the drone.
  struct DroneState {
    platform::Vec3 position{0, 0, 0};
    platform::Quat rotation = platform::math::Identity();
    platform::Vec3 velocity{0, 0, 0};
    /// Radians per second, world axes.
    platform::Vec3 angularVelocity{0, 0, 0};
    float mass = 1;
    /// The realistic model's setup while it flies the drone; null under the arcade law.
    const RealisticSetup* realistic = nullptr;
  };

  /// What the pilot sees of the target gate: the centre of its opening, its pose and the
  /// opening's size.
  struct GateView {
    platform::Vec3 centre{0, 0, 0};
    platform::Quat rotation = platform::math::Identity();
    float width = 1;
    float height = 1;
  };

  struct Tuning {
    /// Cruise speed far from a gate and the speed kept when close to one, units per second.
    float cruiseSpeed = 9;
    float gateSpeed = 6;
    /// How far ahead along the gate's axis the aim point runs.
    float lookAhead = 3.5f;
    /// Largest tilt asked for, degrees (the drone's own limit is 60).
    float maxTilt = 40;
    /// How the decisions reach the sticks, and the hands' reaction and speed at the human pace.
    Pace pace = Pace::Instant;
    HumanHands::Settings hands;
    /// A take-off climbs this far above the lowest point it had before it races.
    float takeOffHeight = 0.8f;
    /// Climb speed of a take-off and descent speed of a landing, units per second.
    float climbSpeed = 1.2f;
    float descentSpeed = 0.7f;
    /// Gains: horizontal speed followed per second, yaw stick per radian of heading error.
    float speedGain = 1.6f;
    float headingGain = 1.2f;
    /// The largest yaw stick it gives.
    float maxYaw = 1;
    /// Game seconds ahead of what it sees that the pilot decides for, where the drone will be by
    /// the time its sticks act (a person's lag, made up for as a person does).
    float anticipation = 0;
  };

  /// The tuning of a person's pace: its hands, and a flight calm enough for them.
  static Tuning HumanPace();

  TestPilot() : TestPilot(Tuning{}) {}
  explicit TestPilot(const Tuning& tuning);

  /// The sticks for the race, once per frame before the game reads its controls, with the real
  /// time the frame lasts: a take-off first (the pilot starts with one, and after TakeOff), then
  /// the race's current target gate. A pilot that was landing goes on landing.
  Sticks Fly(const Quadrocopter& drone, const CircuitRace& race, float realSeconds);
  /// The same towards one gate; with none, a take-off (if due) and then a hover where it is.
  Sticks Fly(const Quadrocopter& drone, const Gate* target, float realSeconds);
  /// The sticks for a landing where the drone is; once down the pilot stays Landed with the
  /// throttle at 0 until TakeOff.
  Sticks Land(const Quadrocopter& drone, float realSeconds);
  /// The next Fly starts with a take-off (after a landing, or when the drone was put back at a
  /// start marker).
  void TakeOff();

  Manoeuvre Doing() const { return manoeuvre_; }
  /// Where the sticks are now (what the last Fly or Land returned).
  const Sticks& Hands() const { return sticks_; }

  /// The race decision from plain values: the sticks for the target gate. `drone` is where the
  /// drone will be when the sticks act; `seen`, where it is now, tells which side of the gate it
  /// is on (`drone` when not given).
  Sticks Steer(const DroneState& drone, const GateView& gate, const DroneState* seen = nullptr) const;
  /// A level climb (or descent) at `verticalSpeed`, braking any horizontal speed, facing where it
  /// faces: the decision of a take-off and of a landing.
  Sticks Vertical(const DroneState& drone, float verticalSpeed) const;

  /// The point the pilot is flying to (`seen` as for Steer).
  platform::Vec3 AimPoint(const DroneState& drone, const GateView& gate, const DroneState* seen = nullptr) const;

  /// The throttle at which this drone, level, holds its height: lift is throttle squared times 5.
  static float HoverThrottle(float mass);

  const Tuning& GetTuning() const { return tuning_; }

  /// The gate the pilot flies for in a race: the target, or the one after it once the drone is in
  /// the target's opening.
  static const Gate* GateToSteerFor(const CircuitRace& race);

  /// What the pilot sees of the drone and of the race's target gate.
  static DroneState See(const Quadrocopter& drone);
  static GateView See(const Gate& gate);

 private:
  /// The decision for this frame, for the manoeuvre under way (which it may end).
  Sticks Decide(const DroneState& drone, const GateView* gate, float realSeconds);
  /// Carries a decision to the sticks at the pilot's pace.
  Sticks Hand(const Sticks& decided, float realSeconds);

  Tuning tuning_;
  HumanHands hands_;
  Sticks sticks_;
  Manoeuvre manoeuvre_ = Manoeuvre::TakeOff;
  // Take-off: the lowest height seen since it began. Landing: whether it has been descending,
  // and for how long (real seconds) it has no longer gone down.
  float lowest_ = 0;
  bool started_ = false;
  bool descending_ = false;
  float stillSeconds_ = 0;
};
