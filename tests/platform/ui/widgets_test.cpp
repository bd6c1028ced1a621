/*
 * Checks the widgets' screen geometry, the routing of pointers and the values that sliders and
 * input fields report. A press goes through the hit test to the topmost shown blocking element,
 * which then holds that pointer until it is released, hidden or destroyed; a click follows only
 * when the release lands on the same element. Geometry and hit tests both depend on the layer's
 * scale factor, which is set through a static call rather than on one layer. The last test runs
 * drawing walks and drags together and counts their allocations.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/interface_layer.h"
#include "platform/ui/label.h"
#include "platform/ui/on_screen_stick.h"
#include "platform/ui/slider.h"
#include "platform/ui/widget.h"
#include "support/alloc_counter.h"
#include "support/interface_fixture.h"

using platform::Button;
using platform::Image;
using platform::InputField;
using platform::InterfaceLayer;
using platform::Label;
using platform::OnScreenStick;
using platform::Rect;
using platform::SceneObject;
using platform::Slider;
using platform::Vec2;
using platform::Vec3;
using platform::Widget;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

/// A blocking element that writes down every pointer hook it gets.
class Probe : public Widget {
 public:
  // Without this the hit test would pass over the probe and no hook would be called.
  Probe() { blocksPointer = true; }
  std::vector<std::string> log;

  void OnPointerDown(Vec2 p) override { Note("down", p); }
  void OnPointerDrag(Vec2 p) override { Note("drag", p); }
  void OnPointerUp(Vec2 p) override { Note("up", p); }
  void OnClick() override { log.push_back("click"); }

 private:
  // Whole coordinates are written without decimals, so an entry reads "down 100,100" and can be
  // compared as text.
  void Note(const char* hook, Vec2 p) { log.push_back(fmt::format("{} {},{}", hook, p.x, p.y)); }
};

using WidgetGeometry = testsupport::InterfaceFixture;
using PointerRouting = testsupport::InterfaceFixture;
using SliderValue = testsupport::InterfaceFixture;
using InputFieldText = testsupport::InterfaceFixture;
using WidgetAllocations = testsupport::InterfaceFixture;

TEST_F(WidgetGeometry, ScreenRectFollowsTheParentPivotLayerScaleAndWorldScale) {
  SceneObject& panel = canvas.AddChild("panel");
  panel.SetLocalPosition({400, 300, 0});
  Image& image = Place<Image>("image", {100, 50}, {40, 20}, &panel);
  // The parent's (400, 300) plus the local (100, 50) gives (500, 350). Half of 40 x 20 taken off
  // gives the rect's corner at (480, 340).
  image.Object().SetLocalPosition({100, 50, 3});

  EXPECT_EQ(image.ScreenPosition(), Vec2(500, 350));
  EXPECT_EQ(image.ScreenRect(), (Rect{480, 340, 40, 20})) << "the centre pivot sits at the position";

  // Moving the parent moves the child; z stays where it was.
  panel.SetPosition({0, 0, 0});
  EXPECT_EQ(image.ScreenRect(), (Rect{80, 40, 40, 20}));
  // Only x and y are replaced; the z of 3 set through the local position has to survive.
  image.SetScreenPosition({200, 100});
  EXPECT_EQ(image.Object().Position(), Vec3(200, 100, 3));

  image.pivot = {0, 0};
  EXPECT_EQ(image.ScreenRect(), (Rect{200, 100, 40, 20})) << "a bottom-left pivot";
  // The pivot is the fraction of the size that lies left of and below the position: at (1, 1) the
  // whole 40 x 20 is taken off (200, 100), giving (160, 80).
  image.pivot = {1, 1};
  EXPECT_EQ(image.ScreenRect(), (Rect{160, 80, 40, 20})) << "a top-right pivot";

  // The layer's scale grows the element about its pivot but leaves positions in screen pixels.
  image.pivot = {0.5f, 0.5f};
  // The size doubles to 80 x 40 while the position stays at (200, 100), so the corner is (200 -
  // 40, 100 - 20).
  ASSERT_TRUE(InterfaceLayer::SetScaleFactor(2));
  EXPECT_EQ(image.ScreenRect(), (Rect{160, 80, 80, 40}));

  // A scaled parent scales the child's offset and its size.
  panel.SetLocalScale({0.5f, 0.5f, 1});
  image.Object().SetLocalPosition({100, 50, 0});
  EXPECT_EQ(image.ScreenPosition(), Vec2(50, 25));
  EXPECT_EQ(image.ScreenRect(), (Rect{30, 15, 40, 20}));
}

TEST_F(WidgetGeometry, ScaleFactorRefusesValuesThatAreNotPositiveAndFinite) {
  ASSERT_TRUE(InterfaceLayer::SetScaleFactor(1.5f));
  // NaN needs its own case because it fails every comparison: a check that only refused values at
  // or below zero would let it in. A refused value leaves the earlier 1.5 in force.
  for (float bad : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    EXPECT_FALSE(InterfaceLayer::SetScaleFactor(bad)) << bad;
    EXPECT_EQ(InterfaceLayer::ScaleFactor(), 1.5f) << bad;
  }
  // The screen size is in screen pixels, so the factor of 1.5 does not change it.
  EXPECT_EQ(InterfaceLayer::ScreenSize(), Vec2(1280, 720));
}

TEST_F(PointerRouting, HitTestFindsTheTopmostShownBlockingElementInDepthFirstOrder) {
  // Draw order: back, backChild, front, caption, hidden. The back's child comes before the
  // front, so the front covers it (a breadth-first order would put the child on top).
  Button& back = Place<Button>("back", {200, 200}, {200, 200});
  // A child's position is relative to its parent, so this one sits at (250, 250), right under the
  // front button.
  Button& backChild = Place<Button>("backChild", {50, 50}, {20, 20}, &back.Object());
  Button& front = Place<Button>("front", {250, 250}, {100, 100});
  Place<Label>("caption", {250, 250}, {600, 600});  // over everything, but lets the pointer through
  Button& hidden = Place<Button>("hidden", {150, 150}, {50, 50});
  hidden.Object().SetShown(false);
  // This child is not hidden itself. It must still be skipped while its parent is, and count again
  // as soon as the parent is shown.
  Button& inHiddenParent = Place<Button>("inHiddenParent", {0, 0}, {20, 20}, &hidden.Object());
  (void)backChild;
  (void)inHiddenParent;

  struct Case {
    Vec2 point;
    Widget* expected;
  };
  const Case cases[] = {
      {{150, 150}, &back},   // under the hidden button
      {{250, 250}, &front},  // over the back's child
      {{300, 300}, &front},  // the front's top-right corner counts as inside
      {{120, 280}, &back},
      {{99, 200}, nullptr},  // just left of the back
      {{500, 500}, nullptr},  // only the label is there
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InterfaceLayer::HitTest(scene, c.point), c.expected) << c.point.x << "," << c.point.y;
  }

  // The press goes where the hit test says.
  int backClicks = 0, frontClicks = 0;
  back.onClick.Join([&] { ++backClicks; });
  front.onClick.Join([&] { ++frontClicks; });
  // Back, its child, the front and the caption all cover this point, but only one of them may get
  // the click.
  layer.PointerDown(0, {250, 250});
  layer.PointerUp(0, {250, 250});
  EXPECT_EQ(frontClicks, 1);
  EXPECT_EQ(backClicks, 0);

  // Shown again, the formerly hidden button is on top.
  hidden.Object().SetShown(true);
  // The child covers 140 to 160 and its parent 125 to 175, so (150, 150) finds the child drawn
  // over the parent, and (170, 170) only the parent.
  EXPECT_EQ(InterfaceLayer::HitTest(scene, {150, 150}), &inHiddenParent);
  EXPECT_EQ(InterfaceLayer::HitTest(scene, {170, 170}), &hidden);
}

TEST_F(PointerRouting, ClickNeedsDownAndUpOnTheSameElement) {
  Button& a = Place<Button>("a", {100, 100}, {100, 100});
  Button& b = Place<Button>("b", {400, 100}, {100, 100});
  int aClicks = 0, bClicks = 0;
  a.onClick.Join([&] { ++aClicks; });
  b.onClick.Join([&] { ++bClicks; });

  struct Case {
    const char* gesture;
    Vec2 down;
    std::vector<Vec2> moves;
    Vec2 up;
    int aClicks, bClicks;
  };
  // Only where the press and the release land decides a click; the path between them does not. A
  // press on nothing claims no element, so moving onto one afterwards does not make it clickable.
  const Case cases[] = {
      {"down and up on a", {100, 100}, {}, {120, 90}, 1, 0},
      {"down on a, up on b", {100, 100}, {{400, 100}}, {400, 100}, 0, 0},
      {"down on nothing, up on a", {700, 500}, {{100, 100}}, {100, 100}, 0, 0},
      {"down on a, up outside", {100, 100}, {}, {300, 300}, 0, 0},
      {"down on a, out and back in, up on a", {100, 100}, {{700, 500}, {110, 110}}, {110, 110}, 1, 0},
  };
  for (const Case& c : cases) {
    // The listeners stay joined for the whole table, so the counts start again from zero for each
    // gesture.
    aClicks = bClicks = 0;
    layer.PointerDown(0, c.down);
    for (Vec2 move : c.moves) layer.PointerMove(0, move);
    layer.PointerUp(0, c.up);
    EXPECT_EQ(aClicks, c.aClicks) << c.gesture;
    EXPECT_EQ(bClicks, c.bClicks) << c.gesture;
    // Whatever the outcome, a gesture must leave nothing held, or the next case would start from a
    // stale press.
    EXPECT_FALSE(a.Held() || b.Held()) << c.gesture;
  }
}

TEST_F(PointerRouting, UnusableButtonIgnoresClicksButStillStopsThePointer) {
  Button& below = Place<Button>("below", {200, 200}, {200, 200});
  Button& button = Place<Button>("button", {200, 200}, {100, 100});
  int belowClicks = 0, clicks = 0;
  below.onClick.Join([&] { ++belowClicks; });
  button.onClick.Join([&] { ++clicks; });

  // The flag stops the click but not the hit test, so the button still takes the press and shields
  // what lies below. Turning it back on needs no new listener.
  button.usable = false;
  layer.PointerDown(0, {200, 200});
  layer.PointerUp(0, {200, 200});
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(belowClicks, 0) << "the click does not fall through to what is below";

  button.usable = true;
  layer.PointerDown(0, {200, 200});
  layer.PointerUp(0, {200, 200});
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(belowClicks, 0);
}

TEST_F(PointerRouting, ButtonCaptionIsItsChildLabelAndClicksOnItReachTheButton) {
  Button& button = Place<Button>("button", {200, 200}, {200, 60});
  // A button without a label below it has no caption, so callers have to expect null.
  EXPECT_EQ(button.Caption(), nullptr);
  button.Object().Add<Label>("not a caption: on the button's own object");
  // The label sits two levels down, so the search has to go deeper than the direct children.
  SceneObject& frame = button.Object().AddChild("frame");
  Label& caption = Place<Label>("caption", {0, 0}, {180, 40}, &frame);
  caption.text = "Start";
  EXPECT_EQ(button.Caption(), &caption);

  int clicks = 0;
  button.onClick.Join([&] { ++clicks; });
  // The caption covers this point too, but labels do not block the pointer, so the press reaches
  // the button behind it.
  layer.PointerDown(0, {200, 200});
  layer.PointerUp(0, {200, 200});
  EXPECT_EQ(clicks, 1);
}

TEST_F(PointerRouting, PressedElementKeepsItsDragsAndReleaseEvenOutsideItsRect) {
  Probe& pressed = Place<Probe>("pressed", {100, 100}, {100, 100});
  Probe& other = Place<Probe>("other", {500, 500}, {100, 100});

  // Pointer ids are plain keys: 7 works without any pointer 0 to 6 having been used.
  layer.PointerDown(7, {100, 100});
  EXPECT_TRUE(pressed.Held());
  EXPECT_EQ(layer.HeldBy(7), &pressed);
  layer.PointerMove(7, {500, 500});  // over the other element
  layer.PointerMove(7, {900, 50});   // over nothing
  layer.PointerMove(8, {500, 500});  // a pointer that pressed nothing drags nothing
  // The release lands on the other element, so the pressed one gets its "up" but no click, and the
  // other one gets neither.
  layer.PointerUp(7, {500, 500});

  EXPECT_THAT(pressed.log, ElementsAre("down 100,100", "drag 500,500", "drag 900,50", "up 500,500"));
  EXPECT_THAT(other.log, IsEmpty());
  EXPECT_FALSE(pressed.Held());
  EXPECT_EQ(layer.HeldBy(7), nullptr);

  // After the release the pointer drags nothing until pressed again.
  layer.PointerMove(7, {100, 100});
  layer.PointerUp(7, {100, 100});
  EXPECT_EQ(pressed.log.size(), 4u);
}

TEST_F(PointerRouting, ElementHiddenOrDestroyedWhileHeldGetsNothingMore) {
  Probe& probe = Place<Probe>("probe", {100, 100}, {100, 100});
  layer.PointerDown(0, {100, 100});
  // Hiding ends the press silently: no "up" is delivered, so an element that must tidy up cannot
  // rely on that hook here.
  probe.Object().SetShown(false);
  layer.PointerMove(0, {120, 120});
  layer.PointerUp(0, {100, 100});
  EXPECT_THAT(probe.log, ElementsAre("down 100,100"));
  EXPECT_FALSE(probe.Held());

  probe.Object().SetShown(true);
  layer.PointerDown(0, {100, 100});
  layer.PointerUp(0, {100, 100});
  // The log goes on from the first press. It also fixes the order at release: "up" comes before
  // "click".
  EXPECT_THAT(probe.log, ElementsAre("down 100,100", "down 100,100", "up 100,100", "click"));

  // Destroyed under the pointer: later events for that pointer are dropped, not delivered to
  // freed memory.
  layer.PointerDown(0, {100, 100});
  // Once the flush has run, the probe reference must not be used again, so the final check asks
  // the layer instead.
  scene.Destroy(probe.Object());
  scene.FlushDestroys();
  layer.PointerMove(0, {120, 120});
  layer.PointerUp(0, {120, 120});
  EXPECT_EQ(layer.HeldBy(0), nullptr);
}

TEST_F(PointerRouting, PressOnAPointerWhoseReleaseWasLostEndsTheEarlierPressWithoutAClick) {
  Probe& first = Place<Probe>("first", {100, 100}, {100, 100});
  Probe& second = Place<Probe>("second", {400, 100}, {100, 100});
  layer.PointerDown(0, {100, 100});
  // The same pointer goes down twice with no release between. The first element is let go before
  // the second gets its press, and its "up" carries the new press's position.
  layer.PointerDown(0, {400, 100});
  EXPECT_THAT(first.log, ElementsAre("down 100,100", "up 400,100"));
  EXPECT_FALSE(first.Held());
  EXPECT_THAT(second.log, ElementsAre("down 400,100"));
  EXPECT_EQ(layer.HeldBy(0), &second);
}

TEST_F(SliderValue, SetValueLimitsToTheRangeAndReportsOnlyChanges) {
  struct Case {
    float min, max, start, set;
    float value;
    std::vector<float> reports;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A change is judged after limiting: from 1, setting 3 is cut to 1 and reports nothing. With
  // ends 10 and -10 the range is -10 to 10, so 20 becomes 10.
  const Case cases[] = {
      {0, 1, 0.5f, 0.5f, 0.5f, {}},         // the same value: nothing to report
      {0, 1, 0.5f, 0.75f, 0.75f, {0.75f}},  // inside the range
      {0, 1, 0.5f, 3, 1, {1}},              // limited to the top
      {0, 1, 0.5f, -2, 0, {0}},             // limited to the bottom
      {0, 1, 1, 3, 1, {}},                  // limited to the value already shown
      {10, -10, 0, 20, 10, {10}},           // ends given in reverse are still a range
      {0, 1, 0.5f, nan, 0.5f, {}},          // not a number: ignored
  };
  for (const Case& c : cases) {
    Slider& slider = Place<Slider>("slider", {0, 0}, {300, 40});
    slider.min = c.min;
    slider.max = c.max;
    // The range has to be set first because the value is limited against it. The listener joins
    // only afterwards, so the starting value is not counted as a report.
    slider.SetValue(c.start);
    std::vector<float> reports;
    slider.onValueChanged.Join([&](float v) { reports.push_back(v); });
    slider.SetValue(c.set);
    EXPECT_EQ(slider.Value(), c.value) << c.start << " -> " << c.set;
    EXPECT_EQ(reports, c.reports) << c.start << " -> " << c.set;
  }
}

// Showing a value already in force (a stored setting) is no move: it is limited the same way,
// and nobody is told.
TEST_F(SliderValue, SetValueWithoutNotifyLimitsTheSameWayAndReportsNothing) {
  struct Case {
    float min, max, start, set;
    float value;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {0, 1, 0.5f, 0.75f, 0.75f}, {0, 1, 0.5f, 3, 1}, {0, 1, 0.5f, -2, 0},
      {10, -10, 0, 20, 10},       {0, 1, 0.5f, nan, 0.5f},
  };
  for (const Case& c : cases) {
    Slider& slider = Place<Slider>("slider", {0, 0}, {300, 40});
    slider.min = c.min;
    slider.max = c.max;
    slider.SetValue(c.start);
    int reports = 0;
    slider.onValueChanged.Join([&](float) { ++reports; });
    slider.SetValueWithoutNotify(c.set);
    EXPECT_EQ(slider.Value(), c.value) << c.start << " -> " << c.set;
    EXPECT_EQ(reports, 0) << c.start << " -> " << c.set;
    // A player's move afterwards is reported as ever.
    slider.SetValue(c.min);
    EXPECT_EQ(reports, slider.Value() == c.value ? 0 : 1);
  }
}

TEST_F(SliderValue, DragMapsThePointersXAcrossTheScaledRectToTheRange) {
  ASSERT_TRUE(InterfaceLayer::SetScaleFactor(2));
  // 300 wide at scale 2: the track runs from x = 100 to x = 700.
  Slider& slider = Place<Slider>("slider", {400, 100}, {300, 40});
  // The value is 10 + 10 x (x - 100) / 600, with the fraction kept within 0 to 1: x = 400 gives
  // 15, x = 250 gives 12.5, and x = 1000 stops at 20.
  slider.min = 10;
  slider.max = 20;
  slider.SetValue(12);
  std::vector<float> reports;
  slider.onValueChanged.Join([&](float v) { reports.push_back(v); });

  // The point is on the track's left edge, which still counts as a hit, and takes the value from
  // 12 to 10.
  layer.PointerDown(0, {100, 100});  // the press moves the value too
  layer.PointerMove(0, {400, 300});  // only x counts, even far above the track
  layer.PointerMove(0, {400, 90});   // unchanged: no report
  layer.PointerMove(0, {1000, 100});
  layer.PointerMove(0, {-50, 100});
  layer.PointerMove(0, {250, 100});
  layer.PointerUp(0, {250, 100});
  EXPECT_THAT(reports, ElementsAre(10, 15, 20, 10, 12.5f));
  EXPECT_FLOAT_EQ(slider.Fraction(), 0.25f);
}

TEST_F(InputFieldText, SetTextReportsEachChangeOnce) {
  InputField& field = Place<InputField>("name", {300, 300}, {300, 50});
  field.placeholder = "Your name";
  std::vector<std::string> reports;
  field.onValueChanged.Join([&](const std::string& text) {
    // Reading the field inside the listener shows that the text is stored before anyone is told.
    EXPECT_EQ(text, field.Text()) << "listeners see the field already changed";
    reports.push_back(text);
  });

  field.SetText("pilot");
  // Setting the same text again is no change and must stay silent, while clearing the field below
  // counts as one.
  field.SetText("pilot");
  field.SetText("pilot 2");
  field.SetText("");
  EXPECT_THAT(reports, ElementsAre("pilot", "pilot 2", ""));
  EXPECT_EQ(field.Text(), "");
  EXPECT_EQ(field.placeholder, "Your name");
}

TEST_F(WidgetAllocations, DrawWalksAndStickDragsAllocateNothing) {
  SceneObject& screen = canvas.AddChild("screen");
  for (int i = 0; i < 5; ++i) {
    Button& button = Place<Button>("button", {200, 100.0f + 80 * i}, {240, 60}, &screen);
    // The text is too long for a string's inner buffer, so a copy made during the walk would
    // allocate and be counted.
    Place<Label>("caption", {0, 0}, {200, 40}, &button.Object()).text = "A caption long enough to live on the heap";
  }
  Place<Image>("logo", {640, 600}, {300, 100}, &screen).picturePath = "pictures/logo.png";
  Slider& slider = Place<Slider>("slider", {640, 300}, {300, 40}, &screen);
  float lastValue = 0;
  slider.onValueChanged.Join([&](float v) { lastValue = v; });
  Place<InputField>("field", {640, 200}, {300, 50}, &screen).SetText("a name long enough to live on the heap");
  OnScreenStick& stick = Place<OnScreenStick>("stick", {1000, 200}, {200, 200}, &screen);
  // A hidden element gives the walk something to skip.
  Place<Label>("hiddenLabel", {0, 0}, {10, 10}, &screen).Object().SetShown(false);
  scene.RunFrame();

  // Reads what a drawing pass would need from each shown widget. The results are summed and
  // checked at the end, so the work cannot be dropped as unused.
  auto drawPass = [&] {
    float sum = 0;
    std::size_t characters = 0;
    InterfaceLayer::ForEachShownWidget(scene, [&](Widget& widget) {
      sum += widget.ScreenRect().x;
      if (auto* label = dynamic_cast<Label*>(&widget)) characters += label->text.size();
      if (auto* onScreen = dynamic_cast<OnScreenStick*>(&widget)) sum += onScreen->HandleScreenRect().y;
    });
    return sum + static_cast<float>(characters);
  };
  // The first presses may grow the layer's list of presses; that is not a per-frame cost.
  layer.PointerDown(0, {1000, 200});
  layer.PointerDown(1, {640, 300});
  float total = drawPass();

  const long long before = AllocationCounter::Count();
  // The moves repeat every 50 rounds and keep changing both widgets, so the stick's handle and the
  // slider's listener are exercised inside the counted stretch.
  for (int i = 0; i < 300; ++i) {
    total += drawPass();
    const float t = static_cast<float>(i % 50);
    layer.PointerMove(0, {950 + 2 * t, 160 + t});
    layer.PointerMove(1, {500 + 5 * t, 300});
  }
  // The count is taken before the checks below, so whatever the test library allocates is left
  // out.
  const long long allocations = AllocationCounter::Count() - before;

  EXPECT_EQ(allocations, 0);
  EXPECT_GT(total, 0);
  // These show that the drags really arrived; a loop that moved nothing would also allocate
  // nothing.
  EXPECT_NE(stick.Input(), Vec2(0, 0));
  EXPECT_GT(lastValue, 0);
  layer.PointerUp(0, {0, 0});
  layer.PointerUp(1, {0, 0});
}

}  // namespace
