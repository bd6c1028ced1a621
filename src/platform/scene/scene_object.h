#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/component.h"
#include "platform/core/math.h"
#include "platform/scene/ref.h"

namespace platform {

class Scene;

/// A node of the scene tree: name, tag, shown flag, parent and ordered children, a local pose
/// (position, rotation, scale relative to the parent) and components. Owned by the scene (a
/// parent owns its children); game code keeps Ref<SceneObject> handles.
class SceneObject : public Tracked {
 public:
  SceneObject(Scene& scene, std::string name);
  ~SceneObject() override;

  Scene& GetScene() const { return *scene_; }
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& Tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool HasTag(std::string_view tag) const { return tag_ == tag; }

  /// Own shown flag.
  bool ShownSelf() const { return shownSelf_; }
  /// Shown in hierarchy: this object and every ancestor are shown.
  bool Shown() const { return shownInHierarchy_; }
  /// Shows or hides the object with its subtree; components get OnCreate / OnShow / OnHide.
  void SetShown(bool shown);

  SceneObject* Parent() const { return parent_; }
  std::size_t ChildCount() const { return children_.size(); }
  SceneObject& Child(std::size_t index) const { return *children_[index]; }
  /// First direct child of that name, or null.
  SceneObject* FindChild(std::string_view name) const;
  /// Moves this object under `parent` (null: top level), at the end of its children. The local
  /// position, rotation and scale keep their values, so the world pose changes with the parent.
  void SetParent(SceneObject* parent);
  /// Like SetParent, but keeps the world pose.
  void SetParentKeepWorld(SceneObject* parent);
  bool IsAncestorOf(const SceneObject& other) const;

  /// Makes a new child object (shown).
  SceneObject& AddChild(std::string name);

  // Pose. Local values are relative to the parent; world values are in scene space. The world
  // values are cached: a change of a local value marks the object and its subtree, and the next
  // read of a world value recomputes it from the parent's (once per change, not per read). A
  // top-level object's position, rotation and scale are its local ones: reading them computes
  // no matrix (the drone is moved and read every physics step).
  const Vec3& LocalPosition() const { return localPosition_; }
  void SetLocalPosition(const Vec3& position) {
    localPosition_ = position;
    ++localStamp_;
    Moved();
  }
  const Quat& LocalRotation() const { return localRotation_; }
  void SetLocalRotation(const Quat& rotation) {
    localRotation_ = rotation;
    ++localStamp_;
    Moved();
  }
  const Vec3& LocalScale() const { return localScale_; }
  void SetLocalScale(const Vec3& scale) {
    localScale_ = scale;
    ++localStamp_;
    Moved();
  }
  /// Local rotation as Euler angles in degrees, each in 0 to 360.
  Vec3 LocalEulerAngles() const { return math::EulerAngles(localRotation_); }
  void SetLocalEulerAngles(const Vec3& degrees) { SetLocalRotation(math::Euler(degrees)); }

  Mat4 LocalMatrix() const;
  const Mat4& WorldMatrix() const { return World().matrix; }
  Vec3 Position() const { return parent_ ? Vec3(World().matrix[3]) : localPosition_; }
  void SetPosition(const Vec3& position);
  Quat Rotation() const { return parent_ ? World().rotation : localRotation_; }
  void SetRotation(const Quat& rotation);
  Vec3 EulerAngles() const { return math::EulerAngles(Rotation()); }
  /// Scale in world space, ignoring skew from rotated parents.
  Vec3 WorldScale() const { return parent_ ? World().scale : localScale_; }
  /// Changes whenever the world pose may have changed (this object or an ancestor moved, or the
  /// object was moved to another parent): compare with a value kept from before to learn
  /// whether a pose computed from it is still current.
  std::uint64_t PoseStamp() const { return poseStamp_; }
  /// Changes whenever the local pose or scale is set or the object gets another parent.
  std::uint64_t LocalStamp() const { return localStamp_; }
  Vec3 Forward() const { return math::Forward(Rotation()); }
  Vec3 Right() const { return math::Right(Rotation()); }
  Vec3 Up() const { return math::Up(Rotation()); }
  Vec3 TransformPoint(const Vec3& local) const;

  /// Adds a component. On a shown object (outside a scene build) it is created at once.
  template <typename T, typename... A>
  T& Add(A&&... args) {
    auto component = std::make_unique<T>(std::forward<A>(args)...);
    T& ref = *component;
    Attach(std::move(component));
    return ref;
  }

  /// First component of type T on this object, or null.
  template <typename T>
  T* Get() const {
    for (const auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
  }

  /// First T on this object or its descendants, depth-first, object before children.
  template <typename T>
  T* GetInChildren(bool includeHidden = false) const {
    if (!includeHidden && !shownInHierarchy_) return nullptr;
    if (T* t = Get<T>()) return t;
    for (const auto& child : children_) {
      if (T* t = child->GetInChildren<T>(includeHidden)) return t;
    }
    return nullptr;
  }

  /// Every T on this object and its descendants, depth-first, object before children.
  template <typename T>
  std::vector<T*> GetAllInChildren(bool includeHidden = false) const {
    std::vector<T*> found;
    CollectInChildren(found, includeHidden);
    return found;
  }

  /// First T on this object or its ancestors, nearest first.
  template <typename T>
  T* GetInParents() const {
    for (const SceneObject* o = this; o; o = o->parent_) {
      if (T* t = o->Get<T>()) return t;
    }
    return nullptr;
  }

  std::size_t ComponentCount() const { return components_.size(); }
  Component& ComponentAt(std::size_t i) const { return *components_[i]; }

  /// Destroy was asked for; the object goes at the end of the frame.
  bool IsDestroying() const { return destroying_; }

 private:
  friend class Scene;

  template <typename T>
  void CollectInChildren(std::vector<T*>& found, bool includeHidden) const {
    if (!includeHidden && !shownInHierarchy_) return;
    for (const auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get())) found.push_back(t);
    }
    for (const auto& child : children_) child->CollectInChildren(found, includeHidden);
  }

  /// The world pose, from the parent's and the local values.
  struct WorldPose {
    Mat4 matrix{1.0f};
    Quat rotation = math::Identity();
    Vec3 scale{1, 1, 1};
    // The inverse of `matrix`, once a child was placed in world space (the gate pointer, every
    // frame, under the still interface).
    Mat4 inverse{1.0f};
    bool inverseKnown = false;
  };
  const WorldPose& World() const {
    if (worldStale_) UpdateWorld();
    return world_;
  }
  void UpdateWorld() const;
  /// The inverse of the world matrix, worked out once per pose.
  const Mat4& InverseWorldMatrix() const;
  /// Marks the world pose of this object and its subtree stale.
  void Moved();

  void Attach(std::unique_ptr<Component> component);
  void UpdateShownInHierarchy();
  std::unique_ptr<SceneObject> Detach();

  Scene* scene_;
  std::string name_;
  std::string tag_;
  bool shownSelf_ = true;
  bool shownInHierarchy_ = true;
  bool destroying_ = false;
  SceneObject* parent_ = nullptr;
  std::vector<std::unique_ptr<SceneObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  Vec3 localPosition_{0, 0, 0};
  Quat localRotation_ = math::Identity();
  Vec3 localScale_{1, 1, 1};
  // A stale object's subtree is stale too: Moved() stops where it finds one.
  mutable WorldPose world_;
  mutable bool worldStale_ = true;
  std::uint64_t poseStamp_ = 0;
  std::uint64_t localStamp_ = 0;
};

}  // namespace platform
