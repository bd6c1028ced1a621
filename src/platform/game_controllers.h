#pragma once

#include <string>
#include <string_view>
#include <vector>

union SDL_Event;

namespace platform {

/// The controllers SDL sees as joysticks (a radio transmitter, usually), read by axis name.
///
/// Process-wide and main-thread only. The game reads one controller: the first connected one.
/// Connections and removals are picked up by Update(), once per frame; when the controller read
/// goes away, the next connected one (if any) takes its place.
class GameControllers {
 public:
  /// Starts SDL's joystick subsystem and picks up the controllers already connected.
  /// Safe to call many times; false (and a logged error) when SDL refuses.
  static bool Init();
  /// Closes every controller, detaches the virtual ones and stops the subsystem.
  static void Shutdown();

  /// Axis "Axis 1" to "Axis 16" of the controller read, in -1..1. Any other name, an axis the
  /// controller lacks, or no controller gives 0. Allocates nothing: it runs every physics step.
  static float Axis(std::string_view name);

  /// The names of the connected controllers, in SDL's device order.
  static std::vector<std::string> Names();

  /// Once per frame: lets SDL read the devices, notices connections and removals (logged at
  /// Info), and drops the joystick events SDL queued, which a headless run never drains.
  /// Allocates nothing while no controller comes or goes.
  static void Update();
  /// Optional hook for the desktop shell's event pump: a device event is acted on at once
  /// instead of at the next Update().
  static void HandleEvent(const SDL_Event& event);

  /// Plugs in a virtual controller (tests, script driver) with this many axes (0..255).
  /// Returns its device index, or -1. It is read, like a real one, from the next Update().
  static int AttachVirtual(const std::string& name, int axes = 16);
  /// Sets an axis of the oldest attached virtual controller, value in -1..1 (clamped).
  /// The new value reaches Axis() at the next Update(), as a real controller's reading does.
  /// False when there is no virtual controller, no such axis, or the value is not a number.
  static bool SetVirtualAxis(int axisIndex, float value);
  /// Unplugs the oldest attached virtual controller; false when there is none.
  /// The change of controller read happens at the next Update().
  static bool DetachVirtual();
};

}  // namespace platform
