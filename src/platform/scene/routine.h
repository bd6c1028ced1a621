#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

namespace platform {

class Component;

/// A routine that runs across frames: a C++20 coroutine returning Routine, started with
/// Component::StartRoutine (owned: ends for good when the owner is hidden or destroyed) or
/// RoutineScheduler::Main().Start(routine, nullptr) (belongs to no object). It runs at once up
/// to its first wait. Inside it:
///   co_await NextFrame{};          // resumes in the next frame, after the frame updates
///   co_await EndOfFrame{};         // resumes at the end of this frame (after the routines)
///   co_await WaitRealSeconds{0.1}; // resumes once that much real time has passed
class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct promise_type {
    const Component* owner = nullptr;
    bool running = false;
    bool cancelled = false;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };

  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&&) = delete;
  ~Routine() {
    if (handle_) handle_.destroy();
  }
  /// Hands the coroutine to the scheduler.
  Handle Release() { return std::exchange(handle_, {}); }

 private:
  explicit Routine(Handle handle) : handle_(handle) {}
  Handle handle_;
};

/// Runs routines on the main thread. One scheduler serves the whole process; each scene's frame
/// loop resumes it (routines of hidden or destroyed owners are ended, never resumed).
class RoutineScheduler {
 public:
  enum class Wait { NextFrame, EndOfFrame, RealTime };

  static RoutineScheduler& Main();

  /// Runs the routine up to its first wait. `owner` may be null.
  void Start(Routine routine, const Component* owner);
  /// Ends every routine of this owner for good (one that is running ends at its next wait).
  void StopOwnedBy(const Component* owner);
  /// Ends every routine (test teardown).
  void StopAll();

  /// Frame loop, at the start of every frame.
  void BeginFrame() { ++frame_; }
  /// Frame loop: resume routines waiting for the next frame (queued in an earlier frame) or for
  /// real time up to `realNow`.
  void ResumeFrame(double realNow);
  /// Frame loop: resume routines waiting for the end of the frame.
  void ResumeEndOfFrame();

  std::size_t Count() const { return waiting_.size(); }

  // Used by the awaitables.
  void Enqueue(Routine::Handle handle, Wait wait, double wakeAt);
  static double Now();

 private:
  struct Waiting {
    Routine::Handle handle;
    Wait wait;
    double wakeAt;
    std::uint64_t frame;  // frame in which it began to wait
  };
  void Resume(Routine::Handle handle);
  void ResumeDue(bool endOfFrame, double realNow);

  std::vector<Waiting> waiting_;
  std::vector<Waiting> batch_;
  std::vector<Routine::Handle> running_;  // nested: a routine may start another
  std::uint64_t frame_ = 0;
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const {
    RoutineScheduler::Main().Enqueue(h, RoutineScheduler::Wait::NextFrame, 0);
  }
  void await_resume() const noexcept {}
};

struct EndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const {
    RoutineScheduler::Main().Enqueue(h, RoutineScheduler::Wait::EndOfFrame, 0);
  }
  void await_resume() const noexcept {}
};

/// Waits a number of real (unscaled) seconds; runs on while the time scale is 0.
struct WaitRealSeconds {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const {
    RoutineScheduler::Main().Enqueue(h, RoutineScheduler::Wait::RealTime,
                                     RoutineScheduler::Now() + seconds);
  }
  void await_resume() const noexcept {}
};

}  // namespace platform
