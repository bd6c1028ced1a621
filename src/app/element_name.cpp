/*
 * Turns a script word into a name and an index, then walks the scene tree to find or count the
 * matches. Find and CountShown each pass a visitor to the VisitShown pair, and the visitor's
 * return value decides whether the walk goes on. No result is kept, so each call walks the scene
 * afresh.
 */
#include "app/element_name.h"

#include <algorithm>
#include <charconv>

#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"

namespace app {
namespace {

/// Visits the shown objects named `name` in scene order until `visit` returns true.
template <typename F>
bool VisitShown(const platform::SceneObject& object, const std::string& name, F& visit) {
  // A hidden object cuts off its whole subtree, whatever its children say.
  if (!object.Shown()) return false;
  if (object.Name() == name && visit(const_cast<platform::SceneObject&>(object))) return true;
  for (std::size_t i = 0; i < object.ChildCount(); ++i) {
    if (VisitShown(object.Child(i), name, visit)) return true;
  }
  return false;
}

template <typename F>
void VisitShown(const platform::Scene& scene, const std::string& name, F&& visit) {
  for (std::size_t i = 0; i < scene.RootCount(); ++i) {
    if (VisitShown(scene.Root(i), name, visit)) return;
  }
}

}  // namespace

std::optional<ElementName> ElementName::Parse(std::string_view word) {
  ElementName element{std::string(word), 0};
  const std::size_t hash = word.rfind('#');
  if (hash != std::string_view::npos && hash + 1 < word.size()) {
    const std::string_view digits = word.substr(hash + 1);
    if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      std::size_t index = 0;
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
      // Digits too large for size_t fail here, so the whole word, '#' included, stays the name.
      if (error == std::errc() && end == digits.data() + digits.size()) {
        element.name = std::string(word.substr(0, hash));
        element.index = index;
      }
    }
  }
  // "#2" ends up here: its name is the empty part before the '#'.
  if (element.name.empty()) return std::nullopt;
  return element;
}

platform::SceneObject* ElementName::Find(const platform::Scene& scene) const {
  platform::SceneObject* found = nullptr;
  std::size_t seen = 0;
  VisitShown(scene, name, [&](platform::SceneObject& object) {
    // With index 2, the first two matches see 0 and 1 and are passed over; the third stops the
    // walk.
    if (seen++ < index) return false;
    found = &object;
    return true;
  });
  return found;
}

std::size_t ElementName::CountShown(const platform::Scene& scene) const {
  std::size_t count = 0;
  VisitShown(scene, name, [&](platform::SceneObject&) {
    ++count;
    return false;
  });
  return count;
}

}  // namespace app
