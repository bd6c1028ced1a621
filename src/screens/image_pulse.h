#pragma once

#include "platform/scene/component.h"
#include "platform/scene/ref.h"

namespace platform {
class Image;
}

/// Makes the image on its object breathe: its alpha sweeps between minAlpha and maxAlpha at
/// `step` per real second, starting downwards from maxAlpha. Real time keeps it going while the
/// game is frozen. The image's own colour is replaced by white.
class ImagePulse : public platform::Component {
 public:
  float minAlpha = 0.1f;
  float maxAlpha = 1;
  /// Alpha change per real second.
  float step = 1.5f;

  /// The turning point the alpha is moving towards.
  float TargetAlpha() const { return targetAlpha_; }

 protected:
  void OnStart() override;
  void OnFrame() override;

 private:
  platform::Ref<platform::Image> img_;
  float targetAlpha_ = 0;
};
