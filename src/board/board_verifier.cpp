/*
 * Hands replays to a fixed set of worker threads, each of which flies one at a time in a child
 * process and turns the child's JSON answer into an outcome. Submit queues a job and returns a
 * future; Work takes jobs in order and calls FlyNow, which sends the replay through one pipe and
 * reads the answer from another until a deadline. The queue, the busy count, the stop flag and the
 * last flight's duration are shared under one mutex, which is not held during a flight.
 */
#include "board/board_verifier.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

namespace board {

namespace {

// Sanitizer builds reserve far more address space than they use: a limit on it would stop them.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLimitAddressSpace = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLimitAddressSpace = false;
#else
constexpr bool kLimitAddressSpace = true;
#endif
#else
constexpr bool kLimitAddressSpace = true;
#endif

// The child's answer is a line of JSON with the ghost in it; anything longer is not one.
constexpr std::size_t kMaxAnswerBytes = 64u << 20;

// A flight that died before it read its replay must not take the process with it, whatever the
// process does with SIGPIPE (the server ignores it; a test runner or another host may not): the
// signal is held back for this write, and the one it raised is taken off again.
ssize_t WriteWithoutSignal(int fd, const void* data, std::size_t size) {
  sigset_t pipeSignal, before;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
  const ssize_t n = write(fd, data, size);
  const int error = errno;
  // The signal must be taken while still blocked: restoring the mask first would deliver it. The
  // zero timeout keeps this from waiting when none is pending.
  if (n < 0 && error == EPIPE) {
    const timespec now{0, 0};
    sigtimedwait(&pipeSignal, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return n;
}

using Clock = std::chrono::steady_clock;

}  // namespace

Verifier::Verifier(std::filesystem::path program, std::filesystem::path placeFolder, Budget budget)
    : program_(std::move(program)), placeFolder_(std::move(placeFolder)), budget_(budget) {
  // At least one worker, since Submit would otherwise queue jobs nobody takes and
  // RetryAfterSeconds would divide by zero.
  budget_.workers = std::max(1, budget_.workers);
  for (int n = 0; n < budget_.workers; ++n) workers_.emplace_back([this] { Work(); });
}

// Flights under way are finished, not cut short. Once the workers are joined the queue needs no
// lock, and each job left in it gets an error, so its waiting caller receives an outcome instead
// of a broken promise.
Verifier::~Verifier() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  for (Job& job : queue_) {
    Outcome refused;
    refused.run.error = "the server is stopping";
    job.done.set_value(std::move(refused));
  }
}

std::optional<std::future<Verifier::Outcome>> Verifier::Submit(std::vector<std::uint8_t> replay) {
  std::future<Outcome> result;
  {
    std::lock_guard lock(mutex_);
    // Idle workers take a run at once; beyond them, the queue holds the rest.
    const std::size_t idle = static_cast<std::size_t>(budget_.workers - busy_);
    // With 2 workers, 1 of them busy, and a queue of 4, up to 5 jobs may wait: one for the idle
    // worker and 4 behind it.
    if (stopping_ || queue_.size() >= budget_.queue + idle) return std::nullopt;
    queue_.push_back({std::move(replay), {}});
    // Taken under the lock, because a worker may move the job out as soon as the lock is released.
    result = queue_.back().done.get_future();
  }
  wake_.notify_one();
  return result;
}

int Verifier::RetryAfterSeconds() const {
  std::lock_guard lock(mutex_);
  // The caller's own run counts as one more: 3 waiting, 2 workers and a last flight of 1.5 s give
  // 4 / 2 * 1.5 = 3 seconds.
  const double ahead = static_cast<double>(queue_.size() + 1) / budget_.workers;
  return std::max(1, static_cast<int>(std::ceil(ahead * lastSeconds_)));
}

void Verifier::Work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
      ++busy_;
    }
    Outcome outcome = FlyNow(job.replay);
    {
      std::lock_guard lock(mutex_);
      lastSeconds_ = outcome.seconds;
      // Lowered before the promise is fulfilled, so a caller woken by its result already finds
      // this worker counted as idle.
      --busy_;
    }
    job.done.set_value(std::move(outcome));
  }
}

