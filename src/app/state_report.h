#pragma once

#include <nlohmann/json.hpp>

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
  /// One entry per shown widget, in draw order.
  static nlohmann::ordered_json Widgets(const platform::Scene& scene);
  /// One widget's entry: name, type and what applies to its type.
  static nlohmann::ordered_json Describe(const platform::Widget& widget);
};

}  // namespace app
