#pragma once

#include <cstddef>
#include <vector>

#include "platform/core/math.h"
#include "platform/scene/ref.h"
#include "platform/scene/scene.h"
#include "platform/ui/widget.h"

namespace platform {

/// The screen-space interface of a scene: its elements are the Widget components on the scene's
/// objects, drawn in scene order depth-first (an object's components before its children; later
/// is on top). Pointer routing is per scene (`scene.Service<InterfaceLayer>()`); the scale
/// factor is process-wide, like the screen size, so it survives scene changes.
class InterfaceLayer : public SceneService {
 public:
  explicit InterfaceLayer(Scene& scene) : scene_(scene) {}

  /// Multiplies every element's size on screen (default 1).
  static float ScaleFactor() { return scaleFactor_; }
  /// Takes a positive, finite factor; anything else is refused (logged, the factor stays) since
  /// it would collapse every element and divide the sticks by zero. Returns whether it was taken.
  static bool SetScaleFactor(float factor);
  /// The screen's size in pixels.
  static Vec2 ScreenSize();

  /// The topmost shown element under `point` that blocks the pointer, or null.
  static Widget* HitTest(const Scene& scene, Vec2 point);

  /// Calls `fn(Widget&)` for every shown element in draw order. Allocates nothing; `fn` must not
  /// add, remove or move objects.
  template <typename F>
  static void ForEachShownWidget(const Scene& scene, F&& fn) {
    for (std::size_t i = 0; i < scene.RootCount(); ++i) Walk(scene.Root(i), fn);
  }

  /// A pointer pressed at `point` (screen pixels). It goes to the element HitTest finds, unless
  /// another pointer already holds that element.
  void PointerDown(int pointerId, Vec2 point);
  /// Drags the element the pointer holds, wherever the pointer is.
  void PointerMove(int pointerId, Vec2 point);
  /// Releases the element the pointer holds; a click when released over that same element.
  void PointerUp(int pointerId, Vec2 point);
  /// The element that pointer holds, or null.
  Widget* HeldBy(int pointerId) const;

 private:
  struct Press {
    int pointerId;
    Ref<Widget> widget;
  };

  template <typename F>
  static void Walk(SceneObject& object, F& fn) {
    if (!object.Shown()) return;
    for (std::size_t i = 0; i < object.ComponentCount(); ++i) {
      if (auto* widget = dynamic_cast<Widget*>(&object.ComponentAt(i))) fn(*widget);
    }
    for (std::size_t i = 0; i < object.ChildCount(); ++i) Walk(object.Child(i), fn);
  }

  /// The index of the pointer's press, or presses_.size().
  std::size_t Find(int pointerId) const;
  /// The element the press at `index` still holds, or null when that press has ended.
  Widget* HeldElement(std::size_t index) const;
  /// Drops the press at `index`, unmarking its element if it is still held by it.
  void Forget(std::size_t index);
  /// Ends the press; the element gets its release when it is still shown.
  void Release(std::size_t index, Vec2 point, bool mayClick);

  Scene& scene_;
  std::vector<Press> presses_;  // erasing keeps the capacity, so later presses do not allocate
  static inline float scaleFactor_ = 1;
};

}  // namespace platform
