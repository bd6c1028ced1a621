#pragma once

#include <string>

#include "platform/core/math.h"
#include "platform/ui/widget.h"

namespace platform {

/// A line of text drawn inside its rectangle.
class Label : public Widget {
 public:
  enum class Alignment { Left, Centre, Right };

  Label() { size = {200, 40}; }
  explicit Label(std::string shown) : Label() { text = std::move(shown); }

  std::string text;
  Color color{1, 1, 1, 1};
  /// Glyph height in layer pixels, before the layer's scale factor.
  float fontSize = 24;
  Alignment alignment = Alignment::Centre;
};

}  // namespace platform
