/*
 * Checks how the flight settings are stored in the preferences, read back and announced to
 * listeners. Settings are static, so the fixture clears the listeners and opens an empty in-memory
 * store around each test. Stored values that are unknown or out of range must read as defaults.
 * The flight model has a second source: while a flight is under way, the model given to SetFlying
 * decides, not the stored one.
 */
#include "settings/flight_settings.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/core/log.h"
#include "platform/io/preferences.h"
#include "support/warned.h"

namespace {

using platform::Preferences;

class FlightSettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    Preferences::OpenInMemory();
    FlightSettings::ClearListeners();
  }
  // Cleans up again so that listeners and stored values do not reach tests of other fixtures in
  // the same program.
  void TearDown() override {
    FlightSettings::ClearListeners();
    Preferences::OpenInMemory();
  }
};

TEST_F(FlightSettingsTest, AFreshInstallFliesArcadeWithTheDefaultRatesAndCamera) {
  EXPECT_EQ(FlightSettings::FlightModel(), FlightSettings::Model::Arcade);
  EXPECT_EQ(FlightSettings::ActiveModel(), FlightSettings::Model::Arcade);
  EXPECT_STREQ(FlightSettings::RecordSuffix(), "");
  EXPECT_EQ(FlightSettings::CurrentRates(), Rates::Defaults());
  EXPECT_STREQ(FlightSettings::CurrentAirframe().key, "whoop");
  EXPECT_EQ(FlightSettings::MaxTilt(), 55);
  EXPECT_FALSE(FlightSettings::BatterySag());
  EXPECT_EQ(FlightSettings::FieldOfView(), 100);
  EXPECT_TRUE(Preferences::Current().Entries().empty()) << "reading writes nothing";
}

TEST_F(FlightSettingsTest, TheModelIsStoredAsTextAndAnyOtherTextReadsAsArcadeWithOneWarning) {
  std::vector<FlightSettings::Model> heard;
  // The listener captures the local vector by reference, so it must not be called after this test;
  // TearDown removes it.
  FlightSettings::ChangeFlightModel.Join([&](FlightSettings::Model m) { heard.push_back(m); });
  FlightSettings::SetFlightModel(FlightSettings::Model::Realistic);
  EXPECT_EQ(Preferences::Current().GetString("FlightModel"), "realistic");
  EXPECT_EQ(FlightSettings::FlightModel(), FlightSettings::Model::Realistic);
  EXPECT_STREQ(FlightSettings::RecordSuffix(), "_realistic");
  EXPECT_EQ(heard, std::vector<FlightSettings::Model>{FlightSettings::Model::Realistic});

  // Capture starts after the valid write. The total of two lines below therefore belongs to the
  // two bad texts, each read twice. The first text differs from the valid one only in its capital
  // letter, so the match is case-sensitive.
  platform::LogCapture log;
  for (const char* text : {"Realistic", "sim-mode"}) {
    Preferences::Current().SetString("FlightModel", text);
    EXPECT_EQ(FlightSettings::FlightModel(), FlightSettings::Model::Arcade) << text;
    EXPECT_EQ(FlightSettings::FlightModel(), FlightSettings::Model::Arcade) << text;
    EXPECT_TRUE(testsupport::Warned(log, {"flight model", text})) << text;
  }
  EXPECT_EQ(log.Lines().size(), 2u) << "one warning for each, not one each read";
}

TEST_F(FlightSettingsTest, TheFlightUnderWayDecidesTheModelItsRecordsAreKeptBy) {
  // The stored model is still the default, Arcade, so Realistic can only come from this call.
  FlightSettings::SetFlying(true, FlightSettings::Model::Realistic);
  EXPECT_EQ(FlightSettings::ActiveModel(), FlightSettings::Model::Realistic);
  FlightSettings::SetFlightModel(FlightSettings::Model::Arcade);  // waits for the next flight
  EXPECT_STREQ(FlightSettings::RecordSuffix(), "_realistic");
  // Also needed for later tests, because the fixture itself makes no call that ends a flight.
  FlightSettings::SetFlying(false);
  EXPECT_STREQ(FlightSettings::RecordSuffix(), "");
}

TEST_F(FlightSettingsTest, RatesAirframeTiltAndBatteryAreStoredPerKeyAndReadBack) {
  int changes = 0;
  FlightSettings::ChangeRealisticSetup.Join([&] { ++changes; });
  Rates rates{Rates::FindPreset("Freestyle")->axis};
  // Yaw gets another curve kind than the preset's roll, so both ways of storing an axis are
  // exercised.
  rates[RateAxis::Yaw].kind = RateCurve::Kind::Classic;
  rates[RateAxis::Yaw].rcRate = 1.2f;
  rates[RateAxis::Yaw].superRate = 0.6f;
  rates[RateAxis::Yaw].rcExpo = 0.1f;
  FlightSettings::SetRates(rates);
  FlightSettings::SetAirframe(Airframe::FiveInch());
  FlightSettings::SetMaxTilt(40);
  FlightSettings::SetBatterySag(true);
  // Four setters were called, and each announces the change once, however many keys it writes.
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(Preferences::Current().GetFloat("RateRollMax"), 900);
  EXPECT_EQ(Preferences::Current().GetString("RateYawType"), "classic");
  EXPECT_EQ(Preferences::Current().GetString("Airframe"), "5inch");
  const RealisticSetup setup = FlightSettings::Setup();
  EXPECT_EQ(setup.rates, rates);
  EXPECT_STREQ(setup.airframe.key, "5inch");
  EXPECT_EQ(setup.maxTilt, 40);
  EXPECT_TRUE(setup.batterySag);

  // An unknown key falls back to the default airframe, not to the 5inch stored before it.
  Preferences::Current().SetString("Airframe", "octo");
  EXPECT_STREQ(FlightSettings::CurrentAirframe().key, "whoop");
}

TEST_F(FlightSettingsTest, AStoredNumberBeyondItsSliderReadsAsTheDefault) {
  platform::LogCapture log;
  // Values just outside the range give the default 100 and are not clamped to the nearest limit;
  // 150 itself is still accepted below.
  for (const float fov : {79.0f, 151.0f}) {
    Preferences::Current().SetFloat("FieldOfView", fov);
    EXPECT_EQ(FlightSettings::FieldOfView(), 100) << fov;
  }
  Preferences::Current().SetFloat("FieldOfView", 150);
  EXPECT_EQ(FlightSettings::FieldOfView(), 150);
  Preferences::Current().SetFloat("MaxTilt", 95);
  EXPECT_EQ(FlightSettings::MaxTilt(), 55);
  EXPECT_TRUE(testsupport::Warned(log, {"MaxTilt", "95"}));
}

}  // namespace
