#include "platform/audio/audio_device.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/core/log.h"
#include "platform/audio/sound_clip.h"

namespace platform {
namespace {

struct DeviceState {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  bool loopback = false;
  int sampleRate = 0;
  LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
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

// ALSA's error handler (alsa/error.h). The game reaches ALSA only through OpenAL Soft, which
// loads it when it looks for a device, so it is loaded here the same way rather than linked.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error, const char* format, ...);

__attribute__((format(printf, 5, 6))) void LogAlsaError(const char* file, int line, const char* function, int error,
                                                         const char* format, ...) {
  char message[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  Log::Debug("ALSA lib {}:{}:({}) {}{}{}", file, line, function, message, error ? ": " : "",
             error ? std::strerror(error < 0 ? -error : error) : "");
}

// The sound libraries' own lines (nine from ALSA and one from OpenAL Soft on a machine with no
// sound card) would bury the game's single "running silent" warning: they go to the debug log
// instead, shown with -v. OpenAL Soft reads its settings when its first function is called.
void QuietenLibraries() {
  static bool done = false;
  if (done) return;
  done = true;
  if (Log::ConsoleLevel() != LogLevel::Debug) {
    // Only when the player has not asked for OpenAL Soft's log themselves.
    if (!std::getenv("ALSOFT_LOGFILE")) setenv("ALSOFT_LOGLEVEL", "0", 0);
  }
  // Kept loaded for good, so the handler stays in place for OpenAL's own loading of it.
  if (void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL)) {
    using SetHandler = int (*)(AlsaErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(LogAlsaError);
  }
}

bool GoSilent(const std::string& reason) {
  DeviceState& s = State();
  Log::Debug("audio: {}", reason);
  if (!s.silenceReported) {
    Log::Warning("no sound device: running silent");
    s.silenceReported = true;
  }
  return false;
}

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
  s.changed.Raise(true);
  return true;
}

}  // namespace

bool AudioDevice::Open(const std::string& deviceName) {
  QuietenLibraries();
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
  QuietenLibraries();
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
  for (const auto& [clip, buffer] : s.buffers) alDeleteBuffers(1, &buffer);
  s.buffers.clear();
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
  std::vector<float> samples(static_cast<std::size_t>(frames));
  s.renderSamples(s.device, samples.data(), frames);
  return samples;
}

Event<bool>& AudioDevice::Changed() { return State().changed; }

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
