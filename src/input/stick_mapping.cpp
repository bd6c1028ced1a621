#include "input/stick_mapping.h"

#include <algorithm>
#include <cmath>

float StickMapping::Centred(float raw, const AxisRange& range) {
  // The whole axis, as before any calibration, is the reading itself, bit for bit.
  if (range == AxisRange{}) return std::clamp(raw, -1.0f, 1.0f);
  const float side = raw >= range.centre ? range.max - range.centre : range.centre - range.min;
  if (!(side > 0)) return 0.0f;
  return std::clamp((raw - range.centre) / side, -1.0f, 1.0f);
}

float StickMapping::Throttle(float raw, const AxisRange& range) {
  if (range == AxisRange{}) return std::clamp(raw, -1.0f, 1.0f);
  const float span = range.max - range.min;
  if (!(span > 0)) return -1.0f;
  return std::clamp(2 * (raw - range.min) / span - 1, -1.0f, 1.0f);
}

float StickMapping::Deadband(float value, float band) {
  const float magnitude = std::abs(value);
  if (magnitude <= band) return 0.0f;
  if (band >= 1) return 0.0f;
  const float out = std::min((magnitude - band) / (1 - band), 1.0f);
  return value < 0 ? -out : out;
}

float StickMapping::CentreIsHover(float stick, float hover) {
  const float h = std::clamp(hover, 0.05f, 0.95f);
  const float s = std::clamp(stick, -1.0f, 1.0f);
  // Each side is a quadratic from the centre to its end, both leaving the centre with the slope
  // m: the shorter side is a straight line, the longer one bends to meet its end. With m no
  // steeper than either side's straight line, both keep rising.
  const float m = std::min(h, 1 - h);
  if (s >= 0) {
    const float k = m / (1 - h);
    return h + (1 - h) * (k * s + (1 - k) * s * s);
  }
  const float k = m / h;
  const float d = -s;
  return h - h * (k * d + (1 - k) * d * d);
}
