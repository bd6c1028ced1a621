#pragma once

#include "platform/scene/component.h"
#include "platform/core/math.h"
#include "platform/core/rect.h"

namespace platform {

class InterfaceLayer;

/// Base of every interface element: a component on an object of the screen-space layer. The
/// object's world position (x, y) is the element's pivot point in screen pixels from the bottom
/// left of the screen, so moving a parent moves its children; z plays no part in layout.
class Widget : public Component {
 public:
  /// Size in layer pixels, before the layer's scale factor and the object's world scale.
  Vec2 size{100, 100};
  /// The point of the rectangle that sits at the object's position: (0, 0) bottom left, (1, 1)
  /// top right.
  Vec2 pivot{0.5f, 0.5f};
  /// Pointer presses on the element stop here instead of reaching what is drawn below it.
  bool blocksPointer = false;

  /// The object's world x, y in screen pixels.
  Vec2 ScreenPosition() const;
  /// Moves the object so its world x, y is `position`; its world z stays.
  void SetScreenPosition(Vec2 position);
  /// The rectangle covered on screen, with the layer's scale factor and the world scale applied.
  Rect ScreenRect() const;
  /// A press at this screen point lands on the element: inside its rectangle, unless the element
  /// draws beyond it.
  virtual bool Covers(Vec2 point) const { return ScreenRect().Contains(point); }
  /// A pointer pressed on this element and not yet released.
  bool Held() const { return held_; }

  // Called by the interface layer with the pointer's screen position. After a press, the element
  // keeps the drags and the release of that pointer, even outside its rectangle.
  virtual void OnPointerDown(Vec2 /*pointer*/) {}
  virtual void OnPointerDrag(Vec2 /*pointer*/) {}
  virtual void OnPointerUp(Vec2 /*pointer*/) {}
  /// Pressed and released on this element.
  virtual void OnClick() {}

 protected:
  /// Ends a press in progress: the pointer that held the element gets nothing more from it, not
  /// even once it is shown again. An element overriding this calls it.
  void OnHide() override { held_ = false; }

 private:
  friend class InterfaceLayer;
  bool held_ = false;
  int heldBy_ = 0;  // the pointer, while held
};

}  // namespace platform
