/*
 * Keeps a tree of objects whose world poses are worked out lazily from their local ones. A setter
 * changes a local value and calls Moved(), which marks the subtree stale; the next world read goes
 * through UpdateWorld(), which first brings the ancestors up to date. Shown flags work the other
 * way: they are pushed down the tree at once, and the scene then reconciles the object. Parent
 * links are raw pointers, while ownership sits in the sibling list the scene returns for a parent,
 * so reparenting must change both together.
 */
#include "platform/scene/scene_object.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/log.h"
#include "platform/scene/scene.h"

namespace platform {

SceneObject::SceneObject(Scene& scene, std::string name) : scene_(&scene), name_(std::move(name)) {}

SceneObject::~SceneObject() = default;

void SceneObject::SetShown(bool shown) {
  if (shownSelf_ == shown) return;
  shownSelf_ = shown;
  UpdateShownInHierarchy();
  scene_->Reconcile(*this);
}

void SceneObject::UpdateShownInHierarchy() {
  // Relies on the parent's flag being settled already, so the recursion runs from parent to child;
  // a child with its own flag set stays hidden under a hidden parent.
  shownInHierarchy_ = shownSelf_ && (parent_ == nullptr || parent_->shownInHierarchy_);
  for (auto& child : children_) child->UpdateShownInHierarchy();
}

SceneObject* SceneObject::FindChild(std::string_view name) const {
  for (const auto& child : children_) {
    if (child->name_ == name) return child.get();
  }
  return nullptr;
}

bool SceneObject::IsAncestorOf(const SceneObject& other) const {
  for (const SceneObject* o = other.parent_; o; o = o->parent_) {
    if (o == this) return true;
  }
  return false;
}

std::unique_ptr<SceneObject> SceneObject::Detach() {
  auto& siblings = scene_->SiblingsOf(parent_);
  auto it = std::find_if(siblings.begin(), siblings.end(),
                         [this](const std::unique_ptr<SceneObject>& o) { return o.get() == this; });
  // Takes ownership before the erase, which would otherwise leave nothing to return and destroy
  // this object inside its own method.
  std::unique_ptr<SceneObject> self = std::move(*it);
  siblings.erase(it);
  parent_ = nullptr;
  return self;
}

void SceneObject::SetParent(SceneObject* parent) {
  if (parent == this || (parent && IsAncestorOf(*parent))) {
    Log::Warning("cannot move object \"{}\" under itself or one of its descendants", name_);
    return;
  }
  std::unique_ptr<SceneObject> self = Detach();
  parent_ = parent;
  scene_->SiblingsOf(parent).push_back(std::move(self));
  ++localStamp_;
  Moved();
  UpdateShownInHierarchy();
  scene_->Reconcile(*this);
}

void SceneObject::SetParentKeepWorld(SceneObject* parent) {
  // Read before the move, because these values depend on the old parent.
  const Vec3 position = Position();
  const Quat rotation = Rotation();
  const Vec3 scale = WorldScale();
  SetParent(parent);
  SetPosition(position);
  SetRotation(rotation);
  // World scale 2 under a parent of scale 4 gives a local 0.5.
  SetLocalScale(parent_ ? scale / parent_->WorldScale() : scale);
}

SceneObject& SceneObject::AddChild(std::string name) { return scene_->Create(std::move(name), this); }

Mat4 SceneObject::LocalMatrix() const {
  // Translation x rotation x scale, written out: the rotation's columns scaled, the position last.
  const glm::mat3 r = glm::mat3_cast(localRotation_);
  return Mat4(Vec4(r[0] * localScale_.x, 0), Vec4(r[1] * localScale_.y, 0), Vec4(r[2] * localScale_.z, 0),
              Vec4(localPosition_, 1));
}

void SceneObject::UpdateWorld() const {
  // The same arithmetic as composing the matrices from the root on every read.
  if (parent_) {
    const WorldPose& parent = parent_->World();
    world_.matrix = parent.matrix * LocalMatrix();
    world_.rotation = parent.rotation * localRotation_;
    world_.scale = parent.scale * localScale_;
  } else {
    world_.matrix = LocalMatrix();
    world_.rotation = localRotation_;
    world_.scale = localScale_;
  }
  world_.inverseKnown = false;
  worldStale_ = false;
}

const Mat4& SceneObject::InverseWorldMatrix() const {
  const WorldPose& world = World();
  if (!world.inverseKnown) {
    world_.inverse = glm::inverse(world.matrix);
    world_.inverseKnown = true;
  }
  return world_.inverse;
}

void SceneObject::Moved() {
  // Every move changes the stamp, also of an object already marked: a top-level object read
  // through its local values stays marked between its moves.
  ++poseStamp_;
  // Stopping is sound because refreshing a descendant refreshes its ancestors first, so nothing
  // below a stale object is fresh.
  if (worldStale_) return;
  worldStale_ = true;
  for (auto& child : children_) child->Moved();
}

Vec3 SceneObject::TransformPoint(const Vec3& local) const {
  return Vec3(WorldMatrix() * Vec4(local, 1.0f));
}

void SceneObject::SetPosition(const Vec3& position) {
  SetLocalPosition(parent_ ? Vec3(parent_->InverseWorldMatrix() * Vec4(position, 1.0f)) : position);
}

void SceneObject::SetRotation(const Quat& rotation) {
  // With the parent turned 90 degrees about y, a wanted 120 about y is stored as 30.
  SetLocalRotation(parent_ ? glm::inverse(parent_->Rotation()) * rotation : rotation);
}

void SceneObject::Attach(std::unique_ptr<Component> component) {
  // Taken before the move below, which leaves `component` null.
  Component& c = *component;
  c.object_ = this;
  components_.push_back(std::move(component));
  scene_->OnAttached(c);
}

}  // namespace platform
