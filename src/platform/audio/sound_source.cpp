/*
 * Drives one OpenAL source, the voice, from a playback state that outlives it. Setters store their
 * value first and pass it on only when a voice exists, so MakeVoice can apply the stored values to
 * a new one. The device's open and close events create and drop the voice; cursor_ carries the
 * position across the gap while OnFrame advances it. With a voice, the device decides when a
 * one-shot ends, and SyncWithVoice copies that back into the state.
 */
#include "platform/audio/sound_source.h"

#include <AL/al.h>

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_device.h"
#include "platform/core/log.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/time.h"

namespace platform {
namespace {

// Lets the Master level go above 0 dB (OpenAL caps a source at unity by default).
constexpr float kMaxGain = 10.0f;

}  // namespace

SoundSource::SoundSource() {
  AudioMixer::Changed().Join(this, &SoundSource::ApplyGain);
  AudioDevice::Changed().Join(this, &SoundSource::OnDeviceChanged);
  if (AudioDevice::IsOpen()) MakeVoice();
}

// The voice lets go of its buffer here, before the member clip_ is destroyed, because the clip's
// own destructor may delete that buffer.
SoundSource::~SoundSource() { DropVoice(false); }

void SoundSource::SetClip(std::shared_ptr<const SoundClip> clip) {
  // OpenAL refuses a new buffer on a source that is playing or paused, so the voice is stopped
  // before its buffer changes.
  Stop();
  // Detach first: if this was the old clip's last owner, its buffer is freed right here.
  if (voice_) alSourcei(voice_, AL_BUFFER, 0);
  clip_ = std::move(clip);
  BindClip();
}

void SoundSource::SetOutputGroup(AudioMixer::Group group) {
  group_ = group;
  ApplyGain();
}

void SoundSource::SetLoop(bool loop) {
  loop_ = loop;
  if (voice_) alSourcei(voice_, AL_LOOPING, loop_ ? AL_TRUE : AL_FALSE);
}

void SoundSource::SetVolume(float volume) {
  if (std::isnan(volume)) return;
  volume_ = std::clamp(volume, 0.0f, 1.0f);
  ApplyGain();
}

void SoundSource::SetPitch(float pitch) {
  if (std::isnan(pitch)) return;
  pitch_ = std::clamp(pitch, kMinPitch, kMaxPitch);
  if (voice_) alSourcef(voice_, AL_PITCH, pitch_);
}

float SoundSource::EffectiveGain() const {
  return volume_ * AudioMixer::MasterGain() * AudioMixer::GroupGain(group_);
}

void SoundSource::Play() {
  SyncWithVoice();
  if (!clip_) {
    Log::Warning("sound source on {}: no clip to play", Object().Name());
    return;
  }
  if (state_ == State::Paused) {
    state_ = State::Playing;
    if (voice_) alSourcePlay(voice_);
    return;
  }
  state_ = State::Playing;
  cursor_ = 0;
  if (voice_) {
    alSourceRewind(voice_);
    alSourcePlay(voice_);
  }
}

void SoundSource::Pause() {
  // A one-shot that has already run out becomes Stopped here; otherwise it would be marked Paused
  // and the next Play would try to resume a finished clip.
  SyncWithVoice();
  if (state_ != State::Playing) return;
  state_ = State::Paused;
  if (voice_) alSourcePause(voice_);
}

void SoundSource::Stop() {
  state_ = State::Stopped;
  cursor_ = 0;
  if (voice_) alSourceStop(voice_);
}

bool SoundSource::IsPlaying() const {
  SyncWithVoice();
  return state_ == State::Playing;
}

bool SoundSource::IsPaused() const { return state_ == State::Paused; }

double SoundSource::PlaybackSeconds() const {
  SyncWithVoice();
  if (!voice_ || state_ == State::Stopped) return cursor_;
  ALfloat seconds = 0;
  alGetSourcef(voice_, AL_SEC_OFFSET, &seconds);
  return seconds;
}

void SoundSource::OnShow() {
  // The first show comes before OnStart, which does the first Play itself; without hasStarted_ the
  // clip would be started twice.
  if (hasStarted_ && playOnStart_) Play();
}

void SoundSource::OnStart() {
  hasStarted_ = true;
  if (playOnStart_) Play();
}

void SoundSource::OnFrame() {
  if (voice_ || state_ != State::Playing || !clip_) return;
  // Silent: follow the clip by real time, as the device would.
  const double length = clip_->DurationSeconds();
  cursor_ += static_cast<double>(Time::UnscaledDelta()) * pitch_;
  if (cursor_ < length) return;
  // With a 2 s clip at 1.9 s, a 0.1 s frame at pitch 2 moves the cursor to 2.1 s, which wraps to
  // 0.1 s. A clip of zero length stops even when looping, since fmod by zero gives NaN.
  if (loop_ && length > 0) {
    cursor_ = std::fmod(cursor_, length);
  } else {
    state_ = State::Stopped;
    cursor_ = 0;
  }
}

void SoundSource::OnHide() { Stop(); }

void SoundSource::ApplyGain() {
  if (voice_) alSourcef(voice_, AL_GAIN, std::min(EffectiveGain(), kMaxGain));
}

void SoundSource::OnDeviceChanged(bool open) {
  if (open) {
    MakeVoice();
  } else {
    DropVoice(true);
  }
}

void SoundSource::MakeVoice() {
  if (voice_) return;
  alGetError();
  ALuint voice = 0;
  alGenSources(1, &voice);
  if (alGetError() != AL_NO_ERROR) {
    Log::Warning("audio: no more OpenAL sources; a sound source stays silent");
    return;
  }
  voice_ = voice;
  alSourcei(voice_, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(voice_, AL_POSITION, 0, 0, 0);
  alSourcef(voice_, AL_ROLLOFF_FACTOR, 0);
  alSourcef(voice_, AL_MAX_GAIN, kMaxGain);
  alSourcei(voice_, AL_LOOPING, loop_ ? AL_TRUE : AL_FALSE);
  alSourcef(voice_, AL_PITCH, pitch_);
  // The buffer must be attached before the offset below is set, as the offset is a position within
  // it.
  BindClip();
  ApplyGain();
  if (state_ != State::Stopped) {
    // Carry on from where the silent playback got to; a paused source starts there on resume.
    alSourcef(voice_, AL_SEC_OFFSET, static_cast<ALfloat>(cursor_));
    if (state_ == State::Playing) alSourcePlay(voice_);
  }
}

void SoundSource::DropVoice(bool keepPosition) {
  if (!voice_) return;
  if (keepPosition) {
    // A one-shot that ended just before the device closed must become Stopped, or the next voice
    // would play it again.
    SyncWithVoice();
    if (state_ != State::Stopped) {
      ALfloat seconds = 0;
      alGetSourcef(voice_, AL_SEC_OFFSET, &seconds);
      cursor_ = seconds;
    }
  }
  alSourceStop(voice_);
  alSourcei(voice_, AL_BUFFER, 0);
  const ALuint voice = voice_;
  alDeleteSources(1, &voice);
  voice_ = 0;
}

void SoundSource::BindClip() {
  if (!voice_) return;
  alSourcei(voice_, AL_BUFFER, clip_ ? static_cast<ALint>(AudioDevice::BufferFor(*clip_)) : 0);
}

void SoundSource::SyncWithVoice() const {
  if (!voice_ || state_ != State::Playing) return;
  ALint alState = AL_STOPPED;
  alGetSourcei(voice_, AL_SOURCE_STATE, &alState);
  if (alState != AL_PLAYING) {
    state_ = State::Stopped;
    cursor_ = 0;
  }
}

}  // namespace platform
