#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace preview {

struct Rgb {
  double r, g, b;
};

/// The preview of a place, drawn from its own place file: its scenery, and the gates, start pads
/// and scenery of its first circuit race, seen from its menu camera in the game's daylight (the
/// renderer's sky, sun, ambient light and fog). A shade function of the pixel position (u right,
/// v down, both 0 to 1) of a picture `aspect` times as wide as high.
std::function<Rgb(double u, double v)> PlaceView(const nlohmann::json& place, double aspect);

}  // namespace preview
