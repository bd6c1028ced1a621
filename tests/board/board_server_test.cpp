// The leaderboard server as a player's game and other clients meet it: a real dronesim-board
// process on a free loopback port, with a SQLite file or a PostgreSQL server of the test's own,
// and the real game flying races headless.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <httplib.h>

#include <array>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <thread>

#include "board/board_test_support.h"
#include "net/board/board_wire.h"
#include "platform/io/saved_file.h"
#include "replay/ghost_store.h"
#include "replay/replay_file.h"
#include "support/run_game.h"
#include "support/temp_folder.h"

namespace {

using nlohmann::json;
using testsupport::ChildProcess;
using testsupport::TempFolder;

const std::string kTrack = "Meadow_Circuit race 1";
const std::string kPlaces = std::string(DRONESIM_SOURCE_DIR) + "/assets/places";

/// One dronesim-board on a free loopback port.
class Server {
 public:
  explicit Server(const std::string& database, const std::string& postsPerMinute = "0",
                  const std::string& readsPerMinute = "0")
      : process_({DRONESIM_BOARD_BINARY, "--port", "0", "--database", database, "--places", kPlaces, "--workers", "2",
                  "--posts-per-minute", postsPerMinute, "--pilot-posts-per-minute", "0", "--reads-per-minute",
                  readsPerMinute, "--max-body", "1000000"}) {
    const std::optional<std::string> line = process_.ReadLine(std::chrono::seconds(20));
    // "dronesim-board: serving on http://127.0.0.1:PORT/ ..." (no std::regex: g++ 12 warns inside
    // it under the sanitizers).
    const std::string marker = "http://127.0.0.1:";
    if (const std::size_t at = line ? line->find(marker) : std::string::npos; at != std::string::npos) {
      port_ = std::atoi(line->c_str() + at + marker.size());
    }
  }
  int Port() const { return port_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", port_);
    client.set_connection_timeout(5, 0);
    client.set_read_timeout(60, 0);
    return client;
  }
  /// The server answers its health check.
  bool Healthy() const {
    const httplib::Result health = Client().Get("/v1/health");
    return health && health->status == 200;
  }

 private:
  ChildProcess process_;
  int port_ = 0;
};

std::string Escaped(const std::string& track) { return board::EncodePathSegment(track); }

/// What a game run printed: the state lines, the finish time and the board's rank line.
struct Flight {
  std::vector<json> states;
  std::string finishTime;
  std::vector<std::string> printed;
};

/// Flies the first circuit race headless at a person's pace (or the test pilot's own, with `hands`
/// empty), with the leaderboard address and the pilot name typed into the options, and waits for
/// the board's answer.
Flight FlyRace(const Server& server, const std::filesystem::path& dataDir, const std::string& pilot,
               const std::string& sensitivity, const std::string& hands = " human") {
  const std::filesystem::path script = dataDir / "race.script";
  std::ofstream(script) << "frames 2\npress SettingsBtn\nframes 1\n"
                        << "type leaderboardField \"" << server.Address() << "\"\n"
                        << "type pilotNameField \"" << pilot << "\"\n"
                        << "slider joystickSensitivitySlider " << sensitivity << "\n"
                        << "press backBtn\nframes 1\npress SinglePlayerBtn\nframes 1\npress LocationItem\n"
                        << "press OkBtn\nframes 1\npress TrackItem\npress GoBtn\nframes 1\n"
                        << "autopilot on" << hands << "\nseconds 150\nprint finishInfo\nwaitboard 60\nprint boardRank\nstate\n";
  const testsupport::GameRun run = testsupport::RunGame("--headless --script '" + script.string() + "' --data-dir '" +
                                                        dataDir.string() + "'");
  EXPECT_EQ(run.status, 0) << run.output;
  Flight flight;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("{")) {
      flight.states.push_back(json::parse(line));
    } else if (board::HundredthsOfTimerText(line)) {
      flight.finishTime = line;
    } else if (!line.starts_with("[")) {  // the log's lines are the game's, not the script's
      flight.printed.push_back(line);
    }
  }
  return flight;
}

/// A recorded race (the autopilot's, at full speed) and the run body that claims it.
struct Recorded {
  std::vector<std::uint8_t> replay;
  board::RunUpload run;
};

