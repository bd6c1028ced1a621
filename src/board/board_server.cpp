/*
 * Serves the leaderboard over HTTP and keeps a run only after the verifier has flown its replay
 * again with the claimed result. A posted run passes from the rate limit through checks of its
 * text and replay to the store, for the pilot and secret, then to the verifier, and back to the
 * store. Reads go through their own rate limit and answer from the store. Handlers run at the same
 * time on pool threads and share the rate buckets, the migration state, the store and the
 * verifier. Bind must succeed before Serve, which blocks until Stop.
 */
#include "board/board_server.h"

#include <httplib.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>

#include "board/pilot_secret.h"
#include "content/place_loader.h"
#include "net/board/board_wire.h"
#include "platform/core/log.h"
#include "replay/replay_file.h"
#include "settings/flight_settings.h"

namespace board {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// The bounds of the reads.
constexpr int kMaxTop = 100, kMaxAround = 20;

// Answers quote text from requests, which may be malformed UTF-8. The default error handler would
// throw on it; this one puts in replacement characters.
std::string Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

void Answer(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(Dump(body), "application/json");
}

void Refuse(httplib::Response& res, int status, const std::string& why) { Answer(res, status, json{{"error", why}}); }

// The wait is given twice, in the standard header and in the body, so a client that reads just the
// JSON finds it too.
void RefuseWithRetry(httplib::Response& res, int status, const std::string& why, int retryAfter) {
  res.set_header("Retry-After", std::to_string(retryAfter));
  Answer(res, status, json{{"error", why}, {"retryAfter", retryAfter}});
}

// gmtime_r fills a local struct, where gmtime would share one static buffer between the handler
// threads.
std::string NowUtc() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Gives the time both as seconds for display and as the exact integer: 4237 hundredths also reads
// as 42.37.
json RunJson(const StoredRun& run) {
  return json{{"id", run.id},
              {"pilot", run.pilot},
              {"time", static_cast<double>(run.hundredths) / 100.0},
              {"hundredths", run.hundredths},
              {"date", run.date},
              {"model", run.model}};
}

/// A whole number from a query parameter, within bounds; nothing for anything else.
std::optional<int> Count(const httplib::Request& req, const char* name, int fallback, int min, int max) {
  // An absent parameter takes the fallback without a range check, so callers must pass one within
  // the bounds.
  if (!req.has_param(name)) return fallback;
  const std::string text = req.get_param_value(name);
  // Four digits at most keep stoi from overflowing and throwing. Signs, spaces and decimals are
  // refused as well, so "-5" and "1.5" give nothing.
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const int value = std::stoi(text);
  if (value < min || value > max) return std::nullopt;
  return value;
}

}  // namespace

// A token bucket per key: a call costs one token, and tokens flow back at the per-minute rate up
// to the burst. At 12 a minute the burst is 3 and a token returns in 5 seconds, so three calls at
// once pass and a fourth is told to wait 5. The wait is written only on refusal.
bool RateLimit::Take(const std::string& key, int& retryAfterSeconds) {
  if (perMinute_ <= 0) return true;
  const Clock::time_point now = Clock::now();
  const double perSecond = perMinute_ / 60.0;
  // The floor of 1 matters for rates under 4: at 2 a minute a quarter would be 0.5, and a bucket
  // capped there could never gather a whole token.
  const double burst = std::max(1.0, perMinute_ / 4.0);
  std::lock_guard lock(mutex_);
  if (buckets_.size() > 10000) {
    // Keys whose buckets have filled up again say nothing: drop them.
    std::erase_if(buckets_, [&](const auto& entry) {
      return entry.second.tokens + std::chrono::duration<double>(now - entry.second.filled).count() * perSecond >= burst;
    });
    // Bounds the map's memory even when the keys are all busy. The price is that every key starts
    // again with a full bucket.
    if (buckets_.size() > 10000) buckets_.clear();
  }
  // A key seen for the first time starts full; for a known one try_emplace changes nothing and the
  // refill below applies.
  auto [it, added] = buckets_.try_emplace(key, Bucket{burst, now});
  Bucket& bucket = it->second;
  bucket.tokens = std::min(burst, bucket.tokens + std::chrono::duration<double>(now - bucket.filled).count() * perSecond);
  bucket.filled = now;
  if (bucket.tokens >= 1) {
    bucket.tokens -= 1;
    return true;
  }
  // Rounded up, since a client coming back a fraction of a second early would be refused again.
  retryAfterSeconds = std::max(1, static_cast<int>(std::ceil((1 - bucket.tokens) / perSecond)));
  return false;
}

