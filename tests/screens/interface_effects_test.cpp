#include <gtest/gtest.h>

#include <string>

#include "platform/scene/frame_clock.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/scene/time.h"
#include "screens/fps_counter.h"
#include "screens/fps_display.h"
#include "screens/image_pulse.h"
#include "screens/scale_pulse.h"
#include "support/alloc_counter.h"
#include "support/interface_fixture.h"

namespace {

using platform::Image;
using platform::Label;
using platform::SceneObject;

class Effects : public testsupport::InterfaceFixture {
 protected:
  platform::FixedFrameClock& Clock() { return static_cast<platform::FixedFrameClock&>(scene.Clock()); }

  /// A label with a counter and a display on its object, as the menu's corner has.
  FpsCounter& FrameRate() {
    Label& label = Place<Label>("fps", {1240, 700}, {60, 30});
    FpsCounter& counter = label.Object().Add<FpsCounter>();
    label.Object().Add<FpsDisplay>()._averageLabel = label;
    fpsLabel = &label;
    return counter;
  }
  Label* fpsLabel = nullptr;
};

TEST_F(Effects, FrameRateRisesOverTheRingToTheTrueRate) {
  FpsCounter& counter = FrameRate();
  Clock().SetFrameSeconds(0.03125);
  struct Point {
    int frames;  // frames run in total
    int average;
    const char* shown;
  };
  const Point points[] = {{1, 0, "00"}, {30, 16, "16"}, {59, 31, "31"}, {60, 32, "32"}, {200, 32, "32"}};
  int run = 0;
  for (const Point& p : points) {
    scene.RunFrames(p.frames - run);
    run = p.frames;
    EXPECT_EQ(counter.AverageFPS(), p.average) << "after " << p.frames << " frames";
    EXPECT_EQ(fpsLabel->text, p.shown) << "after " << p.frames << " frames";
  }
}

TEST_F(Effects, AFrameRateIsTruncatedAndAShorterRingFollowsTheLastFrames) {
  FpsCounter& counter = FrameRate();
  counter._frameRange = 2;
  Clock().SetFrameSeconds(0.016);
  scene.RunFrames(2);
  EXPECT_EQ(counter.AverageFPS(), 62) << "1 / 0.016 = 62.5 counts as 62";

  // A ring size of 0 or less becomes 1: the average is then the last frame's rate.
  Clock().SetFrameSeconds(0.1);
  counter._frameRange = 0;
  scene.RunFrame();
  EXPECT_EQ(counter._frameRange, 1);
  EXPECT_EQ(counter.AverageFPS(), 10);
  EXPECT_EQ(fpsLabel->text, "10");
  Clock().SetFrameSeconds(0.25);
  scene.RunFrame();
  EXPECT_EQ(counter.AverageFPS(), 4);
  EXPECT_EQ(fpsLabel->text, "04");
}

TEST_F(Effects, AFrameOfNoLengthKeepsTheDisplayInRange) {
  FpsCounter& counter = FrameRate();
  counter._frameRange = 1;
  Clock().SetFrameSeconds(0);
  scene.RunFrame();
  EXPECT_EQ(counter.AverageFPS(), FpsCounter::kMaxFrameRate);
  EXPECT_EQ(fpsLabel->text, "99");
}

TEST_F(Effects, DisplayShowsTwoDigitsClampedToZeroToNinetyNine) {
  FrameRate();
  const FpsDisplay& display = *fpsLabel->Object().Get<FpsDisplay>();
  struct Case {
    int fps;
    const char* text;
  };
  const Case cases[] = {{120, "99"}, {99, "99"}, {42, "42"}, {10, "10"}, {7, "07"}, {0, "00"}, {-3, "00"}};
  for (const Case& c : cases) {
    display.Display(*fpsLabel, c.fps);
    EXPECT_EQ(fpsLabel->text, c.text) << c.fps;
  }
}

TEST_F(Effects, ImagePulseFadesFromFullToAboutATenthAndBackOnRealTime) {
  Image& image = Place<Image>("image", {100, 100}, {50, 50});
  image.color = {1, 0, 0, 1};
  ImagePulse& pulse = image.Object().Add<ImagePulse>();
  scene.RunFrame();
  // The start turns the image white; the first frame already moves the alpha down.
  EXPECT_EQ(image.color.r, 1);
  EXPECT_EQ(image.color.g, 1);
  EXPECT_EQ(image.color.b, 1);
  EXPECT_FLOAT_EQ(image.color.a, 1 - 1.5f / 60);
  EXPECT_FLOAT_EQ(pulse.TargetAlpha(), 0.1f);

  // Follow it through two turning points with the game frozen: real time drives it.
  platform::Time::SetScale(0);
  float lowest = 1, previous = image.color.a;
  int frames = 0;
  while (image.color.a <= previous && frames < 1000) {
    previous = image.color.a;
    lowest = std::min(lowest, previous);
    scene.RunFrame();
    ++frames;
  }
  // It turns on the first frame that starts below 0.11, and overshoots by at most one step.
  EXPECT_LT(lowest, 0.11f);
  EXPECT_GT(lowest, 0.1f - 1.5f / 60);
  EXPECT_FLOAT_EQ(pulse.TargetAlpha(), 1);
  EXPECT_NEAR(frames, (1 - 0.1) / (1.5 / 60), 2) << "about 0.6 s down";

  float highest = 0;
  previous = image.color.a;
  while (image.color.a >= previous && frames < 2000) {
    previous = image.color.a;
    highest = std::max(highest, previous);
    scene.RunFrame();
    ++frames;
  }
  EXPECT_GT(highest, 0.99f);
  EXPECT_LT(highest, 1 + 1.5f / 60);
  EXPECT_FLOAT_EQ(pulse.TargetAlpha(), 0.1f);
}

TEST_F(Effects, ScalePulseGrowsAndShrinksOnGameTime) {
  SceneObject& element = Place<Image>("element", {100, 100}, {50, 50}).Object();
  element.Add<ScalePulse>();
  scene.RunFrame();  // the start; the first frame grows by one step already
  EXPECT_FLOAT_EQ(element.LocalScale().x, 1 + 0.5f / 60);

  // Up to 1.2 in about 0.4 s, then down to 0.8 in about 0.8 s.
  int frames = 1;
  while (element.Get<ScalePulse>()->Delta().x > 0 && frames < 1000) {
    scene.RunFrame();
    ++frames;
  }
  EXPECT_NEAR(frames, 0.4 * 60, 1);
  EXPECT_GE(element.LocalScale().x, 1.2f);
  EXPECT_LT(element.LocalScale().x, 1.2f + 0.5f / 60 + 1e-5f);
  const int turned = frames;
  while (element.Get<ScalePulse>()->Delta().x < 0 && frames < 2000) {
    scene.RunFrame();
    ++frames;
  }
  EXPECT_NEAR(frames - turned, 0.8 * 60, 2);
  EXPECT_LE(element.LocalScale().x, 0.8f);
  EXPECT_EQ(element.LocalScale().z, 1);
  EXPECT_FLOAT_EQ(element.LocalScale().y, element.LocalScale().x);

  // Frozen, it stands still; twice the time scale, twice the speed.
  const float x = element.LocalScale().x;
  platform::Time::SetScale(0);
  scene.RunFrames(30);
  EXPECT_EQ(element.LocalScale().x, x);
  platform::Time::SetScale(2);
  scene.RunFrame();
  EXPECT_FLOAT_EQ(element.LocalScale().x, x + 2 * 0.5f / 60);
}

TEST_F(Effects, ShowingAScalePulseAgainResetsTheScaleButKeepsTheDirection) {
  SceneObject& element = Place<Image>("element", {100, 100}, {50, 50}).Object();
  element.Add<ScalePulse>();
  scene.RunFrames(30);  // past 1.2: shrinking
  ASSERT_LT(element.Get<ScalePulse>()->Delta().x, 0);
  element.SetShown(false);
  element.SetShown(true);
  EXPECT_EQ(element.LocalScale(), platform::Vec3(1, 1, 1));
  scene.RunFrame();
  EXPECT_FLOAT_EQ(element.LocalScale().x, 1 - 0.5f / 60) << "still shrinking";
}

TEST_F(Effects, FrameRateLabelAndEffectsAllocateNothingPerFrame) {
  FrameRate();
  Place<Image>("pulse", {100, 100}, {50, 50}).Object().Add<ImagePulse>();
  Place<Image>("grow", {300, 100}, {50, 50}).Object().Add<ScalePulse>();
  Clock().SetFrameSeconds(0.02);
  scene.RunFrames(100);  // the ring is made
  ASSERT_EQ(fpsLabel->text, "50");
  const long long before = AllocationCounter::Count();
  for (int i = 0; i < 50; ++i) {
    Clock().SetFrameSeconds(i % 2 ? 0.02 : 0.1);  // every frame a different text
    scene.RunFrame();
  }
  EXPECT_EQ(AllocationCounter::Count(), before);
  EXPECT_NE(fpsLabel->text, "50") << "the label did change";
}

}  // namespace
