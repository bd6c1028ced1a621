#pragma once

#include <vector>

#include "platform/core/math.h"
#include "platform/scene/component.h"
#include "platform/scene/ref.h"

class MainController;
namespace platform {
class Camera;
class Widget;
}  // namespace platform

/// The marker on the game screen that shows where the next gate of a race is: on the gate when it
/// is in view, else on the screen border where the line of sight to it leaves the view. Sets its
/// object's position in screen pixels (from the bottom left; z the depth).
class GatePointer : public platform::Component {
 public:
  const platform::Vec3& Target() const { return target_; }

  /// Elements the marker must never hide under (the propeller diagram): a mark that would fall
  /// on one, or on the border beside it, moves the shortest way out of it, staying on the screen
  /// (scene set-up).
  std::vector<platform::Ref<platform::Widget>> keepClearOf;

 protected:
  void OnShow() override;
  void OnFrame() override;

 private:
  /// Where the line of sight is no longer in front of the camera; see OnFrame.
  static constexpr float kBehindDepth = 1e-3f;

  /// The screen border point that the line of sight heading `direction` points to.
  static platform::Vec3 BorderToward(const platform::Camera& camera, const platform::Vec3& direction);
  /// `point` (screen pixels), moved out of every shown element of keepClearOf.
  platform::Vec3 KeptClear(platform::Vec3 point, const platform::Camera& camera) const;
  MainController* Main() const;
  platform::Camera* CurrentCam() const;

  /// The marker's widget, found once and kept while it lasts (asked every frame).
  const platform::Widget* Marker() const;

  mutable platform::Ref<const platform::Widget> marker_;
  platform::Vec3 target_{0, 0, 0};
  platform::Vec3 forward_{0, 0, 0};
  platform::Vec3 fromPlaerToEnemy_{0, 0, 0};
};
