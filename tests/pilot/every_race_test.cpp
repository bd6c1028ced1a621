#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "flight/airframe.h"
#include "flight/prop_health.h"
#include "flight/quadrocopter.h"
#include "flight/rate_curve.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "pilot/test_pilot.h"
#include "pilot/virtual_transmitter.h"
#include "platform/io/game_controllers.h"
#include "platform/io/preferences.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/time.h"
#include "settings/flight_settings.h"
#include "settings/player_settings.h"
#include "support/game_fixture.h"
#include "world/area.h"
#include "world/circuit_race.h"
#include "world/fly_place.h"
#include "world/gate.h"

namespace {

using platform::GameControllers;
using platform::Vec3;

// Long enough for a slow but sound pilot; a stuck one ends here instead of running forever.
constexpr double kMaxRaceRealSeconds = 400;

/// How the drone flies: the arcade law, or the realistic model on one airframe.
enum class Model { Arcade, Whoop, FiveInch };

/// The realistic model's setup, as a player may have chosen it: the defaults, or one change.
enum class Setup { Defaults, MaxTilt20, MaxTilt30, BeginnerRates, FreestyleRates, BatterySag };

/// One row of the table: a shipped race, flown in one model by the test pilot at one pace.
struct RaceCase {
  const char* place;
  int race;  // "Circuit race N"
  Model model;
  TestPilot::Pace pace;
  Setup setup = Setup::Defaults;
};

std::string ModelWord(Model model) {
  switch (model) {
    case Model::Arcade: return "Arcade";
    case Model::Whoop: return "Whoop";
    case Model::FiveInch: return "FiveInch";
  }
  return "";
}

std::string SetupWord(Setup setup) {
  switch (setup) {
    case Setup::Defaults: return "";
    case Setup::MaxTilt20: return "_MaxTilt20";
    case Setup::MaxTilt30: return "_MaxTilt30";
    case Setup::BeginnerRates: return "_BeginnerRates";
    case Setup::FreestyleRates: return "_FreestyleRates";
    case Setup::BatterySag: return "_BatterySag";
  }
  return "";
}

std::string CaseName(const RaceCase& c) {
  return std::string(c.place) + "_Race" + std::to_string(c.race) + "_" + ModelWord(c.model) +
         (c.pace == TestPilot::Pace::Human ? "_Human" : "_Instant") + SetupWord(c.setup);
}

void PrintTo(const RaceCase& c, std::ostream* out) { *out << CaseName(c); }

/// The nine races, each in the given models and setups at both paces.
std::vector<RaceCase> RaceCases(std::initializer_list<Model> models, std::initializer_list<Setup> setups) {
  std::vector<RaceCase> cases;
  for (const char* place : {"Meadow", "Harbour", "Hall"}) {
    for (int race = 1; race <= 3; ++race) {
      for (Setup setup : setups) {
        for (Model model : models) {
          for (TestPilot::Pace pace : {TestPilot::Pace::Instant, TestPilot::Pace::Human}) {
            cases.push_back({place, race, model, pace, setup});
          }
        }
      }
    }
  }
  return cases;
}

Vec3 Horizontal(const Vec3& v) { return {v.x, 0, v.z}; }

/// Every shipped race, in each flight model, flown by the test pilot at both paces from the
/// ground, through a virtual transmitter and the game's own transmitter path, as the autopilot
/// flies it. The line it prints per race is the table of times.
class EveryRace : public testsupport::GameFixture, public testing::WithParamInterface<RaceCase> {
 protected:
  std::vector<platform::ObjectTemplate> Places() override { return testsupport::ShippedPlaces(); }

  void BeforeBuild() override {
    if (!GameControllers::Names().empty()) GTEST_SKIP() << "a real controller is connected";
    transmitter_ = std::make_unique<VirtualTransmitter>();
    transmitter_->StoreMapping();
    platform::Preferences::Current().SetString("InputController", "Radio");
    platform::Preferences::Current().SetString("FlyMode", "ANG");
    ASSERT_TRUE(transmitter_->Attach("Test transmitter"));
    GameControllers::Update();
    const Model model = GetParam().model;
    FlightSettings::SetFlightModel(model == Model::Arcade ? FlightSettings::Model::Arcade
                                                          : FlightSettings::Model::Realistic);
    if (model != Model::Arcade) FlightSettings::SetAirframe(model == Model::Whoop ? Airframe::Whoop() : Airframe::FiveInch());
    switch (GetParam().setup) {
      case Setup::Defaults: break;
      case Setup::MaxTilt20: FlightSettings::SetMaxTilt(20); break;
      case Setup::MaxTilt30: FlightSettings::SetMaxTilt(30); break;
      case Setup::BeginnerRates: FlightSettings::SetRates(Rates{Rates::FindPreset("Beginner")->axis}); break;
      case Setup::FreestyleRates: FlightSettings::SetRates(Rates{Rates::FindPreset("Freestyle")->axis}); break;
      case Setup::BatterySag: FlightSettings::SetBatterySag(true); break;
    }
  }

