#pragma once

#include "platform/ref.h"

namespace platform {

class Collider;
class Routine;
class Scene;
class SceneObject;

/// Base of every behaviour attached to a scene object. Override only the hooks you use.
///
/// The order contract, which the game relies on:
/// - OnCreate runs once, when the object is first shown in hierarchy (a component on a hidden
///   object is not created until the object is shown). Components added while a scene or a
///   template is being built (Scene::Batch) are created together when the build ends, in the
///   order they were added, so every creation of a loaded scene runs before any start.
/// - OnShow follows OnCreate and every later change of the object to shown in hierarchy;
///   OnHide follows every change to hidden. A hidden component's routines end for good.
/// - OnStart runs once, before the component's first step or frame update, in creation order.
/// - Each frame: every fixed step runs OnStep on all started, shown components, then the
///   physics; then OnFrame on all started, shown components; then routines. A component that
///   does not override OnStep or OnFrame leaves that update list after its first call of the
///   empty default, so the frame costs only what the components do (an override must not call
///   the base's OnStep or OnFrame).
/// - Destroy is deferred to the end of the frame; it runs OnHide (if shown) and OnDestroy.
/// - OnTriggerBegin / OnTriggerStay are called by the physics after a step, only while both
///   objects are shown.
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
