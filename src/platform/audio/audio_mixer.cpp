/*
 * Keeps named decibel levels in one process-wide table, turns the Master entry into a linear gain
 * on request, and raises a shared event after each accepted change so listeners can ask again.
 */
#include "platform/audio/audio_mixer.h"

#include <cmath>
#include <map>

#include "platform/core/log.h"

namespace platform {
namespace {

struct MixerState {
  std::map<std::string, float, std::less<>> levels;
  Event<> changed;
};

// Never destroyed: sources may leave the event while statics are being torn down.
MixerState& State() {
  static MixerState* state = new MixerState();
  return *state;
}

}  // namespace

void AudioMixer::SetFloat(const std::string& name, float decibels) {
  if (!std::isfinite(decibels)) {
    Log::Warning("audio mixer: level {} must be a number of decibels, keeping {} dB", name, GetFloat(name));
    return;
  }
  State().levels[name] = decibels;
  // Comes after the store, so a handler that calls MasterGain gets the new level; setting an equal
  // value raises it too.
  State().changed.Raise();
}

float AudioMixer::GetFloat(const std::string& name, float fallback) {
  const auto& levels = State().levels;
  const auto found = levels.find(name);
  return found == levels.end() ? fallback : found->second;
}

// An unset Master counts as 0 dB and gives 1; -20 dB gives 10^-1 = 0.1.
float AudioMixer::MasterGain() { return std::pow(10.0f, GetFloat(kMaster, 0) / 20.0f); }

float AudioMixer::GroupGain(Group /*group*/) { return 1.0f; }

const char* AudioMixer::GroupName(Group group) {
  switch (group) {
    case Group::Effects: return "Effects";
    case Group::Music: return "Music";
  }
  // Reached only by a value outside the enumerators.
  return "Effects";
}

Event<>& AudioMixer::Changed() { return State().changed; }

void AudioMixer::Reset() {
  State().levels.clear();
  State().changed.Raise();
}

}  // namespace platform
