/*
 * Sends finished races to a leaderboard server over HTTP and reads back each track's best time,
 * rank and other pilots' ghosts. Public calls build a Job from the current settings and queue it;
 * one worker thread takes jobs in turn and runs Upload or Fetch, which write their results into
 * boards_ for the game to copy out through For. The mutex guards the queue, counters, boards and
 * ghost caches, and is released during network and file work. With a store on disk, a run is
 * written to the outbox before it is queued and removed once the server accepts or refuses it, so
 * SendKept can send the rest at a later start.
 */
#include "net/board/board_client.h"

#include <httplib.h>
#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "net/board/board_wire.h"
#include "platform/core/log.h"
#include "platform/io/preferences.h"
#include "platform/io/saved_file.h"
#include "replay/replay_file.h"
#include "settings/flight_settings.h"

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
// A ghost file is far under this (35 kB for a 40 s race); the game keeps no bigger one either.
constexpr std::size_t kMaxGhostBytes = std::size_t{16} << 20;
// The top of the board read for the ghosts: the leader, and the last of it for a pilot not yet on it.
constexpr int kGhostTop = 100;

/// A run as the board lists it.
std::optional<BoardClient::BoardGhost> ListedRun(const json& run) {
  // Id, pilot and hundredths are required, and an entry lacking one, or not an object (such as a
  // null "ahead"), gives nullopt. Types are tested before get, which would throw on a mismatch in
  // the server's data.
  if (!run.is_object() || !run.contains("id") || !run["id"].is_number_integer() || !run.contains("pilot") ||
      !run["pilot"].is_string() || !run.contains("hundredths") || !run["hundredths"].is_number_integer()) {
    return std::nullopt;
  }
  BoardClient::BoardGhost listed;
  listed.run = run["id"].get<std::int64_t>();
  listed.pilot = run["pilot"].get<std::string>();
  listed.hundredths = run["hundredths"].get<std::int64_t>();
  // Rank is optional: the default stays when it is absent, and Fetch works out the ranks of a top
  // list itself.
  if (run.contains("rank") && run["rank"].is_number_integer()) listed.rank = run["rank"].get<std::int64_t>();
  return listed;
}

// A key that was never stored reads as 0, so it is off; only exactly 1 is on.
bool Switch(const char* key) { return platform::Preferences::Current().GetInt(key, 0) == 1; }

/// "127.0.0.1:8088" means http://127.0.0.1:8088.
std::string WithScheme(const std::string& address) {
  return address.find("://") == std::string::npos ? "http://" + address : address;
}

/// Hundredths of a race time as the race's timer writes it (whole seconds, then the hundredths
/// cut, not rounded), so the time sent is the one the finish screen shows.
std::int64_t Hundredths(float seconds) {
  // The clamp keeps the result within 0..599999, the last being 99:59.99.
  seconds = std::clamp(seconds, 0.0f, 5999.99f);
  const int whole = static_cast<int>(seconds);
  // The cast drops what is left below a hundredth: 61.239 s gives 6100 + 23 = 6123, not 6124.
  return std::int64_t{whole} * 100 + static_cast<int>(std::fmod(seconds, 1.0f) * 100.0f);
}

// Picks the most telling reason there is: the transport error when no answer came, then the
// "error" text of a JSON body, then the bare status, as in "status 503". Parsing is told not to
// throw, so a body that is not JSON falls through to the status.
std::string ErrorOf(const httplib::Result& result) {
  if (!result) return httplib::to_string(result.error());
  const json body = json::parse(result->body, nullptr, false);
  if (body.is_object() && body.contains("error") && body["error"].is_string()) return body["error"].get<std::string>();
  return "status " + std::to_string(result->status);
}

