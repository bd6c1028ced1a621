#pragma once

#include "platform/core/check.h"

namespace testsupport {

/// While it lives, a failed DRONESIM_CHECK logs and reads false, as in a release build, instead
/// of stopping the test.
class ReleaseChecks {
 public:
  ReleaseChecks() : stopped_(platform::Check::Stops()) { platform::Check::SetStops(false); }
  ~ReleaseChecks() { platform::Check::SetStops(stopped_); }
  ReleaseChecks(const ReleaseChecks&) = delete;
  ReleaseChecks& operator=(const ReleaseChecks&) = delete;

 private:
  bool stopped_;
};

}  // namespace testsupport
