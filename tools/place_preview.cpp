/*
 * Turns a place's JSON into a function that ray traces one pixel at a time. PlaceView flattens
 * scenery and gates into one list of shapes, fixes the camera, and returns a closure that shares
 * ownership of that scene. Each call builds a view ray and passes it to Trace, which tests it
 * against every shape through HitShape and HitLocal. Trace then shades the nearest solid one, or
 * takes the sky, and blends soft shapes over the result. Missing JSON keys fall back to defaults.
 */
#include "tools/place_preview.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace preview {
namespace {

using glm::dquat;
using glm::dvec3;

// The game's daylight, as the renderer has it.
const dvec3 kSunDirection = glm::normalize(dvec3(-0.35, 0.85, -0.45));
const dvec3 kSunColour{0.78, 0.74, 0.66};
const dvec3 kSkyAmbient{0.46, 0.50, 0.58};
const dvec3 kGroundAmbient{0.36, 0.34, 0.31};
const dvec3 kZenith{0.20, 0.42, 0.82};
const dvec3 kHorizon{0.76, 0.85, 0.94};
const dvec3 kBelowHorizon{0.60, 0.66, 0.70};
constexpr double kFogDensity = 0.0045;
// The menu camera's field of view, up and down.
constexpr double kFieldOfView = 60;
const dvec3 kGateColour{1, 0.45, 0.05};
const dvec3 kPostColour{0.35, 0.35, 0.38};

dvec3 Vec(const nlohmann::json& value, dvec3 fallback) {
  // Elements past the third are ignored, so a four-number colour can be passed here and its alpha
  // read separately. An element that is not a number makes get throw.
  if (!value.is_array() || value.size() < 3) return fallback;
  return {value[0].get<double>(), value[1].get<double>(), value[2].get<double>()};
}

double Number(const nlohmann::json& object, const char* key, double fallback) {
  return object.contains(key) && object[key].is_number() ? object[key].get<double>() : fallback;
}

/// Euler angles in degrees, applied z, then x, then y, as the game does.
dquat Euler(dvec3 degrees) {
  const dvec3 r = glm::radians(degrees);
  // A quaternion product applies its rightmost factor first, so the order of these factors sets
  // the order of the turns.
  return glm::angleAxis(r.y, dvec3(0, 1, 0)) * glm::angleAxis(r.x, dvec3(1, 0, 0)) * glm::angleAxis(r.z, dvec3(0, 0, 1));
}

enum class Kind { Box, Cylinder, Sphere, Ground };

struct Shape {
  Kind kind;
  // Position is the centre and size the full extent; HitLocal halves it.
  dvec3 position, size;
  dquat rotation;
  dvec3 colour;
  // Read only for soft shapes; a solid shape is drawn opaque whatever its alpha.
  double alpha;
  bool soft;
};

struct Hit {
  // A distance in world units as long as the ray direction has unit length.
  double t;
  dvec3 normal;  // world
};

// The nearest hit after t = 1e-4 of the ray (in the shape's own frame), with its normal there.
bool HitLocal(const Shape& s, dvec3 o, dvec3 d, double& t, dvec3& n) {
  constexpr double kNear = 1e-4;
  const dvec3 half = s.size * 0.5;
  switch (s.kind) {
    case Kind::Box: {
      // Clips the ray against three pairs of faces: t0 keeps the latest entry, t1 the earliest
      // exit, and the ray hits only if it enters all three before leaving any.
      double t0 = -std::numeric_limits<double>::infinity(), t1 = std::numeric_limits<double>::infinity();
      int axis = -1;
      double sign = 1;
      for (int i = 0; i < 3; ++i) {
        // A ray parallel to these faces never crosses them, so it either misses outright or this
        // axis sets no limit. This also avoids dividing by almost zero.
        if (std::abs(d[i]) < 1e-12) {
          if (std::abs(o[i]) > half[i]) return false;
          continue;
        }
        double a = (-half[i] - o[i]) / d[i], b = (half[i] - o[i]) / d[i];
        // Going up the axis, the ray enters by the negative face. With half 1, o -3 and d 1, a is
        // 2 and b is 4, so the normal's sign is -1.
        const double enterSign = a < b ? -1 : 1;
        if (a > b) std::swap(a, b);
        if (a > t0) {
          t0 = a;
          axis = i;
          sign = enterSign;
        }
        t1 = std::min(t1, b);
      }
      // A ray that starts inside the box has a negative t0 and counts as a miss.
      if (t0 > t1 || t0 < kNear || axis < 0) return false;
      t = t0;
      n = dvec3(0);
      n[axis] = sign;
      return true;
    }
    case Kind::Sphere: {
      // Dividing by the half size turns an ellipsoid into a unit sphere without changing t, so
      // unequal sizes work.
      const dvec3 os = o / half, ds = d / half;
      const double a = glm::dot(ds, ds), b = glm::dot(os, ds), c = glm::dot(os, os) - 1;
      const double disc = b * b - a * c;
      if (disc < 0) return false;
      const double root = (-b - std::sqrt(disc)) / a;
      if (root < kNear) return false;
      t = root;
      // The normal follows the gradient of the ellipsoid's equation, hence the division by the
      // squared half size.
      n = glm::normalize((o + d * t) / (half * half));
      return true;
    }
    case Kind::Cylinder: {
      // The axis is y and the radius comes from size.x alone; size.z has no effect.
      const double r = half.x, h = half.y;
      double best = std::numeric_limits<double>::infinity();
      const double a = d.x * d.x + d.z * d.z, b = o.x * d.x + o.z * d.z, c = o.x * o.x + o.z * o.z - r * r;
      if (a > 1e-12) {
        const double disc = b * b - a * c;
        if (disc >= 0) {
          const double root = (-b - std::sqrt(disc)) / a;
          if (root > kNear && std::abs(o.y + d.y * root) <= h) {
            best = root;
            const dvec3 p = o + d * root;
            n = glm::normalize(dvec3(p.x, 0, p.z));
          }
        }
      }
      // The flat ends are tested after the side and replace its hit only when nearer.
      if (std::abs(d.y) > 1e-12) {
        for (double cap : {-h, h}) {
          const double root = (cap - o.y) / d.y;
          const dvec3 p = o + d * root;
          if (root > kNear && root < best && p.x * p.x + p.z * p.z <= r * r) {
            best = root;
            n = dvec3(0, cap > 0 ? 1 : -1, 0);
          }
        }
      }
      if (!std::isfinite(best)) return false;
      t = best;
      return true;
    }
    case Kind::Ground: {
      if (std::abs(d.y) < 1e-12) return false;
      // The ground is a flat rectangle at local y = 0, so size.y is unused. Its normal faces the
      // side the ray starts on.
      const double root = -o.y / d.y;
      const dvec3 p = o + d * root;
      if (root < kNear || std::abs(p.x) > half.x || std::abs(p.z) > half.z) return false;
      t = root;
      n = dvec3(0, o.y > 0 ? 1 : -1, 0);
      return true;
    }
  }
  return false;
}

bool HitShape(const Shape& s, dvec3 origin, dvec3 direction, Hit& hit) {
  // The shape is only turned and moved, never scaled, so t found in its own frame also holds in
  // the world. The hit is written only on success.
  const dquat back = glm::inverse(s.rotation);
  double t = 0;
  dvec3 n;
  if (!HitLocal(s, back * (origin - s.position), back * direction, t, n)) return false;
  hit = {t, s.rotation * n};
  return true;
}

dvec3 Sky(dvec3 d) {
  const double h = d.y;
  // The square root makes the blue come in quickly: at h = 0.25 the colour is already halfway to
  // the zenith. Below the horizon the blend is complete at h = -0.2.
  dvec3 c = h >= 0 ? glm::mix(kHorizon, kZenith, std::sqrt(h))
                   : glm::mix(kHorizon, kBelowHorizon, glm::smoothstep(0.0, 0.2, -h));
  const double s = std::max(glm::dot(d, kSunDirection), 0.0);
  // The low power gives a wide glow round the sun, the high one a small bright disc.
  c += kSunColour * (0.25 * std::pow(s, 24) + 0.6 * std::pow(s, 600));
  return c;
}

Shape Primitive(const nlohmann::json& p) {
  static const std::pair<const char*, Kind> kinds[] = {
      {"box", Kind::Box}, {"cylinder", Kind::Cylinder}, {"sphere", Kind::Sphere}, {"ground", Kind::Ground}};
  // An unknown or missing shape name stays a box.
  Kind kind = Kind::Box;
  for (const auto& [name, k] : kinds) {
    if (p.value("shape", "") == name) kind = k;
  }
  const nlohmann::json colour = p.value("color", nlohmann::json::array({0.5, 0.5, 0.5}));
  return {kind,
          Vec(p.value("position", nlohmann::json()), dvec3(0)),
          Vec(p.value("size", nlohmann::json()), dvec3(1)),
          Euler(Vec(p.value("rotation", nlohmann::json()), dvec3(0))),
          Vec(colour, dvec3(0.5)),
          colour.size() > 3 ? colour[3].get<double>() : 1.0,
          p.value("soft", false)};
}

// A gate as the place builder makes it: four bars round the opening, and posts down to the
// ground under an upright one.
void AddGate(const nlohmann::json& g, std::vector<Shape>& shapes) {
  const dvec3 position = Vec(g.value("position", nlohmann::json()), dvec3(0));
  const dvec3 degrees = Vec(g.value("rotation", nlohmann::json()), dvec3(0));
  const dquat rotation = Euler(degrees);
  const double w = Number(g, "width", 2), h = Number(g, "height", 2), t = Number(g, "thickness", 0.2);
  const dvec3 colour = Vec(g.value("color", nlohmann::json()), kGateColour);
  // With the defaults, width 2 and thickness 0.2, the outer width is 2.4 and the side bars sit 1.1
  // from the centre, leaving the opening clear.
  const double outerW = w + 2 * t, outerH = h + 2 * t, sideX = w / 2 + t / 2, barY = h / 2 + t / 2;
  auto part = [&](dvec3 offset, dvec3 size, dvec3 c) {
    shapes.push_back({Kind::Box, position + rotation * offset, size, rotation, c, 1, false});
  };
  part({-sideX, 0, 0}, {t, outerH, t}, colour);
  part({sideX, 0, 0}, {t, outerH, t}, colour);
  part({0, barY, 0}, {outerW, t, t}, colour);
  part({0, -barY, 0}, {outerW, t, t}, colour);
  // Takes the ground to be at y = 0. A default gate centred at y = 2 has its lower edge at 0.8, so
  // its posts are 0.8 high and centred at 0.4. A turn about y alone keeps the posts.
  const double postHeight = position.y - outerH / 2;
  if (g.value("posts", true) && degrees.x == 0 && degrees.z == 0 && postHeight > 0.05) {
    part({-sideX, -outerH / 2 - postHeight / 2, 0}, {t, postHeight, t}, kPostColour);
    part({sideX, -outerH / 2 - postHeight / 2, 0}, {t, postHeight, t}, kPostColour);
  }
}

struct Scene {
  std::vector<Shape> shapes;
  dvec3 eye;
  dquat look;
};

// The colour seen along a ray: the nearest solid shape, lit and fogged, behind the soft shapes
// in front of it.
dvec3 Trace(const Scene& scene, dvec3 eye, dvec3 d) {
  Hit nearest{std::numeric_limits<double>::infinity(), dvec3(0)};
  const Shape* solid = nullptr;
  struct Haze {
    double t;
    const Shape* shape;
  };
  std::vector<Haze> hazes;
  for (const Shape& s : scene.shapes) {
    Hit hit;
    if (!HitShape(s, eye, d, hit)) continue;
    if (s.soft) {
      hazes.push_back({hit.t, &s});
    } else if (hit.t < nearest.t) {
      nearest = hit;
      solid = &s;
    }
  }
  dvec3 colour = Sky(d);
  if (solid) {
    const dvec3 point = eye + d * nearest.t;
    dvec3 n = nearest.normal;
    // Lighting needs the normal on the viewer's side, for instance when a cylinder's end is seen
    // from within.
    if (glm::dot(n, d) > 0) n = -n;
    double diffuse = std::max(glm::dot(n, kSunDirection), 0.0);
    // In the shadow of another solid shape.
    if (diffuse > 0) {
      for (const Shape& s : scene.shapes) {
        Hit hit;
        // The start is lifted off the surface to keep clear of touching faces. The shape itself
        // can be skipped because every kind is convex. Soft shapes cast no shadow.
        if (!s.soft && &s != solid && HitShape(s, point + n * 1e-3, kSunDirection, hit)) {
          diffuse = 0;
          break;
        }
      }
    }
    const dvec3 ambient = glm::mix(kGroundAmbient, kSkyAmbient, 0.5 + 0.5 * n.y);
    const dvec3 lit = solid->colour * (ambient + kSunColour * diffuse);
    // Fog grows with the square of the distance: about 18% at 100 units and 63% at 222. It fades
    // to the sky in the same direction, so far shapes melt into it.
    const double fog = 1 - std::exp(-nearest.t * nearest.t * kFogDensity * kFogDensity);
    colour = glm::mix(lit, Sky(d), fog);
  }
  // Blending depends on order, so the farthest haze goes first and nearer ones cover it.
  std::sort(hazes.begin(), hazes.end(), [](const Haze& a, const Haze& b) { return a.t > b.t; });
  for (const Haze& haze : hazes) {
    // Without a solid hit nearest.t is infinite, so no haze is dropped.
    if (haze.t >= nearest.t) continue;
    colour = glm::mix(colour, haze.shape->colour * 0.95, 0.6 * haze.shape->alpha);
  }
  // The sun's glow can push the sky above 1.
  return glm::clamp(colour, 0.0, 1.0);
}

}  // namespace

