#include "screens/select_controller_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/screen_controller.h"
#include "input/my_input.h"
#include "input/radio_controller_settings.h"
#include "input/yaw_throttle_joystick.h"
#include "platform/ui/button.h"
#include "platform/io/game_controllers.h"
#include "platform/ui/label.h"
#include "platform/core/log.h"
#include "platform/io/preferences.h"
#include "platform/scene/time.h"
#include "settings/player_settings.h"
#include "support/game_fixture.h"

namespace {

using platform::Button;
using platform::GameControllers;
using platform::LogLevel;
using platform::Preferences;
using platform::SceneObject;
using RCS = RadioControllerSettings;

// The wizard on SDL virtual controllers. The detection polls every 100 ms of real time, so a
// stick moved is seen within seven frames of 1/60 s.
class Wizard : public testsupport::GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    if (HasFatalFailure()) return;
    if (!GameControllers::Names().empty()) GTEST_SKIP() << "a real controller is connected";
  }

  SelectControllerScreen& Screen() const { return Find<SelectControllerScreen>("selectController"); }
  const std::string& Header() const { return Screen().header->text; }
  /// The names of the panels shown.
  std::vector<std::string> Panels() const {
    std::vector<std::string> shown;
    for (const auto& step : Screen().Steps()) {
      if (step->Shown()) shown.push_back(step->Name());
    }
    return shown;
  }
  std::vector<std::string> Only(const char* panel) const { return {panel}; }

  /// Main menu -> options -> controller type.
  void OpenWizard() {
    Tap(Find<Button>("SettingsBtn"));
    Tap(Find<Button>("selectInputController"));
    ASSERT_EQ(Current(), &Screen().Object());
  }
  /// With no complete mapping, choosing the radio leads to the midpoint step.
  void OpenCalibration() {
    OpenWizard();
    Tap(*Screen().selectRadio);
    ASSERT_EQ(Panels(), Only("step_1"));
  }
  void PlugRadio(const char* name = "Radio") {
    ASSERT_GE(GameControllers::AttachVirtual(name, 16), 0);
    Frames(1);
  }
  /// Moves axis "Axis <number>" and lets the detection see it.
  void Move(int number, float value) {
    ASSERT_TRUE(GameControllers::SetVirtualAxis(number - 1, value));
    RealSeconds(0.12);
  }
  /// The same on the controller of this name.
  void MoveOn(const char* controller, int number, float value) {
    ASSERT_TRUE(GameControllers::SetVirtualAxis(controller, number - 1, value));
    RealSeconds(0.12);
  }
  /// Pushes the stick on this axis, holds it while the next step starts, and lets it go.
  void Flick(int number, float value) {
    Move(number, value);
    Move(number, 0);
  }
  /// The eight mapping keys as stored, "key=value" each.
  static std::vector<std::string> StoredMapping() {
    Preferences& store = Preferences::Current();
    std::vector<std::string> entries;
    for (const char* function : {"throttle", "yaw", "pitch", "roll"}) {
      const std::string axle = std::string(function) + "Axle";
      const std::string factor = std::string(function) + "Factor";
      entries.push_back(axle + "=" + store.GetString(axle, "-"));
      entries.push_back(factor + "=" + std::to_string(store.GetInt(factor, 0)));
    }
    return entries;
  }
  /// The steps after the roll: every mapped stick to both ends and back to its centre, OK, and no
  /// switches (on the controller of this name, or the oldest).
  void EndsWithoutSwitches(const char* controller = nullptr) {
    ASSERT_EQ(Header(), "Set stick ends");
    const RCS::Calibration& c = RCS::CurrentCalibration();
    for (const std::string* axle : {&c.throttle.axle, &c.yaw.axle, &c.pitch.axle, &c.roll.axle}) {
      const int number = std::stoi(axle->substr(5));
      for (const float v : {1.0f, -1.0f, 0.0f}) {
        if (controller) {
          MoveOn(controller, number, v);
        } else {
          Move(number, v);
        }
      }
    }
    Tap(*Screen().rangesOk);
    ASSERT_EQ(Header(), "Restart switch");
    Tap(*Screen().skipRestart);
    ASSERT_EQ(Header(), "Flight mode switch");
    Tap(*Screen().skipFlyMode);
  }
  void StoreFullMapping() {
    Preferences& store = Preferences::Current();
    const char* keys[] = {"throttleAxle", "yawAxle", "pitchAxle", "rollAxle"};
    for (int i = 0; i < 4; ++i) store.SetString(keys[i], "Axis " + std::to_string(i + 1));
  }
};

