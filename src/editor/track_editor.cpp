/*
 * Holds a race track being laid out by hand inside a flying place, as a draft that is drawn,
 * edited, saved and test-flown. New or Edit opens the draft after closing any earlier one. The
 * edit methods then check their input, copy the whole draft, change it and hand the copy to
 * Changed, which files it for undo and redraws. Redraw rebuilds the gates, racing line and handles
 * from the draft, so the scene objects never hold state of their own. Positions in the draft are
 * in the place's frame, and gates are numbered from 1, with a selection of 0 meaning none.
 */
#include "editor/track_editor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "content/own_tracks.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "content/place_builder.h"
#include "content/place_loader.h"
#include "platform/io/preferences.h"
#include "platform/io/saved_file.h"
#include "platform/scene/camera.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/shape.h"
#include "world/fly_place.h"
#include "world/gate.h"
#include "world/track.h"

using content::PlaceData;
using platform::Vec3;
namespace math = platform::math;

namespace {

// The handles: arrows this long along the three axes, a ring of this radius for the heading.
constexpr float kHandleLength = 4.5f;
// Wider than the arrows reach: a tip box is 0.6 across and centred at 4.5, so it ends at 4.8,
// inside the ring, and the handles do not overlap there.
constexpr float kRingRadius = 5.5f;
constexpr int kRingPieces = 32;

// Room for any course and a good deal of trying: the oldest change is forgotten past it.
constexpr std::size_t kMaxUndo = 500;
// A course stays within its place: a gate or start further out than this is a slip of the hand.
constexpr float kMaxReach = 2000;
constexpr std::size_t kMaxGates = 100;

/// A new gate of `kind` as the editor places it: sizes a beginner's course would have.
PlaceData::Gate NewGate(TrackEditor::Kind kind, const Vec3& position, float heading) {
  using Kind = TrackEditor::Kind;
  PlaceData::Gate g;
  g.kind = kind;
  // To a centimetre: what the pilot placed, not the sums of a few turns.
  g.pose.position = glm::round(position * 100.0f) / 100.0f;
  g.pose.rotation = {0, heading, 0};
  g.width = 3.5f;
  g.height = 2.6f;
  g.thickness = 0.22f;
  // The sizes set above are the ones an Upright keeps; the other kinds override just what differs.
  // An Arch, for instance, stays 3.5 wide and grows from 2.6 to 3.5 high.
  switch (kind) {
    case Kind::Arch: g.height = 3.5f; break;
    case Kind::Dive: g.height = 3.5f; break;
    case Kind::Ladder:
      g.openings = 3;
      g.opening = 2;
      g.height = 2.0f;
      break;
    case Kind::Flag:
      g.height = 4;
      g.width = 0.6f;
      g.posts = false;
      g.pose.position.y = 0;
      break;
    case Kind::Pylon:
      g.height = 5;
      g.width = 0.6f;
      g.posts = false;
      // Grounded like the flag: a pylon asked for at a height of 3 is put at 0. MoveGate and
      // DragGate apply the same rule, so all three must change together.
      g.pose.position.y = 0;
      break;
    case Kind::StartFinish: g.width = 4.5f; g.height = 3; break;
    case Kind::Upright: break;
  }
  return g;
}

// The limit is tested on each axis by itself, so the allowed region is a cube and not a sphere. A
// coordinate that is not a number fails its comparison and is refused as well.
bool Within(const Vec3& p) { return std::abs(p.x) <= kMaxReach && std::abs(p.y) <= kMaxReach && std::abs(p.z) <= kMaxReach; }

/// The world centre of a gate's opening as drawn (its hole), else its position.
Vec3 OpeningOf(const platform::SceneObject& gates, std::size_t i, const Vec3& fallback) {
  // The drawn gates may be fewer than the draft's, so an index past them falls back to the
  // caller's point instead of reading a child that is not there.
  if (i >= gates.ChildCount()) return fallback;
  const platform::SceneObject& object = gates.Child(i);
  if (const Gate* gate = object.Get<Gate>()) return gate->OpeningCentre();
  return object.Position();
}

}  // namespace

TrackEditor* TrackEditor::Find(platform::Scene& scene) { return scene.FindComponent<TrackEditor>(true); }

// The folder for the player's own tracks lies beside the preferences file. When the preferences
// live in memory there is no such file, and the empty path tells Edit and Save to refuse.
std::filesystem::path TrackEditor::Folder() {
  platform::Preferences& store = platform::Preferences::Current();
  if (store.IsInMemory()) return {};
  return content::OwnTracks::FolderOf(store.File().parent_path());
}

