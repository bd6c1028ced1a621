// The interface drawn over the view: the figures a plain image fills.

#include "render/widget_drawer.h"

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "support/alloc_counter.h"
#include "render/screenshot.h"
#include "support/interface_fixture.h"
#include "support/offscreen_window.h"

namespace {

using platform::Vec2;
using platform::Vec3;

// Side of the square window, of the viewport and of the interface's screen. Keeping the three
// equal makes one interface unit one pixel, so a widget placed at (100, 100) is centred in the
// picture and can be sampled there.
constexpr int kSize = 200;

// Draws widgets into an offscreen window and checks single pixels read back from it. The window
// and the drawer are made once for the suite, since both are costly to set up, while each test
// places its own widgets in the scene from the base fixture. Without a window the tests are
// skipped; with a window but no working drawer they fail.
class WidgetDrawerTest : public testsupport::InterfaceFixture {
 protected:
  static void SetUpTestSuite() {
    window_.Open(kSize, kSize);
    if (!window_.Get()) return;
    drawer_ = std::make_unique<render::WidgetDrawer>();
    if (!drawer_->Init(render::WidgetDrawer::DefaultFont())) drawer_.reset();
  }
  static void TearDownTestSuite() {
    // The drawer goes before the window, while the OpenGL context its resources belong to still
    // exists.
    drawer_.reset();
    window_.Close();
  }
  void SetUp() override {
    if (!window_.Get()) GTEST_SKIP() << "no OpenGL window on the offscreen video driver (see the log)";
    ASSERT_NE(drawer_, nullptr);
    platform::Screen::SetSize(kSize, kSize);
  }

  /// The interface over black; pixel (x, y) from the bottom left, as widgets are placed.
  struct Frame {
    std::vector<std::uint8_t> rgba;  // top row first
    // Turns y over, because the rows are stored from the top: (15, 40) is in row 199 - 40 = 159
    // and starts at byte (159 * 200 + 15) * 4 = 127260. Fractions are cut off, and both
    // coordinates must lie from 0 to 199.
    Vec3 At(float x, float y) const {
      const std::size_t row = static_cast<std::size_t>(kSize - 1 - static_cast<int>(y));
      const std::size_t i = (row * kSize + static_cast<std::size_t>(x)) * 4;
      return Vec3(rgba[i], rgba[i + 1], rgba[i + 2]) / 255.0f;
    }
  };
  // Clears to black first, so any light in the frame comes from the interface. The pixels are
  // copied out, so two frames can be compared after both are drawn.
  Frame Draw() {
    glViewport(0, 0, kSize, kSize);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    drawer_->Draw(scene, kSize, kSize);
    return Frame{render::ReadPixels(kSize, kSize)};
  }

