/*
 * Surrounds a place's scenery with shifted duplicates of itself. The footprint of the existing
 * primitives sets the tile size, the grid cells are sorted by ring, and the nearest ones receive
 * one whole duplicate each. The original primitives stay first in the list and the new ones follow
 * tile by tile.
 */
#include "content/scenery_copies.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace content {

namespace {

/// The x and z extent of the scenery, from each primitive's centre and its largest size (a
/// rotated primitive stays within that).
void Footprint(const std::vector<PlaceData::Primitive>& scenery, float& width, float& depth) {
  float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
  bool first = true;
  for (const PlaceData::Primitive& p : scenery) {
    const float reach = 0.5f * std::max({p.size.x, p.size.y, p.size.z});
    const platform::Vec3& c = p.pose.position;
    // The first primitive sets the bounds, since starting from 0 would stretch them to the origin:
    // one of size 2 at x = 100 gives 99 to 101, a width of 2.
    if (first) {
      minX = c.x - reach, maxX = c.x + reach, minZ = c.z - reach, maxZ = c.z + reach;
      first = false;
      continue;
    }
    minX = std::min(minX, c.x - reach), maxX = std::max(maxX, c.x + reach);
    minZ = std::min(minZ, c.z - reach), maxZ = std::max(maxZ, c.z + reach);
  }
  // At least 1, so that tiles of flat or tiny scenery don't land on each other.
  width = std::max(maxX - minX, 1.0f);
  depth = std::max(maxZ - minZ, 1.0f);
}

}  // namespace

PlaceData WithSceneryCopies(PlaceData place, int copies) {
  if (copies <= 1 || place.scenery.empty()) return place;
  float width = 0, depth = 0;
  Footprint(place.scenery, width, depth);

  // Grid cells round the original in rings, nearest first (cell 0, 0 is the original).
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(copies)))) + 1;
  std::vector<std::pair<int, int>> cells;
  for (int i = -side; i <= side; ++i) {
    for (int j = -side; j <= side; ++j) {
      if (i != 0 || j != 0) cells.emplace_back(i, j);
    }
  }
  // Stable, so cells of one ring keep the loop order. With 10 copies, 9 cells are used: the 8 of
  // ring 1, then (-2, -2).
  std::stable_sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
    return std::max(std::abs(a.first), std::abs(a.second)) < std::max(std::abs(b.first), std::abs(b.second));
  });

  // A separate list, because the loop below appends to place.scenery and must not read its own
  // additions.
  const std::vector<PlaceData::Primitive> original = place.scenery;
  place.scenery.reserve(original.size() * static_cast<std::size_t>(copies));
  for (int copy = 1; copy < copies; ++copy) {
    const auto [i, j] = cells[static_cast<std::size_t>(copy - 1)];
    const platform::Vec3 offset(static_cast<float>(i) * width, 0, static_cast<float>(j) * depth);
    for (PlaceData::Primitive primitive : original) {
      primitive.pose.position += offset;
      place.scenery.push_back(std::move(primitive));
    }
  }
  return place;
}

}  // namespace content
