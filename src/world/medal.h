#pragma once

#include <optional>
#include <string_view>

/// A medal a run of a circuit race earns by its time; better medals compare greater.
enum class Medal { None, Bronze, Silver, Gold };

/// A race's medal times in seconds of the race clock: a run whose time, as the timer shows it,
/// is at most a medal's time earns that medal. Gold is the fastest: gold < silver < bronze.
struct MedalTimes {
  float gold = 0;
  float silver = 0;
  float bronze = 0;

  /// The medal a run of `seconds` earns.
  Medal For(float seconds) const;
  /// The time of `medal` (of gold for None or Gold).
  float TimeOf(Medal medal) const;
  /// The next better medal than `medal`; nothing above gold.
  static std::optional<Medal> Next(Medal medal);
};

/// "gold", "silver", "bronze", or "" for none: the words of the state report and the track list.
std::string_view MedalWord(Medal medal);
