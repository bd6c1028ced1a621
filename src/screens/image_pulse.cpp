/*
 * Moves the image's alpha a little each frame towards one of two limits, and swaps the limit once
 * the alpha is within 0.01 of it.
 */
#include "screens/image_pulse.h"

#include "platform/ui/image.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/time.h"

using platform::Color;

void ImagePulse::OnStart() {
  img_ = Object().Get<platform::Image>();
  img_->color = Color{1, 1, 1, maxAlpha};
}

void ImagePulse::OnFrame() {
  const float a = img_->color.a;
  // The differences in single precision, the comparison against the margins in double.
  const float belowMin = a - minAlpha;
  const float belowMax = a - maxAlpha;
  // The difference is signed, so an alpha that has stepped past minAlpha turns back as well.
  if (static_cast<double>(belowMin) < 0.01) targetAlpha_ = maxAlpha;
  if (static_cast<double>(belowMax) > -0.01) targetAlpha_ = minAlpha;
  const float change = step * platform::Time::UnscaledDelta();
  const float next = a > targetAlpha_ ? a - change : a + change;
  img_->color = Color{1, 1, 1, next};
}
