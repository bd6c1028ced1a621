#pragma once

#include <string>

#include "platform/core/math.h"

namespace platform {
class Button;
class Image;
class Label;
class SceneObject;
class Slider;
}  // namespace platform

// Small makers for the screens' widgets. Each makes a child object of `parent`, named as given
// (after the field that refers to it), at `position` in pixels relative to the parent, with the
// element's centre there.
namespace content::kit {

/// The screen's own object, hidden, at the centre of a 1280 x 720 screen, so its children are
/// laid out from the centre.
platform::SceneObject& ScreenObject(platform::SceneObject& canvas, const char* name);

/// An object that only groups children (a panel, a notice).
platform::SceneObject& Group(platform::SceneObject& parent, const char* name, platform::Vec2 position = {0, 0});

platform::Label& AddLabel(platform::SceneObject& parent, const char* name, platform::Vec2 position,
                          std::string text, platform::Vec2 size, float fontSize = 24);

/// A button with its caption on a child object "caption".
platform::Button& AddButton(platform::SceneObject& parent, const char* name, platform::Vec2 position,
                            std::string caption, platform::Vec2 size = {260, 60});

platform::Slider& AddSlider(platform::SceneObject& parent, const char* name, platform::Vec2 position, float min,
                            float max, platform::Vec2 size = {360, 40});

platform::Image& AddImage(platform::SceneObject& parent, const char* name, platform::Vec2 position,
                          platform::Vec2 size, const platform::Color& color);

/// A plain rectangle on `object` itself, drawn behind its children.
platform::Image& AddBackdrop(platform::SceneObject& object, platform::Vec2 size, const platform::Color& color);

}  // namespace content::kit