// The read timeout is the long one, since an upload is answered only after the run is flown; Fetch
// shortens it for its own requests.
std::unique_ptr<httplib::Client> MakeClient(const std::string& address) {
  auto client = std::make_unique<httplib::Client>(WithScheme(address));
  client->set_connection_timeout(3, 0);
  client->set_read_timeout(kAnswerSeconds, 0);
  client->set_write_timeout(10, 0);
  client->set_tcp_nodelay(true);
  return client;
}

}  // namespace

// An in-memory store has no folder beside it, so outbox_ and ghostFolder_ stay empty and nothing
// is kept on disk. The worker starts last, once the folders it reads are set.
BoardClient::BoardClient(fs::path placeFolder) : placeFolder_(std::move(placeFolder)) {
  platform::Preferences& store = platform::Preferences::Current();
  if (!store.IsInMemory()) {
    outbox_ = store.File().parent_path() / "board-outbox";
    ghostFolder_ = store.File().parent_path() / "board-ghosts";
  }
  current_ = this;
  worker_ = std::thread([this] { Work(); });
}

// Sets stopping_ under the mutex, so the worker cannot miss it between testing its condition and
// going to sleep, and stops the request under way so that join does not wait out its timeout. Jobs
// still queued are not sent; those with an outbox file stay there for SendKept.
BoardClient::~BoardClient() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    if (active_) active_->stop();
  }
  wake_.notify_all();
  worker_.join();
  // A newer client may have taken over current_ meanwhile, and then it must stay.
  if (current_ == this) current_ = nullptr;
}

std::string BoardClient::Address() {
  std::string address = platform::Preferences::Current().GetString(kAddressKey);
  // For a blank address find_first_not_of gives npos, so everything is erased; the next line then
  // gets npos + 1 = 0 and erases from the start of an empty string, which is allowed.
  address.erase(0, address.find_first_not_of(' '));
  address.erase(address.find_last_not_of(' ') + 1);
  return address;
}

// Returns the stored secret while it passes SecretProblem, otherwise makes and stores a new one.
// The same value therefore goes with each later run, until the stored one is changed or removed.
std::string BoardClient::Secret() {
  platform::Preferences& store = platform::Preferences::Current();
  std::string secret = store.GetString(kSecretKey);
  if (SecretProblem(secret).empty()) return secret;
  unsigned char bytes[24];
  // Without random bytes nothing is stored and the result is empty, so the next call tries again.
  if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  secret.clear();
  for (const unsigned char b : bytes) {
    // High half first, two digits a byte: 0xAF becomes "af", and 24 bytes make 48 characters.
    secret += kHex[b >> 4];
    secret += kHex[b & 15];
  }
  store.SetString(kSecretKey, secret);
  return secret;
}

// Makes the client for one job and publishes it in active_, through which the destructor can stop
// a request the worker is blocked in. The caller owns the client; active_ is only a borrowed
// pointer.
std::unique_ptr<httplib::Client> BoardClient::Connect(const std::string& address) {
  std::unique_ptr<httplib::Client> client = MakeClient(address);
  std::lock_guard lock(mutex_);
  active_ = client.get();
  if (stopping_) active_->stop();
  return client;
}

// Must run before the client from Connect is destroyed, or the destructor could call stop on a
// dead object. That is why each way out of Upload and Fetch passes through here first.
void BoardClient::Disconnect() {
  std::lock_guard lock(mutex_);
  active_ = nullptr;
}

