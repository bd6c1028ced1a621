#pragma once

#include "platform/core/math.h"

namespace platform {

/// An axis-aligned rectangle on screen: x, y of the bottom-left corner, width and height, in
/// pixels from the bottom left of the screen.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;

  Vec2 Min() const { return {x, y}; }
  Vec2 Max() const { return {x + width, y + height}; }
  Vec2 Centre() const { return {x + width * 0.5f, y + height * 0.5f}; }
  Vec2 Size() const { return {width, height}; }
  /// Edges count as inside, so a point on a shared edge hits the later (upper) element.
  bool Contains(Vec2 point) const {
    return point.x >= x && point.x <= x + width && point.y >= y && point.y <= y + height;
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace platform
