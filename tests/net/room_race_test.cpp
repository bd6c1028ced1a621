// A room on the real transport over the loopback, with games simulated in the test: they join, get
// ready, report their gates and finish; the table every game reads is checked, with and without a
// bad network made inside the test (loss and delay wrapped around the real link).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/room/room_client.h"
#include "net/room/room_lossy_link.h"
#include "net/room/room_server.h"

namespace room {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

RoomSettings TestSettings() {
  RoomSettings s;
  s.course.place = "Test place";
  s.course.track = "Circuit race 1";
  s.course.gates = 2;
  s.course.laps = 3;
  s.course.firstLapLength = 10;
  s.course.lapLength = 20;
  s.course.topSpeed = 30;  // the race takes 1.67 s at the least
  s.countdownSeconds = 0.5;
  s.resultsSeconds = 4;
  s.finishWaitSeconds = 10;
  return s;
}

/// A game in the room that flies in a circle and passes a gate every `passEvery` seconds.
struct SimPilot {
  std::unique_ptr<RoomClient> client;
  double passEvery = 0.5;
  bool cheat = false;  // reports a finish its laps do not add up to
  int passesSent = 0;
  double raceStart = -1;
  double lastPose = -1;
  std::vector<float> laps;
  float finishTime = -1;
  float phase = 0;

  static constexpr float kRadius = 5;
  static constexpr float kSpeed = 10;  // along the circle, units per second

  platform::Vec3 Where(double t) const {
    const float a = phase + static_cast<float>(t) * kSpeed / kRadius;
    return {kRadius * std::cos(a), 2, kRadius * std::sin(a)};
  }
  platform::Vec3 Velocity(double t) const {
    const float a = phase + static_cast<float>(t) * kSpeed / kRadius;
    return {-kSpeed * std::sin(a), 0, kSpeed * std::cos(a)};
  }

