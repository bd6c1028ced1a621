#include "render/visible_set.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <typeinfo>

#include "platform/scene/blob_shadow.h"
#include "platform/scene/camera.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/shape.h"

namespace render {

using platform::Mat4;
using platform::Vec3;
using platform::Vec4;

namespace {

constexpr std::uint32_t kNone = ~0u;

VisibleSet::Pixels PixelsFor(std::uint32_t look) {
  return (look & VisibleSet::kGrid) && !(look & VisibleSet::kUnlit) ? VisibleSet::Pixels::Grid
                                                                     : VisibleSet::Pixels::Plain;
}

/// The radius of the sphere round each unit mesh: the box's corner, the cylinder's rim, the
/// sphere itself, the plane's corner.
constexpr float kMeshRadius[VisibleSet::kMeshKinds] = {0.8660254f, 0.8660254f, 0.7071068f, 0.7071068f, 0.5f,
                                                       0.5f,       0.5f,       0.7071068f, 0.5f};

float LongestAxis(const Mat4& m) {
  return std::sqrt(std::max({glm::dot(Vec3(m[0]), Vec3(m[0])), glm::dot(Vec3(m[1]), Vec3(m[1])),
                             glm::dot(Vec3(m[2]), Vec3(m[2]))}));
}

/// Where a ray (origin o, direction d, both in the unit mesh's own space) first meets the mesh at
/// a positive distance t (in units of d), with the mesh's outward normal there. False on a miss.
bool HitUnitMesh(VisibleSet::MeshKind mesh, const Vec3& o, const Vec3& d, float& t, Vec3& normal) {
  using Kind = VisibleSet::MeshKind;
  t = INFINITY;
  const auto take = [&](float candidate, const Vec3& n) {
    if (candidate > 0 && candidate < t) {
      t = candidate;
      normal = n;
    }
  };
  switch (mesh) {
    case Kind::Box:
    case Kind::FineBox: {
      // Slabs: the ray is inside the cube between the latest entry and the earliest exit.
      float enter = -INFINITY, exit = INFINITY;
      Vec3 enterNormal(0);
      for (int axis = 0; axis < 3; ++axis) {
        if (std::abs(d[axis]) < 1e-12f) {
          if (std::abs(o[axis]) > 0.5f) return false;
          continue;
        }
        const float a = (-0.5f - o[axis]) / d[axis];
        const float b = (0.5f - o[axis]) / d[axis];
        Vec3 n(0);
        n[axis] = d[axis] > 0 ? -1.0f : 1.0f;
        if (std::min(a, b) > enter) enter = std::min(a, b), enterNormal = n;
        exit = std::min(exit, std::max(a, b));
      }
      if (enter > exit) return false;
      take(enter, enterNormal);
      break;
    }
    case Kind::Sphere:
    case Kind::MediumSphere:
    case Kind::CoarseSphere: {
      const float a = glm::dot(d, d), b = glm::dot(o, d), c = glm::dot(o, o) - 0.25f;
      const float disc = b * b - a * c;
      if (disc < 0 || a <= 0) return false;
      const float near = (-b - std::sqrt(disc)) / a;
      take(near, o + d * near);
      break;
    }
    case Kind::Cylinder:
    case Kind::CoarseCylinder: {
      // The side: x^2 + z^2 = 0.25 between the caps; the caps: y = +-0.5 inside the rim.
      const float a = d.x * d.x + d.z * d.z;
      if (a > 1e-12f) {
        const float b = o.x * d.x + o.z * d.z, c = o.x * o.x + o.z * o.z - 0.25f;
        const float disc = b * b - a * c;
        if (disc >= 0) {
          const float near = (-b - std::sqrt(disc)) / a;
          const Vec3 p = o + d * near;
          if (std::abs(p.y) <= 0.5f) take(near, Vec3(p.x, 0, p.z));
        }
      }
      if (std::abs(d.y) > 1e-12f) {
        for (const float y : {0.5f, -0.5f}) {
          const float s = (y - o.y) / d.y;
          const Vec3 p = o + d * s;
          if (p.x * p.x + p.z * p.z <= 0.25f) take(s, Vec3(0, y, 0));
        }
      }
      break;
    }
    case Kind::Plane:
    case Kind::Disc: {
      if (std::abs(d.y) < 1e-12f) return false;
      const float s = -o.y / d.y;
      const Vec3 p = o + d * s;
      if (std::abs(p.x) <= 0.5f && std::abs(p.z) <= 0.5f) take(s, Vec3(0, o.y > 0 ? 1 : -1, 0));
      break;
    }
  }
  return t < INFINITY;
}

}  // namespace

float VisibleSet::GridFadesAt(float height) const {
  // A ground seen from this height shows its lines squeezed along the view by about
  // distance^2 / (height x pixels per unit) units a pixel; the major lines, every fifth, are
  // gone where that reaches five spacings.
  return std::sqrt(5 * std::max(std::abs(height), 0.5f) * pixelsPerUnit_ * gridSpacing_);
}

float VisibleSet::FogAt(float distance) const {
  const float x = std::max(distance, 0.0f) * fogDensity_;
  return 1 - std::exp(-x * x);
}

float VisibleSet::FogEnd() const {
  // The fog is 1 - exp(-(distance x density)^2); it covers all but one step of 255 where
  // (distance x density)^2 = ln(255).
  return fogDensity_ > 0 ? std::sqrt(std::log(255.0f)) / fogDensity_ : INFINITY;
}

void VisibleSet::Build(const platform::Scene& scene, const platform::Camera& camera) {
  items_.clear();
  casters_.clear();
  shadows_.clear();
  cameraPosition_ = camera.Position();
  pixelsPerUnit_ = static_cast<float>(camera.PixelHeight()) / 2 /
                   std::tan(camera.FieldOfView() * platform::math::kDegToRad / 2);
  planes_ = camera.FrustumPlanes();
  hiddenObject_ = camera.HiddenObject();
  for (std::size_t i = 0; i < scene.RootCount(); ++i) Collect(scene.Root(i), false);
  for (const Caster& caster : casters_) LayShadow(caster);
  skyHiddenBelow_ = -1;
  hidingGround_ = HidingGround();
  for (const Item& item : items_) {
    if (item.instance.mesh == MeshKind::Plane && !item.seeThrough) {
      const float hiddenBelow = SkyHiddenBelowGround(item.instance);
      skyHiddenBelow_ = std::max(skyHiddenBelow_, hiddenBelow);
      // The camera above it and inside its edges (see SkyHiddenBelowGround); the highest wins.
      if (hiddenBelow > -1 && (!hidingGround_.valid || item.centre.y > hidingGround_.centre.y)) {
        const Mat4& m = item.instance.model;
        hidingGround_.valid = true;
        hidingGround_.centre = Vec3(m[3]);
        hidingGround_.across = glm::normalize(Vec3(m[0]));
        hidingGround_.along = glm::normalize(Vec3(m[2]));
        hidingGround_.halfAcross = 0.5f * glm::length(Vec3(m[0]));
        hidingGround_.halfAlong = 0.5f * glm::length(Vec3(m[2]));
      }
    }
  }
  Order();
}

bool VisibleSet::HidingGround::Hides(const Vec3& point) const {
  // A hair below, so that what touches the ground stays.
  constexpr float kBelow = 1e-3f;
  if (!valid || point.y > centre.y - kBelow) return false;
  const Vec3 offset = point - centre;
  return std::abs(glm::dot(offset, across)) <= halfAcross && std::abs(glm::dot(offset, along)) <= halfAlong;
}

float VisibleSet::SkyHiddenBelowGround(const Instance& ground) const {
  // A level plane, the camera above it: every direction steeper down than its nearest edge
  // meets the plane. Directions of y below -height / sqrt(height^2 + edge^2) do.
  const Vec3 across(ground.model[0]), up(ground.model[1]), along(ground.model[2]);
  const float lengthAcross = glm::length(across), lengthAlong = glm::length(along);
  if (lengthAcross <= 0 || lengthAlong <= 0 || glm::normalize(up).y < 0.9999f) return -1;
  const Vec3 offset = cameraPosition_ - Vec3(ground.model[3]);
  const float height = offset.y;
  const float x = std::abs(glm::dot(offset, across)) / lengthAcross, z = std::abs(glm::dot(offset, along)) / lengthAlong;
  const float edge = std::min(0.5f * lengthAcross - x, 0.5f * lengthAlong - z);
  if (height <= 0 || edge <= 0) return -1;
  return -height / std::sqrt(height * height + edge * edge);
}

void VisibleSet::Collect(const platform::SceneObject& object, bool hidden) {
  if (!object.Shown()) return;
  // Kept by the object from frame to frame while nothing moves it: still scenery costs no
  // matrix work here.
  const Mat4& world = object.WorldMatrix();
  hidden = hidden || &object == hiddenObject_;
  std::uint32_t caster = kNone;
  for (std::size_t i = 0; i < object.ComponentCount(); ++i) {
    const platform::Component& component = object.ComponentAt(i);
    // Exact types, cheaper than a cast: both classes are final.
    if (typeid(component) == typeid(platform::Shape)) {
      if (!hidden) AddShape(static_cast<const platform::Shape&>(component), world);
    } else if (typeid(component) == typeid(platform::BlobShadow)) {
      caster = static_cast<std::uint32_t>(casters_.size());
      casters_.push_back({&static_cast<const platform::BlobShadow&>(component), world,
                          static_cast<std::uint32_t>(items_.size()), 0});
    }
  }
  for (std::size_t i = 0; i < object.ChildCount(); ++i) Collect(object.Child(i), hidden);
  if (caster != kNone) casters_[caster].endItem = static_cast<std::uint32_t>(items_.size());
}

void VisibleSet::AddShape(const platform::Shape& shape, const Mat4& world) {
  using Kind = platform::Shape::Kind;
  const Vec3& size = shape.size;
  std::uint32_t look = shape.unlit ? kUnlit : kLit;
  if (shape.soft) look |= kSoft;
  switch (shape.kind) {
    case Kind::Box:
      AddItem(MeshKind::Box, glm::scale(world, size), shape.color, look);
      break;
    case Kind::Cylinder:
      AddItem(MeshKind::Cylinder, glm::scale(world, Vec3(size.x, size.y, size.x)), shape.color, look);
      break;
    case Kind::Sphere:
      AddItem(MeshKind::Sphere, glm::scale(world, size), shape.color, look);
      break;
    case Kind::Ground:
      AddItem(MeshKind::Plane, glm::scale(world, Vec3(size.x, 1, size.z)), shape.color, shape.unlit ? look : look | kGrid);
      break;
    case Kind::GateFrame: {
      // Four bars, so the bars keep their thickness whatever the frame's width and height.
      const float w = size.x;
      const float h = size.y;
      const float t = std::min({shape.thickness, w * 0.5f, h * 0.5f});
      if (t <= 0) break;
      const auto bar = [&](const Vec3& centre, const Vec3& extent) {
        AddItem(MeshKind::Box, glm::scale(glm::translate(world, centre), extent), shape.color, look);
      };
      bar({0, (h - t) * 0.5f, 0}, {w, t, size.z});
      bar({0, (t - h) * 0.5f, 0}, {w, t, size.z});
      if (h - 2 * t > 0) {
        bar({(t - w) * 0.5f, 0, 0}, {t, h - 2 * t, size.z});
        bar({(w - t) * 0.5f, 0, 0}, {t, h - 2 * t, size.z});
      }
      break;
    }
  }
}

bool VisibleSet::Visible(const Vec3& centre, float radius) const {
  for (const platform::Plane& plane : planes_) {
    if (plane.SignedDistance(centre) < -radius) return false;
  }
  return true;
}

void VisibleSet::AddItem(MeshKind mesh, const Mat4& model, const platform::Color& color, std::uint32_t look) {
  const glm::mat3 linear(model);
  const float determinant = glm::determinant(linear);
  // A flat or empty shape has nothing to show and no normal matrix.
  if (std::abs(determinant) < 1e-12f) return;
  const Vec3 centre(model[3]);
  const float radius = kMeshRadius[static_cast<int>(mesh)] * LongestAxis(model);
  if (!Visible(centre, radius)) return;
  const float distance = glm::length(centre - cameraPosition_);
  // The fog hides all of it; what is drawn unlit has no fog.
  if (!(look & kUnlit) && distance - radius > FogEnd()) return;
  // The radius on the screen, in pixels, of the nearest part of it. What would cover no more
  // than a pixel or two is left out: it would only flicker, far away in the fog.
  const float onScreen = radius * pixelsPerUnit_ / std::max(distance - radius, 1e-3f);
  if (onScreen < kSmallestPixels) return;
  if (mesh == MeshKind::Sphere && onScreen < kFineAbovePixels) {
    mesh = onScreen < kCoarseBelowPixels ? MeshKind::CoarseSphere : MeshKind::MediumSphere;
  }
  if (mesh == MeshKind::Cylinder && onScreen < kCoarseBelowPixels) mesh = MeshKind::CoarseCylinder;
  // A few pixels across, nobody sees a ball from a block: the block's twelve triangles suffice.
  if ((mesh == MeshKind::CoarseSphere || mesh == MeshKind::CoarseCylinder) && onScreen < kBlockBelowPixels) {
    mesh = MeshKind::Box;
  }
  // The fog is worked out at the vertices: a box whose faces reach from near the eye to far
  // from it needs vertices in between, or the part near the eye would take the far corners' fog.
  const float fogSpan = FogAt(distance + radius) - FogAt(distance - radius);
  if (mesh == MeshKind::Box && !(look & kUnlit) && fogSpan > kFineBoxAbove) mesh = MeshKind::FineBox;

  Item item;
  item.instance = {model, glm::inverseTranspose(linear), Vec4(color.r, color.g, color.b, color.a), look, mesh,
                   determinant < 0};
  item.centre = centre;
  item.radius = radius;
  item.distance = distance;
  item.pixels = PixelsFor(look);
  if (item.pixels == Pixels::Grid && distance - radius > GridFadesAt(cameraPosition_.y - centre.y)) {
    // Too far for any grid line to show: no need to pay for them.
    item.pixels = Pixels::Plain;
  }
  item.seeThrough = color.a < 1 || (look & kSoft);
  item.receives = !item.seeThrough && !(look & kUnlit);
  items_.push_back(item);
}

void VisibleSet::LayShadow(const Caster& caster) {
  const platform::BlobShadow& shadow = *caster.shadow;
  const Vec3 origin(caster.world[3]);
  const Vec3 down(0, -1, 0);
  float best = shadow.fadeHeight;
  Vec3 bestNormal(0, 1, 0);
  bool hit = false;
  for (std::uint32_t i = 0; i < items_.size(); ++i) {
    if (i >= caster.firstItem && i < caster.endItem) continue;
    const Item& item = items_[i];
    if (!item.receives || item.centre.y - item.radius > origin.y) continue;
    // Only what the vertical line through the caster passes near.
    const float dx = item.centre.x - origin.x, dz = item.centre.z - origin.z;
    if (dx * dx + dz * dz > item.radius * item.radius) continue;
    const Mat4 toLocal = glm::inverse(item.instance.model);
    float t = 0;
    Vec3 localNormal(0);
    if (!HitUnitMesh(item.instance.mesh, Vec3(toLocal * Vec4(origin, 1)), glm::mat3(toLocal) * down, t, localNormal)) {
      continue;
    }
    if (t >= best) continue;
    best = t;
    bestNormal = glm::normalize(item.instance.normal * localNormal);
    hit = true;
  }
  if (!hit || bestNormal.y <= 0) return;

  // Lying on the surface, turned with the caster's heading, a little larger and fainter higher up.
  const float fade = 1 - best / shadow.fadeHeight;
  const float grow = 1 + 0.04f * best;
  const Vec3 up = bestNormal;
  Vec3 forward = Vec3(caster.world[2]) - up * glm::dot(Vec3(caster.world[2]), up);
  if (glm::dot(forward, forward) < 1e-8f) forward = glm::abs(up.x) < 0.9f ? Vec3(1, 0, 0) : Vec3(0, 0, 1);
  forward = glm::normalize(forward - up * glm::dot(forward, up));
  const Vec3 right = glm::cross(up, forward);
  const Vec3 spot = origin + down * best + up * 0.02f;
  Mat4 model(1.0f);
  model[0] = Vec4(right * shadow.size.x * grow, 0);
  model[1] = Vec4(up, 0);
  model[2] = Vec4(forward * shadow.size.y * grow, 0);
  model[3] = Vec4(spot, 1);
  const float radius = kMeshRadius[static_cast<int>(MeshKind::Disc)] * LongestAxis(model);
  const float distance = glm::length(spot - cameraPosition_);
  if (!Visible(spot, radius) || distance - radius > FogEnd()) return;

  Item item;
  item.instance = {model, glm::inverseTranspose(glm::mat3(model)), Vec4(0, 0, 0, shadow.opacity * fade * fade),
                   kShadow, MeshKind::Disc, false};
  item.centre = spot;
  item.radius = radius;
  item.distance = distance;
  item.pixels = Pixels::Plain;
  item.seeThrough = true;
  item.receives = false;
  shadows_.push_back(item);
}

void VisibleSet::Order() {
  order_.clear();
  for (std::uint32_t i = 0; i < items_.size(); ++i) order_.push_back(i);
  const auto split = std::partition(order_.begin(), order_.end(), [&](std::uint32_t i) { return !items_[i].seeThrough; });
  // Solid ones by program, so each is one draw: the ground first, which hides what lies below
  // it (the hills' lower halves) from the pixel work, then in each the nearest first, which
  // hides what lies behind them. See-through ones farthest first, so each is blended over what
  // lies behind it.
  std::sort(order_.begin(), split, [&](std::uint32_t a, std::uint32_t b) {
    const Item& x = items_[a];
    const Item& y = items_[b];
    return x.pixels != y.pixels ? x.pixels < y.pixels : x.distance < y.distance;
  });
  std::sort(split, order_.end(), [&](std::uint32_t a, std::uint32_t b) { return items_[a].distance > items_[b].distance; });

  ordered_.clear();
  batches_.clear();
  // A batch takes the next instance when it has the same program and is of the same pass
  // (solid, shadow, see-through): each pass starts a batch of its own.
  std::size_t passStart = 0;
  const auto add = [&](const Item& item) {
    const auto index = static_cast<std::uint32_t>(ordered_.size());
    ordered_.push_back(item.instance);
    if (batches_.size() > passStart && batches_.back().pixels == item.pixels) {
      ++batches_.back().count;
    } else {
      batches_.push_back({item.pixels, index, 1});
    }
  };
  const auto endSolid = static_cast<std::size_t>(split - order_.begin());
  for (std::size_t k = 0; k < endSolid; ++k) add(items_[order_[k]]);
  passStart = firstShadowBatch_ = batches_.size();
  for (const Item& shadow : shadows_) add(shadow);
  passStart = firstSeeThroughBatch_ = batches_.size();
  for (std::size_t k = endSolid; k < order_.size(); ++k) add(items_[order_[k]]);
}

}  // namespace render
