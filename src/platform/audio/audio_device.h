#pragma once

#include <string>
#include <vector>

#include "platform/scene/event.h"

namespace platform {

class SoundClip;

/// The process-wide OpenAL output. With no device open the game runs silent: sources keep
/// their whole state (playing, volume, pitch) and only the output is missing, so game logic
/// behaves the same with and without a sound card. Main thread only.
class AudioDevice {
 public:
  /// Opens the named output device, or the system's default when `deviceName` is empty,
  /// closing any device open before. On failure the log says "no sound device: running silent"
  /// once (until a device opens again) and false is returned.
  static bool Open(const std::string& deviceName = "");
  /// Opens a device that mixes into memory, mono 32-bit float at `sampleRate`, only when
  /// RenderSamples asks: tests measure real mixed output with it.
  static bool OpenLoopback(int sampleRate);
  /// Closes the device; sources go on silently. Also done at exit.
  static void Close();

  static bool IsOpen();
  static bool IsLoopback();
  /// Output rate of the open device; 0 when silent.
  static int SampleRate();
  /// Mixes the next `frames` samples of the loopback device (1.0 is full scale). Empty, with a
  /// warning, when no loopback device is open.
  static std::vector<float> RenderSamples(int frames);

  /// Raised after a device opens (true) and just before it closes (false).
  static Event<bool>& Changed();
  /// The open device's buffer holding this clip, made on first use; 0 when silent.
  static unsigned BufferFor(const SoundClip& clip);
  /// Frees the clip's buffer; called by the clip as it goes.
  static void ReleaseBuffer(const SoundClip& clip);
};

}  // namespace platform
