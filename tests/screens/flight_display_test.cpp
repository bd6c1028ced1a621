/*
 * Checks the flight display's lines against a drone whose position, speed and throttle the tests
 * set themselves. The place is built from the JSON below, so heights and gate numbers can be
 * worked out by hand. Hold freezes the world and shows one frame for exact values, while other
 * tests let the drone fly or pass gates directly. The same texts are also read through the state
 * report, which is null while the panel is hidden. The last tests cover the display's memory use
 * and its distance from the controls.
 */
#include "screens/flight_display.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "app/state_report.h"
#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "input/joystick_size_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/interface_layer.h"
#include "platform/ui/label.h"
#include "platform/ui/on_screen_stick.h"
#include "platform/core/rect.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene_object.h"
#include "platform/core/screen.h"
#include "platform/scene/time.h"
#include "screens/game_screen.h"
#include "settings/player_settings.h"
#include "support/alloc_counter.h"
#include "support/game_fixture.h"
#include "world/circuit_race.h"
#include "world/free_fly.h"
#include "world/gate.h"

namespace {

using platform::Rect;
using platform::Vec3;

// Flat ground at y = 0 with a roof 6 units up beside the start, and a race of three gates.
const char* kPlace = R"({
  "name": "Yard",
  "menuCamera": {"position": [0, 2, -5]},
  "scenery": [
    {"shape": "ground", "position": [0, 0, 0], "size": [300, 1, 300], "color": [0.3, 0.6, 0.2]},
    {"shape": "box", "name": "Shed", "position": [20, 3, 0], "size": [6, 6, 6], "color": [0.5, 0.4, 0.3]}
  ],
  "tracks": [
    {"kind": "circuit", "number": "1", "start": {"position": [0, 1, -40]},
     "gates": [
       {"position": [40, 3, 40], "width": 3, "height": 2},
       {"position": [-40, 3, 40], "width": 3, "height": 2},
       {"position": [0, 3, 80], "width": 3, "height": 2}
     ]},
    {"kind": "free", "number": "2", "start": {"position": [0, 1, -42]}}
  ]
})";

// Supplies the yard as the only place and gives short access to its race, the display and the
// report.
class FlightDisplayTest : public testsupport::GameFixture {
 protected:
  std::vector<platform::ObjectTemplate> Places() override { return {testsupport::PlaceFromJson(kPlace)}; }

  CircuitRace& Race() { return TrackOf<CircuitRace>(0); }
  FlightDisplay& Display() { return *Find<GameScreen>("game").flightDisplay; }
  // Built anew at each call, so it reflects the display at that moment.
  nlohmann::ordered_json Osd() { return app::StateReport::Osd(&Main()); }

  void StartRace() {
    StartGame(Race());
    SettleFrame();
  }
  /// Holds the drone here, moving at `velocity`, and shows a frame of it with the world frozen.
  void Hold(const Vec3& position, const Vec3& velocity) {
    // Time stops before the drone is placed: otherwise the frame below would move it by its
    // velocity and let gravity and drag change the speed under test.
    platform::Time::SetScale(0);
    PlaceAtRest(position);
    Body().SetVelocity(velocity);
    Frames(1);
  }
};

