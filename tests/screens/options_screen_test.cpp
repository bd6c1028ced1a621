/*
 * Tests the options screen as the link between the stored settings and the running game: a show
 * reads the store into sliders and captions, and moving a slider or tapping a switch writes the
 * store, announces the change and, for the camera, acts at once. The same screen is opened from
 * the menu, where time runs normally, and in flight, where it freezes the game and must give the
 * same flight back. Other tests follow settings that wait for the next start of a flight, such as
 * the flight model and the rates. Many of them leave and reopen the screen on purpose, because the
 * show is what reads the store.
 */
#include "screens/options_screen.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "input/my_input.h"
#include "input/yaw_throttle_joystick.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/scene/camera.h"
#include "platform/ui/label.h"
#include "platform/io/preferences.h"
#include "platform/physics/rigid_body.h"
#include "platform/ui/slider.h"
#include "platform/scene/time.h"
#include "screens/flight_display.h"
#include "screens/game_screen.h"
#include "settings/flight_settings.h"
#include "settings/player_settings.h"
#include "support/game_fixture.h"

namespace {

using platform::Button;
using platform::Slider;
using platform::Vec3;

class Options : public testsupport::GameFixture {
 protected:
  OptionsScreen& Screen() const { return Find<OptionsScreen>("options"); }
  // Needs the main menu to be the current screen. A failed ASSERT here ends this helper but not
  // the test that called it.
  void OpenFromMenu() {
    Tap(Find<Button>("SettingsBtn"));
    ASSERT_EQ(Current(), &Screen().Object());
  }
};

TEST_F(Options, FromTheMenuRunsAtNormalSpeedWithoutTrackChoiceAndGoesBackToTheMenu) {
  OpenFromMenu();
  EXPECT_EQ(platform::Time::Scale(), 1.0f);
  EXPECT_FALSE(Screen().selectTrackBtn->Object().Shown());
  Tap(*Screen().backBtn);
  EXPECT_EQ(Current()->Name(), "mainMenu");
  EXPECT_FALSE(Main().GameIsOn());
}

// The game screen's menu button opens the options in flight: the flight freezes, and back goes
// on with the same flight.
TEST_F(Options, InFlightFreezesTheGameAndBackResumesTheSameFlight) {
  StartGame(FreeFlightTrack());
  Quadrocopter& drone = *Main().GetQuadrocopter();
  // A deflected stick gets the drone moving, so that there is a position and a velocity worth
  // comparing across the pause.
  MyInput::Instance()->JL->SetStikPosition({0.3f, 0.8f});
  Frames(30);
  int restarts = 0;
  drone.Restarting.Join([&] { ++restarts; });

  Screens().Options();
  EXPECT_EQ(platform::Time::Scale(), 0.0f);
  EXPECT_TRUE(Screen().selectTrackBtn->Object().Shown());
  const Vec3 position = drone.Object().Position();
  const Vec3 velocity = drone.Body()->Velocity();
  // The count of steps proves that the simulation itself stood still, which a drone at rest could
  // not show.
  const auto steps = GetScene().StepCount();
  RealSeconds(2);
  EXPECT_EQ(GetScene().StepCount(), steps);
  EXPECT_EQ(drone.Object().Position(), position);
  EXPECT_EQ(drone.Body()->Velocity(), velocity);

  Tap(*Screen().backBtn);
  EXPECT_EQ(Current()->Name(), "game");
  // The flight runs at 1.75 times normal speed, so going back must restore that value and not 1.
  EXPECT_EQ(platform::Time::Scale(), 1.75f);
  EXPECT_TRUE(Main().GameIsOn());
  EXPECT_EQ(restarts, 0) << "no new game";
  // Compared before another frame runs, so the position and velocity must match exactly.
  EXPECT_EQ(drone.Object().Position(), position);
  EXPECT_EQ(drone.Body()->Velocity(), velocity);
  Frames(5);
  EXPECT_GT(GetScene().StepCount(), steps);
  EXPECT_NE(drone.Object().Position(), position) << "the flight goes on";
}

// Ending the game from the options has to undo both effects of the flight: the frozen time returns
// to 1 and the drone hangs under the menu camera again.
TEST_F(Options, SelectTrackEndsTheGameForTheTrackList) {
  StartGame(FreeFlightTrack());
  Frames(10);
  Screens().Options();
  Tap(*Screen().selectTrackBtn);
  EXPECT_FALSE(Main().GameIsOn());
  EXPECT_EQ(Current()->Name(), "selectRacingTrack");
  EXPECT_EQ(platform::Time::Scale(), 1.0f);
  EXPECT_EQ(Main().GetQuadrocopter()->Object().Parent(), &Main()._camera->Object()) << "back in the menu view";
}

class OptionsWithStoredSettings : public Options {
 protected:
  // Puts values in the store ahead of the first visit to the options, so that the first show has
  // something other than the defaults to read.
  void BeforeBuild() override {
    PlayerSettings::SetJoystickSens(0.25f);
    PlayerSettings::SetJoystickSize(0.5f);
    PlayerSettings::SetCameraAngle(-20);
    PlayerSettings::SetVolume(0.4f);
  }
};

TEST_F(OptionsWithStoredSettings, SlidersShowTheStoreWithTheCameraAngleNegated) {
  OpenFromMenu();
  EXPECT_FLOAT_EQ(Screen().joystickSensitivitySlider->Value(), 0.25f);
  EXPECT_FLOAT_EQ(Screen().joystickSizeSlider->Value(), 0.5f);
  // The slider counts uptilt as positive while the store keeps it negative, so a stored -20 shows
  // as 20.
  EXPECT_FLOAT_EQ(Screen().cameraAngleSlider->Value(), 20);
  EXPECT_FLOAT_EQ(Screen().volumeSlider->Value(), 0.4f);
  EXPECT_FLOAT_EQ(PlayerSettings::CameraAngle(), -20) << "showing writes back the same value";
}

// The stored stick size differs from the slider's own starting value, so the first visit of this
// run is the one that used to store it again and reset the throttle under the pilot's thumb.
TEST_F(OptionsWithStoredSettings, PausingMidFlightKeepsTheThrottleAndAnnouncesNoSetting) {
  StartFreeFlight();
  SetSticks({0, StickForThrottle(0.8f)});
  Step(2);
  // Makes sure the throttle really is at 0.8 before the pause, or the final comparison would prove
  // nothing.
  ASSERT_NEAR(Router().Current().throttle, 0.8f, 1e-6f);
  std::vector<std::string> announced;
  const std::pair<const char*, platform::Event<float>*> events[] = {
      {"ChangeSens", &PlayerSettings::ChangeSens},
      {"ChangeJoystickSize", &PlayerSettings::ChangeJoystickSize},
      {"ChangeCameraAngle", &PlayerSettings::ChangeCameraAngle},
      {"ChangeVolume", &PlayerSettings::ChangeVolume},
  };
  // Filled in the order of the events table, so that index i finds the matching event again when
  // the listeners leave.
  std::vector<platform::ListenerId> ids;
  for (const auto& [name, event] : events) {
    // The init capture gives the listener its own copy of the name pointer, as the loop's binding
    // ends with each round; the list itself is captured by reference.
    ids.push_back(event->Join([&announced, name = name](float) { announced.emplace_back(name); }));
  }

  Tap(*Find<GameScreen>("game").menuBtn);
  ASSERT_EQ(Current(), &Screen().Object());
  EXPECT_FLOAT_EQ(Screen().joystickSizeSlider->Value(), 0.5f) << "the stored size is shown";
  Tap(*Screen().backBtn);
  ASSERT_EQ(Current()->Name(), "game");
  Step(1);
  // The listeners write into the local list, so they must be gone before it is. Leaving here also
  // keeps them from hearing anything after the span under test.
  for (std::size_t i = 0; i < ids.size(); ++i) events[i].second->Leave(ids[i]);

  EXPECT_EQ(announced, std::vector<std::string>{}) << "showing the store is no change of it";
  EXPECT_EQ(LeftStick().Input(), platform::Vec2(0, StickForThrottle(0.8f)));
  EXPECT_NEAR(Router().Current().throttle, 0.8f, 1e-6f) << "the throttle is where the thumb left it";
}

// A row of the slider table: where to move the slider, how to read the setting back, and the event
// that should report it. The expected value stands apart from moveTo because the camera angle
// changes sign on its way to the store.
struct SliderMove {
  const char* slider;
  float moveTo;
  std::function<float()> stored;
  float expected;
  platform::Event<float>* event;
};

TEST_F(OptionsWithStoredSettings, MovingASliderStoresItsSettingAndAnnouncesIt) {
  // Each target differs from the value put in the store beforehand, for example 0.4 to 0.75 for
  // the volume, so each move is a real change and must be announced.
  const SliderMove cases[] = {
      {"joystickSensitivitySlider", -0.5f, PlayerSettings::JoystickSens, -0.5f, &PlayerSettings::ChangeSens},
      {"joystickSizeSlider", 1, PlayerSettings::JoystickSize, 1, &PlayerSettings::ChangeJoystickSize},
      {"cameraAngleSlider", 35, PlayerSettings::CameraAngle, -35, &PlayerSettings::ChangeCameraAngle},
      {"volumeSlider", 0.75f, PlayerSettings::Volume, 0.75f, &PlayerSettings::ChangeVolume},
  };
  OpenFromMenu();
  for (const SliderMove& c : cases) {
    SCOPED_TRACE(c.slider);
    std::vector<float> announced;
    // Joined afresh for each case and left right after the slide, so a list holds the
    // announcements of one move of one slider.
    const platform::ListenerId id = c.event->Join([&](float v) { announced.push_back(v); });
    SlideTo(Find<Slider>(c.slider), c.moveTo);
    c.event->Leave(id);
    EXPECT_NEAR(c.stored(), c.expected, 1e-4);
    // One slide must announce once; the ASSERT also guards the access to the first element below.
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_NEAR(announced[0], c.expected, 1e-4);
  }
}

// Each show reads the store again; a stored value beyond a slider's range reads as the default,
// and the store keeps it until the slider moves.
TEST_F(Options, EveryShowReadsTheStoreAndAValueBeyondASlidersRangeReadsAsTheDefault) {
  // The first visit is there so that the second one has to read the store again instead of relying
  // on what the sliders already hold.
  OpenFromMenu();
  Tap(*Screen().backBtn);
  PlayerSettings::SetVolume(1.5f);
  // Negated for the slider this is -60, below its minimum of -45, so the angle reads as the
  // default 0.
  PlayerSettings::SetCameraAngle(60);
  // The counterpart to the two values above: -0.25 lies within -0.5 to 1, so it is shown
  // unchanged.
  PlayerSettings::SetJoystickSize(-0.25f);
  OpenFromMenu();
  EXPECT_FLOAT_EQ(Screen().volumeSlider->Value(), 0.8f);
  EXPECT_FLOAT_EQ(PlayerSettings::Volume(), 0.8f);
  EXPECT_FLOAT_EQ(Screen().cameraAngleSlider->Value(), 0);
  EXPECT_FLOAT_EQ(PlayerSettings::CameraAngle(), 0);
  EXPECT_FLOAT_EQ(Screen().joystickSizeSlider->Value(), -0.25f);
  // Reads the raw preference, past the range check of PlayerSettings, to show that reading the
  // default did not overwrite the stored 1.5.
  EXPECT_FLOAT_EQ(platform::Preferences::Current().GetFloat("Volume"), 1.5f);
  EXPECT_FLOAT_EQ(platform::Preferences::Current().GetFloat("CameraAngle"), 60);
}

TEST_F(Options, SliderRangesSuitTheSettings) {
  struct Range {
    const char* slider;
    float min, max;
  };
  // The camera angle range is that of the slider, so in the store it runs the other way, from 45
  // down to -80.
  const Range ranges[] = {{"joystickSensitivitySlider", -1, 1},
                          {"joystickSizeSlider", -0.5f, 1},
                          {"cameraAngleSlider", -45, 80},
                          {"fieldOfViewSlider", 80, 150},
                          {"volumeSlider", 0, 1}};
  for (const Range& r : ranges) {
    EXPECT_EQ(Find<Slider>(r.slider).min, r.min) << r.slider;
    EXPECT_EQ(Find<Slider>(r.slider).max, r.max) << r.slider;
  }
}

TEST_F(Options, TheFlightDisplaySwitchStoresItsSettingAndItsCaptionSaysWhichWayItIs) {
  OpenFromMenu();
  // A reference to the caption's text, so the later checks see what the taps have made of it
  // without fetching it again.
  const std::string& caption = Screen().flightDisplayBtn->Caption()->text;
  EXPECT_EQ(caption, "Flight display: on") << "on by default";
  std::vector<bool> announced;
  const platform::ListenerId id = PlayerSettings::ChangeFlightDisplay.Join([&](bool on) { announced.push_back(on); });
  Tap(*Screen().flightDisplayBtn);
  EXPECT_EQ(caption, "Flight display: off");
  // The fallback of -1 tells a stored 0 apart from a setting that was never written.
  EXPECT_EQ(platform::Preferences::Current().GetInt("FlightDisplay", -1), 0);
  Tap(*Screen().flightDisplayBtn);
  EXPECT_EQ(caption, "Flight display: on");
  PlayerSettings::ChangeFlightDisplay.Leave(id);
  EXPECT_EQ(announced, (std::vector<bool>{false, true}));

  // Every show reads the store again.
  Tap(*Screen().backBtn);
  // Written straight to the preferences while the screen is closed, so the new caption can only
  // come from reading the store at the next show.
  platform::Preferences::Current().SetInt("FlightDisplay", 0);
  OpenFromMenu();
  EXPECT_EQ(caption, "Flight display: off");
}

// In flight: switched off in the options, the display is gone when the flight goes on.
TEST_F(Options, TheFlightDisplaySwitchedOffInFlightIsGoneOnTheWayBack) {
  StartFreeFlight();
  const FlightDisplay& display = *Find<GameScreen>("game").flightDisplay;
  // The panel has to be visible first, or its absence at the end would not be the work of the
  // switch.
  ASSERT_TRUE(display.PanelShown());
  Tap(*Find<GameScreen>("game").menuBtn);
  Tap(*Screen().flightDisplayBtn);
  Tap(*Screen().backBtn);
  EXPECT_EQ(Current()->Name(), "game");
  EXPECT_FALSE(display.PanelShown());
}

TEST_F(Options, ControllerButtonsOpenTheWizardAndCalibrationShowsOnlyForTheRadio) {
  OpenFromMenu();
  EXPECT_FALSE(Screen().calibrateAxis->Object().Shown()) << "the type is Touchscreen";
  Tap(*Screen().selectInputController);
  EXPECT_EQ(Current()->Name(), "selectController");
  EXPECT_EQ(platform::Time::Scale(), 0.0f);

  PlayerSettings::SetInputController("Radio");
  // Opens the options anew after the type has changed, so that the calibration button is shown for
  // the Radio.
  Screens().Options();
  ASSERT_TRUE(Screen().calibrateAxis->Object().Shown());
  Tap(*Screen().calibrateAxis);
  EXPECT_EQ(Current()->Name(), "selectController");
}

// The flight model's switch: its caption says which, the stick sensitivity says it is the arcade
// law's, and a flight under way keeps its model until the next start.
TEST_F(Options, TheFlightModelSwitchTakesEffectAtTheNextStartOfAFlight) {
  StartFreeFlight();
  // The same drone serves both flights and the return to the menu, so this reference stays in use
  // throughout the test.
  Quadrocopter& drone = *Main().GetQuadrocopter();
  ASSERT_EQ(drone.FlightModel(), FlightSettings::Model::Arcade);
  Tap(*Find<GameScreen>("game").menuBtn);
  const std::string& caption = Screen().flightModelBtn->Caption()->text;
  EXPECT_EQ(caption, "Flight model: Arcade");
  EXPECT_EQ(Screen().sensitivityCaption->text, "Stick sensitivity");
  Tap(*Screen().flightModelBtn);
  EXPECT_EQ(caption, "Flight model: Realistic");
  EXPECT_EQ(platform::Preferences::Current().GetString("FlightModel"), "realistic");
  EXPECT_EQ(Screen().sensitivityCaption->text, "Stick sensitivity (arcade only)");
  Tap(*Screen().backBtn);
  // The store already says realistic at this point; the drone took its model at the start and does
  // not look again on the way back.
  EXPECT_EQ(drone.FlightModel(), FlightSettings::Model::Arcade) << "the flight under way keeps its model";
  EXPECT_EQ(drone.Realistic(), nullptr);
  EXPECT_EQ(Body().LinearDrag(), 0.3f);

  // This new start is what picks up the stored choice. The realistic model then exists and the
  // body's own drags drop to 0, so that air resistance is not counted twice.
  StartFreeFlight();
  EXPECT_EQ(drone.FlightModel(), FlightSettings::Model::Realistic);
  ASSERT_NE(drone.Realistic(), nullptr);
  EXPECT_EQ(Body().LinearDrag(), 0) << "the model's own air, none of the body's";
  EXPECT_EQ(Body().AngularDrag(), 0);
  // Back on the menu the body is the scene's again, drags and all.
  Main().OpenMainMenu();
  // The stored choice was realistic, so this is the drone's own state being put back, along with
  // the drags of 0.3 and 12.
  EXPECT_EQ(drone.FlightModel(), FlightSettings::Model::Arcade);
  EXPECT_EQ(Body().LinearDrag(), 0.3f);
  EXPECT_EQ(Body().AngularDrag(), 12.0f);
}

TEST_F(Options, TheFieldOfViewAndTheUptiltSayTheirDegreesAndActAtOnce) {
  StartFreeFlight();
  // The first person camera is watched directly, so the slides below are checked in the flight
  // that is under way and not after a new start.
  platform::Camera& camera = *Main().GetQuadrocopter()->firstPersonCamera;
  EXPECT_EQ(camera.HorizontalFieldOfView(), 100);
  Tap(*Find<GameScreen>("game").menuBtn);
  EXPECT_EQ(Screen().fieldOfViewCaption->text, "Field of view 100\u00b0");
  EXPECT_EQ(Screen().cameraAngleCaption->text, "Camera uptilt 0\u00b0");
  SlideTo(*Screen().fieldOfViewSlider, 130);
  EXPECT_NEAR(camera.HorizontalFieldOfView(), 130, 0.5f);
  EXPECT_NEAR(FlightSettings::FieldOfView(), 130, 0.5f);
  SlideTo(*Screen().cameraAngleSlider, 50);
  EXPECT_NEAR(PlayerSettings::CameraAngle(), -50, 0.5f);
  // The slider may stop up to half a degree from 50, so the expected caption is built from the
  // stored angle rather than from the target.
  EXPECT_EQ(Screen().cameraAngleCaption->text, fmt::format("Camera uptilt {:.0f}\u00b0", -PlayerSettings::CameraAngle()));
  // Tilting up is a negative turn about x, and the angle reads as 360 - 50 = 310.
  EXPECT_NEAR(platform::math::EulerAngles(camera.Object().LocalRotation()).x, 310, 0.5f) << "tilted up by 50";
}

// The rates panel: a preset, one value edited on one axis, the curve's plot following, and all
// of it stored and flown by the next flight.
TEST_F(Options, TheRatesPanelEditsEveryValueStoresItAndPlotsTheCurve) {
  OpenFromMenu();
  Tap(*Screen().ratesBtn);
  RatesScreen& rates = *Screen().ratesScreen;
  ASSERT_TRUE(rates.IsOpen());
  EXPECT_EQ(Screen().EscapeButton(), rates.backBtn.Get()) << "escape leaves the panel first";
  EXPECT_EQ(rates.presetCaption->text, "Rates: Race");
  EXPECT_EQ(rates.valueCaptions[1]->text, "Max rate 670\u00b0/s");
  EXPECT_EQ(rates.plotCaption->text, "full stick 670\u00b0/s");
  // The plot: the dot at full stick sits higher than the one at the centre, at the frame's top.
  const platform::Image& frame = *rates.plotFrame;
  // ScreenPosition is the centre of the frame, so half the height above it is the top edge.
  const float top = frame.ScreenPosition().y + frame.size.y * 0.5f;
  // The plot leaves headroom by dividing by 1.1: in a frame reaching 55 above its centre, the dot
  // for full stick sits 50 above it.
  EXPECT_NEAR(rates.plotDots.back()->ScreenPosition().y, frame.ScreenPosition().y + (top - frame.ScreenPosition().y) / 1.1f, 1);
  // The middle dot belongs to the centred stick, where the rate is zero, so it lies at half the
  // frame's height.
  EXPECT_NEAR(rates.plotDots[rates.plotDots.size() / 2]->ScreenPosition().y, frame.ScreenPosition().y, 1);

  Tap(*rates.presetBtns[0]);
  EXPECT_EQ(rates.presetCaption->text, "Rates: Beginner");
  EXPECT_EQ(FlightSettings::CurrentRates(), Rates{Rates::FindPreset("Beginner")->axis});
  // Two taps step the panel on to Yaw. The sliders edit the axis shown, so the changes that follow
  // must land there.
  Tap(*rates.axisBtn);
  Tap(*rates.axisBtn);
  EXPECT_EQ(rates.ShownAxis(), RateAxis::Yaw);
  SlideTo(*rates.valueSliders[1], 500);
  EXPECT_NEAR(FlightSettings::CurrentRates()[RateAxis::Yaw].maxRate, 500, 5);
  // Roll still equals the Beginner preset, which shows that the edit of Yaw did not spread. The
  // preset caption changes all the same, since one differing axis is enough to make the rates the
  // pilot's own.
  EXPECT_EQ(FlightSettings::CurrentRates()[RateAxis::Roll], Rates::FindPreset("Beginner")->axis[0]) << "one axis only";
  EXPECT_EQ(rates.presetCaption->text, "Rates: your own");
  Tap(*rates.curveBtn);
  EXPECT_EQ(rates.curveBtn->Caption()->text, "Curve: Classic");
  // The sliders change meaning with the curve: under Classic the first one sets the RC rate, as
  // its caption confirms.
  SlideTo(*rates.valueSliders[0], 1.5f);
  EXPECT_NEAR(FlightSettings::CurrentRates()[RateAxis::Yaw].rcRate, 1.5f, 0.02f);
  // Finding the text at position 0 is a test for how the caption starts; the number after it
  // depends on where the slider stopped.
  EXPECT_EQ(rates.valueCaptions[0]->text.rfind("RC rate ", 0), 0u);
  Tap(*rates.airframeBtn);
  EXPECT_EQ(rates.airframeBtn->Caption()->text, "Airframe: 5-inch");
  Tap(*rates.uptiltBtn);
  // The suggested uptilt is a positive number of degrees, so it is negated for the store like the
  // slider's value.
  EXPECT_EQ(PlayerSettings::CameraAngle(), -Airframe::FiveInch().suggestedUptilt) << "applied when asked";
  Tap(*rates.batteryBtn);
  EXPECT_TRUE(FlightSettings::BatterySag());
  SlideTo(*rates.maxTiltSlider, 40);
  EXPECT_NEAR(FlightSettings::MaxTilt(), 40, 1);
  Tap(*rates.backBtn);
  EXPECT_FALSE(rates.IsOpen());
  // With the panel closed, escape belongs to the options' own back button again.
  EXPECT_EQ(Screen().EscapeButton(), Screen().backBtn.Get());

  // The model must be chosen before the start, because a flight keeps the one it began with and
  // Realistic() gives null under Arcade.
  FlightSettings::SetFlightModel(FlightSettings::Model::Realistic);
  StartFreeFlight();
  const RealisticFlight* flown = Main().GetQuadrocopter()->Realistic();
  ASSERT_NE(flown, nullptr);
  // Comparing the whole setup covers the rates, airframe and other choices made in the panel in
  // one go.
  EXPECT_EQ(flown->Setup(), FlightSettings::Setup());
  // The key is a C string, so its characters are compared and not the pointers.
  EXPECT_STREQ(flown->Setup().airframe.key, "5inch");
}

}  // namespace
