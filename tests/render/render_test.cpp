/*
 * Checks the renderer and the SDL window behind it by drawing small scenes offscreen and reading
 * the pixels back. A rendering case fills its own scene, draws it through the shared renderer into
 * an RGBA copy of the frame, and compares pixels with the projection of the same world points or
 * with an earlier frame. The window and renderer are static and live for one suite, while scene
 * and camera are built anew for each test. The window cases open windows of their own and cover
 * context, events, resizing and failure. Without an OpenGL window the drawing cases skip instead
 * of failing.
 */
#include <gtest/gtest.h>

#include <epoxy/gl.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/window.h"
#include "support/offscreen_window.h"
#include "support/temp_folder.h"
#include "platform/scene/camera.h"
#include "platform/core/log.h"
#include "platform/scene/scene.h"
#include "platform/core/screen.h"
#include "platform/scene/shape.h"
#include "render/batch_stream.h"
#include "render/renderer.h"
#include "render/visible_set.h"
#include "render/screenshot.h"
#include "support/alloc_counter.h"

namespace {

using platform::Color;
using platform::Shape;
using platform::Vec3;
using Kind = platform::Shape::Kind;

// The pixel helpers below use these as row length and row count, so a frame must be read back at
// exactly this size for its indices to hold.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

using testsupport::ScopedScreenSize;
using testsupport::ScopedVideoDriver;

// Adds the default size to the support function of the same name, so a case that does not care
// about size can leave it out.
app::Window::Options SmallWindow(int width = kWidth, int height = kHeight) {
  return testsupport::SmallWindow(width, height);
}

/// A frame read back, top row first.
struct Image {
  // Four bytes a pixel with no padding between rows: 320 * 240 * 4 = 307200 bytes.
  std::vector<std::uint8_t> bytes;

  // Scales the channels to 0..1 and drops alpha. The centre pixel (160, 120) starts at byte (120 *
  // 320 + 160) * 4 = 154240. There is no range check: an x of 320 would read the first pixel of
  // the next row.
  Vec3 At(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 4;
    return Vec3(bytes[i], bytes[i + 1], bytes[i + 2]) / 255.0f;
  }
  /// Mean colour of a row.
  Vec3 Row(int y) const {
    Vec3 sum(0);
    for (int x = 0; x < kWidth; ++x) sum += At(x, y);
    return sum / static_cast<float>(kWidth);
  }
  Vec3 Column(int x) const {
    Vec3 sum(0);
    for (int y = 0; y < kHeight; ++y) sum += At(x, y);
    return sum / static_cast<float>(kHeight);
  }
};

// Pixel colours are Vec3: x, y, z hold red, green, blue.
float Blueness(const Vec3& c) { return c.z - c.x; }
// Asks for a lead of 0.2 over both other channels as well as a minimum, so pale or grey pixels
// fail however bright they are. A shaded bar of (0.3, 0.05, 0.03) still passes, while a white (1,
// 1, 1) does not.
bool IsRed(const Vec3& c) { return c.x > 0.25f && c.x > c.y + 0.2f && c.x > c.z + 0.2f; }
bool IsGreen(const Vec3& c) { return c.y > 0.25f && c.y > c.x + 0.2f && c.y > c.z + 0.2f; }
float Distance(const Vec3& a, const Vec3& b) { return glm::length(a - b); }

/// One window and renderer for every case: a GL context is slow to make under llvmpipe.
class RenderTest : public testing::Test {
 protected:
  // The renderer needs a current GL context, so it is built only once the window is open. The
  // parameterised fixtures inherit this function, so the same statics are opened and closed again
  // for each of their suites.
  static void SetUpTestSuite() {
    window_.Open(kWidth, kHeight);
    if (window_.Get()) renderer_ = render::Renderer::Create();
  }
  // The renderer goes first, while the context that owns its GL objects still exists.
  static void TearDownTestSuite() {
    renderer_.reset();
    window_.Close();
  }

  // Skips when there is no window but fails when there is a window and no renderer, since only the
  // second is a rendering fault. The camera ends up at height 1 looking along +z, so a shape at
  // (0, 1, z) lies in the middle of the view.
  void SetUp() override {
    if (!window_.Get()) GTEST_SKIP() << "no OpenGL window on the offscreen video driver (see the log)";
    ASSERT_NE(renderer_, nullptr) << "the renderer did not build (see the log)";
    ASSERT_EQ(window_.Get()->Width(), kWidth);
    ASSERT_EQ(window_.Get()->Height(), kHeight);
    auto& eye = scene_.Create("Eye");
    eye.SetPosition({0, 1, 0});
    camera_ = &eye.Add<platform::Camera>();
    camera_->SetPixelSize(kWidth, kHeight);
  }

