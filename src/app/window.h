#pragma once

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>

namespace app {

/// The game's desktop window with its OpenGL 3.3 core context. Keeps platform::Screen at the
/// drawable size. Make it with Create: with no display it returns null and logs why.
class Window {
 public:
  /// Whether the window's pixels are multisampled (smooth edges).
  enum class AntiAliasing {
    /// On a graphics card; off on a software renderer, where it would cost about half the frame.
    Auto,
    On,
    Off,
  };

  struct Options {
    std::string title = "dronesim";
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;
    AntiAliasing antiAliasing = AntiAliasing::Auto;
    /// Samples per pixel asked for when anti-aliasing is on (0: never); falls back to none when
    /// the driver has no multisampling.
    int msaaSamples = 4;
  };

  /// The renderer's name (GL_RENDERER) is one of Mesa's software rasterisers.
  static bool IsSoftwareRenderer(const char* rendererName);
  /// Samples per pixel to ask for: what `options` wants on a renderer that is or is not software.
  static int SamplesFor(const Options& options, bool softwareRenderer);

  /// Opens the window and makes its context current, or returns null after logging the reason.
  static std::unique_ptr<Window> Create(const Options& options);
  static std::unique_ptr<Window> Create() { return Create(Options{}); }

  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  /// Drawable size in pixels (differs from the window size on high-density screens).
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool IsFullscreen() const { return fullscreen_; }
  /// Samples per pixel of the default framebuffer (0 without multisampling).
  int MsaaSamples() const { return msaaSamples_; }

  /// Every event but the quit goes here (input, touch, joysticks, resizes after they are applied).
  void SetEventHandler(std::function<void(const SDL_Event&)> handler) { handler_ = std::move(handler); }
  /// Drains the event queue; false once the window was closed or the game was asked to quit.
  bool PollEvents();
  void SwapBuffers();
  /// Switches between a desktop-sized borderless fullscreen and the window (bound to F11).
  void ToggleFullscreen();
  /// Reads the drawable size again and passes it to platform::Screen.
  void UpdateSize();

  SDL_Window* Handle() const { return window_; }
  SDL_GLContext Context() const { return context_; }

 private:
  Window() = default;
  /// Makes the window and its context with this many samples per pixel; false (and the window
  /// closed again) with the reason in `failure`.
  bool Open(const Options& options, Uint32 flags, int samples, std::string& failure);
  void Close();

  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  std::function<void(const SDL_Event&)> handler_;
  int width_ = 0;
  int height_ = 0;
  int msaaSamples_ = 0;
  bool fullscreen_ = false;
  bool quit_ = false;  // sticky: once closed, every later poll says so
  bool videoStarted_ = false;
};

}  // namespace app
