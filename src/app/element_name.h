#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class Scene;
class SceneObject;
}  // namespace platform

namespace app {

/// A scene object named in a script: "OkBtn" is the first shown object of that name in scene
/// order (depth-first, an object before its children), "TrackItem#2" the third.
struct ElementName {
  std::string name;
  std::size_t index = 0;

  /// Nothing for an empty name. A trailing '#' followed by digits is the index; any other '#'
  /// belongs to the name.
  static std::optional<ElementName> Parse(std::string_view word);

  /// The index-th shown object of that name, or null.
  platform::SceneObject* Find(const platform::Scene& scene) const;
  /// How many shown objects have that name.
  std::size_t CountShown(const platform::Scene& scene) const;
};

}  // namespace app
