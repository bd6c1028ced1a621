#pragma once

#include "platform/scene/component.h"

/// Fits the screens, laid out for a 1280 x 720 screen around its centre, to the window's size:
/// each screen is centred and scaled by the largest factor at which the whole layout fits, so
/// 16:9 and 4:3 windows, large or small, show every element. Acts only when the size changes.
class CanvasLayout : public platform::Component {
 public:
  static constexpr float kDesignWidth = 1280;
  static constexpr float kDesignHeight = 720;

  /// The scale the screens are drawn at for the current screen size.
  static float FitScale();

 protected:
  void OnStart() override { Apply(); }
  void OnFrame() override { Apply(); }

 private:
  void Apply();
  int width_ = 0;
  int height_ = 0;
};
