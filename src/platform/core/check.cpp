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

/// The path from the project's own folder on: the compiler gives it whole.
std::string_view ProjectPath(std::string_view file) {
  for (std::string_view folder : {"/src/", "/tests/"}) {
    const std::size_t at = file.rfind(folder);
    if (at != std::string_view::npos) return file.substr(at + 1);
  }
  return file;
}

}  // namespace

std::string Check::Message(const char* file, int line, const char* what) {
  return fmt::format("{}:{}: {} is missing: the scene set-up must provide it", ProjectPath(file),
                     line, what);
}

bool Check::Failed(const char* file, int line, const char* what) {
  Log::Error("{}", Message(file, line, what));
  if (Stops()) std::abort();
  return false;
}

bool Check::Stops() { return StopsFlag().load(); }

void Check::SetStops(bool stops) { StopsFlag().store(stops); }

}  // namespace platform
