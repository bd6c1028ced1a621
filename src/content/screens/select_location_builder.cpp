#include <algorithm>

#include "content/screens/screen_builders.h"
#include "content/screens/widget_factory.h"
#include "world/location_item.h"
#include "world/select_location_screen.h"

using platform::SceneObject;
using platform::Vec2;

namespace content {

namespace {

// The list is a grid of cards, three to a row, the first row centred under the heading.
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
  item.Background = AddImage(object, "Background", {0, 0}, kCardSize, item.normalColor);
  item.PreView = AddImage(object, "PreView", {0, 0}, kPreviewSize, {1, 1, 1, 1});
  return object;
}

}  // namespace

platform::Ref<SceneObject> BuildSelectLocationScreen(SceneObject& canvas) {
  SceneObject& screen = canvas.AddChild("selectLocation");
  screen.SetLocalPosition({640, 360, 0});
  SelectLocationScreen& select = screen.Add<SelectLocationScreen>();
  AddLabel(screen, "header", {0, 300}, {700, 60}, "Select location", 44);
  SceneObject& container = screen.AddChild("Container");
  container.SetLocalPosition({0, 100, 0});
  select.Container = container;
  select.ItemTemplate = MakeLocationItem;
  select.LocationName = AddLabel(screen, "LocationName", {0, -140}, {700, 50}, "", 34);
  select.BackBtn = AddButton(screen, "BackBtn", {-200, -280}, {260, 70}, "Back");
  select.OkBtn = AddButton(screen, "OkBtn", {200, -280}, {260, 70}, "OK");
  screen.SetShown(false);
  return screen;
}

}  // namespace content