bool TrackEditor::New(FlyPlace& place, std::string& error) {
  // Must come before the draft is replaced: closing cancels a drag by putting the old draft back,
  // which would otherwise overwrite the new one.
  Close();
  draft_ = PlaceData::Track{};
  // A circuit from the outset, because AddGate refuses to place gates in a free flight.
  draft_.kind = PlaceData::Track::Kind::Circuit;
  draft_.number = "new";
  PlaceData::Pose start;
  start.position = {0, 1, 0};
  // Borrows the start of the first listed track that has one, so a new course begins where the
  // place is already flown from. If none has, the start stays at 0, 1, 0 with heading 0.
  for (Track* track : place.Tracks) {
    if (!track->HasStartPosition()) continue;
    const platform::SceneObject* content = place.Object().FindChild("Content");
    const Vec3 origin = content ? content->Position() : Vec3(0, 0, 0);
    start.position = track->StartPosition().Position() - origin;
    // Just the heading is kept; any pitch or roll of the borrowed start is dropped.
    start.rotation = {0, math::EulerAngles(track->StartPosition().Rotation()).y, 0};
    break;
  }
  draft_.start = start;
  name_.clear();
  place_ = place;
  error.clear();
  selected_ = 0;
  PlaceCamera();
  Redraw();
  return true;
}

// Reads and checks the file completely before closing the current draft, so a failed call leaves
// the open track, its undo history and its drawing as they were.
bool TrackEditor::Edit(FlyPlace& place, const std::string& name, std::string& error) {
  const std::filesystem::path folder = Folder();
  if (folder.empty()) {
    error = "this run keeps nothing on this machine: there are no tracks of your own to edit";
    return false;
  }
  std::string readError;
  const auto bytes = platform::SavedFile::Read(content::OwnTracks::FileOf(folder, name), content::OwnTracks::kMaxFileBytes, readError);
  if (!content::TrackNameFault(name).empty() || !bytes) {
    error = "there is no track of your own named \"" + name + "\"";
    return false;
  }
  content::TrackFileResult read = content::ParseTrackFile(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), name + ".json");
  if (!read.Ok()) {
    error = read.error;
    return false;
  }
  // Gate positions are relative to their place, so a course laid out in another place would make
  // no sense here.
  if (read.place != place.placeName) {
    error = "\"" + name + "\" is a track of " + read.place + ", not of " + place.placeName;
    return false;
  }
  Close();
  draft_ = std::move(read.track);
  name_ = name;
  place_ = place;
  selected_ = draft_.gates.empty() ? 0 : 1;
  // Runs before Redraw, while nothing is drawn yet, so the camera is framed on the gates'
  // positions and not on the centres of their openings.
  PlaceCamera();
  Redraw();
  return true;
}

// The order matters: the test flight and the drag are ended while the place is still known, since
// cancelling a drag may redraw into it, and Clear then removes whatever that drew. Dropping both
// histories last keeps Undo and Redo from acting on a closed track.
void TrackEditor::Close() {
  EndTestFlight();
  EndDrag(false);
  Clear();
  place_ = nullptr;
  undo_.clear();
  redo_.clear();
}

void TrackEditor::OnDestroy() { Clear(); }

// Shared guard for the methods that take a gate number. Numbers run from 1 to the gate count, so 0
// is refused and callers can subtract 1 to index the vector without wrapping round.
bool TrackEditor::Check(std::size_t index, std::string& error) const {
  if (!IsOpen()) {
    error = "the track editor is not open";
    return false;
  }
  if (index < 1 || index > draft_.gates.size()) {
    error = draft_.gates.empty() ? "the track has no gates yet"
                                 : "there is no gate " + std::to_string(index) + ": the gates are 1 to " +
                                       std::to_string(draft_.gates.size());
    return false;
  }
  return true;
}

bool TrackEditor::AddGate(Kind kind, const Vec3& position, float heading, std::string& error) {
  if (!IsOpen()) {
    error = "the track editor is not open";
    return false;
  }
  if (draft_.kind != PlaceData::Track::Kind::Circuit) {
    error = "a free flight has no gates: make it a race first";
    return false;
  }
  if (!Within(position)) {
    error = "a gate stays within the place (" + std::to_string(static_cast<int>(kMaxReach)) + " each way)";
    return false;
  }
  if (draft_.gates.size() >= kMaxGates) {
    error = "a track has at most " + std::to_string(kMaxGates) + " gates";
    return false;
  }
  PlaceData::Track before = draft_;
  draft_.gates.push_back(NewGate(kind, position, heading));
  // The new gate is the last one, and since selections count from 1 the new size is its number.
  selected_ = draft_.gates.size();
  Changed(std::move(before));
  return true;
}

