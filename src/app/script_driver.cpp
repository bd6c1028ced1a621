/*
 * Runs a text script against the game, one command a line, by feeding in pointer, controller and
 * key input or by calling the editor and the room session, and prints what the script asks to see.
 * Run splits each line into words, and Execute finds the command in a table, checks its argument
 * count and calls its handler. Handlers report trouble by throwing through Fail; Run prints it
 * with the line number and ends the script there with status 1. Frames pass only inside RunFrame,
 * which the waiting commands and the editor drags call. Held sticks, virtual controllers, a faked
 * date and a replaced frame clock last beyond the command that made them, until another command or
 * the destructor undoes them.
 */
#include "app/script_driver.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "app/element_name.h"
#include "app/script_words.h"
#include "app/state_report.h"
#include "app/utf8_text.h"
#include "content/place_data.h"
#include "editor/editor_view.h"
#include "editor/track_editor.h"
#include "game/main_controller.h"
#include "net/board/board_client.h"
#include "pilot/autopilot.h"
#include "platform/io/analytics.h"
#include "platform/ui/button.h"
#include "platform/io/game_controllers.h"
#include "platform/ui/input_field.h"
#include "platform/ui/interface_layer.h"
#include "platform/ui/label.h"
#include "platform/core/local_clock.h"
#include "platform/core/log.h"
#include "platform/core/screen.h"
#include "platform/ui/on_screen_stick.h"
#include "platform/scene/scene.h"
#include "platform/ui/slider.h"
#include "platform/scene/time.h"
#include "net/room/room_session.h"
#include "platform/scene/frame_clock.h"
#include "world/circuit_race.h"
#include "world/fly_place.h"
#include "world/track.h"

using platform::InterfaceLayer;
using platform::SceneObject;
using platform::Vec2;
using platform::Widget;

