/*
 * Ranks a run's time against a race's medal times and steps from one medal to the next. Both sides
 * of each comparison pass through the same truncation to hundredths.
 */
#include "world/medal.h"

#include <algorithm>
#include <cmath>

namespace {

// In whole hundredths, truncated as the timer text is, so the medal agrees with the time shown.
long long Hundredths(float seconds) {
  seconds = std::max(seconds, 0.0f);
  // 83.456 s gives 83 * 100 + 45 = 8345, the .6 of a hundredth being dropped.
  return static_cast<long long>(std::floor(seconds)) * 100 + static_cast<long long>(std::fmod(seconds, 1.0f) * 100.0f);
}

}  // namespace

Medal MedalTimes::For(float seconds) const {
  const long long run = Hundredths(seconds);
  // Best medal first, since a gold time also meets the slower limits. With gold at 60 s, a run of
  // 60.009 s counts as 6000 and still earns it.
  if (run <= Hundredths(gold)) return Medal::Gold;
  if (run <= Hundredths(silver)) return Medal::Silver;
  if (run <= Hundredths(bronze)) return Medal::Bronze;
  return Medal::None;
}

float MedalTimes::TimeOf(Medal medal) const {
  switch (medal) {
    case Medal::Bronze: return bronze;
    case Medal::Silver: return silver;
    case Medal::None:
    case Medal::Gold: break;
  }
  return gold;
}

std::optional<Medal> MedalTimes::Next(Medal medal) {
  switch (medal) {
    case Medal::None: return Medal::Bronze;
    case Medal::Bronze: return Medal::Silver;
    case Medal::Silver: return Medal::Gold;
    case Medal::Gold: break;
  }
  return std::nullopt;
}

std::string_view MedalWord(Medal medal) {
  switch (medal) {
    case Medal::Gold: return "gold";
    case Medal::Silver: return "silver";
    case Medal::Bronze: return "bronze";
    case Medal::None: break;
  }
  return "";
}