bool TrackEditor::MoveGate(std::size_t index, const Vec3& position, std::string& error) {
  if (!Check(index, error)) return false;
  if (!Within(position)) {
    error = "a gate stays within the place";
    return false;
  }
  // Taken before the edit, as the copy is what Undo will bring back. The reference below points
  // into the draft itself, not into this copy.
  PlaceData::Track before = draft_;
  PlaceData::Gate& g = draft_.gates[index - 1];
  g.pose.position = position;
  // A flag or a pylon stands on the ground.
  if (g.kind == Kind::Flag || g.kind == Kind::Pylon) g.pose.position.y = 0;
  Changed(std::move(before));
  return true;
}

bool TrackEditor::TurnGate(std::size_t index, float heading, std::string& error) {
  if (!Check(index, error)) return false;
  PlaceData::Track before = draft_;
  // Brings any finite heading into 0 up to but not including 360. The inner remainder keeps the
  // sign, so -90 stays -90, becomes 270 after the addition and stays 270; 450 gives 90, then 450,
  // then 90 again.
  draft_.gates[index - 1].pose.rotation.y = std::fmod(std::fmod(heading, 360.0f) + 360.0f, 360.0f);
  Changed(std::move(before));
  return true;
}

bool TrackEditor::DeleteGate(std::size_t index, std::string& error) {
  if (!Check(index, error)) return false;
  PlaceData::Track before = draft_;
  draft_.gates.erase(draft_.gates.begin() + static_cast<std::ptrdiff_t>(index - 1));
  // Keeps the selection on an existing gate: with gate 4 of 4 selected, deleting one leaves 3
  // selected, and deleting the last remaining gate gives 0.
  selected_ = std::min(selected_, draft_.gates.size());
  Changed(std::move(before));
  return true;
}

bool TrackEditor::Reorder(std::size_t index, std::size_t to, std::string& error) {
  if (!Check(index, error) || !Check(to, error)) return false;
  PlaceData::Track before = draft_;
  PlaceData::Gate gate = draft_.gates[index - 1];
  draft_.gates.erase(draft_.gates.begin() + static_cast<std::ptrdiff_t>(index - 1));
  // The target counts places in the finished order. Moving gate 2 to 4 in A B C D first leaves A C
  // D, then inserts at offset 3, the end, giving A C D B. Since one gate was just removed, that
  // offset can be at most the new size, which insert accepts.
  draft_.gates.insert(draft_.gates.begin() + static_cast<std::ptrdiff_t>(to - 1), gate);
  Changed(std::move(before));
  return true;
}

bool TrackEditor::SetStart(const Vec3& position, float heading, std::string& error) {
  if (!IsOpen()) {
    error = "the track editor is not open";
    return false;
  }
  if (!Within(position)) {
    error = "the start stays within the place";
    return false;
  }
  PlaceData::Track before = draft_;
  draft_.start = PlaceData::Pose{position, {0, heading, 0}};
  Changed(std::move(before));
  return true;
}

bool TrackEditor::SetRace(bool race, std::string& error) {
  if (!IsOpen()) {
    error = "the track editor is not open";
    return false;
  }
  PlaceData::Track before = draft_;
  draft_.kind = race ? PlaceData::Track::Kind::Circuit : PlaceData::Track::Kind::Free;
  // A free flight carries no gates, so they go here. The copy taken above still has them, and Undo
  // brings them back.
  if (!race) draft_.gates.clear();
  Changed(std::move(before));
  return true;
}

// Swaps whole drafts: the current one goes to the redo stack and the newest undo entry takes its
// place. No check that the editor is open is needed, because Close empties both stacks.
bool TrackEditor::Undo(std::string& error) {
  if (undo_.empty()) {
    error = "nothing to undo";
    return false;
  }
  redo_.push_back(std::move(draft_));
  draft_ = std::move(undo_.back());
  undo_.pop_back();
  // Fits the selection to the restored draft. With 5 selected and 3 gates restored it becomes 3;
  // with 0 selected and gates present it becomes 1; with no gates it is 0.
  selected_ = std::min(std::max<std::size_t>(selected_, draft_.gates.empty() ? 0 : 1), draft_.gates.size());
  Redraw();
  return true;
}

bool TrackEditor::Redo(std::string& error) {
  if (redo_.empty()) {
    error = "nothing to redo";
    return false;
  }
  undo_.push_back(std::move(draft_));
  draft_ = std::move(redo_.back());
  redo_.pop_back();
  selected_ = std::min(std::max<std::size_t>(selected_, draft_.gates.empty() ? 0 : 1), draft_.gates.size());
  Redraw();
  return true;
}

// Takes any number: one past the end selects the last gate, and 0 selects the first when there is
// one. It redraws because the handles belong to the selected gate.
void TrackEditor::Select(std::size_t index) {
  selected_ = std::min(index, draft_.gates.size());
  if (selected_ == 0 && !draft_.gates.empty()) selected_ = 1;
  Redraw();
}

