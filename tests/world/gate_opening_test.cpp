#include "world/gate_opening.h"

#include <gtest/gtest.h>

namespace {

using platform::Vec3;

// An upright gate 3 wide and 2 high, its opening centred on the origin in the plane z = 0, with
// bars 0.2 thick round it; forward is +z. Each case is one physics step of the drone's centre.
TEST(GateOpening, OnlyACrossingOfThePlaneInsideTheOpeningAndForwardsPasses) {
  const RectangleOpening opening(3, 2);
  struct Case {
    const char* what;
    Vec3 from, to;
    bool passes;
  };
  const Case cases[] = {
      {"through the opening forwards", {0, 0, -0.1f}, {0, 0, 0.1f}, true},
      {"forwards, ending in the plane", {0.5f, -0.5f, -0.2f}, {0.5f, -0.5f, 0}, true},
      {"through the opening backwards", {0, 0, 0.1f}, {0, 0, -0.1f}, false},
      {"backwards from the plane", {0, 0, 0}, {0, 0, -0.1f}, false},
      {"still in the plane", {0, 0, 0}, {0, 0, 0}, false},
      {"short of the plane", {0, 0, -0.3f}, {0, 0, -0.1f}, false},
      {"beyond the plane already", {0, 0, 0.1f}, {0, 0, 0.3f}, false},
      {"into the left bar", {-1.6f, 0, -0.1f}, {-1.6f, 0, 0.1f}, false},
      {"into the right bar", {1.6f, 0, -0.1f}, {1.6f, 0, 0.1f}, false},
      {"along the left edge of the opening", {-1.5f, 0, -0.1f}, {-1.5f, 0, 0.1f}, true},
      {"over the top", {0, 1.3f, -0.1f}, {0, 1.3f, 0.1f}, false},
      {"under the bottom", {0, -1.3f, -0.1f}, {0, -1.3f, 0.1f}, false},
      {"wide of the frame", {-4, 0, -0.1f}, {-4, 0, 0.1f}, false},
      // Diagonal steps with one end inside the opening's outline seen from the front and the other
      // outside it: only where the step meets the plane counts.
      {"diagonally through the top right corner, inside", {1.1f, 0.6f, -0.2f}, {1.7f, 1.2f, 0.4f}, true},
      {"diagonally past the top right corner, outside", {1.4f, 0.9f, -0.2f}, {1.8f, 1.3f, 0.2f}, false},
      {"diagonally into the corner, ending inside", {1.7f, 1.2f, -0.2f}, {1.1f, 0.6f, 0.2f}, true},
      {"diagonally from inside to past the corner", {1.2f, 0.7f, -0.3f}, {1.8f, 1.3f, 0.1f}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(opening.Passed(c.from, c.to), c.passes) << c.what;
  }
}

// A new kind of opening plugs in with its shape alone: the crossing and its direction are the
// base's.
TEST(GateOpening, AnOpeningOfAnotherShapeNeedsOnlyItsOutline) {
  struct Round final : GateOpening {
    bool Contains(platform::Vec2 p) const override { return p.x * p.x + p.y * p.y <= 1; }
  };
  const Round round;
  EXPECT_TRUE(round.Passed({0.6f, 0.6f, -0.1f}, {0.6f, 0.6f, 0.1f}));
  EXPECT_FALSE(round.Passed({0.8f, 0.8f, -0.1f}, {0.8f, 0.8f, 0.1f})) << "inside the square round it, not the circle";
  EXPECT_FALSE(round.Passed({0, 0, 0.1f}, {0, 0, -0.1f})) << "backwards";
}

}  // namespace
