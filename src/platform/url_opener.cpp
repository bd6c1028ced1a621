/*
 * Hands addresses to SDL, or appends them to a process-wide list while recording is on. One mutex
 * guards both the flag and the list.
 */
#include "platform/url_opener.h"

#include <SDL.h>

#include <mutex>

#include "platform/log.h"

namespace platform {
namespace {

struct Recorder {
  std::mutex mutex;
  bool recording = false;
  std::vector<std::string> addresses;
};

Recorder& TheRecorder() {
  // Built on the first call, and only once even when several threads race to it.
  static Recorder recorder;
  return recorder;
}

}  // namespace

bool UrlOpener::Open(const std::string& address) {
  {
    Recorder& recorder = TheRecorder();
    std::lock_guard lock(recorder.mutex);
    if (recorder.recording) {
      recorder.addresses.push_back(address);
      return true;
    }
  }
  // The lock is released by now, so a slow launch does not hold up other callers.
  if (SDL_OpenURL(address.c_str()) != 0) {
    Log::Warning("Cannot open {}: {}", address, SDL_GetError());
    return false;
  }
  return true;
}

void UrlOpener::SetRecording(bool recording) {
  Recorder& recorder = TheRecorder();
  std::lock_guard lock(recorder.mutex);
  recorder.recording = recording;
}

bool UrlOpener::Recording() {
  Recorder& recorder = TheRecorder();
  std::lock_guard lock(recorder.mutex);
  return recorder.recording;
}

std::vector<std::string> UrlOpener::OpenedAddresses() {
  Recorder& recorder = TheRecorder();
  std::lock_guard lock(recorder.mutex);
  // Copied while the lock is held, so later calls cannot change what the caller got.
  return recorder.addresses;
}

void UrlOpener::ClearRecorded() {
  Recorder& recorder = TheRecorder();
  std::lock_guard lock(recorder.mutex);
  recorder.addresses.clear();
}

}  // namespace platform