namespace app {
namespace {

/// Ends the script at the line being run; the message is printed after "line N: ".
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Since this never returns, functions such as Element and StickNamed can end in a call to it
// without a return statement, and callers may use a pointer straight after the check that fails on
// null.
template <typename... Args>
[[noreturn]] void Fail(fmt::format_string<Args...> format, Args&&... args) {
  throw ScriptError(fmt::format(format, std::forward<Args>(args)...));
}

/// A word as an error message repeats it: enough of it to find it in the script, however long
/// the word is.
std::string Echo(const std::string& word) { return utf8::Shortened(word, 40); }

/// The word echoed in double quotes, with JSON's escapes for what would not print.
std::string Quoted(const std::string& word) {
  // The dump stays on one line and leaves UTF-8 readable. The replace handler matters: the default
  // one throws a type_error on bad bytes, which Run does not catch, so a badly encoded word would
  // break the error message itself.
  return nlohmann::json(Echo(word)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// from_chars stops at the first character it cannot use and still reports success, so the
// comparison with the word's end is what refuses "12abc" or "3.5". Leading spaces, a plus sign and
// values too large for the type are refused too. `what` opens the error message.
long long ParseInteger(const std::string& word, const char* what) {
  long long value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size()) Fail("{} must be a whole number, not {}", what, Quoted(word));
  return value;
}

// from_chars also reads "inf" and "nan", which the isfinite test turns away. A NaN let through
// would pass the range check in ParseInRange, as both of its comparisons are false for NaN.
double ParseNumber(const std::string& word, const char* what) {
  double value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value)) {
    Fail("{} must be a number, not {}", what, Quoted(word));
  }
  return value;
}

// Both ends belong to the range: with -1 and 1, "1" passes and "1.001" fails. The comparison is
// made in double, before any caller narrows the value to float.
double ParseInRange(const std::string& word, const char* what, float lo, float hi) {
  const double value = ParseNumber(word, what);
  if (value < lo || value > hi) Fail("{} must be in {} to {}, not {}", what, lo, hi, Echo(word));
  return value;
}

/// Digits at `text[from..from+count)` as a number, or -1.
int Digits(const std::string& text, std::size_t from, std::size_t count) {
  int value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// One row of the table in Execute. The argument counts leave out the command word and include both
// ends, and `usage` is quoted when the count is wrong.
struct Command {
  const char* name;
  std::size_t minArgs;
  std::size_t maxArgs;
  const char* usage;
  void (ScriptDriver::*run)(const std::vector<std::string>&);
};

}  // namespace

// The scene and the streams must outlive the driver, whose destructor still uses the scene. `stop`
// may be null, and then nothing but the script's end, an error or the game's closing ends the run.
ScriptDriver::ScriptDriver(platform::Scene& scene, std::ostream& out, std::ostream& err,
                           const std::atomic<bool>* stop)
    : scene_(scene), out_(out), err_(err), stop_(stop) {}

// Undoes what the script left in force, since it may have ended on an error at any line: the scene
// gets its own frame clock back, sticks still pressed are let go, virtual controllers are detached
// and the local clock returns to real time.
ScriptDriver::~ScriptDriver() {
  if (clockBeforeRoom_) scene_.ReplaceClock(std::move(clockBeforeRoom_));
  InterfaceLayer& layer = scene_.Service<InterfaceLayer>();
  for (Stick& stick : sticks_) {
    if (stick.held) layer.PointerUp(stick.pointerId, stick.point);
  }
  for (const std::string& name : joysticks_) platform::GameControllers::DetachVirtual(name);
  if (clockFaked_) platform::LocalClock::UseRealTime();
}

// A path of "-" reads the script from standard input. Otherwise the result is Run's status, or 1
// when the file cannot be opened.
int ScriptDriver::RunFile(const std::string& path) {
  if (path == "-") return Run(std::cin);
  // A folder opens as an empty file would: the script would end at once, as if it had run.
  std::error_code ec;
  // With the error_code form a missing path gives false instead of an exception, and the failed
  // open below reports it.
  if (std::filesystem::is_directory(path, ec)) {
    err_ << "cannot read the script " << path << ": it is a folder, not a file\n";
    return 1;
  }
  std::ifstream file(path);
  if (!file) {
    err_ << "cannot read the script " << path << '\n';
    return 1;
  }
  return Run(file);
}

// Lines count from 1 and blank ones are counted too, so the number in a message matches a text
// editor's. Only ScriptError is caught here; other exceptions pass to the caller. What earlier
// lines did stays done when a later one fails.
int ScriptDriver::Run(std::istream& input) {
  std::string line;
  long long number = 1;
  for (; std::getline(input, line); ++number) {
    try {
      // Checked before each line so that a script whose commands run no frames can be stopped as
      // well; RunFrame makes the same check during long waits.
      if (stop_ && *stop_) Fail("stopped by a signal");
      const ScriptWords split = ScriptWords::Split(line);
      if (!split.Ok()) Fail("{}", split.error);
      if (!split.words.empty()) Execute(split.words);
    } catch (const ScriptError& error) {
      err_ << "line " << number << ": " << error.what() << std::endl;
      return 1;
    }
  }
  // getline ends the loop both at the end of the input and on a read error, and only the bad bit
  // tells them apart. `number` is already one past the last line read: after four good lines it is
  // 5, and the message says 4.
  if (input.bad()) {
    err_ << "cannot read the script past line " << number - 1 << std::endl;
    return 1;
  }
  return 0;
}

// Needs at least one word, which Run makes sure of. The name must match exactly. Checking the
// count here lets handlers index their required arguments freely: "slider volume" fails with
// "slider takes 2 arguments, not 1 (usage: slider NAME VALUE)" before SetSlider is called.
void ScriptDriver::Execute(const std::vector<std::string>& words) {
  // A command with several forms gets the widest range, and its handler checks the rest. The six
  // of "editor" are the action "add" with its kind, three coordinates and heading.
  static const Command commands[] = {
      {"frames", 1, 1, "frames N", &ScriptDriver::Frames},
      {"seconds", 1, 1, "seconds S", &ScriptDriver::Seconds},
      {"press", 1, 1, "press NAME", &ScriptDriver::Press},
      {"slider", 2, 2, "slider NAME VALUE", &ScriptDriver::SetSlider},
      {"type", 2, 2, "type NAME TEXT", &ScriptDriver::Type},
      {"stick", 3, 3, "stick left|right X Y", &ScriptDriver::MoveStick},
      {"release", 1, 1, "release left|right", &ScriptDriver::ReleaseStick},
      {"joystick", 1, 2, "joystick connect [NAME] | joystick disconnect [NAME]", &ScriptDriver::Joystick},
      {"axis", 2, 3, "axis [NAME] N VALUE", &ScriptDriver::Axis},
      {"gamepad", 1, 2, "gamepad connect [NAME] | gamepad disconnect [NAME]", &ScriptDriver::Gamepad},
      {"button", 2, 3, "button [NAME] N down|up", &ScriptDriver::Button},
      {"autopilot", 1, 2, "autopilot on [human] | autopilot off", &ScriptDriver::SetAutopilot},
      {"clock", 1, 2, "clock YYYY-MM-DD HH:MM | clock +Nd | clock +Nh", &ScriptDriver::Clock},
      {"editor", 1, 6, "editor new | edit NAME | add KIND X Y Z [HEADING] | move N X Y Z | turn N HEADING | "
                       "delete N | order N M | start X Y Z [HEADING] | race | free | undo | redo | save NAME | close | "
                       "testfly | drag x|y|z|turn DX DY | look DX DY | wheel N",
       &ScriptDriver::Editor},
      {"key", 1, 2, "key NAME | key down NAME | key up NAME", &ScriptDriver::Key},
      {"state", 0, 0, "state", &ScriptDriver::State},
      {"print", 1, 1, "print NAME", &ScriptDriver::Print},
      {"screenshot", 1, 1, "screenshot FILE", &ScriptDriver::Screenshot},
      {"waitboard", 1, 1, "waitboard SECONDS", &ScriptDriver::WaitBoard},
      {"join", 2, 2, "join ADDRESS:PORT NAME", &ScriptDriver::Join},
      {"ready", 0, 0, "ready", &ScriptDriver::Ready},
      {"leave", 0, 0, "leave", &ScriptDriver::Leave},
  };
  const std::string& name = words.front();
  const std::vector<std::string> args(words.begin() + 1, words.end());
  for (const Command& command : commands) {
    if (name != command.name) continue;
    if (args.size() < command.minArgs || args.size() > command.maxArgs) {
      Fail("{} takes {}{} argument{}, not {} (usage: {})", name, command.minArgs,
           command.maxArgs > command.minArgs ? fmt::format(" to {}", command.maxArgs) : std::string(),
           command.maxArgs == 1 ? "" : "s", args.size(), command.usage);
    }
    (this->*command.run)(args);
    return;
  }
  Fail("unknown command {}", Quoted(name));
}

// Runs one frame of the game, or throws when a signal has asked for a stop or the game was closed.
// Every command that lets time pass comes through here, so the stop check, the pacing and the
// autopilot apply to all of them.
void ScriptDriver::RunFrame() {
  if (stop_ && *stop_) Fail("stopped by a signal");
  // Pacing comes first because it may swap the scene's frame clock, which has to be in place
  // before the frame that is timed by it.
  PaceToWallClock();
  // The pilot decides before the frame, as a player's hands move before the game reads them.
  if (autopilot_ && MainController::Instance()) {
    autopilot_->Update(*MainController::Instance(), platform::Time::UnscaledDelta());
  }
  if (frameRunner_) {
    // A frame runner takes the place of both the controller update and the scene's frame in the
    // other branch; it returns false once the game has been closed.
    if (!frameRunner_()) Fail("the game was closed");
  } else {
    // The same order as the game's own loop: the controllers are read, then the frame runs.
    platform::GameControllers::Update();
    scene_.RunFrame();
  }
  if (!framesRun_) {
    // The first frame starts the analytics check on a worker thread, and events are dropped
    // until it has enabled collection: waiting for it once keeps a script's runs alike.
    platform::Analytics::WaitForDependencyCheck();
    framesRun_ = true;
  }
}

// "frames 0" is allowed and runs nothing. An error thrown inside a frame ends the count early.
void ScriptDriver::Frames(const std::vector<std::string>& args) {
  const long long count = ParseInteger(args[0], "the number of frames");
  if (count < 0) Fail("the number of frames must not be negative, not {}", count);
  for (long long i = 0; i < count; ++i) RunFrame();
}

// The nanosecond taken off the end absorbs rounding in summed time steps. Ten steps of 0.1 add up
// to 0.9999999999999999 in double, so without it "seconds 1" could run an eleventh frame. "seconds
// 0" runs none, as the end then already lies in the past.
void ScriptDriver::Seconds(const std::vector<std::string>& args) {
  const double seconds = ParseNumber(args[0], "the number of seconds");
  if (seconds < 0) Fail("the number of seconds must not be negative, not {}", Echo(args[0]));
  // As the scene counts real time: by the frame clock, so a fixed step gives the same frames
  // on every machine.
  const double end = platform::Time::RealTime() + seconds - 1e-9;
  while (platform::Time::RealTime() < end) RunFrame();
}

// Runs frames until the board client has nothing pending and nothing being read, or until the time
// is up. Running out of time is no error: the script goes on with its next line. With no client,
// or nothing outstanding, it returns without running a frame.
void ScriptDriver::WaitBoard(const std::vector<std::string>& args) {
  const double seconds = ParseNumber(args[0], "the number of seconds");
  if (seconds < 0 || seconds > 3600) Fail("waitboard takes 0 to 3600 seconds, not {}", Echo(args[0]));
  // Wall-clock time: the answer comes from another process, at its own pace. Frames run
  // meanwhile, as they would for a player watching the finish screen.
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  const board::BoardClient* client = board::BoardClient::Current();
  bool waited = false;
  // The reads of a board (its best, the rank, the other pilots' ghosts) too: a race started after
  // them flies the ghosts from its start.
  while (client && (client->Pending() > 0 || client->Reading() > 0) && std::chrono::steady_clock::now() < end) {
    RunFrame();
    // The pause keeps the wait from taking a whole core. How many frames run here depends on how
    // fast the answer comes, so the count can differ from run to run.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    waited = true;
  }
  // One frame more: the screens show the answer that came.
  if (waited) RunFrame();
}

// Fails instead of returning null, so handlers can use the result directly. They should use it
// before running frames, since the game may remove the object in one.
SceneObject& ScriptDriver::Element(const std::string& word) const {
  const std::optional<ElementName> name = ElementName::Parse(word);
  if (!name) Fail("an element name must not be empty");
  SceneObject* object = name->Find(scene_);
  if (object) return *object;
  // The count only picks the message: either nothing shown has that name, or some elements do but
  // the word asked for one that is not among them.
  const std::size_t shown = name->CountShown(scene_);
  if (shown == 0) Fail("no shown element named {}", Quoted(name->name));
  Fail("no shown element {}: {} shown named {}", Quoted(word), shown, Quoted(name->name));
}

// Looks at the object's own components, not its children's, and takes the first widget that blocks
// the pointer.
Widget& ScriptDriver::PressableWidget(SceneObject& object, const std::string& word) const {
  for (std::size_t i = 0; i < object.ComponentCount(); ++i) {
    auto* widget = dynamic_cast<Widget*>(&object.ComponentAt(i));
    if (widget && widget->blocksPointer) return *widget;
  }
  Fail("{} has no element that takes the pointer", Quoted(word));
}

// Tests the exact point about to be pressed, so it belongs right before the PointerDown: an
// element partly covered elsewhere still passes, and one covered just at this point fails.
void ScriptDriver::CheckReachable(SceneObject& object, const std::string& word, Vec2 point) const {
  // A player's press goes to whatever is on top there: when that is not the named element (or
  // one inside it), the script's press would silently land elsewhere.
  const Widget* top = InterfaceLayer::HitTest(scene_, point);
  if (top && (&top->Object() == &object || object.IsAncestorOf(top->Object()))) return;
  if (!top) Fail("nothing takes the pointer at ({}, {}) on {}", point.x, point.y, Quoted(word));
  Fail("{} is covered by {} at ({}, {})", Quoted(word), Quoted(top->Object().Name()), point.x, point.y);
}

// Presses and lets go at the same point with no frame in between, so the press pointer is free
// again for the next command.
void ScriptDriver::Press(const std::vector<std::string>& args) {
  SceneObject& object = Element(args[0]);
  Widget& widget = PressableWidget(object, args[0]);
  const Vec2 centre = widget.ScreenRect().Centre();
  CheckReachable(object, args[0], centre);
  InterfaceLayer& layer = scene_.Service<InterfaceLayer>();
  layer.PointerDown(kPressPointer, centre);
  // The point was reachable, so if nothing holds the pointer now, the press was refused because
  // another pointer, such as a stick's, has the element.
  if (!layer.HeldBy(kPressPointer)) Fail("{} is held by another pointer", Quoted(args[0]));
  layer.PointerUp(kPressPointer, centre);
}

// Turns the value into a point along the slider's width and presses there, so the slider changes
// through its own pointer handling. `min` may be the larger end: the range check sorts the two,
// while the fraction keeps their sign.
void ScriptDriver::SetSlider(const std::vector<std::string>& args) {
  SceneObject& object = Element(args[0]);
  auto* slider = object.Get<platform::Slider>();
  if (!slider) Fail("{} is not a slider", Quoted(args[0]));
  const float lo = std::min(slider->min, slider->max);
  const float hi = std::max(slider->min, slider->max);
  const double value = ParseInRange(args[1], "the slider value", lo, hi);
  const platform::Rect rect = slider->ScreenRect();
  // With min 10 and max 0, the value 7.5 gives (7.5 - 10) / (0 - 10) = 0.25; on a slider 200 wide
  // at x 100 the press lands at x 150. Equal ends would divide by zero, so they press the left
  // edge.
  const double fraction = slider->max == slider->min ? 0.0 : (value - slider->min) / (slider->max - slider->min);
  const Vec2 point(rect.x + static_cast<float>(fraction) * rect.width, rect.Centre().y);
  CheckReachable(object, args[0], point);
  InterfaceLayer& layer = scene_.Service<InterfaceLayer>();
  layer.PointerDown(kPressPointer, point);
  // Stricter than the check in Press: CheckReachable also accepts an element inside the slider,
  // but here the slider itself must hold the pointer or the value would not move.
  if (layer.HeldBy(kPressPointer) != slider) Fail("{} did not take the press", Quoted(args[0]));
  layer.PointerMove(kPressPointer, point);
  layer.PointerUp(kPressPointer, point);
}

// Hands the whole text to the field in one call, without a pointer press, so the field has to be
// shown but need not be reachable.
void ScriptDriver::Type(const std::vector<std::string>& args) {
  auto* field = Element(args[0]).Get<platform::InputField>();
  if (!field) Fail("{} is not an input field", Quoted(args[0]));
  field->SetText(args[1]);
}

// Returns the driver's own record, not a copy, because the callers change its `held` and `point`.
ScriptDriver::Stick& ScriptDriver::StickNamed(const std::string& side) {
  for (Stick& stick : sticks_) {
    if (side == stick.side) return stick;
  }
  Fail("a stick is left or right, not {}", Quoted(side));
}

// Presses or slides a thumb and leaves it down, so the stick keeps its position over the following
// frames until "release" or the destructor lifts it.
void ScriptDriver::MoveStick(const std::vector<std::string>& args) {
  Stick& stick = StickNamed(args[0]);
  const auto x = static_cast<float>(ParseInRange(args[1], "the stick's x", -1, 1));
  const auto y = static_cast<float>(ParseInRange(args[2], "the stick's y", -1, 1));
  SceneObject& object = Element(stick.objectName);
  auto* widget = object.Get<platform::OnScreenStick>();
  if (!widget) Fail("{} is not a stick", Quoted(stick.objectName));
  const platform::Rect rect = widget->ScreenRect();
  // x and y run from the centre to the edges: on a stick 200 wide, x = 0.5 lies 0.5 * 200 * 0.5 =
  // 50 right of the centre, and x = 1 on the right edge.
  const Vec2 point = rect.Centre() + Vec2(x, y) * rect.Size() * 0.5f;
  InterfaceLayer& layer = scene_.Service<InterfaceLayer>();
  // The layer is asked who holds the pointer because `stick.held` stays true after a hidden stick
  // has let go by itself. A thumb already down is moved without a reach check, as something drawn
  // over the stick later does not take the pointer from it.
  if (layer.HeldBy(stick.pointerId) == widget) {
    layer.PointerMove(stick.pointerId, point);
  } else {
    // Not yet pressed, or let go since (a stick hidden under the thumb lets go): a new press.
    CheckReachable(object, stick.objectName, point);
    layer.PointerDown(stick.pointerId, point);
    if (layer.HeldBy(stick.pointerId) != widget) Fail("{} did not take the press", Quoted(stick.objectName));
  }
  // Recorded only once the press has been accepted. The point is kept because lifting the pointer
  // needs a position, here and in the destructor.
  stick.held = true;
  stick.point = point;
}

// Lifts the pointer where it last was, so letting go adds no movement. Releasing a stick that was
// never pressed is an error.
void ScriptDriver::ReleaseStick(const std::vector<std::string>& args) {
  Stick& stick = StickNamed(args[0]);
  if (!stick.held) Fail("the {} stick is not pressed", stick.side);
  scene_.Service<InterfaceLayer>().PointerUp(stick.pointerId, stick.point);
  stick.held = false;
}

// A null name means the command left it out, which works only while exactly one controller is
// connected. Gamepads are in the same list and count too. The reference points into `joysticks_`
// and is no longer valid once that list changes.
const std::string& ScriptDriver::JoystickNamed(const std::string* name) const {
  if (joysticks_.empty()) Fail("no virtual joystick is connected (joystick connect)");
  if (!name) {
    if (joysticks_.size() > 1) Fail("{} virtual joysticks are connected: name the one meant", joysticks_.size());
    return joysticks_.front();
  }
  const auto it = std::find(joysticks_.begin(), joysticks_.end(), *name);
  if (it == joysticks_.end()) Fail("no virtual joystick named {} is connected", Quoted(*name));
  return *it;
}

void ScriptDriver::Joystick(const std::vector<std::string>& args) {
  const std::string* name = args.size() > 1 ? &args[1] : nullptr;
  if (args[0] == "connect") {
    const std::string joystick = name ? *name : "Virtual joystick";
    // Controllers are found and detached by name, so two with the same name could not be told
    // apart.
    if (std::find(joysticks_.begin(), joysticks_.end(), joystick) != joysticks_.end()) {
      Fail("a virtual joystick named {} is already connected", Quoted(joystick));
    }
    // A script's controllers and the autopilot's transmitter exclude each other; SetAutopilot
    // makes the matching check from the other side.
    if (autopilot_) Fail("the autopilot's transmitter is plugged in: autopilot off first");
    if (platform::GameControllers::AttachVirtual(joystick, 16, 16) < 0) Fail("cannot connect a virtual joystick");
    // Listed only after it was attached, so the destructor detaches just what this driver
    // connected.
    joysticks_.push_back(joystick);
  } else if (args[0] == "disconnect") {
    // A copy, since the erase below would leave a reference into the list dangling before
    // DetachVirtual uses the name.
    const std::string joystick = JoystickNamed(name);
    std::erase(joysticks_, joystick);
    if (!platform::GameControllers::DetachVirtual(joystick)) Fail("cannot disconnect the virtual joystick");
  } else {
    Fail("joystick takes connect or disconnect, not {}", Quoted(args[0]));
  }
}

// Gamepads share `joysticks_` with the joysticks, so a name can be used only once across both
// kinds, and the autopilot is refused while either is connected.
void ScriptDriver::Gamepad(const std::vector<std::string>& args) {
  const std::string* name = args.size() > 1 ? &args[1] : nullptr;
  if (args[0] == "connect") {
    const std::string gamepad = name ? *name : "Virtual gamepad";
    if (std::find(joysticks_.begin(), joysticks_.end(), gamepad) != joysticks_.end()) {
      Fail("a virtual controller named {} is already connected", Quoted(gamepad));
    }
    if (autopilot_) Fail("the autopilot's transmitter is plugged in: autopilot off first");
    if (platform::GameControllers::AttachVirtualGamepad(gamepad) < 0) Fail("cannot connect a virtual gamepad");
    joysticks_.push_back(gamepad);
  } else if (args[0] == "disconnect") {
    const std::string gamepad = JoystickNamed(name);
    std::erase(joysticks_, gamepad);
    if (!platform::GameControllers::DetachVirtual(gamepad)) Fail("cannot disconnect the virtual gamepad");
  } else {
    Fail("gamepad takes connect or disconnect, not {}", Quoted(args[0]));
  }
}

// With three words the first names the controller and the others move up by one. Scripts count
// buttons from 1 and the controller from 0, so "button 1 down" sets button 0. A press lasts until
// the script sends "up"; nothing releases it in between.
void ScriptDriver::Button(const std::vector<std::string>& args) {
  const bool named = args.size() == 3;
  const long long button = ParseInteger(args[named ? 1 : 0], "the button number");
  if (button < 1 || button > 255) Fail("the button number must be in 1 to 255, not {}", button);
  const std::string& state = args[named ? 2 : 1];
  if (state != "down" && state != "up") Fail("button takes down or up, not {}", Quoted(state));
  const std::string& controller = JoystickNamed(named ? &args[0] : nullptr);
  // The range above is only the widest one accepted; whether this controller has such a button
  // shows here.
  if (!platform::GameControllers::SetVirtualButton(controller, static_cast<int>(button - 1), state == "down")) {
    Fail("{} has no button {}", Quoted(controller), button);
  }
}

// The words shift with an optional controller name as in Button, and numbers start at 1: "axis 1
// 0.5" puts axis 0 at 0.5. Number and value are checked before the controller is looked up, so a
// bad word is reported first.
void ScriptDriver::Axis(const std::vector<std::string>& args) {
  const bool named = args.size() == 3;
  const std::string& number = args[named ? 1 : 0];
  const long long axis = ParseInteger(number, "the axis number");
  if (axis < 1 || axis > 16) Fail("the axis number must be in 1 to 16, not {}", axis);
  const auto value = static_cast<float>(ParseInRange(args[named ? 2 : 1], "the axis value", -1, 1));
  const std::string& joystick = JoystickNamed(named ? &args[0] : nullptr);
  if (!platform::GameControllers::SetVirtualAxis(joystick, static_cast<int>(axis - 1), value)) {
    Fail("cannot set axis {}", axis);
  }
}

// Turning the pilot on again at the same pace does nothing, while another pace needs an "off"
// first. Without "human" the pace is Instant.
void ScriptDriver::SetAutopilot(const std::vector<std::string>& args) {
  if (args[0] == "on") {
    if (args.size() > 1 && args[1] != "human") Fail("autopilot on takes human or nothing, not {}", Quoted(args[1]));
    const MainController* main = MainController::Instance();
    if (!main) Fail("there is no game to fly");
    const Track* track = main->SelectedTrack.Get();
    // Having no track selected is accepted, so a script can turn the pilot on before it chooses
    // one; only a selected track that is not a race is refused.
    if (track && !track->AsRace()) {
      Fail("the selected track {} is not a race", Quoted(track->TrackName()));
    }
    const TestPilot::Pace pace = args.size() > 1 ? TestPilot::Pace::Human : TestPilot::Pace::Instant;
    if (autopilot_) {
      if (autopilot_->GetPace() != pace) Fail("the autopilot is on at another pace: autopilot off first");
      return;
    }
    // The autopilot's transmitter drives and unplugs the oldest virtual controller, which a
    // joystick connected before it would be, and it stores its own mapping: it flies alone.
    if (!joysticks_.empty()) Fail("the autopilot brings its own transmitter: joystick disconnect first");
    auto autopilot = std::make_unique<Autopilot>(pace);
    // The pilot is stored only after its transmitter is plugged in. On failure the local pointer
    // destroys it and `autopilot_` stays null, so RunFrame never updates a pilot without a
    // transmitter.
    if (!autopilot->Engage()) Fail("cannot plug in the autopilot's transmitter");
    autopilot_ = std::move(autopilot);
  } else if (args[0] == "off") {
    if (args.size() > 1) Fail("autopilot off takes nothing more");
    if (!autopilot_) Fail("the autopilot is not on");
    autopilot_.reset();
  } else {
    Fail("autopilot takes on or off, not {}", Quoted(args[0]));
  }
}

// Two words set a date and time; one word steps forward from what LocalClock::Now() gives. Either
// way the result goes through SetFake, and a refused command leaves the clock as it was.
void ScriptDriver::Clock(const std::vector<std::string>& args) {
  if (args.size() == 2) {
    const std::string& date = args[0];
    const std::string& time = args[1];
    // Checks only the lengths and separators. A letter where a digit belongs makes Digits return
    // -1, which is left to IsValid below.
    if (date.size() != 10 || date[4] != '-' || date[7] != '-' || time.size() != 5 || time[2] != ':') {
      Fail("the clock takes YYYY-MM-DD HH:MM, not {} {}", Echo(date), Echo(time));
    }
    // Each field is cut out by its position: from the time "07:30", the two digits at 0 give 7 and
    // the two at 3 give 30. Seconds start at 0.
    const platform::DateTime now{Digits(date, 0, 4), Digits(date, 5, 2), Digits(date, 8, 2),
                                 Digits(time, 0, 2), Digits(time, 3, 2), 0};
    if (!now.IsValid()) Fail("{} {} is not a date and time", date, time);
    platform::LocalClock::SetFake(now);
  } else {
    const std::string& step = args[0];
    // The shortest step is "+1d", three characters. A shorter word gets '\0' as its unit and is
    // refused first, so front() is never called on an empty word.
    const char unit = step.size() >= 3 ? step.back() : '\0';
    if (unit == '\0' || step.front() != '+' || (unit != 'd' && unit != 'h')) {
      Fail("the clock takes YYYY-MM-DD HH:MM, +Nd or +Nh, not {}", Echo(step));
    }
    // Drops the plus sign and the unit: "+36h" leaves "36". A word such as "+-3d" leaves "-3",
    // which the next check refuses.
    const long long count = ParseInteger(step.substr(1, step.size() - 2), "the clock step");
    if (count < 0) Fail("the clock step must not be negative, not {}", Echo(step));
    // The clock's dates have four-digit years: ten thousand years is more than any step can
    // need, and keeps the step's seconds far from overflowing.
    constexpr long long kMaxDays = 3652425;
    // The same span in either unit: 3652425 days or 87658200 hours, about 3.2e11 seconds, which is
    // far inside the range of 64 bits.
    const long long maxCount = unit == 'd' ? kMaxDays : kMaxDays * 24;
    if (count > maxCount) Fail("the clock step must be at most +{}{}, not {}", maxCount, unit, Echo(step));
    const std::chrono::seconds seconds =
        unit == 'd' ? std::chrono::seconds(std::chrono::days(count)) : std::chrono::seconds(std::chrono::hours(count));
    const platform::DateTime later = platform::DateTime::FromLocalSeconds(platform::LocalClock::Now().ToLocalSeconds() + seconds);
    // A step below the limit can still land past 9999 when added to the present date, so the
    // result is checked as well, before it is set.
    if (later.year > 9999) Fail("the clock step {} goes past the year 9999", Echo(step));
    platform::LocalClock::SetFake(later);
  }
  // Tells the destructor to go back to real time; reached only when a fake time was really set.
  clockFaked_ = true;
}

// Writes the report as one line of JSON and runs no frame, so it shows the game as the last frame
// or command left it. The ordered type keeps the keys in the order they were added, which makes
// reports easy to compare.
void ScriptDriver::State(const std::vector<std::string>&) {
  const nlohmann::ordered_json report = StateReport::Build(scene_);
  std::string line;
  try {
    // The strict form is tried first and throws on bytes that are not UTF-8, which is how the
    // driver learns that a warning is due.
    line = report.dump();
  } catch (const nlohmann::json::type_error&) {
    // A stored value or a shown text that is not UTF-8 (the game itself handles it as bytes):
    // the report stays one line of valid JSON.
    line = report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Logged once per driver, as a script may ask for the state many times with the same text
    // still in it.
    if (!reportedBadText_) {
      platform::Log::Warning("state: a text in the report is not UTF-8; its bad bytes read as U+FFFD");
      reportedBadText_ = true;
    }
  }
  // endl flushes, so a program reading the output through a pipe gets the report at once.
  out_ << line << std::endl;
}

// Takes the text of the first part found, in the order label, input field, button caption. An
// element whose text is empty prints an empty line; one with none of these parts is an error.
void ScriptDriver::Print(const std::vector<std::string>& args) {
  SceneObject& object = Element(args[0]);
  const std::string* text = nullptr;
  if (const auto* label = object.Get<platform::Label>()) {
    text = &label->text;
  } else if (const auto* field = object.Get<platform::InputField>()) {
    text = &field->Text();
  } else if (const auto* button = object.Get<platform::Button>(); button && button->Caption()) {
    text = &button->Caption()->text;
  }
  if (!text) Fail("{} shows no text", Quoted(args[0]));
  out_ << *text << std::endl;
}

void ScriptDriver::Screenshot(const std::vector<std::string>& args) {
  // Nothing is drawn without a window.
  if (!screenshotTaker_) Fail("screenshot needs a window");
  if (!screenshotTaker_(args[0])) Fail("cannot save the screenshot {}", Quoted(args[0]));
}

// In a room other pilots fly in real time, so frames are held to a steady rate and the scene is
// timed by a real clock. Elsewhere it returns without waiting and the script runs as fast as it
// can. `clockBeforeRoom_` holds the scene's former clock and also serves as the flag that pacing
// is on.
void ScriptDriver::PaceToWallClock() {
  const RoomSession* session = RoomSession::Of(scene_);
  const bool inRoom = session && session->InRoom();
  using Clock = std::chrono::steady_clock;
  if (inRoom && !clockBeforeRoom_) {
    clockBeforeRoom_ = scene_.ReplaceClock(std::make_unique<platform::SteadyFrameClock>());
    nextFrame_ = Clock::now();
  } else if (!inRoom && clockBeforeRoom_) {
    // Moving the clock out leaves `clockBeforeRoom_` null, which turns pacing off and lets a later
    // room start it afresh.
    scene_.ReplaceClock(std::move(clockBeforeRoom_));
    return;
  }
  if (!inRoom) return;
  // Sixty frames a second; a game that fell behind (a slow machine) starts the count again
  // rather than rushing frames to catch up.
  nextFrame_ += std::chrono::microseconds(16667);
  const Clock::time_point now = Clock::now();
  // A delay of up to 100 ms, about six frames, is made up by frames that do not sleep, because
  // their due time has already passed. Past that, the schedule restarts from now.
  if (nextFrame_ < now - std::chrono::milliseconds(100)) nextFrame_ = now;
  std::this_thread::sleep_until(nextFrame_);
}

// Makes a missing session a script error for the room commands. PaceToWallClock asks
// RoomSession::Of itself, because there having no session is normal.
static RoomSession& SessionOf(platform::Scene& scene) {
  RoomSession* session = RoomSession::Of(scene);
  if (!session) Fail("this game has no multiplayer");
  return *session;
}

// The session answers with an empty text on success and with the reason otherwise. Pacing starts
// at the first frame that finds the session in a room.
void ScriptDriver::Join(const std::vector<std::string>& args) {
  RoomSession& session = SessionOf(scene_);
  const std::string error = session.Join(args[0], args[1]);
  if (!error.empty()) Fail("cannot join {}: {}", Quoted(args[0]), error);
}

// Sets the pilot ready; the script has no command to take it back other than leaving the room.
void ScriptDriver::Ready(const std::vector<std::string>&) {
  RoomSession& session = SessionOf(scene_);
  if (!session.InRoom()) Fail("not in a room (join ADDRESS:PORT NAME)");
  session.SetReady(true);
}

// The former frame clock is not restored here but by PaceToWallClock, at the next frame that finds
// the session out of the room, or by the destructor.
void ScriptDriver::Leave(const std::vector<std::string>&) {
  RoomSession& session = SessionOf(scene_);
  if (!session.InRoom()) Fail("not in a room");
  session.Leave();
}

}  // namespace app

