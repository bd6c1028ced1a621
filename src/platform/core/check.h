#pragma once

#include <string>
#include <string_view>

/// DRONESIM_CHECK(condition, what): something the scene set-up must provide, such as a
/// reference it sets or an object it makes. Reads true when `condition` holds. When it does
/// not, the message names the file, the line and `what` is missing; the developer build and the
/// tests stop there, a release build logs the message as an error and the check reads false, so
/// the caller takes the safe path it gives:
///
///   if (!DRONESIM_CHECK(drone, "the shown object \"Quadrocopter\" with a drone")) return;
#define DRONESIM_CHECK(condition, what) \
  (static_cast<bool>(condition) || ::platform::Check::Failed(__FILE__, __LINE__, what))

namespace platform {

/// What a failed DRONESIM_CHECK does.
class Check {
 public:
  /// Reports a failed check and returns false, or stops the process when checks stop.
  static bool Failed(const char* file, int line, const char* what);

  /// Whether a failed check stops the process (std::abort): by default in a build without
  /// NDEBUG or with the DRONESIM_DEVELOPER option, which the default build has; the test
  /// runner turns it on in every build.
  static bool Stops();
  static void SetStops(bool stops);

  /// The message of a failed check: "src/game/x.cpp:12: ... is missing: ...". The file is
  /// given from the project's root on (ProjectPath).
  static std::string Message(const char* file, int line, const char* what);

  /// `file` (as the compiler names it) from the project's root on: the root the build was made
  /// from is cut off, wherever the checkout lies (below a folder named src too). A relative path
  /// loses its leading "./" and "../"; a file outside the root is given whole.
  static std::string_view ProjectPath(std::string_view file, std::string_view root = SourceRoot());
  /// The project's root folder, known at build time.
  static std::string_view SourceRoot();
};

}  // namespace platform
