#include "platform/ui/widget.h"

#include <cmath>

#include "platform/ui/interface_layer.h"
#include "platform/scene/scene_object.h"

namespace platform {

Vec2 Widget::ScreenPosition() const {
  const Vec3 position = Object().Position();
  return {position.x, position.y};
}

void Widget::SetScreenPosition(Vec2 position) {
  const float z = Object().Position().z;
  Object().SetPosition(Vec3(position.x, position.y, z));
}

Rect Widget::ScreenRect() const {
  const Vec3 worldScale = Object().WorldScale();
  // A mirrored object still covers its rectangle; the sign matters to nobody here.
  const Vec2 extent = size * InterfaceLayer::ScaleFactor() * Vec2(std::abs(worldScale.x), std::abs(worldScale.y));
  const Vec2 corner = ScreenPosition() - pivot * extent;
  return {corner.x, corner.y, extent.x, extent.y};
}

}  // namespace platform
