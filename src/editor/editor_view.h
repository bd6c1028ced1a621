#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/scene/component.h"
#include "platform/scene/ref.h"

class TrackEditor;

/// How the player works in the track editor's view: the free camera (mouse drag to look, wheel
/// and keys to move; the sticks as in flight: the left one up and down and yaw, the right one
/// forward and sideways), smooth and at a person's pace, kept within the place; the handles on
/// the selected gate (an arrow per axis, dragged along it; a ring, dragged round to turn it);
/// and the editor's keys. The desktop shell and the script driver both hand it their input, so a
/// script drives it as a player would.
class EditorView : public platform::Component {
 public:
  static EditorView* Find(platform::Scene& scene);

  /// The keys the editor acts on when pressed.
  enum class Key { Escape, Ahead, Back, Left, Right, Up, Down, TurnLeft, TurnRight, Delete, Undo, Redo, NextGate, PreviousGate, Frame };
  /// The camera's keys, held: bits of a mask.
  enum Held : unsigned { kForward = 1, kBackward = 2, kStrafeLeft = 4, kStrafeRight = 8, kRise = 16, kSink = 32, kFast = 64 };

  /// A key pressed (`fine`: with Shift, a tenth of the step; `repeat`: the keyboard's repeat of a
  /// held key). True when the editor took it; false when it means nothing here.
  bool KeyPressed(Key key, bool fine = false, bool repeat = false);
  /// The camera keys the keyboard holds now (the desktop shell, every frame), and those a script
  /// holds; either moves the camera.
  void SetKeyboardHeld(unsigned held) { keyboardHeld_ = held; }
  void SetScriptHeld(unsigned held) { scriptHeld_ = held; }
  unsigned ScriptHeld() const { return scriptHeld_; }

  /// A pointer pressed in the view at `at` (screen pixels from the bottom left): on a handle it
  /// grabs it; elsewhere (or always, with `look`) it turns the camera as it moves, and a short
  /// click selects the gate under it. False while the editor is not in view.
  bool PointerDown(platform::Vec2 at, bool look = false);
  void PointerMove(platform::Vec2 at);
  void PointerUp(platform::Vec2 at);
  bool Pointing() const { return grab_.has_value(); }
  /// Wheel notches: forward (positive) or back, a few metres each, glided.
  bool Wheel(float notches);

  /// The handle a press at `at` would take ("HandleX", "HandleY", "HandleZ", "HandleTurn"), or "".
  std::string HandleAt(platform::Vec2 at) const;
  /// Where each shown handle is gripped on screen: the arrows' tips, the ring's point nearest
  /// the camera.
  struct Grip {
    std::string name;
    platform::Vec2 at;
  };
  std::vector<Grip> Grips() const;

  /// The camera's heading and pitch (down positive) in degrees.
  float Yaw() const { return yaw_; }
  float Pitch() const { return pitch_; }

  /// The editor's keys and mouse, as the screen lists them.
  static const char* KeysHelp();

  // A person's pace: metres a second at full stick or key, three times that with Shift.
  static constexpr float kSpeed = 8;
  static constexpr float kClimb = 5;
  static constexpr float kYawRate = 90;
  static constexpr float kLookPerPixel = 0.25f;
  static constexpr float kWheelStep = 3;

 protected:
  void OnFrame() override;

 private:
  struct Grab {
    std::string handle;  // empty: looking
    platform::Vec2 from;
    platform::Vec2 last;
    platform::Vec3 gateFrom{0};  // place coordinates
    float headingFrom = 0;
    platform::Vec3 origin{0};  // the handles' origin in world coordinates when grabbed
    float travelled = 0;
  };

  TrackEditor* Editor() const;
  /// The editor, found once and kept while it lasts: asked every frame, and the search goes
  /// through the whole scene.
  mutable platform::Ref<TrackEditor> editor_;
  /// Reads the camera's pose when it is a new one (the editor opened again).
  void Adopt();
  void Fly(float dt);
  /// World point to screen pixels; nothing when behind the camera.
  std::optional<platform::Vec2> OnScreen(const platform::Vec3& world) const;
  bool Step(float ahead, float right, float up, float turn);
  void SelectNear(platform::Vec2 at);

  unsigned adopted_ = 0;  // the camera placing last read
  float yaw_ = 0, pitch_ = 36;
  platform::Vec3 velocity_{0};
  float yawRate_ = 0;
  float wheelLeft_ = 0;
  unsigned keyboardHeld_ = 0, scriptHeld_ = 0;
  std::optional<Grab> grab_;
};
