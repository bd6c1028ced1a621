/*
 * Centres each child of the canvas in the window and scales it to fit, skipping the work while the
 * window's size stays the same.
 */
#include "screens/canvas_layout.h"

#include <algorithm>

#include "platform/scene/scene_object.h"
#include "platform/core/screen.h"

// The smaller ratio wins: 1024 x 768 gives min(0.8, 1.07) = 0.8, leaving spare room above and
// below.
float CanvasLayout::FitScale() {
  return std::min(static_cast<float>(platform::Screen::Width()) / kDesignWidth,
                  static_cast<float>(platform::Screen::Height()) / kDesignHeight);
}

void CanvasLayout::Apply() {
  const int width = platform::Screen::Width();
  const int height = platform::Screen::Height();
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  const float scale = FitScale();
  platform::SceneObject& canvas = Object();
  for (std::size_t i = 0; i < canvas.ChildCount(); ++i) {
    platform::SceneObject& screen = canvas.Child(i);
    screen.SetLocalPosition({static_cast<float>(width) * 0.5f, static_cast<float>(height) * 0.5f, 0});
    screen.SetLocalScale({scale, scale, 1});
  }
}
