// Headless games race in a room served by `dronesim --serve` on the loopback, each driven by the
// script driver on its standard input the way tests drive one game, with the test pilot flying.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/game_process.h"

namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

class RoomGame {
 public:
  RoomGame(const std::string& name, const std::filesystem::path& dataDir)
      : name_(name), process_({"--headless", "--script", "-", "--data-dir", dataDir.string()}) {}
  const std::string& Name() const { return name_; }
  testsupport::GameProcess& Process() { return process_; }

  void Run(const std::string& lines) { process_.Send(lines + "\n"); }
  /// Reads the next state it prints; null when it gave none in time.
  json ReadState() {
    const auto deadline = Clock::now() + milliseconds(15000);
    while (Clock::now() < deadline) {
      const auto line = process_.ReadLine(milliseconds(1000));
      if (line && !line->empty() && line->front() == '{') return last_ = json::parse(*line);
    }
    return nullptr;
  }
  const json& Last() const { return last_; }

 private:
  std::string name_;
  testsupport::GameProcess process_;
  json last_;
};

std::string Phase(const json& state) {
  return state.is_object() && state["room"].is_object() ? state["room"]["phase"].get<std::string>() : "";
}

const json* PilotIn(const json& state, const std::string& name) {
  if (!state.is_object() || !state["room"].is_object()) return nullptr;
  for (const json& p : state["room"]["pilots"]) {
    if (p["name"] == name) return &p;
  }
  return nullptr;
}

std::string WidgetText(const json& state, const std::string& name) {
  for (const json& w : state["widgets"]) {
    if (w["name"] == name && w.contains("text")) return w["text"];
  }
  return "";
}

/// The games still running.
std::vector<RoomGame*>& Running() {
  static std::vector<RoomGame*> running;
  return running;
}

/// Runs every running game on in steps (a game waiting for its script runs no frames, and would
/// fall silent in its room) until each of `games` satisfies `done`, or `limit` seconds pass.
bool Until(std::vector<RoomGame*> games, double limit, const std::function<bool(RoomGame&, const json&)>& done) {
  const auto deadline = Clock::now() + milliseconds(static_cast<int>(limit * 1000));
  std::map<RoomGame*, bool> finished;
  while (Clock::now() < deadline) {
    for (RoomGame* g : Running()) g->Run("seconds 0.5\nstate");
    bool all = true;
    for (RoomGame* g : Running()) {
      const json state = g->ReadState();
      const bool checked = std::find(games.begin(), games.end(), g) != games.end();
      if (!checked || finished[g]) continue;
      if (!state.is_null() && done(*g, state)) {
        finished[g] = true;
      } else {
        all = false;
      }
    }
    if (all) return true;
  }
  return false;
}

class RoomGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("dronesim-room-" + std::to_string(getpid()) + "-" + std::to_string(Clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    Running().clear();
    games_.clear();
    server_.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  RoomGame& AddGame(const std::string& name) {
    std::filesystem::create_directories(folder_ / name);
    games_.push_back(std::make_unique<RoomGame>(name, folder_ / name));
    Running().push_back(games_.back().get());
    return *games_.back();
  }

  std::filesystem::path folder_;
  std::unique_ptr<testsupport::GameProcess> server_;
  std::vector<std::unique_ptr<RoomGame>> games_;
};

TEST_F(RoomGameTest, ThreeGamesRaceMeadowAndReadTheSameResults) {
  // Port 0: the system gives the room a free one, which it prints.
  server_ = std::make_unique<testsupport::GameProcess>(std::vector<std::string>{"--headless", "--serve", "--port", "0"});
  const auto opened = server_->ReadLine(milliseconds(10000));
  ASSERT_TRUE(opened) << "the room did not open";
  const std::size_t at = opened->find("127.0.0.1:");
  ASSERT_NE(at, std::string::npos) << *opened;
  const std::string address = opened->substr(at, opened->find(' ', at) - at);

  const std::vector<std::string> racers = {"Ann", "Bo", "Cy", "Dee"};
  std::vector<RoomGame*> all;
  for (const std::string& name : racers) {
    RoomGame& game = AddGame(name);
    game.Run("frames 2\njoin " + address + " " + name);
    all.push_back(&game);
  }
  ASSERT_TRUE(Until(all, 20, [](RoomGame& g, const json& s) { return PilotIn(s, g.Name()) && Phase(s) == "lobby"; }))
      << "the games did not join";
  for (RoomGame* g : all) g->Run("ready\nautopilot on");
  ASSERT_TRUE(Until(all, 20, [](RoomGame&, const json& s) { return Phase(s) == "racing"; })) << "no race started";

  // A pilot who comes late waits in the room for the next race.
  RoomGame& late = AddGame("Eve");
  late.Run("frames 2\njoin " + address + " Eve");
  ASSERT_TRUE(Until({&late}, 15, [](RoomGame&, const json& s) { return PilotIn(s, "Eve") != nullptr; }));
  EXPECT_EQ(Phase(late.Last()), "racing");
  EXPECT_EQ((*PilotIn(late.Last(), "Eve"))["state"], "lobby");
  EXPECT_TRUE((*PilotIn(late.Last(), "Eve"))["place"].is_null()) << "in a race it did not start";
  late.Run("ready");

  // The others fly on; one of them is killed on the way and shown as gone.
  std::vector<RoomGame*> finishers(all.begin(), all.begin() + 3);
  ASSERT_TRUE(Until(finishers, 30, [](RoomGame& g, const json& s) {
    const json* me = PilotIn(s, g.Name());
    return me && (*me)["laps"].get<int>() >= 1;
  })) << "nobody completed a lap";
  all[3]->Process().Kill();
  std::erase(Running(), all[3]);
  EXPECT_TRUE(Until(finishers, 15, [](RoomGame&, const json& s) {
    const json* dee = PilotIn(s, "Dee");
    return dee && (*dee)["state"] == "lost";
  })) << "the killed game was not shown as lost";

  // Every one of the three reads the results on its own finish screen.
  ASSERT_TRUE(Until(finishers, 90, [](RoomGame&, const json& s) { return Phase(s) == "results"; }))
      << "the race did not end";
  const json& first = finishers[0]->Last();
  for (RoomGame* g : finishers) {
    const json& s = g->Last();
    EXPECT_EQ(s["screen"], "finish") << g->Name();
    const json* me = PilotIn(s, g->Name());
    ASSERT_TRUE(me) << g->Name();
    EXPECT_EQ((*me)["state"], "finished");
    ASSERT_TRUE((*me)["timeText"].is_string()) << g->Name() << ": no accepted time";
    // The room's time is the one this game's own finish screen shows.
    const std::string finishInfo = WidgetText(s, "finishInfo");
    EXPECT_NE(finishInfo.find("Your time:\n" + (*me)["timeText"].get<std::string>()), std::string::npos)
        << g->Name() << ": " << finishInfo << " against " << (*me)["timeText"];
    EXPECT_NE(WidgetText(s, "RoomResults").find((*me)["timeText"].get<std::string>()), std::string::npos);
    // And the table is the same in every game.
    for (const char* name : {"Ann", "Bo", "Cy", "Dee"}) {
      const json* mine = PilotIn(s, name);
      const json* theirs = PilotIn(first, name);
      ASSERT_TRUE(mine && theirs) << name;
      EXPECT_EQ((*mine)["timeText"], (*theirs)["timeText"]) << name << " in " << g->Name();
      EXPECT_EQ((*mine)["place"], (*theirs)["place"]) << name << " in " << g->Name();
    }
    EXPECT_EQ((*PilotIn(s, "Dee"))["state"], "lost");
    EXPECT_TRUE((*PilotIn(s, "Dee"))["time"].is_null());
  }
  std::vector<int> places;
  for (const char* name : {"Ann", "Bo", "Cy"}) places.push_back((*PilotIn(first, name))["place"]);
  std::sort(places.begin(), places.end());
  EXPECT_EQ(places, (std::vector<int>{1, 2, 3}));

  // The three leave; the late pilot, ready, gets the next race.
  for (RoomGame* g : finishers) g->Run("leave");
  EXPECT_TRUE(Until({&late}, 30, [](RoomGame&, const json& s) {
    const json* eve = PilotIn(s, "Eve");
    return Phase(s) == "racing" && eve && (*eve)["state"] == "flying";
  })) << "the late pilot did not get the next race";
  EXPECT_EQ(late.Last()["room"]["race"], 2);
  EXPECT_TRUE(late.Last()["gameIsOn"].get<bool>());

  for (auto& g : games_) g->Process().CloseInput();
  for (auto& g : games_) EXPECT_EQ(g->Process().Stop(milliseconds(10000)), g.get() == all[3] ? -1 : 0) << g->Name();
  EXPECT_EQ(server_->Stop(milliseconds(5000)), 0);
}

}  // namespace
