#include "flight/rate_curve.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kClassicScale = 200;    // degrees per second per unit of RC rate
constexpr float kMaxSuperRate = 0.99f;  // keeps the super rate's division finite

RateCurve Actual(float centre, float max, float expo) {
  RateCurve c;
  c.kind = RateCurve::Kind::Actual;
  c.centerRate = centre;
  c.maxRate = max;
  c.expo = expo;
  return c;
}

}  // namespace

float RateCurve::DegreesPerSecond(float stick) const {
  const float x = std::clamp(stick, -1.0f, 1.0f);
  const float a = std::abs(x);
  if (kind == Kind::Actual) {
    // The centre's slope, plus the rest of the way to the maximum growing with the square of the
    // stick; the expo moves that growth towards the stick's end (x^6 at full expo).
    const float e = std::clamp(expo, 0.0f, 1.0f);
    const float shaped = x * a * ((1 - e) + e * a * a * a * a);
    return centerRate * x + std::max(maxRate - centerRate, 0.0f) * shaped;
  }
  const float e = std::clamp(rcExpo, 0.0f, 1.0f);
  const float shaped = x * a * a * a * e + x * (1 - e);
  const float s = std::clamp(superRate, 0.0f, kMaxSuperRate);
  return kClassicScale * rcRate * shaped / (1 - a * s);
}

const std::array<Rates::Preset, 3>& Rates::Presets() {
  static const std::array<Preset, 3> presets{{
      {"Beginner", {Actual(60, 360, 0.4f), Actual(60, 360, 0.4f), Actual(50, 270, 0.3f)}},
      {"Race", {Actual(70, 670, 0), Actual(70, 670, 0), Actual(70, 670, 0)}},
      {"Freestyle", {Actual(150, 900, 0.45f), Actual(150, 900, 0.45f), Actual(120, 700, 0.4f)}},
  }};
  return presets;
}

Rates Rates::Defaults() { return Rates{FindPreset("Race")->axis}; }

const Rates::Preset* Rates::FindPreset(std::string_view name) {
  for (const Preset& p : Presets()) {
    if (name == p.name) return &p;
  }
  return nullptr;
}

const char* Rates::PresetName() const {
  for (const Preset& p : Presets()) {
    if (p.axis == axis) return p.name;
  }
  return nullptr;
}
