#include "platform/io/saved_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <system_error>

#include <fmt/format.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

std::string Reason(int error) { return std::strerror(error); }

/// What a file of this mode is, when it is not a regular file; nothing when it is one.
std::optional<std::string> NotRegular(mode_t mode) {
  if (S_ISREG(mode)) return std::nullopt;
  if (S_ISDIR(mode)) return std::string("is a folder");
  if (S_ISLNK(mode)) return std::string("is a symbolic link");
  if (S_ISFIFO(mode)) return std::string("is a pipe (FIFO), not a file");
  if (S_ISCHR(mode)) return std::string("is a character device, not a file");
  if (S_ISBLK(mode)) return std::string("is a block device, not a file");
  if (S_ISSOCK(mode)) return std::string("is a socket, not a file");
  return std::string("is not a regular file");
}

/// A size for messages: "1073741824 bytes (1.0 GiB)".
std::string Size(std::uintmax_t bytes) {
  if (bytes < 1024) return fmt::format("{} bytes", bytes);
  const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes) / 1024;
  int unit = 0;
  while (value >= 1024 && unit < 3) {
    value /= 1024;
    ++unit;
  }
  return fmt::format("{} bytes ({:.1f} {})", bytes, value, units[unit]);
}

bool WriteBytes(int fd, const std::uint8_t* data, std::size_t size, std::string& error) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = Reason(errno);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

/// Sixteen hex digits nobody can predict: another user who can write to the folder cannot plant
/// anything at the temporary name in advance.
std::string RandomHex() {
  std::uint64_t value = 0;
  if (::getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
    std::random_device device;
    value = (std::uint64_t{device()} << 32) ^ device();
  }
  return fmt::format("{:016x}", value);
}

/// The start of every temporary name for `file`: the file's name, cut so that the whole
/// temporary name (pid and random part included) keeps within the name limit.
std::string TemporaryPrefix(const fs::path& file) {
  // ".tmp-" + a pid of up to 10 digits + "-" + 16 hex digits.
  constexpr std::size_t kTail = 5 + 10 + 1 + 16;
  std::string name = file.filename().string();
  if (name.size() + kTail > SavedFile::kMaxNameBytes) name.resize(SavedFile::kMaxNameBytes - kTail);
  return name + ".tmp-";
}

/// Removes what writers killed before their rename left beside `file`: temporary files of
/// processes that are no longer running. Only the names themselves are removed, never what a link
/// among them points to.
void RemoveLeftovers(const fs::path& file, const fs::path& folder) {
  const std::string prefix = TemporaryPrefix(file);
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
    // "<pid>-<random>", or "<pid>" as earlier versions of the game named them.
    if ((*end != '\0' && *end != '-') || pid <= 0 || pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    ::unlink(entry.path().c_str());
  }
}

/// Two 64-bit FNV-1a hashes of different starts, as 32 hex digits.
std::string Hash(const std::string& text) {
  std::uint64_t a = 0xcbf29ce484222325ull, b = 0x84222325cbf29ce4ull;
  for (const char c : text) {
    a = (a ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    b = (b ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    b ^= b >> 29;
  }
  return fmt::format("{:016x}{:016x}", a, b);
}

}  // namespace

std::optional<std::string> SavedFile::WhyNotWritable(const fs::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return fmt::format("cannot look at {}: {}", file.string(), Reason(errno));
  }
  if (S_ISLNK(st.st_mode)) {
    return fmt::format("{} is a symbolic link; the game writes no file through a link (remove the link, or give "
                       "the file it points to)",
                       file.string());
  }
  if (std::optional<std::string> kind = NotRegular(st.st_mode)) {
    return fmt::format("{} {}; the game writes only regular files and leaves this one as it is", file.string(), *kind);
  }
  return std::nullopt;
}

