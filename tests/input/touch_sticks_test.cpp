#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "game/screen_controller.h"
#include "input/joystick_size_controller.h"
#include "input/my_input.h"
#include "input/yaw_throttle_joystick.h"
#include "platform/ui/button.h"
#include "platform/ui/interface_layer.h"
#include "platform/ui/on_screen_stick.h"
#include "platform/core/screen.h"
#include "platform/ui/slider.h"
#include "settings/player_settings.h"
#include "support/control_pairs.h"
#include "support/game_fixture.h"
#include "support/interface_fixture.h"

namespace {

using platform::OnScreenStick;
using platform::Vec2;

void ExpectNear(Vec2 actual, Vec2 expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
}

// The size controller on its own: a stick placed anywhere by the set-up.
class JoystickSize : public testsupport::InterfaceFixture {
 protected:
  ~JoystickSize() override { PlayerSettings::ClearListeners(); }

  OnScreenStick& Stick(const char* name, Vec2 position, bool isRight) {
    OnScreenStick& stick = Place<OnScreenStick>(name, position, {200, 100});
    stick.handleSize = {80, 40};
    JoystickSizeController& sizer = stick.Object().Add<JoystickSizeController>();
    sizer.Joystick = stick;
    sizer.isRight = isRight;
    sizer.cornerDistance = position.y;
    return stick;
  }
};

TEST_F(JoystickSize, PlacesEachStickAsFarFromItsSideAsFromTheBottomAndScalesWithTheSetting) {
  struct Case {
    float size;
    Vec2 left, right, stickSize, handleSize;
  };
  const Case cases[] = {
      {0, {150, 150}, {1130, 150}, {200, 100}, {80, 40}},
      {0.5f, {225, 225}, {1055, 225}, {300, 150}, {120, 60}},
      {-0.5f, {75, 75}, {1205, 75}, {100, 50}, {40, 20}},
      {1, {300, 300}, {980, 300}, {400, 200}, {160, 80}},
  };
  // The set-up's horizontal positions are not used, only the corner distance (here the height).
  OnScreenStick& left = Stick("left", {600, 150}, false);
  OnScreenStick& right = Stick("right", {40, 150}, true);
  scene.RunFrame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    PlayerSettings::SetJoystickSize(c.size);
    ExpectNear(left.ScreenPosition(), c.left, "left position");
    ExpectNear(right.ScreenPosition(), c.right, "right position");
    for (const OnScreenStick* stick : {&left, &right}) {
      ExpectNear(stick->size, c.stickSize, "stick size");
      ExpectNear(stick->handleSize, c.handleSize, "handle size");
    }
  }
}

TEST_F(JoystickSize, StartsFromTheStoredSettingAndKeepsTheStickInput) {
  PlayerSettings::SetJoystickSize(0.5f);
  OnScreenStick& stick = Stick("stick", {150, 100}, false);
  scene.RunFrame();
  // 150 from each edge, but for the knob at the stick's left edge, 150 + 60 from the centre: it
  // sits further in, a few pixels clear of the screen's edge.
  ExpectNear(stick.ScreenPosition(), {210 + JoystickSizeController::kKnobRoom, 150}, "position");
  ExpectNear(stick.size, {300, 150}, "size");

  // The handle is drawn from the new size; the input stays as it was.
  stick.SetInput({0, 1});
  PlayerSettings::SetJoystickSize(1);
  EXPECT_EQ(stick.Input(), Vec2(0, 1));
  ExpectNear(stick.HandleOffset(), {0, 100}, "handle at the top of the larger stick");
}

TEST_F(JoystickSize, ADestroyedControllerLeavesTheSetting) {
  OnScreenStick& stick = Stick("stick", {150, 100}, false);
  scene.RunFrame();
  ASSERT_EQ(PlayerSettings::ChangeJoystickSize.ListenerCount(), 1u);
  scene.Destroy(stick.Object());
  scene.FlushDestroys();
  EXPECT_EQ(PlayerSettings::ChangeJoystickSize.ListenerCount(), 0u);
  PlayerSettings::SetJoystickSize(0.5f);
}

