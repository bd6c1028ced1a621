#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/frame_clock.h"
#include "platform/scene/object_template.h"
#include "platform/scene/scene_object.h"

namespace platform {

/// A system stepped with the fixed step after the components' OnStep (the physics world).
class StepSystem {
 public:
  virtual ~StepSystem() = default;
  /// Advances by `dt` game seconds and reports its contacts.
  virtual void Simulate(float dt) = 0;
};

/// Something a scene owns besides its objects (the physics world). Destroyed after the objects.
class SceneService {
 public:
  virtual ~SceneService() = default;
};

/// The scene: owns the object tree and runs the frame loop. This is the runtime's contract, which
/// the game relies on, written once.
///
/// A component's life:
/// - OnCreate runs once, when its object is first shown in hierarchy (a component on a hidden
///   object is not created until the object is shown). Components added while a scene or a
///   template is being built (Scene::Batch) are created together when the build ends, in the
///   order they were added, so every creation of a loaded scene runs before any start.
/// - OnShow follows OnCreate and every later change of the object to shown in hierarchy; OnHide
///   follows every change to hidden. A hidden component gets no updates and no trigger calls,
///   and its routines end for good.
/// - OnStart runs once, before the component's first step or frame update, in creation order.
/// - Destroy is deferred to step 6 of the frame; it runs OnHide (if shown), then OnDestroy, and
///   handles (Ref) to the object and its components read empty once it is done.
///
/// One frame:
///  1. starts still due;
///  2. as many fixed steps (Time::kFixedStep of game time) as the scaled time allows, none at time
///     scale 0; the real frame time counts at most Time::kMaxFrameSeconds. Each step runs every
///     OnStep, then the step systems: the physics, whose step ends by dispatching the trigger
///     contacts (OnTriggerBegin, then OnTriggerStay, only while both objects are shown);
///  3. starts still due, then every OnFrame. A component that does not override OnStep or
///     OnFrame leaves that update list after its first call of the empty default, so a frame
///     costs only what the components do (an override must not call the base's);
///  4. routines waiting for the next frame or for real time (co_await NextFrame{},
///     WaitRealSeconds{s}), those of components and the process-wide ones alike;
///  5. routines waiting for the end of the frame (co_await EndOfFrame{});
///  6. deferred destroys.
///
/// State that is process-wide, not the scene's, so a test or a second scene sees what the last
/// frame left: Time (deltas, scale, real and game time), the routine scheduler
/// (RoutineScheduler::Main, which runs the routines of every scene and those of no object), the
/// interface scale and screen size (InterfaceLayer::ScaleFactor, Screen), and the static events
/// (AudioMixer::Changed, AudioDevice::Changed, the game's settings events).
class Scene {
 public:
  explicit Scene(std::unique_ptr<FrameClock> clock = std::make_unique<SteadyFrameClock>());
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  /// Makes an object (shown) under `parent`, or at top level.
  SceneObject& Create(std::string name, SceneObject* parent = nullptr);
  /// Uses a template: builds a fresh tree under `parent`; its components are created once the
  /// tree is complete (if shown).
  SceneObject& Instantiate(const ObjectTemplate& objectTemplate, SceneObject& parent);
  /// Destroys the object with its subtree at the end of the frame.
  void Destroy(SceneObject& object);
  /// Runs the pending destroys now (outside a frame, e.g. in tests).
  void FlushDestroys();

  /// First shown object with that name, over the whole scene, depth-first in tree order.
  SceneObject* Find(std::string_view name) const;
  /// First object with that name, shown or not.
  SceneObject* FindIncludingHidden(std::string_view name) const;
  /// First component of type T on a shown object, depth-first.
  template <typename T>
  T* FindComponent(bool includeHidden = false) const {
    for (const auto& root : roots_) {
      if (T* t = root->GetInChildren<T>(includeHidden)) return t;
    }
    return nullptr;
  }

  std::size_t RootCount() const { return roots_.size(); }
  SceneObject& Root(std::size_t index) const { return *roots_[index]; }

  /// While a batch is open, components added are created only when the outermost batch closes,
  /// all together in the order they were added. The scene set-up builds inside one.
  class Batch {
   public:
    explicit Batch(Scene& scene) : scene_(scene) { ++scene_.batchDepth_; }
    ~Batch() { scene_.EndBatch(); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    Scene& scene_;
  };

  /// The scene's service of type T, made on first use with T(Scene&).
  template <typename T>
  T& Service() {
    for (const auto& service : services_) {
      if (auto* t = dynamic_cast<T*>(service.get())) return *t;
    }
    auto made = std::make_unique<T>(*this);
    T& ref = *made;
    services_.push_back(std::move(made));
    return ref;
  }

  void AddStepSystem(StepSystem& system);
  void RemoveStepSystem(StepSystem& system);

  void RunFrame();
  void RunFrames(int count);
  /// Runs frames until `seconds` of real time (by the frame clock) have passed.
  void RunRealSeconds(double seconds);

  FrameClock& Clock() { return *clock_; }
  /// Puts another clock in place (a recording's or a replay's) and hands back the one it replaces.
  std::unique_ptr<FrameClock> ReplaceClock(std::unique_ptr<FrameClock> clock);
  /// Game seconds the frames have given that no step has taken yet (less than one step). A
  /// replay sets it to what the recording found, so that its frames hold the same steps.
  double StepRemainder() const { return stepAccumulator_; }
  void SetStepRemainder(double seconds) { stepAccumulator_ = seconds; }
  /// Makes a frozen world (time scale 0) drop what it has of a step, as the game did before it
  /// kept it: for replaying recordings made then exactly. Off by default.
  void SetDropRemainderWhenFrozen(bool drop) { dropRemainderWhenFrozen_ = drop; }
  std::uint64_t FrameCount() const { return frameCount_; }
  std::uint64_t StepCount() const { return stepCount_; }
  bool InFrame() const { return inFrame_; }

 private:
  friend class SceneObject;

  void OnAttached(Component& component);
  void EndBatch();
  /// Brings every component in the subtree in line with its object's shown flag.
  void Reconcile(SceneObject& object);
  void Deliver(Component& component);
  void RunStarts();
  void RunDestroys();
  void DestroyTree(SceneObject& object);
  void MarkSubtreeDestroying(SceneObject& object);
  std::vector<std::unique_ptr<SceneObject>>& SiblingsOf(SceneObject* parent);

  std::unique_ptr<FrameClock> clock_;
  std::vector<std::unique_ptr<SceneObject>> roots_;
  std::vector<Component*> pendingCreate_;
  std::vector<Component*> startQueue_;
  // Started components that override OnStep / OnFrame, in start order.
  std::vector<Component*> steppers_;
  std::vector<Component*> framers_;
  std::vector<Ref<SceneObject>> destroyQueue_;
  std::vector<StepSystem*> systems_;
  std::vector<std::unique_ptr<SceneService>> services_;
  bool startsDue_ = false;  // a queued component may be ready to start
  int batchDepth_ = 0;
  bool dropRemainderWhenFrozen_ = false;
  double stepAccumulator_ = 0;
  std::uint64_t frameCount_ = 0;
  std::uint64_t stepCount_ = 0;
  bool inFrame_ = false;
  bool tearingDown_ = false;
};

}  // namespace platform
