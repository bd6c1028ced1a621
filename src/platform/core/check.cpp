/*
 * Turns a failed scene set-up check into a logged error, then either aborts the process or returns
 * false to the caller. The choice is an atomic flag whose starting value comes from the build and
 * which SetStops can change at run time.
 */
#include "platform/core/check.h"

#include <fmt/format.h>

#include <atomic>
#include <cstdlib>
#include <string_view>

#include "platform/core/log.h"

namespace platform {
namespace {

#if !defined(NDEBUG) || defined(DRONESIM_DEVELOPER)
constexpr bool kStopsByDefault = true;
#else
constexpr bool kStopsByDefault = false;
#endif

std::atomic<bool>& StopsFlag() {
  static std::atomic<bool> stops{kStopsByDefault};
  return stops;
}

}  // namespace

std::string_view Check::SourceRoot() {
#ifdef DRONESIM_SOURCE_ROOT
  return DRONESIM_SOURCE_ROOT;
#else
  return {};
#endif
}

std::string_view Check::ProjectPath(std::string_view file, std::string_view root) {
  while (!root.empty() && root.back() == '/') root.remove_suffix(1);
  // The character after the root must be a slash: with root /a/proj, /a/proj/src/x.cpp becomes
  // src/x.cpp, but /a/proj2/x.cpp is left whole.
  if (!root.empty() && file.size() > root.size() + 1 && file.starts_with(root) && file[root.size()] == '/') {
    return file.substr(root.size() + 1);
  }
  if (!file.starts_with('/')) {
    while (file.starts_with("./") || file.starts_with("../")) file.remove_prefix(file.find('/') + 1);
  }
  return file;
}

std::string Check::Message(const char* file, int line, const char* what) {
  return fmt::format("{}:{}: {} is missing: the scene set-up must provide it", ProjectPath(file),
                     line, what);
}

bool Check::Failed(const char* file, int line, const char* what) {
  // Logged before the abort, which does not return.
  Log::Error("{}", Message(file, line, what));
  if (Stops()) std::abort();
  return false;
}

bool Check::Stops() { return StopsFlag().load(); }

void Check::SetStops(bool stops) { StopsFlag().store(stops); }

}  // namespace platform
