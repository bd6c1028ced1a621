#include "render/batch_stream.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace render {

using platform::Vec2;
using platform::Vec3;
using platform::Vec4;

namespace {

/// Room to grow, so that a few more shapes in view next frame need no new storage.
std::size_t Grown(std::size_t needed) { return std::max<std::size_t>(needed * 3 / 2, 1 << 16); }

std::size_t RoundUp(std::size_t bytes, std::size_t step) { return (bytes + step - 1) / step * step; }

}  // namespace

BatchStream::BatchStream(std::size_t uniformBytes)
    : uniformBytes_(uniformBytes), vertexStart_(RoundUp(uniformBytes, sizeof(Vertex) * 16)) {
  using Kind = VisibleSet::MeshKind;
  meshes_[static_cast<int>(Kind::Box)] = MeshData::Box();
  meshes_[static_cast<int>(Kind::FineBox)] = MeshData::Box(4);
  meshes_[static_cast<int>(Kind::Cylinder)] = MeshData::Cylinder(32);
  meshes_[static_cast<int>(Kind::CoarseCylinder)] = MeshData::Cylinder(12);
  meshes_[static_cast<int>(Kind::Sphere)] = MeshData::Sphere(16, 32);
  meshes_[static_cast<int>(Kind::MediumSphere)] = MeshData::Sphere(10, 20);
  meshes_[static_cast<int>(Kind::CoarseSphere)] = MeshData::Sphere(6, 10);
  // Fine enough for the fog, worked out per vertex, to follow a large ground closely.
  meshes_[static_cast<int>(Kind::Plane)] = MeshData::Plane(10);
  meshes_[static_cast<int>(Kind::Disc)] = MeshData::Disc(4, 16);

  glGenVertexArrays(1, &vertexArray_);
  glBindVertexArray(vertexArray_);
  glGenBuffers(1, &buffer_);
  glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer_);
  const auto attribute = [this](GLuint location, GLint size, std::size_t offset) {
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, size, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(vertexStart_ + offset));
  };
  attribute(0, 3, offsetof(Vertex, position));
  attribute(1, 4, offsetof(Vertex, normal));
  attribute(2, 4, offsetof(Vertex, color));
  glBindVertexArray(0);
}

BatchStream::~BatchStream() {
  glDeleteBuffers(1, &buffer_);
  glDeleteVertexArrays(1, &vertexArray_);
}

void BatchStream::Fill(const VisibleSet& set, const Vec3& eye) {
  vertices_.clear();
  indices_.clear();
  ranges_.clear();
  const auto& instances = set.Instances();
  for (const VisibleSet::Batch& batch : set.Batches()) {
    const auto first = static_cast<std::uint32_t>(indices_.size());
    for (std::uint32_t i = batch.first; i < batch.first + batch.count; ++i) Place(instances[i], eye, set.GroundBelowCamera());
    ranges_.emplace_back(first, static_cast<std::uint32_t>(indices_.size()) - first);
  }
}

void BatchStream::Place(const VisibleSet::Instance& instance, const Vec3& eye, const VisibleSet::HidingGround& ground) {
  const MeshData& mesh = meshes_[static_cast<int>(instance.mesh)];
  const auto base = static_cast<std::uint32_t>(vertices_.size());
  const glm::mat3 linear(instance.model);
  const Vec3 offset(instance.model[3]);
  const float look = static_cast<float>(instance.look);
  const bool soft = (instance.look & VisibleSet::kSoft) != 0;
  const bool shadow = (instance.look & VisibleSet::kShadow) != 0;
  // The model's inverse linear part: the normal matrix transposed.
  const glm::mat3 toLocal = glm::transpose(instance.normal);
  for (const MeshData::Vertex& v : mesh.vertices) {
    const Vec3 world = linear * v.position + offset;
    Vec4 color = instance.color;
    if (soft) {
      // Haze thins out towards its outline. Measured in the unit mesh's own space, where the
      // view direction is the world's times the inverse linear part, so that a long cloud fades
      // at its ends as much as at its sides.
      const Vec3 view = glm::normalize(toLocal * (world - eye));
      const float facing = std::abs(glm::dot(v.normal, view));
      color.w *= facing * facing * (3 - 2 * facing);
    }
    if (shadow) {
      // Darkest in the middle, gone at the rim.
      const float r = glm::clamp((2 * glm::length(Vec2(v.position.x, v.position.z)) - 0.25f) / 0.75f, 0.0f, 1.0f);
      color.w *= 1 - r * r * (3 - 2 * r);
    }
    vertices_.push_back({world, Vec4(instance.normal * v.normal, look), color});
  }
  // Only a shape that reaches below the ground can have triangles it hides (the unit meshes lie
  // within the unit box round their centre); the ground itself and what lies on it cannot.
  const float reach = 0.5f * (std::abs(linear[0].y) + std::abs(linear[1].y) + std::abs(linear[2].y));
  const bool mayBeHidden = ground.valid && !shadow && instance.mesh != VisibleSet::MeshKind::Plane &&
                           offset.y - reach < ground.centre.y;
  // A mirroring model turns every triangle over: wind them back, so the outside stays the front.
  for (std::size_t k = 0; k + 2 < mesh.indices.size(); k += 3) {
    const std::uint32_t a = mesh.indices[k], b = mesh.indices[k + 1], c = mesh.indices[k + 2];
    if (mayBeHidden && ground.Hides(vertices_[base + a].position) && ground.Hides(vertices_[base + b].position) &&
        ground.Hides(vertices_[base + c].position)) {
      continue;
    }
    indices_.push_back(base + a);
    indices_.push_back(base + (instance.mirrored ? c : b));
    indices_.push_back(base + (instance.mirrored ? b : c));
  }
}

void BatchStream::Upload(const void* uniforms, GLuint binding) {
  // The uniforms, the vertices, then the indices, in the layout the vertex array points into.
  const std::size_t vertexBytes = vertices_.size() * sizeof(Vertex);
  indexStart_ = vertexStart_ + vertexBytes;
  const std::size_t total = indexStart_ + indices_.size() * sizeof(std::uint32_t);
  staging_.resize(total);
  std::memcpy(staging_.data(), uniforms, uniformBytes_);
  // An empty list has no storage to copy from: a frame that sees no shape has no vertices.
  if (!vertices_.empty()) std::memcpy(staging_.data() + vertexStart_, vertices_.data(), vertexBytes);
  if (!indices_.empty()) {
    std::memcpy(staging_.data() + indexStart_, indices_.data(), indices_.size() * sizeof(std::uint32_t));
  }
  glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  if (total > capacity_) {
    capacity_ = Grown(total);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity_), nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(total), staging_.data());
  glBindBufferRange(GL_UNIFORM_BUFFER, binding, buffer_, 0, static_cast<GLsizeiptr>(uniformBytes_));
}

void BatchStream::Draw(std::size_t batch) const {
  const auto [first, count] = ranges_[batch];
  if (count == 0) return;
  glBindVertexArray(vertexArray_);
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                 reinterpret_cast<const void*>(indexStart_ + static_cast<std::size_t>(first) * sizeof(std::uint32_t)));
}

}  // namespace render
