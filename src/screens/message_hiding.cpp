#include "screens/message_hiding.h"

#include "platform/scene/scene_object.h"
#include "platform/scene/time.h"

void MessageHiding::OnShow() { showTime_ = kShowSeconds; }

void MessageHiding::OnFrame() {
  if (showTime_ > 0) {
    // Game time: the notice stays while the game is frozen.
    showTime_ -= platform::Time::Delta();
  } else {
    Object().SetShown(false);
  }
}
