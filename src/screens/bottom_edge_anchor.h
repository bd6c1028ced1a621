#pragma once

#include "platform/scene/component.h"

/// Keeps its object (an element of a screen laid out for 1280 x 720) as far above the window's
/// bottom edge as it is in that layout, whatever the window's shape. The layout fits the window
/// and is centred, so on a taller window (4:3) an element at the bottom would otherwise float up
/// into the middle of the view. Follows every change of the window's size.
class BottomEdgeAnchor : public platform::Component {
 protected:
  void OnCreate() override;
  void OnShow() override { Apply(); }
  void OnFrame() override { Apply(); }

 private:
  void Apply();
  float designY_ = 0;
};
