#include "net/board/board_client.h"

#include <httplib.h>
#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

#include "net/board/board_wire.h"
#include "platform/core/log.h"
#include "platform/io/preferences.h"
#include "platform/io/saved_file.h"
#include "replay/replay_file.h"

namespace board {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A busy board is asked again this many times in a session; then the run waits for the next start.
constexpr int kMaxAttempts = 4;
// A kept run is a run body and its address: far under this.
constexpr std::uintmax_t kMaxKeptBytes = 16u << 20;
// A track's board is asked again no sooner than this.
constexpr auto kRefreshEvery = std::chrono::seconds(5);
// The server flies the run before it answers.
constexpr int kAnswerSeconds = 120;

/// "127.0.0.1:8088" means http://127.0.0.1:8088.
std::string WithScheme(const std::string& address) {
  return address.find("://") == std::string::npos ? "http://" + address : address;
}

/// Hundredths of a race time as the race's timer writes it (whole seconds, then the hundredths
/// cut, not rounded), so the time sent is the one the finish screen shows.
std::int64_t Hundredths(float seconds) {
  seconds = std::clamp(seconds, 0.0f, 5999.99f);
  const int whole = static_cast<int>(seconds);
  return std::int64_t{whole} * 100 + static_cast<int>(std::fmod(seconds, 1.0f) * 100.0f);
}

std::string ErrorOf(const httplib::Result& result) {
  if (!result) return httplib::to_string(result.error());
  const json body = json::parse(result->body, nullptr, false);
  if (body.is_object() && body.contains("error") && body["error"].is_string()) return body["error"].get<std::string>();
  return "status " + std::to_string(result->status);
}

std::unique_ptr<httplib::Client> MakeClient(const std::string& address) {
  auto client = std::make_unique<httplib::Client>(WithScheme(address));
  client->set_connection_timeout(3, 0);
  client->set_read_timeout(kAnswerSeconds, 0);
  client->set_write_timeout(10, 0);
  client->set_tcp_nodelay(true);
  return client;
}

}  // namespace

BoardClient::BoardClient(fs::path placeFolder) : placeFolder_(std::move(placeFolder)) {
  platform::Preferences& store = platform::Preferences::Current();
  if (!store.IsInMemory()) outbox_ = store.File().parent_path() / "board-outbox";
  current_ = this;
  worker_ = std::thread([this] { Work(); });
}

BoardClient::~BoardClient() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    if (active_) active_->stop();
  }
  wake_.notify_all();
  worker_.join();
  if (current_ == this) current_ = nullptr;
}

std::string BoardClient::Address() {
  std::string address = platform::Preferences::Current().GetString(kAddressKey);
  address.erase(0, address.find_first_not_of(' '));
  address.erase(address.find_last_not_of(' ') + 1);
  return address;
}

std::string BoardClient::Secret() {
  platform::Preferences& store = platform::Preferences::Current();
  std::string secret = store.GetString(kSecretKey);
  if (SecretProblem(secret).empty()) return secret;
  unsigned char bytes[24];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  secret.clear();
  for (const unsigned char b : bytes) {
    secret += kHex[b >> 4];
    secret += kHex[b & 15];
  }
  store.SetString(kSecretKey, secret);
  return secret;
}

std::unique_ptr<httplib::Client> BoardClient::Connect(const std::string& address) {
  std::unique_ptr<httplib::Client> client = MakeClient(address);
  std::lock_guard lock(mutex_);
  active_ = client.get();
  if (stopping_) active_->stop();
  return client;
}

void BoardClient::Disconnect() {
  std::lock_guard lock(mutex_);
  active_ = nullptr;
}

