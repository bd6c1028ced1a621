/*
 * Runs one frame of a canvas at several window sizes and checks that the fit scale and a corner
 * label's rectangle keep the layout whole and centred.
 */
#include "screens/canvas_layout.h"

#include <gtest/gtest.h>

#include "platform/ui/label.h"
#include "platform/scene/scene.h"
#include "platform/core/screen.h"

namespace {

TEST(CanvasLayout, CentresAndScalesTheScreensSoTheWholeLayoutFitsTheWindow) {
  struct Case {
    int width, height;
    float scale;
  };
  // The scale is the smaller of width / 1280 and height / 720: 1024 x 768 gives 0.8 against 1.067,
  // so 0.8.
  const Case cases[] = {{1280, 720, 1.0f}, {1920, 1080, 1.5f}, {1024, 768, 0.8f}, {800, 600, 0.625f}, {640, 720, 0.5f}};
  const int oldWidth = platform::Screen::Width(), oldHeight = platform::Screen::Height();
  for (const Case& c : cases) {
    platform::Screen::SetSize(c.width, c.height);
    platform::Scene scene(std::make_unique<platform::FixedFrameClock>());
    platform::SceneObject& canvas = scene.Create("Canvas");
    canvas.Add<CanvasLayout>();
    platform::SceneObject& screen = canvas.AddChild("screen");
    screen.SetLocalPosition({640, 360, 0});
    // A label in the design's top-right corner.
    platform::SceneObject& corner = screen.AddChild("corner");
    corner.SetLocalPosition({600, 320, 0});
    platform::Label& label = corner.Add<platform::Label>("x");
    label.size = {80, 80};
    scene.RunFrame();

    EXPECT_FLOAT_EQ(CanvasLayout::FitScale(), c.scale) << c.width << "x" << c.height;
    const platform::Rect r = label.ScreenRect();
    // The label's right edge lies 600 + 80 / 2 = 640 units from the centre; at 800 x 600 that is
    // 400 + 640 * 0.625 = 800.
    EXPECT_NEAR(r.x + r.width, c.width * 0.5f + 640 * c.scale, 0.01f);
    EXPECT_LE(r.x + r.width, c.width + 0.01f) << "the corner stays on screen";
    EXPECT_LE(r.y + r.height, c.height + 0.01f);
    EXPECT_NEAR(r.width, 80 * c.scale, 0.01f);
  }
  // The size is static state, so it is put back for later tests.
  platform::Screen::SetSize(oldWidth, oldHeight);
}

}  // namespace
