/*
 * Checks a web address and then either hands it to SDL or, in recording mode, appends it to a
 * list. Open runs Acceptable first in both modes, so a recorded run refuses the same addresses as
 * a real one. The recording flag and the list live in one function-local static that all callers
 * share, without a lock.
 */
#include "platform/io/url_opener.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>

#include "platform/core/log.h"

namespace platform {
namespace {

struct State {
  bool recording = false;
  std::vector<std::string> opened;
};

State& Current() {
  static State state;
  return state;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  // Reads prefix.size() characters of the text, so the length check above must come first.
  return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

// The refused address as a log can show it: control characters written as \xNN, so a setting
// cannot forge log lines.
std::string Printable(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and get escaped; a
    // newline comes out as \x0a.
    const auto u = static_cast<unsigned char>(c);
    out += u < ' ' || u == 0x7f ? fmt::format("\\x{:02x}", u) : std::string(1, c);
  }
  return out;
}

}  // namespace

bool UrlOpener::Acceptable(const std::string& address) {
  std::size_t hostStart = 0;
  if (StartsWithNoCase(address, "https://")) {
    hostStart = 8;
  } else if (StartsWithNoCase(address, "http://")) {
    hostStart = 7;
  } else {
    return false;
  }
  // A host must follow the scheme: "https://" alone or "https:///path" opens nothing useful.
  if (hostStart >= address.size() || address[hostStart] == '/') return false;
  // Looks at the whole address, not just the host; bytes from 0x80 up pass.
  return std::none_of(address.begin(), address.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= ' ' || u == 0x7f;
  });
}

bool UrlOpener::Open(const std::string& address) {
  if (!Acceptable(address)) {
    Log::Warning("not opening \"{}\": only http and https addresses with a host are opened", Printable(address));
    return false;
  }
  State& state = Current();
  if (state.recording) {
    state.opened.push_back(address);
    return true;
  }
  if (SDL_OpenURL(address.c_str()) != 0) {
    Log::Warning("could not open {}: {}", address, SDL_GetError());
    return false;
  }
  return true;
}

void UrlOpener::SetRecording(bool recording) { Current().recording = recording; }

bool UrlOpener::Recording() { return Current().recording; }

// Refers to the live list: a later Open in recording mode or a clear changes what the caller sees.
const std::vector<std::string>& UrlOpener::OpenedAddresses() { return Current().opened; }

void UrlOpener::ClearOpenedAddresses() { Current().opened.clear(); }

}  // namespace platform