TEST_F(Wizard, OpensOnTheControllerTypeStepAndFreezesTheGame) {
  OpenWizard();
  EXPECT_EQ(platform::Time::Scale(), 0.0f);
  EXPECT_EQ(Header(), "Select controller type");
  EXPECT_EQ(Panels(), Only("step_0"));
  EXPECT_FALSE(Screen().tryAgain->ShownSelf());
  Frames(3);
  EXPECT_EQ(Panels(), Only("step_0")) << "the first frame does not change the step";
  ASSERT_EQ(Screen().Steps().size(), 6u);
}

TEST_F(Wizard, TouchSticksAreStoredAndShownAtOnce) {
  PlayerSettings::SetInputController("Radio");
  OpenWizard();
  Tap(*Screen().selectDisplay);
  EXPECT_EQ(PlayerSettings::InputController(), "Touchscreen");
  EXPECT_EQ(Current()->Name(), "options");
  EXPECT_EQ(Header(), "");
  EXPECT_TRUE(Panels().empty());
  EXPECT_TRUE(MyInput::Instance()->JL->Object().ShownSelf());
  EXPECT_FALSE(MyInput::Instance()->InputFromRadio());
}

class WizardWithMapping : public Wizard {
 protected:
  void BeforeBuild() override { StoreFullMapping(); }
};

TEST_F(WizardWithMapping, RadioWithACompleteMappingIsStoredWithoutCalibrating) {
  OpenWizard();
  Tap(*Screen().selectRadio);
  EXPECT_EQ(PlayerSettings::InputController(), "Radio");
  EXPECT_TRUE(MyInput::Instance()->InputFromRadio());
  EXPECT_EQ(Current()->Name(), "options");
  EXPECT_EQ(Header(), "");
  EXPECT_TRUE(Panels().empty());
  EXPECT_TRUE(Find<Button>("calibrateAxis").Object().Shown()) << "the options offer the calibration now";
}

// The options' calibrate button is the first request the wizard gets: it must not be turned into
// the controller type step by the wizard's own set-up.
TEST_F(WizardWithMapping, AFirstRequestForTheCalibrationIsHonoured) {
  PlayerSettings::SetInputController("Radio");
  Tap(Find<Button>("SettingsBtn"));
  Tap(Find<Button>("calibrateAxis"));
  EXPECT_EQ(Header(), "Set sticks midpoint");
  EXPECT_EQ(Panels(), Only("step_1"));
  Frames(3);
  EXPECT_EQ(Header(), "Set sticks midpoint");
  EXPECT_EQ(Panels(), Only("step_1"));
}

class WizardWithoutRoll : public Wizard {
 protected:
  void BeforeBuild() override {
    StoreFullMapping();
    Preferences::Current().SetString("rollAxle", "");
  }
};

TEST_F(WizardWithoutRoll, RadioWithAMissingAxisGoesToTheMidpointStepAndStoresNothing) {
  OpenWizard();
  Tap(*Screen().selectRadio);
  EXPECT_EQ(Current(), &Screen().Object());
  EXPECT_EQ(Header(), "Set sticks midpoint");
  EXPECT_EQ(Panels(), Only("step_1"));
  EXPECT_FALSE(Preferences::Current().HasKey("InputController"));
}

