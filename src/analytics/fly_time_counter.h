#pragma once

#include "platform/scene/component.h"

/// Measures real flying time: reports each full minute flown with the current controller type,
/// and accumulates the current game's flight time for the rate rule.
class FlyTimeCounter : public platform::Component {
 public:
  float FlyTimeSec() const { return flyTimeSec_; }

 protected:
  void OnStart() override;
  void OnFrame() override;

 private:
  void Message();
  float flyTimeSec_ = 0;
};
