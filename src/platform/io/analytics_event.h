#pragma once

#include <string>

namespace platform {

/// One event of the local analytics log: what happened, with one named value.
struct AnalyticsEvent {
  std::string name;
  std::string parameter;
  int value = 0;
  friend bool operator==(const AnalyticsEvent&, const AnalyticsEvent&) = default;
};

}  // namespace platform