TEST_F(Wizard, NoControllerConnectedShowsTryAgainAndStaysOnTheMidpointStep) {
  OpenCalibration();
  platform::LogCapture log;
  Tap(*Screen().startCalibration);
  EXPECT_TRUE(log.Contains(LogLevel::Debug, "JoystickNames length - 0"));
  EXPECT_TRUE(Screen().tryAgain->Shown());
  EXPECT_EQ(Header(), "Set sticks midpoint");
  EXPECT_EQ(Panels(), Only("step_1"));
  EXPECT_EQ(Screen().CurrentDetection(), 0u) << "no detection started";
  EXPECT_EQ(RCS::ThrottleIsSelect.ListenerCount(), 0u);

  // Plugged in, the next press goes on and the notice goes.
  PlugRadio();
  Tap(*Screen().startCalibration);
  EXPECT_EQ(Header(), "Move throttle");
  EXPECT_EQ(Panels(), Only("step_2"));
  EXPECT_FALSE(Screen().tryAgain->ShownSelf());
}

TEST_F(Wizard, TheLogListsEveryConnectedController) {
  PlugRadio("Radio A");
  PlugRadio("Radio B");
  OpenCalibration();
  platform::LogCapture log;
  Tap(*Screen().startCalibration);
  EXPECT_TRUE(log.Contains(LogLevel::Debug, "JoystickNames length - 2\nRadio A\nRadio B"));
}

// The whole chain on a transmitter: each stick is pushed, held while the next step starts (so
// its axis is no candidate of the next run), then let go. Every step follows by itself.
TEST_F(Wizard, CalibrationMapsTheFourSticksAndOnlyThenChoosesTheRadio) {
  PlugRadio();
  OpenCalibration();
  Tap(*Screen().startCalibration);
  ASSERT_EQ(Header(), "Move throttle");
  ASSERT_EQ(Panels(), Only("step_2"));

  struct Step {
    int axis;
    float pushed;
    const char* nextHeader;
    const char* nextPanel;
  };
  const Step steps[] = {
      {3, 1, "Move yaw", "step_3"},
      {1, -1, "Move pitch", "step_4"},
      {2, 1, "Move roll", "step_5"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.nextHeader);
    Move(s.axis, s.pushed);
    EXPECT_EQ(Header(), s.nextHeader);
    EXPECT_EQ(Panels(), Only(s.nextPanel));
    EXPECT_EQ(platform::Time::Scale(), 0.0f) << "detection runs while the game is frozen";
    EXPECT_NE(PlayerSettings::InputController(), "Radio");
    EXPECT_EQ(Current(), &Screen().Object());
    Move(s.axis, 0);
  }
  Move(4, 0.9f);
  EXPECT_NE(PlayerSettings::InputController(), "Radio") << "not before the ends and switches";
  Move(4, 0);
  EndsWithoutSwitches();
  EXPECT_EQ(PlayerSettings::InputController(), "Radio");
  EXPECT_EQ(Current()->Name(), "options");
  EXPECT_EQ(Header(), "");
  EXPECT_TRUE(Panels().empty());

  Preferences& store = Preferences::Current();
  EXPECT_EQ(store.GetString("throttleAxle"), "Axis 3");
  EXPECT_EQ(store.GetInt("throttleFactor"), 1);
  EXPECT_EQ(store.GetString("yawAxle"), "Axis 1");
  EXPECT_EQ(store.GetInt("yawFactor"), -1);
  EXPECT_EQ(store.GetString("pitchAxle"), "Axis 2");
  EXPECT_EQ(store.GetString("rollAxle"), "Axis 4");
  EXPECT_EQ(RCS::ThrottleIsSelect.ListenerCount() + RCS::YawIsSelect.ListenerCount() +
                RCS::PitchIsSelect.ListenerCount() + RCS::RollIsSelect.ListenerCount(),
            0u);

  // The router reads the radio now: the pushed end of yaw reads +1.
  Move(1, -1);
  EXPECT_NEAR(RCS::Yaw(), 1, 1e-4);
}

