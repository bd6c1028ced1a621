// The real game drawn on the offscreen video driver: the main menu with its drone, a gate seen
// from the first-person camera, and the gate pointer on the interface.

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "platform/scene/blob_shadow.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/scene/camera.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/shape.h"
#include "render/renderer.h"
#include "render/screenshot.h"
#include "render/widget_drawer.h"
#include "support/game_fixture.h"
#include "support/offscreen_window.h"
#include "screens/game_screen.h"
#include "screens/rate_screen.h"
#include "world/circuit_race.h"
#include "world/fly_place.h"
#include "world/gate.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;

struct Frame {
  std::vector<std::uint8_t> rgba;  // top row first
  platform::Vec3 At(int x, int yFromTop) const {
    const std::size_t i = (static_cast<std::size_t>(yFromTop) * kWidth + static_cast<std::size_t>(x)) * 4;
    return platform::Vec3(rgba[i], rgba[i + 1], rgba[i + 2]) / 255.0f;
  }
};

/// The bounding box of the pixels that differ between two frames, top row first.
struct Box {
  int minX = kWidth, minY = kHeight, maxX = -1, maxY = -1, count = 0;
  float CentreX() const { return (minX + maxX) * 0.5f; }
  float CentreY() const { return (minY + maxY) * 0.5f; }
};

Box Difference(const Frame& a, const Frame& b) {
  Box box;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (glm::length(a.At(x, y) - b.At(x, y)) < 0.08f) continue;
      ++box.count;
      box.minX = std::min(box.minX, x);
      box.maxX = std::max(box.maxX, x);
      box.minY = std::min(box.minY, y);
      box.maxY = std::max(box.maxY, y);
    }
  }
  return box;
}

/// The game on the shipped places, drawn into an offscreen window the size of the screen.
class GameRenderTest : public testsupport::GameFixture {
 protected:
  static void SetUpTestSuite() {
    window_.Open(kWidth, kHeight);
    if (!window_.Get()) return;
    renderer_ = render::Renderer::Create();
    widgets_ = std::make_unique<render::WidgetDrawer>();
    if (!widgets_->Init(render::WidgetDrawer::DefaultFont())) widgets_.reset();
  }
  static void TearDownTestSuite() {
    widgets_.reset();
    renderer_.reset();
    window_.Close();
  }

  void SetUp() override {
    if (!window_.Get()) GTEST_SKIP() << "no OpenGL window on the offscreen video driver (see the log)";
    ASSERT_NE(renderer_, nullptr);
    ASSERT_NE(widgets_, nullptr);
    GameFixture::SetUp();
    platform::Screen::SetSize(kWidth, kHeight);  // the fixture's screen size, made the window's
  }

  std::vector<platform::ObjectTemplate> Places() override { return testsupport::ShippedPlaces(); }

  /// The frame as the game draws it; without the interface when `widgets` is false.
  Frame Draw(bool widgets = true) {
    glViewport(0, 0, kWidth, kHeight);
    const platform::Camera* camera = render::Renderer::FindActiveCamera(GetScene());
    EXPECT_NE(camera, nullptr);
    if (camera) renderer_->Render(GetScene(), *camera, kWidth, kHeight);
    if (widgets) widgets_->Draw(GetScene(), kWidth, kHeight);
    return Frame{render::ReadPixels(kWidth, kHeight)};
  }

  CircuitRace& StartFirstRace() {
    FlyPlace& place = *Main().GetFlyPlaces().front();
    CircuitRace* race = nullptr;
    for (Track* track : place.Tracks) {
      if ((race = dynamic_cast<CircuitRace*>(track))) break;
    }
    EXPECT_NE(race, nullptr);
    Main().SelectedPlace = place;
    Main().SelectedTrack = race;
    Main().StartNewGame();
    SettleFrame();
    return *race;
  }

  static inline testsupport::SuiteWindow window_;
  static inline std::unique_ptr<render::Renderer> renderer_;
  static inline std::unique_ptr<render::WidgetDrawer> widgets_;
};

TEST_F(GameRenderTest, TheMainMenuIsDrawnWithTheDroneInFrontOfTheMenuCamera) {
  Frames(120);  // the glide has brought the drone into view
  ASSERT_EQ(Screens().Current(), Screens().mainMenu.Get());
  const Frame menu = Draw();
  Drone().Object().SetShown(false);
  const Frame withoutDrone = Draw();
  Drone().Object().SetShown(true);

  const Box drone = Difference(menu, withoutDrone);
  EXPECT_GT(drone.count, kWidth * kHeight / 100) << "the drone covers a visible part of the menu view";
  EXPECT_LT(drone.CentreX(), kWidth * 0.5f) << "it hovers left of centre";
  EXPECT_GT(drone.CentreY(), kHeight * 0.5f) << "and low in the view";
}