  // The position is set in world space, also for a shape with a parent. The returned reference
  // lets a case set thickness, softness or unlit before drawing.
  Shape& AddShape(const std::string& name, Kind kind, const Vec3& position, const Vec3& size,
                  const Color& color, platform::SceneObject* parent = nullptr) {
    auto& object = scene_.Create(name, parent);
    object.SetPosition(position);
    return object.Add<Shape>(kind, size, color);
  }

  // Reads the frame back at once, so the image stays valid as a plain copy after later draws. The
  // GL error check covers whatever was raised since the last check, not the render call alone.
  Image Draw() {
    renderer_->Render(scene_, *camera_, kWidth, kHeight);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return Image{render::ReadPixels(kWidth, kHeight)};
  }

  /// Where the camera says a world point lands, in pixels from the top left.
  glm::vec2 ToPixel(const Vec3& world) const {
    // Screen points count y from the bottom while images count rows from the top, hence the flip:
    // a point 180 up lands on row 240 - 180 = 60.
    const Vec3 p = camera_->WorldToScreenPoint(world);
    return {p.x, kHeight - p.y};
  }

  static inline testsupport::SuiteWindow window_;
  static inline std::unique_ptr<render::Renderer> renderer_;
  platform::Scene scene_;
  platform::Camera* camera_ = nullptr;
};

// Compares row averages, which cancel small differences along a row. It then rolls the camera by
// 90 degrees, where a sky tied to the screen instead of the world would still be bluer in the top
// row.
TEST_F(RenderTest, EmptySceneShowsASkyBluerOverheadThanAtTheHorizonThatStaysLevelWhenBanking) {
  const Image level = Draw();
  const Vec3 top = level.Row(0);
  const Vec3 horizon = level.Row(kHeight / 2);
  EXPECT_GT(Blueness(top), Blueness(horizon) + 0.15f) << "top " << top.z << " horizon " << horizon.z;
  EXPECT_GT(horizon.x + horizon.y + horizon.z, 1.5f) << "the horizon is pale";
  // Not one flat colour: the rows differ by more than rounding.
  float variance = 0;
  Vec3 mean(0);
  for (int y = 0; y < kHeight; ++y) mean += level.Row(y);
  mean /= static_cast<float>(kHeight);
  for (int y = 0; y < kHeight; ++y) variance += glm::dot(level.Row(y) - mean, level.Row(y) - mean);
  EXPECT_GT(variance / kHeight, 0.002f);
  EXPECT_EQ(renderer_->LastFrame().ShapeInstanceCount(), 0u);
  EXPECT_EQ(renderer_->DrawCount(), 1) << "the sky alone";

  // Banked on its side, the camera sees the sky's blue at a side of the screen, not at the top.
  camera_->Object().SetLocalEulerAngles({0, 0, 90});
  // Turns the world's up direction into view space. After the roll it lies along x, and its sign
  // tells which border column, 0 or 319, faces the upper sky, so the test does not depend on the
  // direction of the roll.
  const Vec3 upInView = glm::mat3(camera_->ViewMatrix()) * Vec3(0, 1, 0);
  const int skySide = upInView.x > 0 ? kWidth - 1 : 0;
  ASSERT_GT(std::abs(upInView.x), 0.99f);
  const Image banked = Draw();
  EXPECT_GT(Blueness(banked.Column(skySide)), Blueness(banked.Column(kWidth / 2)) + 0.15f);
  // Lying on its side, the view has the same spread of sky heights in its first and last rows, so
  // their averages must agree.
  EXPECT_NEAR(Blueness(banked.Row(0)), Blueness(banked.Row(kHeight - 1)), 0.02f);
}

// The sky is drawn only above where the ground hides it: between the ground's far edge and the
// horizon the frame is the sky's, as it is without the ground, with nothing of an earlier frame.
TEST_F(RenderTest, BeyondTheGroundsEdgeTheSkyShowsAsItDoesWithoutTheGround) {
  // The ground reaches z = 10, two metres ahead of this camera and one below it, so its far edge
  // is about 26.6 degrees under the horizon. With the camera pitched down by 20 degrees, that edge
  // falls some 6.6 degrees below the centre of the view.
  camera_->Object().SetPosition({0, 1, 8});
  camera_->Object().SetLocalEulerAngles({20, 0, 0});
  Shape& ground = AddShape("Ground", Kind::Ground, {0, 0, 0}, {20, 0, 20}, {0.35f, 0.55f, 0.3f, 1});
  ground.Object().SetShown(false);
  const Image sky = Draw();
  // A red wall filling the view, then gone: what the sky leaves out would stay red.
  Shape& wall = AddShape("Wall", Kind::Box, {0, 1, 11}, {60, 60, 1}, {0.9f, 0.1f, 0.1f, 1});
  // Proves that the wall really covered the view. Otherwise a stale pixel could not show up as red
  // later on.
  ASSERT_TRUE(IsRed(Draw().At(kWidth / 2, kHeight / 2)));
  wall.Object().SetShown(false);
  ground.Object().SetShown(true);
  const Image frame = Draw();

  // A point at the camera's own height projects onto the horizon line.
  const int horizon = static_cast<int>(ToPixel({0, 1, 1e5f}).y);
  const int edge = static_cast<int>(ToPixel({0, 0, 10}).y);
  ASSERT_GT(edge - horizon, 20) << "a band of sky below the horizon is in view";
  ASSERT_LT(edge, kHeight - 20) << "and the ground under it";
  // Two rows are left out at each end, where rounding could put a pixel on the other side of the
  // line. The lower limit of 0 matters when the horizon lies above the picture, since a negative
  // row would index outside the frame.
  for (int y = std::max(horizon + 2, 0); y < edge - 2; ++y) {
    ASSERT_LT(Distance(frame.At(kWidth / 2, y), sky.At(kWidth / 2, y)), 0.02f) << "row " << y;
  }
  EXPECT_GT(Distance(frame.At(kWidth / 2, edge + 10), sky.At(kWidth / 2, edge + 10)), 0.1f) << "the ground";
}

TEST_F(RenderTest, TheSunShinesWhereItsDirectionLiesAndItsGlowFadesAway) {
  const Vec3 sun = glm::normalize(renderer_->GetLighting().sunDirection);
  // Looking at the sun, then with the sun just off the left of the view.
  camera_->Object().SetRotation(glm::quatLookAtLH(sun, Vec3(0, 0, 1)));
  const Image facing = Draw();
  const auto brightness = [](const Vec3& c) { return c.x + c.y + c.z; };
  const Vec3 centre = facing.At(kWidth / 2, kHeight / 2);
  // The sum of three channels is at most 3, so 2.9 leaves an average shortfall of about 0.03 for
  // each.
  EXPECT_GT(brightness(centre), 2.9f) << "the disc is near white";
  for (const auto& [x, y] : {std::pair{kWidth / 2, 5}, {5, kHeight / 2}, {kWidth - 5, kHeight / 2}}) {
    EXPECT_GT(brightness(centre), brightness(facing.At(x, y)) + 0.3f) << x << "," << y;
  }
  // Nearer the sun is brighter: the glow falls off from the disc.
  EXPECT_GT(brightness(facing.At(kWidth / 2 + 40, kHeight / 2)), brightness(facing.At(kWidth / 2 + 140, kHeight / 2)));

  // The extra yaw is multiplied on the right, so it turns the camera about its own up axis.
  // Turning right moves the sun out to the left, and the left border must then be the brighter
  // one.
  camera_->Object().SetRotation(glm::quatLookAtLH(sun, Vec3(0, 1, 0)) * platform::math::Euler(0, 40, 0));
  const Image beside = Draw();
  EXPECT_GT(brightness(beside.At(2, kHeight / 2)), brightness(beside.At(kWidth - 3, kHeight / 2)) + 0.05f)
      << "the glow reaches into the view from the sun's side";
}

TEST_F(RenderTest, GateStraightAheadFramesTheCentreAndShowsWhatIsBehindThroughItsHole) {
  AddShape("Ground", Kind::Ground, {0, 0, 0}, {400, 0, 400}, {0.35f, 0.55f, 0.3f, 1});
  const Image before = Draw();

  Shape& gate = AddShape("Gate", Kind::GateFrame, {0, 1, 6}, {2, 2, 0.2f}, {0.9f, 0.15f, 0.1f, 1});
  // Bars 0.3 thick on a 2 by 2 gate run from 0.7 to 1 off its centre, so their middles lie at
  // 0.85. With the centre at height 1 that gives x = -0.85 and 0.85, and heights 1.85 and 0.15.
  gate.thickness = 0.3f;
  const Image after = Draw();
  EXPECT_EQ(renderer_->LastFrame().ShapeInstanceCount(), 5u) << "the ground and four bars";
  // The four bars count as separate instances but share one draw call, so an extra draw here means
  // that the batching broke.
  EXPECT_EQ(renderer_->DrawCount(), 3) << "one draw for the bars, one for the ground, one for the sky";

  // The middle of each bar, in the gate's plane.
  const Vec3 bars[] = {{-0.85f, 1, 6}, {0.85f, 1, 6}, {0, 1.85f, 6}, {0, 0.15f, 6}};
  for (const Vec3& bar : bars) {
    const glm::vec2 p = ToPixel(bar);
    const Vec3 c = after.At(static_cast<int>(p.x), static_cast<int>(p.y));
    EXPECT_TRUE(IsRed(c)) << "bar at " << bar.x << "," << bar.y << ": " << c.x << " " << c.y << " " << c.z;
  }
  const int cx = kWidth / 2;
  const int cy = kHeight / 2;
  const glm::vec2 centre = ToPixel({0, 1, 6});
  ASSERT_NEAR(centre.x, cx, 1);
  ASSERT_NEAR(centre.y, cy, 1);
  // Compared with the frame drawn before the gate existed, so any change in the hole fails, not
  // only a red one.
  EXPECT_LT(Distance(after.At(cx, cy), before.At(cx, cy)), 0.01f) << "the hole shows the scene behind";
  EXPECT_FALSE(IsRed(after.At(cx, cy)));
}

// One shape, the place it is put, and the side of the view its pixels must fall on. The side check
// is independent of the camera's projection, so a mirrored picture fails even if the projection
// were mirrored along with it.
struct PlacementCase {
  const char* name;
  Kind kind;
  Vec3 position;
  Vec3 size;
  int side;  // expected screen side of the centroid: +1 right / below, -1 left / above, 0 centre
  // Chooses the axis that side refers to: x when true, y when false. Rows grow downwards, so a
  // shape above the centre has side -1.
  bool horizontal;
};

// GoogleTest finds this overload by argument type and prints the name in failure messages instead
// of the struct's raw bytes.
void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

class ShapePlacementTest : public RenderTest, public testing::WithParamInterface<PlacementCase> {};

// Finds the shape by colour alone, averages the positions of its green pixels and compares that
// centroid with the projected centre. It works for the gate too, because its hole is symmetric
// about the centre.
TEST_P(ShapePlacementTest, ShapeIsDrawnWhereTheCameraSeesIt) {
  const PlacementCase& c = GetParam();
  Shape& shape = AddShape(c.name, c.kind, c.position, c.size, {0.1f, 0.8f, 0.15f, 1});
  shape.thickness = 0.3f;
  const Image image = Draw();

  double sumX = 0;
  double sumY = 0;
  int count = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (!IsGreen(image.At(x, y))) continue;
      // Half a pixel is added because a pixel's middle, not its corner, stands for its position.
      sumX += x + 0.5;
      sumY += y + 0.5;
      ++count;
    }
  }
  // Also guards the division below against a count of zero.
  ASSERT_GT(count, 50) << "the shape is on screen";
  const glm::vec2 centroid(sumX / count, sumY / count);
  const glm::vec2 expected = ToPixel(c.position);
  // A box off the axis shows one of its side faces as well, which pulls the centroid a little away
  // from the projected centre, so the match is only within some pixels.
  EXPECT_NEAR(centroid.x, expected.x, 8);
  EXPECT_NEAR(centroid.y, expected.y, 8);
  // For SphereAbove the centroid's row is less than 120, so this is negative, and multiplying by
  // side -1 makes it positive for the check.
  const float along = c.horizontal ? centroid.x - kWidth / 2.0f : centroid.y - kHeight / 2.0f;
  if (c.side != 0) {
    EXPECT_GT(along * static_cast<float>(c.side), 20) << "off centre, on the expected side";
  } else {
    EXPECT_LT(std::abs(along), 2);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ShapePlacementTest,
    testing::Values(PlacementCase{"BoxRight", Kind::Box, {2, 1, 6}, {1, 1, 1}, +1, true},
                    PlacementCase{"BoxLeft", Kind::Box, {-2, 1, 6}, {1, 1, 1}, -1, true},
                    PlacementCase{"SphereAbove", Kind::Sphere, {0, 2.5f, 6}, {1, 1, 1}, -1, false},
                    PlacementCase{"CylinderBelow", Kind::Cylinder, {0, -0.5f, 6}, {0.8f, 1, 0.8f}, +1, false},
                    PlacementCase{"GateRightOfAxis", Kind::GateFrame, {2.5f, 1, 8}, {2, 2, 0.2f}, +1, true},
                    PlacementCase{"BoxAhead", Kind::Box, {0, 1, 6}, {1, 1, 1}, 0, true}),
    [](const testing::TestParamInfo<PlacementCase>& c) { return std::string(c.param.name); });