  void TearDown() override {
    GameFixture::TearDown();  // also unplugs the transmitter
    transmitter_.reset();
  }

  CircuitRace& Race() {
    const std::string name = "Circuit race " + std::to_string(GetParam().race);
    for (Track* track : Place(PlaceIndex(GetParam().place)).Tracks) {
      if (CircuitRace* race = track->AsRace(); race && race->TrackName() == name) return *race;
    }
    ADD_FAILURE() << "no " << name << " in " << GetParam().place;
    throw std::runtime_error("no such race");
  }

  /// Counts every pass, and notes each one at which the drone's centre was not in the opening.
  void WatchPasses(CircuitRace& race) {
    for (const platform::Ref<Gate>& gate : race.gates) {
      gate->GateIsPassed.Join(&race, [this, g = gate.Get()] {
        ++passes_;
        const platform::SceneObject& hole = *g->Object().FindChild("Hole");
        const Vec3 size = hole.Get<platform::BoxCollider>()->Size();
        const Vec3 local = glm::inverse(hole.Rotation()) * (Drone().Object().Position() - hole.Position());
        // Counted in the step the centre crosses the opening's plane forwards: past it by at most
        // one step's travel, and off the opening by no more than that (crossing near an edge at
        // an angle). The realistic model has no speed limit: its own speed sets the travel.
        const float travel = std::max(glm::length(Body().Velocity()), 10.5f) * platform::Time::kFixedStep;
        if (std::abs(local.x) > size.x / 2 + travel || std::abs(local.y) > size.y / 2 + travel || local.z < 0 ||
            local.z > travel) {
          std::ostringstream out;
          out << g->Object().Name() << " at local (" << local.x << ", " << local.y << ", " << local.z << ")";
          passesOutside_.push_back(out.str());
        }
      });
    }
  }

  /// One frame with these sticks on the transmitter; false once a propeller has broken.
  bool SendFrame(const Controls& sticks) {
    transmitter_->Send(sticks);
    GameControllers::Update();
    GetScene().RunFrame();
    PropHealth& props = Props();
    worstProp_ = std::min({worstProp_, props.FR(), props.FL(), props.BR(), props.BL()});
    return props.PropsIsActive();
  }

  std::string Where(const CircuitRace& race) {
    const Vec3 p = Drone().Object().Position();
    std::ostringstream out;
    out << "lap " << race.Laps() << ", target gate " << race.Counter() + 1 << ", drone at (" << p.x << ", " << p.y
        << ", " << p.z << "), lowest propeller " << worstProp_ << ", race clock " << race.MyTimer() << " s";
    return out.str();
  }

