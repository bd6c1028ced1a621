#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <iostream>

#include "flight/prop_health.h"
#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "pilot/test_pilot.h"
#include "pilot/virtual_transmitter.h"
#include "platform/box_collider.h"
#include "platform/game_controllers.h"
#include "platform/preferences.h"
#include "platform/rigid_body.h"
#include "platform/time.h"
#include "settings/player_settings.h"
#include "support/game_fixture.h"
#include "world/area.h"
#include "world/circuit_race.h"
#include "world/gate.h"

namespace {

using platform::GameControllers;

// Long enough for a slow but sound pilot; a stuck one ends here instead of running forever.
constexpr double kMaxRaceRealSeconds = 400;

struct RaceRun {
  bool completed = false;
  float raceSeconds = 0;
  double wallSeconds = 0;
  int frames = 0;
  float worstPropHealth = 1;
  int passes = 0;
  /// Passes at which the drone's centre was not inside the gate's opening.
  std::vector<std::string> passesOutside;
  std::string stuckAt;
};

// The shipped places, flown through a virtual transmitter.
class RaceEndToEnd : public testsupport::GameFixture {
 protected:
  std::vector<platform::ObjectTemplate> Places() override { return testsupport::ShippedPlaces(); }

  void BeforeBuild() override {
    // A transmitter whose pitch and yaw axes run the other way, so the stored factors matter.
    VirtualTransmitter::Mapping mapping;
    mapping.throttleAxis = 0;
    mapping.yawAxis = 3;
    mapping.pitchAxis = 1;
    mapping.rollAxis = 2;
    mapping.pitchFactor = -1;
    mapping.yawFactor = -1;
    transmitter_ = std::make_unique<VirtualTransmitter>(mapping);
    if (!GameControllers::Names().empty()) GTEST_SKIP() << "a real controller is connected";
    transmitter_->StoreMapping();
    platform::Preferences::Current().SetString("InputController", "Radio");
    platform::Preferences::Current().SetString("FlyMode", "ANG");
    ASSERT_TRUE(transmitter_->Attach("Test transmitter"));
    GameControllers::Update();
  }

  void TearDown() override {
    GameFixture::TearDown();  // also unplugs the transmitter
    transmitter_.reset();
  }

  CircuitRace& RaceOf(const std::string& placeName) {
    for (FlyPlace* place : GetArea().FlyPlaces()) {
      if (place->placeName != placeName) continue;
      for (Track* track : place->Tracks) {
        if (auto* race = dynamic_cast<CircuitRace*>(track)) return *race;
      }
    }
    throw std::runtime_error("no circuit race in " + placeName);
  }

  RaceRun Fly(CircuitRace& race) {
    RaceRun run;
    StartGame(race);
    // The game screen stores the controller type again when it first shows; that is what
    // points the input router at the transmitter.
    PlayerSettings::SetInputController(PlayerSettings::InputController());
    TestPilot pilot;
    const int maxFrames = static_cast<int>(kMaxRaceRealSeconds * 60);
    const auto wallStart = std::chrono::steady_clock::now();
    PropHealth& props = *Drone().GetPropHealth();
    // Every counted pass must be a real flight through the opening.
    for (const platform::Ref<Gate>& gate : race.gates) {
      gate->GateIsPassed.Join(&race, [&run, this, g = gate.Get()] {
        ++run.passes;
        const platform::SceneObject& hole = *g->Object().FindChild("Hole");
        const platform::Vec3 size = hole.Get<platform::BoxCollider>()->Size();
        const platform::Vec3 local =
            glm::inverse(hole.Rotation()) * (Drone().Object().Position() - hole.Position());
        // The pass is counted when the drone's frame first overlaps the volume: its centre is then
        // up to half its depth plus one step's travel outside it, along the way through.
        if (std::abs(local.x) > size.x / 2 || std::abs(local.y) > size.y / 2 || std::abs(local.z) > size.z / 2 + 0.35f) {
          run.passesOutside.push_back(g->Object().Name() + " at local (" + std::to_string(local.x) + ", " +
                                      std::to_string(local.y) + ", " + std::to_string(local.z) + ")");
        }
      });
    }
    for (; run.frames < maxFrames && race.Laps() < CircuitRace::lapsToWin; ++run.frames) {
      transmitter_->Send(pilot.Fly(Drone(), race, static_cast<float>(kFrameSeconds)));
      GameControllers::Update();
      GetScene().RunFrame();
      run.worstPropHealth = std::min({run.worstPropHealth, props.FR(), props.FL(), props.BR(), props.BL()});
      if (!props.PropsIsActive()) break;
    }
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    run.completed = race.Laps() >= CircuitRace::lapsToWin;
    run.raceSeconds = race.MyTimer();
    if (!run.completed) {
      const platform::Vec3 p = Drone().Object().Position();
      run.stuckAt = "lap " + std::to_string(race.Laps()) + ", target gate " + std::to_string(race.Counter() + 1) +
                    ", drone at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) +
                    ")";
    }
    return run;
  }

  void ExpectFinished(CircuitRace& race, const RaceRun& run, const std::string& label) {
    std::cout << "[ race     ] " << label << ": race time " << race.Timer() << " (" << run.raceSeconds
              << " s), wall time " << run.wallSeconds << " s for " << run.frames << " frames, worst propeller "
              << run.worstPropHealth << std::endl;
    RecordProperty(label + "_race_seconds", std::to_string(run.raceSeconds));
    RecordProperty(label + "_wall_seconds", std::to_string(run.wallSeconds));
    ASSERT_TRUE(run.completed) << label << " not completed: " << run.stuckAt;
    EXPECT_EQ(run.passes, 3 * static_cast<int>(race.gates.size()));
    EXPECT_TRUE(run.passesOutside.empty()) << testing::PrintToString(run.passesOutside);
    EXPECT_EQ(race.RaceInfo(), "3/3");
    EXPECT_EQ(race.FinishMessage(), "Your time:\n" + race.Timer() + "\nThis is a new record!!!");
    EXPECT_GT(run.raceSeconds, 0);
    EXPECT_EQ(platform::Preferences::Current().GetFloat(race.TrackInfoSaveName(), -1), run.raceSeconds);
    EXPECT_EQ(Main().screenController->Current(), Main().screenController->finish.Get());
    EXPECT_EQ(platform::Time::Scale(), 0);
  }

  std::unique_ptr<VirtualTransmitter> transmitter_;
};

TEST_F(RaceEndToEnd, ThePilotFliesTheEasyMeadowRaceThroughThreeLaps) {
  CircuitRace& race = RaceOf("Meadow");
  const RaceRun run = Fly(race);
  ExpectFinished(race, run, "Meadow_easy");
}

TEST_F(RaceEndToEnd, ThePilotFliesTheHardHarbourRaceThroughThreeLaps) {
  CircuitRace& race = RaceOf("Harbour");
  const RaceRun run = Fly(race);
  ExpectFinished(race, run, "Harbour_hard");
}

}  // namespace
