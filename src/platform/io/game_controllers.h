#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

union SDL_Event;

namespace platform {

/// The controllers SDL sees as joysticks (a radio transmitter, usually), read by axis name.
///
/// Process-wide and main-thread only. Every connected controller is opened, so any of them can
/// be read (the transmitter's calibration listens to all of them), but the game's readings come
/// from one: the remembered controller when it is connected (see Remember), else the first
/// connected one. Connections and removals are picked up by Update(), once per frame; when the
/// controller read goes away, the rule picks again (possibly none).
class GameControllers {
 public:
  /// A connected controller: SDL's id for this connection, and what finds it again after a
  /// re-plug or a restart.
  struct Controller {
    int instance = -1;  ///< valid while it stays connected
    std::string guid;   ///< SDL's GUID as 32 hexadecimal digits: the make, model and port kind
    std::string name;
    /// SDL knows it as a game controller (its mapping database, or one the player added): its
    /// sticks, triggers and buttons are read in SDL's game-controller layout (PadAxis, PadButton).
    bool gamepad = false;
  };

  /// Starts SDL's joystick subsystem and picks up the controllers already connected.
  /// Safe to call many times; false (and a logged error) when SDL refuses.
  static bool Init();
  /// Closes every controller, detaches the virtual ones, forgets the remembered controller and
  /// stops the subsystem.
  static void Shutdown();

  /// Axis "Axis 1" to "Axis 16" of the controller read, in -1..1. Any other name, an axis the
  /// controller lacks, or no controller gives 0. Allocates nothing: it runs every physics step.
  static float Axis(std::string_view name);
  /// The same axis of one connected controller (by its instance); 0 once it has gone.
  static float Axis(int instance, std::string_view name);
  /// A controller is read: Axis(name) reads a device that is connected. Allocates nothing.
  static bool Reading();
  /// The controller read; instance -1 when none.
  static Controller Read();
  /// Its instance alone (-1 when none), and whether it is a game controller. Allocate nothing.
  static int ReadInstance();
  static bool ReadIsGamepad();

  /// Axis `index` (0-based, any count) of one connected controller, in -1..1; 0 when it has no
  /// such axis or has gone. The live view and the switches read every axis, not only 16 names.
  static float RawAxis(int instance, int index);
  /// How many axes and buttons the controller has (0 once it has gone).
  static int AxisCount(int instance);
  static int ButtonCount(int instance);
  /// Button `index` (0-based) of one connected controller is down.
  static bool Button(int instance, int index);
  /// A game controller's axis in SDL's layout (0 left x, 1 left y with up negative, 2 right x,
  /// 3 right y, 4 and 5 the triggers), in -1..1 (a trigger 0..1); 0 for a controller that is no
  /// game controller.
  static float PadAxis(int instance, int axis);
  /// A game controller's button in SDL's layout (9 left shoulder, 10 right shoulder...).
  static bool PadButton(int instance, int button);
  /// Counts every change of the connected list: a new value means a controller came or went.
  static std::uint64_t ConnectionsVersion();
  /// Adds the game-controller mappings of a text file in SDL's format (one line per model);
  /// the number added, 0 when the file is absent, -1 (and a logged warning) when it is unreadable.
  static int AddMappingsFromFile(const std::string& path);

  /// The names of the connected controllers, in SDL's device order.
  static std::vector<std::string> Names();
  /// The connected controllers, in SDL's device order.
  static std::vector<Controller> Connected();

  /// The controller to read from now on, whenever it is connected: the one with this GUID and
  /// name, else one with this GUID, else one with this name (the same model). While none of these
  /// is connected no controller is read, even when another one is: the mapping was made on this
  /// one, and read on a gamepad left plugged in, its axes at rest would give half throttle. Both
  /// empty forgets it: the first connected controller is read.
  static void Remember(const std::string& guid, const std::string& name);

  /// Once per frame: lets SDL read the open devices (and look for new ones, every frame while one
  /// is open, a few times a second while none is), and acts on the devices that came or went
  /// (logged at Info), which SDL reports as device events. SDL queues no other joystick events.
  /// Allocates nothing while no controller comes or goes.
  static void Update();
  /// Optional hook for the desktop shell's event pump: a device event is acted on at once
  /// instead of at the next Update().
  static void HandleEvent(const SDL_Event& event);

  /// Plugs in a virtual controller (tests, script driver) with this many axes (0..255).
  /// Returns its device index, or -1. It is read, like a real one, from the next Update().
  static int AttachVirtual(const std::string& name, int axes = 16, int buttons = 0);
  /// Plugs in a virtual game controller: SDL knows it as one, with the game-controller layout
  /// (6 axes, SDL's buttons in their order). Set its axes with SetVirtualAxis in SDL's order
  /// and its buttons with SetVirtualButton; everything starts at 0 and up.
  static int AttachVirtualGamepad(const std::string& name);
  /// Presses or lets go a button of the oldest virtual controller of this name; false when there
  /// is none or it has no such button. Seen from the next Update().
  static bool SetVirtualButton(std::string_view name, int buttonIndex, bool down);
  /// Sets an axis of the oldest attached virtual controller, value in -1..1 (clamped).
  /// The new value reaches Axis() at the next Update(), as a real controller's reading does.
  /// False when there is no virtual controller, no such axis, or the value is not a number.
  static bool SetVirtualAxis(int axisIndex, float value);
  /// The same on the oldest virtual controller of this name.
  static bool SetVirtualAxis(std::string_view name, int axisIndex, float value);
  /// Unplugs the oldest attached virtual controller; false when there is none.
  /// The change of controller read happens at the next Update().
  static bool DetachVirtual();
  /// Unplugs the oldest virtual controller of this name; false when there is none.
  static bool DetachVirtual(std::string_view name);
};

}  // namespace platform