// Every way out of a calibration under way abandons it: moving the stick afterwards maps
// nothing, and the wizard does not come back to life.
TEST_F(Wizard, LeavingACalibrationAbandonsTheDetectionUnderWay) {
  struct Exit {
    const char* name;
    std::function<void()> leave;
    const char* shownAfter;
  };
  const Exit exits[] = {
      {"cancel", [this] { Tap(*Screen().cancelBtn); }, "options"},
      {"another screen", [this] { Screens().MainMenu(); }, "mainMenu"},
      {"the wizard again", [this] { Screens().SelectInputController(); }, "selectController"},
  };
  PlugRadio();
  for (const Exit& exit : exits) {
    SCOPED_TRACE(exit.name);
    RCS::Reset();
    RCS::Init();
    Screens().MainMenu();
    OpenCalibration();
    Tap(*Screen().startCalibration);
    Move(3, 1);
    ASSERT_EQ(Header(), "Move yaw");
    const RCS::DetectionRun yawRun = Screen().CurrentDetection();
    ASSERT_TRUE(RCS::DetectionRunning(yawRun));
    Move(3, 0);

    exit.leave();
    EXPECT_FALSE(RCS::DetectionRunning(yawRun));
    EXPECT_EQ(RCS::YawIsSelect.ListenerCount(), 0u);
    Move(1, 1);
    Move(2, 1);
    Move(4, 1);
    RealSeconds(1);
    EXPECT_EQ(RCS::yawAxle, "");
    EXPECT_FALSE(Preferences::Current().HasKey("yawAxle"));
    EXPECT_FALSE(Preferences::Current().HasKey("InputController"));
    EXPECT_EQ(Current()->Name(), exit.shownAfter);
    for (int axis = 1; axis <= 4; ++axis) ASSERT_TRUE(GameControllers::SetVirtualAxis(axis - 1, 0));
    Frames(1);
    Preferences::Current().DeleteAll();
  }
}

// Starting the calibration again while a detection is under way replaces it: the chain goes on
// once, not twice.
TEST_F(Wizard, StartingAgainReplacesTheRunUnderWay) {
  PlugRadio();
  OpenCalibration();
  Tap(*Screen().startCalibration);
  const RCS::DetectionRun first = Screen().CurrentDetection();
  Screens().AxesCalibration();
  ASSERT_EQ(Panels(), Only("step_1"));
  Tap(*Screen().startCalibration);
  EXPECT_FALSE(RCS::DetectionRunning(first));
  EXPECT_EQ(RCS::ThrottleIsSelect.ListenerCount(), 1u);

  int yawRuns = 0;
  RCS::ThrottleIsSelect.Join([&] { ++yawRuns; });
  Move(3, 1);
  EXPECT_EQ(yawRuns, 1) << "only the new run maps the throttle";
  EXPECT_EQ(Header(), "Move yaw");
  EXPECT_EQ(RCS::YawIsSelect.ListenerCount(), 1u);
}

// Moving the throttle stick again at a later step maps nothing: within one calibration an axis
// already given to a function is no candidate, so no two functions end up on one axis.
TEST_F(Wizard, AnAxisAlreadyTakenIsNoCandidateForALaterFunction) {
  PlugRadio();
  OpenCalibration();
  Tap(*Screen().startCalibration);
  Flick(3, 1);   // throttle
  Flick(1, -1);  // yaw
  ASSERT_EQ(Header(), "Move pitch");
  Flick(3, 1);
  Flick(3, -1);
  Flick(1, 1);
  EXPECT_EQ(Header(), "Move pitch") << "neither the throttle's nor the yaw's axis is taken for pitch";
  Flick(2, 1);
  ASSERT_EQ(Header(), "Move roll");
  Flick(3, -1);
  Flick(2, -1);
  EXPECT_EQ(Header(), "Move roll");
  Flick(4, 1);
  EndsWithoutSwitches();
  EXPECT_EQ(PlayerSettings::InputController(), "Radio");
  EXPECT_EQ(StoredMapping(), (std::vector<std::string>{"throttleAxle=Axis 3", "throttleFactor=1", "yawAxle=Axis 1",
                                                       "yawFactor=-1", "pitchAxle=Axis 2", "pitchFactor=1",
                                                       "rollAxle=Axis 4", "rollFactor=1"}));
}

class WizardWithFullMapping : public Wizard {
 protected:
  void BeforeBuild() override {
    StoreFullMapping();
    for (const char* key : {"throttleFactor", "yawFactor", "pitchFactor", "rollFactor"}) {
      Preferences::Current().SetInt(key, -1);
    }
    Preferences::Current().SetString("InputController", "Radio");
  }
};

