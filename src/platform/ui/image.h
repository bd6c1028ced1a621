#pragma once

#include <memory>
#include <string>

#include "platform/core/math.h"
#include "platform/ui/widget.h"

namespace platform {

struct Picture;

/// A filled rectangle or star, or a picture tinted by `color` when one is set.
class Image : public Widget {
 public:
  /// What a plain image (no picture) fills.
  enum class Form {
    Rectangle,
    /// A five-pointed star, point up, as large as fits in the rectangle.
    Star,
  };

  Image() = default;
  explicit Image(const Color& fill) : color(fill) {}

  Color color{1, 1, 1, 1};
  Form form = Form::Rectangle;
  /// A line of this colour round the rectangle, star or picture, `outlineWidth` pixels wide (at
  /// interface scale 1); none while its alpha is 0.
  Color outline{0, 0, 0, 0};
  float outlineWidth = 2;
  /// Where the picture comes from; the drawer loads it once into `picture` when that is empty.
  std::string picturePath;
  std::shared_ptr<const Picture> picture;

  /// No picture at all: drawn as a plain rectangle of `color`.
  bool Plain() const { return picturePath.empty() && !picture; }
};

}  // namespace platform
