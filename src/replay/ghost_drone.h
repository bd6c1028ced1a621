#pragma once

#include <memory>

#include "platform/scene/component.h"
#include "platform/scene/ref.h"
#include "platform/scene/routine.h"
#include "replay/ghost_store.h"

namespace platform {
class SceneObject;
}
class CircuitRace;

/// The see-through drone that flies the best run of the circuit race being flown, in step with
/// the race timer: before the pass through the first gate it waits where that run's timer
/// started, and it is gone once its run is over. It has no body and no collider, so it touches
/// nothing and no gate counts it. Hidden while the "Ghost" option is off, outside a circuit race
/// and for a race with no ghost. On the object "Ghost", with its look on the child "GhostModel".
class GhostDrone : public platform::Component {
 public:
  /// The see-through drone is shown.
  bool Flying() const;
  /// The ghost of the race being flown, if it has one (shown or not).
  const GhostStore::Ghost* Ghost() const { return ghost_.get(); }
  /// The look, posed by the race timer.
  platform::SceneObject* Model() const { return model_.Get(); }

 protected:
  void OnCreate() override;
  void OnStart() override;
  void OnShow() override;

 private:
  /// A new game: the ghost of its race, if any.
  void Arm();
  void OptionChanged(bool shown);
  /// Shows the model where the ghost is at the race timer's reading, or hides it.
  void Follow();
  platform::Routine FollowEveryFrame();

  platform::Ref<platform::SceneObject> model_;
  platform::Ref<CircuitRace> race_;
  std::shared_ptr<const GhostStore::Ghost> ghost_;
  bool optionOn_ = true;
  bool started_ = false;
};
