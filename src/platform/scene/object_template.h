#pragma once

#include <functional>

namespace platform {

class SceneObject;

/// An object template is a builder: each use makes a fresh object tree under `parent` and
/// returns its root. Scene::Instantiate runs it so that the components of the whole new tree are
/// created together once it is complete.
using ObjectTemplate = std::function<SceneObject&(SceneObject& parent)>;

}  // namespace platform
