/*
 * Checks that gate highlighting follows race progress and is undone on leaving the race. Both
 * tests use the first track of the shipped places, start a game, pass gates by calling them
 * directly instead of flying, then run frames before reading each gate's shape. Colours read
 * before the start serve as the reference for an unhighlighted gate.
 */
#include "world/target_gate_highlight.h"

#include <gtest/gtest.h>

#include "game/main_controller.h"
#include "platform/scene/shape.h"
#include "support/game_fixture.h"
#include "world/circuit_race.h"
#include "world/fly_place.h"
#include "world/gate.h"

namespace {

class TargetGateHighlightTest : public testsupport::GameFixture {
 protected:
  std::vector<platform::ObjectTemplate> Places() override { return testsupport::ShippedPlaces(); }
  // Returns the live shape, so each call sees the current look; the gate's own object must carry
  // the shape.
  static platform::Shape& Frame(const platform::Ref<Gate>& gate) { return *gate->Object().Get<platform::Shape>(); }
};

TEST_F(TargetGateHighlightTest, OnlyTheTargetGateGlowsAndTheHighlightMovesOnWithTheRace) {
  CircuitRace* race = &TrackOf<CircuitRace>(0);
  const platform::Color second = Frame(race->gates[1]).color;
  StartGame(*race);
  Frames(2);

  // Needs both the unlit flag and a strongly green colour, so an unlit gate with red at 0.3 or
  // more does not count.
  auto glows = [](const platform::Shape& frame) { return frame.unlit && frame.color.g > 0.7f && frame.color.r < 0.3f; };
  EXPECT_TRUE(glows(Frame(race->gates[0])));
  EXPECT_FALSE(glows(Frame(race->gates[1])));
  EXPECT_EQ(Frame(race->gates[1]).color, second);

  race->gates[0]->HoleIsPassed();
  Frames(1);
  EXPECT_FALSE(glows(Frame(race->gates[0])));
  EXPECT_TRUE(glows(Frame(race->gates[1])));
}

TEST_F(TargetGateHighlightTest, BackOnTheMenusAfterARaceNoGateGlows) {
  CircuitRace* race = &TrackOf<CircuitRace>(0);
  std::vector<platform::Color> colours;
  for (const auto& gate : race->gates) colours.push_back(Frame(gate).color);
  StartGame(*race);
  Frames(2);
  // Moves the target to the second gate, so the menu check also covers a gate highlighted
  // mid-race.
  race->gates[0]->HoleIsPassed();
  Frames(1);
  ASSERT_TRUE(Frame(race->gates[1]).unlit) << "the next gate glows during the game";

  // The track stays in the menu's background, each gate in its own colour, next gate included.
  Main().OpenMainMenu();
  Frames(2);
  ASSERT_TRUE(race->Object().Shown());
  for (std::size_t i = 0; i < race->gates.size(); ++i) {
    EXPECT_FALSE(Frame(race->gates[i]).unlit) << "gate " << i;
    EXPECT_EQ(Frame(race->gates[i]).color, colours[i]) << "gate " << i;
  }
}

}  // namespace
