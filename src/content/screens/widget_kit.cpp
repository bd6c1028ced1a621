/*
 * Makes the widgets that the screen builders place. Most makers go through Child, which creates
 * and positions an object, then add one component and return a reference to it so that the caller
 * can adjust it further. AddBackdrop is the exception: it works on an object that already exists,
 * and AddImage is the same call on a new child.
 */
#include "content/screens/widget_kit.h"

#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/scene/scene_object.h"
#include "platform/ui/slider.h"

using platform::SceneObject;
using platform::Vec2;

namespace content::kit {

namespace {

SceneObject& Child(SceneObject& parent, const char* name, Vec2 position) {
  SceneObject& object = parent.AddChild(name);
  object.SetLocalPosition({position.x, position.y, 0});
  return object;
}

}  // namespace

SceneObject& ScreenObject(SceneObject& canvas, const char* name) {
  // Half of 1280 x 720, so a child at {0, 0} lands in the middle of the layout and one at x = -640
  // on its left edge.
  SceneObject& screen = Child(canvas, name, {640, 360});
  screen.SetShown(false);
  return screen;
}

SceneObject& Group(SceneObject& parent, const char* name, Vec2 position) { return Child(parent, name, position); }

platform::Label& AddLabel(SceneObject& parent, const char* name, Vec2 position, std::string text, Vec2 size,
                          float fontSize) {
  platform::Label& label = Child(parent, name, position).Add<platform::Label>(std::move(text));
  label.size = size;
  label.fontSize = fontSize;
  return label;
}

platform::Button& AddButton(SceneObject& parent, const char* name, Vec2 position, std::string caption, Vec2 size) {
  SceneObject& object = Child(parent, name, position);
  platform::Button& button = object.Add<platform::Button>();
  button.size = size;
  // The caption gets the button's full size at its centre. Only the button is returned, so the
  // caption's label has to be reached through the child object.
  AddLabel(object, "caption", {0, 0}, std::move(caption), size, 26);
  return button;
}

platform::Slider& AddSlider(SceneObject& parent, const char* name, Vec2 position, float min, float max, Vec2 size) {
  // Only the range and size are set here; the slider's current value is left to the caller.
  platform::Slider& slider = Child(parent, name, position).Add<platform::Slider>();
  slider.min = min;
  slider.max = max;
  slider.size = size;
  return slider;
}

platform::Image& AddImage(SceneObject& parent, const char* name, Vec2 position, Vec2 size,
                          const platform::Color& color) {
  return AddBackdrop(Child(parent, name, position), size, color);
}

platform::Image& AddBackdrop(SceneObject& object, Vec2 size, const platform::Color& color) {
  // No child is made, so the image shares the object's position and can sit beside another
  // component, as the rating stars do with their buttons.
  platform::Image& image = object.Add<platform::Image>(color);
  image.size = size;
  return image;
}

}  // namespace content::kit
