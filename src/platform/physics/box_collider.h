#pragma once

#include "platform/physics/collider.h"

namespace platform {

/// A box of `size` (full edge lengths, in the object's local axes) centred at `center`.
class BoxCollider : public Collider {
 public:
  explicit BoxCollider(const Vec3& size, const Vec3& center = {}, bool trigger = false)
      : Collider(center, trigger), size_(size) {}

  Vec3 Size() const { return size_; }

 protected:
  std::unique_ptr<btCollisionShape> MakeShape(const Vec3& scale) const override;

 private:
  Vec3 size_;
};

}  // namespace platform