// Maps each circuit race's board key to the place and digest an upload must match. A failure to
// load gives an empty map with the reason in error; on success error is left as it was, so the
// caller must pass it in empty.
std::map<std::string, BoardServer::KnownTrack> KnownTracks(const std::string& placeFolder, std::string& error) {
  std::map<std::string, BoardServer::KnownTrack> tracks;
  const content::PlaceLoadResult places = content::LoadPlaces(placeFolder);
  if (!places.Ok()) {
    error = places.error;
    return tracks;
  }
  const std::map<std::string, std::string> digests = PlaceDigests(placeFolder);
  for (const content::PlaceData& place : places.places) {
    const auto digest = digests.find(place.name);
    for (const content::PlaceData::Track& track : place.tracks) {
      if (track.kind != content::PlaceData::Track::Kind::Circuit) continue;
      // The race's best-time keys, as the game makes them: the place, then the race's name, and
      // the same with the realistic model's suffix (each model is a board of its own). The flight
      // checks the key again from the race itself.
      const std::string key = place.name + "_Circuit race " + track.number;
      const std::string placeDigest = digest == digests.end() ? "" : digest->second;
      for (const char* model : {"arcade", "realistic"}) tracks[ModelTrackKey(key, model)] = {place.name, placeDigest};
    }
  }
  return tracks;
}

BoardServer::BoardServer(Settings settings, BoardStore& store, Verifier& verifier,
                         std::map<std::string, KnownTrack> tracks)
    : settings_(std::move(settings)),
      store_(store),
      verifier_(verifier),
      tracks_(std::move(tracks)),
      http_(std::make_unique<httplib::Server>()),
      posts_(settings_.postsPerMinutePerAddress),
      pilotPosts_(settings_.postsPerMinutePerPilot),
      reads_(settings_.readsPerMinutePerAddress) {
  // A post holds its thread until its flight is done, so as many threads as runs flying and queued
  // can be blocked at once. The 8 on top keep reads answered meanwhile: 4 workers and a queue of
  // 16 need at least 28.
  const int threads = std::max<int>(settings_.httpThreads,
                                    static_cast<int>(verifier_.GetBudget().queue) + verifier_.GetBudget().workers + 8);
  // The server takes ownership of the pool this returns.
  http_->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
  http_->set_payload_max_length(settings_.maxBodyBytes);
  http_->set_read_timeout(settings_.socketTimeoutSeconds, 0);
  http_->set_write_timeout(settings_.socketTimeoutSeconds, 0);
  // An idle kept-alive connection occupies a pool thread, so both its idle time and its number of
  // requests are limited.
  http_->set_keep_alive_timeout(5);
  http_->set_keep_alive_max_count(100);
  http_->set_tcp_nodelay(true);
  Routes();
}

// Defined here, where httplib::Server is a complete type, as the unique_ptr needs to delete it.
BoardServer::~BoardServer() = default;

// Kept apart from Serve so that the caller can report a failure, or the port picked for 0, before
// requests are taken. bind_to_any_port returns a negative number on failure.
bool BoardServer::Bind() {
  if (settings_.port == 0) {
    port_ = http_->bind_to_any_port(settings_.listen);
    return port_ > 0;
  }
  port_ = settings_.port;
  return http_->bind_to_port(settings_.listen, settings_.port);
}

void BoardServer::Serve() { http_->listen_after_bind(); }