// Covers both ways of being hidden: the red box by its own flag, and the red sphere only through
// its parent. The green box stays visible, so an empty frame cannot pass.
TEST_F(RenderTest, HiddenShapesAndShapesUnderHiddenParentsAreNotDrawn) {
  auto& holder = scene_.Create("Holder");
  AddShape("Shown", Kind::Box, {-1.5f, 1, 6}, {1, 1, 1}, {0.1f, 0.8f, 0.15f, 1});
  auto& hiddenBox = AddShape("Hidden", Kind::Box, {1.5f, 1, 6}, {1, 1, 1}, {0.9f, 0.15f, 0.1f, 1}).Object();
  hiddenBox.SetShown(false);
  AddShape("Child", Kind::Sphere, {0, 2, 6}, {1, 1, 1}, {0.9f, 0.15f, 0.1f, 1}, &holder);
  holder.SetShown(false);

  const auto countWhere = [](const Image& image, bool (*test)(const Vec3&)) {
    int n = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) n += test(image.At(x, y)) ? 1 : 0;
    }
    return n;
  };
  const Image hidden = Draw();
  EXPECT_EQ(renderer_->LastFrame().ShapeInstanceCount(), 1u);
  EXPECT_GT(countWhere(hidden, IsGreen), 50);
  EXPECT_EQ(countWhere(hidden, IsRed), 0);

  // Shown again, both are drawn: the hiding was what kept them off.
  holder.SetShown(true);
  hiddenBox.SetShown(true);
  const Image shown = Draw();
  EXPECT_EQ(renderer_->LastFrame().ShapeInstanceCount(), 3u);
  EXPECT_GT(countWhere(shown, IsRed), 100);
}

