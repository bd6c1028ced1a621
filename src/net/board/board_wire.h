#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// What the game and the leaderboard server say to each other about a run, as JSON: both sides
/// read and write it here, so the names cannot drift apart.
namespace board {

/// A run sent for the leaderboard: one race of a replay file, who flew it, and what they claim.
struct RunUpload {
  std::string pilot;
  /// The pilot's secret, made by the game on first use; the server keeps only its hash.
  std::string secret;
  /// The race's best-time key in the run's model (ModelTrackKey: "Meadow_Circuit race 1", or
  /// "Meadow_Circuit race 1_realistic" for the realistic model).
  std::string track;
  /// The flight model the run was flown with: "arcade" or "realistic".
  std::string model = "arcade";
  /// The place the race is in, and the SHA-256 of its place file as the game read it.
  std::string place;
  std::string placeDigest;
  /// The race time the game showed, in hundredths of a second.
  std::int64_t hundredths = 0;
  /// A replay file holding that one race.
  std::vector<std::uint8_t> replay;
};

/// The board a race flown in a model is ranked on: the game's own best-time key for that model,
/// the race's key ("Meadow_Circuit race 1") with "_realistic" after it for the realistic model, so
/// the times of the two models are never ranked together.
std::string ModelTrackKey(const std::string& raceKey, std::string_view model);
/// A flight model the board flies runs of: "arcade", "realistic".
bool KnownModel(std::string_view model);

/// The body of POST /v1/runs.
std::string EncodeRunUpload(const RunUpload& run);
/// The run in a body; nothing when the body is not one, with `error` saying what is wrong
/// (the field and why). Checks the shape only; the server checks names and the replay.
std::optional<RunUpload> DecodeRunUpload(std::string_view body, std::string& error);

/// Hundredths of a second in a timer text "mm:ss:cc" as the race shows it; nothing for another text.
std::optional<std::int64_t> HundredthsOfTimerText(std::string_view text);

/// The lowercase hex SHA-256 of these bytes.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);
/// For every place file (*.json) of the folder: the place's name and the SHA-256 of the file. A
/// file that cannot be read or holds no name is left out (the place loader reports those).
std::map<std::string, std::string> PlaceDigests(const std::filesystem::path& folder);

std::string Base64Encode(std::span<const std::uint8_t> bytes);
/// Nothing for text that is not base64 (padding required, no blanks).
std::optional<std::vector<std::uint8_t>> Base64Decode(std::string_view text);

/// A pilot name the leaderboard takes: 2 to 24 characters of UTF-8, no control characters, no
/// blank at either end. Empty when it is fine; otherwise why not.
std::string PilotNameProblem(std::string_view name);
/// The secret's shape: 16 to 128 printable ASCII characters. Empty when fine; otherwise why not.
std::string SecretProblem(std::string_view secret);

/// The best-time key written into a URL path segment (every byte but letters, digits, '-', '_',
/// '.' and '~' as %XX).
std::string EncodePathSegment(std::string_view text);

}  // namespace board
