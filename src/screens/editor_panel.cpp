/*
 * Connects the buttons of the track list and of the editing panel to the scene's TrackEditor,
 * which is asked for the draft, the selection and the undo state each time. The panel itself
 * remembers whether it is open, the last revision it showed and a pending note. Presses that
 * change the draft go through Do, which runs the action, redraws the status line and then puts an
 * error or note over it. OnFrame compares the panel with the editor, so changes made elsewhere
 * show up too.
 */
#include "screens/editor_panel.h"

#include <cmath>

#include "editor/editor_view.h"
#include "editor/track_editor.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"
#include "platform/ui/button.h"
#include "platform/ui/input_field.h"
#include "platform/ui/label.h"
#include "world/fly_place.h"
#include "world/track.h"

using content::PlaceData;
using platform::Vec3;

namespace {

// The steps of a button press: a metre, and 15 degrees.
constexpr float kStep = 1;
constexpr float kTurn = 15;
// A new gate stands this far ahead of the last one.
constexpr float kAhead = 12;

// The level unit vector of a heading in degrees: 0 points along +z and 90 along +x.
Vec3 Ahead(float heading) {
  const float a = heading * platform::math::kDegToRad;
  return {std::sin(a), 0, std::cos(a)};
}

}  // namespace

void EditorPanel::OnStart() {
  newTrackBtn->onClick.Join(this, [this] { Open(false); });
  editTrackBtn->onClick.Join(this, [this] { Open(true); });
  for (std::size_t i = 0; i < kindButtons.size(); ++i) {
    kindButtons[i]->onClick.Join(this, [this, i] {
      Do([this, i](TrackEditor& editor, std::string& error) {
        const PlaceData::Track& draft = editor.Draft();
        // The new gate is placed from the last gate, from the start when there are no gates yet,
        // and from a default pose when there is no start either.
        PlaceData::Pose from = draft.start.value_or(PlaceData::Pose{});
        if (!draft.gates.empty()) from = draft.gates.back().pose;
        const float heading = from.rotation.y;
        Vec3 at = from.position + kAhead * Ahead(heading);
        // A start or a low gate would put the new one too near the ground, so its height is at
        // least 2.5: from (0, 1, 0) at heading 90 it lands at (12, 2.5, 0). Higher gates pass
        // their height on.
        at.y = std::max(at.y, 2.5f);
        return editor.AddGate(PlaceData::Gate::kKinds[i].kind, at, heading, error);
      });
    });
  }
  previousBtn->onClick.Join(this, [this] {
    // Stops at gate 1, since 0 stands for no selection.
    if (TrackEditor* editor = TrackEditor::Find(GetScene()); editor && editor->Selected() > 1) editor->Select(editor->Selected() - 1);
    Refresh();
  });
  nextBtn->onClick.Join(this, [this] {
    if (TrackEditor* editor = TrackEditor::Find(GetScene())) editor->Select(editor->Selected() + 1);
    Refresh();
  });
  forwardBtn->onClick.Join(this, [this] { Nudge(kStep, 0, 0); });
  backBtn->onClick.Join(this, [this] { Nudge(-kStep, 0, 0); });
  leftBtn->onClick.Join(this, [this] { Nudge(0, -kStep, 0); });
  rightBtn->onClick.Join(this, [this] { Nudge(0, kStep, 0); });
  upBtn->onClick.Join(this, [this] { Nudge(0, 0, kStep); });
  downBtn->onClick.Join(this, [this] { Nudge(0, 0, -kStep); });
  auto turn = [this](float by) {
    Do([by](TrackEditor& editor, std::string& error) {
      const std::size_t selected = editor.Selected();
      // Gate numbers start at 1. Without a selection, selected - 1 would wrap round to a huge
      // index, so this case must leave before the draft's gates are read.
      if (selected == 0) return editor.TurnGate(0, 0, error);
      return editor.TurnGate(selected, editor.Draft().gates[selected - 1].pose.rotation.y + by, error);
    });
  };
  // Each handler keeps its own copy of the lambda, which holds just the panel's pointer, so it
  // outlives this method.
  turnLeftBtn->onClick.Join(this, [turn] { turn(-kTurn); });
  turnRightBtn->onClick.Join(this, [turn] { turn(kTurn); });
  earlierBtn->onClick.Join(this, [this] {
    Do([](TrackEditor& editor, std::string& error) {
      const std::size_t selected = editor.Selected();
      if (selected <= 1) {
        error = selected == 1 ? "the gate is the first already" : "no gate is selected";
        return false;
      }
      const bool moved = editor.Reorder(selected, selected - 1, error);
      // The selection follows the gate to its new number: after gate 4 becomes gate 3, another
      // press moves the same gate on to 2.
      if (moved) editor.Select(selected - 1);
      return moved;
    });
  });
  deleteBtn->onClick.Join(this, [this] {
    Do([](TrackEditor& editor, std::string& error) { return editor.DeleteGate(editor.Selected(), error); });
  });
  undoBtn->onClick.Join(this, [this] { Do([](TrackEditor& editor, std::string& error) { return editor.Undo(error); }); });
  redoBtn->onClick.Join(this, [this] { Do([](TrackEditor& editor, std::string& error) { return editor.Redo(error); }); });
  saveBtn->onClick.Join(this, [this] {
    Do([this](TrackEditor& editor, std::string& error) {
      if (!editor.Save(nameField->Text(), error)) return false;
      // Left in note_ because Do calls Refresh after the action, which would overwrite a text
      // written to the status line here.
      note_ = "Saved as \"" + editor.Name() + "\"";
      return true;
    });
  });
  closeBtn->onClick.Join(this, [this] { Close(); });
  if (testFlyBtn) {
    testFlyBtn->onClick.Join(this, [this] { Do([](TrackEditor& editor, std::string& error) { return editor.TestFly(error); }); });
  }
  if (keysHelp) keysHelp->text = EditorView::KeysHelp();
  panel->SetShown(false);
}