  static inline testsupport::SuiteWindow window_;
  static inline std::unique_ptr<render::WidgetDrawer> drawer_;
};

// The three channels add up to at most 3. The star's colour gives 1.94 and counts as lit; black
// gives 0 and the dark blue panels 0.6, so only the text counts on them.
bool Lit(const Vec3& c) { return c.x + c.y + c.z > 1.0f; }

TEST_F(WidgetDrawerTest, AStarImageFillsAFivePointedStarInItsColourAndNotItsWholeSquare) {
  platform::Image& image = Place<platform::Image>("Star", {100, 100}, {80, 80});
  image.color = {1, 0.92f, 0.015f, 1};
  const Vec2 c(100, 100);
  const float r = 40;
  // Angles run anticlockwise from the right, with y up: at(90, 34) is (100, 134), near the top
  // point.
  const auto at = [&](float degrees, float radius) {
    const float a = degrees * platform::math::kDegToRad;
    return c + Vec2(std::cos(a), std::sin(a)) * radius;
  };
  struct Spot {
    const char* what;
    Vec2 point;
    bool star;
  };
  const Spot spots[] = {
      {"the middle", c, true},
      {"the top point", at(90, 0.85f * r), true},
      {"the upper right point", at(18, 0.85f * r), true},
      {"the lower left point", at(234, 0.85f * r), true},
      {"between the top and upper right points", at(54, 0.75f * r), false},
      {"between the two lower points", at(270, 0.7f * r), false},
      {"the square's top right corner", c + Vec2(0.95f * r, 0.95f * r), false},
      {"the square's bottom left corner", c - Vec2(0.95f * r, 0.95f * r), false},
  };
  // The plain square comes first, to show that every spot lies inside the widget and lights up. A
  // dark spot in the second frame is then due to the star's form alone.
  const Frame square = Draw();
  for (const Spot& spot : spots) {
    EXPECT_TRUE(Lit(square.At(spot.point.x, spot.point.y))) << "a square fills " << spot.what;
  }

  image.form = platform::Image::Form::Star;
  const Frame star = Draw();
  for (const Spot& spot : spots) {
    const Vec3 pixel = star.At(spot.point.x, spot.point.y);
    EXPECT_EQ(Lit(pixel), spot.star) << spot.what;
    if (spot.star) {
      EXPECT_NEAR(pixel.y, 0.92f, 0.03f) << spot.what << ": in the image's own colour";
    }
  }
}

// Panels and the texts on them, one after the other: every fill lies under every text, so the
// whole interface takes two draws (the fills', the texts'), and each text shows on its panel.
TEST_F(WidgetDrawerTest, FillsAndTextsTakeADrawEachAndEveryTextShowsOnItsPanel) {
  // Panel and text are created in turn, so drawing strictly in that order would switch between
  // fills and texts at each widget. The panels are 50 high and 60 apart and do not overlap.
  for (const float y : {40.0f, 100.0f, 160.0f}) {
    platform::Image& panel = Place<platform::Image>("Panel", {100, y}, {180, 50});
    panel.color = {0.1f, 0.1f, 0.4f, 1};
    platform::Label& label = Place<platform::Label>("Text", {100, y}, {180, 50});
    label.text = "MMMM";
    label.fontSize = 40;
  }
  const Frame frame = Draw();
  EXPECT_EQ(drawer_->DrawCount(), 2);
  for (const float y : {40.0f, 100.0f, 160.0f}) {
    EXPECT_NEAR(frame.At(15, y).z, 0.4f, 0.02f) << "the panel beside the text at " << y;
    int lit = 0;
    // Takes 120 pixels along the middle of the text. More than 10 lit ones are enough, as there
    // are gaps in and between the letters.
    for (float x = 40; x < 160; x += 1) lit += Lit(frame.At(x, y)) ? 1 : 0;
    EXPECT_GT(lit, 10) << "the text over the panel at " << y;
  }
}

// A panel opened over a screen (the rates over the options) hides the screen's texts and
// buttons under it, though fills are otherwise drawn under every text.
TEST_F(WidgetDrawerTest, AnOpaquePanelOverAScreenCoversItsTextsAndButtons) {
  platform::Label& label = Place<platform::Label>("Text", {100, 140}, {180, 50});
  label.text = "MMMM";
  label.fontSize = 40;
  Place<platform::Button>("Btn", {100, 60}, {160, 50});
  // Placed last and as large as the whole frame, with alpha 1, so nothing under it may show
  // through.
  platform::Image& panel = Place<platform::Image>("Panel", {100, 100}, {200, 200});
  panel.color = {0.1f, 0.1f, 0.4f, 1};
  const Frame frame = Draw();
  // The rows run through the middle of the button and of the text, where either would show first.
  for (float y : {60.0f, 140.0f}) {
    for (float x = 30; x < 170; x += 5) {
      const Vec3 pixel = frame.At(x, y);
      ASSERT_NEAR(pixel.z, 0.4f, 0.02f) << x << "," << y << ": the panel, not what lies under it";
      ASSERT_NEAR(pixel.x, 0.1f, 0.02f) << x << "," << y;
    }
  }
}

TEST_F(WidgetDrawerTest, AnOutlineRingsTheImageWithoutCoveringIt) {
  platform::Image& image = Place<platform::Image>("Prop", {100, 100}, {60, 60});
  image.color = {1, 1, 1, 0.4f};
  const Frame plain = Draw();
  image.outline = {1, 0, 0, 1};
  image.outlineWidth = 3;
  const Frame ringed = Draw();
  // The image covers pixels 70 to 129 each way. Three of the points are just inside its edge and x
  // = 130 is just outside, so the ring has to lie on both sides of the edge.
  for (const Vec2 edge : {Vec2(70, 100), Vec2(130, 100), Vec2(100, 70), Vec2(100, 129)}) {
    const Vec3 pixel = ringed.At(edge.x, edge.y);
    // White at alpha 0.4 over black gives 0.4 in each channel. Red above 0.8 can therefore only
    // come from the outline, while green stays at 0.4 or less.
    EXPECT_GT(pixel.x, 0.8f) << edge.x << "," << edge.y;
    EXPECT_LT(pixel.y, 0.45f) << edge.x << "," << edge.y;
  }
  // Compared exactly: the outline must not change these pixels at all.
  EXPECT_EQ(ringed.At(100, 100), plain.At(100, 100)) << "the inside keeps its colour";
  EXPECT_EQ(ringed.At(100, 20), plain.At(100, 20)) << "and the outside";
}

TEST_F(WidgetDrawerTest, SteadyFramesAllocateNothing) {
  Place<platform::Image>("Star", {60, 60}, {60, 60}).form = platform::Image::Form::Star;
  Place<platform::Image>("Ringed", {140, 60}, {40, 40}).outline = {1, 1, 1, 1};
  platform::Label& label = Place<platform::Label>("Label", {100, 150}, {180, 40});
  label.text = "00:12:34";
  // The first frames may allocate while the drawer's storage grows.
  for (int i = 0; i < 3; ++i) Draw();
  const long long before = AllocationCounter::Count();
  // Calls the drawer directly, because the fixture's Draw reads the pixels into a new vector and
  // would itself allocate.
  for (int i = 0; i < 20; ++i) drawer_->Draw(scene, kSize, kSize);
  EXPECT_EQ(AllocationCounter::Count(), before);
  // OpenGL keeps an error until it is asked for, so this one check also covers the calls made
  // earlier.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