void BoardClient::Queue(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (job.kind == Job::Kind::Upload) {
      ++pending_;
      boards_[job.track].checking = true;
    }
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void BoardClient::SendKept() {
  if (!outbox_ || Address().empty()) return;
  std::error_code failed;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(*outbox_, failed)) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    std::string why;
    const std::optional<platform::SavedFile::Bytes> bytes = platform::SavedFile::Read(file, kMaxKeptBytes, why);
    const json kept = bytes ? json::parse(bytes->begin(), bytes->end(), nullptr, false) : json();
    if (!kept.is_object() || !kept.contains("address") || !kept["address"].is_string() || !kept.contains("body") ||
        !kept["body"].is_string() || !kept.contains("track") || !kept["track"].is_string()) {
      platform::Log::Warning("a kept leaderboard run ({}) cannot be read and is dropped", file.filename().string());
      fs::remove(file, failed);
      continue;
    }
    Job job;
    job.address = kept["address"].get<std::string>();
    job.track = kept["track"].get<std::string>();
    job.body = kept["body"].get<std::string>();
    job.file = file;
    Queue(std::move(job));
  }
  if (!files.empty()) platform::Log::Info("sending {} kept leaderboard run(s)", files.size());
}

void BoardClient::RaceEnded(const RaceRecording& race) {
  const std::string address = Address();
  if (address.empty() || !race.finished) return;
  const std::int64_t time = Hundredths(race.raceSeconds);
  if (race.bestBefore && Hundredths(*race.bestBefore) <= time) return;  // not a new best
  RunUpload run;
  run.track = race.placeName + "_" + race.trackName;
  run.pilot = platform::Preferences::Current().GetString(kPilotKey);
  if (!PilotNameProblem(run.pilot).empty()) {
    std::lock_guard lock(mutex_);
    boards_[run.track].refused = "set a pilot name in the options to be ranked";
    return;
  }
  run.secret = Secret();
  run.place = race.placeName;
  const std::map<std::string, std::string> digests = PlaceDigests(placeFolder_);
  if (const auto digest = digests.find(race.placeName); digest != digests.end()) run.placeDigest = digest->second;
  run.hundredths = time;
  ReplayFile replay;
  replay.races.push_back(race);
  run.replay = replay.Encode();

  Job job;
  job.address = address;
  job.track = run.track;
  job.pilot = run.pilot;
  job.body = EncodeRunUpload(run);
  // Kept before it is sent: a game closed meanwhile sends it at the next start.
  if (outbox_) {
    std::error_code failed;
    fs::create_directories(*outbox_, failed);
    const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
    job.file = *outbox_ / ("run-" + std::to_string(stamp) + "-" + std::to_string(nextFile_++) + ".json");
    const std::string text = json{{"address", address}, {"track", job.track}, {"body", job.body}}.dump();
    std::string why;
    if (!platform::SavedFile::Write(job.file, {text.begin(), text.end()}, why)) {
      platform::Log::Warning("the run for the leaderboard is not kept: {}", why);
      job.file.clear();
    }
  }
  Queue(std::move(job));
}

void BoardClient::Refresh(const std::string& trackKey) {
  const std::string address = Address();
  if (address.empty()) return;
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(mutex_);
    auto [it, added] = refreshed_.try_emplace(trackKey, now);
    if (!added && now - it->second < kRefreshEvery) return;
    it->second = now;
  }
  Job job;
  job.kind = Job::Kind::Refresh;
  job.address = address;
  job.track = trackKey;
  job.pilot = platform::Preferences::Current().GetString(kPilotKey);
  Queue(std::move(job));
}

BoardClient::TrackBoard BoardClient::For(const std::string& trackKey) const {
  std::lock_guard lock(mutex_);
  const auto it = boards_.find(trackKey);
  return it == boards_.end() ? TrackBoard{} : it->second;
}

int BoardClient::Pending() const {
  std::lock_guard lock(mutex_);
  return pending_;
}

int BoardClient::Kept() const {
  std::lock_guard lock(mutex_);
  return kept_;
}

void BoardClient::NoteUnreachable(const std::string& address, const std::string& why) {
  {
    std::lock_guard lock(mutex_);
    if (saidUnreachable_) return;
    saidUnreachable_ = true;
  }
  platform::Log::Warning("the leaderboard at {} cannot be reached ({}): runs not sent are kept and sent at the next start",
                         address, why);
}

void BoardClient::Work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    if (job.kind == Job::Kind::Upload) {
      Upload(job);
    } else {
      Fetch(job);
    }
  }
}

