#pragma once

#include "platform/scene/ref.h"

namespace platform {

class Collider;
class Routine;
class Scene;
class SceneObject;

/// Base of every behaviour attached to a scene object. Override only the hooks you use; when
/// each runs is the runtime's contract, written at Scene (platform/scene/scene.h).
class Component : public Tracked {
 public:
  ~Component() override = default;

  SceneObject& Object() const { return *object_; }
  Scene& GetScene() const;
  /// The object is shown in hierarchy.
  bool Shown() const;

  /// Runs a routine owned by this component: it runs at once up to its first wait and ends for
  /// good when the object is hidden or destroyed.
  void StartRoutine(Routine routine);
  /// Ends every routine of this component.
  void StopRoutines();

  virtual void OnTriggerBegin(Collider& /*other*/) {}
  virtual void OnTriggerStay(Collider& /*other*/) {}

 protected:
  virtual void OnCreate() {}
  virtual void OnShow() {}
  virtual void OnStart() {}
  // The defaults mark the component as not needing the update; the scene then drops it.
  virtual void OnStep() { noStep_ = true; }
  virtual void OnFrame() { noFrame_ = true; }
  virtual void OnHide() {}
  virtual void OnDestroy() {}

 private:
  friend class Scene;
  friend class SceneObject;

  SceneObject* object_ = nullptr;
  bool created_ = false;
  bool shownDelivered_ = false;  // the last hook delivered was OnShow
  bool startQueued_ = false;
  bool started_ = false;
  bool destroyed_ = false;
  bool noStep_ = false;   // OnStep is the empty default
  bool noFrame_ = false;  // OnFrame is the empty default
};

}  // namespace platform
