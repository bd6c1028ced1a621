#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/window.h"
#include "platform/core/screen.h"

namespace testsupport {

/// Sets SDL's video driver for a while and puts the previous value back (the test main picks
/// `dummy`, which has no OpenGL).
class ScopedVideoDriver {
 public:
  explicit ScopedVideoDriver(const char* driver) {
    if (const char* old = std::getenv("SDL_VIDEODRIVER")) previous_ = old;
    setenv("SDL_VIDEODRIVER", driver, 1);
  }
  ~ScopedVideoDriver() {
    if (previous_) {
      setenv("SDL_VIDEODRIVER", previous_->c_str(), 1);
    } else {
      unsetenv("SDL_VIDEODRIVER");
    }
  }
  ScopedVideoDriver(const ScopedVideoDriver&) = delete;
  ScopedVideoDriver& operator=(const ScopedVideoDriver&) = delete;

 private:
  std::optional<std::string> previous_;
};

/// A window sets platform::Screen; other tests expect it as it was.
class ScopedScreenSize {
 public:
  ScopedScreenSize() : width_(platform::Screen::Width()), height_(platform::Screen::Height()) {}
  ~ScopedScreenSize() { platform::Screen::SetSize(width_, height_); }
  ScopedScreenSize(const ScopedScreenSize&) = delete;
  ScopedScreenSize& operator=(const ScopedScreenSize&) = delete;

 private:
  int width_;
  int height_;
};

/// A small window without multisampling: exact colours to reason about, and Mesa's software
/// driver leaks its multisample buffers when the context goes, which the leak checker reports.
inline app::Window::Options SmallWindow(int width, int height) {
  app::Window::Options options;
  options.title = "render test";
  options.width = width;
  options.height = height;
  options.vsync = false;
  options.msaaSamples = 0;
  return options;
}

/// One offscreen window for a whole test suite (a GL context is slow to make under llvmpipe): the
/// offscreen video driver while it is open, and the screen size and driver as they were once
/// it is closed.
class SuiteWindow {
 public:
  /// Opens the window; Get() is null when the offscreen driver has no OpenGL (the log says why).
  void Open(int width, int height) {
    screen_ = std::make_unique<ScopedScreenSize>();
    driver_ = std::make_unique<ScopedVideoDriver>("offscreen");
    window_ = app::Window::Create(SmallWindow(width, height));
  }
  void Close() {
    window_.reset();
    driver_.reset();
    screen_.reset();
  }
  app::Window* Get() const { return window_.get(); }

 private:
  std::unique_ptr<ScopedScreenSize> screen_;
  std::unique_ptr<ScopedVideoDriver> driver_;
  std::unique_ptr<app::Window> window_;
};

}  // namespace testsupport