TEST_F(GameRenderTest, AGateStraightAheadIsDrawnAroundTheCentreOfTheFirstPersonView) {
  CircuitRace& race = StartFirstRace();
  platform::SceneObject& gate = race.TargetGate()->Object();
  PlaceAtRest(gate.Position() - gate.Forward() * 8.0f, gate.Rotation());
  const Frame withGate = Draw();
  gate.SetShown(false);
  const Frame withoutGate = Draw();
  gate.SetShown(true);

  const Box box = Difference(withGate, withoutGate);
  ASSERT_GT(box.count, 200);
  EXPECT_NEAR(box.CentreX(), kWidth * 0.5f, kWidth * 0.03f);
  EXPECT_NEAR(box.CentreY(), kHeight * 0.5f, kHeight * 0.08f);
  // Looking through the opening: the centre pixel is what lies behind the gate.
  EXPECT_LT(glm::length(withGate.At(kWidth / 2, kHeight / 2) - withoutGate.At(kWidth / 2, kHeight / 2)), 0.08f);
}

TEST_F(GameRenderTest, TheGatePointerSitsOnTheRightBorderWhenTheGateIsToTheRight) {
  CircuitRace& race = StartFirstRace();
  platform::SceneObject& gate = race.TargetGate()->Object();
  // Face the gate, then turn 90 degrees left: the gate is now to the right, out of view.
  PlaceAtRest(gate.Position() - gate.Forward() * 8.0f, gate.Rotation() * platform::math::Euler(0, -90, 0));
  Frames(1);
  platform::SceneObject* pointer = GetScene().Find("pointer");
  ASSERT_NE(pointer, nullptr);
  EXPECT_NEAR(pointer->Position().x, kWidth, 2.0f);

  const Frame frame = Draw();
  pointer->SetShown(false);
  const Frame withoutPointer = Draw();
  pointer->SetShown(true);
  const Box marker = Difference(frame, withoutPointer);
  ASSERT_GT(marker.count, 50) << "the marker is drawn";
  EXPECT_GE(marker.maxX, kWidth - 2) << "at the right border";
  EXPECT_GT(marker.minX, kWidth * 0.9f);
}

TEST_F(GameRenderTest, TheFirstPersonViewShowsNothingOfTheDroneItself) {
  StartFirstRace();
  // Level in the air above the start, where the propellers would show at the lower corners.
  PlaceAtRest(Drone().Object().Position() + platform::Vec3(0, 2, 0), Drone().Object().Rotation());
  ASSERT_EQ(render::Renderer::FindActiveCamera(GetScene()), &DroneCamera());
  const Frame seen = Draw();
  // Every part of the drone that is drawn, hidden: what the pilot sees must not change.
  std::vector<platform::SceneObject*> parts;
  const auto collect = [&](auto& self, platform::SceneObject& object) -> void {
    for (std::size_t i = 0; i < object.ChildCount(); ++i) {
      platform::SceneObject& child = object.Child(i);
      if (child.Get<platform::Shape>() && child.Shown()) parts.push_back(&child);
      self(self, child);
    }
  };
  collect(collect, Drone().Object());
  ASSERT_GT(parts.size(), 8u) << "the frame, arms, motors, blades and discs";
  for (platform::SceneObject* part : parts) part->SetShown(false);
  const Frame without = Draw();
  for (platform::SceneObject* part : parts) part->SetShown(true);
  EXPECT_EQ(Difference(seen, without).count, 0) << "pixels of the drone in its own first-person view";
}

TEST_F(GameRenderTest, TheDroneCastsASoftRoundShadowOnTheGroundRightBelowItFainterHigherUp) {
  StartFirstRace();
  platform::BlobShadow* shadow = Drone().Object().Get<platform::BlobShadow>();
  ASSERT_NE(shadow, nullptr);
  // A camera of the test's own, last in the scene and so the one drawn through, looking down at
  // the ground from behind the drone and above it, far enough back that the drone does not hide
  // the ground right below it.
  platform::SceneObject& eye = GetScene().Create("TestEye");
  platform::Camera& camera = eye.Add<platform::Camera>();
  camera.SetPixelSize(kWidth, kHeight);
  const platform::Vec3 spot(-20, 0, -10);  // open ground in the first place
  eye.SetPosition(spot + platform::Vec3(0, 4, -8));
  eye.SetRotation(glm::quatLookAtLH(glm::normalize(spot - eye.Position()), platform::Vec3(0, 1, 0)));
  ASSERT_EQ(render::Renderer::FindActiveCamera(GetScene()), &camera);
  const auto pixelOf = [&](const platform::Vec3& world) {
    const platform::Vec3 p = camera.WorldToScreenPoint(world);
    return std::pair{static_cast<int>(p.x), kHeight - 1 - static_cast<int>(p.y)};
  };
  const auto brightness = [](const platform::Vec3& c) { return c.x + c.y + c.z; };

  float lastDarkening = 1;
  for (const float height : {0.6f, 2.0f, 5.0f}) {
    PlaceAtRest(spot + platform::Vec3(0, height, 0));
    shadow->opacity = 0;
    const Frame bare = Draw(false);
    shadow->opacity = 0.55f;
    const Frame shaded = Draw(false);
    const auto [x, y] = pixelOf(spot);
    const float darkening = 1 - brightness(shaded.At(x, y)) / brightness(bare.At(x, y));
    EXPECT_GT(darkening, 0.08f) << "right below the drone, at " << height;
    EXPECT_LT(darkening, lastDarkening) << "fainter higher up, at " << height;
    lastDarkening = darkening;
    // Round and soft: darkest in the middle, lighter half way out, nothing a metre away.
    for (const platform::Vec3& side : {platform::Vec3(1, 0, 0), platform::Vec3(0, 0, 1)}) {
      const auto [hx, hy] = pixelOf(spot + side * 0.3f);
      const auto [fx, fy] = pixelOf(spot + side * 1.2f);
      const float half = 1 - brightness(shaded.At(hx, hy)) / brightness(bare.At(hx, hy));
      const float far = 1 - brightness(shaded.At(fx, fy)) / brightness(bare.At(fx, fy));
      EXPECT_LT(half, darkening) << height;
      EXPECT_GT(half, 0.0f) << height;
      EXPECT_NEAR(far, 0.0f, 0.01f) << height;
    }
  }
}

