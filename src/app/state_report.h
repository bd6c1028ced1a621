#pragma once

#include <nlohmann/json.hpp>

class MainController;
class TrackEditor;
namespace platform {
class Scene;
class Widget;
}  // namespace platform

namespace app {

/// What a script can observe of the running game, as JSON: the shown screen, time scale and
/// game state, the drone, the controls, the selection, the preference store, the analytics
/// events, the addresses asked to be opened and every shown widget. Parts of the game that the
/// scene lacks read as null, so the report also works on a bare scene.
class StateReport {
 public:
  static nlohmann::ordered_json Build(platform::Scene& scene);
  /// The circuit race being flown (a game on a circuit race, also on its finish screen): the lap
  /// times so far in seconds, the gate to fly through (from 1), how many gates there are and
  /// whether the ghost of the best run flies; null outside one.
  static nlohmann::ordered_json Race(const MainController* main);
  /// The flight display's texts as shown (speed, height, throttle, gate, lap; null for a line not
  /// shown); null while the display is not on the screen.
  static nlohmann::ordered_json Osd(const MainController* main);
  /// On the finish screen of a circuit race, the medal the run won ("gold", "silver", "bronze");
  /// null for none, and on every other screen.
  static nlohmann::ordered_json MedalWon(const MainController* main);
  /// While the track editor is open: its place, the track's name (null until saved), kind, start,
  /// gates (order from 1, kind, position and rotation in place coordinates), the racing line (world
  /// points from the start through every opening) and whether it can undo and redo; else null.
  static nlohmann::ordered_json Editor(const platform::Scene& scene);
  /// The editor's free camera: its world position, heading and pitch, the box it keeps to, and
  /// where on the screen each handle of the selected gate is gripped.
  static nlohmann::ordered_json EditorCamera(const TrackEditor& editor, const platform::Scene& scene);
  /// The multiplayer room this game is in (address, phase, race, place, track, me, and each
  /// pilot's name, state, laps, gate from 1, finish time and its text, place, gap and ping, with
  /// the other drones as drawn); null outside a room.
  static nlohmann::ordered_json Room(const platform::Scene& scene);
  /// One entry per shown widget, in draw order.
  static nlohmann::ordered_json Widgets(const platform::Scene& scene);
  /// One widget's entry: name, type and what applies to its type.
  static nlohmann::ordered_json Describe(const platform::Widget& widget);
};

}  // namespace app