// The error or note must be written after Refresh, which sets the status line itself. While the
// editor is closed the action does not run at all.
template <typename Action>
void EditorPanel::Do(Action action) {
  TrackEditor* editor = TrackEditor::Find(GetScene());
  if (!editor || !editor->IsOpen()) return;
  std::string error;
  const bool done = action(*editor, error);
  Refresh();
  if (!done) status->text = error;
  if (done && !note_.empty()) status->text = note_;
  // Cleared whatever the outcome, so that a note cannot turn up after a later action.
  note_.clear();
}

void EditorPanel::Nudge(float forward, float right, float up) {
  Do([&](TrackEditor& editor, std::string& error) {
    const std::size_t selected = editor.Selected();
    if (selected == 0) return editor.MoveGate(0, {}, error);
    const PlaceData::Gate& gate = editor.Draft().gates[selected - 1];
    const Vec3 ahead = Ahead(gate.pose.rotation.y);
    // The heading turned a quarter to the right: ahead (0, 0, 1) gives side (1, 0, 0), and ahead
    // (1, 0, 0) gives (0, 0, -1). Moves thus follow the gate's own heading, not the axes of the
    // world.
    const Vec3 side{ahead.z, 0, -ahead.x};
    return editor.MoveGate(selected, gate.pose.position + forward * ahead + right * side + Vec3(0, up, 0), error);
  });
}

void EditorPanel::Open(bool edit) {
  TrackEditor* editor = TrackEditor::Find(GetScene());
  MainController* main = MainController::Instance();
  FlyPlace* place = main ? main->SelectedPlace.Get() : nullptr;
  if (!editor || !place) return;
  std::string error;
  const Track* track = main->SelectedTrack.Get();
  // Editing needs a selected track, looked up by its own name in the place; a new track needs the
  // place alone.
  const bool opened = edit ? track && editor->Edit(*place, track->ownName, error) : editor->New(*place, error);
  if (!opened) return;
  Show(*editor);
}

void EditorPanel::Show(TrackEditor& editor) {
  open_ = true;
  // With numbers counted from 1, the number of gates is also the last gate's number, and 0 for an
  // empty draft.
  editor.Select(editor.Draft().gates.size());
  nameField->SetText(editor.Name());
  for (const auto& part : listParts) {
    if (part) part->SetShown(false);
  }
  panel->SetShown(true);
  Refresh();
}

void EditorPanel::Close() {
  // OnFrame also comes here after the editor was closed by other means, so the editor's Close can
  // be called on one that is closed already.
  if (TrackEditor* editor = TrackEditor::Find(GetScene())) editor->Close();
  open_ = false;
  panel->SetShown(false);
  for (const auto& part : listParts) {
    if (part) part->SetShown(true);
  }
  // Shown again, the list is made anew: a track just saved is in it.
  if (MainController* main = MainController::Instance()) main->screenController->SelectRacingTrack();
}

void EditorPanel::Refresh() {
  TrackEditor* editor = TrackEditor::Find(GetScene());
  if (!editor || !editor->IsOpen()) return;
  // Noted here so that OnFrame does not refresh a second time for a change already shown.
  shownRevision_ = editor->Revision();
  const std::size_t gates = editor->Draft().gates.size();
  const std::size_t selected = editor->Selected();
  std::string text = editor->Place()->placeName + ": " + std::to_string(gates) + (gates == 1 ? " gate" : " gates");
  if (selected > 0) {
    const PlaceData::Gate& g = editor->Draft().gates[selected - 1];
    text += ", gate " + std::to_string(selected) + " (" +
            std::string(PlaceData::Find(PlaceData::Gate::kKinds, g.kind).word) + ") selected";
  }
  // A notice replaces the whole line, the gate count included.
  if (!editor->Notice().empty()) text = editor->Notice();
  status->text = text;
  undoBtn->usable = editor->CanUndo();
  redoBtn->usable = editor->CanRedo();
}

void EditorPanel::OnFrame() {
  // Edit is for a pilot's own tracks only.
  const MainController* main = MainController::Instance();
  const Track* track = main ? main->SelectedTrack.Get() : nullptr;
  editTrackBtn->usable = track && !track->ownName.empty() && !track->IsPlug();
  // Runs before the check for an editor opened elsewhere; that one needs an open editor, so the
  // panel does not come back in the same frame.
  if (open_ && TrackEditor::Find(GetScene()) && !TrackEditor::Find(GetScene())->IsOpen()) Close();
  // Opened otherwise than with the buttons (a script's "editor new"): the panel comes up all the same.
  if (TrackEditor* editor = TrackEditor::Find(GetScene()); !open_ && editor && editor->IsOpen() && !editor->TestFlying()) {
    Show(*editor);
  }
  // A change made with the keys or the handles shows as one made with the buttons does.
  if (const TrackEditor* editor = TrackEditor::Find(GetScene()); open_ && editor && editor->Revision() != shownRevision_) {
    Refresh();
  }
}

std::size_t EditorPanel::Selected() const {
  const TrackEditor* editor = TrackEditor::Find(const_cast<EditorPanel*>(this)->GetScene());
  // No editor in the scene reads the same as no gate selected.
  return editor ? editor->Selected() : 0;
}
