#include "replay/replay_player.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "pilot/autopilot.h"
#include "platform/io/preferences.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/time.h"
#include "replay/race_recorder.h"
#include "replay/replay_file.h"
#include "replay/versioned_file.h"
#include "settings/player_settings.h"
#include "support/game_fixture.h"
#include "support/temp_folder.h"
#include "world/area.h"
#include "world/circuit_race.h"
#include "world/fly_place.h"

namespace {

using platform::Vec2;
using platform::Vec3;

/// Equal bit for bit, which a float comparison does not tell (0 and -0).
template <typename T>
bool SameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

/// The shipped places flown by the autopilot at a person's pace, recorded, then replayed in a new
/// game built on the same store.
class Replay : public testsupport::GameFixture {
 protected:
  std::vector<platform::ObjectTemplate> Places() override { return testsupport::ShippedPlaces(); }

  CircuitRace& Race(const std::string& placeName) { return TrackOf<CircuitRace>(PlaceIndex(placeName)); }

  /// Frames of uneven length, as a real machine gives them: from a sixth of a step to, now and
  /// then, a stall longer than the frame limit.
  void UnevenFrame() {
    static constexpr double kLengths[] = {1.0 / 60, 1.0 / 144, 0.031, 1.0 / 60, 0.0029, 1.0 / 45, 0.05, 1.0 / 90};
    const std::size_t n = frame_++;
    Clock().SetFrameSeconds(n % 500 == 250 ? 0.4 : kLengths[n % std::size(kLengths)]);
    autopilot_.Update(Main(), static_cast<float>(Clock().FrameSeconds()));
    Frames(1);
  }