const Recorded& RecordedRace() {
  static const Recorded recorded = [] {
    TempFolder folder("dronesim-board-rec");
    const std::filesystem::path file = folder.Path() / "race.replay";
    const testsupport::GameRun run =
        testsupport::RunGame("--headless --script '" + std::string(DRONESIM_SOURCE_DIR) + "/scripts/race.script' " +
                             "--data-dir '" + folder.Path().string() + "' --record '" + file.string() + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    std::string why;
    Recorded out;
    out.replay = platform::SavedFile::Read(file, std::uintmax_t{64} << 20, why).value_or(platform::SavedFile::Bytes{});
    out.run.pilot = "Recorder";
    out.run.secret = "recorder-secret-0123456789";
    out.run.track = kTrack;
    out.run.place = "Meadow";
    out.run.placeDigest = board::PlaceDigests(kPlaces).at("Meadow");
    out.run.hundredths = 4033;  // the README's race
    out.run.replay = out.replay;
    return out;
  }();
  return recorded;
}

httplib::Result Post(const Server& server, const std::string& body) {
  return server.Client().Post("/v1/runs", body, "application/json");
}

std::string ErrorOf(const httplib::Result& result) {
  if (!result) return "no answer";
  const json body = json::parse(result->body, nullptr, false);
  return body.is_object() && body.contains("error") ? body["error"].get<std::string>() : "(no error field)";
}

/// The ghost's path as the game draws it, from a ghost file.
FlightPath GhostPath(const std::vector<std::uint8_t>& bytes) {
  std::string why;
  const std::optional<GhostStore::Ghost> ghost = GhostStore::Decode(bytes, kTrack, why);
  EXPECT_TRUE(ghost) << why;
  return ghost ? ghost->path : FlightPath{};
}

/// The ghost of a kept run, downloaded.
std::vector<std::uint8_t> DownloadGhost(const Server& server, std::int64_t run) {
  const httplib::Result ghost = server.Client().Get("/v1/runs/" + std::to_string(run) + "/ghost");
  EXPECT_TRUE(ghost && ghost->status == 200);
  return ghost ? std::vector<std::uint8_t>(ghost->body.begin(), ghost->body.end()) : std::vector<std::uint8_t>{};
}

/// Each store the server can keep its board in; PostgreSQL when it is installed.
class BoardServerTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgresql") {
      postgres_ = std::make_unique<testsupport::TempPostgres>();
      if (!postgres_->SkipReason().empty()) GTEST_SKIP() << postgres_->SkipReason();
      database_ = postgres_->Uri();
    } else {
      database_ = (folder_.Path() / "board.db").string();
    }
    server_ = std::make_unique<Server>(database_);
    ASSERT_GT(server_->Port(), 0) << "dronesim-board did not say where it serves";
    ASSERT_TRUE(server_->Healthy());
  }

  TempFolder folder_{"dronesim-board"};
  std::unique_ptr<testsupport::TempPostgres> postgres_;
  std::string database_;
  std::unique_ptr<Server> server_;
};

TEST_P(BoardServerTest, HumanPaceRacesRankInOrderAndTheDownloadedGhostFliesTheLocalPath) {
  TempFolder first("dronesim-board-ada"), second("dronesim-board-bo");
  const Flight ada = FlyRace(*server_, first.Path(), "Ada", "0");
  ASSERT_FALSE(ada.finishTime.empty());
  ASSERT_FALSE(ada.states.empty());
  const json& board = ada.states.back()["board"];
  EXPECT_EQ(board["pending"], 0);
  EXPECT_EQ(board["rank"], 1);
  const std::int64_t shown = board::HundredthsOfTimerText(ada.finishTime).value();
  EXPECT_EQ(std::llround(board["worldBest"].get<double>() * 100), shown);
  EXPECT_EQ(ada.printed.back(), "World rank: 1   World best: " + ada.finishTime + " Ada");
  // The secret is kept but never shown.
  EXPECT_EQ(ada.states.back()["prefs"]["PilotSecret"], "(hidden)");

  // A slower pilot: stiffer sticks make the same hands slower round the course.
  const Flight bo = FlyRace(*server_, second.Path(), "Bo", "1");
  ASSERT_FALSE(bo.states.empty());
  EXPECT_GT(board::HundredthsOfTimerText(bo.finishTime).value(), shown);
  EXPECT_EQ(bo.states.back()["board"]["rank"], 2);

  const httplib::Result top = server_->Client().Get("/v1/tracks/" + Escaped(kTrack) + "/top?n=10");
  ASSERT_TRUE(top);
  ASSERT_EQ(top->status, 200);
  const json runs = json::parse(top->body)["runs"];
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0]["pilot"], "Ada");
  EXPECT_EQ(runs[0]["hundredths"], shown);
  EXPECT_EQ(runs[0]["model"], "arcade");
  EXPECT_EQ(runs[1]["pilot"], "Bo");
  EXPECT_EQ(runs[1]["hundredths"], board::HundredthsOfTimerText(bo.finishTime).value());

  const httplib::Result around = server_->Client().Get("/v1/tracks/" + Escaped(kTrack) + "/pilots/Bo");
  ASSERT_TRUE(around);
  EXPECT_EQ(json::parse(around->body)["ahead"]["pilot"], "Ada");

  // The ghost the server made from Ada's replay flies the path her own game kept.
  const httplib::Result ghost = server_->Client().Get("/v1/runs/" + std::to_string(runs[0]["id"].get<int>()) + "/ghost");
  ASSERT_TRUE(ghost);
  ASSERT_EQ(ghost->status, 200);
  std::string why;
  const auto local = platform::SavedFile::Read(first.Path() / "ghosts" / GhostStore::FileName(kTrack), std::uintmax_t{64} << 20, why);
  ASSERT_TRUE(local) << why;
  const FlightPath downloaded = GhostPath({ghost->body.begin(), ghost->body.end()});
  const FlightPath own = GhostPath(*local);
  ASSERT_EQ(downloaded.Size(), own.Size());
  ASSERT_GT(own.Size(), 100u);
  for (std::size_t k = 0; k < own.Size(); ++k) {
    const FlightPath::Sample& a = downloaded.Samples()[k];
    const FlightPath::Sample& b = own.Samples()[k];
    ASSERT_NEAR(a.time, b.time, 1e-6) << "sample " << k;
    ASSERT_LT(glm::length(a.pose.position - b.pose.position), 1e-3f) << "sample " << k;
  }
}

