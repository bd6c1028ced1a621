#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "board/board_flight.h"

namespace board {

/// Flies posted runs again, a few at a time: a bounded queue in front of a pool of worker
/// threads, each of which flies one run in a child process of its own (the game's world is one
/// per process) with a budget of wall-clock time and memory. A child that overruns is killed and
/// its run refused; nothing it does reaches the server's own memory.
class Verifier {
 public:
  struct Budget {
    int workers = 2;
    /// Runs waiting beyond the ones being flown.
    std::size_t queue = 8;
    double seconds = 30;
    std::size_t memoryMegabytes = 1024;
  };
  struct Outcome {
    FlownRun run;
    /// The child overran its budget or died; `run.error` says which.
    bool overBudget = false;
    /// The child's peak resident memory, in kilobytes, and how long it took.
    long peakKilobytes = 0;
    double seconds = 0;
  };

  /// `program` is this server's own executable (it flies a run with --fly-run).
  Verifier(std::filesystem::path program, std::filesystem::path placeFolder, Budget budget);
  ~Verifier();
  Verifier(const Verifier&) = delete;
  Verifier& operator=(const Verifier&) = delete;

  /// Queues a run; nothing when every worker is busy and the queue is full.
  std::optional<std::future<Outcome>> Submit(std::vector<std::uint8_t> replay);
  /// Flies one run in the calling thread, in a child process as the workers do.
  Outcome FlyNow(std::span<const std::uint8_t> replay) const;
  /// Whole seconds after which a run refused for a full queue may be sent again: the runs ahead
  /// at the pace of the recent ones.
  int RetryAfterSeconds() const;
  const Budget& GetBudget() const { return budget_; }

 private:
  struct Job {
    std::vector<std::uint8_t> replay;
    std::promise<Outcome> done;
  };
  void Work();

  std::filesystem::path program_;
  std::filesystem::path placeFolder_;
  Budget budget_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  /// Workers flying a run now.
  int busy_ = 0;
  /// Seconds the last run took (the pace of the queue).
  double lastSeconds_ = 1;
  std::vector<std::thread> workers_;
};

}  // namespace board