// However large the setting, the two sticks stop growing before they would meet or leave the
// screen; however small (or not a number), a stick stays usable.
TEST_F(JoystickSize, TheSizeIsLimitedSoTheSticksNeverMeetNorLeaveTheScreen) {
  struct Case {
    float size;
    float scale;  // 1 + size, limited
  };
  // Side by side each scale step takes 2 x 150 + 200 = 500 px of the 1280, less the gap.
  const float widest = (1280 - JoystickSizeController::kGap) / 500;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {{1, 2}, {1.5f, 2.5f}, {1.6f, widest}, {3, widest}, {100, widest}, {-0.5f, 0.5f}, {-2, 0.25f}, {nan, 1}};
  OnScreenStick& left = Stick("left", {150, 150}, false);
  OnScreenStick& right = Stick("right", {1130, 150}, true);
  scene.RunFrame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    PlayerSettings::SetJoystickSize(c.size);
    EXPECT_NEAR(left.Object().Get<JoystickSizeController>()->Scale(), c.scale, 1e-4f);
    ExpectNear(left.size, Vec2(200, 100) * c.scale, "size");
    const platform::Rect l = left.ScreenRect();
    const platform::Rect r = right.ScreenRect();
    EXPECT_GE(r.x - (l.x + l.width), JoystickSizeController::kGap - 1e-3f) << "apart";
    EXPECT_GE(l.x, 0);
    EXPECT_GE(l.y, 0);
    EXPECT_LE(r.x + r.width, 1280 + 1e-3f);
    EXPECT_LE(r.y + r.height, 720);
  }
}

// The sticks in the game, read by the input router.
class TouchSticks : public testsupport::GameFixture {
 protected:
  YawThrottleJoystick& Left() const { return *MyInput::Instance()->JL; }
  OnScreenStick& Right() const { return *MyInput::Instance()->JR; }
  /// One physics step (1.75 x 1/60 s of game time covers at least one).
  void Step() {
    const auto steps = GetScene().StepCount();
    Frames(1);
    ASSERT_GT(GetScene().StepCount(), steps);
  }
  /// The screen point that deflects the stick by `input`.
  static Vec2 PointFor(const OnScreenStick& stick, Vec2 input) {
    const platform::Rect rect = stick.ScreenRect();
    return rect.Centre() + input * rect.Size() * 0.5f;
  }
  void TouchAndRelease(const OnScreenStick& stick, Vec2 input) {
    Layer().PointerDown(2, PointFor(stick, input));
    Step();
    Layer().PointerUp(2, PointFor(stick, input));
  }
};

TEST_F(TouchSticks, TheFirstGameStartsWithTheLeftStickAtBottomCentreAndTheRightAtCentre) {
  StartGame(FreeFlightTrack());
  Step();
  EXPECT_EQ(Left().Input(), Vec2(0, -1));
  ExpectNear(Left().HandleOffset(), {0, -110}, "left handle at the bottom");
  EXPECT_EQ(Right().Input(), Vec2(0, 0));
  EXPECT_EQ(testsupport::YawThrottle(MyInput::Instance()->Current()), Vec2(0, 0));
  EXPECT_EQ(testsupport::RollPitch(MyInput::Instance()->Current()), Vec2(0, 0));
  ExpectNear(Left().ScreenPosition(), {160, 160}, "left stick");
  ExpectNear(Right().ScreenPosition(), {1120, 160}, "right stick");
}

TEST_F(TouchSticks, ReleasingKeepsTheThrottleButCentresYawRollAndPitch) {
  StartGame(FreeFlightTrack());
  Step();
  Layer().PointerDown(2, PointFor(Left(), {0.5f, 0.4f}));
  Layer().PointerDown(3, PointFor(Right(), {-0.3f, 0.6f}));
  Step();
  ExpectNear(testsupport::YawThrottle(MyInput::Instance()->Current()), {0.5f, 0.7f}, "held left");
  ExpectNear(testsupport::RollPitch(MyInput::Instance()->Current()), {-0.3f, 0.6f}, "held right");
  Layer().PointerUp(2, PointFor(Left(), {0.5f, 0.4f}));
  Layer().PointerUp(3, PointFor(Right(), {-0.3f, 0.6f}));
  Step();
  ExpectNear(testsupport::YawThrottle(MyInput::Instance()->Current()), {0, 0.7f}, "released left");
  EXPECT_EQ(testsupport::RollPitch(MyInput::Instance()->Current()), Vec2(0, 0));
  ExpectNear(Left().HandleOffset(), {0, 0.4f * 110}, "handle on the centre line at its height");
}

