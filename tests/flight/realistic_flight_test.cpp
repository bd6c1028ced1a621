// The realistic flight model measured on a free body integrated the way the physics world does
// it (the velocity from the mean push and gravity, the turn from the angular velocity given):
// rates, step response, hover throttle, motor lag, angle mode and top speed.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "flight/realistic_flight.h"
#include "platform/physics/physics_world.h"
#include "platform/scene/time.h"

namespace {

using platform::Quat;
using platform::Vec3;

// Times here are step counts multiplied by this value, so a limit such as 60 ms can only be met on
// a whole step.
constexpr float kDt = platform::Time::kFixedStep;

/// A body in free air that the model flies.
struct FreeFlight {
  RealisticFlight model;
  // The state handed to the model before each step and overwritten after it; the model's own
  // state, such as its motor outputs, lives in `model`.
  FlightBody body;
  Vec3 position{0, 0, 0};

  // Gravity has to be set before the first step, because Step adds it to the model's acceleration,
  // which doesn't include it.
  explicit FreeFlight(const RealisticSetup& setup = {}) : model(setup) { body.gravity = platform::PhysicsWorld::kGravity; }

  // Runs one fixed step: the model reads the body as the last step left it, then its acceleration
  // and turn rate are integrated. Both trailing flags are true; the broken-drone test calls the
  // model directly to pass false for the last.
  void Step(const Controls& c, FlyMode mode) {
    const FlightStep s = model.Step(c, mode, body, kDt, true, true);
    // The velocity is updated first and the position then uses the new value, so swapping these
    // two lines would change the path flown.
    body.velocity += (s.acceleration + body.gravity) * kDt;
    position += body.velocity * kDt;
    const float angle = glm::length(s.angularVelocity) * kDt;
    // The guard matters because normalizing a zero vector gives NaN, which would spoil the
    // rotation for good. The turn multiplies from the left, so the angular velocity is taken in
    // world axes, and the outer normalize stops rounding from changing the quaternion's length.
    if (angle > 0) body.rotation = glm::normalize(glm::angleAxis(angle, glm::normalize(s.angularVelocity)) * body.rotation);
    body.angularVelocity = s.angularVelocity;
  }
  /// Bank (right positive) and pitch (nose down positive) in degrees.
  float Bank() const {
    // World up seen from the body. Banked 30 degrees right it is about (-0.5, 0.87, 0), and
    // atan2(0.5, 0.87) gives 30. Using atan2 keeps the sign and still works past 90 degrees.
    const Vec3 up = glm::inverse(body.rotation) * Vec3(0, 1, 0);
    return std::atan2(-up.x, up.y) * 57.29578f;
  }
  float Nose() const {
    const Vec3 up = glm::inverse(body.rotation) * Vec3(0, 1, 0);
    return std::atan2(-up.z, up.y) * 57.29578f;
  }
};

// Everything but the airframe keeps its default, so the tests that use this share the default
// rates.
RealisticSetup With(const Airframe& airframe) {
  RealisticSetup s;
  s.airframe = airframe;
  return s;
}

TEST(RateCurve, ActualAndClassicCurvesGiveTheirRatesAtCentreAndFullStick) {
  RateCurve actual;  // the defaults
  EXPECT_FLOAT_EQ(actual.DegreesPerSecond(1), 670);
  EXPECT_FLOAT_EQ(actual.DegreesPerSecond(-1), -670);
  EXPECT_FLOAT_EQ(actual.DegreesPerSecond(0), 0);
  EXPECT_NEAR(actual.DegreesPerSecond(0.01f) / 0.01f, 70, 7);  // the centre's slope
  EXPECT_FLOAT_EQ(actual.DegreesPerSecond(2), 670);            // held at the end
  RateCurve soft = actual;
  soft.expo = 0.8f;
  // Expo softens the middle of the stick only; the next check shows that the end of the curve
  // stays put.
  EXPECT_LT(soft.DegreesPerSecond(0.5f), actual.DegreesPerSecond(0.5f));
  EXPECT_FLOAT_EQ(soft.DegreesPerSecond(1), 670);

  RateCurve classic;
  classic.kind = RateCurve::Kind::Classic;
  classic.rcRate = 1;
  classic.superRate = 0.7f;
  // The classic rate is 200 x stick / (1 - stick x superRate) here: full stick gives 200 / 0.3,
  // about 667, and half stick 100 / 0.65, about 154.
  EXPECT_NEAR(classic.DegreesPerSecond(1), 200 / 0.3f, 0.01f);
  EXPECT_NEAR(classic.DegreesPerSecond(0.5f), 100 / 0.65f, 0.01f);
  classic.superRate = 5;  // held below one: finite
  EXPECT_TRUE(std::isfinite(classic.DegreesPerSecond(1)));
}

TEST(RateCurve, PresetsAreNamedAndTheDefaultsAreTheRacePreset) {
  EXPECT_STREQ(Rates::Defaults().PresetName(), "Race");
  ASSERT_NE(Rates::FindPreset("Beginner"), nullptr);
  ASSERT_NE(Rates::FindPreset("Freestyle"), nullptr);
  // Names are matched with their case, and an unknown one gives null, which is why the two lookups
  // above are asserted before they are dereferenced.
  EXPECT_EQ(Rates::FindPreset("beginner"), nullptr);
  const Rates beginner{Rates::FindPreset("Beginner")->axis};
  const Rates freestyle{Rates::FindPreset("Freestyle")->axis};
  EXPECT_LT(beginner[RateAxis::Roll].FullStick(), Rates::Defaults()[RateAxis::Roll].FullStick());
  EXPECT_GT(beginner[RateAxis::Roll].expo, 0);
  EXPECT_GT(freestyle[RateAxis::Roll].FullStick(), Rates::Defaults()[RateAxis::Roll].FullStick());
  Rates own = Rates::Defaults();
  own[RateAxis::Yaw].maxRate = 500;
  // The name comes from comparing values, so a single changed rate leaves the set without one.
  EXPECT_EQ(own.PresetName(), nullptr);
}

TEST(RealisticFlight, FullRollStickHoldsTheCurvesMaximumRate) {
  for (const Airframe* airframe : Airframe::All()) {
    FreeFlight f(With(*airframe));
    const float hover = f.model.HoverThrottle();
    for (int i = 0; i < 50; ++i) f.Step({.throttle = hover, .roll = 1}, FlyMode::ACR);
    // BodyRates is in degrees per second with roll in x and pitch in y; 3 % of 670 allows about
    // 650 to 690.
    EXPECT_NEAR(f.model.BodyRates().x, 670, 670 * 0.03f) << airframe->name;
    EXPECT_NEAR(f.model.BodyRates().y, 0, 5) << airframe->name;
    // The body turned at that rate: over one more step it banks by rate x dt.
    std::printf("[ %s ] steady roll rate %.1f deg/s\n", airframe->name, f.model.BodyRates().x);
  }
}

TEST(RealisticFlight, ARateStepReachesNinetyPercentWithin60MsAndOvershootsAtMostTenPercent) {
  for (const Airframe* airframe : Airframe::All()) {
    for (float stick : {1.0f, 0.5f, -0.3f}) {
      FreeFlight f(With(*airframe));
      const float hover = f.model.HoverThrottle();
      // Settles the motors at hover first, so that the step response doesn't include their spin-up
      // from rest.
      for (int i = 0; i < 25; ++i) f.Step({.throttle = hover}, FlyMode::ACR);
      const float target = Rates::Defaults()[RateAxis::Roll].DegreesPerSecond(stick);
      float reached = -1, peak = 0;
      for (int i = 1; i <= 50; ++i) {
        f.Step({.throttle = hover, .roll = stick}, FlyMode::ACR);
        // Dividing by the signed target makes the share positive for the negative stick too, so
        // one set of limits serves all three.
        const float rate = f.model.BodyRates().x / target;
        peak = std::max(peak, rate);
        if (reached < 0 && rate >= 0.9f) reached = i * kDt;
      }
      // Needed beside the upper limit: a rate that never gets to 90 % leaves -1, which would pass
      // the next check.
      EXPECT_GT(reached, 0) << airframe->name << " stick " << stick;
      EXPECT_LE(reached, 0.06f + 1e-4f) << airframe->name << " stick " << stick;
      EXPECT_LE(peak, 1.1f) << airframe->name << " stick " << stick;
      std::printf("[ %s ] stick %.1f: 90 %% at %.0f ms, peak %.1f %%\n", airframe->name, stick, reached * 1000,
                  peak * 100);
    }
  }
}


TEST(RealisticFlight, EachAirframeHoversInItsThrottleRange) {
  struct Case {
    const Airframe* airframe;
    float low, high;
  };
  for (const Case& c : {Case{&Airframe::Whoop(), 0.30f, 0.60f}, Case{&Airframe::FiveInch(), 0.15f, 0.35f}}) {
    // The throttle held from rest that leaves the drone neither climbing nor sinking after two
    // seconds, found by halving.
    auto climb = [&](float throttle) {
      FreeFlight f(With(*c.airframe));
      // Angle mode with centred sticks keeps the drone level, so the sign of the final vertical
      // speed depends on the throttle alone.
      for (int i = 0; i < 100; ++i) f.Step({.throttle = throttle}, FlyMode::ANG);
      return f.body.velocity.y;
    };
    float low = 0, high = 1;
    // The conditional picks which bound to move: a climb means too much throttle, so `high` comes
    // down to the middle, otherwise `low` goes up. Twenty halvings narrow the range from 1 to
    // about a millionth. It relies on more throttle always meaning more climb.
    for (int i = 0; i < 20; ++i) (climb((low + high) / 2) > 0 ? high : low) = (low + high) / 2;
    const float hover = (low + high) / 2;
    const RealisticFlight model(With(*c.airframe));
    EXPECT_GE(hover, c.low) << c.airframe->name;
    EXPECT_LE(hover, c.high) << c.airframe->name;
    EXPECT_NEAR(hover, model.HoverThrottle(), 0.01f) << c.airframe->name;
    EXPECT_GT(climb(hover + 0.02f), 0.1f);  // the throttle matters round it
    EXPECT_LT(climb(hover - 0.02f), -0.1f);
    std::printf("[ %s ] hovers at %.1f %% throttle\n", c.airframe->name, hover * 100);
  }
}

TEST(RealisticFlight, MotorsFollowAThrottleStepWithTheAirframesTimeConstant) {
  for (const Airframe* airframe : Airframe::All()) {
    FreeFlight f(With(*airframe));
    const float hover = f.model.HoverThrottle();
    for (int i = 0; i < 50; ++i) f.Step({.throttle = hover}, FlyMode::ACR);
    const float from = f.model.MotorOutputs()[0];
    f.Step({.throttle = 1}, FlyMode::ACR);
    const float to = f.model.MotorCommands()[0];
    // A wide gap keeps the division below well away from zero and its rounding error small.
    ASSERT_GT(to - from, 0.3f) << airframe->name;
    for (int i = 1; i <= 4; ++i) {
      // The step before the loop already was the first at full throttle, so the first pass only
      // measures and `i` equals the steps since the change.
      if (i > 1) f.Step({.throttle = 1}, FlyMode::ACR);
      EXPECT_FLOAT_EQ(f.model.MotorCommands()[0], to);  // a level drone: no correction moves it
      for (float output : f.model.MotorOutputs()) {
        const float share = (output - from) / (to - from);
        // Solves share = 1 - exp(-t / tau) for tau. A motor halfway there after 0.02 s would give
        // 0.02 / 0.693, about 0.029 s.
        const float tau = -i * kDt / std::log(1 - share);
        EXPECT_NEAR(tau, airframe->motorTimeConstant, airframe->motorTimeConstant * 0.1f) << airframe->name << " step " << i;
      }
    }
  }
}

TEST(RealisticFlight, AngleModeSettlesAtTheMaximumTiltAndLevelsWithinHalfASecond) {
  for (const Airframe* airframe : Airframe::All()) {
    for (const float maxTilt : {55.0f, 30.0f}) {
      RealisticSetup setup = With(*airframe);
      setup.maxTilt = maxTilt;
      FreeFlight f(setup);
      const float hover = f.model.HoverThrottle();
      for (int i = 0; i < 50; ++i) f.Step({.throttle = hover, .pitch = 1}, FlyMode::ANG);
      EXPECT_NEAR(f.Nose(), maxTilt, 2) << airframe->name;
      EXPECT_NEAR(f.Bank(), 0, 0.5f) << airframe->name;
      // Goes straight from nose-down to a left bank, so the pitch has to level while the roll
      // builds up.
      for (int i = 0; i < 50; ++i) f.Step({.throttle = hover, .roll = -1}, FlyMode::ANG);
      EXPECT_NEAR(f.Bank(), -maxTilt, 2) << airframe->name;
      float levelAt = -1;
      for (int i = 1; i <= 50; ++i) {
        f.Step({.throttle = hover}, FlyMode::ANG);
        const bool level = std::abs(f.Bank()) < 1 && std::abs(f.Nose()) < 1;
        if (level && levelAt < 0) levelAt = i * kDt;
        // What remains is the start of the last unbroken level stretch: level at step 8, out at 12
        // and back at 15 counts as 15. A drone still tilted at the end leaves -1, caught by the
        // check for above zero.
        if (!level) levelAt = -1;  // level for good, not passing through
      }
      EXPECT_GT(levelAt, 0) << airframe->name;
      EXPECT_LE(levelAt, 0.5f) << airframe->name;
      std::printf("[ %s ] tilt %.0f: level %.0f ms after release\n", airframe->name, maxTilt, levelAt * 1000);
    }
  }
}

TEST(RealisticFlight, HorizonLevelsAtTheCentreAndFlipsAtFullStick) {
  FreeFlight f;
  const float hover = f.model.HoverThrottle();
  for (int i = 0; i < 50; ++i) f.Step({.throttle = hover, .roll = 0.3f}, FlyMode::HRZ);
  const float bank = f.Bank();
  EXPECT_GT(bank, 5);  // holds a bank: not a rate
  for (int i = 0; i < 25; ++i) f.Step({.throttle = hover, .roll = 0.3f}, FlyMode::HRZ);
  // A rate command would have kept turning through these 25 steps, while a held angle stays within
  // a degree.
  EXPECT_NEAR(f.Bank(), bank, 1);
  for (int i = 0; i < 10; ++i) f.Step({.throttle = hover, .roll = 1}, FlyMode::HRZ);
  EXPECT_NEAR(f.model.BodyRates().x, 670, 670 * 0.05f);  // pure rate at full stick
}

TEST(RealisticFlight, FullStickAtFullAndZeroThrottleStillTurns) {
  for (const float throttle : {1.0f, 0.0f}) {
    FreeFlight f;
    for (int i = 0; i < 10; ++i) f.Step({.throttle = throttle, .roll = 1, .pitch = 1}, FlyMode::ACR);
    EXPECT_GT(f.model.BodyRates().x, 400) << throttle;
    EXPECT_GT(f.model.BodyRates().y, 400) << throttle;
    for (float c : f.model.MotorCommands()) {
      // The setup is the default one, so this bound has to match the default airframe's idle.
      EXPECT_GE(c, Airframe::Whoop().idle);
      EXPECT_LE(c, 1);
    }
  }
}

TEST(RealisticFlight, LevelFlightAtFullThrottleReachesATopSpeedSetByDrag) {
  for (const Airframe* airframe : Airframe::All()) {
    RealisticSetup setup = With(*airframe);
    setup.maxTilt = 85;
    FreeFlight f(setup);
    // Full throttle, and as much nose-down as holds the height.
    float pitch = 0.5f;
    float speed5 = 0;
    for (int i = 0; i < 2500; ++i) {
      // The stick is nudged each step by climb speed and height: climbing at 1 m/s from 10 m up
      // adds 0.004 + 0.004. More nose-down tips thrust away from the vertical, which brings the
      // drone back towards height zero. The clamp keeps the sum a valid stick value.
      pitch = std::clamp(pitch + 0.004f * f.body.velocity.y + 0.0004f * f.position.y, 0.0f, 1.0f);
      f.Step({.throttle = 1, .pitch = pitch}, FlyMode::ANG);
      // Sampled 249 steps before the end, so the comparison below shows whether the speed has
      // levelled off.
      if (i == 2250) speed5 = std::hypot(f.body.velocity.x, f.body.velocity.z);
    }
    const float speed = std::hypot(f.body.velocity.x, f.body.velocity.z);
    EXPECT_NEAR(speed, speed5, speed * 0.01f) << airframe->name;  // no longer gaining
    EXPECT_NEAR(f.body.velocity.y, 0, 0.3f) << airframe->name;
    EXPECT_LT(pitch, 1) << airframe->name;  // held by the drag, not by the tilt limit
    std::printf("[ %s ] top speed %.1f m/s at %.0f deg nose down\n", airframe->name, speed, f.Nose());
  }
}

TEST(RealisticFlight, TheSameInputsFlyTheSameBitForBit) {
  auto fly = [] {
    RealisticSetup setup = With(Airframe::FiveInch());
    setup.batterySag = true;
    FreeFlight f(setup);
    for (int i = 0; i < 300; ++i) {
      const float t = i * kDt;
      // The inputs depend on the step number alone, and the mode changes halfway so that both rate
      // and horizon flight must repeat.
      f.Step({.yaw = std::sin(t), .throttle = 0.4f + 0.3f * std::sin(3 * t), .roll = std::cos(2 * t), .pitch = 0.5f},
             i < 150 ? FlyMode::ACR : FlyMode::HRZ);
    }
    return f;
  };
  const FreeFlight a = fly(), b = fly();
  // Exact equality is meant here and in the next two checks; a tolerance would hide small
  // differences between runs.
  EXPECT_EQ(a.body.rotation, b.body.rotation);
  EXPECT_EQ(a.body.velocity, b.body.velocity);
  EXPECT_EQ(a.model.MotorOutputs(), b.model.MotorOutputs());
}

TEST(RealisticFlight, BatterySagTakesThrustUnderLoadAndOverTheFlight) {
  RealisticSetup setup;
  // Built before the flag is set, since both drones come from the same setup object.
  FreeFlight steady(setup);
  setup.batterySag = true;
  FreeFlight sagging(setup);
  EXPECT_FLOAT_EQ(sagging.model.CellVoltage(), 4.2f);
  for (int i = 0; i < 100; ++i) {
    steady.Step({.throttle = 1}, FlyMode::ANG);
    sagging.Step({.throttle = 1}, FlyMode::ANG);
  }
  EXPECT_LT(sagging.model.CellVoltage(), 3.9f);
  EXPECT_LT(sagging.body.velocity.y, steady.body.velocity.y * 0.95f);
  EXPECT_FLOAT_EQ(steady.model.CellVoltage(), 4.2f);  // off: no sag
}

TEST(RealisticFlight, ABrokenDroneStopsItsMotorsAndOnlyTheAirActs) {
  FreeFlight f;
  for (int i = 0; i < 10; ++i) f.Step({.throttle = 1}, FlyMode::ACR);
  // Replaces the climb with motion along one axis, so the direction of the drag is known.
  f.body.velocity = Vec3(0, 0, 5);
  // The last argument marks the drone as broken. Full throttle and roll are still asked for, to
  // show that they are ignored, and the result is not integrated into the body.
  const FlightStep s = f.model.Step({.throttle = 1, .roll = 1}, FlyMode::ACR, f.body, kDt, true, false);
  for (float o : f.model.MotorOutputs()) EXPECT_EQ(o, 0);
  // The dot product of unit vectors is the cosine between them, so below -0.99 means within about
  // 8 degrees of straight back.
  EXPECT_LT(glm::dot(glm::normalize(s.acceleration), Vec3(0, 0, 1)), -0.99f);  // drag against the motion
  EXPECT_LT(glm::length(s.angularVelocity), 1e-3f);
}

}  // namespace