// The two flags are separate because the cases differ in both: a near lit shape is neither exact
// nor fogged, and an unlit one keeps its exact colour even 400 metres away.
struct ShadingCase {
  const char* name;
  float distance;
  bool unlit;
  /// The pixel is the shape's exact colour / close to the sky behind it.
  bool exact;
  bool fogged;
};

void PrintTo(const ShadingCase& c, std::ostream* out) { *out << c.name; }

class ShadingTest : public RenderTest, public testing::WithParamInterface<ShadingCase> {};

// The box is 1 metre wide at distance 6 and 400 / 6, about 66.7 metres, at distance 400, so it
// covers the centre pixel equally and only shading and fog can differ.
TEST_P(ShadingTest, UnlitShapesKeepTheirColourAndLitOnesAreShadedAndFadeIntoTheSky) {
  const ShadingCase& c = GetParam();
  const Image sky = Draw();
  const float size = c.distance / 6;  // the same size on screen at every distance
  AddShape("Box", Kind::Box, {0, 1, c.distance}, {size, size, size}, {0.2f, 0.6f, 0.4f, 1}).unlit = c.unlit;
  const Image image = Draw();

  const Vec3 pixel = image.At(kWidth / 2, kHeight / 2);
  const Vec3 behind = sky.At(kWidth / 2, kHeight / 2);
  const Vec3 own(0.2f, 0.6f, 0.4f);
  if (c.exact) {
    EXPECT_LT(Distance(pixel, own), 0.015f);
  } else {
    EXPECT_GT(Distance(pixel, own), 0.05f) << "lit: the sun and the ambient change the colour";
  }
  if (c.fogged) {
    // Measured as a share of the way from the box's own colour to the sky: at most 35 percent of
    // the distance may remain.
    EXPECT_LT(Distance(pixel, behind), Distance(own, behind) * 0.35f) << "mostly sky colour far away";
  } else {
    EXPECT_GT(Distance(pixel, behind), 0.2f) << "near: clearly the shape";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ShadingTest,
                         testing::Values(ShadingCase{"NearLit", 6, false, false, false},
                                         ShadingCase{"FarLit", 400, false, false, true},
                                         ShadingCase{"NearUnlit", 6, true, true, false},
                                         ShadingCase{"FarUnlit", 400, true, true, false}),
                         [](const testing::TestParamInfo<ShadingCase>& c) { return std::string(c.param.name); });

TEST_F(RenderTest, ASphereOfThreeSizesIsDrawnAsAnEllipsoidAndASoftOneFadesAtItsOutline) {
  const Image sky = Draw();
  // A cloud four times as wide as it is high, straight ahead; dark, to stand out from the sky.
  Shape& cloud = AddShape("Cloud", Kind::Sphere, {0, 1, 12}, {8, 2, 2}, {0.2f, 0.2f, 0.2f, 1});
  const Image hard = Draw();
  // The limits start inverted, so if no pixel differs maxX stays -1, below minX, and the assertion
  // after the loop stops the test.
  int minX = kWidth, maxX = -1, minY = kHeight, maxY = -1;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (Distance(hard.At(x, y), sky.At(x, y)) < 0.1f) continue;
      minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
  }
  ASSERT_GT(maxX, minX);
  const float width = static_cast<float>(maxX - minX + 1), height = static_cast<float>(maxY - minY + 1);
  // The cloud is 8 metres wide around x = 0, so its outline is expected close to the projections
  // of x = -4 and x = 4.
  const float expected = ToPixel({4, 1, 12}).x - ToPixel({-4, 1, 12}).x;
  EXPECT_NEAR(width, expected, expected * 0.1f);
  EXPECT_NEAR(width / height, 4, 0.6f) << width << " x " << height;

  // Soft: solid in the middle, sky showing through near the rim.
  cloud.soft = true;
  const Image soft = Draw();
  const int cx = kWidth / 2, cy = kHeight / 2;
  // 0.47 of the full width is 94 percent of the way from the centre to the outline: still on the
  // hard ellipsoid, but well into the soft one's fade.
  const int nearRim = cx + static_cast<int>(0.47f * width);
  EXPECT_GT(Distance(soft.At(cx, cy), sky.At(cx, cy)), 0.7f * Distance(hard.At(cx, cy), sky.At(cx, cy)))
      << "the middle is the cloud's";
  EXPECT_LT(Distance(soft.At(nearRim, cy), sky.At(nearRim, cy)), 0.5f * Distance(hard.At(nearRim, cy), sky.At(nearRim, cy)))
      << "near the rim the sky shows through";
}

