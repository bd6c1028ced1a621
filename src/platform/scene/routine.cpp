#include "platform/scene/routine.h"

#include <algorithm>

#include "platform/scene/time.h"

namespace platform {

RoutineScheduler& RoutineScheduler::Main() {
  static RoutineScheduler scheduler;
  return scheduler;
}

double RoutineScheduler::Now() { return Time::RealTime(); }

void RoutineScheduler::Start(Routine routine, const Component* owner) {
  Routine::Handle handle = routine.Release();
  if (!handle) return;
  handle.promise().owner = owner;
  Resume(handle);
}

void RoutineScheduler::Enqueue(Routine::Handle handle, Wait wait, double wakeAt) {
  // A routine stopped while it ran ends at this wait instead of waiting.
  if (handle.promise().cancelled) return;
  waiting_.push_back({handle, wait, wakeAt, frame_});
}

void RoutineScheduler::Resume(Routine::Handle handle) {
  auto& promise = handle.promise();
  promise.running = true;
  running_.push_back(handle);
  handle.resume();
  running_.pop_back();
  promise.running = false;
  if (handle.done() || promise.cancelled) {
    // Not in waiting_: a cancelled routine does not enqueue itself, a finished one cannot.
    handle.destroy();
  }
}

void RoutineScheduler::ResumeDue(bool endOfFrame, double realNow) {
  if (waiting_.empty()) return;
  // Take what is due now; a routine that waits again from here is resumed at the next occasion.
  batch_.clear();
  auto due = [&](const Waiting& w) {
    if (endOfFrame) return w.wait == Wait::EndOfFrame;
    return (w.wait == Wait::NextFrame && w.frame < frame_) ||
           (w.wait == Wait::RealTime && w.wakeAt <= realNow + 1e-9);
  };
  std::size_t keep = 0;
  for (std::size_t i = 0; i < waiting_.size(); ++i) {
    if (due(waiting_[i])) {
      batch_.push_back(waiting_[i]);
    } else {
      waiting_[keep++] = waiting_[i];
    }
  }
  waiting_.resize(keep);
  // Indexing: StopOwnedBy may mark entries of the batch while it runs.
  for (std::size_t i = 0; i < batch_.size(); ++i) {
    Routine::Handle handle = batch_[i].handle;
    if (!handle) continue;
    if (handle.promise().cancelled) {
      handle.destroy();
      continue;
    }
    batch_[i].handle = {};
    Resume(handle);
  }
  batch_.clear();
}

void RoutineScheduler::ResumeFrame(double realNow) { ResumeDue(false, realNow); }

void RoutineScheduler::ResumeEndOfFrame() { ResumeDue(true, 0); }

void RoutineScheduler::StopOwnedBy(const Component* owner) {
  if (!owner) return;
  std::erase_if(waiting_, [&](const Waiting& w) {
    if (w.handle.promise().owner != owner) return false;
    if (w.handle.promise().running) {
      w.handle.promise().cancelled = true;
      return false;
    }
    w.handle.destroy();
    return true;
  });
  for (Waiting& w : batch_) {
    if (w.handle && w.handle.promise().owner == owner) w.handle.promise().cancelled = true;
  }
  // A routine of this owner that is running right now is in neither list: mark it, so that it
  // ends at its next wait.
  for (Routine::Handle h : running_) {
    if (h.promise().owner == owner) h.promise().cancelled = true;
  }
}

void RoutineScheduler::StopAll() {
  for (Waiting& w : waiting_) w.handle.destroy();
  waiting_.clear();
  for (Waiting& w : batch_) {
    if (w.handle) w.handle.promise().cancelled = true;
  }
}

}  // namespace platform
