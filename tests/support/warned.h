#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/core/log.h"

namespace testsupport {

/// True when one warning line holds every one of these texts.
inline bool Warned(const platform::LogCapture& log, std::initializer_list<std::string_view> parts) {
  for (const platform::LogLine& line : log.Lines()) {
    if (line.level != platform::LogLevel::Warning) continue;
    bool all = true;
    for (std::string_view part : parts) all = all && line.text.find(part) != std::string::npos;
    if (all) return true;
  }
  return false;
}

/// True when a warning line holds this text.
inline bool Warned(const platform::LogCapture& log, std::string_view part) { return Warned(log, {part}); }

}  // namespace testsupport
