#pragma once

namespace platform {
class SceneObject;
class Scene;
}  // namespace platform

namespace content {

/// Builds the drone "Quadrocopter": its rigid body and colliders, the four propeller contact
/// volumes and models, the first-person camera and its components.
platform::SceneObject& BuildDrone(platform::Scene& scene, platform::SceneObject* parent);

}  // namespace content
