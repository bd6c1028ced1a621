#pragma once

#include "platform/scene/component.h"
#include "platform/scene/ref.h"

namespace platform {
class SoundSource;
}

/// The game's sound: the propeller hum shaped by the throttle, the button tap and the menu
/// music, following the screens' wishes, with the player's master volume in decibels.
class Audio : public platform::Component {
 public:
  /// Listener of the screen manager's NeedPropSound.
  void PropsSoundIsActive(bool state);
  /// Listener of the screen manager's NeedBackGroundMusic.
  void BackgroundMusicIsActive(bool state);
  /// Listener of the drone's ChangeThrottle (throttle squared, 0..1): hum volume and pitch.
  void ChangeThrottle(float value);
  /// Listener of ChangeVolume: volume 0..1 to the mixer's "Master" in decibels.
  void SetMasterVolume(float volume);
  /// Plays the tap; every button given to the screen manager's SetClickSound calls it.
  void Click();
  /// 20 log10 of the value clamped to 0.0001..1: -80 dB to 0 dB.
  static float ConvertToDecibel(float value);

  platform::SoundSource* Props() const { return props_.Get(); }
  platform::SoundSource* Tap() const { return tap_.Get(); }
  platform::SoundSource* Music() const { return menuBackgroundMusic_.Get(); }

 protected:
  void OnCreate() override;
  void OnStart() override;

 private:
  platform::Ref<platform::SoundSource> props_;
  platform::Ref<platform::SoundSource> tap_;
  platform::Ref<platform::SoundSource> menuBackgroundMusic_;
  bool lastPropState_ = false;
  // The throttle value last heard (throttle squared), kept while the hum is paused: a flight
  // taken up again hums at once at the throttle held, which raises no change while it is steady.
  float heardThrottle_ = 0;
  bool lastMusicState_ = false;
};
