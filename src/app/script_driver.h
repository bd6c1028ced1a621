#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/scene/frame_clock.h"

class Autopilot;

namespace platform {
class Scene;
class SceneObject;
class Widget;
}  // namespace platform

namespace app {

/// Drives a running game from a script, one command a line, the way a player and a test bench
/// would: frames of the frame clock, pointer presses and drags through the widget layer, typed
/// text, a virtual joystick, the local clock, and the observable state printed as JSON. It holds
/// no game logic of its own. The commands are listed in the README ("Script driver").
class ScriptDriver {
 public:
  /// Reports go to `out` (one JSON line per `state`), errors to `err`. `stop`, when given, is
  /// checked before every line and every frame (the signal handler's flag).
  ScriptDriver(platform::Scene& scene, std::ostream& out, std::ostream& err,
               const std::atomic<bool>* stop = nullptr);
  /// Lets go of the sticks, unplugs the virtual joystick and the autopilot's transmitter and
  /// gives the real clock back.
  ~ScriptDriver();
  ScriptDriver(const ScriptDriver&) = delete;
  ScriptDriver& operator=(const ScriptDriver&) = delete;

  /// Runs one frame of the game; false once it must end (its window was closed).
  using FrameRunner = std::function<bool()>;
  /// Saves what the window shows into the file; false when it could not.
  using ScreenshotTaker = std::function<bool(const std::string& file)>;
  /// Replaces the headless frame (controllers read, then the scene's frame), e.g. with the
  /// desktop shell's, which also pumps the window and draws.
  void SetFrameRunner(FrameRunner runner) { frameRunner_ = std::move(runner); }
  /// Without one, `screenshot` is an error: there is nothing drawn to save.
  void SetScreenshotTaker(ScreenshotTaker taker) { screenshotTaker_ = std::move(taker); }

  /// Runs the script line by line, each command as soon as its line is read (so standard input
  /// can be fed as the game goes). Returns the exit status: 0 when every line ran, 1 at the first
  /// one that could not, after writing "line N: why" to `err`.
  int Run(std::istream& input);
  /// Runs the script in this file, or standard input for "-".
  int RunFile(const std::string& path);

  /// The pointer id the `press` and `slider` commands use (the sticks use 1 and 2).
  static constexpr int kPressPointer = 0;

 private:
  struct Stick {
    const char* side;
    const char* objectName;
    int pointerId;
    bool held = false;
    platform::Vec2 point{0, 0};
  };

  void Execute(const std::vector<std::string>& words);
  void RunFrame();

  void Frames(const std::vector<std::string>& args);
  /// Frames until every run sent to the leaderboard has its answer, or that many wall-clock seconds.
  void WaitBoard(const std::vector<std::string>& args);
  void Seconds(const std::vector<std::string>& args);
  void Press(const std::vector<std::string>& args);
  void SetSlider(const std::vector<std::string>& args);
  void Type(const std::vector<std::string>& args);
  void MoveStick(const std::vector<std::string>& args);
  void ReleaseStick(const std::vector<std::string>& args);
  void Joystick(const std::vector<std::string>& args);
  void Axis(const std::vector<std::string>& args);
  void Gamepad(const std::vector<std::string>& args);
  void Button(const std::vector<std::string>& args);
  void SetAutopilot(const std::vector<std::string>& args);
  /// The track editor's actions: new, edit, add, move, turn, delete, order, start, race, free,
  /// undo, redo, save, close.
  void Editor(const std::vector<std::string>& args);
  /// A drag in the track editor's view: from the named handle's grip (or, with none, the middle
  /// of the view, which looks round), by (DX, DY) pixels over a few frames.
  void DragInView(const std::string* handle, platform::Vec2 by);
  /// The track editor's keys: a press, or a camera key held down or let go.
  void Key(const std::vector<std::string>& args);
  void Clock(const std::vector<std::string>& args);
  void State(const std::vector<std::string>& args);
  void Print(const std::vector<std::string>& args);
  void Screenshot(const std::vector<std::string>& args);
  void Join(const std::vector<std::string>& args);
  void Ready(const std::vector<std::string>& args);
  void Leave(const std::vector<std::string>& args);
  /// In a room the other pilots are real: frames keep to the wall clock, whatever the frame
  /// clock was, and the scene gets a steady clock until the room is left.
  void PaceToWallClock();

  /// The shown object the word names; an error when there is none.
  platform::SceneObject& Element(const std::string& word) const;
  /// The first widget on the object that takes pointer presses.
  platform::Widget& PressableWidget(platform::SceneObject& object, const std::string& word) const;
  /// An error unless a press at `point` reaches `object` or an element inside it.
  void CheckReachable(platform::SceneObject& object, const std::string& word, platform::Vec2 point) const;
  Stick& StickNamed(const std::string& side);
  /// The connected virtual joystick of that name, or the only one when `name` is null.
  const std::string& JoystickNamed(const std::string* name) const;

  platform::Scene& scene_;
  std::ostream& out_;
  std::ostream& err_;
  const std::atomic<bool>* stop_;
  FrameRunner frameRunner_;
  ScreenshotTaker screenshotTaker_;
  std::array<Stick, 2> sticks_{{{"left", "JoystickLeft", 1}, {"right", "JoystickRight", 2}}};
  std::vector<std::string> joysticks_;  // the virtual joysticks connected, by name, oldest first
  std::unique_ptr<Autopilot> autopilot_;  // while it is on
  bool clockFaked_ = false;
  bool framesRun_ = false;
  bool reportedBadText_ = false;  // said once in the log
  std::unique_ptr<platform::FrameClock> clockBeforeRoom_;  // while the scene keeps to the wall clock
  std::chrono::steady_clock::time_point nextFrame_{};
};

}  // namespace app