TEST_F(TouchSticks, ATouchInsideTheDeadZoneIsNoDeflection) {
  StartGame(FreeFlightTrack());
  Step();
  ASSERT_GT(Left().deadZone, 0.0f);
  Layer().PointerDown(2, PointFor(Left(), {Left().deadZone * 0.5f, 0}));
  Step();
  EXPECT_EQ(testsupport::YawThrottle(MyInput::Instance()->Current()), Vec2(0, 0.5f));
  Layer().PointerUp(2, PointFor(Left(), {0, 0}));
}

// The size slider in flight: both sticks follow at once, and the left one is back at throttle 0.
TEST_F(TouchSticks, TheSizeSliderResizesBothSticksAndResetsTheLeftOne) {
  StartGame(FreeFlightTrack());
  Step();
  TouchAndRelease(Left(), {0, 0.6f});
  ASSERT_NEAR(MyInput::Instance()->Current().throttle, 0.8f, 1e-4);

  Screens().Options();
  SlideTo(Find<platform::Slider>("joystickSizeSlider"), 0.5f);
  ASSERT_NEAR(PlayerSettings::JoystickSize(), 0.5f, 1e-4);
  Tap(Find<platform::Button>("backBtn"));
  Step();
  ExpectNear(Left().ScreenPosition(), {240, 240}, "left stick");
  ExpectNear(Right().ScreenPosition(), {1040, 240}, "right stick");
  ExpectNear(Left().size, {330, 330}, "left size");
  ExpectNear(Right().handleSize, {135, 135}, "right handle");
  EXPECT_EQ(Left().Input(), Vec2(0, -1));
  ExpectNear(Left().HandleOffset(), {0, -165}, "left handle at the bottom of the larger stick");
  EXPECT_EQ(testsupport::YawThrottle(MyInput::Instance()->Current()), Vec2(0, 0));
}

TEST_F(TouchSticks, TheLargestSticksStayOnScreenAndApart) {
  PlayerSettings::SetJoystickSize(1);
  StartGame(FreeFlightTrack());
  Step();
  const platform::Rect left = Left().ScreenRect();
  const platform::Rect right = Right().ScreenRect();
  for (const platform::Rect& r : {left, right}) {
    EXPECT_GE(r.x, 0);
    EXPECT_GE(r.y, 0);
    EXPECT_LE(r.x + r.width, 1280);
    EXPECT_LE(r.y + r.height, 720);
  }
  EXPECT_LT(left.x + left.width, right.x);
}

// A window resized during a flight, or a game started in a window of another shape: each stick
// sits in its bottom corner, as far from the side as from the bottom, at the scale the screens
// are drawn at, and the two stay apart and on screen at every size setting.
TEST_F(TouchSticks, AfterAResizeTheSticksSitInTheirCornersApartAndOnScreen) {
  struct Window {
    int width, height;
    float screenScale;  // the screens' fit to the window
  };
  const Window windows[] = {{1024, 768, 0.8f}, {640, 480, 0.5f}, {1920, 1080, 1.5f}, {720, 1280, 0.5625f},
                            {2560, 720, 1}, {1280, 720, 1}};
  const float sizes[] = {0, 1, -0.5f, 0.5f};
  StartFreeFlight();
  for (const float size : sizes) {
    PlayerSettings::SetJoystickSize(size);
    for (const Window& w : windows) {
      SCOPED_TRACE(fmt::format("{} x {} at size {}", w.width, w.height, size));
      platform::Screen::SetSize(w.width, w.height);
      Frames(1);
      // Its corner distance, unless the knob at the stick's edge (110 + 45 from the centre) would
      // come within a few pixels of the screen's edges: then that far in.
      const float corner = std::max(160 * (1 + size) * w.screenScale,
                                    155 * (1 + size) * w.screenScale + JoystickSizeController::kKnobRoom);
      ExpectNear(Left().ScreenPosition(), {corner, corner}, "left stick in its corner");
      ExpectNear(Right().ScreenPosition(), {static_cast<float>(w.width) - corner, corner}, "right stick in its corner");
      const platform::Rect left = Left().ScreenRect();
      const platform::Rect right = Right().ScreenRect();
      EXPECT_NEAR(left.width, 220 * (1 + size) * w.screenScale, 1e-3f);
      EXPECT_LT(left.x + left.width, right.x) << "apart";
      for (const platform::Rect& r : {left, right, Left().HandleScreenRect()}) {
        EXPECT_GE(r.x, 0);
        EXPECT_GE(r.y, 0);
        EXPECT_LE(r.x + r.width, static_cast<float>(w.width) + 1e-3f);
        EXPECT_LE(r.y + r.height, static_cast<float>(w.height));
      }
    }
  }
}

