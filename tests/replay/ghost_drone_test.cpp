#include "replay/ghost_drone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>

#include "flight/prop_health.h"
#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "pilot/autopilot.h"
#include "platform/ui/button.h"
#include "platform/physics/collider.h"
#include "platform/ui/label.h"
#include "platform/core/log.h"
#include "platform/io/preferences.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene_object.h"
#include "replay/best_run_recorder.h"
#include "replay/ghost_store.h"
#include "screens/options_screen.h"
#include "support/game_fixture.h"
#include "support/rotation_angle.h"
#include "support/temp_folder.h"
#include "world/circuit_race.h"
#include "world/area.h"
#include "world/fly_place.h"
#include "world/free_fly.h"
#include "world/gate.h"

namespace {

using platform::Quat;
using platform::Vec3;

using testsupport::DegreesBetween;

/// The shipped Meadow race, flown by the autopilot, with the store (and so the ghosts) in a
/// folder of the test's own.
class GhostRace : public testsupport::GameFixture {
 protected:
  struct Seen {
    Vec3 position;
    Quat rotation;
  };

  std::vector<platform::ObjectTemplate> Places() override { return testsupport::ShippedPlaces(); }
  void BeforeBuild() override { platform::Preferences::Open(folder_.Path() / "preferences.db"); }

  void SetUp() override {
    GameFixture::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    FindRace();
    ASSERT_TRUE(autopilot_.Engage());
  }

  /// The Meadow's first circuit race, in the game built last.
  void FindRace() { race_ = &TrackOf<CircuitRace>(PlaceIndex("Meadow")); }

  /// A fresh program on the same store and ghost folder.
  void Restart() {
    Rebuild();
    GhostStore::Forget();
    FindRace();
  }

  GhostDrone& Ghost() { return Find<GhostDrone>("Ghost"); }
  platform::SceneObject& Model() { return *Ghost().Model(); }

  /// One frame with the autopilot at the sticks.
  void FlyFrame() {
    autopilot_.Update(Main(), static_cast<float>(kFrameSeconds));
    Frames(1);
  }

  /// Flies the race from its start to the finish; `each` runs after every frame.
  void FlyRace(const std::function<void()>& each = {}) {
    StartGame(*race_);
    for (int frame = 0; frame < 400 * 60 && race_->Laps() < CircuitRace::lapsToWin; ++frame) {
      FlyFrame();
      if (each) each();
    }
    ASSERT_EQ(race_->Laps(), CircuitRace::lapsToWin) << "the autopilot did not finish";
  }

  testsupport::TempFolder folder_{"dronesim-ghost-race"};
  Autopilot autopilot_;
  CircuitRace* race_ = nullptr;
};

TEST_F(GhostRace, TheBestRunFliesAgainAsASeeThroughDroneInStepWithTheRaceTimer) {
  EXPECT_FALSE(Ghost().Flying()) << "no ghost before a best run";
  // What the race showed at the end of every frame: the timer and the drone's pose.
  std::map<float, Seen> first;
  FlyRace([&] {
    if (!race_->TimerStopped()) first[race_->MyTimer()] = {Drone().Object().Position(), Drone().Object().Rotation()};
    EXPECT_FALSE(Ghost().Flying());
  });
  const float best = race_->MyTimer();
  const std::shared_ptr<const GhostStore::Ghost> kept = GhostStore::Find(race_->TrackInfoSaveName());
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->raceSeconds, best);
  EXPECT_EQ(kept->path.Samples().front().time, 0);
  EXPECT_NEAR(kept->path.Duration(), best, 1e-6);
  const std::filesystem::path file = *GhostStore::FileFor(race_->TrackInfoSaveName());
  ASSERT_TRUE(std::filesystem::exists(file));
  std::cout << "[ ghost    ] " << race_->Timer() << " of race in " << kept->path.Size() << " steps, file of "
            << std::filesystem::file_size(file) << " bytes" << std::endl;

  // The next race, in a new session, with the ghost read from its file: it waits at the first gate until the timer starts, then flies the best
  // run's path by the timer.
  Restart();
  StartGame(*race_);
  Frames(1);
  ASSERT_TRUE(Ghost().Flying());
  EXPECT_LT(glm::length(Model().Position() - kept->path.At(0).position), 1e-5f);
  EXPECT_LT(glm::length(Model().Position() - race_->gates[0]->Object().Position()), 2.5f) << "in the first gate";
  EXPECT_TRUE(race_->TimerStopped());
  double worstDistance = 0, worstAngle = 0;
  int compared = 0;
  for (int frame = 0; frame < 400 * 60 && race_->Laps() < CircuitRace::lapsToWin; ++frame) {
    FlyFrame();
    // At the race time itself the two differ by definition: the recorded run's last frame before
    // the finish shows that time, and so does the finish; the ghost is where the finish was.
    const auto seen = first.find(race_->MyTimer());
    if (race_->TimerStopped() || seen == first.end() || race_->MyTimer() >= best) continue;
    ASSERT_TRUE(Ghost().Flying()) << "at " << race_->MyTimer();
    worstDistance = std::max(worstDistance, static_cast<double>(glm::length(Model().Position() - seen->second.position)));
    worstAngle = std::max(worstAngle, DegreesBetween(Model().Rotation(), seen->second.rotation));
    ++compared;
  }
  std::cout << "[ ghost    ] " << compared << " frames compared: worst " << worstDistance << " units, "
            << worstAngle << " degrees from the recorded run" << std::endl;
  EXPECT_GT(compared, static_cast<int>(first.size()) * 9 / 10);
  EXPECT_LT(worstDistance, 0.005);
  EXPECT_LT(worstAngle, 0.05);

