/*
 * Checks that the player settings write to the preferences, announce each write and read back only
 * values their controls can give. Getters, setters and events are static, so the fixture resets
 * the store and the listeners around each test. Tables bind a key to its functions, which lets one
 * loop put several settings through the same steps. A setter stores first and then raises its
 * event, passing the value as given. Range checks happen on reading, so a listener can be told one
 * value while the getter returns the default.
 */
#include "settings/player_settings.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/io/preferences.h"

namespace {

using platform::Preferences;
using testing::ElementsAre;

// A fresh install: an empty store and nobody listening.
class PlayerSettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    Preferences::OpenInMemory();
    PlayerSettings::ClearListeners();
  }
  // Must drop the listeners here, since the tests join lambdas that refer to their own local
  // variables.
  void TearDown() override {
    PlayerSettings::ClearListeners();
    Preferences::OpenInMemory();
  }
};

TEST_F(PlayerSettingsTest, AFreshInstallReadsTheDefaults) {
  // The floats are compared exactly, which holds because a default is returned as it is, with no
  // arithmetic.
  EXPECT_EQ(PlayerSettings::Volume(), 0.8f);
  EXPECT_EQ(PlayerSettings::CameraAngle(), 0.0f);
  EXPECT_EQ(PlayerSettings::JoystickSens(), -0.5f);
  EXPECT_EQ(PlayerSettings::JoystickSize(), 0.0f);
  EXPECT_EQ(PlayerSettings::InputController(), "Touchscreen");
  EXPECT_EQ(PlayerSettings::CurrentFlyMode(), FlyMode::ANG);
  EXPECT_TRUE(PlayerSettings::FlightDisplay());
  EXPECT_TRUE(PlayerSettings::Ghost());
  EXPECT_EQ(PlayerSettings::Deadband(), 0.02f);
  EXPECT_TRUE(Preferences::Current().Entries().empty()) << "reading writes nothing";
}

// Ties a stored key to the functions and the event that belong to it. A row that mixes up two
// settings would fail, as the key is read directly from the store.
struct FloatSetting {
  const char* key;
  std::function<float()> get;
  std::function<void(float)> set;
  // Points at a static event of PlayerSettings and does not own it.
  platform::Event<float>* changed;
};

TEST_F(PlayerSettingsTest, EveryFloatSettingIsStoredUnderItsKeyAndAnnouncedOnEveryWrite) {
  const FloatSetting settings[] = {
      {"Volume", PlayerSettings::Volume, PlayerSettings::SetVolume, &PlayerSettings::ChangeVolume},
      {"CameraAngle", PlayerSettings::CameraAngle, PlayerSettings::SetCameraAngle, &PlayerSettings::ChangeCameraAngle},
      {"Sens", PlayerSettings::JoystickSens, PlayerSettings::SetJoystickSens, &PlayerSettings::ChangeSens},
      {"JoystickSize", PlayerSettings::JoystickSize, PlayerSettings::SetJoystickSize,
       &PlayerSettings::ChangeJoystickSize},
  };
  for (const FloatSetting& s : settings) {
    SCOPED_TRACE(s.key);
    std::vector<std::string> heard;
    // The lambda refers to this pass's vector, which is gone in the next pass. That works because
    // each row has its own event, so writing a later setting does not call the listener of an
    // earlier one.
    s.changed->Join([&](float value) {
      // Raised after the write: a listener reads the new value back.
      heard.push_back(fmt::format("{} stored {}", value, s.get()));
    });
    // Read while the store has no value for this key, so it is the setting's default.
    const float fallback = s.get();
    // Within every one of these settings' ranges (the deadband's is the narrowest, 0 to 0.1).
    s.set(0.0625f);
    s.set(0.0625f);  // the same value again is still written and announced
    s.set(-90);    // nothing is clamped when written; read back, it is out of every range
    // Three writes give three calls, even though the second repeats the first. For Volume the last
    // entry is "-90 stored 0.8": the event carries the written number, while the getter refuses it
    // and gives the default.
    EXPECT_THAT(heard, ElementsAre("0.0625 stored 0.0625", "0.0625 stored 0.0625", fmt::format("-90 stored {}", fallback)));
    // The raw number stays in the store. The fallback 99 would appear if the key had not been
    // written.
    EXPECT_EQ(Preferences::Current().GetFloat(s.key, 99), -90.0f);
  }
  // Each wrote only its own key.
  EXPECT_EQ(Preferences::Current().Entries().size(), 4u);
}

