#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "board/board_store.h"
#include "board/board_verifier.h"

namespace httplib {
class Server;
}

namespace board {

/// Requests allowed per key (an address, a pilot) in a sliding minute, as a bucket of tokens that
/// fills at the allowed rate. It remembers a bounded number of keys: the oldest go first.
class RateLimit {
 public:
  explicit RateLimit(int perMinute) : perMinute_(perMinute) {}
  /// Takes a token for the key; false, with the seconds until the next one, when there is none.
  bool Take(const std::string& key, int& retryAfterSeconds);

 private:
  struct Bucket {
    double tokens;
    std::chrono::steady_clock::time_point filled;
  };
  int perMinute_;
  std::mutex mutex_;
  std::map<std::string, Bucket> buckets_;
};

/// The leaderboard's HTTP interface: every route, the limits and the answers, on a well-kept
/// HTTP library (cpp-httplib); the store and the verifier behind it.
class BoardServer {
 public:
  struct Settings {
    /// Loopback by default: a public server stands behind a proxy that gives it its traffic.
    std::string listen = "127.0.0.1";
    int port = 8088;
    std::size_t maxBodyBytes = 2u << 20;
    int postsPerMinutePerAddress = 20;
    int postsPerMinutePerPilot = 10;
    int readsPerMinutePerAddress = 1200;
    int httpThreads = 16;
    /// A client slower than this to send its request or to take the answer is dropped.
    int socketTimeoutSeconds = 10;
  };

  /// Keys of the circuit races the places hold, each with its place's name and file digest.
  struct KnownTrack {
    std::string place;
    std::string placeDigest;
  };

  BoardServer(Settings settings, BoardStore& store, Verifier& verifier, std::map<std::string, KnownTrack> tracks);
  ~BoardServer();

  /// Binds; false when the address or port cannot be had. Port 0 takes a free one.
  bool Bind();
  int Port() const { return port_; }
  /// Serves until Stop (from another thread or a signal's watcher).
  void Serve();
  void Stop();

 private:
  void Routes();

  Settings settings_;
  BoardStore& store_;
  Verifier& verifier_;
  std::map<std::string, KnownTrack> tracks_;
  std::unique_ptr<httplib::Server> http_;
  RateLimit posts_, pilotPosts_, reads_;
  int port_ = 0;
  /// The schema is brought up to date at the first request the store can answer.
  std::atomic<bool> migrated_{false};
  std::mutex migrateMutex_;
};

/// The best-time keys of the circuit races in a place folder, with their places and digests.
std::map<std::string, BoardServer::KnownTrack> KnownTracks(const std::string& placeFolder, std::string& error);

}  // namespace board
