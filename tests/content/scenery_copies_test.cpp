/*
 * Checks the function that repeats a place's scenery on neighbouring tiles. The count includes the
 * original, so 10 copies of two primitives give 20, while the tracks stay as they were.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

#include "content/scenery_copies.h"

namespace {

content::PlaceData SmallPlace() {
  content::PlaceData place;
  place.name = "Small";
  content::PlaceData::Primitive ground;
  ground.kind = content::PlaceData::Primitive::Kind::Ground;
  ground.size = {40, 1, 20};
  content::PlaceData::Primitive box;
  box.pose.position = {3, 1, 4};
  place.scenery = {ground, box};
  place.tracks.resize(1);
  return place;
}

TEST(SceneryCopies, LaysTheSceneryOutOnTilesThatDoNotOverlapAndKeepsTheOriginal) {
  const content::PlaceData copied = content::WithSceneryCopies(SmallPlace(), 10);
  ASSERT_EQ(copied.scenery.size(), 20u);
  EXPECT_EQ(copied.tracks.size(), 1u);
  EXPECT_EQ(copied.scenery[1].pose.position, platform::Vec3(3, 1, 4));
  std::set<std::tuple<float, float, float>> grounds;
  // The scenery comes in pairs, ground then box, so even indices are grounds and their positions
  // are the tile offsets.
  for (std::size_t i = 0; i < copied.scenery.size(); i += 2) {
    const platform::Vec3& p = copied.scenery[i].pose.position;
    grounds.emplace(p.x, p.y, p.z);
    // Whole tiles apart, at least the ground's size, nearest first.
    EXPECT_FLOAT_EQ(std::fmod(std::abs(p.x), 40.0f), 0.0f);
    EXPECT_FLOAT_EQ(std::fmod(std::abs(p.z), 20.0f), 0.0f);
    // A block of 3 by 3 tiles holds nine; the tenth needs the next ring, at most two tiles of 40
    // away.
    EXPECT_LE(std::abs(p.x), 80.0f);
    EXPECT_EQ(copied.scenery[i + 1].pose.position - p, platform::Vec3(3, 1, 4));
  }
  EXPECT_EQ(grounds.size(), 10u);
}

TEST(SceneryCopies, OneCopyIsThePlaceItself) {
  EXPECT_EQ(content::WithSceneryCopies(SmallPlace(), 1).scenery.size(), 2u);
}

}  // namespace