TEST_P(BoardServerTest, RefusesWhatItCannotVerifyWithClearErrorsAndKeepsServing) {
  const Recorded& recorded = RecordedRace();
  ASSERT_FALSE(recorded.replay.empty());
  board::RunUpload sound = recorded.run;
  {
    const httplib::Result kept = Post(*server_, board::EncodeRunUpload(sound));
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->status, 201) << kept->body;
    EXPECT_EQ(json::parse(kept->body)["rank"], 1);
  }

  // The replay edited to claim a better time: the flight does not agree.
  std::string why;
  ReplayFile edited = ReplayFile::Decode(recorded.replay, why).value();
  edited.races[0].raceSeconds -= 1;
  board::RunUpload faster = sound;
  faster.replay = edited.Encode();
  faster.hundredths -= 100;
  board::RunUpload claimed = sound;
  claimed.hundredths += 1;
  board::RunUpload unknownTrack = sound;
  unknownTrack.track = "Meadow_Circuit race 99";
  board::RunUpload otherCourse = sound;
  otherCourse.placeDigest = std::string(64, '0');
  board::RunUpload wrongSecret = sound;
  wrongSecret.secret = "somebody-else-0123456789";
  board::RunUpload cut = sound;
  cut.replay.resize(cut.replay.size() / 2);
  board::RunUpload badName = sound;
  badName.pilot = "A\x01";
  const struct {
    const char* what;
    std::string body;
    int status;
    const char* says;
  } cases[] = {
      {"an edited time", board::EncodeRunUpload(faster), 422, "flown again, takes 4033"},
      {"a claim off by a hundredth", board::EncodeRunUpload(claimed), 422, "not the 4034 claimed"},
      {"an unknown track", board::EncodeRunUpload(unknownTrack), 404, "no track"},
      {"another place file", board::EncodeRunUpload(otherCourse), 409, "differs from the server's"},
      {"a name owned by another", board::EncodeRunUpload(wrongSecret), 403, "wrong secret"},
      {"a cut replay", board::EncodeRunUpload(cut), 400, "the replay"},
      {"a control character in the name", board::EncodeRunUpload(badName), 400, "control character"},
      {"a body over the limit", std::string(1200000, 'x'), 413, "larger than the server takes"},
      {"garbage", "\x7f{{{not json", 400, "not a JSON object"},
  };
  for (const auto& c : cases) {
    const httplib::Result answer = Post(*server_, c.body);
    ASSERT_TRUE(answer) << c.what;
    EXPECT_EQ(answer->status, c.status) << c.what << ": " << answer->body;
    EXPECT_NE(ErrorOf(answer).find(c.says), std::string::npos) << c.what << ": " << answer->body;
    EXPECT_TRUE(server_->Healthy()) << "after " << c.what;
  }
  const httplib::Result top = server_->Client().Get("/v1/tracks/" + Escaped(kTrack) + "/top?n=10");
  ASSERT_TRUE(top);
  EXPECT_EQ(json::parse(top->body)["runs"].size(), 1u) << "only the sound run is kept";

  // A thousand random and mutated bodies: every one refused with a 4xx and a JSON error, and the
  // server answers after each.
  std::mt19937 random(20270102);
  const std::string base = board::EncodeRunUpload(sound);
  for (int n = 0; n < 1000; ++n) {
    std::string body;
    if (n % 4 == 0) {
      body.resize(random() % 512);
      for (char& c : body) c = static_cast<char>(random());
    } else {
      body = base;
      const int edits = 1 + static_cast<int>(random() % 8);
      for (int e = 0; e < edits; ++e) {
        const std::size_t at = random() % body.size();
        switch (random() % 3) {
          case 0: body[at] = static_cast<char>(random()); break;
          case 1: body.erase(at, random() % 64); break;
          default: body.insert(at, std::string(1 + random() % 8, static_cast<char>(random()))); break;
        }
      }
      if (body == base) continue;
    }
    const httplib::Result answer = Post(*server_, body);
    ASSERT_TRUE(answer) << "body " << n << " got no answer";
    ASSERT_GE(answer->status, 400) << "body " << n << ": " << answer->body;
    ASSERT_LT(answer->status, 500) << "body " << n << ": " << answer->body;
    ASSERT_TRUE(json::parse(answer->body, nullptr, false).contains("error")) << "body " << n;
    ASSERT_TRUE(server_->Healthy()) << "after body " << n;
  }
}

TEST_P(BoardServerTest, ReadsRefuseWhatTheyCannotAnswer) {
  const struct {
    std::string path;
    int status;
  } cases[] = {
      {"/v1/tracks/" + Escaped(kTrack) + "/top?n=0", 400},
      {"/v1/tracks/" + Escaped(kTrack) + "/top?n=abc", 400},
      {"/v1/tracks/" + Escaped(kTrack) + "/top?n=101", 400},
      {"/v1/tracks/" + Escaped("Nowhere_Circuit race 1") + "/top", 404},
      {"/v1/runs/123456/ghost", 404},
      {"/v1/tracks/" + Escaped(kTrack) + "/pilots/Nobody", 404},
      {"/v2/anything", 404},
  };
  for (const auto& c : cases) {
    const httplib::Result answer = server_->Client().Get(c.path);
    ASSERT_TRUE(answer) << c.path;
    EXPECT_EQ(answer->status, c.status) << c.path;
    EXPECT_TRUE(json::parse(answer->body, nullptr, false).contains("error")) << c.path << ": " << answer->body;
  }
  const httplib::Result empty = server_->Client().Get("/v1/tracks/" + Escaped(kTrack) + "/top");
  ASSERT_TRUE(empty);
  EXPECT_EQ(json::parse(empty->body)["runs"], json::array());
}

