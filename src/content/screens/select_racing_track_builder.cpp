#include "content/screens/screen_builders.h"
#include "content/screens/widget_factory.h"
#include "world/select_racing_track_screen.h"
#include "world/track_item.h"

using platform::Label;
using platform::SceneObject;
using platform::Vec2;

namespace content {

namespace {

// One row per track, top down, in a column left of the information text.
constexpr Vec2 kRowSize{760, 70};
constexpr float kRowStep = 80;

// Items being destroyed still sit under the container until the frame ends; they hold no row.
int LiveChildren(const SceneObject& parent) {
  int count = 0;
  for (std::size_t i = 0; i < parent.ChildCount(); ++i) count += parent.Child(i).IsDestroying() ? 0 : 1;
  return count;
}

SceneObject& MakeTrackItem(SceneObject& container) {
  const int index = LiveChildren(container);
  SceneObject& object = container.AddChild("TrackItem");
  object.SetLocalPosition({0, -static_cast<float>(index) * kRowStep, 0});
  TrackItem& item = object.Add<TrackItem>();
  item.size = kRowSize;
  item.background = AddImage(object, "background", {0, 0}, kRowSize, item.normalColor);
  item.countNumber = AddLabel(object, "countNumber", {-345, 0}, {50, 60}, "", 34);
  item.trackName = AddLabel(object, "trackName", {0, 14}, {640, 32}, "", 26, Label::Alignment::Left);
  item.trackDescription = AddLabel(object, "trackDescription", {0, -17}, {640, 26}, "", 18, Label::Alignment::Left);
  return object;
}

}  // namespace

platform::Ref<SceneObject> BuildSelectRacingTrackScreen(SceneObject& canvas) {
  SceneObject& screen = canvas.AddChild("selectRacingTrack");
  screen.SetLocalPosition({640, 360, 0});
  SelectRacingTrackScreen& select = screen.Add<SelectRacingTrackScreen>();
  AddLabel(screen, "header", {0, 300}, {700, 60}, "Select track", 44);
  SceneObject& container = screen.AddChild("TracksContainer");
  container.SetLocalPosition({-130, 210, 0});
  select.TracksContainer = container;
  select.TrackItemTemplate = MakeTrackItem;
  // Two lines for a race: "best time:" and the time.
  select.TrackInfo = AddLabel(screen, "TrackInfo", {450, 100}, {320, 120}, "", 30);
  select.BackToSelectLocationsBtn = AddButton(screen, "BackToSelectLocationsBtn", {-200, -290}, {260, 70}, "Back");
  select.GoBtn = AddButton(screen, "GoBtn", {200, -290}, {260, 70}, "Start");
  screen.SetShown(false);
  return screen;
}

}  // namespace content
