#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/scene/frame_clock.h"
#include "platform/ui/interface_layer.h"
#include "platform/scene/scene.h"
#include "platform/core/screen.h"

namespace testsupport {

/// A scene with a canvas root at the origin and its interface layer, at scale factor 1 on a
/// 1280 x 720 screen. The scale factor is process-wide, so it is put back after each test.
class InterfaceFixture : public testing::Test {
 protected:
  InterfaceFixture() {
    platform::Screen::SetSize(1280, 720);
    platform::InterfaceLayer::SetScaleFactor(1);
  }
  ~InterfaceFixture() override { platform::InterfaceLayer::SetScaleFactor(1); }

  /// Adds an element of type T on a new object under `parent` (the canvas by default), with its
  /// pivot at `position` (local to the parent) and the given size.
  template <typename T>
  T& Place(const char* name, platform::Vec2 position, platform::Vec2 size, platform::SceneObject* parent = nullptr) {
    platform::SceneObject& object = (parent ? *parent : canvas).AddChild(name);
    object.SetLocalPosition({position.x, position.y, 0});
    T& widget = object.Add<T>();
    widget.size = size;
    return widget;
  }

  platform::Scene scene{std::make_unique<platform::FixedFrameClock>()};
  platform::SceneObject& canvas = scene.Create("Canvas");
  platform::InterfaceLayer& layer = scene.Service<platform::InterfaceLayer>();
};

}  // namespace testsupport