TEST_P(BoardServerTest, ADatabaseGoneForAWhileIsAnswered503AndTheServerComesBackByItself) {
  if (!postgres_) GTEST_SKIP() << "a SQLite file cannot go away while the server holds it open";
  postgres_->Stop();
  const httplib::Result down = server_->Client().Get("/v1/health");
  ASSERT_TRUE(down);
  EXPECT_EQ(down->status, 503);
  const httplib::Result read = server_->Client().Get("/v1/tracks/" + Escaped(kTrack) + "/top");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->status, 503);
  EXPECT_TRUE(json::parse(read->body).contains("error"));
  // A server started while its database is away serves 503 too, and comes up with it.
  const Server late(database_);
  ASSERT_GT(late.Port(), 0);
  const httplib::Result lateHealth = late.Client().Get("/v1/health");
  ASSERT_TRUE(lateHealth);
  EXPECT_EQ(lateHealth->status, 503);
  ASSERT_TRUE(postgres_->Start());
  EXPECT_TRUE(server_->Healthy());
  EXPECT_TRUE(late.Healthy());
}

// A realistic run is flown again in its own model and ranked on that model's board, apart from
// the arcade one; a claim of another model than the replay's is refused before it is flown.
TEST_P(BoardServerTest, ARealisticRunIsRankedOnItsOwnModelsBoardAndAClaimOfAnotherModelIsRefused) {
  TempFolder dee("dronesim-board-dee");
  const std::filesystem::path replayFile = dee.Path() / "realistic.replay";
  const std::filesystem::path script = dee.Path() / "realistic.script";
  std::ofstream(script) << "frames 2\npress SettingsBtn\nframes 1\n"
                        << "type leaderboardField \"" << server_->Address() << "\"\ntype pilotNameField \"Dee\"\n"
                        << "press ratesBtn\npress airframeBtn\npress FreestyleRatesBtn\npress ratesBackBtn\n"
                        << "press flightModelBtn\npress backBtn\nframes 1\npress SinglePlayerBtn\nframes 1\n"
                        << "press LocationItem\npress OkBtn\nframes 1\npress TrackItem\npress GoBtn\nframes 1\n"
                        << "autopilot on\nseconds 120\nprint finishInfo\nwaitboard 60\nstate\n";
  const testsupport::GameRun run = testsupport::RunGame("--headless --script '" + script.string() + "' --data-dir '" +
                                                        dee.Path().string() + "' --record '" + replayFile.string() + "'");
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_NE(run.output.find("Flown in the realistic model (5-inch)"), std::string::npos) << run.output;
  const std::string line = run.output.substr(run.output.rfind("\n{") + 1);
  const json state = json::parse(line.substr(0, line.find('\n')));
  EXPECT_EQ(state["board"]["rank"], 1) << state["board"].dump();
  EXPECT_TRUE(state["board"]["refused"].is_null()) << state["board"].dump();

  const std::string realisticKey = kTrack + "_realistic";
  const auto runsOn = [&](const std::string& key) {
    const httplib::Result top = server_->Client().Get("/v1/tracks/" + Escaped(key) + "/top?n=10");
    EXPECT_TRUE(top && top->status == 200);
    return top ? json::parse(top->body)["runs"] : json::array();
  };
  const json realistic = runsOn(realisticKey);
  ASSERT_EQ(realistic.size(), 1u);
  EXPECT_EQ(realistic[0]["pilot"], "Dee");
  EXPECT_EQ(realistic[0]["model"], "realistic");
  EXPECT_EQ(std::llround(realistic[0]["time"].get<double>() * 100),
            std::llround(state["board"]["worldBest"].get<double>() * 100));
  EXPECT_EQ(runsOn(kTrack), json::array()) << "the arcade board has no realistic run";
  // Its ghost is the realistic board's.
  const std::vector<std::uint8_t> ghost = DownloadGhost(*server_, realistic[0]["id"].get<std::int64_t>());
  std::string why;
  EXPECT_TRUE(GhostStore::Decode(ghost, realisticKey, why)) << why;

  std::string error;
  const std::vector<std::uint8_t> replay =
      platform::SavedFile::Read(replayFile, std::uintmax_t{64} << 20, error).value_or(platform::SavedFile::Bytes{});
  ASSERT_FALSE(replay.empty()) << error;
  board::RunUpload sound = RecordedRace().run;
  sound.pilot = "Dee";
  sound.secret = "dee-secret-0123456789abcdef";
  sound.replay = replay;
  sound.hundredths = realistic[0]["hundredths"].get<std::int64_t>();
  board::RunUpload asArcade = sound;  // the realistic replay claimed as an arcade run
  asArcade.model = "arcade";
  asArcade.track = kTrack;
  board::RunUpload onArcadeBoard = sound;  // claimed realistic, but on the arcade board's key
  onArcadeBoard.model = "realistic";
  onArcadeBoard.track = kTrack;
  board::RunUpload arcadeAsRealistic = RecordedRace().run;  // an arcade replay claimed realistic
  arcadeAsRealistic.model = "realistic";
  arcadeAsRealistic.track = realisticKey;
  board::RunUpload unknown = sound;
  unknown.model = "hover";
  unknown.track = realisticKey;
  const struct {
    const char* what;
    const board::RunUpload& run;
    int status;
    const char* says;
  } cases[] = {
      {"a realistic replay claimed arcade", asArcade, 422, "flown in the \"realistic\" flight model, not the \"arcade\""},
      {"a realistic run on the arcade key", onArcadeBoard, 400, "is ranked under \"Meadow_Circuit race 1_realistic\""},
      {"an arcade replay claimed realistic", arcadeAsRealistic, 422, "flown in the \"arcade\" flight model"},
      {"a model the board does not know", unknown, 400, "\"model\" must be"},
  };
  for (const auto& c : cases) {
    const httplib::Result answer = Post(*server_, board::EncodeRunUpload(c.run));
    ASSERT_TRUE(answer) << c.what;
    EXPECT_EQ(answer->status, c.status) << c.what << ": " << answer->body;
    EXPECT_NE(ErrorOf(answer).find(c.says), std::string::npos) << c.what << ": " << answer->body;
  }
  EXPECT_EQ(runsOn(realisticKey).size(), 1u);
  EXPECT_EQ(runsOn(kTrack), json::array());
}