// Starts a drag by keeping a copy of the draft. DragGate then changes the draft freely as the
// pointer moves, and EndDrag turns the whole movement into one undo step or takes it back.
bool TrackEditor::BeginDrag(std::size_t index, std::string& error) {
  if (!Check(index, error)) return false;
  if (TestFlying()) {
    error = "the track is being test-flown";
    return false;
  }
  // There is room for one saved draft, so a drag still under way has to be settled before its copy
  // is replaced.
  EndDrag();
  dragBefore_ = draft_;
  dragIndex_ = index;
  return true;
}

bool TrackEditor::DragGate(const Vec3& position, float heading) {
  // A position out of reach is refused without ending the drag: the gate waits at its last good
  // place until a later position is within the limit.
  if (!dragBefore_ || dragIndex_ < 1 || dragIndex_ > draft_.gates.size() || !Within(position)) return false;
  PlaceData::Gate& g = draft_.gates[dragIndex_ - 1];
  g.pose.position = glm::round(position * 100.0f) / 100.0f;
  if (g.kind == Kind::Flag || g.kind == Kind::Pylon) g.pose.position.y = 0;
  g.pose.rotation.y = std::fmod(std::fmod(heading, 360.0f) + 360.0f, 360.0f);
  Redraw();
  return true;
}

// Compares the dragged gate's pose before and after. A changed pose is either filed for undo or
// reverted, according to keep; an unchanged one adds no undo step and leaves the redo stack alone.
void TrackEditor::EndDrag(bool keep) {
  if (!dragBefore_) return;
  PlaceData::Track before = std::move(*dragBefore_);
  // Moving out of an optional leaves it engaged, so it is reset explicitly; otherwise the drag
  // would still count as under way.
  dragBefore_.reset();
  // The conditional mixes an element with a temporary, so it yields a copy whose life the
  // reference extends. Moving the saved draft away further down therefore does not disturb the
  // comparison.
  const auto& was = before.gates.size() >= dragIndex_ && dragIndex_ > 0 ? before.gates[dragIndex_ - 1].pose : PlaceData::Pose{};
  const auto& now = draft_.gates.size() >= dragIndex_ && dragIndex_ > 0 ? draft_.gates[dragIndex_ - 1].pose : PlaceData::Pose{};
  const bool moved = was.position != now.position || was.rotation != now.rotation;
  if (keep && moved) {
    Changed(std::move(before));
  } else if (moved) {
    draft_ = std::move(before);
    Redraw();
  }
}

// The common end of every edit, called with the draft as it was and after the new one is in place.
// A fresh edit drops the redo stack, since those drafts followed from a state that has been left.
void TrackEditor::Changed(PlaceData::Track before) {
  undo_.push_back(std::move(before));
  if (undo_.size() > kMaxUndo) undo_.erase(undo_.begin());
  redo_.clear();
  Redraw();
}

// Nothing about the draft changes until the file is written: a refused name or a failed write
// leaves its old name and the place's track list untouched.
bool TrackEditor::Save(const std::string& name, std::string& error) {
  if (!IsOpen()) {
    error = "the track editor is not open";
    return false;
  }
  const std::filesystem::path folder = Folder();
  if (folder.empty()) {
    error = "this run keeps nothing on this machine: the track cannot be saved";
    return false;
  }
  // The place's shipped tracks, by the names they are listed under.
  PlaceData place;
  place.name = place_->placeName;
  for (Track* track : place_->Tracks) {
    // The player's own tracks are passed over, because saving under the name of one of them is how
    // it is replaced.
    if (!track->ownName.empty()) continue;
    if (track->TrackName() == name) {
      error = "\"" + name + "\" is the name of a track of " + place.name + " already";
      return false;
    }
  }
  if (std::string why = content::OwnTracks::SaveFault(place, name, draft_); !why.empty()) {
    error = why;
    return false;
  }
  if (!content::OwnTracks::Save(folder, place.name, name, draft_, error)) return false;
  name_ = name;
  draft_.number = name;
  draft_.ownName = name;
  Publish();
  return true;
}

// Brings the place's track list in line with the file just saved, so the track can be chosen
// without loading the place again. A track of the same own name is replaced in its slot, keeping
// the list's order; a new one goes to the end.
void TrackEditor::Publish() {
  platform::SceneObject* content = place_->Object().FindChild("Content");
  if (!content) return;
  std::vector<Track*>& tracks = place_->Tracks;
  const auto old = std::find_if(tracks.begin(), tracks.end(), [this](Track* t) { return t->ownName == name_; });
  PlaceData::Track saved = draft_;
  saved.ownName = name_;
  saved.number = name_;
  platform::SceneObject& object = content::BuildTrackObject(*content, saved);
  Track* track = object.Get<Track>();
  if (old != tracks.end()) {
    // The old object is destroyed while the list still points to it; the slot is overwritten
    // straight afterwards.
    GetScene().Destroy((*old)->Object());
    *old = track;
  } else {
    tracks.push_back(track);
  }
  track->Initialization();
}

