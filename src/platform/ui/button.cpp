/*
 * Finds a button's caption by searching its child objects in order, and raises the click event
 * only while it is usable.
 */
#include "platform/ui/button.h"

#include "platform/ui/label.h"
#include "platform/scene/scene_object.h"

namespace platform {

Label* Button::Caption() const {
  const SceneObject& object = Object();
  for (std::size_t i = 0; i < object.ChildCount(); ++i) {
    if (Label* label = object.Child(i).GetInChildren<Label>()) return label;
  }
  return nullptr;
}

void Button::OnClick() {
  if (usable) onClick.Raise();
}

}  // namespace platform