// However a calibration is left part-way, the mapping that was there before it stays, whole, in
// the store and in memory; nothing found on the way is kept.
TEST_F(WizardWithFullMapping, ACalibrationLeftPartWayKeepsTheMappingThatWasThere) {
  struct Exit {
    const char* name;
    int stepsDone;
    std::function<void()> leave;
  };
  const Exit exits[] = {
      {"cancel at the yaw step", 1, [this] { Tap(*Screen().cancelBtn); }},
      {"cancel at the roll step", 3, [this] { Tap(*Screen().cancelBtn); }},
      {"another screen at the pitch step", 2, [this] { Screens().MainMenu(); }},
      {"the calibration again at the roll step", 3, [this] { Screens().AxesCalibration(); }},
  };
  const std::vector<std::string> before = StoredMapping();
  PlugRadio();
  for (const Exit& exit : exits) {
    SCOPED_TRACE(exit.name);
    Screens().MainMenu();
    Tap(Find<Button>("SettingsBtn"));
    Tap(Find<Button>("calibrateAxis"));
    Tap(*Screen().startCalibration);
    const int axes[] = {9, 10, 11};
    for (int i = 0; i < exit.stepsDone; ++i) Flick(axes[i], 1);
    exit.leave();
    RealSeconds(0.5);
    EXPECT_EQ(StoredMapping(), before);
    EXPECT_EQ(RCS::throttleAxle, "Axis 1");
    EXPECT_EQ(RCS::throttleFactor, -1);
    EXPECT_EQ(RCS::rollAxle, "Axis 4");
    EXPECT_FALSE(Preferences::Current().HasKey("radioGuid"));
  }
}

// A gamepad plugged in before the transmitter: the calibration listens to both, keeps the one
// whose sticks move, and from then on the game reads that one, after a restart too.
TEST_F(Wizard, WithAGamepadAndATransmitterTheOneMovedIsMappedAndRead) {
  PlugRadio("Gamepad");
  PlugRadio("Transmitter");
  OpenCalibration();
  Tap(*Screen().startCalibration);
  const int axes[] = {3, 1, 2, 4};
  for (const int axis : axes) {
    MoveOn("Transmitter", axis, 1);
    MoveOn("Transmitter", axis, 0);
  }
  EndsWithoutSwitches("Transmitter");
  ASSERT_EQ(PlayerSettings::InputController(), "Radio");
  EXPECT_EQ(Preferences::Current().GetString("radioName"), "Transmitter");
  const GameControllers::Controller transmitter = GameControllers::Connected().at(1);
  EXPECT_EQ(Preferences::Current().GetString("radioGuid"), transmitter.guid);
  EXPECT_EQ(GameControllers::Read().name, "Transmitter");

  auto flyOn = [this](const char* controller, float throttleAxis) {
    ASSERT_TRUE(GameControllers::SetVirtualAxis(controller, 2, throttleAxis));
    Frames(2);
  };
  StartFreeFlight();
  flyOn("Gamepad", 1);
  EXPECT_NEAR(Router().Current().throttle, 0.5f, 1e-4f) << "the gamepad is not read";
  flyOn("Transmitter", 0.6f);
  EXPECT_NEAR(Router().Current().throttle, 0.8f, 1e-4f);

  // A restart of the program finds it again, though the gamepad comes first.
  Rebuild();
  StartFreeFlight();
  flyOn("Transmitter", -0.2f);
  EXPECT_NEAR(Router().Current().throttle, 0.4f, 1e-4f);
}

// A gamepad moved during the calibration of a transmitter: once the first step has picked the
// transmitter, only its sticks count.
TEST_F(Wizard, AfterTheFirstStepOnlyTheControllerThatAnsweredCounts) {
  PlugRadio("Gamepad");
  PlugRadio("Transmitter");
  OpenCalibration();
  Tap(*Screen().startCalibration);
  MoveOn("Transmitter", 3, 1);
  MoveOn("Transmitter", 3, 0);
  ASSERT_EQ(Header(), "Move yaw");
  MoveOn("Gamepad", 1, 1);
  MoveOn("Gamepad", 1, 0);
  EXPECT_EQ(Header(), "Move yaw");
  EXPECT_EQ(RCS::CurrentCalibration().controller.name, "Transmitter");
}

}  // namespace
