#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "content/fixture_place.h"
#include "content/game_scene.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "input/radio_controller_settings.h"
#include "platform/analytics.h"
#include "platform/frame_clock.h"
#include "platform/game_controllers.h"
#include "platform/interface_layer.h"
#include "platform/preferences.h"
#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/screen.h"
#include "platform/slider.h"
#include "platform/time.h"
#include "platform/widget.h"
#include "settings/player_settings.h"
#include "world/fly_place.h"
#include "world/track.h"

namespace testsupport {

/// The whole game, as the program builds it, on the fixture place: an empty in-memory store, a
/// 1280 x 720 screen at interface scale 1, frames of 1/60 s of real time. SetUp builds it and
/// runs the first frame, which opens the main menu; a test that needs stored settings before the
/// game starts overrides Prepare. The process-wide state the game touches (routines, setting
/// listeners, the transmitter mapping) is put back after each test.
class GameSceneFixture : public testing::Test {
 protected:
  static constexpr double kFrameSeconds = 1.0 / 60;

  void SetUp() override {
    platform::Preferences::OpenInMemory();
    platform::Analytics::OpenInMemory();
    platform::Screen::SetSize(1280, 720);
    platform::InterfaceLayer::SetScaleFactor(1);
    RadioControllerSettings::Reset();
    Prepare();
    auto frameClock = std::make_unique<platform::FixedFrameClock>(kFrameSeconds);
    clock = frameClock.get();
    scene = std::make_unique<platform::Scene>(std::move(frameClock));
    main = &content::BuildGameScene(*scene, {content::FixturePlace()});
    Frame();
  }

  void TearDown() override {
    scene.reset();
    platform::Analytics::WaitForDependencyCheck();
    platform::RoutineScheduler::Main().StopAll();
    PlayerSettings::ClearListeners();
    RadioControllerSettings::Reset();
  }

  /// Runs before the game is built (store settings here).
  virtual void Prepare() {}

  /// One frame as the program runs it: the controllers are read, then the scene's frame.
  void Frame(int count = 1) {
    for (int i = 0; i < count; ++i) {
      platform::GameControllers::Update();
      scene->RunFrame();
    }
  }
  void RunRealSeconds(double seconds) {
    const double end = platform::Time::RealTime() + seconds - 1e-9;
    while (platform::Time::RealTime() < end) Frame();
  }

  ScreenController& Screens() const { return *main->screenController; }
  platform::InterfaceLayer& Layer() const { return scene->Service<platform::InterfaceLayer>(); }
  /// The screen shown last.
  platform::SceneObject* Shown() const { return Screens().Current(); }

  /// The first component T on the object of that name, shown or not.
  template <typename T>
  T& Find(std::string_view name) const {
    platform::SceneObject* object = scene->FindIncludingHidden(name);
    EXPECT_NE(object, nullptr) << name;
    T* component = object ? object->Get<T>() : nullptr;
    EXPECT_NE(component, nullptr) << name;
    return *component;
  }
  /// Presses and releases a pointer at the element's centre, as a tap does. The element must be
  /// the one the pointer reaches there.
  void Tap(const platform::Widget& widget) {
    const platform::Vec2 centre = widget.ScreenRect().Centre();
    EXPECT_EQ(platform::InterfaceLayer::HitTest(*scene, centre), &widget)
        << widget.Object().Name() << " is not what a tap at its centre reaches";
    Layer().PointerDown(1, centre);
    Layer().PointerUp(1, centre);
  }
  /// Drags a slider's knob to the place of `value` on its track.
  void SlideTo(const platform::Slider& slider, float value) {
    const platform::Rect rect = slider.ScreenRect();
    const float t = (value - slider.min) / (slider.max - slider.min);
    const platform::Vec2 point(rect.x + t * rect.width, rect.Centre().y);
    EXPECT_EQ(platform::InterfaceLayer::HitTest(*scene, point), &slider) << slider.Object().Name();
    Layer().PointerDown(1, point);
    Layer().PointerUp(1, point);
  }

  /// Starts a game on the first track of the first place, as the track list's start button does.
  void StartGame() {
    main->SelectedPlace = main->GetFlyPlaces().front();
    main->SelectedTrack = main->SelectedPlace->Tracks.front();
    main->StartNewGame();
  }

  std::unique_ptr<platform::Scene> scene;
  platform::FixedFrameClock* clock = nullptr;
  MainController* main = nullptr;
};

}  // namespace testsupport