// Lists the points the course is flown through, in world coordinates: the start if there is one,
// then each gate. Drawn gates give the centre of their opening, so Redraw sets the drawn object
// before it asks for the line.
std::vector<Vec3> TrackEditor::RacingLine() const {
  std::vector<Vec3> line;
  if (!IsOpen()) return line;
  const platform::SceneObject* content = place_->Object().FindChild("Content");
  const Vec3 origin = content ? content->Position() : Vec3(0, 0, 0);
  if (draft_.start) line.push_back(origin + draft_.start->position);
  const platform::SceneObject* gates = drawn_ ? drawn_->FindChild("Gates") : nullptr;
  for (std::size_t i = 0; i < draft_.gates.size(); ++i) {
    const Vec3 at = origin + draft_.gates[i].pose.position;
    line.push_back(gates ? OpeningOf(*gates, i, at) : at);
  }
  // Closes the lap at the first gate, not at the start. With a start and two gates the line is
  // start, 1, 2, 1; without a start it is 1, 2, 1. A single gate gets no closing piece.
  if (draft_.gates.size() > 1) line.push_back(line[draft_.start ? 1 : 0]);
  return line;
}

void TrackEditor::Clear() {
  if (drawn_) GetScene().Destroy(*drawn_);
  drawn_ = nullptr;
  if (camera_) GetScene().Destroy(camera_->Object());
  camera_ = nullptr;
}

// Throws away the drawn object with its line and handles and builds them again from the draft. The
// revision goes up even when there is no place to draw in, and any notice is cleared with each
// redraw.
void TrackEditor::Redraw() {
  ++revision_;
  notice_.clear();
  if (drawn_) GetScene().Destroy(*drawn_);
  drawn_ = nullptr;
  if (!place_) return;
  platform::SceneObject* content = place_->Object().FindChild("Content");
  if (!content) return;
  // Drawn as a race, so that its gates show; it is never started (nothing initialises it).
  PlaceData::Track shown = draft_;
  shown.kind = PlaceData::Track::Kind::Circuit;
  shown.number = "editing";
  shown.ownName.clear();
  platform::SceneObject& object = content::BuildTrackObject(*content, shown);
  object.SetName("Track being edited");
  drawn_ = object;

  // The racing line: a thin bright bar from the start through every opening in order.
  const std::vector<Vec3> line = RacingLine();
  // The line is in world coordinates while the drawn track hangs under the content object, so each
  // end is taken back into the content's frame before the pieces are placed.
  const platform::Quat toContent = glm::inverse(content->Rotation());
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const Vec3 a = toContent * (line[i] - content->Position()), b = toContent * (line[i + 1] - content->Position());
    const float length = glm::length(b - a);
    // Two points that nearly coincide have no usable direction, and the division by the length
    // further down needs one that is not zero.
    if (length < 0.01f) continue;
    platform::SceneObject& piece = object.AddChild("RacingLine");
    piece.SetLocalPosition(0.5f * (a + b) - object.LocalPosition());
    const Vec3 d = (b - a) / length;
    // The bar's long side is its z axis, so heading and pitch turn z towards the next point. A
    // direction of 1, 0, 0 gives heading 90 and pitch 0; straight up gives pitch -90, as positive
    // pitch looks down.
    const float heading = std::atan2(d.x, d.z) * math::kRadToDeg;
    const float pitch = -std::asin(std::clamp(d.y, -1.0f, 1.0f)) * math::kRadToDeg;
    piece.SetLocalEulerAngles({pitch, heading, 0});
    piece.Add<platform::Shape>(platform::Shape::Kind::Box, Vec3(0.08f, 0.08f, length), platform::Color{1, 0.95f, 0.2f, 1})
        .unlit = true;
  }

  DrawHandles(*content);
  // A redraw during a test flight makes a new, visible object; it is hidden again so that it does
  // not stand over the course being flown.
  if (TestFlying()) object.SetShown(false);
}

Vec3 TrackEditor::ToWorld(const Vec3& placePoint) const {
  const platform::SceneObject* content = place_ ? place_->Object().FindChild("Content") : nullptr;
  return content ? content->Position() + content->Rotation() * placePoint : placePoint;
}

// The inverse of ToWorld: it takes the offset off first and then undoes the rotation. The order
// cannot be swapped, since ToWorld rotates before it adds.
Vec3 TrackEditor::ToPlace(const Vec3& worldPoint) const {
  const platform::SceneObject* content = place_ ? place_->Object().FindChild("Content") : nullptr;
  return content ? glm::inverse(content->Rotation()) * (worldPoint - content->Position()) : worldPoint;
}