bool SavedFile::WriteWith(const fs::path& file, const Filler& fill, std::string& error) {
  std::error_code ec;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  if (ec) {
    error = "cannot make the folder " + file.parent_path().string() + ": " + ec.message();
    return false;
  }
  if (std::optional<std::string> why = WhyNotWritable(file)) {
    error = *why;
    return false;
  }
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  // Beside the file, so the rename stays on one file system. The process id tells the leftovers
  // of a killed game from a running one's; the random part makes the name unguessable, and the
  // exclusive create refuses anything already there, a link most of all.
  const std::string prefix = TemporaryPrefix(file) + std::to_string(::getpid()) + "-";
  fs::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temporary = folder / (prefix + RandomHex());
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error = "cannot write " + temporary.string() + ": " + Reason(errno);
    return false;
  }
  std::string why;
  bool written = fill(fd, why);
  if (written && ::fsync(fd) != 0) {
    why = Reason(errno);
    written = false;
  }
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    error = "cannot write " + temporary.string() + ": " + (written ? Reason(errno) : why);
    ::unlink(temporary.c_str());
    return false;
  }
  // Looked at again: something may have been put there while the bytes were written. The rename
  // itself never follows a link, it would only replace it.
  if (std::optional<std::string> changed = WhyNotWritable(file)) {
    error = *changed;
    ::unlink(temporary.c_str());
    return false;
  }
  if (::rename(temporary.c_str(), file.c_str()) != 0) {
    error = "cannot replace " + file.string() + ": " + Reason(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  RemoveLeftovers(file, folder);
  // The rename itself is on the disk once the folder is.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool SavedFile::Write(const fs::path& file, const Bytes& bytes, std::string& error) {
  return WriteWith(file, [&](int fd, std::string& why) { return WriteBytes(fd, bytes.data(), bytes.size(), why); },
                   error);
}

namespace {

/// Opens `file` for reading when it is a regular file of at most `maxBytes`; -1 otherwise, with
/// the reason in `error` (empty when the file does not exist).
int OpenToRead(const fs::path& file, std::uintmax_t maxBytes, std::string& error) {
  error.clear();
  // Looked at before it is opened: opening a device or a pipe can block, or do something.
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    if (errno != ENOENT) error = "cannot read " + file.string() + ": " + Reason(errno);
    return -1;
  }
  if (std::optional<std::string> kind = NotRegular(st.st_mode)) {
    error = file.string() + " " + *kind;
    return -1;
  }
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) error = "cannot read " + file.string() + ": " + Reason(errno);
    return -1;
  }
  // And again once open, in case it was swapped in between.
  if (::fstat(fd, &st) != 0 || NotRegular(st.st_mode)) {
    error = file.string() + " " + NotRegular(st.st_mode).value_or("cannot be looked at");
    ::close(fd);
    return -1;
  }
  if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
    error = fmt::format("{} is {}, more than the game reads of such a file ({})", file.string(),
                        Size(static_cast<std::uintmax_t>(st.st_size)), Size(maxBytes));
    ::close(fd);
    return -1;
  }
  return fd;
}

/// Reads from `fd` until its end, calling `take` with each piece; more than `maxBytes` in all is
/// refused (a file that grew while it was read).
template <typename Take>
bool ReadAll(int fd, const fs::path& file, std::uintmax_t maxBytes, std::string& error, Take take) {
  std::uint8_t buffer[65536];
  std::uintmax_t total = 0;
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = "cannot read " + file.string() + ": " + Reason(errno);
      return false;
    }
    if (n == 0) return true;
    total += static_cast<std::uintmax_t>(n);
    if (total > maxBytes) {
      error = fmt::format("{} grew past {} while it was read", file.string(), Size(maxBytes));
      return false;
    }
    if (!take(buffer, static_cast<std::size_t>(n), error)) return false;
  }
}

}  // namespace

std::optional<SavedFile::Bytes> SavedFile::Read(const fs::path& file, std::uintmax_t maxBytes, std::string& error) {
  const int fd = OpenToRead(file, maxBytes, error);
  if (fd < 0) return std::nullopt;
  Bytes bytes;
  const bool read = ReadAll(fd, file, maxBytes, error, [&](const std::uint8_t* data, std::size_t size, std::string&) {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  });
  ::close(fd);
  if (!read) return std::nullopt;
  return bytes;
}

bool SavedFile::Copy(const fs::path& from, const fs::path& to, std::uintmax_t maxBytes, std::string& error) {
  const int in = OpenToRead(from, maxBytes, error);
  if (in < 0) {
    if (error.empty()) error = from.string() + " does not exist";
    return false;
  }
  const bool copied = WriteWith(
      to,
      [&](int out, std::string& why) {
        return ReadAll(in, from, maxBytes, why, [&](const std::uint8_t* data, std::size_t size, std::string& problem) {
          return WriteBytes(out, data, size, problem);
        });
      },
      error);
  ::close(in);
  return copied;
}

std::string SavedFile::BoundedName(const std::string& name, const std::string& suffix) {
  if (name.size() + suffix.size() <= kMaxNameBytes) return name + suffix;
  const std::string hash = Hash(name);
  std::size_t keep = kMaxNameBytes - suffix.size() - hash.size() - 1;
  // Never half of a character or of a %XX escape.
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  for (std::size_t back = 1; back <= 2 && back <= keep; ++back) {
    if (name[keep - back] == '%') {
      keep -= back;
      break;
    }
  }
  return name.substr(0, keep) + "~" + hash + suffix;
}

}  // namespace platform
