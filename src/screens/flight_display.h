#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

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
/// screen, so it shows with that screen only. A line's text is written only when the value it
/// shows changes, in place: no frame allocates, and most frames format nothing.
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
  /// Every value as the lines show it: in tenths, percent or hundredths, so that two readings
  /// that look the same compare equal.
  struct Reading {
    long speedTenths = 0;
    std::optional<long> heightTenths;
    long throttlePercent = 0;
    std::int32_t gate = 0;
    std::size_t gates = 0;
    int lapHundredths = 0;
    bool operator==(const Reading&) const = default;
  };

  void ShowPanel(bool on);
  void Show();
  Reading Read() const;

  platform::Ref<Quadrocopter> quad_;
  platform::Ref<CircuitRace> race_;
  platform::PhysicsWorld* physics_ = nullptr;
  /// What the lines show; none when their texts are not written yet for this showing.
  std::optional<Reading> shown_;
};
