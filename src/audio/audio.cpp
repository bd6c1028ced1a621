#include "audio/audio.h"

#include <algorithm>
#include <cmath>

#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "platform/audio/audio_mixer.h"
#include "platform/core/check.h"
#include "platform/io/resources.h"
#include "platform/scene/scene_object.h"
#include "platform/audio/sound_source.h"
#include "settings/player_settings.h"

using platform::AudioMixer;
using platform::SoundSource;

namespace {

platform::Ref<SoundSource> MakeSource(platform::SceneObject& object, const char* clip, AudioMixer::Group group,
                                      bool loop) {
  SoundSource& source = object.Add<SoundSource>();
  source.SetClip(platform::Resources::LoadSoundClip(clip));
  source.SetOutputGroup(group);
  // The last-state flags begin false, so a looping source must stay silent until an event starts
  // it.
  source.SetPlayOnStart(false);
  source.SetLoop(loop);
  return source;
}

}  // namespace

void Audio::OnCreate() {
  props_ = MakeSource(Object(), "Audio/quad_loop", AudioMixer::Group::Effects, true);
  tap_ = MakeSource(Object(), "Audio/tap", AudioMixer::Group::Effects, false);
  menuBackgroundMusic_ = MakeSource(Object(), "Audio/background_music", AudioMixer::Group::Music, true);
  menuBackgroundMusic_->SetVolume(0.3f);
  const MainController* main = MainController::Instance();
  // Without them the game is silent: a release build plays on without sound.
  if (DRONESIM_CHECK(main && main->screenController, "the game controller and its screen manager, before the sound")) {
    main->screenController->NeedPropSound.Join(this, &Audio::PropsSoundIsActive);
    main->screenController->NeedBackGroundMusic.Join(this, &Audio::BackgroundMusicIsActive);
  }
  PlayerSettings::ChangeVolume.Join(this, &Audio::SetMasterVolume);
  // Applies the stored volume right away, without waiting for the player to change it.
  SetMasterVolume(PlayerSettings::Volume());
}

void Audio::OnStart() {
  const MainController* main = MainController::Instance();
  if (DRONESIM_CHECK(main && main->GetQuadrocopter(), "the game controller and its drone, for the propeller sound")) {
    Quadrocopter& drone = *main->GetQuadrocopter();
    drone.ChangeThrottle.Join(this, &Audio::ChangeThrottle);
    // Put at a start at rest, with the throttle stick down: the hum of the last flight is over.
    drone.Restarting.Join(this, [this] { ChangeThrottle(0); });
  }
}

// The lower clamp keeps log10 away from zero, where it has no finite value; 0.5 gives about -6 dB.
float Audio::ConvertToDecibel(float value) { return 20.0f * std::log10(std::clamp(value, 0.0001f, 1.0f)); }

void Audio::SetMasterVolume(float volume) { AudioMixer::SetFloat(AudioMixer::kMaster, ConvertToDecibel(volume)); }

void Audio::PropsSoundIsActive(bool state) {
  if (state == lastPropState_) return;
  if (state) {
    props_->Play();
    // At the throttle held now: silent on a new flight, as before on one taken up again (a steady
    // stick raises no change to wait for).
    ChangeThrottle(heardThrottle_);
  } else {
    props_->Pause();
  }
  lastPropState_ = state;
}

void Audio::BackgroundMusicIsActive(bool state) {
  if (state == lastMusicState_) return;
  if (state) {
    menuBackgroundMusic_->Play();
  } else {
    menuBackgroundMusic_->Pause();
  }
  lastMusicState_ = state;
}

void Audio::ChangeThrottle(float value) {
  heardThrottle_ = value;
  props_->SetVolume(value);
  props_->SetPitch(value + 1);
}

void Audio::Click() { tap_->Play(); }
