/*
 * Checks how a thumb's position becomes a stick's input and where its handle ends up. The tests
 * place sticks through the shared fixture, run a frame where the start has to take effect, then
 * send pointer events through the layer or hand a position or an input straight to the stick. The
 * layer passes a press or move to the stick holding that pointer, and the readings and the
 * handle's offset follow from the input this leaves. Release, hiding and extra fingers are judged
 * by the same readings.
 */
#include "platform/ui/on_screen_stick.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/interface_layer.h"
#include "support/interface_fixture.h"

using platform::InterfaceLayer;
using platform::OnScreenStick;
using platform::Rect;
using platform::SceneObject;
using platform::Vec2;
using Axes = platform::OnScreenStick::Axes;

namespace {

// Both components may differ by 1e-4, since the divisions and square roots behind an input need
// not land on the exact float. The label tells which case of a table failed.
void ExpectNear(Vec2 actual, Vec2 expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
}

using OnScreenStickDrag = testsupport::InterfaceFixture;
using OnScreenStickSnap = testsupport::InterfaceFixture;
using OnScreenStickRelease = testsupport::InterfaceFixture;
using OnScreenStickPointers = testsupport::InterfaceFixture;

// Input is the pointer's offset from the centre, each axis divided by its own half-extent: (330,
// 220) is 30 right and 20 up, so 30 / 100 = 0.3 and 20 / 50 = 0.4.
TEST_F(OnScreenStickDrag, MapsThePointerThroughTheScaledBackgroundComponentByComponent) {
  ASSERT_TRUE(InterfaceLayer::SetScaleFactor(2));
  // 100 x 50 at scale 2: half-extents of 100 and 50 screen pixels around (300, 200).
  OnScreenStick& stick = Place<OnScreenStick>("stick", {300, 200}, {100, 50});
  stick.handleRange = -0.5f;  // the start takes absolute values
  stick.deadZone = -0.1f;
  stick.handleSize = {40, 40};
  // The start runs within this frame, so the negative settings have to be in place before it and
  // can only be checked after it.
  scene.RunFrame();
  EXPECT_EQ(stick.handleRange, 0.5f);
  EXPECT_EQ(stick.deadZone, 0.1f);

  struct Case {
    const char* what;
    Vec2 pointer;
    Vec2 input;
  };
  // The pointer at (500, 300) gives (2, 2). Cut to length 1 with its direction kept, each
  // component becomes the root of 0.5, about 0.707.
  const float diagonal = std::sqrt(0.5f);
  // The dead zone of 0.1 is measured on the length: (305, 202) gives (0.05, 0.04), about 0.064
  // long, and reads as zero. Past the edge nothing is rescaled, so 0.12 stays 0.12.
  const Case cases[] = {
      {"half right", {350, 200}, {0.5f, 0}},
      {"half down, by the half-height", {300, 175}, {0, -0.5f}},
      {"inside, both axes", {330, 220}, {0.3f, 0.4f}},
      {"beyond the corner: length limited to 1", {500, 300}, {diagonal, diagonal}},
      {"far right", {900, 200}, {1, 0}},
      {"inside the dead zone", {305, 202}, {0, 0}},
      {"on the dead zone's edge", {310, 200}, {0, 0}},
      {"just past the dead zone", {312, 200}, {0.12f, 0}},
  };
  bool pressed = false;
  for (const Case& c : cases) {
    // The first case must lie inside the background to win the press. Later ones may lie far
    // outside it, such as x = 900, because the held stick keeps receiving the moves.
    if (!pressed) {
      layer.PointerDown(0, c.pointer);  // the press itself already moves the stick
      pressed = true;
    } else {
      layer.PointerMove(0, c.pointer);
    }
    ExpectNear(stick.Input(), c.input, c.what);
    // The handle: input x half the background size x handle range, in layer pixels.
    ExpectNear(stick.HandleOffset(), c.input * Vec2(50, 25) * 0.5f, c.what);
  }

  // Input 0.5 x 50 x 0.5 is an offset of 12.5 layer pixels, which becomes 25 on screen at scale 2.
  layer.PointerMove(0, {350, 200});
  const Rect handle = stick.HandleScreenRect();
  EXPECT_NEAR(handle.Centre().x, 300 + 12.5f * 2, 1e-4f) << "the offset is scaled like the background";
  EXPECT_NEAR(handle.Centre().y, 200, 1e-4f);
  EXPECT_EQ(handle.Size(), Vec2(80, 80));
}

TEST_F(OnScreenStickDrag, RestrictionDropsAnAxisBeforeTheDeadZoneAndTheLengthLimit) {
  struct Case {
    Axes restriction;
    float deadZone;
    Vec2 pointer;
    Vec2 input;
  };
  // A 200 x 200 background around (300, 300) at scale 1.
  const Case cases[] = {
      {Axes::Both, 0, {350, 360}, {0.5f, 0.6f}},
      {Axes::HorizontalOnly, 0, {350, 360}, {0.5f, 0}},
      {Axes::VerticalOnly, 0, {350, 360}, {0, 0.6f}},
      {Axes::HorizontalOnly, 0.2f, {310, 400}, {0, 0}},  // only 0.1 is left after the restriction
      {Axes::HorizontalOnly, 0, {600, 600}, {1, 0}},     // limited after the restriction, not before
      {Axes::VerticalOnly, 0, {250, 100}, {0, -1}},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh stick, and the used one is hidden at the end of the pass. Drag is
    // called directly, so no press is needed.
    OnScreenStick& stick = Place<OnScreenStick>("stick", {300, 300}, {200, 200});
    stick.axisRestriction = c.restriction;
    stick.deadZone = c.deadZone;
    stick.Drag(c.pointer);
    ExpectNear(stick.Input(), c.input, "restricted drag");
    stick.Object().SetShown(false);
  }
}

TEST_F(OnScreenStickSnap, SnappedReadingsFollowTheEightDirections) {
  struct Case {
    Axes restriction;
    Vec2 input;
    float horizontal, vertical;
  };
  // Directions by their angle from straight up, clockwise, at length 0.8.
  auto at = [](float degrees) {
    const float r = degrees * platform::math::kDegToRad;
    return Vec2(std::sin(r), std::cos(r)) * 0.8f;
  };
  // Each direction owns 45 degrees centred on it, so up reaches 22.5 degrees either way: 20 still
  // reads (0, 1) while 25 reads (1, 1). The length of 0.8 does not show in a snapped reading.
  const Case cases[] = {
      {Axes::Both, at(0), 0, 1},       // up
      {Axes::Both, at(45), 1, 1},      // up right
      {Axes::Both, at(90), 1, 0},      // right
      {Axes::Both, at(135), 1, -1},    // down right
      {Axes::Both, at(180), 0, -1},    // down
      {Axes::Both, at(-135), -1, -1},  // down left
      {Axes::Both, at(-90), -1, 0},    // left
      {Axes::Both, at(-45), -1, 1},    // up left
      // Either side of the borders at 22.5 and 67.5 degrees (and their mirrors).
      {Axes::Both, at(20), 0, 1},
      {Axes::Both, at(25), 1, 1},
      {Axes::Both, at(65), 1, 1},
      {Axes::Both, at(70), 1, 0},
      {Axes::Both, at(-110), -1, 0},
      {Axes::Both, at(-115), -1, -1},
      {Axes::Both, at(-155), -1, -1},
      {Axes::Both, at(-160), 0, -1},
      {Axes::Both, {0, 0}, 0, 0},
      // Restricted to one axis: the sign of that component, however small.
      {Axes::HorizontalOnly, {0.01f, 0}, 1, 0},
      {Axes::HorizontalOnly, {-0.3f, 0}, -1, 0},
      {Axes::VerticalOnly, {0, -0.02f}, 0, -1},
      {Axes::VerticalOnly, {0, 0}, 0, 0},
  };
  OnScreenStick& stick = Place<OnScreenStick>("stick", {300, 300}, {200, 200});
  stick.snapX = stick.snapY = true;
  for (const Case& c : cases) {
    stick.axisRestriction = c.restriction;
    stick.SetInput(c.input);
    EXPECT_EQ(stick.Horizontal(), c.horizontal) << c.input.x << "," << c.input.y;
    EXPECT_EQ(stick.Vertical(), c.vertical) << c.input.x << "," << c.input.y;
  }

  // An axis that does not snap reads the input as it is.
  stick.axisRestriction = Axes::Both;
  // Snapping is decided per axis: horizontal still reads 1, while vertical gives back 0.8 x cos
  // 45, about 0.566.
  stick.snapY = false;
  stick.SetInput(at(45));
  EXPECT_EQ(stick.Horizontal(), 1);
  EXPECT_FLOAT_EQ(stick.Vertical(), at(45).y);
}

TEST_F(OnScreenStickRelease, ReleaseCentresTheHandleAndASubclassMayKeepItsVertical) {
  OnScreenStick& stick = Place<OnScreenStick>("right", {300, 300}, {200, 200});
  scene.RunFrame();
  layer.PointerDown(0, {300, 300});
  layer.PointerMove(0, {350, 250});
  ExpectNear(stick.Input(), {0.5f, -0.5f}, "held");
  layer.PointerUp(0, {350, 250});
  EXPECT_EQ(stick.Input(), Vec2(0, 0));
  EXPECT_EQ(stick.HandleOffset(), Vec2(0, 0));

  // Like the left stick: it starts at the bottom and only its horizontal springs back.
  struct HoldsVertical : OnScreenStick {
    // The base start runs first, so the input set here is the one that remains.
    void OnStart() override {
      OnScreenStick::OnStart();
      SetInput(Vec2(0, -1));
    }
    // The base release is not called, as it would clear both components. PlaceHandle has to follow
    // the change to input_, or the handle would stay where the drag left it.
    void PointerUp() override {
      input_.x = 0;
      PlaceHandle();
    }
  };
  OnScreenStick& left = Place<HoldsVertical>("left", {900, 300}, {200, 200});
  scene.RunFrame();
  EXPECT_EQ(left.Input(), Vec2(0, -1));
  EXPECT_EQ(left.HandleOffset(), Vec2(0, -100));
  // The press alone sets (0.5, 0.5). The release then clears only x.
  layer.PointerDown(0, {950, 350});
  layer.PointerUp(0, {950, 350});
  ExpectNear(left.Input(), {0, 0.5f}, "the vertical holds");
  ExpectNear(left.HandleOffset(), {0, 50}, "the handle follows the kept input");
}

TEST_F(OnScreenStickPointers, TwoThumbsDriveTwoSticksAtOnce) {
  OnScreenStick& left = Place<OnScreenStick>("left", {200, 200}, {200, 200});
  OnScreenStick& right = Place<OnScreenStick>("right", {1000, 200}, {200, 200});
  scene.RunFrame();

  layer.PointerDown(1, {200, 250});
  layer.PointerDown(2, {1050, 200});
  // The presses gave (0, 0.5) and (0.5, 0). Both moves change the input to a different axis, so a
  // mixed-up pointer would show in either stick.
  layer.PointerMove(1, {150, 200});
  layer.PointerMove(2, {1000, 100});
  ExpectNear(left.Input(), {-0.5f, 0}, "left follows thumb 1");
  ExpectNear(right.Input(), {0, -1}, "right follows thumb 2");

  // A third finger on the held left stick is not handed to it.
  layer.PointerDown(3, {250, 250});
  layer.PointerMove(3, {300, 300});
  EXPECT_EQ(layer.HeldBy(3), nullptr);
  ExpectNear(left.Input(), {-0.5f, 0}, "the extra finger moves nothing");
  layer.PointerUp(3, {300, 300});
  EXPECT_TRUE(left.Held());

  layer.PointerUp(1, {150, 200});
  EXPECT_EQ(left.Input(), Vec2(0, 0));
  ExpectNear(right.Input(), {0, -1}, "releasing one stick leaves the other held");
  layer.PointerMove(2, {1100, 200});
  ExpectNear(right.Input(), {1, 0}, "and it still follows its thumb");
  layer.PointerUp(2, {1100, 200});
  EXPECT_EQ(right.Input(), Vec2(0, 0));
}

TEST_F(OnScreenStickPointers, HidingAHeldStickLetsItGo) {
  SceneObject& flightScreen = canvas.AddChild("game");
  OnScreenStick& stick = Place<OnScreenStick>("stick", {300, 300}, {200, 200}, &flightScreen);
  scene.RunFrame();
  layer.PointerDown(0, {300, 300});
  layer.PointerMove(0, {400, 300});
  ASSERT_EQ(stick.Input(), Vec2(1, 0));

  // Hiding the parent is enough, and the input is cleared at once, without a further pointer event
  // or frame.
  flightScreen.SetShown(false);
  EXPECT_EQ(stick.Input(), Vec2(0, 0)) << "a stick hidden under the thumb is released";
  EXPECT_FALSE(stick.Held());

  // Shown again before the thumb moves: the old press does not come back with the screen.
  flightScreen.SetShown(true);
  layer.PointerMove(0, {300, 400});
  EXPECT_EQ(stick.Input(), Vec2(0, 0));
  EXPECT_EQ(layer.HeldBy(0), nullptr);
  layer.PointerUp(0, {300, 400});
  // The point is on the middle of the rect's top edge, which counts as inside, so the press itself
  // gives full up.
  layer.PointerDown(0, {300, 400});
  EXPECT_EQ(stick.Input(), Vec2(0, 1)) << "a new press works";
}

}  // namespace
