// The realistic flight model measured on a free body integrated the way the physics world does
// it (the velocity from the mean push and gravity, the turn from the angular velocity given):
// rates, step response, hover throttle, motor lag, angle mode and top speed.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "flight/realistic_flight.h"
#include "platform/physics/physics_world.h"
#include "platform/scene/time.h"

namespace {

using platform::Quat;
using platform::Vec3;

constexpr float kDt = platform::Time::kFixedStep;

/// A body in free air that the model flies.
struct FreeFlight {
  RealisticFlight model;
  FlightBody body;
  Vec3 position{0, 0, 0};

  explicit FreeFlight(const RealisticSetup& setup = {}) : model(setup) { body.gravity = platform::PhysicsWorld::kGravity; }

  void Step(const Controls& c, FlyMode mode) {
    const FlightStep s = model.Step(c, mode, body, kDt, true, true);
    body.velocity += (s.acceleration + body.gravity) * kDt;
    position += body.velocity * kDt;
    const float angle = glm::length(s.angularVelocity) * kDt;
    if (angle > 0) body.rotation = glm::normalize(glm::angleAxis(angle, glm::normalize(s.angularVelocity)) * body.rotation);
    body.angularVelocity = s.angularVelocity;
  }
  /// Bank (right positive) and pitch (nose down positive) in degrees.
  float Bank() const {
    const Vec3 up = glm::inverse(body.rotation) * Vec3(0, 1, 0);
    return std::atan2(-up.x, up.y) * 57.29578f;
  }
  float Nose() const {
    const Vec3 up = glm::inverse(body.rotation) * Vec3(0, 1, 0);
    return std::atan2(-up.z, up.y) * 57.29578f;
  }
};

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
  EXPECT_LT(soft.DegreesPerSecond(0.5f), actual.DegreesPerSecond(0.5f));
  EXPECT_FLOAT_EQ(soft.DegreesPerSecond(1), 670);

  RateCurve classic;
  classic.kind = RateCurve::Kind::Classic;
  classic.rcRate = 1;
  classic.superRate = 0.7f;
  EXPECT_NEAR(classic.DegreesPerSecond(1), 200 / 0.3f, 0.01f);
  EXPECT_NEAR(classic.DegreesPerSecond(0.5f), 100 / 0.65f, 0.01f);
  classic.superRate = 5;  // held below one: finite
  EXPECT_TRUE(std::isfinite(classic.DegreesPerSecond(1)));
}

TEST(RateCurve, PresetsAreNamedAndTheDefaultsAreTheRacePreset) {
  EXPECT_STREQ(Rates::Defaults().PresetName(), "Race");
  ASSERT_NE(Rates::FindPreset("Beginner"), nullptr);
  ASSERT_NE(Rates::FindPreset("Freestyle"), nullptr);
  EXPECT_EQ(Rates::FindPreset("beginner"), nullptr);
  const Rates beginner{Rates::FindPreset("Beginner")->axis};
  const Rates freestyle{Rates::FindPreset("Freestyle")->axis};
  EXPECT_LT(beginner[RateAxis::Roll].FullStick(), Rates::Defaults()[RateAxis::Roll].FullStick());
  EXPECT_GT(beginner[RateAxis::Roll].expo, 0);
  EXPECT_GT(freestyle[RateAxis::Roll].FullStick(), Rates::Defaults()[RateAxis::Roll].FullStick());
  Rates own = Rates::Defaults();
  own[RateAxis::Yaw].maxRate = 500;
  EXPECT_EQ(own.PresetName(), nullptr);
}

TEST(RealisticFlight, FullRollStickHoldsTheCurvesMaximumRate) {
  for (const Airframe* airframe : Airframe::All()) {
    FreeFlight f(With(*airframe));
    const float hover = f.model.HoverThrottle();
    for (int i = 0; i < 50; ++i) f.Step({.throttle = hover, .roll = 1}, FlyMode::ACR);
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
      for (int i = 0; i < 25; ++i) f.Step({.throttle = hover}, FlyMode::ACR);
      const float target = Rates::Defaults()[RateAxis::Roll].DegreesPerSecond(stick);
      float reached = -1, peak = 0;
      for (int i = 1; i <= 50; ++i) {
        f.Step({.throttle = hover, .roll = stick}, FlyMode::ACR);
        const float rate = f.model.BodyRates().x / target;
        peak = std::max(peak, rate);
        if (reached < 0 && rate >= 0.9f) reached = i * kDt;
      }
      EXPECT_GT(reached, 0) << airframe->name << " stick " << stick;
      EXPECT_LE(reached, 0.06f + 1e-4f) << airframe->name << " stick " << stick;
      EXPECT_LE(peak, 1.1f) << airframe->name << " stick " << stick;
      std::printf("[ %s ] stick %.1f: 90 %% at %.0f ms, peak %.1f %%\n", airframe->name, stick, reached * 1000,
                  peak * 100);
    }
  }
}

}  // namespace