TEST_F(FlightDisplayTest, ShowsTheDronesSpeedHeightOverWhatIsBelowAndThrottle) {
  StartRace();
  // A throttle the control law has taken in a step.
  SetSticks({0, StickForThrottle(0.6f)});
  // The displayed throttle is the one the control law last used, so physics steps must run before
  // it reads 0.6.
  Step(2);
  ASSERT_NEAR(Drone().LastThrottle(), 0.6f, 1e-4f);

  // Speed is the length of the velocity: (3, 4, 0) gives 5. Height is measured to the surface
  // underneath: the shed is centred at y = 3 and 6 high, so its roof is at 6 and a drone at 8.5 is
  // 2.5 above it. The ground is 300 long, ending at z = 150, so at z = 400 nothing is below and
  // dashes show.
  const struct {
    const char* what;
    Vec3 position, velocity;
    const char* speed;
    const char* height;
  } cases[] = {
      {"over the ground", {0, 3.44f, -10}, {3, 4, 0}, "Speed 5.0 m/s", "Height 3.4 m"},
      {"over the shed's roof", {20, 8.5f, 0}, {0, -0.3f, 0}, "Speed 0.3 m/s", "Height 2.5 m"},
      {"a tie, rounded to even as printf does", {0, 3.44f, -10}, {0.25f, 0, 0}, "Speed 0.2 m/s", "Height 3.4 m"},
      {"past the end of the ground", {0, 5, 400}, {0, 0, 10.5f}, "Speed 10.5 m/s", "Height --"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Hold(c.position, c.velocity);
    EXPECT_EQ(Display().speed->text, c.speed);
    EXPECT_EQ(Display().height->text, c.height);
    // Hold stops time, so no control step replaces the throttle and all cases keep the 60%.
    EXPECT_EQ(Display().throttle->text, "Throttle 60%");
  }
  // And as the state report gives them.
  EXPECT_EQ(Osd(), (nlohmann::ordered_json{{"speed", "Speed 10.5 m/s"},
                                            {"height", "Height --"},
                                            {"throttle", "Throttle 60%"},
                                            {"gate", "Gate 1/3"},
                                            {"lap", "Lap 00:00:00"}}));
}

// In flight the lines follow the drone frame by frame.
TEST_F(FlightDisplayTest, InFlightTheLinesFollowTheDrone) {
  StartRace();
  // Full throttle with centred sticks sends the drone up from the start, where only the ground
  // lies below, so its y is its height.
  SetSticks({0, StickForThrottle(1)});
  for (int i = 0; i < 40; ++i) {
    Frames(1);
    const float speed = glm::length(Body().Velocity());
    const float height = Drone().Object().Position().y;
    // Compared within the same frame: a display lagging one frame behind would fail while the
    // drone accelerates.
    ASSERT_EQ(Display().speed->text, fmt::format("Speed {:.1f} m/s", speed)) << "frame " << i;
    ASSERT_EQ(Display().height->text, fmt::format("Height {:.1f} m", height)) << "frame " << i;
    ASSERT_EQ(Display().throttle->text, fmt::format("Throttle {}%", std::lround(Drone().LastThrottle() * 100)));
  }
  EXPECT_GT(Drone().Object().Position().y, 2) << "it climbed";
}

TEST_F(FlightDisplayTest, InARaceShowsTheGateToFlyThroughAndTheCurrentLapsTime) {
  StartRace();
  // Quarter-second frames make each lap time an exact number of hundredths.
  Clock().SetFrameSeconds(0.25);
  EXPECT_EQ(Display().gate->text, "Gate 1/3");
  EXPECT_EQ(Display().lap->text, "Lap 00:00:00");
  // Each row passes gates first and then runs frames. The first pass starts the timer, and three
  // frames give 0.75 s. The third gate restarts the lap, so two frames give 0.50 s. The next gate
  // does not restart it, so one more frame gives 0.75 s.
  const struct {
    int passes;
    int frames;
    const char* gate;
    const char* lap;
  } steps[] = {
      {1, 3, "Gate 2/3", "Lap 00:00:75"},
      {2, 2, "Gate 1/3", "Lap 00:00:50"},  // lap 2 began at the third gate
      {1, 1, "Gate 2/3", "Lap 00:00:75"},
  };
  for (const auto& step : steps) {
    // The counter is read again for each pass, so it is always the gate now due that is passed.
    for (int i = 0; i < step.passes; ++i) Race().gates[Race().Counter()]->HoleIsPassed();
    Frames(step.frames);
    EXPECT_EQ(Display().gate->text, step.gate);
    EXPECT_EQ(Display().lap->text, step.lap);
  }
}

TEST_F(FlightDisplayTest, InFreeFlightThereIsNoGateAndNoLap) {
  StartGame(TrackOf<FreeFly>(0));
  SettleFrame();
  EXPECT_TRUE(Display().PanelShown());
  EXPECT_FALSE(Display().gate->Object().Shown());
  EXPECT_FALSE(Display().lap->Object().Shown());
  EXPECT_EQ(Osd()["gate"], nullptr);
  EXPECT_EQ(Osd()["lap"], nullptr);
  // The free track starts at y = 1 over ground at y = 0.
  EXPECT_EQ(Osd()["height"], "Height 1.0 m");
  // A race after it shows them again.
  StartRace();
  EXPECT_TRUE(Display().gate->Object().Shown());
  EXPECT_EQ(Osd()["gate"], "Gate 1/3");
}

TEST_F(FlightDisplayTest, ShowsOnlyOnTheGameScreenAndOnlyWhileTheOptionIsOn) {
  EXPECT_FALSE(Display().PanelShown()) << "on the main menu";
  EXPECT_EQ(Osd(), nullptr);
  StartRace();
  EXPECT_TRUE(Display().PanelShown()) << "on by default";

  // No frame is run before the next check: the setting must hide the panel at once.
  PlayerSettings::SetFlightDisplay(false);
  EXPECT_FALSE(Display().PanelShown());
  EXPECT_EQ(Osd(), nullptr);
  // Later frames must not bring the panel back while the option is off.
  Frames(3);
  EXPECT_FALSE(Display().PanelShown());
  // Off stays off for the next game, and on comes back at once with the flight's values.
  StartRace();
  EXPECT_FALSE(Display().PanelShown());
  // The drone is moved while the display is off, so its labels cannot have followed.
  Hold({0, 2.5f, -10}, {0, 0, 0});
  PlayerSettings::SetFlightDisplay(true);
  // Again without a frame: switching on has to fill in the present values, or the height would
  // still be an old one.
  EXPECT_TRUE(Display().PanelShown());
  EXPECT_EQ(Display().height->text, "Height 2.5 m");

  Screens().Options();
  Frames(1);
  EXPECT_FALSE(Display().PanelShown()) << "on the options screen";
  Screens().Game();
  Frames(1);
  EXPECT_TRUE(Display().PanelShown());
  Main().OpenMainMenu();
  Frames(1);
  EXPECT_FALSE(Display().PanelShown()) << "back on the main menu";
}

TEST_F(FlightDisplayTest, AFrameOfTheDisplayAllocatesNothingNotEvenInThePhysics) {
  StartRace();
  Race().gates[0]->HoleIsPassed();
  // Sticks off centre keep speed and attitude changing, so the lines have new text to format while
  // allocations are counted.
  SetSticks({0.3f, StickForThrottle(0.9f)}, {0.2f, 0.4f});
  // Lets buffers that grow on first use reach their size before counting starts.
  Frames(30);
  BulletAllocationCounter bullet;
  const long long before = AllocationCounter::Count();
  const long long bulletBefore = bullet.Count();
  // These copies come after the count is taken, so they pass only while the text fits a string's
  // inline storage; "Speed 10.5 m/s" has 14 characters.
  const std::string speedBefore = Display().speed->text;
  const std::string lapBefore = Display().lap->text;
  Frames(120);
  EXPECT_EQ(AllocationCounter::Count(), before);
  EXPECT_EQ(bullet.Count(), bulletBefore);
  // Guards against a display that allocates nothing because it does nothing.
  EXPECT_NE(Display().speed->text, speedBefore) << "the texts changed all along";
  EXPECT_NE(Display().lap->text, lapBefore);
}

// The display stays clear of every button and stick: on wide, square and small windows, with the
// sticks at their smallest and their largest.
TEST_F(FlightDisplayTest, CoversNoButtonAndNoStickOnAnyWindowAndStickSize) {
  StartRace();
  const struct {
    int width, height;
  } windows[] = {{1280, 720}, {1920, 1080}, {1024, 768}, {800, 600}, {640, 360}, {480, 320}, {2560, 1080}};
  const float stickSizes[] = {-0.5f, 0, 1};
  for (const auto& window : windows) {
    for (float stickSize : stickSizes) {
      SCOPED_TRACE(testing::Message() << window.width << "x" << window.height << ", stick size " << stickSize);
      platform::Screen::SetSize(window.width, window.height);
      PlayerSettings::SetJoystickSize(stickSize);
      SettleFrame();
      SettleFrame();  // the sticks follow the canvas's new scale a frame later
      // Measured in window pixels, like the widgets' rectangles below, so the two can be compared
      // directly.
      const Rect panel = Display().panel->Get<platform::Widget>()->ScreenRect();
      const Rect screen{0, 0, static_cast<float>(window.width), static_cast<float>(window.height)};
      EXPECT_GE(panel.x, screen.x);
      EXPECT_GE(panel.y, screen.y);
      EXPECT_LE(panel.x + panel.width, screen.width);
      EXPECT_LE(panel.y + panel.height, screen.height);
      int pressable = 0;
      platform::InterfaceLayer::ForEachShownWidget(GetScene(), [&](platform::Widget& widget) {
        // A widget that lets the pointer through cannot be pressed, so the panel may lie over it.
        if (!widget.blocksPointer) return;
        ++pressable;
        const Rect r = widget.ScreenRect();
        // The comparisons are strict, so rectangles that only touch do not overlap: a panel ending
        // at x = 100 beside a button starting at 100 passes.
        const bool overlap = panel.x < r.x + r.width && r.x < panel.x + panel.width && panel.y < r.y + r.height &&
                             r.y < panel.y + panel.height;
        EXPECT_FALSE(overlap) << widget.Object().Name();
      });
      // Without this count the test would also pass if no widget had been visited.
      EXPECT_EQ(pressable, 5) << "three buttons and two sticks";
    }
  }
}

}  // namespace
