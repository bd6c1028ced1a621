/*
 * Each frame overwrites the oldest slot of the ring with that frame's rate, then sums the whole
 * ring again for the average.
 */
#include "screens/fps_counter.h"

#include "platform/scene/time.h"

void FpsCounter::OnFrame() {
  if (fpsBuffer_.empty() || static_cast<std::int32_t>(fpsBuffer_.size()) != _frameRange) {
    if (_frameRange <= 0) _frameRange = 1;
    fpsBuffer_.assign(static_cast<std::size_t>(_frameRange), 0);
    fpsBufferIndex_ = 0;
  }
  // 1 / 0 has no integer value: a frame of no measurable length counts as the highest rate.
  const float seconds = platform::Time::UnscaledDelta();
  const float rate = seconds > 0 ? 1.0f / seconds : static_cast<float>(kMaxFrameRate);
  fpsBuffer_[static_cast<std::size_t>(fpsBufferIndex_)] =
      rate < static_cast<float>(kMaxFrameRate) ? static_cast<std::int32_t>(rate) : kMaxFrameRate;
  if (++fpsBufferIndex_ >= _frameRange) fpsBufferIndex_ = 0;
  // Summed in 64 bits: 3000 slots at kMaxFrameRate already make 3,000,000,000, more than a signed
  // 32-bit integer holds.
  std::int64_t sum = 0;
  for (const std::int32_t fps : fpsBuffer_) sum += fps;
  averageFps_ = static_cast<std::int32_t>(sum / _frameRange);
}
