/*
 * Turns successive steady-clock readings into frame lengths, so each call shifts the next result.
 */
#include "platform/scene/frame_clock.h"

namespace platform {

double SteadyFrameClock::NextFrameSeconds() {
  const Clock::time_point now = Clock::now();
  if (!started_) {
    started_ = true;
    last_ = now;
    // No earlier reading exists to subtract yet.
    return 1.0 / 60.0;
  }
  const double seconds = std::chrono::duration<double>(now - last_).count();
  last_ = now;
  return seconds;
}

}  // namespace platform
