#include "editor/track_editor.h"

#include <algorithm>
#include <cmath>

#include "content/own_tracks.h"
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
      g.pose.position.y = 0;
      break;
    case Kind::StartFinish: g.width = 4.5f; g.height = 3; break;
    case Kind::Upright: break;
  }
  return g;
}

bool Within(const Vec3& p) { return std::abs(p.x) <= kMaxReach && std::abs(p.y) <= kMaxReach && std::abs(p.z) <= kMaxReach; }

/// The world centre of a gate's opening as drawn (its hole), else its position.
Vec3 OpeningOf(const platform::SceneObject& gates, std::size_t i, const Vec3& fallback) {
  if (i >= gates.ChildCount()) return fallback;
  const platform::SceneObject& object = gates.Child(i);
  if (const Gate* gate = object.Get<Gate>()) return gate->OpeningCentre();
  return object.Position();
}

}  // namespace

TrackEditor* TrackEditor::Find(platform::Scene& scene) { return scene.FindComponent<TrackEditor>(true); }

std::filesystem::path TrackEditor::Folder() {
  platform::Preferences& store = platform::Preferences::Current();
  if (store.IsInMemory()) return {};
  return content::OwnTracks::FolderOf(store.File().parent_path());
}

bool TrackEditor::New(FlyPlace& place, std::string& error) {
  Close();
  draft_ = PlaceData::Track{};
  draft_.kind = PlaceData::Track::Kind::Circuit;
  draft_.number = "new";
  PlaceData::Pose start;
  start.position = {0, 1, 0};
  for (Track* track : place.Tracks) {
    if (!track->HasStartPosition()) continue;
    const platform::SceneObject* content = place.Object().FindChild("Content");
    const Vec3 origin = content ? content->Position() : Vec3(0, 0, 0);
    start.position = track->StartPosition().Position() - origin;
    start.rotation = {0, math::EulerAngles(track->StartPosition().Rotation()).y, 0};
    break;
  }
  draft_.start = start;
  name_.clear();
  place_ = place;
  error.clear();
  Redraw();
  return true;
}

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
  if (read.place != place.placeName) {
    error = "\"" + name + "\" is a track of " + read.place + ", not of " + place.placeName;
    return false;
  }
  Close();
  draft_ = std::move(read.track);
  name_ = name;
  place_ = place;
  Redraw();
  return true;
}

void TrackEditor::Close() {
  Clear();
  place_ = nullptr;
  undo_.clear();
  redo_.clear();
}

void TrackEditor::OnDestroy() { Clear(); }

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
  Changed(std::move(before));
  return true;
}

bool TrackEditor::MoveGate(std::size_t index, const Vec3& position, std::string& error) {
  if (!Check(index, error)) return false;
  if (!Within(position)) {
    error = "a gate stays within the place";
    return false;
  }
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
  draft_.gates[index - 1].pose.rotation.y = std::fmod(std::fmod(heading, 360.0f) + 360.0f, 360.0f);
  Changed(std::move(before));
  return true;
}

bool TrackEditor::DeleteGate(std::size_t index, std::string& error) {
  if (!Check(index, error)) return false;
  PlaceData::Track before = draft_;
  draft_.gates.erase(draft_.gates.begin() + static_cast<std::ptrdiff_t>(index - 1));
  Changed(std::move(before));
  return true;
}

bool TrackEditor::Reorder(std::size_t index, std::size_t to, std::string& error) {
  if (!Check(index, error) || !Check(to, error)) return false;
  PlaceData::Track before = draft_;
  PlaceData::Gate gate = draft_.gates[index - 1];
  draft_.gates.erase(draft_.gates.begin() + static_cast<std::ptrdiff_t>(index - 1));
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
  if (!race) draft_.gates.clear();
  Changed(std::move(before));
  return true;
}

bool TrackEditor::Undo(std::string& error) {
  if (undo_.empty()) {
    error = "nothing to undo";
    return false;
  }
  redo_.push_back(std::move(draft_));
  draft_ = std::move(undo_.back());
  undo_.pop_back();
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
  Redraw();
  return true;
}

void TrackEditor::Changed(PlaceData::Track before) {
  undo_.push_back(std::move(before));
  if (undo_.size() > kMaxUndo) undo_.erase(undo_.begin());
  redo_.clear();
  Redraw();
}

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
    GetScene().Destroy((*old)->Object());
    *old = track;
  } else {
    tracks.push_back(track);
  }
  track->Initialization();
}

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
  if (draft_.gates.size() > 1) line.push_back(line[draft_.start ? 1 : 0]);
  return line;
}

void TrackEditor::Clear() {
  if (drawn_) GetScene().Destroy(*drawn_);
  drawn_ = nullptr;
  if (camera_) GetScene().Destroy(camera_->Object());
  camera_ = nullptr;
}

void TrackEditor::Redraw() {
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
  const platform::Quat toContent = glm::inverse(content->Rotation());
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const Vec3 a = toContent * (line[i] - content->Position()), b = toContent * (line[i + 1] - content->Position());
    const float length = glm::length(b - a);
    if (length < 0.01f) continue;
    platform::SceneObject& piece = object.AddChild("RacingLine");
    piece.SetLocalPosition(0.5f * (a + b) - object.LocalPosition());
    const Vec3 d = (b - a) / length;
    const float heading = std::atan2(d.x, d.z) * math::kRadToDeg;
    const float pitch = -std::asin(std::clamp(d.y, -1.0f, 1.0f)) * math::kRadToDeg;
    piece.SetLocalEulerAngles({pitch, heading, 0});
    piece.Add<platform::Shape>(platform::Shape::Kind::Box, Vec3(0.08f, 0.08f, length), platform::Color{1, 0.95f, 0.2f, 1})
        .unlit = true;
  }

  // The free camera: over the course, looking down at it from the side of the start.
  if (!camera_) {
    platform::SceneObject& cameraObject = GetScene().Create("EditorCamera");
    camera_ = cameraObject.Add<platform::Camera>();
    camera_->SetHorizontalFieldOfView(90);
  }
  Vec3 low(1e9f), high(-1e9f);
  for (const Vec3& p : line) {
    low = glm::min(low, p);
    high = glm::max(high, p);
  }
  if (line.empty()) low = high = content->Position();
  const Vec3 centre = 0.5f * (low + high);
  const float span = std::max({high.x - low.x, high.z - low.z, 20.0f});
  // A little to the left of the course, which then shows right of the editor's panel.
  camera_->Object().SetPosition(centre + Vec3(-0.2f * span, 0.55f * span, -0.75f * span));
  camera_->Object().SetRotation(math::Euler(36, 0, 0));
}