INSTANTIATE_TEST_SUITE_P(Stores, BoardServerTest, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& store) { return store.param; });

}  // namespace

namespace {

/// A loopback port nothing listens on (taken from the system, then let go).
int ClosedPort() {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (bind(probe, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  close(probe);
  return port;
}

TEST(BoardClientTest, ARunTheBoardCannotTakeIsKeptAndSentAtTheNextStart) {
  TempFolder data("dronesim-board-kept"), store("dronesim-board-store");
  const int port = ClosedPort();
  ASSERT_GT(port, 0);
  const std::filesystem::path script = data.Path() / "race.script";
  std::ofstream(script) << "frames 2\npress SettingsBtn\nframes 1\n"
                        << "type leaderboardField \"127.0.0.1:" << port << "\"\n"
                        << "type pilotNameField \"Cy\"\npress backBtn\nframes 1\npress SinglePlayerBtn\nframes 1\n"
                        << "press LocationItem\npress OkBtn\nframes 1\npress TrackItem\npress GoBtn\nframes 1\n"
                        << "autopilot on\nseconds 120\nwaitboard 20\nstate\n";
  const std::string args = "--headless --script '" + script.string() + "' --data-dir '" + data.Path().string() + "'";
  const testsupport::GameRun offline = testsupport::RunGame(args);
  ASSERT_EQ(offline.status, 0) << offline.output;
  const std::string state = offline.output.substr(offline.output.rfind("\n{") + 1);
  EXPECT_EQ(json::parse(state.substr(0, state.find('\n')))["board"]["kept"], 1);
  EXPECT_NE(offline.output.find("cannot be reached"), std::string::npos) << offline.output;
  const auto outbox = data.Path() / "board-outbox";
  ASSERT_EQ(std::distance(std::filesystem::directory_iterator(outbox), std::filesystem::directory_iterator()), 1);

  // The board is up at that address now: the next start sends the kept run.
  const std::string database = (store.Path() / "board.db").string();
  ChildProcess server({DRONESIM_BOARD_BINARY, "--port", std::to_string(port), "--database", database, "--places",
                       kPlaces, "--workers", "1"});
  ASSERT_TRUE(server.ReadLine(std::chrono::seconds(20)));
  std::ofstream(script) << "frames 2\nwaitboard 30\nstate\n";
  const testsupport::GameRun online = testsupport::RunGame(args);
  ASSERT_EQ(online.status, 0) << online.output;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outbox), std::filesystem::directory_iterator()), 0);
  httplib::Client client("127.0.0.1", port);
  const httplib::Result top = client.Get("/v1/tracks/" + Escaped(kTrack) + "/top");
  ASSERT_TRUE(top);
  const json runs = json::parse(top->body)["runs"];
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]["pilot"], "Cy");
  EXPECT_EQ(runs[0]["hundredths"], 4033);
}

}  // namespace

namespace {

TEST(BoardLimitsTest, PastItsRateAnAddressIsAnswered429WithARetryTime) {
  TempFolder folder("dronesim-board-limits");
  const Server server((folder.Path() / "board.db").string(), "4", "8");
  ASSERT_GT(server.Port(), 0);
  // A burst of a quarter of a minute's rate, then no more until the bucket fills again.
  int refused = 0;
  for (int n = 0; n < 3; ++n) {
    const httplib::Result answer = Post(server, "{}");
    ASSERT_TRUE(answer);
    if (answer->status == 429) {
      ++refused;
      EXPECT_GE(std::stoi(answer->get_header_value("Retry-After")), 1);
      EXPECT_NE(ErrorOf(answer).find("too many"), std::string::npos);
    } else {
      EXPECT_EQ(answer->status, 400);
    }
  }
  EXPECT_EQ(refused, 2);
  int readsRefused = 0;
  for (int n = 0; n < 4; ++n) {
    const httplib::Result answer = server.Client().Get("/v1/tracks/" + Escaped(kTrack) + "/top");
    ASSERT_TRUE(answer);
    readsRefused += answer->status == 429 ? 1 : 0;
  }
  EXPECT_EQ(readsRefused, 2);
  EXPECT_TRUE(server.Healthy()) << "the health check is never limited";
}

}  // namespace

namespace {

/// A game run of this script with that data folder: its state lines, what it printed (standard
/// output) and its log (standard error, kept apart: the board's thread logs while a state line is
/// being written).
struct Played {
  testsupport::GameRun run;
  std::vector<json> states;
  std::string log;
};

Played Play(const std::filesystem::path& dataDir, const std::string& script) {
  const std::filesystem::path file = dataDir / "play.script", log = dataDir / "play.log";
  std::ofstream(file) << script;
  Played played;
  const std::string command = std::string(DRONESIM_BINARY) + " --headless --script '" + file.string() +
                              "' --data-dir '" + dataDir.string() + "' 2>'" + log.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  std::array<char, 4096> buffer{};
  while (pipe && fgets(buffer.data(), buffer.size(), pipe)) played.run.output += buffer.data();
  const int status = pipe ? pclose(pipe) : -1;
  played.run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream logged(log);
  played.log.assign(std::istreambuf_iterator<char>(logged), std::istreambuf_iterator<char>());
  std::istringstream lines(played.run.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("{")) played.states.push_back(json::parse(line));
  }
  return played;
}

