#include "content/screens/screen_builders.h"
#include "content/screens/widget_kit.h"
#include "net/board/board_lines.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/scene/scene_object.h"
#include "content/place_data.h"
#include "platform/ui/input_field.h"
#include "screens/editor_panel.h"
#include "screens/select_racing_track_screen.h"
#include "screens/track_item.h"

using content::PlaceData;
using platform::Label;
using platform::SceneObject;
using platform::Vec2;

namespace content {

namespace {

// One row per track, top down, in a column left of the information text.
// Rows close enough for eight tracks (a place's own five and three of a pilot's) above the buttons.
constexpr Vec2 kRowSize{760, 56};
constexpr float kRowStep = 62;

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
  Label& name = kit::AddLabel(object, "trackName", {0, 11}, "", {640, 30}, 25);
  name.alignment = Label::Alignment::Left;
  item.trackName = name;
  Label& description = kit::AddLabel(object, "trackDescription", {0, -15}, "", {640, 24}, 17);
  description.alignment = Label::Alignment::Left;
  item.trackDescription = description;
  Label& medal = kit::AddLabel(object, "trackMedal", {320, 0}, "", {100, 30}, 24);
  medal.alignment = Label::Alignment::Right;
  item.trackMedal = medal;
  return object;
}

/// "New track" and "Edit" under the information card, and the editor's panel that takes the
/// list's place while a track is edited.
void BuildEditorControls(SceneObject& screen, SelectRacingTrackScreen& select) {
  SceneObject& controls = kit::Group(screen, "EditorControls");
  EditorPanel& editor = controls.Add<EditorPanel>();
  editor.newTrackBtn = kit::AddButton(controls, "NewTrackBtn", {450, -80}, "New track", {260, 56});
  editor.editTrackBtn = kit::AddButton(controls, "EditTrackBtn", {450, -150}, "Edit", {260, 56});
  editor.listParts = {select.TracksContainer, screen.FindChild("TrackInfoCard"), &select.GoBtn->Object(),
                      &select.BackToSelectLocationsBtn->Object(), &editor.newTrackBtn->Object(),
                      &editor.editTrackBtn->Object(), screen.FindChild("header")};

  SceneObject& panel = kit::Group(controls, "EditorPanel");
  editor.panel = panel;
  SceneObject& column = kit::Group(panel, "EditorColumn", {-470, 0});
  kit::AddBackdrop(column, {320, 710}, {0.08f, 0.09f, 0.11f, 0.78f});
  kit::AddLabel(panel, "EditorTitle", {150, 320}, "Track editor", {600, 50}, 40);
  Label& status = kit::AddLabel(column, "EditorStatus", {0, 330}, "", {310, 30}, 17);
  editor.status = status;
  const Vec2 size{146, 44};
  auto at = [](int row, int col) { return Vec2(col == 0 ? -76.0f : 76.0f, 285.0f - 52.0f * static_cast<float>(row)); };
  const char* kindTexts[] = {"Gate", "Arch", "Dive", "Ladder", "Flag", "Pylon", "Start gate"};
  for (std::size_t i = 0; i < std::size(kindTexts); ++i) {
    const int row = static_cast<int>(i / 2), col = static_cast<int>(i % 2);
    const std::string name = std::string("Add") + std::string(PlaceData::Gate::kKinds[i].word) + "Btn";
    editor.kindButtons.push_back(kit::AddButton(column, name.c_str(), at(row, col), kindTexts[i], size));
  }
  editor.previousBtn = kit::AddButton(column, "PreviousGateBtn", at(4, 0), "< Gate", size);
  editor.nextBtn = kit::AddButton(column, "NextGateBtn", at(4, 1), "Gate >", size);
  editor.forwardBtn = kit::AddButton(column, "GateAheadBtn", at(5, 0), "Ahead", size);
  editor.backBtn = kit::AddButton(column, "GateBackBtn", at(5, 1), "Back", size);
  editor.leftBtn = kit::AddButton(column, "GateLeftBtn", at(6, 0), "Left", size);
  editor.rightBtn = kit::AddButton(column, "GateRightBtn", at(6, 1), "Right", size);
  editor.upBtn = kit::AddButton(column, "GateUpBtn", at(7, 0), "Up", size);
  editor.downBtn = kit::AddButton(column, "GateDownBtn", at(7, 1), "Down", size);
  editor.turnLeftBtn = kit::AddButton(column, "TurnLeftBtn", at(8, 0), "Turn left", size);
  editor.turnRightBtn = kit::AddButton(column, "TurnRightBtn", at(8, 1), "Turn right", size);
  editor.earlierBtn = kit::AddButton(column, "EarlierBtn", at(9, 0), "Earlier", size);
  editor.deleteBtn = kit::AddButton(column, "DeleteGateBtn", at(9, 1), "Delete", size);
  editor.undoBtn = kit::AddButton(column, "UndoBtn", at(10, 0), "Undo", size);
  editor.redoBtn = kit::AddButton(column, "RedoBtn", at(10, 1), "Redo", size);
  platform::InputField& name = kit::Group(column, "TrackNameField", at(11, 0)).Add<platform::InputField>();
  name.size = size;
  name.placeholder = "name";
  name.fontSize = 20;
  editor.nameField = name;
  editor.saveBtn = kit::AddButton(column, "SaveTrackBtn", at(11, 1), "Save", size);
  editor.closeBtn = kit::AddButton(panel, "CloseEditorBtn", {200, -290}, "Done", {260, 70});
  editor.testFlyBtn = kit::AddButton(panel, "TestFlyBtn", {-110, -290}, "Test fly", {260, 70});
  // The keys and the mouse, on a card in the corner beside Done.
  SceneObject& keysCard = kit::Group(panel, "EditorKeysCard", {493, -258});
  kit::AddBackdrop(keysCard, {290, 200}, {0.08f, 0.09f, 0.11f, 0.72f});
  Label& keys = kit::AddLabel(keysCard, "EditorKeys", {0, 0}, "", {282, 194}, 14);
  keys.alignment = Label::Alignment::Left;
  editor.keysHelp = keys;
  panel.SetShown(false);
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
  BuildEditorControls(screen, select);
  return screen;
}

}  // namespace content
