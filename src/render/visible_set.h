#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/plane.h"

namespace platform {
class BlobShadow;
class Camera;
class Scene;
class SceneObject;
class Shape;
}  // namespace platform

namespace render {

/// What one camera sees of a scene in one frame, worked out on the CPU before anything is
/// drawn: every shown shape inside the view volume and nearer than the fog's end, as instances of
/// the unit meshes in drawing order, gathered into batches (one draw each), and the shadow of
/// every blob shadow caster on the surface below it. Reused from frame to frame: once its lists
/// have grown to the scene's size, building it allocates nothing.
class VisibleSet {
 public:
  /// The unit meshes. Round ones come in grades: the smaller a shape on the screen, the fewer
  /// triangles it gets, each of which costs the software renderer work and memory traffic. Light
  /// and fog are worked out per vertex, so a box large beside its distance takes a box of
  /// finer faces, as the ground's plane is, for the fog to follow it closely. A shadow is a disc.
  enum class MeshKind : std::uint8_t {
    Box,
    FineBox,
    Cylinder,
    CoarseCylinder,
    Sphere,
    MediumSphere,
    CoarseSphere,
    Plane,
    Disc,
  };
  static constexpr int kMeshKinds = 9;
  /// Above this radius on the screen, in pixels, a sphere takes its finest mesh; below the
  /// second a sphere or a cylinder takes its coarse one.
  static constexpr float kFineAbovePixels = 300;
  static constexpr float kCoarseBelowPixels = 32;
  /// Below this a round shape is drawn as a box.
  static constexpr float kBlockBelowPixels = 5;
  /// A shape whose radius on the screen is below this, in pixels, is left out.
  static constexpr float kSmallestPixels = 1;
  /// A box over which the fog changes by more than this, from its nearest to its farthest,
  /// takes the box of finer faces.
  static constexpr float kFineBoxAbove = 0.03f;

  /// How an instance is shaded, as bits the shaders read.
  enum Look : std::uint32_t {
    kLit = 0,
    kUnlit = 1,   ///< the colour as it is: no light, no fog
    kGrid = 2,    ///< the ground's faint grid lines
    kSoft = 4,    ///< fades out towards the outline (clouds)
    kShadow = 8,  ///< a dark disc, darkest in the middle and fading to its rim, laid on a surface
  };

  /// What is left to the pixels of an instance, its light and fog being worked out per vertex.
  /// Each has a program of its own: the software renderer runs every branch of a shader for every
  /// pixel, so one program for all would make every pixel pay for the ground's grid.
  enum class Pixels : std::uint8_t {
    Grid,   ///< the ground's grid lines
    Plain,  ///< nothing: the vertices' colour
  };
  static constexpr int kPixelKinds = 2;

  /// A unit mesh placed in the world.
  struct Instance {
    platform::Mat4 model;
    /// The inverse transpose of the model's linear part, for normals.
    glm::mat3 normal;
    platform::Vec4 color;
    std::uint32_t look;
    MeshKind mesh;
    /// The model matrix mirrors: the triangles' winding turns over.
    bool mirrored;
  };

  /// Consecutive instances drawn with one call, all with one program.
  struct Batch {
    Pixels pixels;
    std::uint32_t first;
    std::uint32_t count;
  };

  /// Fog thickness per scene unit, as the renderer's lighting has it: a shape is left out when
  /// all of it is so far away that the fog hides it fully.
  void SetFogDensity(float density) { fogDensity_ = density; }
  /// The distance from which the fog hides everything (to within a step of 8-bit colour).
  float FogEnd() const;
  /// How much the fog hides at this distance, 0 to 1.
  float FogAt(float distance) const;
  /// Distance between the ground's grid lines, as the renderer's lighting has it.
  void SetGridSpacing(float spacing) { gridSpacing_ = spacing; }
  /// The distance beyond which a ground seen from this height above it shows no grid line.
  float GridFadesAt(float height) const;

  /// Gathers what the camera sees of the scene.
  void Build(const platform::Scene& scene, const platform::Camera& camera);

  /// In drawing order: the solid batches (the ground first, then the rest nearest first), then
  /// the shadows, then the see-through batches from the farthest instance to the nearest.
  const std::vector<Batch>& Batches() const { return batches_; }
  /// Every instance, in batch order.
  const std::vector<Instance>& Instances() const { return ordered_; }
  /// Index in Batches() of the first shadow batch (== the first see-through one when there are
  /// no shadows): the renderer changes its state there.
  std::size_t FirstShadowBatch() const { return firstShadowBatch_; }
  std::size_t FirstSeeThroughBatch() const { return firstSeeThroughBatch_; }

  /// How far down the sky shows round the camera: the y of a unit direction from the camera
  /// below which a ground that it stands above hides everything, whichever way it looks; -1
  /// when no ground is in view.
  float SkyHiddenBelow() const { return skyHiddenBelow_; }

  /// A level, solid ground that the camera stands above and inside the edges of: whatever lies
  /// wholly below it and inside its edges is hidden by it from this camera.
  struct HidingGround {
    bool valid = false;
    platform::Vec3 centre{0, 0, 0};
    platform::Vec3 across{1, 0, 0};  // unit lengths, level
    platform::Vec3 along{0, 0, 1};
    float halfAcross = 0;
    float halfAlong = 0;
    /// True when the point is below the ground and inside its edges.
    bool Hides(const platform::Vec3& point) const;
  };
  const HidingGround& GroundBelowCamera() const { return hidingGround_; }

  /// Shapes drawn (a gate frame's four bars count as four).
  std::size_t ShapeInstanceCount() const { return items_.size(); }
  /// Shadows laid on a surface.
  std::size_t ShadowCount() const { return shadows_.size(); }

 private:
  struct Item {
    Instance instance;
    /// Bounding sphere in world space.
    platform::Vec3 centre;
    float radius;
    float distance;  // of the centre from the camera
    Pixels pixels;
    bool seeThrough;
    /// May take a shadow: solid and lit.
    bool receives;
  };
  struct Caster {
    const platform::BlobShadow* shadow;
    platform::Mat4 world;
    /// Its own shapes: the items collected in its subtree, which its shadow does not land on.
    std::uint32_t firstItem;
    std::uint32_t endItem;
  };

  void Collect(const platform::SceneObject& object, bool hidden);
  void AddShape(const platform::Shape& shape, const platform::Mat4& world);
  void AddItem(MeshKind mesh, const platform::Mat4& model, const platform::Color& color, std::uint32_t look);
  bool Visible(const platform::Vec3& centre, float radius) const;
  void LayShadow(const Caster& caster);
  /// Where the sky's view down ends over this solid ground instance; -1 when it hides none.
  float SkyHiddenBelowGround(const Instance& ground) const;
  void Order();

  float fogDensity_ = 0.0045f;
  float gridSpacing_ = 2;
  float pixelsPerUnit_ = 1;  // on the screen, of a length one unit away facing the camera
  platform::Vec3 cameraPosition_{0, 0, 0};
  std::array<platform::Plane, 6> planes_{};
  const platform::SceneObject* hiddenObject_ = nullptr;
  std::vector<Item> items_;
  std::vector<Caster> casters_;
  std::vector<Item> shadows_;
  std::vector<std::uint32_t> order_;  // items_ indices in drawing order
  std::vector<Instance> ordered_;
  std::vector<Batch> batches_;
  std::size_t firstShadowBatch_ = 0;
  std::size_t firstSeeThroughBatch_ = 0;
  float skyHiddenBelow_ = -1;
  HidingGround hidingGround_;
};

}  // namespace render
