#include "editor/editor_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "editor/track_editor.h"
#include "input/controller_profiles.h"
#include "input/controls.h"
#include "input/my_input.h"
#include "platform/io/game_controllers.h"
#include "platform/scene/camera.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/time.h"

using content::PlaceData;
using platform::Vec2;
using platform::Vec3;
namespace math = platform::math;

namespace {

// A key's steps: a metre and 15 degrees; with Shift, a tenth of a metre and one degree.
constexpr float kKeyStep = 1, kFineStep = 0.1f;
constexpr float kKeyTurn = 15, kFineTurn = 1;
// The camera eases to the speed asked of it within about this many seconds, and stops as softly.
constexpr float kEase = 0.18f;
// A press grabs a handle within this many pixels of it.
constexpr float kGrabPixels = 14;
// A press that moves less than this is a click: it selects the gate under it.
constexpr float kClickPixels = 5;
constexpr float kPickPixels = 60;
// Sticks at rest read a little off centre.
constexpr float kStickRest = 0.08f;

float Rest(float v) { return std::abs(v) < kStickRest ? 0.0f : (v - std::copysign(kStickRest, v)) / (1 - kStickRest); }

Vec3 Ahead(float heading) {
  const float a = heading * math::kDegToRad;
  return {std::sin(a), 0, std::cos(a)};
}

/// Pixels from `p` to the segment a-b.
float ToSegment(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 ab = b - a;
  const float len2 = glm::dot(ab, ab);
  const float t = len2 > 0 ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
  return glm::length(p - (a + t * ab));
}

const char* const kArrowNames[] = {"HandleX", "HandleY", "HandleZ"};
constexpr const char* kRingName = "HandleTurn";
constexpr int kRingSamples = 48;

}  // namespace

EditorView* EditorView::Find(platform::Scene& scene) { return scene.FindComponent<EditorView>(true); }

TrackEditor* EditorView::Editor() const {
  if (TrackEditor* kept = editor_.Get()) return kept;
  editor_ = TrackEditor::Find(GetScene());
  return editor_.Get();
}

const char* EditorView::KeysHelp() {
  return "Mouse: drag to look, wheel to move\n"
         "Click a gate to select it; drag an\n"
         "arrow to move it, the ring to turn it\n"
         "W A S D, R F: camera (Shift: fast)\n"
         "Sticks: the camera, flown as the drone\n"
         "Arrows, PgUp, PgDn: move the gate\n"
         "Q E: turn it (Shift: finer)  Tab: next\n"
         "Delete   Ctrl+Z: undo   Ctrl+Y: redo\n"
         "Home: see it all   Esc: back from a test";
}

std::optional<Vec2> EditorView::OnScreen(const Vec3& world) const {
  const TrackEditor* editor = Editor();
  const platform::Camera* camera = editor ? editor->ViewCamera() : nullptr;
  if (!camera) return std::nullopt;
  const Vec3 p = camera->WorldToScreenPoint(world);
  if (p.z <= camera->NearClip()) return std::nullopt;
  return Vec2(p.x, p.y);
}

std::vector<EditorView::Grip> EditorView::Grips() const {
  std::vector<Grip> grips;
  const TrackEditor* editor = Editor();
  const std::optional<TrackEditor::Handles> handles = editor ? editor->SelectedHandles() : std::nullopt;
  if (!handles || !editor->InView()) return grips;
  const PlaceData::Gate& gate = editor->Draft().gates[editor->Selected() - 1];
  const bool grounded = gate.kind == PlaceData::Gate::Kind::Flag || gate.kind == PlaceData::Gate::Kind::Pylon;
  for (int axis = 0; axis < 3; ++axis) {
    if (axis == 1 && grounded) continue;
    if (const auto at = OnScreen(handles->origin + handles->axes[axis] * handles->length)) grips.push_back({kArrowNames[axis], *at});
  }
  // The ring where it is nearest the camera: in front of the gate, clear of it.
  const platform::Camera* camera = editor->ViewCamera();
  float nearest = 1e9f;
  std::optional<Vec2> ring;
  for (int i = 0; i < kRingSamples; ++i) {
    const float a = static_cast<float>(i) * 2 * std::numbers::pi_v<float> / kRingSamples;
    const Vec3 p = handles->origin + handles->ringRadius * (std::sin(a) * handles->axes[0] + std::cos(a) * handles->axes[2]);
    const auto at = OnScreen(p);
    const float distance = glm::length(p - camera->Position());
    if (at && distance < nearest) {
      nearest = distance;
      ring = at;
    }
  }
  if (ring) grips.push_back({kRingName, *ring});
  return grips;
}