  void Fly(double now, const RoomSettings& settings) {
    client->Service(now);
    const RoomState& room = client->Room();
    if (!client->HasRoom() || room.phase != Phase::Racing || !client->Me() || client->Me()->slot > 16) return;
    const PilotEntry& me = *client->Me();
    if (me.state != PilotState::Flying && me.state != PilotState::Finished) return;
    if (raceStart < 0) raceStart = now;
    const double t = now - raceStart;
    if (lastPose < 0 || now - lastPose >= 1.0 / 30) {
      lastPose = now;
      Pose pose;
      pose.stamp = static_cast<float>(now);
      pose.position = Where(t);
      pose.velocity = Velocity(t);
      client->SendPose(pose);
    }
    const int total = static_cast<int>(settings.course.gates) * settings.course.laps;
    while (passesSent < total && t >= passesSent * passEvery) {
      ++passesSent;
      const float passTime = static_cast<float>((passesSent - 1) * passEvery);
      if (passesSent % settings.course.gates == 0) {
        double before = 0;
        for (const float lap : laps) before += lap;
        laps.push_back(static_cast<float>(passTime - before));
      }
      if (passesSent < total) {
        client->SendProgress({room.race, 0, static_cast<std::uint16_t>(passesSent),
                              static_cast<std::uint8_t>(passesSent % settings.course.gates), false, passTime, laps});
      } else {
        finishTime = passTime;
        client->SendFinish({room.race, cheat ? passTime - 0.5f : passTime, laps});
      }
    }
  }
};

std::unique_ptr<RoomLink> ClientLink(std::uint16_t port, bool lossy, std::uint32_t seed) {
  std::string error;
  std::unique_ptr<RoomLink> link = EnetLink::Connect({"127.0.0.1", port}, 3000, error);
  EXPECT_TRUE(link) << error;
  if (lossy) {
    LossyLink::Settings bad;
    bad.loss = 0.1;
    bad.delay = std::chrono::milliseconds(150);
    bad.seed = seed;
    link = std::make_unique<LossyLink>(std::move(link), bad);
  }
  return link;
}

class RoomRaceTest : public ::testing::TestWithParam<bool> {};

TEST_P(RoomRaceTest, PilotsRaceAndAllReadTheSameResults) {
  const bool lossy = GetParam();
  const RoomSettings settings = TestSettings();
  std::string error;
  std::unique_ptr<EnetLink> listen = EnetLink::Listen({"127.0.0.1", 0}, 20, error);
  ASSERT_TRUE(listen) << error;
  const std::uint16_t port = listen->LocalPort();
  ASSERT_NE(port, 0);
  std::vector<std::string> log;
  RoomServer server(std::move(listen), settings, [&](const std::string& line) { log.push_back(line); });

  std::vector<SimPilot> pilots(5);
  const char* names[] = {"Ann", "Bo", "Cy", "Dee", "Fay"};
  for (std::size_t i = 0; i < pilots.size(); ++i) {
    pilots[i].client = std::make_unique<RoomClient>(ClientLink(port, lossy, 7 + i), names[i], "room");
    pilots[i].passEvery = 0.45 + 0.05 * i;
    pilots[i].phase = static_cast<float>(i);
  }
  pilots[3].cheat = true;
  // Faster than the course can be flown.
  pilots[4].passEvery = 0.1;
  std::unique_ptr<RoomClient> late;

  const Clock::time_point start = Clock::now();
  bool readySent = false;
  bool sawRacing = false;
  // The drawn position of Bo's drone as Ann's game sees it, frame by frame.
  platform::Vec3 lastDrawn{0, 0, 0};
  bool haveDrawn = false;
  double lastFrame = 0, worstExcess = 0, travelled = 0, drawnTime = 0, worstOffCircle = 0;
  int drawnFrames = 0;
  double resultsSince = -1;
  // Bounded: the race takes about 3 s, the whole room well under 20 s.
  while (Seconds(start) < 20) {
    const double now = Seconds(start);
    server.Service(now);
    for (SimPilot& p : pilots) p.Fly(now, settings);
    if (late) late->Service(now);
    const bool allJoined = std::all_of(pilots.begin(), pilots.end(),
                                       [](const SimPilot& p) { return p.client->GetStatus() == RoomClient::Status::Joined; });
    if (allJoined && !readySent) {
      for (SimPilot& p : pilots) p.client->SendReady(true);
      readySent = true;
    }
    const RoomState& seen = pilots[0].client->Room();
    if (seen.phase == Phase::Racing) {
      sawRacing = true;
      if (!late) late = std::make_unique<RoomClient>(ClientLink(port, lossy, 99), "Late", "room");
      auto& remotes = pilots[0].client->Remotes();
      const PilotEntry* bo = nullptr;
      for (const PilotEntry& e : seen.pilots) bo = e.name == "Bo" ? &e : bo;
      if (bo && remotes.count(bo->id)) {
        const double dt = now - lastFrame;
        const PoseTimeline::Drawn drawn = remotes[bo->id].Sample(now, dt);
        if (haveDrawn && !drawn.snapped) {
          const double jump = glm::length(drawn.position - lastDrawn);
          worstExcess = std::max(worstExcess, jump - PoseTimeline::kCatchUp * SimPilot::kSpeed * dt);
          travelled += jump;
          drawnTime += dt;
          ++drawnFrames;
        }
        worstOffCircle = std::max(worstOffCircle,
                                  static_cast<double>(std::abs(glm::length(platform::Vec3(drawn.position.x, 0, drawn.position.z)) -
                                                               SimPilot::kRadius)));
        lastDrawn = drawn.position;
        haveDrawn = true;
      }
    }
    // Done once every game has had the results for a while: a late message of the race, held by
    // the bad network, has arrived by then.
    const bool allResults =
        late && late->HasRoom() && late->Room().phase == Phase::Results &&
        std::all_of(pilots.begin(), pilots.end(), [](const SimPilot& p) { return p.client->Room().phase == Phase::Results; });
    if (sawRacing && allResults && resultsSince < 0) resultsSince = now;
    if (resultsSince >= 0 && now - resultsSince > 1.2) break;
    lastFrame = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  ASSERT_EQ(pilots[0].client->Room().phase, Phase::Results) << "the race did not end within 20 s";

  // Every game reads the same table, the room's times are the ones flown, the cheat has none.
  const RoomState& table = pilots[0].client->Room();
  for (SimPilot& p : pilots) {
    const RoomState& other = p.client->Room();
    ASSERT_EQ(other.pilots.size(), table.pilots.size());
    for (std::size_t i = 0; i < table.pilots.size(); ++i) {
      EXPECT_EQ(other.pilots[i].name, table.pilots[i].name);
      EXPECT_EQ(other.pilots[i].time, table.pilots[i].time);
      EXPECT_EQ(other.pilots[i].place, table.pilots[i].place);
    }
    const PilotEntry* me = p.client->Me();
    ASSERT_TRUE(me);
    EXPECT_EQ(me->state, PilotState::Finished) << me->name;
    if (&p >= &pilots[3]) {
      EXPECT_LT(me->time, 0) << me->name << ": a finish that cannot be was accepted";
      EXPECT_GE(me->place, 4);
    } else {
      EXPECT_FLOAT_EQ(me->time, p.finishTime) << me->name;
    }
  }
  // Ann passes gates fastest, then Bo, then Cy.
  EXPECT_EQ(pilots[0].client->Me()->place, 1);
  EXPECT_EQ(pilots[1].client->Me()->place, 2);
  EXPECT_EQ(pilots[2].client->Me()->place, 3);
  EXPECT_NEAR(pilots[1].client->Me()->gap, pilots[1].finishTime - pilots[0].finishTime, 1e-4);
  // The pilot who came late waits for the next race, outside this one.
  ASSERT_TRUE(late->Me());
  EXPECT_EQ(late->Me()->state, PilotState::Lobby);
  EXPECT_EQ(late->Me()->place, 0);
  auto logged = [&](const std::string& opening) {
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(opening, 0) == 0; });
  };
  EXPECT_TRUE(logged("Dee: the finish time")) << "its laps do not add up";
  EXPECT_TRUE(logged("Fay: the finish time")) << "faster than the course";

  // Bo's drone was drawn smoothly: never further in a frame than it flies (catching up after a
  // late pose a quarter faster), on its circle, moving.
  EXPECT_GT(drawnFrames, 60);
  EXPECT_LT(worstExcess, 0.001) << "the drawn drone jumped";
  // Off the circle only as far as flying on along the tangent for the longest extrapolation goes.
  const double tangent = SimPilot::kSpeed * PoseTimeline::kExtrapolateAtMost;
  EXPECT_LT(worstOffCircle, std::hypot(SimPilot::kRadius, tangent) - SimPilot::kRadius + 0.05);
  // And it kept up: the way drawn is about the way flown (less the chords cut across the circle).
  EXPECT_GT(travelled, 0.85 * SimPilot::kSpeed * drawnTime);
}

INSTANTIATE_TEST_SUITE_P(Network, RoomRaceTest, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "LossAndDelay" : "Loopback"; });



}  // namespace
}  // namespace room
