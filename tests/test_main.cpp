#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/core/check.h"
#include "platform/core/log.h"

// Every test runs headless: no window, no sound card, no display server.
int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  // Nor the session bus. With a display but no bus (a bare X server), SDL's video start has
  // libdbus try to launch one through X; that fails and leaks, and the leak checker of a
  // sanitized build then fails every test that opens a GL window.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/dronesim-tests-use-no-bus", 1);
  platform::Log::SetConsoleLevel(platform::LogLevel::Warning);
  // A wiring fault stops the test where it is, whatever the build type.
  platform::Check::SetStops(true);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