// A hill is a ball mostly under the ground: its triangles there are left out, since the ground
// hides them, and the picture is what it was: the cap above the ground, the ground in front.
TEST_F(RenderTest, AHillsTrianglesUnderTheGroundAreLeftOutAndItsCapStillShows) {
  AddShape("Ground", Kind::Ground, {0, 0, 0}, {200, 1, 200}, {0.1f, 0.6f, 0.1f, 1});
  // The radius is 10 and the centre lies 6 below the ground, so the ball rises to height 4 and
  // only a fifth of its surface is above y = 0.
  AddShape("Hill", Kind::Sphere, {0, -6, 40}, {20, 20, 20}, {0.7f, 0.1f, 0.1f, 1});
  render::VisibleSet set;
  // The visible set is built before the stream is filled from it, and both steps are repeated
  // after the camera moves, since each takes the camera into account.
  set.Build(scene_, *camera_);
  render::BatchStream stream(64);
  stream.Fill(set, camera_->Position());
  // Kept in a variable because the second fill uses the same stream.
  const std::size_t culled = stream.TriangleCount();
  // From under the ground nothing is known to be hidden: every triangle is placed.
  camera_->Object().SetPosition({0, -1, 0});
  set.Build(scene_, *camera_);
  stream.Fill(set, camera_->Position());
  EXPECT_LT(culled, stream.TriangleCount() * 3 / 4) << "most of the ball is under the ground";
  EXPECT_GT(culled, 0u);

  camera_->Object().SetPosition({0, 1, 0});
  const Image image = Draw();
  // This point lies on the ball: from the centre (0, -6, 40) it is 8 up and 6 towards the camera,
  // and 64 + 36 = 100 is the radius squared.
  const glm::vec2 cap = ToPixel({0, 2, 34});
  EXPECT_TRUE(IsRed(image.At(static_cast<int>(cap.x), static_cast<int>(cap.y)))) << "the cap above the ground";
  // The ball cuts the ground in a circle of radius 8, so it starts at z = 32 and the point at z =
  // 25 is open ground before it.
  const glm::vec2 front = ToPixel({0, 0, 25});
  EXPECT_TRUE(IsGreen(image.At(static_cast<int>(front.x), static_cast<int>(front.y) + 2))) << "the ground in front";
}

