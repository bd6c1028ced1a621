#pragma once

#include <vector>

namespace platform {

/// A decoded image: rows from the top, 4 bytes (red, green, blue, alpha) per pixel.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;

  /// True when nothing was loaded.
  bool Empty() const { return width <= 0 || height <= 0 || rgba.empty(); }
};

}  // namespace platform
