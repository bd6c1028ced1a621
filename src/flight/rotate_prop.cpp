#include "flight/rotate_prop.h"

#include "platform/scene_object.h"
#include "platform/time.h"

void RotateProp::OnStart() { delta_ = platform::math::Euler(0, 30.0f * platform::Time::Delta(), 0); }

void RotateProp::OnFrame() { Object().SetRotation(Object().Rotation() * delta_); }