  std::unique_ptr<VirtualTransmitter> transmitter_;
  int passes_ = 0;
  std::vector<std::string> passesOutside_;
  float worstProp_ = 1;
};

TEST_P(EveryRace, ThePilotFinishesItUnharmed) {
  const RaceCase& c = GetParam();
  CircuitRace& race = Race();
  WatchPasses(race);
  StartGame(race);
  // The game screen announces the stored controller type at its first showing, which points the
  // input router at the transmitter.
  PlayerSettings::SetInputController(PlayerSettings::InputController());
  const bool realistic = c.model != Model::Arcade;
  ASSERT_EQ(Drone().FlightModel(), realistic ? FlightSettings::Model::Realistic : FlightSettings::Model::Arcade);

  // The throttle down, as a player who has just started: dropped at the start marker, the drone
  // settles on the ground, and the pilot takes off from there.
  for (int i = 0; i < static_cast<int>(1.5 / kFrameSeconds); ++i) SendFrame({});
  ASSERT_LT(glm::length(Body().Velocity()), 0.05f) << "at rest on the ground";
  ASSERT_EQ(worstProp_, 1) << "settled unharmed";

  TestPilot pilot(c.pace == TestPilot::Pace::Human ? TestPilot::HumanPace() : TestPilot::Tuning{});
  const int maxFrames = static_cast<int>(kMaxRaceRealSeconds / kFrameSeconds);
  for (int frame = 0; frame < maxFrames && race.Laps() < CircuitRace::lapsToWin; ++frame) {
    if (!SendFrame(pilot.Fly(Drone(), race, static_cast<float>(kFrameSeconds)))) break;
  }
  const bool finished = race.Laps() >= CircuitRace::lapsToWin;
  ASSERT_TRUE(race.medalTimes.has_value());
  const MedalTimes& medals = *race.medalTimes;
  std::cout << "[ table    ] " << std::left << std::setw(30) << CaseName(c) << " "
            << (finished ? race.Timer() : std::string("not finished")) << "  lowest propeller " << std::fixed
            << std::setprecision(3) << worstProp_ << "  passes " << passes_ << "  medal " << (finished ? MedalWord(race.LastMedal()) : "")
            << "  (gold " << medals.gold << ", silver " << medals.silver << ", bronze " << medals.bronze << ")"
            << std::endl;
  RecordProperty("race_seconds", std::to_string(race.MyTimer()));
  RecordProperty("lowest_propeller", std::to_string(worstProp_));

  ASSERT_TRUE(finished) << Where(race);
  EXPECT_GT(worstProp_, 0.9f) << Where(race);
  // A person may go through a gate twice, turning back for a missed one.
  EXPECT_GE(passes_, 3 * static_cast<int>(race.gates.size()));
  EXPECT_TRUE(passesOutside_.empty()) << testing::PrintToString(passesOutside_);
  EXPECT_EQ(Main().screenController->Current(), Main().screenController->finish.Get());
  // Each model keeps its own best time.
  const std::string arcadeKey = std::string(c.place) + "_" + race.TrackName();
  EXPECT_EQ(race.TrackInfoSaveName(), realistic ? arcadeKey + "_realistic" : arcadeKey);
  EXPECT_EQ(platform::Preferences::Current().GetFloat(race.TrackInfoSaveName(), -1), race.MyTimer());
  if (!realistic) {
    // Gold is set between the two paces of the arcade pilot.
    if (c.pace == TestPilot::Pace::Instant) {
      EXPECT_EQ(race.LastMedal(), Medal::Gold) << race.MedalReport();
    } else {
      EXPECT_NE(race.LastMedal(), Medal::Gold) << "gold is beyond a person's pace: " << race.MedalReport();
      EXPECT_NE(race.LastMedal(), Medal::None) << "but a medal is not: " << race.MedalReport();
    }
    return;
  }

  // After the finish the flight goes on (the finish screen froze it: carry on as if the player
  // flew on in free air): the pilot lands where it is, unharmed.
  Main().screenController->Game();
  for (int frame = 0; frame < 1500 && pilot.Doing() != TestPilot::Manoeuvre::Landed; ++frame) {
    ASSERT_TRUE(SendFrame(pilot.Land(Drone(), static_cast<float>(kFrameSeconds)))) << Where(race);
  }
  EXPECT_EQ(pilot.Doing(), TestPilot::Manoeuvre::Landed) << Where(race);
  // Throttle down, a moment on the ground, and then it stays where it is.
  for (int i = 0; i < 60; ++i) SendFrame(pilot.Land(Drone(), static_cast<float>(kFrameSeconds)));
  const Vec3 down = Drone().Object().Position();
  float moved = 0;
  for (int i = 0; i < 60; ++i) {
    SendFrame(pilot.Land(Drone(), static_cast<float>(kFrameSeconds)));
    moved = std::max(moved, glm::length(Drone().Object().Position() - down));
  }
  EXPECT_LT(moved, 0.02f) << "down and still: " << Where(race);
  EXPECT_LT(glm::length(Horizontal(Body().Velocity())), 0.1f) << "down and still: " << Where(race);
  EXPECT_GT(worstProp_, 0.9f) << "the landing too";
}

std::string Named(const testing::TestParamInfo<RaceCase>& row) { return CaseName(row.param); }

// The table of the closing notes: every race in the arcade law and on both realistic airframes.
INSTANTIATE_TEST_SUITE_P(ShippedRaces, EveryRace,
                         testing::ValuesIn(RaceCases({Model::Arcade, Model::Whoop, Model::FiveInch}, {Setup::Defaults})),
                         Named);

// The autopilot flies with the player's own rates and angle limit: a low limit pushes less (slower
// turns, longer stops) and a sagging battery lifts less.
INSTANTIATE_TEST_SUITE_P(PlayersSetups, EveryRace,
                         testing::ValuesIn(RaceCases({Model::Whoop, Model::FiveInch},
                                                     {Setup::MaxTilt20, Setup::MaxTilt30, Setup::BeginnerRates,
                                                      Setup::FreestyleRates, Setup::BatterySag})),
                         Named);

}  // namespace
