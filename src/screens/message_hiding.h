#pragma once

#include "platform/scene/component.h"

/// Hides its own object about five seconds of game time after it was last shown: a notice that
/// goes away by itself. The countdown stops while the object is hidden and starts anew from 5
/// each time the object becomes visible (also when its screen is shown again).
class MessageHiding : public platform::Component {
 public:
  static constexpr float kShowSeconds = 5;

  /// Game seconds left before the object hides itself.
  float ShowTime() const { return showTime_; }

 protected:
  void OnShow() override;
  void OnFrame() override;

 private:
  float showTime_ = kShowSeconds;
};