// Works out where the selected gate's handles stand, in world coordinates, with axes that follow
// the place's rotation. The range check also covers a selection left beyond the gates, as after
// SetRace has emptied them.
std::optional<TrackEditor::Handles> TrackEditor::SelectedHandles() const {
  if (!IsOpen() || selected_ < 1 || selected_ > draft_.gates.size()) return std::nullopt;
  const PlaceData::Gate& g = draft_.gates[selected_ - 1];
  Vec3 at = g.pose.position;
  // A flag or a pylon stands on the ground: its handles stand above it, where they can be seen.
  if (g.kind == Kind::Flag || g.kind == Kind::Pylon) at.y += 2;
  const platform::SceneObject* content = place_->Object().FindChild("Content");
  const platform::Quat turn = content ? content->Rotation() : math::Identity();
  return Handles{ToWorld(at), {turn * Vec3(1, 0, 0), turn * Vec3(0, 1, 0), turn * Vec3(0, 0, 1)}, kHandleLength,
                 kRingRadius};
}

void TrackEditor::DrawHandles(platform::SceneObject& content) {
  const std::optional<Handles> handles = SelectedHandles();
  if (!handles || !drawn_) return;
  // A child of the drawn track, so the handles are destroyed with it at the next redraw and need
  // no clearing of their own.
  platform::SceneObject& root = drawn_->AddChild("Handles");
  // In the place's frame: the arrows are its axes.
  root.SetPosition(handles->origin);
  root.SetRotation(content.Rotation());
  const platform::Color colours[] = {{0.95f, 0.2f, 0.2f, 1}, {0.25f, 0.9f, 0.3f, 1}, {0.25f, 0.5f, 1, 1}};
  const char* names[] = {"HandleX", "HandleY", "HandleZ"};
  const bool grounded = [&] {
    const PlaceData::Gate& g = draft_.gates[selected_ - 1];
    return g.kind == Kind::Flag || g.kind == Kind::Pylon;
  }();
  for (int axis = 0; axis < 3; ++axis) {
    // A flag or a pylon stays on the ground: it has no up arrow.
    if (axis == 1 && grounded) continue;
    Vec3 along(0);
    along[axis] = 1;
    platform::SceneObject& arrow = root.AddChild(names[axis]);
    Vec3 shaft(0.16f);
    shaft[axis] = kHandleLength;
    arrow.AddChild("Shaft").Add<platform::Shape>(platform::Shape::Kind::Box, shaft, colours[axis]).unlit = true;
    // The box is centred on its object, so half the length along the axis makes the shaft run from
    // the handles' origin to the tip.
    arrow.Child(0).SetLocalPosition(along * (0.5f * kHandleLength));
    platform::SceneObject& tip = arrow.AddChild("Tip");
    tip.SetLocalPosition(along * kHandleLength);
    tip.Add<platform::Shape>(platform::Shape::Kind::Box, Vec3(0.6f), colours[axis]).unlit = true;
  }
  platform::SceneObject& ring = root.AddChild("HandleTurn");
  // The arc each piece covers: 2 pi times 5.5 over 32 is about 1.08. Pieces are drawn 5 percent
  // longer, about 1.13, so that no gaps show between them.
  const float piece = 2 * std::numbers::pi_v<float> * kRingRadius / kRingPieces;
  for (int i = 0; i < kRingPieces; ++i) {
    const float a = (static_cast<float>(i) + 0.5f) * 2 * std::numbers::pi_v<float> / kRingPieces;
    platform::SceneObject& bit = ring.AddChild("Ring");
    bit.SetLocalPosition({kRingRadius * std::sin(a), 0, kRingRadius * std::cos(a)});
    // At angle a the piece sits at sin a, cos a; a quarter turn more points its long z side along
    // the ring instead of outwards.
    bit.SetLocalEulerAngles({0, a * math::kRadToDeg + 90, 0});
    bit.Add<platform::Shape>(platform::Shape::Kind::Box, Vec3(0.1f, 0.1f, piece * 1.05f), platform::Color{1, 0.85f, 0.1f, 1})
        .unlit = true;
  }
}

