#include "platform/scene/component.h"

#include "platform/core/log.h"
#include "platform/scene/routine.h"
#include "platform/scene/scene_object.h"

namespace platform {

Scene& Component::GetScene() const { return object_->GetScene(); }

bool Component::Shown() const { return object_ && object_->Shown(); }

void Component::StartRoutine(Routine routine) {
  // A hidden component's routines end for good, so one started while hidden never runs.
  if (!Shown() || !shownDelivered_) {
    Log::Warning("routine not started: object \"{}\" is hidden", object_ ? object_->Name() : "");
    return;
  }
  RoutineScheduler::Main().Start(std::move(routine), this);
}

void Component::StopRoutines() { RoutineScheduler::Main().StopOwnedBy(this); }

}  // namespace platform
