#pragma once

namespace platform {

/// Size of the game's drawing surface in pixels: the window's, or a fixed size when headless.
class Screen {
 public:
  static int Width() { return width_; }
  static int Height() { return height_; }
  static float Aspect() { return static_cast<float>(width_) / static_cast<float>(height_); }
  /// Called by the window when it is made or resized (and by tests).
  static void SetSize(int width, int height) {
    width_ = width > 0 ? width : 1;
    height_ = height > 0 ? height : 1;
  }

 private:
  static inline int width_ = 1280;
  static inline int height_ = 720;
};

}  // namespace platform
