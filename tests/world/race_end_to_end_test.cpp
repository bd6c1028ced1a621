#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>

#include "flight/airframe.h"
#include "flight/prop_health.h"
#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "screens/finish_screen.h"
#include "platform/ui/label.h"
#include "input/my_input.h"
#include "pilot/test_pilot.h"
#include "pilot/virtual_transmitter.h"
#include "platform/physics/box_collider.h"
#include "platform/io/game_controllers.h"
#include "platform/io/preferences.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/time.h"
#include "settings/flight_settings.h"
#include "settings/player_settings.h"
#include "support/control_pairs.h"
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

  CircuitRace& RaceOf(const std::string& placeName) { return TrackOf<CircuitRace>(PlaceIndex(placeName)); }

  /// Starts a game on the race, with every counted pass checked to be a real flight through the
  /// opening, and the run's record cleared.
  void Begin(CircuitRace& race) {
    run_ = RaceRun{};
    StartGame(race);
    // The game screen stores the controller type again when it first shows; that is what
    // points the input router at the transmitter.
    PlayerSettings::SetInputController(PlayerSettings::InputController());
    for (const platform::Ref<Gate>& gate : race.gates) {
      gate->GateIsPassed.Join(&race, [this, g = gate.Get()] {
        ++run_.passes;
        const platform::SceneObject& hole = *g->Object().FindChild("Hole");
        const platform::Vec3 size = hole.Get<platform::BoxCollider>()->Size();
        const platform::Vec3 local =
            glm::inverse(hole.Rotation()) * (Drone().Object().Position() - hole.Position());
        // The pass is counted in the step the drone's centre crosses the opening's plane
        // forwards: it is then past the plane by at most one step's travel at the speed limit, and
        // off the opening by no more than that (it may cross at an angle, near an edge).
        constexpr float kStepTravel = 10.5f * 0.02f;
        if (std::abs(local.x) > size.x / 2 + kStepTravel || std::abs(local.y) > size.y / 2 + kStepTravel ||
            local.z < 0 || local.z > kStepTravel) {
          run_.passesOutside.push_back(g->Object().Name() + " at local (" + std::to_string(local.x) + ", " +
                                       std::to_string(local.y) + ", " + std::to_string(local.z) + ")");
        }
      });
    }
  }

  /// One frame with these sticks on the transmitter; false once a propeller has broken.
  bool SendFrame(const Controls& sticks) {
    transmitter_->Send(sticks);
    GameControllers::Update();
    GetScene().RunFrame();
    ++run_.frames;
    PropHealth& props = Props();
    run_.worstPropHealth = std::min({run_.worstPropHealth, props.FR(), props.FL(), props.BR(), props.BL()});
    return props.PropsIsActive();
  }

  /// Flies the race with the pilot until `done`, a broken propeller, or the time limit.
  void FlyUntil(CircuitRace& race, TestPilot& pilot, const std::function<bool()>& done) {
    const int maxFrames = static_cast<int>(kMaxRaceRealSeconds / kFrameSeconds);
    for (int frame = 0; frame < maxFrames && !done(); ++frame) {
      if (!SendFrame(pilot.Fly(Drone(), race, static_cast<float>(kFrameSeconds)))) break;
    }
  }

  /// What the run stopped at, for a failure message.
  std::string Where(const CircuitRace& race) {
    const platform::Vec3 p = Drone().Object().Position();
    return "lap " + std::to_string(race.Laps()) + ", target gate " + std::to_string(race.Counter() + 1) +
           ", drone at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) +
           "), worst propeller " + std::to_string(run_.worstPropHealth);
  }

  RaceRun Fly(CircuitRace& race, TestPilot pilot = TestPilot()) {
    Begin(race);
    const auto wallStart = std::chrono::steady_clock::now();
    FlyUntil(race, pilot, [&race] { return race.Laps() >= CircuitRace::lapsToWin; });
    RaceRun run = run_;
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    run.completed = race.Laps() >= CircuitRace::lapsToWin;
    run.raceSeconds = race.MyTimer();
    if (!run.completed) run.stuckAt = Where(race);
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

  static TestPilot HumanPilot() { return TestPilot(TestPilot::HumanPace()); }

  /// The throttle down, as a player who has just started: the drone, dropped at the start marker,
  /// settles on the ground.
  void SettleOnTheGround() {
    for (int i = 0; i < static_cast<int>(1.5 / kFrameSeconds); ++i) SendFrame({});
    ASSERT_LT(glm::length(Body().Velocity()), 0.02f) << "at rest";
    ASSERT_LT(Drone().Object().Position().y, Main().SelectedTrack->StartPosition().Position().y - 0.5f)
        << "on the ground below the start marker";
  }

  using Health = std::array<float, 4>;  // fr, fl, br, bl
  Health Now() { return {Props().FR(), Props().FL(), Props().BR(), Props().BL()}; }

  std::unique_ptr<VirtualTransmitter> transmitter_;
  RaceRun run_;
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

TEST_F(RaceEndToEnd, ThePilotFliesEveryShippedCircuitRaceThroughThreeLapsUnharmed) {
  int races = 0;
  for (FlyPlace* place : GetArea().FlyPlaces()) {
    for (Track* track : place->Tracks) {
      auto* race = dynamic_cast<CircuitRace*>(track);
      if (!race) continue;
      ++races;
      const std::string label = place->placeName + "_" + race->TrackName();
      SCOPED_TRACE(label);
      const RaceRun run = Fly(*race);
      ExpectFinished(*race, run, label);
      EXPECT_GT(run.worstPropHealth, 0.9f);
      // Gold is set within the instant pilot's reach and beyond a person's pace.
      ASSERT_TRUE(race->medalTimes.has_value());
      std::cout << "[ medals   ] " << label << ": gold " << race->medalTimes->gold << " s, silver "
                << race->medalTimes->silver << " s, bronze " << race->medalTimes->bronze << " s" << std::endl;
      EXPECT_EQ(race->LastMedal(), Medal::Gold) << race->MedalReport();
    }
  }
  EXPECT_GE(races, 9) << "three races in each of the three places";
}

// At a person's pace: the pilot's decisions reach the sticks 0.15 s late and no stick moves faster
// than a thumb. It starts from the ground, as a player does.

TEST_F(RaceEndToEnd, AtAPersonsPaceThePilotTakesOffFromTheGroundAndFliesTheFirstLapUnharmed) {
  for (const char* place : {"Meadow", "Harbour"}) {
    SCOPED_TRACE(place);
    CircuitRace& race = RaceOf(place);
    Begin(race);
    SettleOnTheGround();
    EXPECT_EQ(Now(), (Health{1, 1, 1, 1})) << "settled unharmed";
    TestPilot pilot = HumanPilot();
    FlyUntil(race, pilot, [&race] { return race.Laps() >= 1; });
    ASSERT_GE(race.Laps(), 1) << Where(race);
    EXPECT_GT(run_.worstPropHealth, 0.9f) << Where(race);
    // A person may go through a gate twice, turning back for a missed one.
    EXPECT_GE(run_.passes, static_cast<int>(race.gates.size()));
    EXPECT_TRUE(run_.passesOutside.empty()) << testing::PrintToString(run_.passesOutside);
  }
}

TEST_F(RaceEndToEnd, AtAPersonsPaceThePilotLandsLevelOnTheGroundAndTakesOffAgainUnharmed) {
  CircuitRace& race = RaceOf("Meadow");
  Begin(race);
  SettleOnTheGround();
  TestPilot pilot = HumanPilot();
  FlyUntil(race, pilot, [&race] { return race.Counter() >= 2; });
  ASSERT_EQ(race.Counter(), 2) << Where(race);
  const Health before = Now();

  float lowTilt = 0, fastestDescent = 0;
  for (int frame = 0; frame < 1200 && pilot.Doing() != TestPilot::Manoeuvre::Landed; ++frame) {
    ASSERT_TRUE(SendFrame(pilot.Land(Drone(), static_cast<float>(kFrameSeconds))));
    fastestDescent = std::max(fastestDescent, -Body().Velocity().y);
    if (Drone().Object().Position().y < 1) {
      lowTilt = std::max(lowTilt, std::acos(std::min(platform::math::Up(Drone().Object().Rotation()).y, 1.0f)) *
                                      platform::math::kRadToDeg);
    }
  }
  ASSERT_EQ(pilot.Doing(), TestPilot::Manoeuvre::Landed) << Where(race);
  // Throttle down and a moment on the ground.
  for (int i = 0; i < 60; ++i) SendFrame(pilot.Land(Drone(), static_cast<float>(kFrameSeconds)));
  EXPECT_LT(Drone().Object().Position().y, 0.3f) << "on the meadow's ground";
  EXPECT_LT(glm::length(Body().Velocity()), 0.05f);
  EXPECT_EQ(testsupport::YawThrottle(Router().Current()).y, 0);
  EXPECT_LT(lowTilt, 5) << "level near the ground";
  EXPECT_LT(fastestDescent, 1.5f) << "a normal descent";
  EXPECT_EQ(Now(), before) << "the landing touched no propeller";

  pilot.TakeOff();
  const int passes = run_.passes;
  FlyUntil(race, pilot, [&] { return run_.passes > passes; });
  EXPECT_GT(run_.passes, passes) << "on to the next gate: " << Where(race);
  EXPECT_EQ(Now(), before) << "nor did the take-off";
}

TEST_F(RaceEndToEnd, AtAPersonsPaceThePilotFliesEveryShippedCircuitRaceThroughThreeLaps) {
  for (FlyPlace* place : GetArea().FlyPlaces()) {
    for (Track* track : place->Tracks) {
      auto* race = dynamic_cast<CircuitRace*>(track);
      if (!race) continue;
      const std::string label = place->placeName + "_" + race->TrackName();
      SCOPED_TRACE(label);
      Begin(*race);
      SettleOnTheGround();
      TestPilot pilot = HumanPilot();
      FlyUntil(*race, pilot, [race] { return race->Laps() >= CircuitRace::lapsToWin; });
      std::cout << "[ human    ] " << label << ": three laps in " << race->Timer() << " (" << race->MyTimer()
                << " s), lowest propeller health " << run_.worstPropHealth << ", " << run_.passes << " passes"
                << std::endl;
      ASSERT_EQ(race->Laps(), CircuitRace::lapsToWin) << Where(*race);
      std::cout << "[ human    ] " << label << ": " << race->MedalReport() << std::endl;
      EXPECT_NE(race->LastMedal(), Medal::Gold) << "gold is beyond a person's pace";
      EXPECT_NE(race->LastMedal(), Medal::None) << "but a medal is not";
      EXPECT_GE(run_.passes, 3 * static_cast<int>(race->gates.size()));
      EXPECT_TRUE(run_.passesOutside.empty()) << testing::PrintToString(run_.passesOutside);
      EXPECT_GT(run_.worstPropHealth, 0.9f);
      // The laps and the gate splits of the flown run add up to its time.
      ASSERT_EQ(race->LapTimes().size(), static_cast<std::size_t>(CircuitRace::lapsToWin));
      EXPECT_EQ(race->GateSplits().size(), 3 * race->gates.size());
      double laps = 0, splits = 0;
      for (double lap : race->LapTimes()) {
        EXPECT_GT(lap, 5) << "a lap of a shipped race takes seconds";
        laps += lap;
      }
      for (double split : race->GateSplits()) splits += split;
      EXPECT_NEAR(laps, race->MyTimer(), 1e-4);
      EXPECT_NEAR(splits, race->MyTimer(), 1e-4);
    }
  }
}

// The realistic flight model, on every airframe: the same pilot takes off from the ground,
// flies the three laps of every shipped race and lands, at both paces.
TEST_F(RaceEndToEnd, ThePilotFliesEveryShippedCircuitRaceInTheRealisticModelAndLands) {
  FlightSettings::SetFlightModel(FlightSettings::Model::Realistic);
  for (const Airframe* airframe : Airframe::All()) {
    FlightSettings::SetAirframe(*airframe);
    for (const TestPilot::Pace pace : {TestPilot::Pace::Instant, TestPilot::Pace::Human}) {
      for (FlyPlace* place : GetArea().FlyPlaces()) {
        for (Track* track : place->Tracks) {
          CircuitRace* race = track->AsRace();
          if (!race) continue;
          const std::string label = std::string(airframe->name) + "_" + place->placeName + "_" + race->TrackName() +
                                    (pace == TestPilot::Pace::Human ? "_human" : "_instant");
          SCOPED_TRACE(label);
          platform::Preferences::Current().DeleteKey(race->TrackInfoSaveName());
          Begin(*race);
          ASSERT_EQ(Drone().FlightModel(), FlightSettings::Model::Realistic);
          ASSERT_STREQ(Drone().Realistic()->Setup().airframe.key, airframe->key);
          SettleOnTheGround();
          TestPilot pilot = pace == TestPilot::Pace::Human ? HumanPilot() : TestPilot();
          FlyUntil(*race, pilot, [race] { return race->Laps() >= CircuitRace::lapsToWin; });
          std::cout << "[ realistic ] " << label << ": three laps in " << race->Timer() << " (" << race->MyTimer()
                    << " s), lowest propeller health " << run_.worstPropHealth << ", " << run_.passes << " passes"
                    << std::endl;
          ASSERT_EQ(race->Laps(), CircuitRace::lapsToWin) << Where(*race);
          EXPECT_GE(run_.passes, 3 * static_cast<int>(race->gates.size()));
          EXPECT_TRUE(run_.passesOutside.empty()) << testing::PrintToString(run_.passesOutside);
          EXPECT_GT(run_.worstPropHealth, 0.9f);
          EXPECT_GT(race->MyTimer(), 0);
          // Its best time is the realistic model's, kept apart from the arcade one.
          const std::string arcadeKey = place->placeName + "_" + race->TrackName();
          EXPECT_EQ(race->TrackInfoSaveName(), arcadeKey + "_realistic");
          EXPECT_EQ(platform::Preferences::Current().GetFloat(arcadeKey + "_realistic", -1), race->MyTimer());
          EXPECT_FALSE(platform::Preferences::Current().HasKey(arcadeKey));
          EXPECT_EQ(Find<FinishScreen>("finish").flightModel->text,
                    std::string("Flown in the realistic model (") + airframe->name + ")");

          // After the finish the flight goes on (the finish screen freezes it: carry on as if
          // the player flew on in free air): land where it is.
          Main().screenController->Game();
          for (int frame = 0; frame < 1500 && pilot.Doing() != TestPilot::Manoeuvre::Landed; ++frame) {
            ASSERT_TRUE(SendFrame(pilot.Land(Drone(), static_cast<float>(kFrameSeconds)))) << Where(*race);
          }
          EXPECT_EQ(pilot.Doing(), TestPilot::Manoeuvre::Landed) << Where(*race);
          // Throttle down and a moment on the ground.
          for (int i = 0; i < 60; ++i) SendFrame(pilot.Land(Drone(), static_cast<float>(kFrameSeconds)));
          EXPECT_LT(glm::length(Body().Velocity()), 0.1f) << "down and still: " << Where(*race);
          EXPECT_GT(run_.worstPropHealth, 0.9f) << "the landing too";
        }
      }
    }
  }
}

}  // namespace