/// The options set for the board and its ghosts, then the first race's track list, where the
/// board is read: waits for the read (and the ghosts), then starts the race.
std::string ToTheRaceWithGhosts(const std::string& address, const std::string& pilot) {
  return "frames 2\npress SettingsBtn\nframes 1\ntype leaderboardField \"" + address + "\"\ntype pilotNameField \"" +
         pilot + "\"\npress raceLeaderBtn\npress raceAheadBtn\nprint raceLeaderBtn\nprint raceAheadBtn\n"
         "press backBtn\nframes 1\npress SinglePlayerBtn\nframes 1\npress LocationItem\npress OkBtn\nframes 1\n"
         "press TrackItem\nstate\nwaitboard 30\nstate\npress GoBtn\nframes 1\n";
}

/// Every ghost that flies in the state is where the downloaded run's path is at its timer.
void ExpectOnTheirPaths(const Server& server, const json& ghosts) {
  for (const json& ghost : ghosts) {
    if (!ghost["flying"].get<bool>()) continue;
    const FlightPath path = GhostPath(DownloadGhost(server, ghost["run"].get<std::int64_t>()));
    ASSERT_FALSE(path.Empty());
    const platform::Vec3 at = path.At(ghost["timer"].get<double>()).position;
    const json& shown = ghost["position"];
    const platform::Vec3 drawn(shown[0].get<float>(), shown[1].get<float>(), shown[2].get<float>());
    EXPECT_LT(glm::length(at - drawn), 1e-3f) << ghost.dump();
  }
}

TEST(BoardGhostsTest, TheLeaderAndThePilotJustAheadFlyOnTheirDownloadedPathsBesideTheOwnGhost) {
  TempFolder store("dronesim-ghosts-board"), ada("dronesim-ghosts-ada"), bo("dronesim-ghosts-bo"),
      cy("dronesim-ghosts-cy");
  auto server = std::make_unique<Server>((store.Path() / "board.db").string());
  ASSERT_GT(server->Port(), 0);
  // Both at the test pilot's own pace, ahead of the third one's, who flies at a person's.
  ASSERT_FALSE(FlyRace(*server, ada.Path(), "Ada", "0", "").finishTime.empty());
  const Flight slower = FlyRace(*server, bo.Path(), "Bo", "1", "");
  ASSERT_FALSE(slower.states.empty());
  ASSERT_EQ(slower.states.back()["board"]["rank"], 2);

  // A third pilot, not on the board yet: the leader, and the last of the board just ahead.
  const std::string flyAWhile = "autopilot on human\nseconds 8\nstate\nseconds 4\nstate\n";
  const Played third = Play(cy.Path(), ToTheRaceWithGhosts(server->Address(), "Cy") + flyAWhile);
  ASSERT_EQ(third.run.status, 0) << third.run.output << third.log;
  EXPECT_NE(third.run.output.find("Race the leader: on\nRace the pilot just ahead: on\n"), std::string::npos)
      << third.run.output;
  ASSERT_EQ(third.states.size(), 4u) << third.run.output;
  for (const json& state : {third.states[2], third.states[3]}) {
    const json& ghosts = state["board"]["ghosts"];
    ASSERT_EQ(ghosts.size(), 2u) << state["board"].dump();
    EXPECT_EQ(ghosts[0]["role"], "leader");
    EXPECT_EQ(ghosts[0]["pilot"], "Ada");
    EXPECT_EQ(ghosts[0]["rank"], 1);
    EXPECT_EQ(ghosts[1]["role"], "ahead");
    EXPECT_EQ(ghosts[1]["pilot"], "Bo");
    EXPECT_EQ(ghosts[1]["rank"], 2);
    for (const json& ghost : ghosts) {
      EXPECT_TRUE(ghost["flying"].get<bool>()) << ghost.dump();
      EXPECT_FALSE(ghost["kept"].get<bool>());
    }
    EXPECT_FALSE(state["race"]["ghost"].get<bool>()) << "Cy has no best run of his own yet";
    ExpectOnTheirPaths(*server, ghosts);
  }
  // They fly on with the race timer, apart from each other.
  const json& later = third.states[3]["board"]["ghosts"];
  EXPECT_GT(later[0]["timer"].get<double>(), third.states[2]["board"]["ghosts"][0]["timer"].get<double>());
  EXPECT_NE(later[0]["position"], later[1]["position"]);
  // Their names are drawn over them, in their own colours.
  std::map<std::string, json> names;
  for (const json& widget : third.states[3]["widgets"]) {
    if (widget["name"] == "LeaderGhostName" || widget["name"] == "AheadGhostName") names[widget["name"]] = widget;
  }
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names["LeaderGhostName"]["text"], "Ada #1");
  EXPECT_EQ(names["AheadGhostName"]["text"], "Bo #2");
  EXPECT_NE(names["LeaderGhostName"]["colour"], names["AheadGhostName"]["colour"]);

  // The second pilot: the leader just ahead is one ghost, and his own best still flies.
  const Played again = Play(bo.Path(), ToTheRaceWithGhosts(server->Address(), "Bo") + flyAWhile);
  ASSERT_EQ(again.run.status, 0) << again.run.output << again.log;
  ASSERT_EQ(again.states.size(), 4u) << again.run.output;
  const json& bosGhosts = again.states[3]["board"]["ghosts"];
  ASSERT_EQ(bosGhosts.size(), 1u) << bosGhosts.dump();
  EXPECT_EQ(bosGhosts[0]["pilot"], "Ada");
  EXPECT_TRUE(bosGhosts[0]["flying"].get<bool>());
  EXPECT_TRUE(again.states[3]["race"]["ghost"].get<bool>()) << "the own ghost flies as before";
  ExpectOnTheirPaths(*server, bosGhosts);

  // The board gone: the ghosts kept in the data folder fly, on the same paths, said once.
  const std::vector<std::uint8_t> adasGhost = DownloadGhost(*server, later[0]["run"].get<std::int64_t>());
  const FlightPath adasPath = GhostPath(adasGhost);
  server.reset();
  const std::string offlineScript = "frames 2\npress SinglePlayerBtn\nframes 1\npress LocationItem\npress OkBtn\n"
                                    "frames 1\npress TrackItem\nwaitboard 30\npress GoBtn\nframes 1\n" + flyAWhile;
  const Played offline = Play(cy.Path(), offlineScript);
  ASSERT_EQ(offline.run.status, 0) << offline.run.output << offline.log;
  ASSERT_EQ(offline.states.size(), 2u) << offline.run.output;
  const json& kept = offline.states[1]["board"]["ghosts"];
  ASSERT_EQ(kept.size(), 2u) << offline.states[1]["board"].dump();
  for (const json& ghost : kept) {
    EXPECT_TRUE(ghost["kept"].get<bool>());
    EXPECT_TRUE(ghost["flying"].get<bool>());
  }
  const json& shown = kept[0]["position"];
  EXPECT_LT(glm::length(adasPath.At(kept[0]["timer"].get<double>()).position -
                        platform::Vec3(shown[0].get<float>(), shown[1].get<float>(), shown[2].get<float>())),
            1e-3f);
  const std::string said = "does not answer";
  const std::size_t first = offline.log.find(said);
  EXPECT_NE(first, std::string::npos) << offline.log;
  EXPECT_EQ(offline.log.find(said, first + 1), std::string::npos) << "said once";
}

}  // namespace

