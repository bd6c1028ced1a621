/*
 * Turns contact reports from the child propeller volumes into lost health, scaled by throttle, and
 * sends listeners the new values. The first propeller to reach zero clears the flag shared by all
 * four until Reset.
 */
#include "flight/prop_health.h"

#include "flight/prop_collision.h"
#include "game/main_controller.h"
#include "input/my_input.h"
#include "platform/core/check.h"
#include "platform/scene/scene_object.h"

void PropHealth::OnStart() {
  for (PropCollision* volume : Object().GetAllInChildren<PropCollision>()) {
    volume->TriggerEnter.Join(this, &PropHealth::PropellerCollision);
  }
  if (MainController* main = MainController::Instance();
      DRONESIM_CHECK(main, "the game controller, for the propellers to mend at each new game")) {
    main->NewGameIsStart.Join(this, &PropHealth::Reset);
  }
  Reset();
}

void PropHealth::Reset() {
  fr_ = fl_ = br_ = bl_ = 1;
  propsIsActive_ = true;
  HealthUpdate.Raise(1, 1, 1, 1);
}

void PropHealth::SetHealth(float& value, float next) {
  // The flag is cleared before the event, so listeners already read PropsIsActive as false and a
  // second broken propeller raises nothing.
  if (next <= 0 && propsIsActive_) {
    propsIsActive_ = false;
    PropsIsDestroyed.Raise();
  }
  value = next <= 0 ? 0 : next;
}

void PropHealth::PropellerCollision(PropPosition position) {
  const MyInput* input = MyInput::Instance();
  const float throttle = input ? input->Current().throttle : 0;
  // Taken per contact report: full throttle costs 0.2, half throttle 0.1, and 0.1 or less nothing.
  const float amount = throttle > 0.1f ? damage * throttle : 0;
  switch (position) {
    case PropPosition::ForwardRight: SetHealth(fr_, fr_ - amount); break;
    case PropPosition::ForwardLeft: SetHealth(fl_, fl_ - amount); break;
    case PropPosition::BackRight: SetHealth(br_, br_ - amount); break;
    case PropPosition::BackLeft: SetHealth(bl_, bl_ - amount); break;
  }
  HealthUpdate.Raise(fr_, fl_, br_, bl_);
}