// Counts the job and appends it under one lock, so Pending or Reading includes it from the moment
// it can be taken. Upload and Fetch take the count back when they finish. A retry in Upload goes
// straight into jobs_ instead, as it is still counted.
void BoardClient::Queue(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (job.kind == Job::Kind::Upload) {
      ++pending_;
      boards_[job.track].checking = true;
    } else {
      ++reading_;
    }
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

// Queues a job for each readable file in the outbox, to the address stored with the run rather
// than the one set now. It does not check what is already queued: called while a run from
// RaceEnded is still waiting, it would queue that run a second time.
void BoardClient::SendKept() {
  if (!outbox_ || Address().empty()) return;
  std::error_code failed;
  std::vector<fs::path> files;
  // With the error code given, a folder that does not exist yet yields no entries instead of
  // throwing.
  for (const auto& entry : fs::directory_iterator(*outbox_, failed)) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  // Names start with the time stamp, so stamps of equal length sort oldest first.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    std::string why;
    const std::optional<platform::SavedFile::Bytes> bytes = platform::SavedFile::Read(file, kMaxKeptBytes, why);
    const json kept = bytes ? json::parse(bytes->begin(), bytes->end(), nullptr, false) : json();
    if (!kept.is_object() || !kept.contains("address") || !kept["address"].is_string() || !kept.contains("body") ||
        !kept["body"].is_string() || !kept.contains("track") || !kept["track"].is_string()) {
      platform::Log::Warning("a kept leaderboard run ({}) cannot be read and is dropped", file.filename().string());
      // Removed, as it would fail the same way at each start.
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

// Turns a finished race that beats the pilot's earlier best into an upload. The steps that read
// settings and encode the replay happen here on the caller's thread; the worker gets a complete
// request body.
void BoardClient::RaceEnded(const RaceRecording& race) {
  const std::string address = Address();
  if (address.empty() || !race.finished) return;
  const std::int64_t time = Hundredths(race.raceSeconds);
  // Compared in hundredths, as the board ranks them: 40.128 s after 40.121 s is 4012 against 4012,
  // no new best, and is not sent.
  if (race.bestBefore && Hundredths(*race.bestBefore) <= time) return;  // not a new best
  RunUpload run;
  // Ranked on the board of the model it was flown in, under the game's own best-time key for it.
  run.model = FlightSettings::ModelKey(race.flightModel);
  run.track = ModelTrackKey(race.placeName + "_" + race.trackName, run.model);
  run.pilot = platform::Preferences::Current().GetString(kPilotKey);
  if (!PilotNameProblem(run.pilot).empty()) {
    std::lock_guard lock(mutex_);
    // Shown through For as the reason the run is not ranked; the next upload the server answers
    // for this track replaces it.
    boards_[run.track].refused = "set a pilot name in the options to be ranked";
    return;
  }
  run.secret = Secret();
  run.place = race.placeName;
  const std::map<std::string, std::string> digests = PlaceDigests(placeFolder_);
  // A place without a digest is still sent, with placeDigest left at its default.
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
    // The counter keeps two names apart even when the clock gives the same stamp twice.
    job.file = *outbox_ / ("run-" + std::to_string(stamp) + "-" + std::to_string(nextFile_++) + ".json");
    const std::string text = json{{"address", address}, {"track", job.track}, {"body", job.body}}.dump();
    std::string why;
    if (!platform::SavedFile::Write(job.file, {text.begin(), text.end()}, why)) {
      platform::Log::Warning("the run for the leaderboard is not kept: {}", why);
      // The run is still sent, but with no file to remove afterwards and none to send again at the
      // next start.
      job.file.clear();
    }
  }
  Queue(std::move(job));
}

// Asks for a track's board, at most once per kRefreshEvery. A call that comes too early is dropped
// without moving the time: after a read at 0 s, one at 3 s is ignored and one at 5 s goes through.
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
  // The pilot and the two switches are copied into the job, so the worker uses the values of this
  // moment and does not read the settings itself.
  job.pilot = platform::Preferences::Current().GetString(kPilotKey);
  job.leaderGhost = RaceLeader();
  job.aheadGhost = RaceAhead();
  Queue(std::move(job));
}

bool BoardClient::RaceLeader() { return Switch(kRaceLeaderKey); }
void BoardClient::SetRaceLeader(bool on) { platform::Preferences::Current().SetInt(kRaceLeaderKey, on ? 1 : 0); }
bool BoardClient::RaceAhead() { return Switch(kRaceAheadKey); }
void BoardClient::SetRaceAhead(bool on) { platform::Preferences::Current().SetInt(kRaceAheadKey, on ? 1 : 0); }
const char* BoardClient::RoleName(BoardGhost::Role role) { return role == BoardGhost::Role::Leader ? "leader" : "ahead"; }

int BoardClient::Reading() const {
  std::lock_guard lock(mutex_);
  return reading_;
}

// Returns a copy, so the caller can use it without the lock while the worker goes on. An unknown
// track gives an empty board and adds no entry.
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

// Logs the first failure only; later ones in this client's life are silent. The flag is tested and
// set under the lock, the log written outside it.
void BoardClient::NoteUnreachable(const std::string& address, const std::string& why) {
  {
    std::lock_guard lock(mutex_);
    if (saidUnreachable_) return;
    saidUnreachable_ = true;
  }
  platform::Log::Warning("the leaderboard at {} cannot be reached ({}): runs not sent are kept and sent at the next start",
                         address, why);
}

// The worker's loop. Jobs run one at a time, so a slow request holds up those behind it. The lock
// ends with the inner block because Upload and Fetch take the same mutex.
void BoardClient::Work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      // Tested before the queue, so stopping wins over jobs still waiting.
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

// Posts one run and sorts the outcome into three: taken (201), to be kept for another start (no
// answer, or still busy after the last attempt), or refused for good (any other status). Each
// outcome ends at the shared bookkeeping below; only a retry returns early.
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
    // The status alone decides that the run was taken. If the body does not parse, rank and best
    // stay unset and the board keeps its earlier values.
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
    // Attempts count from 0, so 0, 1 and 2 go back in the queue and 3 gives up: four posts in all.
    // A missing Retry-After reads as 0 and is raised to 1 s.
    if (job.attempts + 1 < kMaxAttempts) {
      std::unique_lock lock(mutex_);
      // Waits on the worker itself, so other jobs wait too. A notify from Queue does not end the
      // wait, as only stopping_ is tested; nothing is lost, since Work looks at the queue before
      // it sleeps again.
      wake_.wait_for(lock, std::chrono::seconds(after), [&] { return stopping_; });
      if (!stopping_) {
        ++job.attempts;
        // Goes to the back, so jobs queued meanwhile get their turn before the next attempt.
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
  // Only a run that was accepted or refused loses its file.
  if (!keep && !job.file.empty()) fs::remove(job.file, failed);
  std::lock_guard lock(mutex_);
  --pending_;
  if (keep) ++kept_;
  TrackBoard& board = boards_[job.track];
  board.checking = false;
  // Without an answer, nothing new is known: the last rank, best time and refusal stay.
  if (!answered) return;
  // Empty after an accepted run, which clears an earlier refusal.
  board.refused = refused;
  if (rank) board.rank = rank;
  if (best) {
    board.worldBest = best;
    board.leader = leader;
  }
}

// Reads a track's best time, the pilot's rank and, when asked for, the ghosts to race. Everything
// is gathered in locals without the lock and stored in one go at the end, so For does not see a
// half-updated board. If the top list cannot be had, ghosts kept on disk stand in.
void BoardClient::Fetch(const Job& job) {
  const std::unique_ptr<httplib::Client> client = Connect(job.address);
  // These are plain reads that need no flown run, so 10 s replaces the upload's long wait.
  client->set_read_timeout(10, 0);
  const bool wantGhosts = job.leaderGhost || job.aheadGhost;
  const std::string track = EncodePathSegment(job.track);
  // One entry is enough for the best time and its pilot; the longer list is asked for only when
  // ghosts are wanted.
  const httplib::Result top = client->Get("/v1/tracks/" + track + "/top?n=" + std::to_string(wantGhosts ? kGhostTop : 1));
  if (!top || top->status != 200) {
    Disconnect();
    std::vector<BoardGhost> kept;
    if (wantGhosts) {
      kept = KeptGhosts(job);
      bool say = false;
      {
        std::lock_guard lock(mutex_);
        say = !saidGhostsUnreachable_;
        saidGhostsUnreachable_ = true;
      }
      if (say) {
        platform::Log::Warning("the leaderboard at {} does not answer ({}): {}", job.address, ErrorOf(top),
                               kept.empty() ? std::string("no other pilot's ghost flies")
                                            : fmt::format("{} ghost(s) kept from before fly", kept.size()));
      }
    }
    std::lock_guard lock(mutex_);
    --reading_;
    // Ghosts had from the board this session stay; otherwise the kept ones, if any.
    TrackBoard& board = boards_[job.track];
    // A ghost fetched from the server is newer than a file, so a single one that has its path is
    // enough to keep the present list. Ghosts that came from files, or have no path, are replaced.
    if (wantGhosts && std::none_of(board.ghosts.begin(), board.ghosts.end(), [](const BoardGhost& g) { return g.ghost && !g.kept; })) {
      board.ghosts = std::move(kept);
    }
    // Counted on failure too, after the board is updated, so a reader that sees the new count with
    // an acquiring load also finds this read's result.
    readsDone_.fetch_add(1, std::memory_order_release);
    return;
  }
  const json list = json::parse(top->body, nullptr, false);
  std::vector<BoardGhost> listed;
  if (list.is_object() && list.contains("runs") && list["runs"].is_array()) {
    for (const json& run : list["runs"]) {
      if (std::optional<BoardGhost> entry = ListedRun(run)) listed.push_back(std::move(*entry));
    }
  }
  std::optional<std::int64_t> best, rank;
  std::string leader;
  if (!listed.empty()) {
    // Relies on the server listing the fastest run first.
    best = listed.front().hundredths;
    leader = listed.front().pilot;
  }
  std::optional<BoardGhost> ahead;
  // Without a usable pilot name there is no entry to look up, and rank stays unset.
  if (PilotNameProblem(job.pilot).empty()) {
    // One run around the pilot's: the run just ahead is among them.
    const httplib::Result mine = client->Get("/v1/tracks/" + track + "/pilots/" + EncodePathSegment(job.pilot) + "?around=1");
    if (mine && mine->status == 200) {
      const json body = json::parse(mine->body, nullptr, false);
      if (body.is_object() && body.contains("rank") && body["rank"].is_number_integer()) rank = body["rank"].get<std::int64_t>();
      if (body.is_object() && body.contains("ahead")) ahead = ListedRun(body["ahead"]);
    }
  }
  std::vector<BoardGhost> ghosts;
  if (wantGhosts) {
    // A pilot not on the board yet is behind everyone: the last of it is the pilot just ahead.
    // The top list gives no ranks: a run's is one more than the runs faster than it (ties share one).
    for (BoardGhost& run : listed) {
      // Hundredths of 4012, 4012 and 4050 give ranks 1, 1 and 3. This must come before entries are
      // copied out of the list below, or the copies would lack their rank.
      run.rank = 1 + std::count_if(listed.begin(), listed.end(),
                                   [&](const BoardGhost& other) { return other.hundredths < run.hundredths; });
    }
    if (!rank && !ahead && !listed.empty()) ahead = listed.back();
    // The pilot's own run flies as the own ghost already, and a run flies once.
    if (job.leaderGhost && !listed.empty() && listed.front().pilot != job.pilot) ghosts.push_back(listed.front());
    // For a pilot in second place the run ahead is the leader's, already in the list, so it is not
    // added again.
    if (job.aheadGhost && ahead && ahead->pilot != job.pilot &&
        (ghosts.empty() || ghosts.front().run != ahead->run)) {
      ahead->role = BoardGhost::Role::Ahead;
      ghosts.push_back(*ahead);
    }
    for (BoardGhost& ghost : ghosts) {
      // May be null; the entry then stays in the list without a path, and KeepGhost, which
      // dereferences it, must be skipped.
      ghost.ghost = GhostOfRun(*client, job, ghost);
      if (ghost.ghost) KeepGhost(job, ghost);
    }
  }
  Disconnect();
  std::lock_guard lock(mutex_);
  --reading_;
  TrackBoard& board = boards_[job.track];
  board.worldBest = best;
  board.leader = leader;
  // An unknown rank leaves the earlier one, while the best time and leader are replaced even when
  // the list was empty.
  if (rank) board.rank = rank;
  board.ghosts = std::move(ghosts);
  readsDone_.fetch_add(1, std::memory_order_release);
}

// Gives the flyable ghost of a run, from memory if it was fetched before. A ghost that was
// answered but cannot be used is remembered in brokenGhosts_ and not asked for again by this
// client; a broken connection is not remembered that way, so the next read tries again.
std::shared_ptr<const GhostStore::Ghost> BoardClient::GhostOfRun(httplib::Client& client, const Job& job,
                                                                 const BoardGhost& wanted) {
  {
    std::lock_guard lock(mutex_);
    if (const auto known = ghostsByRun_.find(wanted.run); known != ghostsByRun_.end()) return known->second;
    if (brokenGhosts_.count(wanted.run)) return nullptr;
  }
  std::string bytes;
  bool tooLong = false;
  const httplib::Result answer =
      client.Get("/v1/runs/" + std::to_string(wanted.run) + "/ghost", [&](const char* data, std::size_t size) {
        // Tested before appending, so the buffer does not grow past the limit whatever the server
        // sends. Returning false cancels the request.
        if (bytes.size() + size > kMaxGhostBytes) {
          tooLong = true;
          return false;
        }
        bytes.append(data, size);
        return true;
      });
  std::string why;
  std::optional<GhostStore::Ghost> ghost;
  // A cancelled request also comes back without an answer, so tooLong tells our own stop from a
  // lost connection.
  if (!answer && !tooLong) {
    // Cut off (the board went away meanwhile): asked again at the next read, said once.
    bool say = false;
    {
      std::lock_guard lock(mutex_);
      // insert reports true only the first time, which limits the warning to one per run.
      say = saidCutGhosts_.insert(wanted.run).second;
    }
    if (say) {
      platform::Log::Warning("the ghost of {}'s run on \"{}\" could not be fetched ({}): it does not fly",
                             wanted.pilot, job.track, httplib::to_string(answer.error()));
    }
    return nullptr;
  }
  // Must be tested first: after a cancel there is no answer to dereference in the next branch.
  if (tooLong) {
    why = "it is larger than any ghost (" + std::to_string(kMaxGhostBytes) + " bytes)";
  } else if (answer->status != 200) {
    why = ErrorOf(answer);
  } else {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    ghost = GhostStore::Decode({data, bytes.size()}, job.track, why);
  }
  std::lock_guard lock(mutex_);
  if (!ghost) {
    brokenGhosts_.insert(wanted.run);
    platform::Log::Warning("the ghost of {}'s run on \"{}\" cannot be flown: {}", wanted.pilot, job.track, why);
    return nullptr;
  }
  // Const and shared: the cache and the boards copied out by For all point to one ghost, which
  // lives until the last of them lets go.
  auto shared = std::make_shared<const GhostStore::Ghost>(std::move(*ghost));
  ghostsByRun_[wanted.run] = shared;
  return shared;
}

// One file per track and role, so a new leader's ghost replaces the old one's instead of adding to
// the folder. Gives nullopt when nothing is kept on disk.
std::optional<fs::path> BoardClient::GhostFile(const std::string& track, BoardGhost::Role role) const {
  if (!ghostFolder_) return std::nullopt;
  return *ghostFolder_ / platform::SavedFile::BoundedName(EncodePathSegment(track) + "-" + RoleName(role), ".json");
}

// Writes a fetched ghost for races without the server, together with the address and track that
// KeptGhosts checks. The ghost's path must not be null.
void BoardClient::KeepGhost(const Job& job, const BoardGhost& ghost) {
  const std::optional<fs::path> file = GhostFile(job.track, ghost.role);
  if (!file) return;
  {
    std::lock_guard lock(mutex_);
    // The same run is fetched from memory at each refresh; this saves writing its file again each
    // time.
    if (const auto it = keptGhostRuns_.find(*file); it != keptGhostRuns_.end() && it->second == ghost.run) return;
    keptGhostRuns_[*file] = ghost.run;
  }
  const std::vector<std::uint8_t> bytes = GhostStore::Encode(job.track, *ghost.ghost);
  // The ghost's bytes go in as Base64 because JSON holds text only. The replace handler swaps
  // invalid UTF-8, say in a pilot's name, for a substitute character, where the default would
  // throw.
  const std::string text = json{{"address", job.address}, {"track", job.track}, {"role", RoleName(ghost.role)},
                                {"run", ghost.run},         {"pilot", ghost.pilot}, {"rank", ghost.rank},
                                {"hundredths", ghost.hundredths}, {"ghost", Base64Encode(bytes)}}
                               .dump(-1, ' ', false, json::error_handler_t::replace);
  std::string why;
  if (!platform::SavedFile::Write(*file, {text.begin(), text.end()}, why)) {
    platform::Log::Warning("the ghost of {}'s run is not kept for offline races: {}", ghost.pilot, why);
  }
}

// Loads up to two ghosts from disk for a board that does not answer, one per role the job asks
// for. A file that is missing, belongs to another address or track, or does not decode is passed
// over, and the other role is still tried.
std::vector<BoardClient::BoardGhost> BoardClient::KeptGhosts(const Job& job) const {
  std::vector<BoardGhost> kept;
  for (const BoardGhost::Role role : {BoardGhost::Role::Leader, BoardGhost::Role::Ahead}) {
    if (!(role == BoardGhost::Role::Leader ? job.leaderGhost : job.aheadGhost)) continue;
    const std::optional<fs::path> file = GhostFile(job.track, role);
    if (!file) continue;
    std::string why;
    // Base64 turns 3 bytes into 4, so a 16 MiB ghost takes about 21.3 MiB of text; twice the limit
    // leaves room for that and the other fields.
    const std::optional<platform::SavedFile::Bytes> bytes = platform::SavedFile::Read(*file, kMaxGhostBytes * 2, why);
    if (!bytes) continue;
    const json entry = json::parse(bytes->begin(), bytes->end(), nullptr, false);
    // Only the same board's: another server's leader is not this one's.
    if (!entry.is_object() || entry.value("address", json()) != job.address || entry.value("track", json()) != job.track ||
        !entry.contains("ghost") || !entry["ghost"].is_string()) {
      continue;
    }
    // Rebuilt under the server's names ("run" becomes "id") so that ListedRun does the checking. A
    // missing field becomes null: that rejects the entry, except for rank, which is optional.
    std::optional<BoardGhost> ghost = ListedRun(json{{"id", entry.value("run", json())},
                                                     {"pilot", entry.value("pilot", json())},
                                                     {"hundredths", entry.value("hundredths", json())},
                                                     {"rank", entry.value("rank", json())}});
    const std::optional<std::vector<std::uint8_t>> ghostBytes = Base64Decode(entry["ghost"].get<std::string>());
    if (!ghost || !ghostBytes) continue;
    std::optional<GhostStore::Ghost> path = GhostStore::Decode(*ghostBytes, job.track, why);
    if (!path) {
      platform::Log::Warning("the kept ghost {} cannot be flown: {}", file->filename().string(), why);
      continue;
    }
    ghost->role = role;
    ghost->kept = true;
    ghost->ghost = std::make_shared<const GhostStore::Ghost>(std::move(*path));
    // Leader is read first, so when both files hold the same run the leader's entry stays and the
    // run flies once.
    if (!kept.empty() && kept.front().run == ghost->run) continue;
    kept.push_back(std::move(*ghost));
  }
  return kept;
}

}  // namespace board
