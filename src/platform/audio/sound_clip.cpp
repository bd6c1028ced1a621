/*
 * Takes over decoded samples, refusing layouts that the frame arithmetic could not handle, and
 * gives back the device's buffer when the clip is destroyed.
 */
#include "platform/audio/sound_clip.h"

#include <stdexcept>

#include "platform/audio/audio_device.h"

namespace platform {

SoundClip::SoundClip(std::vector<std::int16_t> samples, int channels, int sampleRate, std::string name)
    : samples_(std::move(samples)), channels_(channels), sampleRate_(sampleRate), name_(std::move(name)) {
  if (channels_ != 1 && channels_ != 2) throw std::invalid_argument("a sound clip is mono or stereo");
  if (sampleRate_ <= 0) throw std::invalid_argument("a sound clip needs a positive sample rate");
  // The channel check must come first, or zero channels would divide by zero here.
  if (samples_.size() % static_cast<std::size_t>(channels_) != 0) {
    throw std::invalid_argument("a stereo sound clip needs whole frames");
  }
}

SoundClip::~SoundClip() { AudioDevice::ReleaseBuffer(*this); }

}  // namespace platform
