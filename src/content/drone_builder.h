#pragma once

namespace platform {
class SceneObject;
class Scene;
struct Color;
}  // namespace platform

namespace content {

/// Builds the drone "Quadrocopter": its rigid body and colliders, the four propeller contact
/// volumes and models, the first-person camera and its components.
platform::SceneObject& BuildDrone(platform::Scene& scene, platform::SceneObject* parent);

/// Builds "Ghost", the see-through drone that flies a circuit race's best run: the drone's look
/// on a child "GhostModel" (hidden until a race with a ghost starts), with no body or collider.
platform::SceneObject& BuildGhostDrone(platform::Scene& scene);

/// Builds another pilot's drone in a room under `parent`: the drone's look in that pilot's colour
/// (by `number`), with no body or collider, so drones never collide and no gate counts it.
platform::SceneObject& BuildRemoteDrone(platform::SceneObject& parent, int number);

/// Builds a see-through drone named `name` under `parent`, as the ghost's but in a glass of
/// `glass` (another pilot's ghost from the leaderboard), with no body or collider; hidden.
platform::SceneObject& BuildTintedGhostDrone(platform::SceneObject& parent, const char* name,
                                             const platform::Color& glass);

}  // namespace content
