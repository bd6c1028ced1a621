#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content/game_scene.h"
#include "content/place_loader.h"
#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "input/radio_controller_settings.h"
#include "platform/analytics.h"
#include "platform/frame_clock.h"
#include "platform/preferences.h"
#include "platform/routine.h"
#include "platform/scene.h"
#include "settings/player_settings.h"
#include "world/area.h"
#include "world/fly_place.h"
#include "world/track.h"

namespace testsupport {

/// The whole game built on places of the test's choice, headless, with a fresh in-memory
/// preference store and analytics log and a fixed frame clock (1/60 s unless changed).
class WorldFixture : public testing::Test {
 protected:
  void SetUp() override {
    platform::Analytics::WaitForDependencyCheck();
    platform::Preferences::OpenInMemory();
    platform::Analytics::OpenInMemory();
    platform::Analytics::SetCollectionEnabled(true);
    RadioControllerSettings::Reset();
  }

  void TearDown() override {
    scene_.reset();
    // The game's start-up analytics check runs on a thread of its own: a test (or the process)
    // must not end under it.
    platform::Analytics::WaitForDependencyCheck();
    platform::RoutineScheduler::Main().StopAll();
    PlayerSettings::ClearListeners();
    RadioControllerSettings::Reset();
  }

  /// Builds the game on these places (nothing runs yet: the area has made no place).
  MainController& Build(std::vector<platform::ObjectTemplate> places) {
    auto clock = std::make_unique<platform::FixedFrameClock>(1.0 / 60.0);
    clock_ = clock.get();
    scene_ = std::make_unique<platform::Scene>(std::move(clock));
    main_ = &content::BuildGameScene(*scene_, std::move(places));
    return *main_;
  }

  /// Builds the game and runs its first frame: the places are made, the main menu is open and
  /// the analytics start-up check is over.
  MainController& Start(std::vector<platform::ObjectTemplate> places) {
    Build(std::move(places));
    scene_->RunFrame();
    platform::Analytics::WaitForDependencyCheck();
    return *main_;
  }

  /// Parses a place file's text; fails the test when it is refused.
  static platform::ObjectTemplate PlaceFromJson(const std::string& text) {
    content::PlaceLoadResult parsed = content::ParsePlace(text, "test.json");
    EXPECT_TRUE(parsed.Ok()) << parsed.error;
    if (!parsed.Ok()) return {};
    return parsed.templates.front();
  }

  /// Selects the track (and its place) and starts a game on it, as the start button does.
  void StartGame(Track& track) {
    main_->SelectedPlace = track.Object().GetInParents<FlyPlace>();
    main_->SelectedTrack = track;
    main_->StartNewGame();
  }

  platform::Scene& GetScene() { return *scene_; }
  MainController& Main() { return *main_; }
  platform::FixedFrameClock& Clock() { return *clock_; }
  Quadrocopter& Drone() { return *main_->GetQuadrocopter(); }
  Area& GetArea() { return *main_->_area; }
  FlyPlace& Place(std::size_t index) { return *GetArea().FlyPlaces().at(index); }

  /// Every track of every place.
  std::vector<Track*> AllTracks() {
    std::vector<Track*> all;
    for (FlyPlace* place : GetArea().FlyPlaces()) all.insert(all.end(), place->Tracks.begin(), place->Tracks.end());
    return all;
  }

  /// The place's first track of kind T.
  template <typename T>
  T& TrackOf(std::size_t placeIndex) {
    for (Track* track : Place(placeIndex).Tracks) {
      if (auto* t = dynamic_cast<T*>(track)) return *t;
    }
    ADD_FAILURE() << "no such track in place " << placeIndex;
    throw std::runtime_error("no such track");
  }

 private:
  std::unique_ptr<platform::Scene> scene_;
  platform::FixedFrameClock* clock_ = nullptr;
  MainController* main_ = nullptr;
};

}  // namespace testsupport
