/*
 * Owns the one OpenAL device and context in use, and the buffers made from clips. Open and
 * OpenLoopback first close the current device, then hand the new one to Adopt, which makes the
 * context, fills the shared state and raises Changed with true; a failure on the way ends in
 * GoSilent and leaves no device open. Close runs the reverse, raising Changed with false before it
 * frees anything. BufferFor uploads a clip on first use and ReleaseBuffer drops it, so several
 * sources can share one buffer.
 */
#include "platform/audio_device.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstdlib>
#include <map>

#include "platform/log.h"
#include "platform/sound_clip.h"

namespace platform {
namespace {

struct DeviceState {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  bool loopback = false;
  int sampleRate = 0;
  LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
  // Keyed by the clip's address, so an entry must go when its clip is destroyed; a later clip at
  // the same address would otherwise get the old sound.
  std::map<const SoundClip*, ALuint> buffers;
  bool silenceReported = false;
  bool closeAtExit = false;
  Event<bool> changed;
};

// Never destroyed: cached clips may release their buffers while statics are torn down.
DeviceState& State() {
  static DeviceState* state = new DeviceState();
  return *state;
}

// Returns false so that callers can report and fail in one statement. The warning appears once
// until a device has opened again, while each reason goes to the debug log.
bool GoSilent(const std::string& reason) {
  DeviceState& s = State();
  Log::Debug("audio: {}", reason);
  if (!s.silenceReported) {
    Log::Warning("no sound device: running silent");
    s.silenceReported = true;
  }
  return false;
}

// Takes ownership of the device: on failure it is closed here, and callers must not close it
// again.
bool Adopt(ALCdevice* device, const ALCint* attributes, bool loopback) {
  DeviceState& s = State();
  ALCcontext* context = alcCreateContext(device, attributes);
  if (!context || !alcMakeContextCurrent(context)) {
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    return GoSilent("cannot make an OpenAL context");
  }
  s.device = device;
  s.context = context;
  s.loopback = loopback;
  ALCint rate = 0;
  alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate);
  s.sampleRate = rate;
  s.silenceReported = false;
  if (!s.closeAtExit) {
    // Closing before the library's own clean-up keeps the exit quiet and orderly.
    std::atexit([] { AudioDevice::Close(); });
    s.closeAtExit = true;
  }
  // Raised last, because listeners use the device at once: SoundSource::MakeVoice asks BufferFor
  // for a buffer, which needs the context stored above.
  s.changed.Raise(true);
  return true;
}

}  // namespace

bool AudioDevice::Open(const std::string& deviceName) {
  Close();
  ALCdevice* device = alcOpenDevice(deviceName.empty() ? nullptr : deviceName.c_str());
  if (!device) {
    return GoSilent(deviceName.empty() ? "no default output device"
                                       : "cannot open output device '" + deviceName + "'");
  }
  if (!Adopt(device, nullptr, false)) return false;
  Log::Info("sound device: {} at {} Hz", alcGetString(device, ALC_DEVICE_SPECIFIER), State().sampleRate);
  return true;
}

bool AudioDevice::OpenLoopback(int sampleRate) {
  Close();
  if (sampleRate <= 0) return GoSilent("a loopback device needs a positive sample rate");
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return GoSilent("OpenAL has no loopback devices");
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto supported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
      alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
  auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (!open || !supported || !render) return GoSilent("OpenAL has no loopback devices");
  ALCdevice* device = open(nullptr);
  if (!device) return GoSilent("cannot open a loopback device");
  if (!supported(device, sampleRate, ALC_MONO_SOFT, ALC_FLOAT_SOFT)) {
    alcCloseDevice(device);
    return GoSilent("the loopback device cannot mix mono float samples");
  }
  // No limiter or head-related filtering: tests compare output levels with plain arithmetic.
  const ALCint attributes[] = {ALC_FREQUENCY,           sampleRate, ALC_FORMAT_CHANNELS_SOFT, ALC_MONO_SOFT,
                               ALC_FORMAT_TYPE_SOFT,    ALC_FLOAT_SOFT, ALC_HRTF_SOFT,         ALC_FALSE,
                               ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE,  0};
  if (!Adopt(device, attributes, true)) return false;
  State().renderSamples = render;
  return true;
}

void AudioDevice::Close() {
  DeviceState& s = State();
  if (!s.device) return;
  s.changed.Raise(false);  // sources drop their voices while the context still works
  // OpenAL will not delete a buffer still attached to a source, so this relies on the event above
  // having made the sources detach theirs.
  for (const auto& [clip, buffer] : s.buffers) alDeleteBuffers(1, &buffer);
  s.buffers.clear();
  // A context has to stop being current before it is destroyed, and the device can only be closed
  // once its contexts are gone.
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(s.context);
  alcCloseDevice(s.device);
  s.device = nullptr;
  s.context = nullptr;
  s.loopback = false;
  s.sampleRate = 0;
  s.renderSamples = nullptr;
}

bool AudioDevice::IsOpen() { return State().device != nullptr; }

bool AudioDevice::IsLoopback() { return State().loopback; }

int AudioDevice::SampleRate() { return State().sampleRate; }

std::vector<float> AudioDevice::RenderSamples(int frames) {
  DeviceState& s = State();
  if (!s.loopback || !s.renderSamples) {
    Log::Warning("audio: samples can only be rendered from a loopback device");
    return {};
  }
  if (frames <= 0) return {};
  // The output is mono, so one frame is one float: 480 frames at 48000 Hz give 480 values, or 10
  // ms of sound.
  std::vector<float> samples(static_cast<std::size_t>(frames));
  s.renderSamples(s.device, samples.data(), frames);
  return samples;
}

Event<bool>& AudioDevice::Changed() { return State().changed; }

// Returns 0, which OpenAL reads as no buffer, when there is no context or the upload fails. A
// failure is not stored, so the next call tries again.
unsigned AudioDevice::BufferFor(const SoundClip& clip) {
  DeviceState& s = State();
  if (!s.context) return 0;
  if (const auto found = s.buffers.find(&clip); found != s.buffers.end()) return found->second;
  alGetError();
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  const auto& samples = clip.Samples();
  alBufferData(buffer, clip.Channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, samples.data(),
               static_cast<ALsizei>(samples.size() * sizeof(samples[0])), clip.SampleRate());
  if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
    Log::Warning("audio: cannot upload sound {} (OpenAL error {:#x})", clip.Name(), error);
    alDeleteBuffers(1, &buffer);
    return 0;
  }
  s.buffers.emplace(&clip, buffer);
  return buffer;
}

void AudioDevice::ReleaseBuffer(const SoundClip& clip) {
  DeviceState& s = State();
  const auto found = s.buffers.find(&clip);
  if (found == s.buffers.end()) return;
  if (s.context) alDeleteBuffers(1, &found->second);
  s.buffers.erase(found);
}

}  // namespace platform
