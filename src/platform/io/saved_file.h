#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

/// Whole files of bytes, written so that a kill or a power cut at any moment leaves either the old
/// file or the new one, never a half-written one: the bytes go to a temporary file beside it, are
/// flushed to the disk, and the temporary file is then renamed over the old one.
class SavedFile {
 public:
  using Bytes = std::vector<std::uint8_t>;

  /// Writes `bytes` as the file, creating its folder as needed. False, with the reason in `error`,
  /// when it could not; the old file (if any) is then untouched.
  static bool Write(const std::filesystem::path& file, const Bytes& bytes, std::string& error);
  /// The file's bytes; nothing, with the reason in `error`, when it cannot be read (missing
  /// included: then `error` is empty).
  static std::optional<Bytes> Read(const std::filesystem::path& file, std::string& error);
};

}  // namespace platform
