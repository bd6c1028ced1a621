#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "replay/race_recording.h"

/// The file `--record` writes and `--replay` reads: the races flown in one run of the game, in
/// the order they were flown, in the game's versioned envelope.
class ReplayFile {
 public:
  /// Version 2: a pause keeps what the world had of a step. Version 1 files, whose pauses dropped
  /// it, are read and replayed as they were flown. Version 3: each race keeps its flight model
  /// (older files were all flown in the arcade model).
  static constexpr std::uint16_t kVersion = 3;

  std::vector<RaceRecording> races;

  std::vector<std::uint8_t> Encode() const;
  /// The races in these bytes; nothing when they are not a replay file the game can use, with
  /// `error` saying why (to follow the file's name: "is not a replay file").
  static std::optional<ReplayFile> Decode(std::span<const std::uint8_t> bytes, std::string& error);
  /// Reads and decodes the file; the error names the file.
  static std::optional<ReplayFile> Read(const std::filesystem::path& file, std::string& error);
};