// The deadband's slider gives 0 to 10 %; a stored value beyond reads as the default.
TEST_F(PlayerSettingsTest, TheDeadbandIsStoredAndAnnouncedAndReadWithinItsRange) {
  std::vector<float> heard;
  PlayerSettings::ChangeDeadband.Join([&](float value) { heard.push_back(value); });
  PlayerSettings::SetDeadband(0.05f);
  EXPECT_EQ(PlayerSettings::Deadband(), 0.05f);
  EXPECT_EQ(Preferences::Current().GetFloat("Deadband", 99), 0.05f);
  // 0.25 lies above the limit of 0.1. It is stored and announced as it is, and only the getter
  // turns it into 0.02.
  PlayerSettings::SetDeadband(0.25f);
  EXPECT_EQ(PlayerSettings::Deadband(), 0.02f) << "beyond the slider: the default";
  EXPECT_THAT(heard, ElementsAre(0.05f, 0.25f));
}

TEST_F(PlayerSettingsTest, TheControllerTypeIsStoredAsTextAndAnnounced) {
  std::vector<std::string> heard;
  PlayerSettings::ChangeInputController.Join(
      [&](const std::string& value) { heard.push_back(value + " stored " + PlayerSettings::InputController()); });
  PlayerSettings::SetInputController("Radio");
  PlayerSettings::SetInputController("Radio");
  EXPECT_THAT(heard, ElementsAre("Radio stored Radio", "Radio stored Radio"));
  EXPECT_EQ(Preferences::Current().GetString("InputController"), "Radio");
}

TEST_F(PlayerSettingsTest, AWriteWithNobodyListeningIsStillStored) {
  // A precondition of the test: it proves nothing about writing without listeners if one is still
  // joined from elsewhere.
  ASSERT_FALSE(PlayerSettings::ChangeVolume.HasListeners());
  PlayerSettings::SetVolume(0.3f);
  PlayerSettings::SetCurrentFlyMode(FlyMode::ACR);
  EXPECT_EQ(PlayerSettings::Volume(), 0.3f);
  EXPECT_EQ(PlayerSettings::CurrentFlyMode(), FlyMode::ACR);
}

