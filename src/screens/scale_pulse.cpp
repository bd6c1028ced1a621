/*
 * Pulses an object's scale by adding a signed speed each frame; OnStart copies scaleSpeed, so
 * later changes to it have no effect.
 */
#include "screens/scale_pulse.h"

#include "platform/scene/scene_object.h"
#include "platform/scene/time.h"

using platform::Vec3;

void ScalePulse::OnShow() { Object().SetLocalScale(Vec3(1, 1, 1)); }

void ScalePulse::OnStart() {
  delta_ = Vec3(scaleSpeed, scaleSpeed, 0);
  maximization_ = Vec3(scaleSpeed, scaleSpeed, 0);
  minimization_ = Vec3(-scaleSpeed, -scaleSpeed, 0);
}

void ScalePulse::OnFrame() {
  const Vec3 scale = Object().LocalScale() + delta_ * platform::Time::Delta();
  Object().SetLocalScale(scale);
  // The direction is set, not flipped, so overshooting a limit cannot trap the scale there.
  if (scale.x >= maxScale) delta_ = minimization_;
  if (scale.x <= minScale) delta_ = maximization_;
}
