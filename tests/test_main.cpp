#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/core/check.h"
#include "platform/core/log.h"

// Every test runs headless: no window, no sound card, no display server.
int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  platform::Log::SetConsoleLevel(platform::LogLevel::Warning);
  // A wiring fault stops the test where it is, whatever the build type.
  platform::Check::SetStops(true);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
