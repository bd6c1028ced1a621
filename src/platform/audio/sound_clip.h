#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

/// A decoded sound: interleaved 16-bit PCM, mono or stereo, at its own sample rate.
/// Shared by the sources that play it (std::shared_ptr<const SoundClip>); the open audio
/// device keeps its copy of the samples until the clip is destroyed.
class SoundClip {
 public:
  /// `samples` interleaved by channel. Throws std::invalid_argument for a channel count other
  /// than 1 or 2, a rate that is not positive, or a sample count that is not whole frames.
  SoundClip(std::vector<std::int16_t> samples, int channels, int sampleRate, std::string name = "");
  ~SoundClip();
  SoundClip(const SoundClip&) = delete;
  SoundClip& operator=(const SoundClip&) = delete;

  const std::vector<std::int16_t>& Samples() const { return samples_; }
  int Channels() const { return channels_; }
  int SampleRate() const { return sampleRate_; }
  /// Samples per channel.
  std::size_t FrameCount() const { return samples_.size() / static_cast<std::size_t>(channels_); }
  double DurationSeconds() const { return static_cast<double>(FrameCount()) / sampleRate_; }
  /// The resource path it was loaded from, or the name given; for log lines.
  const std::string& Name() const { return name_; }

 private:
  std::vector<std::int16_t> samples_;
  int channels_;
  int sampleRate_;
  std::string name_;
};

}  // namespace platform
