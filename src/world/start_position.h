#pragma once

#include "game/position_and_rotation.h"
#include "platform/scene/component.h"

/// Marks where the drone starts on a track and which way it faces.
class StartPosition : public platform::Component {
 public:
  /// The marker's world position and rotation, read now.
  PositionAndRotation Position() const { return PositionAndRotation(Object()); }
};