/// The pixel at a point of the interface (pixels from the bottom left).
platform::Vec3 InterfacePixel(const Frame& frame, platform::Vec2 point) {
  return frame.At(static_cast<int>(point.x), kHeight - 1 - static_cast<int>(point.y));
}

float Brightness(const platform::Vec3& c) { return c.x + c.y + c.z; }

TEST_F(GameRenderTest, ThePropellerImagesStandOutEvenOverAGlaringWhitePad) {
  StartFirstRace();
  // The worst case: the whole view behind the interface a glaring white.
  platform::SceneObject& glare = GetScene().Create("Glare", &DroneCamera().Object());
  glare.SetLocalPosition({0, 0, 2});
  glare.Add<platform::Shape>(platform::Shape::Kind::Box, platform::Vec3(20, 20, 0.1f), platform::Color{1, 1, 1, 1})
      .unlit = true;
  // Black first: a destroyed propeller's slot must show too.
  GameScreen& game = *Screens().game->Get<GameScreen>();
  for (const float health : {1.0f, 0.5f, 0.0f}) {
    for (const auto* prop : {&game.propFR, &game.propFL, &game.propBR, &game.propBL}) {
      (*prop)->color = {health > 0 ? 1.0f : 0.0f, health, health, game.propAlpha};
    }
    const Frame frame = Draw();
    for (const auto* prop : {&game.propFR, &game.propFL, &game.propBR, &game.propBL}) {
      const platform::Rect r = (*prop)->ScreenRect();
      const platform::Vec3 inside = InterfacePixel(frame, r.Centre());
      // Beside the image, away from its neighbours: towards the screen's vertical centre line;
      // and the image's own rim on that side.
      const bool towardsRight = r.Centre().x < kWidth * 0.5f;
      const platform::Vec3 beside = InterfacePixel(frame, {towardsRight ? r.x + r.width + 3 : r.x - 4, r.Centre().y});
      const platform::Vec3 rim = InterfacePixel(frame, {towardsRight ? r.x + r.width - 1 : r.x, r.Centre().y});
      const float contrast =
          std::max(std::abs(Brightness(inside) - Brightness(beside)), std::abs(Brightness(rim) - Brightness(beside)));
      EXPECT_GT(contrast, 0.3f) << (*prop)->Object().Name() << " at health " << health
                                << ": the image or its rim against what is round it";
      EXPECT_LT(Brightness(beside), 2.0f) << "a dark backing round the images";
    }
  }
}

TEST_F(GameRenderTest, TheRateScreensStarsAreFivePointedStarsInTheColoursTheScreenGivesThem) {
  StartFirstRace();
  Screens().Rate();
  SettleFrame();
  RateScreen& rate = *Screens().rate->Get<RateScreen>();
  const Frame frame = Draw();
  for (const auto* star : {&rate.starBtn1, &rate.starBtn2, &rate.starBtn3, &rate.starBtn4, &rate.starBtn5}) {
    const platform::Image* image = (*star)->Object().Get<platform::Image>();
    ASSERT_NE(image, nullptr);
    const platform::Rect r = image->ScreenRect();
    const platform::Vec3 middle = InterfacePixel(frame, r.Centre());
    const platform::Vec3 corner = InterfacePixel(frame, {r.x + r.width * 0.1f, r.y + r.height * 0.9f});
    const platform::Vec3 colour(image->color.r, image->color.g, image->color.b);
    EXPECT_LT(glm::length(middle - colour), 0.05f) << (*star)->Object().Name();
    EXPECT_GT(glm::length(corner - colour), 0.3f) << (*star)->Object().Name() << ": the square's corner is not the star's";
  }
}

}  // namespace
