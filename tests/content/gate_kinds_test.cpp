// The kinds of gate, built from a place file and flown at by the real drone and physics: each
// counts only when passed the right way (through its opening forwards, through the named opening
// of a ladder, down through a dive gate, round a flag or a pylon on its side).

#include <gtest/gtest.h>

#include "flight/prop_collision.h"
#include "flight/quadrocopter.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"
#include "platform/scene/shape.h"
#include "support/game_fixture.h"
#include "world/circuit_race.h"
#include "world/gate.h"
#include "world/target_gate_highlight.h"

using platform::Vec3;

namespace {

// One gate of each kind, 30 apart along x, all facing +z; the start far behind them.
const char* kKindsPlace = R"({
  "name": "Yard",
  "menuCamera": {"position": [0, 2, -5]},
  "scenery": [{"shape": "ground", "position": [90, 0, 0], "size": [300, 1, 100], "color": [0.3, 0.6, 0.2]}],
  "tracks": [
    {"kind": "circuit", "number": "1", "start": {"position": [0, 3, -30]},
     "gates": [
       {"position": [0, 3, 0], "width": 3, "height": 2},
       {"kind": "arch", "position": [30, 3, 0], "width": 3, "height": 3, "color": [0.9, 0.1, 0.1]},
       {"kind": "dive", "position": [60, 3, 0], "width": 3, "height": 3},
       {"kind": "ladder", "position": [90, 4.2, 0], "width": 2.6, "height": 2, "openings": 3, "opening": 2},
       {"kind": "flag", "position": [120, 0, 0], "height": 4, "side": "left", "color": [0.1, 0.1, 0.9]},
       {"kind": "pylon", "position": [150, 0, 0], "height": 5, "side": "right"},
       {"kind": "startfinish", "position": [180, 2.2, 0], "width": 4, "height": 3}
     ]}
  ]
})";

// Loads a yard of seven gates and counts, gate by gate, how often each reports a pass. SetUp
// subscribes to the gates once; Glide then restarts the race and clears the counts before every
// flight, so one fixture can run many cases without their passes adding up.
class GateKinds : public testsupport::GameFixture {
 protected:
  std::vector<platform::ObjectTemplate> Places() override { return {testsupport::PlaceFromJson(kKindsPlace)}; }

  void SetUp() override {
    // A fatal assertion in the base SetUp only leaves that function, so it is checked here before
    // the track is looked up.
    GameFixture::SetUp();
    if (HasFatalFailure()) return;
    race_ = &TrackOf<CircuitRace>(0);
    for (std::size_t i = 0; i < race_->gates.size(); ++i) {
      // The index is captured by value because the handler runs long after this loop has ended.
      race_->gates[i]->GateIsPassed.Join([this, i] { ++passes_[i]; });
    }
  }

  /// From a fresh start: the drone at `from`, level, gliding at `velocity` with no gravity.
  void Glide(const Vec3& from, const Vec3& velocity, int frames) {
    StartGame(*race_);
    GetScene().RunFrame();
    // Cleared only after the restart has run a frame, so a pass reported during the restart is not
    // charged to this flight.
    passes_.fill(0);
    Drone().Body()->SetUseGravity(false);
    Drone().Object().SetPosition(from);
    Drone().Object().SetRotation(platform::math::Identity());
    Drone().Body()->SetAngularVelocity({0, 0, 0});
    for (int i = 0; i < frames; ++i) {
      // Set again before each frame, so the path stays a straight line at constant speed whatever
      // the previous frame did to the velocity.
      Drone().Body()->SetVelocity(velocity);
      GetScene().RunFrame();
    }
  }

  CircuitRace* race_ = nullptr;
  // Indexed like race_->gates. The handlers write without a bounds check, so the size must grow
  // with the gate list in the place text.
  std::array<int, 7> passes_{};
};