// However small the sticks and the window, the knob pushed to any edge of its stick (the throttle
// down at rest, full yaw, full roll) stays whole on the screen with a few pixels to spare: at the
// smallest size it was cut by the screen's edge.
TEST_F(TouchSticks, TheKnobPushedToItsStickEdgeStaysClearOfTheScreenEdgesAtEverySize) {
  StartFreeFlight();
  const struct {
    int width, height;
  } windows[] = {{1280, 720}, {800, 600}, {640, 360}, {1920, 1080}};
  const float sizes[] = {-0.5f, -0.75f, 0, 1};
  const Vec2 leftEdges[] = {{0, -1}, {-1, 0}, {-0.7071f, -0.7071f}};
  const Vec2 rightEdges[] = {{1, 0}, {0, -1}, {0.7071f, -0.7071f}};
  for (const float size : sizes) {
    PlayerSettings::SetJoystickSize(size);
    for (const auto& w : windows) {
      platform::Screen::SetSize(w.width, w.height);
      Frames(1);
      for (int side = 0; side < 2; ++side) {
        OnScreenStick& stick = side == 0 ? static_cast<OnScreenStick&>(Left()) : Right();
        for (const Vec2& edge : side == 0 ? leftEdges : rightEdges) {
          SCOPED_TRACE(fmt::format("{} x {} at size {}, {} stick at ({}, {})", w.width, w.height, size,
                                   side == 0 ? "left" : "right", edge.x, edge.y));
          stick.SetInput(edge);
          const platform::Rect knob = stick.HandleScreenRect();
          const float room = JoystickSizeController::kKnobRoom - 0.01f;
          EXPECT_GE(knob.x, room);
          EXPECT_GE(knob.y, room);
          EXPECT_LE(knob.x + knob.width, static_cast<float>(w.width) - room);
          EXPECT_LE(knob.y + knob.height, static_cast<float>(w.height) - room);
        }
      }
      Left().SetInput({0, -1});
      Right().SetInput({0, 0});
    }
  }
}

// At rest the left stick's knob sits on the bottom edge of its base, half outside it: a press
// on that half takes the stick too, and leaves the throttle at 0.
TEST_F(TouchSticks, TheRestingKnobTakesPressesOverItsWholeDrawnArea) {
  StartFreeFlight();
  const platform::Rect base = Left().ScreenRect();
  const platform::Rect knob = Left().HandleScreenRect();
  ASSERT_LT(knob.y, base.y) << "the knob stands out below the base";
  const Vec2 points[] = {{knob.Centre().x, knob.y + 2}, {knob.Centre().x, base.y - 1},
                         {knob.x + knob.width * 0.25f, knob.Centre().y - knob.height * 0.25f}};
  for (const Vec2& point : points) {
    SCOPED_TRACE(fmt::format("({}, {})", point.x, point.y));
    ASSERT_FALSE(base.Contains(point));
    EXPECT_EQ(platform::InterfaceLayer::HitTest(GetScene(), point), &Left());
    Layer().PointerDown(2, point);
    EXPECT_EQ(Layer().HeldBy(2), &Left());
    Step();
    EXPECT_NEAR(MyInput::Instance()->Current().throttle, 0, 0.01f);
    Layer().PointerUp(2, point);
  }
  // Beside the knob, below the base, is nobody's.
  EXPECT_NE(platform::InterfaceLayer::HitTest(GetScene(), {knob.x - 2, knob.y + 2}), &Left());
}

}  // namespace