std::function<Rgb(double u, double v)> PlaceView(const nlohmann::json& place, double aspect) {
  auto scene = std::make_shared<Scene>();
  for (const nlohmann::json& p : place.value("scenery", nlohmann::json::array())) scene->shapes.push_back(Primitive(p));
  // The race the track list opens with: its gates, start pads and flags.
  for (const nlohmann::json& track : place.value("tracks", nlohmann::json::array())) {
    // Only the first circuit that is shown adds its shapes; the break below ends the search.
    if (track.value("kind", "") != "circuit" || !track.value("shown", true)) continue;
    for (const nlohmann::json& g : track.value("gates", nlohmann::json::array())) AddGate(g, scene->shapes);
    for (const nlohmann::json& p : track.value("scenery", nlohmann::json::array())) scene->shapes.push_back(Primitive(p));
    break;
  }
  const nlohmann::json camera = place.value("menuCamera", nlohmann::json::object());
  scene->eye = Vec(camera.value("position", nlohmann::json()), dvec3(0, 2, -10));
  scene->look = Euler(Vec(camera.value("rotation", nlohmann::json()), dvec3(0)));
  const double tanHalf = std::tan(glm::radians(kFieldOfView / 2));
  return [scene, tanHalf, aspect](double u, double v) {
    const dvec3 forward = scene->look * dvec3(0, 0, 1), right = scene->look * dvec3(1, 0, 0),
                up = scene->look * dvec3(0, 1, 0);
    // The picture's centre, u = v = 0.5, looks straight ahead. The top edge, v = 0, adds 0.577 of
    // up, the tangent of 30 degrees; the sides reach aspect times as far.
    const dvec3 d = glm::normalize(forward + right * ((2 * u - 1) * tanHalf * aspect) + up * ((1 - 2 * v) * tanHalf));
    const dvec3 c = Trace(*scene, scene->eye, d);
    return Rgb{c.r, c.g, c.b};
  };
}

}  // namespace preview