TEST_F(PlayerSettingsTest, TheFlightModeIsStoredByItsName) {
  struct Case {
    FlyMode mode;
    const char* text;
  };
  // ANG is the default on a fresh install, so it comes last, when another mode is stored and
  // reading it back shows a real change.
  const Case cases[] = {{FlyMode::HRZ, "HRZ"}, {FlyMode::ACR, "ACR"}, {FlyMode::ANG, "ANG"}};
  std::vector<FlyMode> heard;
  PlayerSettings::ChangeFlyMode.Join([&](FlyMode mode) { heard.push_back(mode); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PlayerSettings::SetCurrentFlyMode(c.mode);
    EXPECT_EQ(Preferences::Current().GetString("FlyMode"), c.text);
    EXPECT_EQ(PlayerSettings::CurrentFlyMode(), c.mode);
  }
  EXPECT_THAT(heard, ElementsAre(FlyMode::HRZ, FlyMode::ACR, FlyMode::ANG));
}

// The on/off counterpart of FloatSetting, with the same rule that key, functions and event must
// belong together.
struct Switch {
  const char* key;
  std::function<bool()> get;
  std::function<void(bool)> set;
  platform::Event<bool>* changed;
};

TEST_F(PlayerSettingsTest, TheOnOffSwitchesAreStoredAsANumberAndAnnounced) {
  const Switch switches[] = {
      {"FlightDisplay", PlayerSettings::FlightDisplay, PlayerSettings::SetFlightDisplay,
       &PlayerSettings::ChangeFlightDisplay},
      {"Ghost", PlayerSettings::Ghost, PlayerSettings::SetGhost, &PlayerSettings::ChangeGhost},
  };
  for (const Switch& option : switches) {
    SCOPED_TRACE(option.key);
    std::vector<std::string> heard;
    option.changed->Join([&](bool on) { heard.push_back(fmt::format("{} stored {}", on, option.get())); });
    // Off comes first because both switches are on by default; reading false can then only come
    // from this write.
    option.set(false);
    // The fallback -1 tells a missing key apart from a stored 0.
    EXPECT_EQ(Preferences::Current().GetInt(option.key, -1), 0);
    option.set(true);
    EXPECT_EQ(Preferences::Current().GetInt(option.key, -1), 1);
    EXPECT_THAT(heard, ElementsAre("false stored false", "true stored true"));
    // Written by hand or by another version: only 0 is off; what is no number reads as the default.
    const struct {
      const char* text;
      bool on;
    } stored[] = {{"0", false}, {"2", true}, {"-1", true}, {"off", true}, {"", true}};
    // The text "off" reads as on: it is not a number, so the default applies, and that is true for
    // both switches.
    for (const auto& c : stored) {
      Preferences::Current().SetString(option.key, c.text);
      EXPECT_EQ(option.get(), c.on) << '"' << c.text << '"';
    }
  }
}

// A value no control could have stored (written by hand, by another version, or damaged) reads
// as the default, with one warning however often it is read, and stays in the store untouched.
TEST_F(PlayerSettingsTest, AStoredValueBeyondWhatItsControlGivesReadsAsTheDefaultWithOneWarning) {
  const struct {
    const char* key;
    std::function<std::string()> read;
    std::string fallback;
    // Texts that must read as the fallback with a warning. They include numbers just past a limit,
    // such as 1.0001 for Sens, and names that differ only in case or by a trailing space.
    std::vector<std::string> refused;
    // Texts that must be accepted silently, among them the limits themselves, such as 1 and -1 for
    // Sens. The pair allows the text read to differ from the one stored, as for Ghost, where 0
    // reads as false.
    std::vector<std::pair<std::string, std::string>> taken;  // stored, read
  } cases[] = {
      {"Sens", [] { return fmt::format("{}", PlayerSettings::JoystickSens()); }, "-0.5",
       {"3.4e38", "inf", "-inf", "nan", "1.0001", "-1.5", "fast", ""}, {{"1", "1"}, {"-1", "-1"}, {"0.35", "0.35"}}},
      {"Volume", [] { return fmt::format("{}", PlayerSettings::Volume()); }, "0.8", {"-0.01", "1e9", "loud"},
       {{"0", "0"}, {"1", "1"}}},
      {"CameraAngle", [] { return fmt::format("{}", PlayerSettings::CameraAngle()); }, "0", {"90", "-80.5"},
       {{"45", "45"}, {"-45", "-45"}}},
      {"JoystickSize", [] { return fmt::format("{}", PlayerSettings::JoystickSize()); }, "0", {"-0.6", "2"},
       {{"-0.5", "-0.5"}, {"1", "1"}}},
      {"InputController", [] { return PlayerSettings::InputController(); }, "Touchscreen",
       {"Gamepad", "radio", "Radio "}, {{"Radio", "Radio"}, {"Touchscreen", "Touchscreen"}, {"", ""}}},
      {"Ghost", [] { return fmt::format("{}", PlayerSettings::Ghost()); }, "true", {"2", "-1", "off"},
       {{"0", "false"}, {"1", "true"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    for (const std::string& text : c.refused) {
      SCOPED_TRACE(text);
      Preferences::Current().SetString(c.key, text);
      // A new capture for each text, opened after the write, so the count below covers only the
      // two reads that follow.
      platform::LogCapture log;
      EXPECT_EQ(c.read(), c.fallback);
      EXPECT_EQ(c.read(), c.fallback);
      int warnings = 0;
      for (const platform::LogLine& line : log.Lines()) {
        // Lines below warning level are allowed and do not count.
        if (line.level < platform::LogLevel::Warning) continue;
        ++warnings;
        EXPECT_NE(line.text.find(c.key), std::string::npos) << line.text;
      }
      // For Ghost this is the check that matters: 2 reads as true, just like a valid 1, and only
      // the warning shows that it was refused.
      EXPECT_EQ(warnings, 1);
      EXPECT_EQ(Preferences::Current().GetString(c.key, "(gone)"), text) << "the store is left as it is";
    }
    for (const auto& [stored, read] : c.taken) {
      Preferences::Current().SetString(c.key, stored);
      platform::LogCapture log;
      EXPECT_EQ(c.read(), read) << stored;
      // An accepted value may log at a lower level, but must not warn.
      for (const platform::LogLine& line : log.Lines()) EXPECT_LT(line.level, platform::LogLevel::Warning) << line.text;
    }
  }
  // Numbers as the sliders store them are read back exactly.
  Preferences::Current().SetFloat("Sens", 0.35f);
  EXPECT_EQ(PlayerSettings::JoystickSens(), 0.35f);
  // Close to the largest finite float, so a test for infinity alone would let it through; the
  // range check must refuse it.
  Preferences::Current().SetFloat("Sens", 3.4e38f);
  EXPECT_EQ(PlayerSettings::JoystickSens(), -0.5f);
}

TEST_F(PlayerSettingsTest, AStoredTextThatNamesNoModeReadsAsRateMode) {
  // This fallback differs from the one for a missing key: with nothing stored the mode is ANG, but
  // unknown text gives ACR. Names must match exactly, so lower case, a leading space or a number
  // such as 2 are not accepted.
  for (const char* text : {"ang", "hrz", "Angle", " ANG", "2", "", "garbage"}) {
    SCOPED_TRACE(text);
    Preferences::Current().SetString("FlyMode", text);
    EXPECT_EQ(PlayerSettings::CurrentFlyMode(), FlyMode::ACR);
  }
}

}  // namespace
