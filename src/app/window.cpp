#include "app/window.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#endif

#include "app/real_window_size.h"
#include "platform/core/log.h"
#include "platform/core/screen.h"

namespace app {
namespace {

const char* DriverName() {
  const char* name = SDL_GetCurrentVideoDriver();
  return name ? name : "none";
}

// Leak-checked builds keep the GL libraries (the driver and what it loaded) mapped to the end.
// They are unloaded with the last window otherwise, and then what only their globals pointed to
// reads as leaked, and the leak checker trips over their stale thread-local blocks.
void KeepGlLibrariesLoaded() {
#if defined(__SANITIZE_ADDRESS__)
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) {
        if (info->dlpi_name && info->dlpi_name[0] != '\0') {
          dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
        return 0;
      },
      nullptr);
#endif
}

}  // namespace

bool Window::IsSoftwareRenderer(const char* rendererName) {
  if (!rendererName) return false;
  const std::string name = rendererName;
  return name.find("llvmpipe") != std::string::npos || name.find("softpipe") != std::string::npos;
}

int Window::SamplesFor(const Options& options, bool softwareRenderer) {
  const int wanted = std::max(options.msaaSamples, 0);
  switch (options.antiAliasing) {
    case AntiAliasing::On: return wanted;
    case AntiAliasing::Off: return 0;
    case AntiAliasing::Auto: return softwareRenderer ? 0 : wanted;
  }
  return 0;
}

bool Window::Open(const Options& options, Uint32 flags, int samples, std::string& failure) {
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
  window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                             options.height, flags);
  if (!window_) {
    failure = SDL_GetError();
    return false;
  }
  context_ = SDL_GL_CreateContext(window_);
  if (context_) return true;
  failure = SDL_GetError();
  Close();
  return false;
}

void Window::Close() {
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  context_ = nullptr;
  window_ = nullptr;
}

std::unique_ptr<Window> Window::Create(const Options& options) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    platform::Log::Error("cannot open a window: no video ({})", SDL_GetError());
    return nullptr;
  }
  std::unique_ptr<Window> window(new Window());
  window->videoStarted_ = true;  // from here on the destructor gives the subsystem back

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;

  // Which renderer draws is known only once a context exists. In Auto the window opens without
  // multisampling, hidden; only a graphics card gets it made again with samples, so the software
  // renderer, for which the budget is set, pays nothing for asking.
  std::string failure;
  const bool probe = options.antiAliasing == AntiAliasing::Auto && SamplesFor(options, false) > 0;
  int samples = probe ? 0 : SamplesFor(options, false);
  bool open = window->Open(options, probe ? flags | SDL_WINDOW_HIDDEN : flags, samples, failure);
  if (open && probe) {
    samples = SamplesFor(options, IsSoftwareRenderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER))));
    if (samples > 0) {
      window->Close();
      open = window->Open(options, flags, samples, failure);
    } else {
      SDL_ShowWindow(window->window_);
    }
  }
  // Multisampling is a nicety: when the driver has no such configuration, try again without.
  if (!open && samples > 0) open = window->Open(options, flags, 0, failure);
  if (!open) {
    platform::Log::Error("cannot open an OpenGL 3.3 window on video driver \"{}\": {}", DriverName(), failure);
    return nullptr;
  }
  if (epoxy_gl_version() < 33) {
    platform::Log::Error("cannot draw: OpenGL {}.{} is older than 3.3", epoxy_gl_version() / 10,
                         epoxy_gl_version() % 10);
    return nullptr;
  }
  if (SDL_GL_SetSwapInterval(options.vsync ? 1 : 0) != 0) {
    platform::Log::Debug("swap interval not set: {}", SDL_GetError());
  }
  KeepGlLibrariesLoaded();
  // What the driver gave, which may be fewer samples than asked for.
  GLint given = 0;
  glGetIntegerv(GL_SAMPLES, &given);
  window->msaaSamples_ = given;
  window->fullscreen_ = options.fullscreen;
  window->UpdateSize();
  platform::Log::Info("window {}x{} on \"{}\": {}, {} samples per pixel", window->width_, window->height_,
                      DriverName(), reinterpret_cast<const char*>(glGetString(GL_RENDERER)), given);
  return window;
}

Window::~Window() {
  Close();
  if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::UpdateSize() {
  SDL_GL_GetDrawableSize(window_, &width_, &height_);
  // What SDL reports may be the size it asked for, not the one the window has (F11 with no
  // window manager): the layout and the frame follow the window's real size. The size it gets
  // later comes with a resize event, and this runs again.
  int width = 0, height = 0;
  if (RealWindowSize(window_, width, height) && (width != width_ || height != height_)) {
    width_ = width;
    height_ = height;
  }
  platform::Screen::SetSize(width_, height_);
}

bool Window::PollEvents() {
  const Uint32 id = SDL_GetWindowID(window_);
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT) {
      quit_ = true;
      continue;
    }
    if (event.type == SDL_WINDOWEVENT && event.window.windowID == id) {
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
        quit_ = true;
        continue;
      }
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) UpdateSize();
    }
    if (handler_) handler_(event);
  }
  return !quit_;
}

void Window::SwapBuffers() { SDL_GL_SwapWindow(window_); }

void Window::ToggleFullscreen() {
  const Uint32 mode = fullscreen_ ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (SDL_SetWindowFullscreen(window_, mode) != 0) {
    platform::Log::Warning("cannot switch fullscreen: {}", SDL_GetError());
    return;
  }
  fullscreen_ = !fullscreen_;
  UpdateSize();
}

}  // namespace app
