#pragma once

#include "platform/scene/object_template.h"

namespace content {

/// A small place for tests and for running before real places exist: flat ground, the menu
/// camera's marker, and one free-flight track with its start marker 1 unit above the ground.
platform::ObjectTemplate FixturePlace(const char* placeName = "Fixture");

}  // namespace content