std::string EditorView::HandleAt(Vec2 at) const {
  const TrackEditor* editor = Editor();
  const std::optional<TrackEditor::Handles> handles = editor ? editor->SelectedHandles() : std::nullopt;
  if (!handles || !editor->InView()) return {};
  std::string best;
  float bestPixels = kGrabPixels;
  const auto origin = OnScreen(handles->origin);
  const PlaceData::Gate& gate = editor->Draft().gates[editor->Selected() - 1];
  const bool grounded = gate.kind == PlaceData::Gate::Kind::Flag || gate.kind == PlaceData::Gate::Kind::Pylon;
  for (int axis = 0; axis < 3 && origin; ++axis) {
    if (axis == 1 && grounded) continue;
    const auto tip = OnScreen(handles->origin + handles->axes[axis] * handles->length);
    if (!tip) continue;
    // The outer part of the arrow: near the origin the three meet and no one of them is meant.
    const Vec2 from = *origin + 0.25f * (*tip - *origin);
    const float pixels = ToSegment(at, from, *tip);
    if (pixels < bestPixels) {
      bestPixels = pixels;
      best = kArrowNames[axis];
    }
  }
  std::optional<Vec2> previous;
  for (int i = 0; i <= kRingSamples; ++i) {
    const float a = static_cast<float>(i) * 2 * std::numbers::pi_v<float> / kRingSamples;
    const auto p = OnScreen(handles->origin + handles->ringRadius * (std::sin(a) * handles->axes[0] + std::cos(a) * handles->axes[2]));
    if (p && previous) {
      const float pixels = ToSegment(at, *previous, *p);
      if (pixels < bestPixels) {
        bestPixels = pixels;
        best = kRingName;
      }
    }
    previous = p;
  }
  return best;
}

bool EditorView::PointerDown(Vec2 at, bool look) {
  TrackEditor* editor = Editor();
  if (!editor || !editor->InView()) return false;
  grab_.reset();
  Grab grab;
  grab.from = grab.last = at;
  if (!look) grab.handle = HandleAt(at);
  if (!grab.handle.empty()) {
    std::string error;
    if (!editor->BeginDrag(editor->Selected(), error)) {
      editor->SetNotice(error);
      return true;
    }
    const PlaceData::Gate& gate = editor->Draft().gates[editor->Selected() - 1];
    grab.gateFrom = gate.pose.position;
    grab.headingFrom = gate.pose.rotation.y;
    grab.origin = editor->SelectedHandles()->origin;
  }
  grab_ = grab;
  return true;
}

void EditorView::PointerMove(Vec2 at) {
  TrackEditor* editor = Editor();
  if (!grab_ || !editor) return;
  Grab& grab = *grab_;
  grab.travelled = std::max(grab.travelled, glm::length(at - grab.from));
  if (grab.handle.empty()) {
    // Drag to look: the view follows the pointer's way, as a hand turning a head.
    const Vec2 moved = at - grab.last;
    yaw_ += moved.x * kLookPerPixel;
    pitch_ = std::clamp(pitch_ - moved.y * kLookPerPixel, -80.0f, 89.0f);
    grab.last = at;
    return;
  }
  grab.last = at;
  if (!editor->Dragging()) return;
  const std::optional<TrackEditor::Handles> handles = editor->SelectedHandles();
  if (!handles) return;
  if (grab.handle == kRingName) {
    const auto centre = OnScreen(grab.origin);
    if (!centre) return;
    const Vec2 a = grab.from - *centre, b = at - *centre;
    if (glm::length(a) < 1 || glm::length(b) < 1) return;
    float swept = (std::atan2(b.y, b.x) - std::atan2(a.y, a.x)) * math::kRadToDeg;
    swept = std::remainder(swept, 360.0f);
    // Seen from above, a turn that way on the screen is a turn the other way in heading (which
    // grows clockwise from above); seen from below, the same way.
    const platform::Camera* camera = editor->ViewCamera();
    const bool above = !camera || camera->Position().y >= grab.origin.y;
    const float heading = std::round(grab.headingFrom + (above ? -swept : swept));
    editor->DragGate(grab.gateFrom, heading);
    return;
  }
  // Along the arrow only: the pointer's travel along the arrow as drawn on the screen, in metres.
  const int axis = grab.handle == kArrowNames[0] ? 0 : grab.handle == kArrowNames[1] ? 1 : 2;
  const auto origin = OnScreen(grab.origin);
  const auto metre = OnScreen(grab.origin + handles->axes[axis]);
  if (!origin || !metre) return;
  const Vec2 along = *metre - *origin;
  const float pixelsPerMetre2 = glm::dot(along, along);
  if (pixelsPerMetre2 < 1e-4f) return;
  const float metres = glm::dot(at - grab.from, along) / pixelsPerMetre2;
  Vec3 position = grab.gateFrom;
  position[axis] += metres;
  editor->DragGate(position, grab.headingFrom);
}