namespace {

/// A board in a process of its own that lists one run of Ada's and, asked for its ghost, sends
/// the first half of it and hangs there (the test kills it in the middle of the fetch), or, when
/// not `cut`, sends it whole as it is given.
class HangingBoard {
 public:
  explicit HangingBoard(std::string ghost, bool cut = true) {
    int port[2], asked[2];
    if (pipe(port) != 0 || pipe(asked) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(port[0]);
      close(asked[0]);
      httplib::Server server;
      server.Get(R"(/v1/tracks/(.+)/top)", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"runs": [{"id": 7, "pilot": "Ada", "time": 40.33, "hundredths": 4033,)"
                        R"( "date": "2027-01-02T10:00:00Z", "model": "arcade"}]})",
                        "application/json");
      });
      server.Get(R"(/v1/tracks/(.+)/pilots/([^/]+))", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content(R"({"error": "the pilot has no run on this track"})", "application/json");
      });
      server.Get("/v1/runs/7/ghost", [&ghost, cut, fd = asked[1]](const httplib::Request&, httplib::Response& res) {
        if (!cut) return res.set_content(ghost, "application/octet-stream");
        res.set_content_provider(ghost.size(), "application/octet-stream",
                                 [&ghost, fd](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                   if (offset == 0) {
                                     sink.write(ghost.data(), ghost.size() / 2);
                                     if (write(fd, "g", 1) != 1) _exit(1);
                                     return true;
                                   }
                                   sleep(60);  // killed long before
                                   return false;
                                 });
      });
      const int bound = server.bind_to_any_port("127.0.0.1");
      if (write(port[1], &bound, sizeof bound) != sizeof bound) _exit(1);
      server.listen_after_bind();
      _exit(0);
    }
    close(port[1]);
    close(asked[1]);
    asked_ = asked[0];
    pollfd watch{port[0], POLLIN, 0};
    if (poll(&watch, 1, 10000) == 1 && read(port[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
    close(port[0]);
  }
  ~HangingBoard() {
    Kill();
    if (asked_ >= 0) close(asked_);
  }
  HangingBoard(const HangingBoard&) = delete;
  HangingBoard& operator=(const HangingBoard&) = delete;

  int Port() const { return port_; }
  /// Waits, at most this long, until the game has had the first half of the ghost.
  bool GhostAsked(std::chrono::milliseconds wait) const {
    pollfd watch{asked_, POLLIN, 0};
    char said = 0;
    return poll(&watch, 1, static_cast<int>(wait.count())) == 1 && read(asked_, &said, 1) == 1;
  }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  int asked_ = -1;
};

TEST(BoardGhostsTest, ABoardKilledInTheMiddleOfAGhostLeavesTheGameRunningWithoutIt) {
  const Recorded& recorded = RecordedRace();
  ASSERT_FALSE(recorded.replay.empty());
  TempFolder store("dronesim-ghosts-hang-board"), cy("dronesim-ghosts-hang-cy");
  // A ghost the game could fly, if it came whole.
  std::string ghost;
  {
    const Server real((store.Path() / "board.db").string());
    const httplib::Result kept = Post(real, board::EncodeRunUpload(recorded.run));
    ASSERT_TRUE(kept && kept->status == 201);
    const std::vector<std::uint8_t> bytes = DownloadGhost(real, json::parse(kept->body)["id"].get<std::int64_t>());
    ghost.assign(bytes.begin(), bytes.end());
  }
  HangingBoard board(ghost);
  ASSERT_GT(board.Port(), 0);
  // Killed a while after the game has had half of the ghost, while its frames go on.
  bool asked = false;
  std::thread killer([&] {
    asked = board.GhostAsked(std::chrono::seconds(60));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    board.Kill();
  });
  const Played played = Play(cy.Path(), ToTheRaceWithGhosts("127.0.0.1:" + std::to_string(board.Port()), "Cy") +
                                            "autopilot on\nseconds 6\nstate\n");
  killer.join();
  ASSERT_TRUE(asked) << "the game never asked for the ghost";
  ASSERT_EQ(played.run.status, 0) << played.run.output << played.log;
  ASSERT_EQ(played.states.size(), 3u) << played.run.output;
  EXPECT_GT(played.states[1]["frame"].get<int>() - played.states[0]["frame"].get<int>(), 20)
      << "frames ran while the ghost hung";
  const json& flown = played.states[2];
  EXPECT_GT(flown["race"]["gate"].get<int>(), 1) << "the race goes on";
  const json& ghosts = flown["board"]["ghosts"];
  ASSERT_EQ(ghosts.size(), 1u) << flown["board"].dump();
  EXPECT_EQ(ghosts[0]["pilot"], "Ada");
  EXPECT_FALSE(ghosts[0]["usable"].get<bool>());
  EXPECT_FALSE(ghosts[0]["flying"].get<bool>());
  const std::string said = "could not be fetched";
  const std::size_t first = played.log.find(said);
  EXPECT_NE(first, std::string::npos) << played.log;
  EXPECT_EQ(played.log.find(said, first + 1), std::string::npos) << "said once";
  EXPECT_FALSE(std::filesystem::exists(cy.Path() / "board-ghosts")) << "nothing kept of a ghost cut short";
}

TEST(BoardGhostsTest, WithNoLeaderboardAddressNoOtherGhostFliesAndTheLogSaysWhyOnce) {
  TempFolder cy("dronesim-ghosts-off");
  const Played played = Play(cy.Path(), "frames 2\npress SettingsBtn\nframes 1\npress raceLeaderBtn\n"
                                        "press raceAheadBtn\npress backBtn\nframes 1\npress SinglePlayerBtn\n"
                                        "frames 1\npress OkBtn\nframes 1\npress GoBtn\nframes 1\nautopilot on\n"
                                        "seconds 6\npress restartBtn\nframes 1\nseconds 3\nstate\n");
  ASSERT_EQ(played.run.status, 0) << played.run.output << played.log;
  ASSERT_EQ(played.states.size(), 1u) << played.run.output;
  const json& state = played.states[0];
  EXPECT_TRUE(state["board"].is_null());
  EXPECT_EQ(state["prefs"]["RaceLeader"], "1");
  for (const json& widget : state["widgets"]) EXPECT_EQ(widget["name"].get<std::string>().find("GhostName"), std::string::npos);
  const std::string said = "no leaderboard address is set";
  const std::size_t first = played.log.find(said);
  EXPECT_NE(first, std::string::npos) << played.log;
  EXPECT_EQ(played.log.find(said, first + 1), std::string::npos) << "said once, not at every start";
}

// A ghost that comes damaged, and a board that is not there: nothing flies, the log says why
// once, and the race goes on.
TEST(BoardGhostsTest, ADamagedGhostOrABoardThatDoesNotAnswerFliesNoOtherGhostAndIsSaidOnce) {
  const Recorded& recorded = RecordedRace();
  ASSERT_FALSE(recorded.replay.empty());
  TempFolder store("dronesim-ghosts-bad-board");
  std::string damaged;
  {
    const Server real((store.Path() / "board.db").string());
    const httplib::Result kept = Post(real, board::EncodeRunUpload(recorded.run));
    ASSERT_TRUE(kept && kept->status == 201);
    const std::vector<std::uint8_t> bytes = DownloadGhost(real, json::parse(kept->body)["id"].get<std::int64_t>());
    damaged.assign(bytes.begin(), bytes.end());
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x5a);
  }
  const HangingBoard board(damaged, false);
  ASSERT_GT(board.Port(), 0);
  const int closed = ClosedPort();
  ASSERT_GT(closed, 0);
  const struct {
    const char* what;
    int port;
    std::size_t ghosts;
    const char* says;
  } cases[] = {
      {"a damaged ghost", board.Port(), 1, "cannot be flown"},
      {"no board at the address", closed, 0, "does not answer"},
  };
  for (const auto& c : cases) {
    TempFolder cy("dronesim-ghosts-bad-cy");
    const Played played = Play(cy.Path(), ToTheRaceWithGhosts("127.0.0.1:" + std::to_string(c.port), "Cy") +
                                              "autopilot on\nseconds 6\nstate\n");
    ASSERT_EQ(played.run.status, 0) << c.what << ": " << played.run.output << played.log;
    ASSERT_EQ(played.states.size(), 3u) << c.what << ": " << played.run.output;
    const json& flown = played.states[2];
    EXPECT_GT(flown["race"]["gate"].get<int>(), 1) << c.what << ": the race goes on";
    const json& ghosts = flown["board"]["ghosts"];
    ASSERT_EQ(ghosts.size(), c.ghosts) << c.what << ": " << flown["board"].dump();
    for (const json& ghost : ghosts) {
      EXPECT_FALSE(ghost["usable"].get<bool>()) << c.what;
      EXPECT_FALSE(ghost["flying"].get<bool>()) << c.what;
    }
    const std::size_t first = played.log.find(c.says);
    EXPECT_NE(first, std::string::npos) << c.what << ": " << played.log;
    EXPECT_EQ(played.log.find(c.says, first + 1), std::string::npos) << c.what << ": said once";
    EXPECT_FALSE(std::filesystem::exists(cy.Path() / "board-ghosts")) << c.what << ": nothing kept";
  }
}

}  // namespace
