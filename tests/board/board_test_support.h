#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace testsupport {

/// A program started with these arguments, its standard output readable line by line; stopped
/// (TERM, then KILL after a few seconds) when it goes.
class ChildProcess {
 public:
  explicit ChildProcess(std::vector<std::string> args) {
    int out[2];
    if (pipe(out) != 0) return;
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      const int quiet = open("/dev/null", O_WRONLY);
      if (quiet >= 0 && !std::getenv("DRONESIM_TEST_VERBOSE")) dup2(quiet, 2);
      close(out[0]);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
  }
  ~ChildProcess() { Stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  /// The next line of its output, waiting at most this long.
  std::optional<std::string> ReadLine(std::chrono::milliseconds wait) {
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
      if (const std::size_t eol = buffer_.find('\n'); eol != std::string::npos) {
        std::string line = buffer_.substr(0, eol);
        buffer_.erase(0, eol + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || out_ < 0) return std::nullopt;
      pollfd watch{out_, POLLIN, 0};
      if (poll(&watch, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      const ssize_t n = read(out_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      for (int tries = 0; tries < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++tries) usleep(50000);
      if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
      pid_ = -1;
    }
    if (out_ >= 0) close(out_);
    out_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

/// A PostgreSQL server of the test's own in a temporary folder, listening only on a unix socket
/// there. PostgreSQL refuses to run as root: as root it runs as the "postgres" user.
class TempPostgres {
 public:
  TempPostgres() : folder_("dronesim-pg") {
    const std::filesystem::path bin = Bin();
    if (bin.empty()) {
      skipReason_ = "PostgreSQL's server programs are not installed (/usr/lib/postgresql/*/bin/initdb)";
      return;
    }
    bin_ = bin;
    if (geteuid() == 0) {
      if (std::system("id -u postgres > /dev/null 2>&1") != 0 || std::system("command -v runuser > /dev/null") != 0) {
        skipReason_ = "running as root, and there is no \"postgres\" user (or no runuser) to run PostgreSQL as";
        return;
      }
      as_ = "runuser -u postgres -- ";
      std::filesystem::permissions(folder_.Path(), std::filesystem::perms::all);
    }
    data_ = folder_.Path() / "data";
    if (Run("'" + (bin_ / "initdb").string() + "' -D '" + data_.string() + "' -U board --auth=trust -E UTF8") != 0) {
      skipReason_ = "initdb failed";
      return;
    }
    if (!Start()) skipReason_ = "the PostgreSQL server did not start";
  }
  ~TempPostgres() {
    if (started_) Stop();
  }

  const std::string& SkipReason() const { return skipReason_; }
  /// The --database value: the socket folder as the host.
  std::string Uri() const { return "postgresql://board@/postgres?host=" + folder_.Path().string() + "&port=5432"; }

  bool Start() {
    // No TCP at all: the socket in the test's folder is its only way in.
    started_ = Run("'" + (bin_ / "pg_ctl").string() + "' -D '" + data_.string() + "' -w -t 30 -l '" +
                   (folder_.Path() / "log").string() + "' -o \"-c listen_addresses='' -k '" + folder_.Path().string() +
                   "' -p 5432\" start") == 0;
    return started_;
  }
  void Stop() {
    Run("'" + (bin_ / "pg_ctl").string() + "' -D '" + data_.string() + "' -w -t 30 -m fast stop");
    started_ = false;
  }

 private:
  static std::filesystem::path Bin() {
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", failed)) {
      if (std::filesystem::exists(entry.path() / "bin" / "initdb")) return entry.path() / "bin";
    }
    return {};
  }
  int Run(const std::string& command) const { return std::system((as_ + command + " > /dev/null 2>&1").c_str()); }

  TempFolder folder_;
  std::filesystem::path bin_, data_;
  std::string as_;
  std::string skipReason_;
  bool started_ = false;
};

}  // namespace testsupport