  testsupport::TempFolder folder_{"dronesim-replay"};
  Autopilot autopilot_{TestPilot::Pace::Human};
  std::size_t frame_ = 0;
};

TEST_F(Replay, ARecordedRaceFliesAgainToTheSameTimeAndPlaceWhateverTheFramesAndInput) {
  ASSERT_TRUE(autopilot_.Engage());
  const std::filesystem::path file = folder_.Path() / "run.replay";
  CircuitRace& harbour = Race("Harbour");
  CircuitRace& meadow = Race("Meadow");
  {
    RaceRecorder recorder(GetScene(), Main(), file);
    // A start on another place's race, left in the air with the drone turning: the next race
    // starts with what it kept.
    StartGame(harbour);
    for (int i = 0; i < 400; ++i) UnevenFrame();
    StartGame(meadow);
    for (int i = 0; i < 300; ++i) UnevenFrame();
    // A pause in flight with a new sensitivity, and a flight mode switched there and back.
    Screens().Options();
    Frames(20);
    PlayerSettings::SetJoystickSens(0.35f);
    Screens().Game();
    PlayerSettings::SetCurrentFlyMode(FlyMode::ACR);
    UnevenFrame();
    PlayerSettings::SetCurrentFlyMode(FlyMode::ANG);
    for (int i = 0; i < 60 * 300 && meadow.Laps() < CircuitRace::lapsToWin; ++i) UnevenFrame();
    ASSERT_EQ(meadow.Laps(), CircuitRace::lapsToWin) << "the pilot did not finish";
    Frames(3);  // the finish screen
  }
  const float raceTime = meadow.MyTimer();
  const std::string report = meadow.FinishMessage();
  const Vec3 end = Drone().Object().Position();
  std::string error;
  const std::optional<ReplayFile> replay = ReplayFile::Read(file, error);
  ASSERT_TRUE(replay) << error;
  ASSERT_EQ(replay->races.size(), 2u);
  EXPECT_FALSE(replay->races[0].finished);
  EXPECT_TRUE(replay->races[1].finished);
  EXPECT_EQ(replay->races[1].raceSeconds, raceTime);
  std::cout << "[ replay   ] " << meadow.Timer() << " race: " << replay->races[1].frames.size() << " frames, "
            << replay->races[1].steps.size() << " steps, file of " << std::filesystem::file_size(file) << " bytes"
            << std::endl;

  // A new game: the replay gives the frames and the controls; what the sticks and the transmitter
  // do meanwhile must change nothing. The finished race first, so that nothing of the race before
  // it (how the drone turned, how much of a step the frames had given) carries over.
  Rebuild();
  ASSERT_TRUE(autopilot_.Engage());
  for (const RaceRecording& race : {replay->races[1], replay->races[0], replay->races[1]}) {
    ReplayPlayer player(GetScene(), Main(), race);
    ASSERT_TRUE(player.Start(error)) << error;
    while (player.Playing()) {
      autopilot_.Update(Main(), 1.0f / 60);
      SetSticks(Vec2(1, 1), Vec2(-1, 1));
      Frames(1);
    }
    player.Finish();
    EXPECT_EQ(player.DivergedAt(), 0u) << race.placeName;
    const platform::SceneObject& drone = Drone().Object();
    EXPECT_TRUE(SameBits(drone.Position(), race.endPosition)) << race.placeName;
    EXPECT_TRUE(SameBits(drone.Rotation(), race.endRotation)) << race.placeName;
    EXPECT_EQ(player.Race()->MyTimer(), race.raceSeconds) << race.placeName;
  }
  EXPECT_EQ(Current(), Screens().finish.Get());
  EXPECT_EQ(Race("Meadow").FinishMessage(), report);
  EXPECT_EQ(Drone().Object().Position(), end);
}

// A recording made when a pause dropped the world's part of a step (a file of format version 1)
// replays as it was flown; by today's rule the same frames would fly otherwise.
TEST_F(Replay, ARecordingOfTheOlderPauseRuleReplaysAsItWasFlown) {
  ASSERT_TRUE(autopilot_.Engage());
  const std::filesystem::path file = folder_.Path() / "old.replay";
  CircuitRace& meadow = Race("Meadow");
  GetScene().SetDropRemainderWhenFrozen(true);
  {
    RaceRecorder recorder(GetScene(), Main(), file);
    StartGame(meadow);
    for (int pause = 0; pause < 12; ++pause) {
      for (int i = 0; i < 37; ++i) UnevenFrame();
      Screens().Options();
      Frames(2);
      Screens().Game();
    }
    for (int i = 0; i < 60 * 300 && meadow.Laps() < CircuitRace::lapsToWin; ++i) UnevenFrame();
    ASSERT_EQ(meadow.Laps(), CircuitRace::lapsToWin) << "the pilot did not finish";
    Frames(1);
  }
  GetScene().SetDropRemainderWhenFrozen(false);
  // The same races in a file of the older version.
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  // Without each race's last byte, its flight model (arcade), which the older files do not have.
  const std::vector<std::uint8_t> payload(bytes.begin() + 6, bytes.end() - 4 - 1);
  std::string error;
  const std::optional<ReplayFile> old = ReplayFile::Decode(VersionedFile::Pack("DSRP", 1, payload), error);
  ASSERT_TRUE(old) << error;
  ASSERT_EQ(old->races.size(), 1u);
  ASSERT_TRUE(old->races[0].frozenWorldDropsRemainder);

  Rebuild();
  ASSERT_TRUE(autopilot_.Engage());
  for (const bool olderRule : {true, false}) {
    RaceRecording race = old->races[0];
    race.frozenWorldDropsRemainder = olderRule;
    ReplayPlayer player(GetScene(), Main(), race);
    ASSERT_TRUE(player.Start(error)) << error;
    while (player.Playing()) Frames(1);
    player.Finish();
    const bool exact = player.DivergedAt() == 0 && SameBits(Drone().Object().Position(), race.endPosition) &&
                       player.Race()->MyTimer() == race.raceSeconds;
    EXPECT_EQ(exact, olderRule) << (olderRule ? "the older rule replays it exactly" : "today's rule flies otherwise");
  }
}

}  // namespace
