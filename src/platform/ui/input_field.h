#pragma once

#include <string>

#include "platform/scene/event.h"
#include "platform/core/math.h"
#include "platform/ui/widget.h"

namespace platform {

/// A one-line text box.
class InputField : public Widget {
 public:
  InputField() {
    size = {300, 50};
    blocksPointer = true;
  }

  /// Shown greyed while the text is empty.
  std::string placeholder;
  Color textColor{1, 1, 1, 1};
  Color color{0.15f, 0.15f, 0.18f, 1};
  /// Glyph height in layer pixels, before the layer's scale factor.
  float fontSize = 24;
  /// Raised with the new text whenever it changes.
  Event<const std::string&> onValueChanged;

  const std::string& Text() const { return text_; }
  /// Takes the text; reports it when it differs from the current one.
  void SetText(std::string text);

 private:
  std::string text_;
};

}  // namespace platform
