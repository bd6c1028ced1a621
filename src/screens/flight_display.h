#pragma once

#include <string_view>

#include "platform/scene/component.h"
#include "platform/scene/ref.h"

namespace platform {
class Label;
class PhysicsWorld;
}  // namespace platform
class CircuitRace;
class Quadrocopter;

/// The flight display in a corner of the game screen: the drone's speed, its height above the
/// ground below it, the throttle, and in a circuit race the gate to fly through and the current
/// lap's time. Shown while the "Flight display" option is on; lives on an object of the game
/// screen, so it shows with that screen only. Its texts change in place: no frame allocates.
class FlightDisplay : public platform::Component {
 public:
  // Scene set-up: the panel that holds the lines, and the lines.
  platform::Ref<platform::SceneObject> panel;
  platform::Ref<platform::Label> speed;
  platform::Ref<platform::Label> height;
  platform::Ref<platform::Label> throttle;
  /// "Gate 3/6"; shown in a circuit race only, like the lap.
  platform::Ref<platform::Label> gate;
  platform::Ref<platform::Label> lap;

  /// How far below the drone the ground is looked for, in units; further down reads as none.
  static constexpr float kGroundSearch = 200;

  /// True while the lines are on the screen: the option on and the game screen shown.
  bool PanelShown() const;

 protected:
  void OnCreate() override;
  void OnShow() override;
  void OnFrame() override;

 private:
  void ShowPanel(bool on);
  void Show();
  /// Sets the label's text when it differs, in place (every text fits the label's buffer).
  static void SetText(platform::Label& label, std::string_view text);

  platform::Ref<Quadrocopter> quad_;
  platform::Ref<CircuitRace> race_;
  platform::PhysicsWorld* physics_ = nullptr;
};