TEST_F(RenderTest, SunLightsTheTopsOfShapesAndLeavesTheirUndersidesToTheAmbient) {
  // A white box seen straight from above or from below: each view must show the face toward
  // the camera, lit as that face (a winding or culling fault shows the far face instead). A
  // mirroring scale turns the triangles over and must change nothing.
  auto& box = AddShape("Box", Kind::Box, {0, 5, 0}, {2, 2, 2}, {1, 1, 1, 1}).Object();
  struct View {
    const char* name;
    float height;
    float pitch;
    Vec3 scale;
    // Bounds on the mean of the three channels. The lower bound for the undersides demands some
    // ambient light, and their upper one keeps them clearly darker than the sunlit top.
    float least;
    float most;
  };
  const View views[] = {
      {"top", 9, 90, {1, 1, 1}, 0.9f, 1.0f},
      {"underside", 1, -90, {1, 1, 1}, 0.2f, 0.5f},
      {"mirrored top", 9, 90, {1, -1, 1}, 0.9f, 1.0f},
      {"mirrored underside", 1, -90, {-1, 1, 1}, 0.2f, 0.5f},
  };
  // The box spans heights 4 to 6, so the camera at 9 looking down and the one at 1 looking up are
  // both 3 metres from the face they see. Mirroring happens about the box's centre and leaves
  // those faces in place.
  for (const View& view : views) {
    box.SetLocalScale(view.scale);
    camera_->Object().SetPosition({0, view.height, 0});
    camera_->Object().SetLocalEulerAngles({view.pitch, 0, 0});
    const Vec3 c = Draw().At(kWidth / 2, kHeight / 2);
    const float brightness = (c.x + c.y + c.z) / 3;
    EXPECT_GE(brightness, view.least) << view.name;
    EXPECT_LE(brightness, view.most) << view.name;
  }
}