void BoardServer::Stop() { http_->stop(); }

// Registers the handlers once, from the constructor. They capture this, so the server object must
// outlive the serving. A handler refuses by returning early; exceptions it lets out end in the
// exception handler below.
void BoardServer::Routes() {
  httplib::Server& http = *http_;

  // Every answer the routes did not write (no such route, a body over the limit) is JSON too.
  http.set_error_handler(httplib::Server::HandlerWithResponse([this](const httplib::Request&, httplib::Response& res) {
    // Refusals written by the routes come through here too, because of their error status. Their
    // body is already set and must not be replaced by a general text.
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    std::string why = "the request could not be handled";
    if (res.status == 404) why = "no such resource";
    if (res.status == 405) why = "that method is not allowed here";
    if (res.status == 413) {
      why = "the request body is larger than the server takes (" + std::to_string(settings_.maxBodyBytes) + " bytes)";
    }
    if (res.status == 400) why = "the request is malformed";
    if (res.status == 414) why = "the address is too long";
    res.set_content(Dump(json{{"error", why}}), "application/json");
    return httplib::Server::HandlerResponse::Handled;
  }));
  // Lets the routes call the store without catching: a database that is away becomes 503, anything
  // else 500. The details go to the log and the client gets a general text.
  http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const StoreUnavailable& e) {
      platform::Log::Warning("store: {}", e.what());
      Refuse(res, 503, "the leaderboard's database is unavailable; try again shortly");
      return;
    } catch (const std::exception& e) {
      platform::Log::Error("request failed: {}", e.what());
    } catch (...) {
      platform::Log::Error("request failed");
    }
    Refuse(res, 500, "the server failed on this request");
  });

  // The store is migrated once it can be: a server started while its database is down serves 503
  // until it is up, then brings the schema up to date.
  auto ready = [this] {
    if (migrated_) return;
    std::lock_guard lock(migrateMutex_);
    // Another request may have migrated the store while this one waited for the lock. If Migrate
    // throws, the flag stays false and the next request tries again.
    if (migrated_) return;
    store_.Migrate();
    migrated_ = true;
  };
  // A read is refused past the address's rate; true when it may go on.
  auto mayRead = [this](const httplib::Request& req, httplib::Response& res) {
    int retry = 0;
    if (reads_.Take(req.remote_addr, retry)) return true;
    RefuseWithRetry(res, 429, "too many requests from this address; retry later", retry);
    return false;
  };

  // Takes no rate token, so frequent monitoring is not refused. The ping is needed because the
  // store may have gone away after the migration.
  http.Get("/v1/health", [this, ready](const httplib::Request&, httplib::Response& res) {
    try {
      ready();
      store_.Ping();
      Answer(res, 200, json{{"status", "ok"}, {"tracks", tracks_.size()}});
    } catch (const StoreUnavailable& e) {
      platform::Log::Warning("health: {}", e.what());
      Refuse(res, 503, "the leaderboard's database is unavailable");
    }
  });

  http.Get(R"(/v1/tracks/(.+)/top)", [this, ready, mayRead](const httplib::Request& req, httplib::Response& res) {
    if (!mayRead(req, res)) return;
    const std::string track = req.matches[1];
    // Looked up in memory, so an unknown track is refused before the store is touched.
    if (!tracks_.count(track)) return Refuse(res, 404, "this server has no track \"" + track + "\"");
    const std::optional<int> n = Count(req, "n", 10, 1, kMaxTop);
    if (!n) return Refuse(res, 400, "n must be a whole number from 1 to " + std::to_string(kMaxTop));
    ready();
    json runs = json::array();
    for (const StoredRun& run : store_.Top(track, *n)) runs.push_back(RunJson(run));
    Answer(res, 200, json{{"track", track}, {"runs", runs}});
  });

  // A pilot's rank on a track and the runs around it (the pilot just ahead first among them).
  http.Get(R"(/v1/tracks/(.+)/pilots/([^/]+))", [this, ready, mayRead](const httplib::Request& req,
                                                                       httplib::Response& res) {
    if (!mayRead(req, res)) return;
    const std::string track = req.matches[1], pilot = req.matches[2];
    if (!tracks_.count(track)) return Refuse(res, 404, "this server has no track \"" + track + "\"");
    const std::optional<int> around = Count(req, "around", 1, 0, kMaxAround);
    if (!around) return Refuse(res, 400, "around must be a whole number from 0 to " + std::to_string(kMaxAround));
    ready();
    const std::optional<StoredPilot> known = store_.FindPilot(pilot);
    // An unknown pilot and a known one without a run here both end in the same 404.
    const std::optional<StoredRun> best = known ? store_.BestOf(track, known->id) : std::nullopt;
    if (!best) return Refuse(res, 404, "the pilot has no run on this track");
    // One more than the number of faster pilots, so equal times share a rank: after one pilot at
    // 3900, two at 4000 are both second.
    const std::int64_t rank = store_.PilotsFaster(track, best->hundredths) + 1;
    // The runs ranked around the pilot's: a window of the top list.
    const std::int64_t first = std::max<std::int64_t>(1, rank - *around);
    // The list is read from its top down to the last place wanted, and the loop skips what lies
    // before the window. Rank 7 with around 2 asks for 9 runs, skips 4 and gives places 5 to 9.
    // The cap bounds the size of the query.
    const std::vector<StoredRun> top = store_.Top(track, static_cast<int>(std::min<std::int64_t>(rank + *around, 100000)));
    json runs = json::array();
    json ahead = nullptr;
    for (std::size_t k = 0; k < top.size(); ++k) {
      const auto place = static_cast<std::int64_t>(k) + 1;
      if (place < first) continue;
      json run = RunJson(top[k]);
      // Counted anew for each run, since with ties the place in the list is not the rank.
      run["rank"] = store_.PilotsFaster(track, top[k].hundredths) + 1;
      // Overwritten by each faster run met, so the last one before the pilot's own time remains.
      // It stays null for a pilot nobody beats.
      if (top[k].id != best->id && top[k].hundredths < best->hundredths) ahead = run;
      runs.push_back(run);
    }
    Answer(res, 200, json{{"track", track}, {"pilot", pilot}, {"rank", rank}, {"best", RunJson(*best)},
                          {"ahead", ahead}, {"around", runs}});
  });

  // Eighteen digits always fit a 64-bit integer, so stoll below cannot throw; nineteen might not.
  http.Get(R"(/v1/runs/([0-9]{1,18})/ghost)", [this, ready, mayRead](const httplib::Request& req,
                                                                    httplib::Response& res) {
    if (!mayRead(req, res)) return;
    ready();
    const std::optional<std::string> ghost = store_.Ghost(std::stoll(req.matches[1]));
    if (!ghost) return Refuse(res, 404, "no kept run has that id");
    // The store keeps the ghost as base64 text, while the client gets the raw bytes of the ghost
    // file.
    const std::optional<std::vector<std::uint8_t>> bytes = Base64Decode(*ghost);
    if (!bytes) return Refuse(res, 500, "the run's ghost is damaged in the store");
    res.status = 200;
    res.set_content(std::string(bytes->begin(), bytes->end()), "application/octet-stream");
  });

  // Checks run from cheap to costly: rate, request fields, the replay's own header data, then the
  // store and the secret, and last the flight, which takes a worker. A new check belongs before
  // the first step that costs more than it does.
  http.Post("/v1/runs", [this, ready](const httplib::Request& req, httplib::Response& res) {
    int retry = 0;
    // Taken before the body is decoded, so malformed uploads count against the address as well.
    // Removals draw on the same bucket.
    if (!posts_.Take(req.remote_addr, retry)) {
      return RefuseWithRetry(res, 429, "too many runs sent from this address; retry later", retry);
    }
    std::string why;
    std::optional<RunUpload> run = DecodeRunUpload(req.body, why);
    if (!run) return Refuse(res, 400, why);
    if (why = PilotNameProblem(run->pilot); !why.empty()) return Refuse(res, 400, why);
    if (why = SecretProblem(run->secret); !why.empty()) return Refuse(res, 400, why);
    if (!KnownModel(run->model)) return Refuse(res, 400, "\"model\" must be \"arcade\" or \"realistic\"");
    const auto track = tracks_.find(run->track);
    if (track == tracks_.end()) return Refuse(res, 404, "this server has no track \"" + run->track + "\"");
    // The flight would use the server's place file, so a replay from a different course could not
    // be expected to repeat its result.
    if (run->place != track->second.place || run->placeDigest != track->second.placeDigest) {
      return Refuse(res, 409, "the place file of \"" + track->second.place +
                                  "\" differs from the server's: the run was flown on another course");
    }
    // The cheap checks of the replay before anything costs: its format, its one race, its claim.
    const std::optional<ReplayFile> replay = ReplayFile::Decode(run->replay, why);
    if (!replay) return Refuse(res, 400, "the replay " + why);
    if (replay->races.size() != 1) return Refuse(res, 400, "the replay must hold exactly one race");
    const RaceRecording& race = replay->races.front();
    // The replay says the model it was flown in, and it is flown again in that one: a claim of
    // another model would rank the run on the other model's board.
    const std::string replayModel = FlightSettings::ModelKey(race.flightModel);
    if (replayModel != run->model) {
      return Refuse(res, 422, "the replay was flown in the \"" + replayModel + "\" flight model, not the \"" +
                                  run->model + "\" the run claims");
    }
    if (ModelTrackKey(race.placeName + "_" + race.trackName, replayModel) != run->track) {
      return Refuse(res, 400, "the replay is of another track than the run names (a " + replayModel +
                                  " run of \"" + race.placeName + "_" + race.trackName + "\" is ranked under \"" +
                                  ModelTrackKey(race.placeName + "_" + race.trackName, replayModel) + "\")");
    }
    if (!race.finished) return Refuse(res, 422, "the replay's race was not finished");

    // The first use of the store: an upload refused above is answered the same whether the
    // database is up or down.
    ready();
    std::optional<StoredPilot> pilot = store_.FindPilot(run->pilot);
    if (!pilot) {
      const std::string hash = HashSecret(run->secret);
      // Nothing comes back when another request registered the name after the lookup. A new name
      // is registered before the flight, so it stays with this secret even if the run is refused
      // later.
      if (const std::optional<std::int64_t> id = store_.AddPilot(run->pilot, hash, NowUtc())) {
        pilot = StoredPilot{*id, hash};
      } else {
        pilot = store_.FindPilot(run->pilot);  // taken meanwhile: it must be the same secret
      }
    }
    if (!pilot || !SecretMatches(run->secret, pilot->secretHash)) {
      return Refuse(res, 403, "the pilot name \"" + run->pilot + "\" belongs to another pilot (wrong secret)");
    }
    // Counted once the secret is known to be the pilot's: nobody else can use up their rate.
    if (!pilotPosts_.Take(run->pilot, retry)) {
      return RefuseWithRetry(res, 429, "too many runs sent by this pilot; retry later", retry);
    }

    // Nothing comes back when the queue is full. The client is then told to return later, so this
    // thread does not wait for a place.
    std::optional<std::future<Verifier::Outcome>> flight = verifier_.Submit(run->replay);
    if (!flight) {
      return RefuseWithRetry(res, 503, "busy, retry later: the server is flying other runs",
                             verifier_.RetryAfterSeconds());
    }
    // Longer than one run's budget because the run may first wait behind others: at 30 seconds a
    // run this allows 130. Giving up drops the outcome, and the run is not kept even if its flight
    // ends well.
    const auto wait = std::chrono::duration<double>(verifier_.GetBudget().seconds * 4 + 10);
    if (flight->wait_for(wait) != std::future_status::ready) {
      return RefuseWithRetry(res, 503, "busy, retry later: the run could not be flown in time",
                             verifier_.RetryAfterSeconds());
    }
    const Verifier::Outcome outcome = flight->get();
    const FlownRun& flown = outcome.run;
    if (!flown.error.empty()) return Refuse(res, 422, "the run could not be verified: " + flown.error);
    // From here on the claims are held against what the flight gave; the earlier checks compared
    // them just with what the replay says of itself.
    if (flown.trackKey != run->track) return Refuse(res, 422, "the replay flew another track than the run names");
    if (flown.model != run->model) {
      return Refuse(res, 422, "the replay, flown again, flew the \"" + flown.model + "\" flight model, not the \"" +
                                  run->model + "\" claimed");
    }
    if (!flown.finished) return Refuse(res, 422, "the replay, flown again, does not finish the race");
    // Compared as whole hundredths with no tolerance: a claim of 4236 for a flight of 4237 is
    // refused.
    if (flown.hundredths != run->hundredths) {
      return Refuse(res, 422, "the replay, flown again, takes " + std::to_string(flown.hundredths) +
                                  " hundredths, not the " + std::to_string(run->hundredths) + " claimed");
    }
    const std::string date = NowUtc();
    // Time, model and ghost are those of the server's own flight. The replay is stored as it was
    // sent, in base64.
    const std::int64_t id =
        store_.AddRun(pilot->id, run->track, flown.hundredths, flown.model, date, Base64Encode(run->replay), flown.ghost);
    // Read after the run is added, and the rank follows the pilot's best, not this run. A pilot
    // with 4100 who posts 4200 gets the rank of 4100, with "best" false.
    const std::optional<StoredRun> best = store_.BestOf(run->track, pilot->id);
    const std::int64_t bestHundredths = best ? best->hundredths : flown.hundredths;
    const std::int64_t rank = store_.PilotsFaster(run->track, bestHundredths) + 1;
    // Also read after the adding, so a new record is its own world best in the answer.
    const std::vector<StoredRun> top = store_.Top(run->track, 1);
    platform::Log::Info("kept run {} on \"{}\": {} hundredths, rank {} (flown in {:.2f} s, {} kB)", id, run->track,
                        flown.hundredths, rank, outcome.seconds, outcome.peakKilobytes);
    Answer(res, 201, json{{"id", id},
                          {"track", run->track},
                          {"pilot", run->pilot},
                          {"time", static_cast<double>(flown.hundredths) / 100.0},
                          {"hundredths", flown.hundredths},
                          {"rank", rank},
                          {"best", best && best->id == id},
                          {"model", flown.model},
                          {"worldBest", top.empty() ? json(nullptr) : RunJson(top.front())}});
  });

  // Removes the pilot's own runs on a track; only with the pilot's secret.
  http.Delete(R"(/v1/tracks/(.+)/pilots/([^/]+)/runs)", [this, ready](const httplib::Request& req,
                                                                      httplib::Response& res) {
    int retry = 0;
    if (!posts_.Take(req.remote_addr, retry)) {
      return RefuseWithRetry(res, 429, "too many requests from this address; retry later", retry);
    }
    const std::string track = req.matches[1], name = req.matches[2];
    // With exceptions turned off, malformed JSON gives a discarded value, which the next line
    // turns into a 400.
    const json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("secret") || !body["secret"].is_string()) {
      return Refuse(res, 400, "the body must be a JSON object with the pilot's \"secret\"");
    }
    ready();
    const std::optional<StoredPilot> pilot = store_.FindPilot(name);
    // An unknown name and a wrong secret get the same answer, so it does not tell whether the name
    // exists.
    if (!pilot || !SecretMatches(body["secret"].get<std::string>(), pilot->secretHash)) {
      return Refuse(res, 403, "only the pilot may remove their runs (wrong name or secret)");
    }
    // The track is not looked up among the served ones, so a pilot can still remove runs kept on a
    // track the server no longer has.
    Answer(res, 200, json{{"removed", store_.RemoveRuns(pilot->id, track)}});
  });
}

}  // namespace board