// Works out the box the camera may move in, then frames the course. It walks every shape under the
// content, joins the ground shapes into one extent and collects the boxes, which can be judged as
// roofs only once the full ground is known.
void TrackEditor::PlaceCamera() {
  platform::SceneObject* content = place_ ? place_->Object().FindChild("Content") : nullptr;
  if (!content) return;
  if (!camera_) {
    platform::SceneObject& cameraObject = GetScene().Create("EditorCamera");
    camera_ = cameraObject.Add<platform::Camera>();
    camera_->SetHorizontalFieldOfView(90);
  }
  // The box the camera keeps to: over the place's ground, as high as a tall crane and then some;
  // in a hall, under its roof and inside the walls that hold it up.
  Vec3 low(-200, 0, -200), high(200, 0, 200);
  bool ground = false;
  struct Slab {
    Vec3 low, high;
  };
  std::vector<Slab> boxes;
  std::vector<const platform::SceneObject*> open{content};
  while (!open.empty()) {
    const platform::SceneObject* at = open.back();
    open.pop_back();
    for (std::size_t i = 0; i < at->ChildCount(); ++i) open.push_back(&at->Child(i));
    const platform::Shape* shape = at->Get<platform::Shape>();
    if (!shape) continue;
    const Vec3 half = 0.5f * shape->size * at->WorldScale();
    const Vec3 centre = at->Position();
    if (shape->kind == platform::Shape::Kind::Box) boxes.push_back({centre - half, centre + half});
    if (shape->kind != platform::Shape::Kind::Ground) continue;
    const Vec3 lo = centre - Vec3(half.x, 0, half.z), hi = centre + Vec3(half.x, 0, half.z);
    // The first ground shape replaces the default of 200 each way; later ones widen the extent.
    low = ground ? glm::min(low, lo) : lo;
    high = ground ? glm::max(high, hi) : hi;
    ground = true;
  }
  const float floor = content->Position().y;
  float ceiling = floor + 120;
  for (const Slab& box : boxes) {
    // A roof: a slab over nearly all of the ground, well above it.
    const bool covers = box.high.x - box.low.x >= 0.8f * (high.x - low.x) && box.high.z - box.low.z >= 0.8f * (high.z - low.z);
    // With ground of 100 by 60, a roof must span at least 80 by 48, have its underside 2 or more
    // above the floor and be no thicker than 5. An underside at 8 sets the ceiling at 7.5.
    if (!covers || box.low.y < floor + 2 || box.high.y - box.low.y > 5) continue;
    ceiling = std::min(ceiling, box.low.y - 0.5f);
    constexpr float kWall = 1.5f;
    low = glm::max(low, Vec3(box.low.x + kWall, 0, box.low.z + kWall));
    high = glm::min(high, Vec3(box.high.x - kWall, 0, box.high.z - kWall));
  }
  // Heights come from the floor and ceiling alone; the y parts of low and high were never
  // meaningful. The reach limit then caps each side.
  boundsLow_ = glm::max(Vec3(low.x, floor + 0.5f, low.z), Vec3(-kBoundsReach));
  boundsHigh_ = glm::min(Vec3(high.x, std::max(ceiling, floor + 1.0f), high.z), Vec3(kBoundsReach));
  FrameCourse();
}

void TrackEditor::FrameCourse() {
  platform::SceneObject* content = place_ ? place_->Object().FindChild("Content") : nullptr;
  if (!content || !camera_) return;
  // Over the course, looking down at it from behind the start: the way it is flown, with the
  // course a little right of the middle, clear of the editor's panel.
  const std::vector<Vec3> line = RacingLine();
  Vec3 lo(1e9f), hi(-1e9f);
  for (const Vec3& p : line) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  if (line.empty()) lo = hi = content->Position();
  const Vec3 centre = 0.5f * (lo + hi);
  // At least 20, so that a lone start or a very small course does not pull the camera right up to
  // it.
  const float span = std::max({hi.x - lo.x, hi.z - lo.z, 20.0f});
  float heading = draft_.start ? draft_.start->rotation.y : 0.0f;
  // With two gates or more the view runs from the start towards the middle of the course,
  // whichever way the start faces. Within 1 of the middle that direction means little, so the
  // start's heading stands.
  if (draft_.start && draft_.gates.size() >= 2) {
    const Vec3 toCentre = centre - ToWorld(draft_.start->position);
    if (std::hypot(toCentre.x, toCentre.z) > 1) heading = std::atan2(toCentre.x, toCentre.z) * math::kRadToDeg;
  }
  const float a = heading * math::kDegToRad;
  const Vec3 ahead(std::sin(a), 0, std::cos(a)), right(std::cos(a), 0, -std::sin(a));
  // Far enough back that the whole course shows beside the panel, looking down at its middle.
  const float back = 0.95f * span, up = 0.65f * span;
  // For a span of 100 the camera goes 95 back, 65 up and 15 to the left, which puts the course to
  // the right in the picture. The clamp may then pull it nearer or lower.
  const Vec3 at = glm::clamp(centre - back * ahead - 0.15f * span * right + Vec3(0, up, 0), boundsLow_, boundsHigh_);
  camera_->Object().SetPosition(at);
  // Down at the middle of the course from where the camera is (under a roof it stands lower than
  // asked), along the start's heading, so the course shows right of the middle.
  const Vec3 toMiddle = centre - at;
  // The clamp can leave the camera level with the middle or beyond it. The floor of 0.5 keeps the
  // distance positive, so the angle below stays under 90. Unclamped, a span of 100 gives 65 down
  // over 95 along, about 34 degrees.
  const float along = std::max(glm::dot(toMiddle, ahead), 0.5f);
  const float turn = heading;
  const float down = std::atan2(-toMiddle.y, along) * math::kRadToDeg;
  // Still looking down enough to see the floor it is laid on.
  camera_->Object().SetRotation(math::Euler(std::clamp(down, 25.0f, 89.0f), turn, 0));
  // Counts the placings, so that a view holding its own heading and pitch can tell a new pose has
  // been set and read it again.
  ++cameraPlacings_;
}