namespace app {

// The first word picks the action, and each branch checks the number of words after it, because
// the command table allows one to six for all actions together. An editor call that refuses
// returns false and fills `error`, which the last line turns into a script error; trouble with the
// view throws on the spot.
void ScriptDriver::Editor(const std::vector<std::string>& args) {
  TrackEditor* editor = TrackEditor::Find(scene_);
  if (!editor) Fail("the game has no track editor");
  const std::string& action = args[0];
  auto needs = [&](std::size_t lo, std::size_t hi, const char* usage) {
    // Counts the words after the action: "editor move 2 1 0" has three where four are needed.
    // There is at least the action itself, so the subtraction cannot wrap below zero. It must run
    // before the helpers below, which index `args` unchecked.
    if (args.size() - 1 < lo || args.size() - 1 > hi) Fail("editor {} takes {} (usage: editor {})", action, usage, usage);
  };
  auto position = [&](std::size_t first) {
    return platform::Vec3(static_cast<float>(ParseInRange(args[first], "x", -2000, 2000)),
                          static_cast<float>(ParseInRange(args[first + 1], "y", -2000, 2000)),
                          static_cast<float>(ParseInRange(args[first + 2], "z", -2000, 2000)));
  };
  auto gate = [&](std::size_t at) {
    // A negative number becomes 0 before the cast, which would otherwise turn -1 into a huge
    // index. Judging whether the gate exists is left to the editor.
    return static_cast<std::size_t>(std::max<long long>(0, ParseInteger(args[at], "the gate number")));
  };
  auto heading = [&](std::size_t at) {
    // A heading left out is 0. For "turn" it cannot be missing, since that action requires both of
    // its words.
    return args.size() > at ? static_cast<float>(ParseInRange(args[at], "the heading", -360, 360)) : 0.0f;
  };
  std::string error;
  bool done = false;
  if (action == "new" || action == "edit") {
    needs(action == "new" ? 0 : 1, action == "new" ? 0 : 1, action == "new" ? "new" : "edit NAME");
    const MainController* main = MainController::Instance();
    FlyPlace* place = main ? main->SelectedPlace.Get() : nullptr;
    if (!place) Fail("no place is selected: choose one in the location list first");
    done = action == "new" ? editor->New(*place, error) : editor->Edit(*place, args[1], error);
  } else if (action == "add") {
    needs(4, 5, "add KIND X Y Z [HEADING]");
    using Gate = content::PlaceData::Gate;
    std::optional<Gate::Kind> kind;
    // The accepted words come from the place data's own table, and the match is exact.
    for (const auto& line : Gate::kKinds) {
      if (line.word == args[1]) kind = line.kind;
    }
    if (!kind) Fail("a gate is upright, arch, dive, ladder, flag, pylon or startfinish, not {}", Quoted(args[1]));
    // The kind is word 1, so the position starts at 2 and the heading is 5. "start" has no kind,
    // and its words all sit one place earlier.
    done = editor->AddGate(*kind, position(2), heading(5), error);
  } else if (action == "move") {
    needs(4, 4, "move N X Y Z");
    done = editor->MoveGate(gate(1), position(2), error);
  } else if (action == "turn") {
    needs(2, 2, "turn N HEADING");
    done = editor->TurnGate(gate(1), heading(2), error);
  } else if (action == "delete") {
    needs(1, 1, "delete N");
    done = editor->DeleteGate(gate(1), error);
  } else if (action == "order") {
    needs(2, 2, "order N M");
    done = editor->Reorder(gate(1), gate(2), error);
  } else if (action == "start") {
    needs(3, 4, "start X Y Z [HEADING]");
    done = editor->SetStart(position(1), heading(4), error);
  } else if (action == "race" || action == "free") {
    needs(0, 0, action.c_str());
    done = editor->SetRace(action == "race", error);
  } else if (action == "undo" || action == "redo") {
    needs(0, 0, action.c_str());
    done = action == "undo" ? editor->Undo(error) : editor->Redo(error);
  } else if (action == "save") {
    needs(1, 1, "save NAME");
    done = editor->Save(args[1], error);
  } else if (action == "close") {
    needs(0, 0, "close");
    editor->Close();
    done = true;
  } else if (action == "testfly") {
    needs(0, 0, "testfly");
    done = editor->TestFly(error);
  } else if (action == "drag" || action == "look") {
    const bool drag = action == "drag";
    needs(drag ? 3 : 2, drag ? 3 : 2, drag ? "drag x|y|z|turn DX DY" : "look DX DY");
    // A drag names its handle before the offsets and a look does not, so DX is word 2 for one and
    // word 1 for the other.
    const std::size_t at = drag ? 2 : 1;
    const Vec2 by(static_cast<float>(ParseInRange(args[at], "DX", -4000, 4000)),
                  static_cast<float>(ParseInRange(args[at + 1], "DY", -4000, 4000)));
    // Runs frames and throws by itself when it cannot drag, so coming back means it worked.
    DragInView(drag ? &args[1] : nullptr, by);
    done = true;
  } else if (action == "wheel") {
    needs(1, 1, "wheel N");
    EditorView* view = EditorView::Find(scene_);
    const auto notches = static_cast<float>(ParseInRange(args[1], "the wheel's notches", -20, 20));
    if (!view || !view->Wheel(notches)) Fail("the track editor's view is not shown");
    done = true;
  } else {
    Fail("the editor does new, edit, add, move, turn, delete, order, start, race, free, undo, redo, save, close, "
         "testfly, drag, look or wheel, not {}", Quoted(action));
  }
  if (!done) Fail("editor {}: {}", action, error);
}

// Drags a gate's handle, or turns the view when `handle` is null. The press goes straight to the
// editor view and not through the interface layer, so the start point is checked here for widgets
// lying over the view. Ten frames pass during the drag.
void ScriptDriver::DragInView(const std::string* handle, Vec2 by) {
  EditorView* view = EditorView::Find(scene_);
  TrackEditor* editor = TrackEditor::Find(scene_);
  if (!view || !editor || !editor->InView()) Fail("the track editor's view is not shown");
  Vec2 from;
  if (handle) {
    if (*handle != "x" && *handle != "y" && *handle != "z" && *handle != "turn") {
      Fail("a handle is x, y, z or turn, not {}", Quoted(*handle));
    }
    // "x" becomes "HandleX" and "turn" becomes "HandleTurn". The check above leaves only single
    // small letters for the arithmetic on the character.
    const std::string name = *handle == "turn" ? "HandleTurn" : "Handle" + std::string(1, static_cast<char>((*handle)[0] - 'a' + 'A'));
    bool found = false;
    for (const EditorView::Grip& grip : view->Grips()) {
      if (grip.name == name) {
        from = grip.at;
        found = true;
      }
    }
    if (!found) Fail("the {} handle is not shown (is a gate selected, and is it in view?)", *handle);
    // Handles can overlap on the screen. The view is asked which one a press at this point would
    // take, so the drag cannot move a different one unnoticed.
    const std::string taken = view->HandleAt(from);
    if (taken != name) Fail("the {} handle is covered by {} there", *handle, taken.empty() ? "nothing" : Quoted(taken));
  } else {
    // The middle of the view right of the panel, where no handle is.
    from = Vec2(0.62f * static_cast<float>(platform::Screen::Width()), 0.5f * static_cast<float>(platform::Screen::Height()));
    // In a window of 1280 by 720 the look drag starts at (793.6, 360). A handle under that point
    // would take the press, and the drag would no longer turn the view.
    if (!view->HandleAt(from).empty()) Fail("a handle is where the look drag would start");
  }
  // As a hand moves a mouse: a press, a move over a few frames, a release.
  if (const Widget* top = InterfaceLayer::HitTest(scene_, from)) {
    Fail("{} is over the view at ({}, {})", Quoted(top->Object().Name()), from.x, from.y);
  }
  if (!view->PointerDown(from, false)) Fail("the track editor's view did not take the press");
  constexpr int kSteps = 10;
  for (int i = 1; i <= kSteps; ++i) {
    // Each position is measured from the start, not from the step before, so rounding does not add
    // up. A drag by 100 moves to 10, 20 and so on to 100, and the last move is already where the
    // pointer is lifted.
    view->PointerMove(from + by * (static_cast<float>(i) / kSteps));
    RunFrame();
  }
  view->PointerUp(from + by);
}

// With two words a movement key is held down or let go, and the hold lasts over later frames until
// "key up". With one word a key is pressed a single time.
void ScriptDriver::Key(const std::vector<std::string>& args) {
  EditorView* view = EditorView::Find(scene_);
  if (!view) Fail("the game has no track editor");
  if (args.size() == 2) {
    if (args[0] != "down" && args[0] != "up") Fail("key takes NAME, down NAME or up NAME, not {}", Quoted(args[0]));
    static const struct {
      const char* name;
      unsigned bit;
    } held[] = {{"w", EditorView::kForward},     {"s", EditorView::kBackward}, {"a", EditorView::kStrafeLeft},
                {"d", EditorView::kStrafeRight}, {"r", EditorView::kRise},     {"f", EditorView::kSink},
                {"shift", EditorView::kFast}};
    for (const auto& key : held) {
      if (args[1] != key.name) continue;
      // Only this key's bit changes: with w and shift held, "key up w" leaves shift down.
      // Repeating "down" or "up" changes nothing.
      view->SetScriptHeld(args[0] == "down" ? view->ScriptHeld() | key.bit : view->ScriptHeld() & ~key.bit);
      return;
    }
    Fail("the keys held are w, a, s, d, r, f and shift, not {}", Quoted(args[1]));
  }
  using K = EditorView::Key;
  static const struct {
    const char* name;
    K key;
    bool fine;
  } keys[] = {{"escape", K::Escape, false},      {"up", K::Ahead, false},         {"down", K::Back, false},
              {"left", K::Left, false},          {"right", K::Right, false},      {"pageup", K::Up, false},
              {"pagedown", K::Down, false},      {"q", K::TurnLeft, false},       {"e", K::TurnRight, false},
              {"shift+up", K::Ahead, true},      {"shift+down", K::Back, true},   {"shift+left", K::Left, true},
              {"shift+right", K::Right, true},   {"shift+pageup", K::Up, true},   {"shift+pagedown", K::Down, true},
              {"shift+q", K::TurnLeft, true},    {"shift+e", K::TurnRight, true}, {"delete", K::Delete, false},
              {"ctrl+z", K::Undo, false},        {"ctrl+y", K::Redo, false},      {"ctrl+shift+z", K::Redo, false},
              {"tab", K::NextGate, false},       {"shift+tab", K::PreviousGate, false}, {"home", K::Frame, false}};
  // The names with "shift+" are rows of their own and mostly mean the same key with `fine` set;
  // "shift+tab" and "ctrl+shift+z" are different keys instead. The whole word must match, so
  // "shift+home" is unknown.
  for (const auto& key : keys) {
    if (args[0] != key.name) continue;
    // A key the view does not use at this moment is an error, so a script cannot go on as if the
    // press had worked.
    if (!view->KeyPressed(key.key, key.fine)) Fail("the key {} does nothing here", key.name);
    return;
  }
  Fail("no key named {} (escape, up, down, left, right, pageup, pagedown, q, e, delete, tab, home, ctrl+z, ctrl+y; "
       "shift+ for a finer step)", Quoted(args[0]));
}

}  // namespace app