void BoardClient::Upload(Job& job) {
  const std::unique_ptr<httplib::Client> client = Connect(job.address);
  const httplib::Result result = client->Post("/v1/runs", job.body, "application/json");
  Disconnect();
  bool answered = true, keep = false;
  std::optional<std::int64_t> rank, best;
  std::string leader, refused;
  if (!result) {
    NoteUnreachable(job.address, httplib::to_string(result.error()));
    answered = false;
    keep = true;
  } else if (result->status == 201) {
    const json body = json::parse(result->body, nullptr, false);
    if (body.is_object() && body.contains("rank") && body["rank"].is_number_integer()) {
      rank = body["rank"].get<std::int64_t>();
    }
    if (body.is_object() && body.contains("worldBest") && body["worldBest"].is_object()) {
      const json& top = body["worldBest"];
      if (top.contains("hundredths") && top["hundredths"].is_number_integer()) best = top["hundredths"].get<std::int64_t>();
      if (top.contains("pilot") && top["pilot"].is_string()) leader = top["pilot"].get<std::string>();
    }
  } else if (result->status == 429 || result->status >= 500) {
    // Busy or down for a while: asked again after the time it gives, a few times a session.
    const int after = std::clamp(std::atoi(result->get_header_value("Retry-After").c_str()), 1, 30);
    if (job.attempts + 1 < kMaxAttempts) {
      std::unique_lock lock(mutex_);
      wake_.wait_for(lock, std::chrono::seconds(after), [&] { return stopping_; });
      if (!stopping_) {
        ++job.attempts;
        jobs_.push_back(std::move(job));
        return;  // still pending
      }
    }
    NoteUnreachable(job.address, ErrorOf(result));
    answered = false;
    keep = true;
  } else {
    // Refused for good (a time that does not fly, a name owned by another): it never will be taken.
    refused = ErrorOf(result);
    platform::Log::Warning("the leaderboard refused the run on \"{}\": {}", job.track, refused);
  }
  std::error_code failed;
  if (!keep && !job.file.empty()) fs::remove(job.file, failed);
  std::lock_guard lock(mutex_);
  --pending_;
  if (keep) ++kept_;
  TrackBoard& board = boards_[job.track];
  board.checking = false;
  if (!answered) return;
  board.refused = refused;
  if (rank) board.rank = rank;
  if (best) {
    board.worldBest = best;
    board.leader = leader;
  }
}

void BoardClient::Fetch(const Job& job) {
  const std::unique_ptr<httplib::Client> client = Connect(job.address);
  client->set_read_timeout(10, 0);
  const std::string track = EncodePathSegment(job.track);
  const httplib::Result top = client->Get("/v1/tracks/" + track + "/top?n=1");
  if (!top || top->status != 200) return Disconnect();
  const json list = json::parse(top->body, nullptr, false);
  std::optional<std::int64_t> best, rank;
  std::string leader;
  if (list.is_object() && list.contains("runs") && list["runs"].is_array() && !list["runs"].empty()) {
    const json& first = list["runs"][0];
    if (first.is_object() && first.contains("hundredths") && first["hundredths"].is_number_integer()) {
      best = first["hundredths"].get<std::int64_t>();
    }
    if (first.is_object() && first.contains("pilot") && first["pilot"].is_string()) leader = first["pilot"].get<std::string>();
  }
  if (PilotNameProblem(job.pilot).empty()) {
    const httplib::Result mine = client->Get("/v1/tracks/" + track + "/pilots/" + EncodePathSegment(job.pilot) + "?around=0");
    if (mine && mine->status == 200) {
      const json body = json::parse(mine->body, nullptr, false);
      if (body.is_object() && body.contains("rank") && body["rank"].is_number_integer()) rank = body["rank"].get<std::int64_t>();
    }
  }
  Disconnect();
  std::lock_guard lock(mutex_);
  TrackBoard& board = boards_[job.track];
  board.worldBest = best;
  board.leader = leader;
  if (rank) board.rank = rank;
}

}  // namespace board