bool TrackEditor::InView() const {
  if (!IsOpen() || TestFlying()) return false;
  const MainController* main = MainController::Instance();
  const ScreenController* screens = main ? main->screenController.Get() : nullptr;
  // The current screen is tested for null first, as two null pointers would compare equal and pass
  // for the track list.
  return screens && screens->Current() && screens->Current() == screens->selectRacingTrack.Get();
}

// Flies a separate track built from a copy of the draft, so nothing done in flight reaches the
// draft. The game is started last, once the track is initialised and selected and the editor's
// drawing and camera are hidden.
bool TrackEditor::TestFly(std::string& error) {
  if (!IsOpen()) {
    error = "the track editor is not open";
    return false;
  }
  if (TestFlying()) {
    error = "the track is being test-flown already";
    return false;
  }
  MainController* main = MainController::Instance();
  platform::SceneObject* content = place_->Object().FindChild("Content");
  if (!main || !main->screenController || !content) {
    error = "there is no game to fly the track in";
    return false;
  }
  if (!draft_.start) {
    error = "the track has no start: set one first";
    return false;
  }
  EndDrag();
  // The track as it is now, flown from its start: a race with two gates or more, else free flight.
  PlaceData::Track flown = draft_;
  // A circuit with a single gate is flown as free flight, and its gate is left out of the flown
  // copy.
  const bool race = draft_.kind == PlaceData::Track::Kind::Circuit && draft_.gates.size() >= 2;
  flown.kind = race ? PlaceData::Track::Kind::Circuit : PlaceData::Track::Kind::Free;
  if (!race) flown.gates.clear();
  flown.number = "test";
  flown.ownName = kTestFlightName;
  flown.brokenFile.clear();
  flown.brokenFault.clear();
  platform::SceneObject& object = content::BuildTrackObject(*content, flown);
  object.SetName("Test flight");
  Track* track = object.Get<Track>();
  if (!track) {
    GetScene().Destroy(object);
    error = "the track cannot be flown";
    return false;
  }
  track->practice = true;
  track->Initialization();
  testTrack_ = *track;
  // Remembered before it is overwritten, so EndTestFlight can give the player's own choice back.
  trackBefore_ = main->SelectedTrack;
  main->SelectedTrack = *track;
  if (drawn_) drawn_->SetShown(false);
  if (camera_) camera_->Object().SetShown(false);
  main->StartNewGame();
  return true;
}

void TrackEditor::EndTestFlight() {
  Track* track = testTrack_.Get();
  if (!track) return;
  // Cleared before the screens change, so a second call made on the way finds no flight and
  // returns at once. The local pointer keeps the track for the destruction below.
  testTrack_ = nullptr;
  MainController* main = MainController::Instance();
  if (main && main->screenController) {
    // As the options' way back to the track list: the drone parked, the flight over.
    main->OpenMainMenu();
    main->screenController->SelectRacingTrack();
    // The selection is put back before the test track is destroyed, so it does not go on naming an
    // object that is gone.
    main->SelectedTrack = trackBefore_;
  }
  trackBefore_ = nullptr;
  GetScene().Destroy(track->Object());
  if (drawn_) drawn_->SetShown(true);
  if (camera_) camera_->Object().SetShown(true);
}

void TrackEditor::OnFrame() {
  if (!TestFlying()) return;
  // A way out of the flight other than Escape (the finish screen's menu, the options' track
  // list) leads back to the editor too: nothing made in it is lost.
  const MainController* main = MainController::Instance();
  const ScreenController* screens = main ? main->screenController.Get() : nullptr;
  const platform::SceneObject* shown = screens ? screens->Current() : nullptr;
  // The screens that belong to a flight, its pauses included. Any other screen, or none at all,
  // ends the flight; without a game, EndTestFlight skips the menus and still removes the track.
  const bool flying = shown && (shown == screens->game.Get() || shown == screens->finish.Get() ||
                                shown == screens->options.Get() || shown == screens->rate.Get() ||
                                shown == screens->selectController.Get());
  if (!flying) EndTestFlight();
}
