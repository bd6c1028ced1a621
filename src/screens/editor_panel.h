#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/ref.h"

class TrackEditor;
namespace platform {
class Button;
class InputField;
class Label;
class SceneObject;
}  // namespace platform

/// The track editor's controls, on the track list: "New track" and "Edit" (on a pilot's own
/// track) open the editor on the selected place, and while it is open the list gives way to the
/// editor's panel: a button per kind of gate (added ahead of the last one, or of the start), the
/// selected gate moved, raised, lowered and turned a step at a time, put earlier in the order or
/// deleted, undo and redo, a name and Save, and Back to the list (what is not saved is dropped).
/// The view shows the course from above, with the racing line through its gates in order.
class EditorPanel : public platform::Component {
 public:
  // Scene set-up.
  platform::Ref<platform::Button> newTrackBtn;
  platform::Ref<platform::Button> editTrackBtn;
  /// The panel shown while editing, and the track list's parts hidden meanwhile.
  platform::Ref<platform::SceneObject> panel;
  std::vector<platform::Ref<platform::SceneObject>> listParts;
  platform::Ref<platform::InputField> nameField;
  platform::Ref<platform::Label> status;
  /// One button per gate kind, in the order of the kinds; and the panel's other buttons.
  std::vector<platform::Ref<platform::Button>> kindButtons;
  platform::Ref<platform::Button> previousBtn, nextBtn, forwardBtn, backBtn, leftBtn, rightBtn, upBtn, downBtn,
      turnLeftBtn, turnRightBtn, earlierBtn, deleteBtn, undoBtn, redoBtn, saveBtn, closeBtn;
  /// Flies the track as it is now; Escape comes back.
  platform::Ref<platform::Button> testFlyBtn;
  /// The editor's keys and mouse, listed.
  platform::Ref<platform::Label> keysHelp;

  /// The gate the move buttons act on, from 1; 0 when the track has none.
  std::size_t Selected() const;

 protected:
  void OnStart() override;
  void OnFrame() override;

 private:
  void Open(bool edit);
  /// The panel in the list's place, for the editor just opened.
  void Show(TrackEditor& editor);
  void Close();
  /// Runs an editor action; its refusal, if any, shows in the status line.
  template <typename Action>
  void Do(Action action);
  void Nudge(float forward, float right, float up);
  void Refresh();

  bool open_ = false;
  unsigned shownRevision_ = 0;
  // What a done action has to say instead of the panel's usual line.
  std::string note_;
};