void EditorView::PointerUp(Vec2 at) {
  if (!grab_) return;
  PointerMove(at);
  const Grab grab = *grab_;
  grab_.reset();
  TrackEditor* editor = Editor();
  if (!editor) return;
  if (!grab.handle.empty()) {
    editor->EndDrag(true);
  } else if (grab.travelled < kClickPixels) {
    SelectNear(at);
  }
}

void EditorView::SelectNear(Vec2 at) {
  TrackEditor* editor = Editor();
  if (!editor) return;
  const auto& gates = editor->Draft().gates;
  std::size_t best = 0;
  float bestPixels = kPickPixels;
  for (std::size_t i = 0; i < gates.size(); ++i) {
    const auto p = OnScreen(editor->ToWorld(gates[i].pose.position));
    if (!p) continue;
    const float pixels = glm::length(*p - at);
    if (pixels < bestPixels) {
      bestPixels = pixels;
      best = i + 1;
    }
  }
  if (best > 0) editor->Select(best);
}

bool EditorView::Wheel(float notches) {
  TrackEditor* editor = Editor();
  if (!editor || !editor->InView()) return false;
  wheelLeft_ = std::clamp(wheelLeft_ + notches * kWheelStep, -60.0f, 60.0f);
  return true;
}

bool EditorView::Step(float ahead, float right, float up, float turn) {
  TrackEditor* editor = Editor();
  std::string error;
  const std::size_t index = editor->Selected();
  bool done = false;
  if (index == 0) {
    error = editor->Draft().gates.empty() ? "the track has no gates yet" : "no gate is selected";
  } else if (turn != 0) {
    done = editor->TurnGate(index, editor->Draft().gates[index - 1].pose.rotation.y + turn, error);
  } else {
    const PlaceData::Gate& gate = editor->Draft().gates[index - 1];
    const Vec3 forward = Ahead(gate.pose.rotation.y);
    const Vec3 side{forward.z, 0, -forward.x};
    const Vec3 to = glm::round((gate.pose.position + ahead * forward + right * side + Vec3(0, up, 0)) * 100.0f) / 100.0f;
    done = editor->MoveGate(index, to, error);
  }
  if (!done) editor->SetNotice(error);
  return true;
}

bool EditorView::KeyPressed(Key key, bool fine, bool repeat) {
  TrackEditor* editor = Editor();
  if (!editor) return false;
  if (key == Key::Escape) {
    if (!editor->TestFlying()) return false;
    if (!repeat) editor->EndTestFlight();
    return true;
  }
  if (!editor->InView() || editor->Dragging()) return false;
  const float step = fine ? kFineStep : kKeyStep;
  const float turn = fine ? kFineTurn : kKeyTurn;
  std::string error;
  switch (key) {
    case Key::Ahead: return Step(step, 0, 0, 0);
    case Key::Back: return Step(-step, 0, 0, 0);
    case Key::Left: return Step(0, -step, 0, 0);
    case Key::Right: return Step(0, step, 0, 0);
    case Key::Up: return Step(0, 0, step, 0);
    case Key::Down: return Step(0, 0, -step, 0);
    case Key::TurnLeft: return Step(0, 0, 0, -turn);
    case Key::TurnRight: return Step(0, 0, 0, turn);
    case Key::Escape: return false;
    default: break;
  }
  // The rest act once per press, not again while held.
  if (repeat) return true;
  bool done = true;
  switch (key) {
    case Key::Delete: done = editor->DeleteGate(editor->Selected(), error); break;
    case Key::Undo: done = editor->Undo(error); break;
    case Key::Redo: done = editor->Redo(error); break;
    case Key::Frame: editor->FrameCourse(); break;
    case Key::NextGate:
    case Key::PreviousGate: {
      const std::size_t count = editor->Draft().gates.size();
      if (count == 0) break;
      const std::size_t at = editor->Selected();
      editor->Select(key == Key::NextGate ? at % count + 1 : (at + count - 2) % count + 1);
      break;
    }
    default: break;
  }
  if (!done) editor->SetNotice(error);
  return true;
}