TEST_F(RenderTest, ScreenshotIsAPngOfTheFrameTopRowFirst) {
  // An unlit marker in the top left, so an upside-down or mirrored file cannot match.
  AddShape("Marker", Kind::Box, {-2, 2.2f, 6}, {1, 1, 1}, {1, 0, 0, 1}).unlit = true;
  const Image frame = Draw();
  const testsupport::TempFolder folder("dronesim-render");
  const auto file = folder.Path() / "shot.png";
  // Saves the frame that Draw left in the framebuffer, so nothing may be rendered between the two
  // calls.
  ASSERT_TRUE(render::SaveScreenshot(file, kWidth, kHeight));

  int w = 0;
  int h = 0;
  int channels = 0;
  // Asks for four channels whatever the file holds, so that the loaded bytes line up with those of
  // the frame.
  stbi_uc* loaded = stbi_load(file.c_str(), &w, &h, &channels, 4);
  ASSERT_NE(loaded, nullptr) << stbi_failure_reason();
  EXPECT_EQ(w, kWidth);
  EXPECT_EQ(h, kHeight);
  int differing = 0;
  for (std::size_t i = 0; i < frame.bytes.size(); i += 4) {
    // Compares red, green and blue only; alpha plays no part in the match.
    for (std::size_t k = 0; k < 3; ++k) differing += loaded[i + k] != frame.bytes[i + k] ? 1 : 0;
  }
  const glm::vec2 marker = ToPixel({-2, 2.2f, 6});
  const std::size_t at = (static_cast<std::size_t>(marker.y) * kWidth + static_cast<std::size_t>(marker.x)) * 4;
  // An unlit pure red must come back as exactly 255 and 0, which also shows that red and blue are
  // not swapped in the file.
  EXPECT_EQ(loaded[at], 255);
  EXPECT_EQ(loaded[at + 1], 0);
  EXPECT_LT(marker.x, kWidth / 2.0f);
  EXPECT_LT(marker.y, kHeight / 2.0f);
  stbi_image_free(loaded);
  EXPECT_EQ(differing, 0);
  std::filesystem::remove(file);
}

TEST_F(RenderTest, ScreenshotThatCannotBeWrittenReportsFailure) {
  Draw();
  // Created after Draw, so the count below covers the two failed saves alone: one into a folder
  // that does not exist and one with a width of zero.
  platform::LogCapture log;
  EXPECT_FALSE(render::SaveScreenshot("/nonexistent-folder/shot.png", kWidth, kHeight));
  EXPECT_FALSE(render::SaveScreenshot(std::filesystem::temp_directory_path() / "empty.png", 0, kHeight));
  int errors = 0;
  for (const auto& line : log.Lines()) errors += line.level == platform::LogLevel::Error ? 1 : 0;
  EXPECT_EQ(errors, 2);
}

TEST_F(RenderTest, SteadyFramesAllocateNothing) {
  AddShape("Ground", Kind::Ground, {0, 0, 0}, {200, 0, 200}, {0.35f, 0.55f, 0.3f, 1});
  for (int i = 0; i < 6; ++i) {
    AddShape("Gate", Kind::GateFrame, {i * 1.5f - 4, 1.5f, 8.0f + i * 6}, {2, 2, 0.2f}, {0.9f, 0.4f, 0.1f, 1});
    AddShape("Post", Kind::Cylinder, {i * 1.5f - 4, 0.25f, 8.0f + i * 6}, {0.2f, 0.5f, 0.2f}, {0.5f, 0.5f, 0.5f, 1});
  }
  // An alpha of 0.4 brings a translucent shape into the measured frames beside the opaque ones.
  AddShape("Glass", Kind::Sphere, {1, 1.5f, 5}, {1, 1, 1}, {0.5f, 0.7f, 1.0f, 0.4f});
  // Warm-up frames: buffers that grow to fit the scene may allocate here, before counting starts.
  for (int i = 0; i < 3; ++i) renderer_->Render(scene_, *camera_, kWidth, kHeight);

  const long long before = AllocationCounter::Count();
  for (int i = 0; i < 20; ++i) {
    // Calls the renderer directly, because Draw returns the pixels in a new vector and would
    // itself allocate.
    renderer_->Render(scene_, *camera_, kWidth, kHeight);
    ASSERT_EQ(renderer_->FindActiveCamera(scene_), camera_);
  }
  EXPECT_EQ(AllocationCounter::Count(), before);
  // One ground, six gates of four bars, six posts and one sphere: 1 + 24 + 6 + 1 = 32 instances.
  EXPECT_EQ(renderer_->LastFrame().ShapeInstanceCount(), 1u + 6 * 4 + 6 + 1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Scene order here is the fixture's camera, the one inside Rig, then Last. Hiding them from the
// end moves the choice back one step at a time, and hiding Rig rules out its child without
// touching the child's own flag.
TEST_F(RenderTest, ActiveCameraIsTheLastShownOneInSceneOrder) {
  auto& rig = scene_.Create("Rig");
  auto& inner = rig.AddChild("Inner").Add<platform::Camera>();
  auto& last = scene_.Create("Last").Add<platform::Camera>();
  EXPECT_EQ(render::Renderer::FindActiveCamera(scene_), &last);
  last.Object().SetShown(false);
  EXPECT_EQ(render::Renderer::FindActiveCamera(scene_), &inner);
  rig.SetShown(false);
  EXPECT_EQ(render::Renderer::FindActiveCamera(scene_), camera_);
  camera_->Object().SetShown(false);
  EXPECT_EQ(render::Renderer::FindActiveCamera(scene_), nullptr);
}

// Each case opens its own window: closing one must not leak into the shared one above.
class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    window_ = app::Window::Create(SmallWindow(300, 200));
    if (!window_) GTEST_SKIP() << "no OpenGL window on the offscreen video driver (see the log)";
  }
  // Members are destroyed in reverse order, so the window declared last is gone before the driver
  // and screen size scopes end. The driver is likewise already chosen when SetUp creates the
  // window.
  ScopedScreenSize screen_;
  ScopedVideoDriver driver_{"offscreen"};
  std::unique_ptr<app::Window> window_;
};

