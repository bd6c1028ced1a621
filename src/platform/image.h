#pragma once

#include <memory>
#include <string>

#include "platform/math.h"
#include "platform/widget.h"

namespace platform {

struct Picture;

/// A filled rectangle, or a picture tinted by `color` when one is set.
class Image : public Widget {
 public:
  Image() = default;
  explicit Image(const Color& color) : color(color) {}

  Color color{1, 1, 1, 1};
  /// Where the picture comes from; the drawer loads it once into `picture` when that is empty.
  std::string picturePath;
  std::shared_ptr<const Picture> picture;

  /// No picture at all: drawn as a plain rectangle of `color`.
  bool Plain() const { return picturePath.empty() && !picture; }
};

}  // namespace platform
