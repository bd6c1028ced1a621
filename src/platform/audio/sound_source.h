#pragma once

#include <memory>

#include "platform/audio/audio_mixer.h"
#include "platform/scene/component.h"
#include "platform/audio/sound_clip.h"

namespace platform {

/// Plays a clip: loop, volume, pitch, an output group of the mixer, and optionally playing by
/// itself when the component starts (and again whenever its object is shown once more). A
/// hidden object makes no sound: hiding stops the source.
///
/// Sounds are not placed in space: every source plays at the listener, unattenuated.
/// With no audio device the source keeps its state and follows the clip's length by the
/// frames' real time, so IsPlaying turns false when a one-shot clip would have ended.
class SoundSource : public Component {
 public:
  static constexpr float kMinPitch = 0.05f;
  static constexpr float kMaxPitch = 8.0f;

  SoundSource();
  ~SoundSource() override;

  /// Stops the source and takes the new clip (null: nothing to play).
  void SetClip(std::shared_ptr<const SoundClip> clip);
  const std::shared_ptr<const SoundClip>& Clip() const { return clip_; }
  void SetOutputGroup(AudioMixer::Group group);
  AudioMixer::Group OutputGroup() const { return group_; }
  void SetLoop(bool loop);
  bool Loop() const { return loop_; }
  void SetPlayOnStart(bool playOnStart) { playOnStart_ = playOnStart; }
  bool PlayOnStart() const { return playOnStart_; }
  /// 0 to 1, clamped; NaN is ignored.
  void SetVolume(float volume);
  float Volume() const { return volume_; }
  /// Playback speed and frequency factor, clamped to kMinPitch..kMaxPitch; NaN is ignored.
  void SetPitch(float pitch);
  float Pitch() const { return pitch_; }
  /// Gain given to the output: volume x master gain x group gain.
  float EffectiveGain() const;

  /// Starts the clip from its beginning; a paused source resumes where it was.
  void Play();
  void Pause();
  /// Stops and rewinds.
  void Stop();
  bool IsPlaying() const;
  bool IsPaused() const;
  /// Seconds into the clip (clip time: pitch 2 runs through it twice as fast).
  double PlaybackSeconds() const;

 protected:
  void OnShow() override;
  void OnStart() override;
  void OnFrame() override;
  void OnHide() override;

 private:
  enum class State { Stopped, Playing, Paused };

  void ApplyGain();
  void OnDeviceChanged(bool open);
  void MakeVoice();
  void DropVoice(bool keepPosition);
  void BindClip();
  /// A one-shot clip that ran out on the device is stopped here too.
  void SyncWithVoice() const;

  std::shared_ptr<const SoundClip> clip_;
  AudioMixer::Group group_ = AudioMixer::Group::Effects;
  bool loop_ = false;
  bool playOnStart_ = false;
  float volume_ = 1;
  float pitch_ = 1;
  mutable State state_ = State::Stopped;
  mutable double cursor_ = 0;  // position in clip seconds while there is no voice
  unsigned voice_ = 0;          // the OpenAL source; 0 while silent
  bool hasStarted_ = false;
};

}  // namespace platform
