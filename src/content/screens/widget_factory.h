#pragma once

#include <string>

#include "platform/button.h"
#include "platform/image.h"
#include "platform/label.h"
#include "platform/math.h"
#include "platform/scene_object.h"

// Small helpers for the screen builders: each makes an object named after the field that will
// refer to it, at a position in pixels relative to its parent, with one widget on it.
namespace content {

template <typename T>
T& AddWidget(platform::SceneObject& parent, const char* name, platform::Vec2 position, platform::Vec2 size) {
  platform::SceneObject& object = parent.AddChild(name);
  object.SetLocalPosition({position.x, position.y, 0});
  T& widget = object.Add<T>();
  widget.size = size;
  return widget;
}

inline platform::Label& AddLabel(platform::SceneObject& parent, const char* name, platform::Vec2 position,
                                 platform::Vec2 size, std::string text, float fontSize = 28,
                                 platform::Label::Alignment alignment = platform::Label::Alignment::Centre) {
  platform::Label& label = AddWidget<platform::Label>(parent, name, position, size);
  label.text = std::move(text);
  label.fontSize = fontSize;
  label.alignment = alignment;
  return label;
}

inline platform::Image& AddImage(platform::SceneObject& parent, const char* name, platform::Vec2 position,
                                 platform::Vec2 size, const platform::Color& color) {
  platform::Image& image = AddWidget<platform::Image>(parent, name, position, size);
  image.color = color;
  return image;
}

/// A button with its caption on a child object "Text" filling it.
inline platform::Button& AddButton(platform::SceneObject& parent, const char* name, platform::Vec2 position,
                                   platform::Vec2 size, std::string caption, float fontSize = 30) {
  platform::Button& button = AddWidget<platform::Button>(parent, name, position, size);
  AddLabel(button.Object(), "Text", {0, 0}, size, std::move(caption), fontSize);
  return button;
}

/// Panels behind a screen's widgets.
inline constexpr platform::Color kPanelColor{0.08f, 0.09f, 0.11f, 0.92f};

}  // namespace content