TEST_F(WindowTest, OpensAnOpenGl33CoreContextAndSetsTheScreenSize) {
  EXPECT_EQ(window_->Width(), 300);
  EXPECT_EQ(window_->Height(), 200);
  EXPECT_EQ(platform::Screen::Width(), 300);
  EXPECT_EQ(platform::Screen::Height(), 200);
  // epoxy reports the version as ten times the major number plus the minor one, so 33 means 3.3.
  EXPECT_GE(epoxy_gl_version(), 33);
  GLint profile = 0;
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
}

TEST_F(WindowTest, PollHandsEventsOnAndReportsQuitForGood) {
  std::vector<Uint32> seen;
  window_->SetEventHandler([&](const SDL_Event& event) { seen.push_back(event.type); });
  SDL_Event user{};
  user.type = SDL_USEREVENT;
  SDL_PushEvent(&user);
  EXPECT_TRUE(window_->PollEvents());
  EXPECT_NE(std::find(seen.begin(), seen.end(), SDL_USEREVENT), seen.end());

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  // The quit is queued ahead of the user event, so a poll that stopped at the quit would leave the
  // second event undelivered.
  SDL_PushEvent(&quit);
  SDL_PushEvent(&user);
  seen.clear();
  EXPECT_FALSE(window_->PollEvents());
  EXPECT_EQ(std::find(seen.begin(), seen.end(), SDL_QUIT), seen.end()) << "the quit is the poll's answer";
  EXPECT_NE(std::find(seen.begin(), seen.end(), SDL_USEREVENT), seen.end()) << "events after it still arrive";
  // No new quit was pushed, so this answer can only come from the window remembering the first
  // one.
  EXPECT_FALSE(window_->PollEvents());
}

TEST_F(WindowTest, ResizeAndFullscreenKeepTheScreenSizeInStep) {
  SDL_SetWindowSize(window_->Handle(), 420, 260);
  // The poll lets the window take in the resize event before its size is read.
  window_->PollEvents();
  EXPECT_EQ(window_->Width(), 420);
  EXPECT_EQ(window_->Height(), 260);
  EXPECT_EQ(platform::Screen::Width(), 420);

  window_->ToggleFullscreen();
  EXPECT_TRUE(window_->IsFullscreen());
  // The fullscreen size depends on the display, so the two sizes are compared with each other
  // rather than with fixed numbers.
  EXPECT_EQ(platform::Screen::Width(), window_->Width());
  window_->ToggleFullscreen();
  EXPECT_FALSE(window_->IsFullscreen());
  EXPECT_EQ(platform::Screen::Width(), window_->Width());
}

struct NoWindowCase {
  const char* driver;
};

void PrintTo(const NoWindowCase& c, std::ostream* out) { *out << c.driver; }

class WindowFailureTest : public testing::TestWithParam<NoWindowCase> {};

// SDL's dummy driver starts but offers no OpenGL, while an unknown driver name already fails when
// video starts, so the two cases fail at different stages.
TEST_P(WindowFailureTest, WithoutOpenGlCreateReturnsNullAndLogsWhy) {
  ScopedVideoDriver driver(GetParam().driver);
  platform::LogCapture log;
  EXPECT_EQ(app::Window::Create(SmallWindow()), nullptr);
  bool explained = false;
  for (const auto& line : log.Lines()) {
    explained |= line.level == platform::LogLevel::Error && line.text.find("cannot open") != std::string::npos;
  }
  EXPECT_TRUE(explained);
  // This holds only if no other window is open at the time, which is why the shared one is closed
  // at the end of its suite.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "a failed window gives the video subsystem back";
}

INSTANTIATE_TEST_SUITE_P(Drivers, WindowFailureTest,
                         testing::Values(NoWindowCase{"dummy"}, NoWindowCase{"no-such-driver"}),
                         [](const testing::TestParamInfo<NoWindowCase>& c) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so the hyphens in "no-such-driver" rule out using the driver
                           // string directly.
                           return std::string(c.param.driver[0] == 'd' ? "DummyDriver" : "UnknownDriver");
                         });

}  // namespace
