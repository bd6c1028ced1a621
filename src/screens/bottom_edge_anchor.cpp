#include "screens/bottom_edge_anchor.h"

#include "platform/core/screen.h"
#include "platform/scene/scene_object.h"
#include "screens/canvas_layout.h"

void BottomEdgeAnchor::OnCreate() { designY_ = Object().LocalPosition().y; }

void BottomEdgeAnchor::Apply() {
  platform::SceneObject& object = Object();
  const platform::SceneObject* screen = object.Parent();
  if (!screen) return;
  const float scale = screen->WorldScale().y;
  if (scale <= 0) return;
  // The screen's centre is the window's; its bottom edge lies half the window's height, in the
  // screen's units, below it, and half the layout's height in the 1280 x 720 layout.
  const float belowCentre = 0.5f * static_cast<float>(platform::Screen::Height()) / scale;
  platform::Vec3 position = object.LocalPosition();
  position.y = designY_ + 0.5f * CanvasLayout::kDesignHeight - belowCentre;
  if (position != object.LocalPosition()) object.SetLocalPosition(position);
}
