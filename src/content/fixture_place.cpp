/*
 * Makes a template that adds a new, complete place under whatever parent it is called with, and
 * returns the place's root object. Nothing is built until that call, and all positions are local
 * to the parent.
 */
#include "content/fixture_place.h"

#include <string>

#include "platform/physics/box_collider.h"
#include "platform/scene/scene.h"
#include "platform/scene/shape.h"
#include "world/fly_place.h"
#include "world/free_fly.h"
#include "world/start_position.h"

namespace content {

platform::ObjectTemplate FixturePlace(const char* placeName) {
  // Copied into a string the lambda owns, because the template can be called long after the
  // caller's pointer has gone.
  const std::string name = placeName;
  return [name](platform::SceneObject& parent) -> platform::SceneObject& {
    platform::SceneObject& place = parent.AddChild(name);
    place.Add<FlyPlace>(name);

    platform::SceneObject& ground = place.AddChild("Ground");
    // The box is 1 thick and centred at -0.5, so it spans -1 to 0 and its top lies at y = 0.
    ground.SetLocalPosition({0, -0.5f, 0});
    ground.Add<platform::BoxCollider>(platform::Vec3(200, 1, 200));
    platform::SceneObject& surface = place.AddChild("GroundSurface");
    surface.Add<platform::Shape>(platform::Shape::Kind::Ground, platform::Vec3(200, 0, 200),
                                 platform::Color{0.4f, 0.6f, 0.35f, 1});

    platform::SceneObject& menuCam = place.AddChild("mainMenuCamPosition");
    menuCam.SetLocalPosition({0, 2, -5});

    platform::SceneObject& track = place.AddChild("FreeFlight");
    // Assigned as a std::string: the const char* form trips a false -Wrestrict in GCC 12.
    track.Add<FreeFly>().trackNumber = std::string(1, '1');
    platform::SceneObject& start = track.AddChild("Start");
    start.SetLocalPosition({0, 1, 0});
    start.Add<StartPosition>();
    return place;
  };
}

}  // namespace content
