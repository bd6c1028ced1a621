#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "content/place_data.h"
#include "platform/scene/component.h"
#include "platform/scene/ref.h"

class FlyPlace;
class MainController;
class Track;
namespace platform {
class Camera;
class SceneObject;
}  // namespace platform

/// The track editor: a pilot's own track of a place being made or changed. It keeps the track as
/// data (its kind, start and gates in the order they are flown), draws it in the place as it is
/// (every gate, and the racing line through them in order), undoes and redoes every change, and
/// saves it as a place-format file in the tracks folder beside the preference store, where the
/// track list finds it. Saving also adds the track to its place at once, after the shipped ones.
///
/// Every change is checked: a refusal says why and changes nothing.
class TrackEditor : public platform::Component {
 public:
  using Kind = content::PlaceData::Gate::Kind;

  /// The editor of the scene, if any.
  static TrackEditor* Find(platform::Scene& scene);

  /// The tracks folder; empty while the game keeps nothing on this machine (in memory).
  static std::filesystem::path Folder();

  bool IsOpen() const { return place_.Get() != nullptr; }
  FlyPlace* Place() const { return place_.Get(); }
  /// The track being edited: kind, start and gates in order.
  const content::PlaceData::Track& Draft() const { return draft_; }
  /// The pilot's name of the track being edited; empty for a new one not saved yet.
  const std::string& Name() const { return name_; }
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  /// How many changes there are to undo.
  std::size_t UndoDepth() const { return undo_.size(); }

  /// A new race in `place`, its start where the place's first track starts.
  bool New(FlyPlace& place, std::string& error);
  /// The pilot's own track `name` of `place`.
  bool Edit(FlyPlace& place, const std::string& name, std::string& error);
  /// Ends editing (what is not saved is dropped).
  void Close();

  /// A gate of `kind` at `position` (place coordinates), facing `heading` degrees, added last.
  bool AddGate(Kind kind, const platform::Vec3& position, float heading, std::string& error);
  /// Gate `index` (from 1, in the order flown) moved to `position`.
  bool MoveGate(std::size_t index, const platform::Vec3& position, std::string& error);
  /// Gate `index` turned to face `heading` degrees.
  bool TurnGate(std::size_t index, float heading, std::string& error);
  bool DeleteGate(std::size_t index, std::string& error);
  /// Gate `index` flown as the `to`-th instead.
  bool Reorder(std::size_t index, std::size_t to, std::string& error);
  bool SetStart(const platform::Vec3& position, float heading, std::string& error);
  /// A race, or a free flight (which keeps no gates).
  bool SetRace(bool race, std::string& error);
  bool Undo(std::string& error);
  bool Redo(std::string& error);
  /// Saves the track as `name` (which it is then edited as).
  bool Save(const std::string& name, std::string& error);

  /// The racing line: the start, then every gate's opening in order and back to the first.
  std::vector<platform::Vec3> RacingLine() const;

  /// The gate the handles, keys and move buttons act on, from 1; 0 while the track has none.
  std::size_t Selected() const { return selected_; }
  /// Selects gate `index` (held to the gates there are).
  void Select(std::size_t index);

  /// A drag of a handle: the gate changes as the pointer moves, and the whole drag is one change
  /// to undo. DragGate moves and turns gate `index` to the pose given (a flag or a pylon stays on
  /// the ground); EndDrag keeps the change, or drops it with `keep` false.
  bool BeginDrag(std::size_t index, std::string& error);
  bool DragGate(const platform::Vec3& position, float heading);
  void EndDrag(bool keep = true);
  bool Dragging() const { return dragBefore_.has_value(); }

  /// Flies the track as it is now, unsaved changes and all, from its start: a race with two gates
  /// or more, else a free flight. It is a practice run: no best time is kept. The editor keeps
  /// everything (gates, selection, camera, undo history) for the way back.
  bool TestFly(std::string& error);
  bool TestFlying() const { return testTrack_.Get() != nullptr; }
  /// Back from the test flight to the editor where it was; the drone is parked as on the menus.
  void EndTestFlight();
  /// The editor is what the player sees and works with: open, not test-flying, its screen shown.
  bool InView() const;

  /// The handles of the selected gate in world coordinates: where the arrows start, their unit
  /// directions (the place's x, y and z) and length, and the heading ring's radius about `origin`.
  struct Handles {
    platform::Vec3 origin;
    std::array<platform::Vec3, 3> axes;
    float length;
    float ringRadius;
  };
  std::optional<Handles> SelectedHandles() const;
  /// A point in place coordinates as a world point, and back.
  platform::Vec3 ToWorld(const platform::Vec3& placePoint) const;
  platform::Vec3 ToPlace(const platform::Vec3& worldPoint) const;

  /// The free camera (null while closed), and the box it stays in, in world coordinates.
  platform::Camera* ViewCamera() const { return camera_.Get(); }
  platform::Vec3 BoundsLow() const { return boundsLow_; }
  platform::Vec3 BoundsHigh() const { return boundsHigh_; }
  /// Puts the camera over the whole course, behind its start, looking down at it.
  void FrameCourse();
  /// Counts the times the camera was placed anew (on every opening), for whoever moves it.
  unsigned CameraPlacings() const { return cameraPlacings_; }
  /// Raised with every change drawn (a gate, the selection), for the panel to show.
  unsigned Revision() const { return revision_; }
  /// What the editor last had to say about a key or a drag it refused; shown by the panel.
  const std::string& Notice() const { return notice_; }
  void SetNotice(std::string text) {
    notice_ = std::move(text);
    ++revision_;
  }

  /// The name a test flight's track is listed under while flown; no saved track can have it.
  static constexpr const char* kTestFlightName = "(test flight)";

 protected:
  void OnDestroy() override;
  void OnFrame() override;

 private:
  bool Check(std::size_t index, std::string& error) const;
  /// Keeps the track as it was for Undo, forgets what was undone, and draws the change.
  void Changed(content::PlaceData::Track before);
  /// Draws the track being edited in the place, and looks at it from above.
  void Redraw();
  void Clear();
  /// Adds the saved track to its place, or replaces the one of its name.
  void Publish();
  /// Makes the free camera if there is none, over the course and looking down at it; and works
  /// out the box it stays in.
  void PlaceCamera();
  /// Draws the move and turn handles on the selected gate.
  void DrawHandles(platform::SceneObject& content);

  platform::Ref<FlyPlace> place_;
  content::PlaceData::Track draft_;
  std::string name_;
  std::vector<content::PlaceData::Track> undo_;
  std::vector<content::PlaceData::Track> redo_;
  platform::Ref<platform::SceneObject> drawn_;
  platform::Ref<platform::Camera> camera_;
  std::size_t selected_ = 0;
  unsigned cameraPlacings_ = 0;
  unsigned revision_ = 0;
  std::string notice_;
  std::optional<content::PlaceData::Track> dragBefore_;
  std::size_t dragIndex_ = 0;
  platform::Ref<Track> testTrack_;
  platform::Ref<Track> trackBefore_;
  platform::Vec3 boundsLow_{-kBoundsReach}, boundsHigh_{kBoundsReach};
  static constexpr float kBoundsReach = 2000;
};
