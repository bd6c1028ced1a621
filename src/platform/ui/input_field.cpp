/*
 * Stores the box's text and raises onValueChanged only when it differs.
 */
#include "platform/ui/input_field.h"

namespace platform {

void InputField::SetText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  onValueChanged.Raise(text_);
}

}  // namespace platform
