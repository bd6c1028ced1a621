#include "content/screens/screen_builders.h"
#include "content/screens/widget_kit.h"
#include "net/board/board_lines.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/scene/scene_object.h"
#include "screens/select_racing_track_screen.h"
#include "screens/track_item.h"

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
  item.background = kit::AddImage(object, "background", {0, 0}, kRowSize, item.normalColor);
  item.countNumber = kit::AddLabel(object, "countNumber", {-345, 0}, "", {50, 60}, 34);
  Label& name = kit::AddLabel(object, "trackName", {0, 14}, "", {640, 32}, 26);
  name.alignment = Label::Alignment::Left;
  item.trackName = name;
  Label& description = kit::AddLabel(object, "trackDescription", {0, -17}, "", {640, 26}, 18);
  description.alignment = Label::Alignment::Left;
  item.trackDescription = description;
  return object;
}

}  // namespace

platform::Ref<SceneObject> BuildSelectRacingTrackScreen(SceneObject& canvas) {
  SceneObject& screen = kit::ScreenObject(canvas, "selectRacingTrack");
  SelectRacingTrackScreen& select = screen.Add<SelectRacingTrackScreen>();
  kit::AddLabel(screen, "header", {0, 300}, "Select track", {700, 60}, 44);
  select.TracksContainer = kit::Group(screen, "TracksContainer", {-130, 210});
  select.TrackItemTemplate = MakeTrackItem;
  // Up to four lines for a race: "best time:" and the time, "best lap:" and the lap.
  // On a dark card, so that it reads over a bright sky as well as over the ground.
  SceneObject& infoCard = kit::Group(screen, "TrackInfoCard", {450, 70});
  kit::AddBackdrop(infoCard, {300, 170}, {0.08f, 0.09f, 0.11f, 0.8f});
  select.TrackInfo = kit::AddLabel(infoCard, "TrackInfo", {0, 0}, "", {300, 170}, 30);
  // Below the card: the track's world best and the pilot's rank on the leaderboard.
  board::BoardLine& boardLine = screen.Add<board::BoardLine>();
  boardLine.where = board::BoardLine::Where::TrackList;
  boardLine.label = kit::AddLabel(screen, "boardInfo", {450, -50}, "", {320, 60}, 20);
  select.BackToSelectLocationsBtn =
      kit::AddButton(screen, "BackToSelectLocationsBtn", {-200, -290}, "Back", {260, 70});
  select.GoBtn = kit::AddButton(screen, "GoBtn", {200, -290}, "Start", {260, 70});
  return screen;
}

}  // namespace content
