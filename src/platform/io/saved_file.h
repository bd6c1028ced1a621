#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

/// Whole files of bytes, the one way the game writes and reads the files it keeps (ghosts,
/// replays, the store's copies, track files).
///
/// Written so that a kill or a power cut at any moment leaves either the old file or the new
/// one, never a half-written one, and so that nobody else who can write to the folder can turn
/// the write against another file: the bytes go to a temporary file made beside it under a name
/// nobody can guess, created only if nothing (no file, no link) is there yet; they are flushed
/// to the disk, and the temporary file is then renamed over the old one. A link, a folder, a
/// device or a pipe at the file's own name is left alone and the write refused.
///
/// Read only from regular files (never a pipe or a device, which could block or never end), up to
/// a size limit the caller gives for its kind of file, so that no file can stall or exhaust the
/// game.
class SavedFile {
 public:
  using Bytes = std::vector<std::uint8_t>;
  /// Writes the file's bytes to an open descriptor; false, with the reason in `error`, on failure.
  using Filler = std::function<bool(int fd, std::string& error)>;

  /// Writes `bytes` as the file, creating its folder as needed. False, with the reason in `error`,
  /// when it could not; the old file (if any) is then untouched.
  static bool Write(const std::filesystem::path& file, const Bytes& bytes, std::string& error);
  /// Writes the file as `fill` writes it, the same way as Write.
  static bool WriteWith(const std::filesystem::path& file, const Filler& fill, std::string& error);
  /// Copies the regular file `from` to `to` (written as Write does), at most `maxBytes` of it.
  static bool Copy(const std::filesystem::path& from, const std::filesystem::path& to, std::uintmax_t maxBytes,
                   std::string& error);
  /// The file's bytes when it is a regular file (or a link to one) of at most `maxBytes`; nothing,
  /// with the reason naming the file in `error`, when it cannot be read or is refused (missing
  /// included: then `error` is empty).
  static std::optional<Bytes> Read(const std::filesystem::path& file, std::uintmax_t maxBytes, std::string& error);

  /// Why the game may not write `file`: what is at its name is a link or anything but a regular
  /// file. Nothing when it may (a regular file, or nothing yet).
  static std::optional<std::string> WhyNotWritable(const std::filesystem::path& file);

  /// A file name (no folder) made of `name` that keeps within what file systems take (255
  /// bytes): `name` itself when it fits with `suffix`, otherwise a readable start of it and a
  /// hash of all of it, so that two names never share one.
  static std::string BoundedName(const std::string& name, const std::string& suffix);

  /// The most bytes a file name may have.
  static constexpr std::size_t kMaxNameBytes = 255;
};

}  // namespace platform