Verifier::Outcome Verifier::FlyNow(std::span<const std::uint8_t> replay) const {
  Outcome outcome;
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(budget_.seconds));
  int toChild[2], fromChild[2];
  // Close-on-exec matters because several workers may fork at once: another flight's child holding
  // a copy of a write end would keep the reader from seeing the end of its input.
  if (pipe2(toChild, O_CLOEXEC) != 0) {
    outcome.run.error = "the server could not start a flight (no pipe)";
    return outcome;
  }
  if (pipe2(fromChild, O_CLOEXEC) != 0) {
    close(toChild[0]);
    close(toChild[1]);
    outcome.run.error = "the server could not start a flight (no pipe)";
    return outcome;
  }
  // Everything the child needs is made before the fork: after it, only calls safe there.
  const std::string program = program_.string(), places = placeFolder_.string();
  const char* argv[] = {program.c_str(), "--fly-run", "--places", places.c_str(), nullptr};
  const rlim_t bytes = static_cast<rlim_t>(budget_.memoryMegabytes) << 20;
  // A budget of 2.5 s gives 3 + 1 = 4 s of processor time, so for a single busy thread the
  // wall-clock deadline comes first.
  const rlim_t cpu = static_cast<rlim_t>(std::ceil(budget_.seconds)) + 1;
  const pid_t child = fork();
  if (child == 0) {
    if (kLimitAddressSpace) {
      const rlimit memory{bytes, bytes};
      setrlimit(RLIMIT_AS, &memory);
    }
    const rlimit processor{cpu, cpu};
    setrlimit(RLIMIT_CPU, &processor);
    const int quiet = open("/dev/null", O_WRONLY);
    // The copies made by dup2 do not inherit close-on-exec, so they survive execv while the
    // original pipe ends close.
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    if (quiet >= 0) dup2(quiet, 2);
    execv(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  // The parent must drop the child's ends, or its read would never report the end of the answer.
  close(toChild[0]);
  close(fromChild[1]);
  if (child < 0) {
    close(toChild[1]);
    close(fromChild[0]);
    outcome.run.error = "the server could not start a flight";
    return outcome;
  }
  // A blocking write of a large replay could hang against a child that is itself blocked writing
  // its answer, and the deadline would go unchecked.
  fcntl(toChild[1], F_SETFL, O_NONBLOCK);
  fcntl(fromChild[0], F_SETFL, O_NONBLOCK);
  std::size_t written = 0;
  int input = toChild[1];
  if (replay.empty()) {
    close(input);
    input = -1;
  }
  std::string answer;
  bool timedOut = false, tooLong = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd watch[2] = {{fromChild[0], POLLIN, 0}, {input, POLLOUT, 0}};
    if (poll(watch, input >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, 1000))) < 0 && errno != EINTR) break;
    if (input >= 0 && (watch[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = WriteWithoutSignal(input, replay.data() + written, replay.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // Marks the replay as done only to reach the close below; the answer is still read to its
      // end.
      if (n < 0 && errno != EAGAIN && errno != EINTR) written = replay.size();  // the child is gone
      if (written == replay.size()) {
        close(input);
        input = -1;
      }
    }
    if (watch[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[65536];
      const ssize_t n = read(fromChild[0], buffer, sizeof buffer);
      if (n == 0) break;
      if (n > 0) answer.append(buffer, static_cast<std::size_t>(n));
      if (n < 0 && errno != EAGAIN && errno != EINTR) break;
      if (answer.size() > kMaxAnswerBytes) {
        tooLong = true;
        break;
      }
    }
  }
  if (input >= 0) close(input);
  close(fromChild[0]);
  // Must come before wait4, which would otherwise wait for a child that may still be running.
  if (timedOut || tooLong) kill(child, SIGKILL);
  int status = 0;
  rusage usage{};
  // Reaps the child and gives the usage of this flight alone, even with others running beside it.
  while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  outcome.peakKilobytes = usage.ru_maxrss;
  outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Checked before the exit status, since a child killed at the deadline would also fail the next
  // test and get its less exact message.
  if (timedOut) {
    outcome.overBudget = true;
    outcome.run.error = "the run took longer to fly than the server allows (" +
                        std::to_string(static_cast<int>(budget_.seconds)) + " s)";
    return outcome;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || tooLong) {
    outcome.overBudget = true;
    outcome.run.error = "the run could not be flown within the server's budget of time and memory";
    return outcome;
  }
  // With exceptions off, malformed text comes back as a discarded value.
  const nlohmann::json parsed = nlohmann::json::parse(answer, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    outcome.overBudget = true;
    outcome.run.error = "the flight gave no answer";
    return outcome;
  }
  try {
    // An answer without "error" counts as a failed one. A field present with the wrong type
    // throws, and the handler then clears the whole run so no half-filled result is returned.
    outcome.run.error = parsed.value("error", std::string("the flight gave no answer"));
    outcome.run.trackKey = parsed.value("track", std::string());
    outcome.run.placeName = parsed.value("place", std::string());
    outcome.run.model = parsed.value("model", std::string());
    outcome.run.finished = parsed.value("finished", false);
    outcome.run.hundredths = parsed.value("hundredths", std::int64_t{0});
    outcome.run.ghost = parsed.value("ghost", std::string());
  } catch (const nlohmann::json::exception&) {
    outcome.overBudget = true;
    outcome.run = {};
    outcome.run.error = "the flight gave no answer";
  }
  return outcome;
}

}  // namespace board