void EditorView::Adopt() {
  TrackEditor* editor = Editor();
  const platform::Camera* camera = editor ? editor->ViewCamera() : nullptr;
  if (!camera) return;
  if (editor->CameraPlacings() == adopted_) return;
  adopted_ = editor->CameraPlacings();
  const Vec3 angles = math::EulerAngles(camera->Object().Rotation());
  yaw_ = angles.y;
  pitch_ = std::remainder(angles.x, 360.0f);
  velocity_ = Vec3(0);
  yawRate_ = 0;
  wheelLeft_ = 0;
}

void EditorView::OnFrame() {
  TrackEditor* editor = Editor();
  if (!editor || !editor->ViewCamera()) return;
  Adopt();
  if (!editor->InView()) {
    // Nothing carries on into a test flight or back out of one: the camera waits where it is.
    velocity_ = Vec3(0);
    yawRate_ = 0;
    wheelLeft_ = 0;
    if (grab_) {
      grab_.reset();
      editor->EndDrag(true);
    }
    return;
  }
  Fly(std::min(platform::Time::UnscaledDelta(), 0.1f));
}

void EditorView::Fly(float dt) {
  TrackEditor* editor = Editor();
  platform::SceneObject& camera = editor->ViewCamera()->Object();
  // The sticks as in flight: the left one up and down and yaw, the right one forward and sideways.
  float forward = 0, side = 0, rise = 0, yaw = 0;
  const int instance = platform::GameControllers::ReadInstance();
  const MyInput* input = MyInput::Instance();
  Controls sticks;
  if (instance >= 0 && input && input->MappedOf(instance, sticks)) {
    // A game controller's throttle stick springs back to its centre; a transmitter's stays where
    // it is put, and its middle is still.
    // A game controller with no set-up of its own flies on the usual layout (from its very first
    // frame, before the input router has taken it up).
    const platform::GameControllers::Controller read = platform::GameControllers::Read();
    const bool pad = platform::GameControllers::ReadIsGamepad() &&
                     (input->GamepadLayout() || !ControllerProfiles::Find(read.guid, read.name));
    rise = Rest(pad ? -platform::GameControllers::PadAxis(instance, 1) : Controls::AxisFromThrottle(sticks.throttle));
    yaw = Rest(sticks.yaw);
    forward = Rest(sticks.pitch);
    side = Rest(sticks.roll);
  }
  const unsigned held = keyboardHeld_ | scriptHeld_;
  forward += ((held & kForward) ? 1.0f : 0.0f) - ((held & kBackward) ? 1.0f : 0.0f);
  side += ((held & kStrafeRight) ? 1.0f : 0.0f) - ((held & kStrafeLeft) ? 1.0f : 0.0f);
  rise += ((held & kRise) ? 1.0f : 0.0f) - ((held & kSink) ? 1.0f : 0.0f);
  forward = std::clamp(forward, -1.0f, 1.0f);
  side = std::clamp(side, -1.0f, 1.0f);
  rise = std::clamp(rise, -1.0f, 1.0f);
  const float fast = (held & kFast) ? 3.0f : 1.0f;

  const float ease = 1 - std::exp(-dt / kEase);
  yawRate_ += (yaw * kYawRate - yawRate_) * ease;
  yaw_ = std::remainder(yaw_ + yawRate_ * dt, 360.0f);
  // Forward is level: the camera glides over the place whatever it looks at; the wheel goes
  // where it looks.
  const Vec3 level = Ahead(yaw_);
  const Vec3 right{level.z, 0, -level.x};
  const Vec3 wanted = fast * (kSpeed * (forward * level + side * right) + Vec3(0, kClimb * rise, 0));
  velocity_ += (wanted - velocity_) * ease;
  const float glide = wheelLeft_ * ease;
  wheelLeft_ -= glide;
  const float p = pitch_ * math::kDegToRad;
  const Vec3 look{std::sin(yaw_ * math::kDegToRad) * std::cos(p), -std::sin(p), std::cos(yaw_ * math::kDegToRad) * std::cos(p)};
  Vec3 position = camera.Position() + velocity_ * dt + look * glide;
  // Within the place: at its edge the camera stops, as at a wall.
  const Vec3 low = editor->BoundsLow(), high = editor->BoundsHigh();
  const Vec3 kept = glm::clamp(position, low, high);
  for (int i = 0; i < 3; ++i) {
    if (kept[i] != position[i]) velocity_[i] = 0;
  }
  if (kept != camera.Position()) camera.SetPosition(kept);
  const platform::Quat turn = math::Euler(pitch_, yaw_, 0);
  if (camera.Rotation() != turn) camera.SetRotation(turn);
}
