#include <algorithm>

#include "content/screens/screen_builders.h"
#include "content/screens/widget_kit.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/scene/scene_object.h"
#include "screens/location_item.h"
#include "screens/select_location_screen.h"

using platform::SceneObject;
using platform::Vec2;

namespace content {

namespace {

// The list is a grid of cards, three to a row, each row centred under the heading.
constexpr int kColumns = 3;
constexpr Vec2 kCardSize{350, 230};
constexpr Vec2 kCardStep{380, 250};
// The previews are 16:9.
constexpr Vec2 kPreviewSize{320, 180};

// Places every card of the container on the grid, each row centred on its own cards.
void LayOut(SceneObject& container) {
  const int count = static_cast<int>(container.ChildCount());
  for (int index = 0; index < count; ++index) {
    const int row = index / kColumns;
    const int inRow = std::min(kColumns, count - row * kColumns);
    const float column = static_cast<float>(index % kColumns) - static_cast<float>(inRow - 1) * 0.5f;
    container.Child(static_cast<std::size_t>(index))
        .SetLocalPosition({column * kCardStep.x, -static_cast<float>(row) * kCardStep.y, 0});
  }
}

SceneObject& MakeLocationItem(SceneObject& container) {
  SceneObject& object = container.AddChild("LocationItem");
  // The list only grows (it is built once), so laying out again after each card is enough.
  LayOut(container);
  LocationItem& item = object.Add<LocationItem>();
  item.size = kCardSize;
  item.Background = kit::AddImage(object, "Background", {0, 0}, kCardSize, item.normalColor);
  item.PreView = kit::AddImage(object, "PreView", {0, 0}, kPreviewSize, {1, 1, 1, 1});
  return object;
}

}  // namespace

platform::Ref<SceneObject> BuildSelectLocationScreen(SceneObject& canvas) {
  SceneObject& screen = kit::ScreenObject(canvas, "selectLocation");
  SelectLocationScreen& select = screen.Add<SelectLocationScreen>();
  kit::AddLabel(screen, "header", {0, 300}, "Select location", {700, 60}, 44);
  select.Container = kit::Group(screen, "Container", {0, 100});
  select.ItemTemplate = MakeLocationItem;
  select.LocationName = kit::AddLabel(screen, "LocationName", {0, -140}, "", {700, 50}, 34);
  select.BackBtn = kit::AddButton(screen, "BackBtn", {-200, -280}, "Back", {260, 70});
  select.OkBtn = kit::AddButton(screen, "OkBtn", {200, -280}, "OK", {260, 70});
  return screen;
}

}  // namespace content
