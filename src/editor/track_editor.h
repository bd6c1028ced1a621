#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "content/place_data.h"
#include "platform/scene/component.h"
#include "platform/scene/ref.h"

class FlyPlace;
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

 protected:
  void OnDestroy() override;

 private:
  bool Check(std::size_t index, std::string& error) const;
  /// Keeps the track as it was for Undo, forgets what was undone, and draws the change.
  void Changed(content::PlaceData::Track before);
  /// Draws the track being edited in the place, and looks at it from above.
  void Redraw();
  void Clear();
  /// Adds the saved track to its place, or replaces the one of its name.
  void Publish();

  platform::Ref<FlyPlace> place_;
  content::PlaceData::Track draft_;
  std::string name_;
  std::vector<content::PlaceData::Track> undo_;
  std::vector<content::PlaceData::Track> redo_;
  platform::Ref<platform::SceneObject> drawn_;
  platform::Ref<platform::Camera> camera_;
};
