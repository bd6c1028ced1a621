#include "platform/scene/scene.h"

#include <algorithm>

#include "platform/scene/routine.h"
#include "platform/scene/time.h"

namespace platform {

Scene::Scene(std::unique_ptr<FrameClock> clock) : clock_(std::move(clock)) { Time::Reset(); }

Scene::~Scene() {
  tearingDown_ = true;
  // Every component gets its hidden and destroyed handlers, so that listeners on process-wide
  // events are left and routines end before the objects go.
  while (!roots_.empty()) DestroyTree(*roots_.back());
  services_.clear();
  Time::Reset();
}

SceneObject& Scene::Create(std::string name, SceneObject* parent) {
  auto object = std::make_unique<SceneObject>(*this, std::move(name));
  SceneObject& ref = *object;
  ref.parent_ = parent;
  SiblingsOf(parent).push_back(std::move(object));
  ref.UpdateShownInHierarchy();
  return ref;
}

SceneObject& Scene::Instantiate(const ObjectTemplate& objectTemplate, SceneObject& parent) {
  SceneObject* root = nullptr;
  {
    Batch batch(*this);
    root = &objectTemplate(parent);
  }
  return *root;
}

void Scene::Destroy(SceneObject& object) {
  if (object.destroying_) return;
  MarkSubtreeDestroying(object);
  destroyQueue_.emplace_back(object);
}

void Scene::MarkSubtreeDestroying(SceneObject& object) {
  object.destroying_ = true;
  for (auto& child : object.children_) MarkSubtreeDestroying(*child);
}

std::vector<std::unique_ptr<SceneObject>>& Scene::SiblingsOf(SceneObject* parent) {
  return parent ? parent->children_ : roots_;
}

namespace {
SceneObject* FindIn(const SceneObject& object, std::string_view name, bool includeHidden) {
  if (!includeHidden && !object.Shown()) return nullptr;
  if (object.Name() == name) return const_cast<SceneObject*>(&object);
  for (std::size_t i = 0; i < object.ChildCount(); ++i) {
    if (SceneObject* found = FindIn(object.Child(i), name, includeHidden)) return found;
  }
  return nullptr;
}
}  // namespace

SceneObject* Scene::Find(std::string_view name) const {
  for (const auto& root : roots_) {
    if (SceneObject* found = FindIn(*root, name, false)) return found;
  }
  return nullptr;
}

SceneObject* Scene::FindIncludingHidden(std::string_view name) const {
  for (const auto& root : roots_) {
    if (SceneObject* found = FindIn(*root, name, true)) return found;
  }
  return nullptr;
}

std::unique_ptr<FrameClock> Scene::ReplaceClock(std::unique_ptr<FrameClock> clock) {
  std::swap(clock, clock_);
  return clock;
}

void Scene::AddStepSystem(StepSystem& system) { systems_.push_back(&system); }

void Scene::RemoveStepSystem(StepSystem& system) { std::erase(systems_, &system); }

void Scene::OnAttached(Component& component) {
  if (batchDepth_ > 0) {
    pendingCreate_.push_back(&component);
  } else {
    Deliver(component);
  }
}

void Scene::EndBatch() {
  if (--batchDepth_ > 0) return;
  std::vector<Component*> pending;
  pending.swap(pendingCreate_);
  for (Component* c : pending) {
    if (!c->destroyed_) Deliver(*c);
  }
}

void Scene::Reconcile(SceneObject& object) {
  // Indexing: handlers may add components or children while we walk.
  for (std::size_t i = 0; i < object.components_.size(); ++i) Deliver(*object.components_[i]);
  for (std::size_t i = 0; i < object.children_.size(); ++i) Reconcile(*object.children_[i]);
}

void Scene::Deliver(Component& c) {
  if (c.destroyed_ || tearingDown_) return;
  if (batchDepth_ > 0 && !c.created_) return;  // created when the batch closes
  const bool shown = c.object_->Shown();
  if (shown && !c.shownDelivered_) {
    if (!c.created_) {
      c.created_ = true;
      c.OnCreate();
      // OnCreate may have hidden the object, or shown it through a nested change already.
      if (!c.object_->Shown() || c.shownDelivered_) return;
    }
    c.shownDelivered_ = true;
    if (!c.started_) {
      startsDue_ = true;
      if (!c.startQueued_) {
        c.startQueued_ = true;
        startQueue_.push_back(&c);
      }
    }
    c.OnShow();
  } else if (!shown && c.shownDelivered_) {
    c.shownDelivered_ = false;
    RoutineScheduler::Main().StopOwnedBy(&c);
    c.OnHide();
  }
}

void Scene::RunStarts() {
  // The queue also holds components hidden before their start (every track but the current
  // one): it is walked only when one of them was shown or another was queued since.
  if (!startsDue_) return;
  startsDue_ = false;
  // In place: starts may queue further components, which are started in this same pass.
  std::size_t keep = 0;
  for (std::size_t i = 0; i < startQueue_.size(); ++i) {
    Component* c = startQueue_[i];
    if (c->object_->destroying_) continue;  // destroyed before it ever ran: never starts
    if (!c->shownDelivered_) {
      startQueue_[keep++] = c;  // hidden again before its start: starts when next shown
      continue;
    }
    c->startQueued_ = false;
    c->started_ = true;
    steppers_.push_back(c);
    framers_.push_back(c);
    c->OnStart();
  }
  startQueue_.resize(keep);
}

void Scene::RunFrame() {
  inFrame_ = true;
  ++frameCount_;
  double real = clock_->NextFrameSeconds();
  if (real < 0) real = 0;
  const float unscaled = std::min(static_cast<float>(real), Time::kMaxFrameSeconds);
  Time::unscaledDelta_ = unscaled;
  Time::delta_ = unscaled * Time::scale_;
  Time::realTime_ += real;
  RoutineScheduler& routines = RoutineScheduler::Main();
  routines.BeginFrame();

  RunStarts();

  stepAccumulator_ += static_cast<double>(unscaled) * Time::scale_;
  constexpr double kStep = Time::kFixedStep;
  while (Time::scale_ > 0 && stepAccumulator_ >= kStep - 1e-9) {
    stepAccumulator_ -= kStep;
    ++stepCount_;
    Time::inStep_ = true;
    bool dropSteppers = false;
    for (std::size_t i = 0; i < steppers_.size(); ++i) {
      Component* c = steppers_[i];
      if (c->shownDelivered_) c->OnStep();
      dropSteppers |= c->noStep_;
    }
    if (dropSteppers) std::erase_if(steppers_, [](const Component* c) { return c->noStep_; });
    for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->Simulate(Time::kFixedStep);
    Time::inStep_ = false;
  }
  // A frozen world keeps what it has of a step: the race timer counted the real time of the
  // frames before the pause in full, and the world must not fall behind it.
  if (Time::scale_ == 0 && dropRemainderWhenFrozen_) stepAccumulator_ = 0;
  Time::gameTime_ += Time::delta_;

  RunStarts();
  bool dropFramers = false;
  for (std::size_t i = 0; i < framers_.size(); ++i) {
    Component* c = framers_[i];
    if (c->shownDelivered_) c->OnFrame();
    dropFramers |= c->noFrame_;
  }
  if (dropFramers) std::erase_if(framers_, [](const Component* c) { return c->noFrame_; });

  routines.ResumeFrame(Time::realTime_);
  routines.ResumeEndOfFrame();
  RunDestroys();
  inFrame_ = false;
}

void Scene::RunFrames(int count) {
  for (int i = 0; i < count; ++i) RunFrame();
}

void Scene::RunRealSeconds(double seconds) {
  const double end = Time::RealTime() + seconds - 1e-9;
  while (Time::RealTime() < end) RunFrame();
}

void Scene::FlushDestroys() { RunDestroys(); }

void Scene::RunDestroys() {
  while (!destroyQueue_.empty()) {
    std::vector<Ref<SceneObject>> queue;
    queue.swap(destroyQueue_);
    for (const Ref<SceneObject>& ref : queue) {
      if (SceneObject* object = ref.Get()) DestroyTree(*object);
    }
  }
}

namespace {
template <typename F>
void ForEachComponent(SceneObject& object, F&& f) {
  for (std::size_t i = 0; i < object.ComponentCount(); ++i) f(object.ComponentAt(i));
  for (std::size_t i = 0; i < object.ChildCount(); ++i) ForEachComponent(object.Child(i), f);
}
}  // namespace

void Scene::DestroyTree(SceneObject& object) {
  object.destroying_ = true;
  ForEachComponent(object, [](Component& c) {
    if (c.shownDelivered_) {
      c.shownDelivered_ = false;
      RoutineScheduler::Main().StopOwnedBy(&c);
      c.OnHide();
    }
  });
  ForEachComponent(object, [](Component& c) {
    if (c.destroyed_) return;
    c.destroyed_ = true;
    RoutineScheduler::Main().StopOwnedBy(&c);
    if (c.created_) c.OnDestroy();
  });
  auto dead = [](Component* c) { return c->destroyed_; };
  std::erase_if(steppers_, dead);
  std::erase_if(framers_, dead);
  std::erase_if(startQueue_, dead);
  std::erase_if(pendingCreate_, dead);
  object.Detach();  // the returned owner goes out of scope here and frees the tree
}

}  // namespace platform