  // A new game on another track: no ghost.
  StartGame(TrackOf<FreeFly>(0));
  Frames(1);
  EXPECT_FALSE(Ghost().Flying());
}

TEST_F(GhostRace, TheGhostTouchesNothingAndNoGateCountsIt) {
  FlyRace();
  const float best = race_->MyTimer();
  // Nothing in the ghost's tree can touch or be touched.
  EXPECT_EQ(Ghost().Object().GetInChildren<platform::Collider>(true), nullptr);
  EXPECT_EQ(Ghost().Object().GetInChildren<platform::RigidBody>(true), nullptr);

  // The drone starts the timer at the first gate, then waits in the air away from the course while
  // the ghost flies all of it.
  StartGame(*race_);
  for (int frame = 0; frame < 60 * 60 && race_->TimerStopped(); ++frame) FlyFrame();
  ASSERT_FALSE(race_->TimerStopped());
  const Vec3 aside = race_->StartPosition().Position() + Vec3(0, 12, 0);
  int passes = 0;
  for (const platform::Ref<Gate>& gate : race_->gates) gate->GateIsPassed.Join([&] { ++passes; });
  const Vec3 ghostStart = Model().Position();
  float travelled = 0;
  Vec3 last = ghostStart;
  while (race_->MyTimer() <= best) {
    PlaceAtRest(aside);
    Frames(1);
    if (!Ghost().Flying()) break;
    travelled += glm::length(Model().Position() - last);
    last = Model().Position();
  }
  EXPECT_GT(travelled, 100) << "the ghost flew its three laps";
  EXPECT_EQ(passes, 0);
  EXPECT_EQ(race_->Counter(), 1);
  EXPECT_EQ(race_->Laps(), 0);
  EXPECT_TRUE(Props().PropsIsActive());
  EXPECT_FALSE(Ghost().Flying()) << "gone once its run is over";
}

TEST_F(GhostRace, TheGhostOptionOnTheOptionsScreenHidesItAndIsStored) {
  FlyRace();
  StartGame(*race_);
  Frames(1);
  ASSERT_TRUE(Ghost().Flying());

  // The options in flight: the ghost button says what it does and turns it over.
  OptionsScreen& options = Find<OptionsScreen>("options");
  Screens().Options();
  Frames(1);
  EXPECT_EQ(options.ghostBtn->Caption()->text, "Ghost: on");
  Tap(*options.ghostBtn);
  EXPECT_EQ(options.ghostBtn->Caption()->text, "Ghost: off");
  EXPECT_EQ(platform::Preferences::Current().GetInt("Ghost", -1), 0);
  Tap(*options.backBtn);
  Frames(1);
  EXPECT_FALSE(Ghost().Flying());
  // Kept across a restart of the program.
  Restart();
  StartGame(*race_);
  Frames(1);
  EXPECT_FALSE(Ghost().Flying());
  ASSERT_NE(GhostStore::Find(race_->TrackInfoSaveName()), nullptr) << "read back from its file";

  Screens().Options();
  Frames(1);
  OptionsScreen& again = Find<OptionsScreen>("options");
  EXPECT_EQ(again.ghostBtn->Caption()->text, "Ghost: off");
  Tap(*again.ghostBtn);
  Tap(*again.backBtn);
  Frames(1);
  EXPECT_TRUE(Ghost().Flying());
}

TEST_F(GhostRace, ADamagedGhostFileLeavesTheRaceWithoutAGhostAndTheNextBestRunMendsIt) {
  FlyRace();
  const std::filesystem::path file = *GhostStore::FileFor(race_->TrackInfoSaveName());
  const auto size = std::filesystem::file_size(file);
  std::filesystem::resize_file(file, size / 2);
  // A fresh program: the best time is stored, the ghost file is half of one.
  Restart();
  platform::LogCapture log;
  StartGame(*race_);
  Frames(5);
  EXPECT_FALSE(Ghost().Flying());
  int warnings = 0;
  for (const platform::LogLine& line : log.Lines()) warnings += line.level == platform::LogLevel::Warning;
  EXPECT_EQ(warnings, 1);
  // A slower run is no record and leaves the file alone; a faster one replaces it. The stored best
  // made worse stands in for a pilot who improves.
  platform::Preferences::Current().SetFloat(race_->TrackInfoSaveName(), 9999);
  FlyRace();
  EXPECT_GT(std::filesystem::file_size(file), size / 2);
  GhostStore::Forget();
  EXPECT_NE(GhostStore::Find(race_->TrackInfoSaveName()), nullptr);
}

}  // namespace
