#pragma once

#include "content/place_data.h"

namespace content {

/// The place with its scenery laid out `copies` times (1 = unchanged) on a square grid of tiles
/// round the original, which stays where it is; the tracks are untouched. Tiles are as wide as
/// the scenery's own footprint, nearest first, so a tenfold or hundredfold world exists round
/// the track while the view from it stays much the same: benchmarks and tests use it to show
/// that cost follows what is seen, not what exists. Use it on one place alone (the copies reach
/// far beyond the place's own ground, where other places may lie).
PlaceData WithSceneryCopies(PlaceData place, int copies);

}  // namespace content
