/*
 * Matches the object's name to a propeller once, at creation, then passes that position to
 * TriggerEnter's listeners on contact.
 */
#include "flight/prop_collision.h"

#include <array>
#include <string_view>

#include "platform/physics/collider.h"
#include "platform/core/log.h"
#include "platform/scene/scene_object.h"

void PropCollision::OnCreate() {
  static constexpr std::array<std::pair<std::string_view, PropPosition>, 4> kNames{{
      {"PropellerFR", PropPosition::ForwardRight},
      {"PropellerFL", PropPosition::ForwardLeft},
      {"PropellerBR", PropPosition::BackRight},
      {"PropellerBL", PropPosition::BackLeft},
  }};
  for (const auto& [name, position] : kNames) {
    if (Object().Name() == name) {
      myPosition_ = position;
      return;
    }
  }
  // A name that matches none leaves the default ForwardRight, so contacts here are reported as
  // that propeller's.
  platform::Log::Warning("PropPosition not set!");
}

void PropCollision::Touch(platform::Collider& other) {
  if (other.Object().HasTag("Gate")) return;
  TriggerEnter.Raise(myPosition_);
}