TEST_F(GateKinds, EachKindCountsPassedTheRightWayAndNotTheWrongWay) {
  const Vec3 ahead{0, 0, 6}, back{0, 0, -6};
  struct Case {
    const char* what;
    std::size_t gate;
    Vec3 from, velocity;
    int passes;
  };
  // Near misses are chosen so that one rule decides each. The arch's shoulder point is 1.3 right
  // of and 1.3 above the gate's position, within half of its 3 by 3 size, so only the curve can
  // rule it out. The ladder's other openings lie 2.2 below and above the named one at 4.2. The
  // far-out flag pass is on the correct side but 8 from the pole, and the pylon is overflown at 6
  // when its height is 5.
  const Case cases[] = {
      {"upright, forwards", 0, {0, 3, -4}, ahead, 1},
      {"upright, backwards", 0, {0, 3, 4}, back, 0},
      {"arch, forwards under the curve", 1, {30, 3.8f, -4}, ahead, 1},
      {"arch, backwards", 1, {30, 3, 4}, back, 0},
      {"arch, into its shoulder above the straight side", 1, {31.3f, 4.3f, -4}, ahead, 0},
      {"dive gate, down through it", 2, {60, 6, 0}, {0, -6, 0}, 1},
      {"dive gate, up through it", 2, {60, 0.8f, 0}, {0, 6, 0}, 0},
      {"dive gate, across it level", 2, {60, 3.5f, -4}, ahead, 0},
      {"ladder, the named (middle) opening", 3, {90, 4.2f, -4}, ahead, 1},
      {"ladder, the opening below", 3, {90, 2.0f, -4}, ahead, 0},
      {"ladder, the opening above", 3, {90, 6.4f, -4}, ahead, 0},
      {"ladder, the named opening backwards", 3, {90, 4.2f, 4}, back, 0},
      {"flag, on its left", 4, {117, 2, -4}, ahead, 1},
      {"flag, on its right", 4, {123, 2, -4}, ahead, 0},
      {"flag, on its left backwards", 4, {117, 2, 4}, back, 0},
      {"flag, on its left but far out", 4, {112, 2, -4}, ahead, 0},
      {"pylon, on its right", 5, {152.5f, 2.5f, -4}, ahead, 1},
      {"pylon, on its left", 5, {147.5f, 2.5f, -4}, ahead, 0},
      {"pylon, over its top", 5, {152.5f, 6, -4}, ahead, 0},
      {"start gate, forwards", 6, {180, 2.2f, -4}, ahead, 1},
      {"start gate, backwards", 6, {180, 2.2f, 4}, back, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Glide(c.from, c.velocity, 80);
    EXPECT_EQ(passes_[c.gate], c.passes);
    int others = 0;
    // Adds up passes at the other six gates, so a flight credited to the wrong gate fails even
    // when its own count is right.
    for (std::size_t i = 0; i < passes_.size(); ++i) others += i == c.gate ? 0 : passes_[i];
    EXPECT_EQ(others, 0);
  }
}

TEST_F(GateKinds, ThePointerAndThePilotAimAtTheOpeningThatCounts) {
  // For the flag, x is 120 - 0.06 - 3 = 116.94 and y is 0.3 + 3.7 / 2 = 2.15, halfway between 0.3
  // and its height of 4. The pylon mirrors this on the +x side, at 153.5 and 2.65.
  const struct {
    std::size_t gate;
    Vec3 centre;
  } cases[] = {
      {0, {0, 3, 0}},
      {2, {60, 3, 0}},
      {3, {90, 4.2f, 0}},  // the middle of three openings
      // Beside the pole on its side, from 0.3 above the ground to its top.
      {4, {120 - 0.06f - 3, 0.3f + 3.7f / 2, 0}},
      {5, {150 + 0.5f + 3, 0.3f + 4.7f / 2, 0}},
  };
  for (const auto& c : cases) {
    const Vec3 centre = race_->gates[c.gate]->OpeningCentre();
    EXPECT_NEAR(centre.x, c.centre.x, 1e-4f) << c.gate;
    EXPECT_NEAR(centre.y, c.centre.y, 1e-4f) << c.gate;
    EXPECT_NEAR(centre.z, c.centre.z, 1e-4f) << c.gate;
  }
}

TEST_F(GateKinds, AnArchAndAFlagGlowAllOverAsTheTarget) {
  StartGame(*race_);
  GetScene().RunFrame();
  // The counter picks the target by gate index: 1 is the arch, and 4, set later, is the flag. A
  // frame has to run after each change before the shapes are inspected.
  race_->SetCounter(1);
  GetScene().RunFrame();
  // Looks at direct children only, and each one named "Frame" must carry a Shape, since the checks
  // below dereference the pointers.
  auto framesOf = [](const Gate& gate) {
    std::vector<const platform::Shape*> shapes;
    for (std::size_t i = 0; i < gate.Object().ChildCount(); ++i) {
      const platform::SceneObject& child = gate.Object().Child(i);
      if (child.Name() == "Frame") shapes.push_back(child.Get<platform::Shape>());
    }
    return shapes;
  };
  const auto arch = framesOf(*race_->gates[1]);
  // Without a minimum count, an empty list would let the loops over the pieces succeed without
  // checking anything.
  ASSERT_GE(arch.size(), 10u) << "two sides, the curve's pieces and the sill";
  for (const platform::Shape* piece : arch) EXPECT_TRUE(piece->unlit) << "lit up as the target";
  const auto flag = framesOf(*race_->gates[4]);
  ASSERT_EQ(flag.size(), 1u) << "its cloth";
  EXPECT_FALSE(flag[0]->unlit);
  EXPECT_EQ(flag[0]->color, (platform::Color{0.1f, 0.1f, 0.9f, 1}));
  race_->SetCounter(4);
  GetScene().RunFrame();
  EXPECT_TRUE(flag[0]->unlit);
  // These are the same shape pointers collected while the arch was the target, so this shows the
  // highlight being undone on the pieces it had lit.
  for (const platform::Shape* piece : arch) {
    EXPECT_FALSE(piece->unlit);
    EXPECT_EQ(piece->color, (platform::Color{0.9f, 0.1f, 0.1f, 1})) << "back to its own colour";
  }
}

}  // namespace
