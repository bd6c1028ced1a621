#include "pilot/human_hands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr float kReaction = 0.15f;
constexpr float kFullTravel = 0.25f;

// One axis of the sticks, read and written by name, so one table covers all four.
struct Axis {
  const char* name;
  float Controls::*value;
  float low, high;  // the ends of its travel
};
const Axis kAxes[] = {
    {"throttle", &Controls::throttle, 0, 1},
    {"yaw", &Controls::yaw, -1, 1},
    {"roll", &Controls::roll, -1, 1},
    {"pitch", &Controls::pitch, -1, 1},
};

TEST(HumanHands, AFullTravelTakesAThumbsTimeAfterTheReactionTime) {
  for (const Axis& axis : kAxes) {
    for (float frame : {1.0f / 60, 1.0f / 240, 0.05f}) {
      SCOPED_TRACE(std::string(axis.name) + " in frames of " + std::to_string(frame) + " s");
      HumanHands hands;
      Controls from;
      from.*axis.value = axis.low;
      hands.Reset(from);
      Controls to;
      to.*axis.value = axis.high;

      // Decided at time 0 and held: nothing moves before the reaction time.
      double t = 0;
      double firstMoved = -1, arrived = -1;
      for (int i = 0; i < static_cast<int>(2 / frame); ++i) {
        const Controls now = hands.Move(to, frame);
        t += frame;
        const float v = now.*axis.value;
        if (firstMoved < 0 && v != axis.low) firstMoved = t;
        if (arrived < 0 && v == axis.high) arrived = t;
      }
      ASSERT_GT(firstMoved, 0) << "never moved";
      ASSERT_GT(arrived, 0) << "never got there";
      // Moving during a frame that ends at t means it started at t - frame at the earliest.
      EXPECT_GE(firstMoved - frame, kReaction - 1e-6);
      EXPECT_LT(firstMoved - frame, kReaction + frame + 1e-6) << "reacts within a frame of the reaction time";
      EXPECT_GE(arrived - (firstMoved - frame), kFullTravel - 1e-5) << "no faster than a thumb";
      EXPECT_LE(arrived - (firstMoved - frame), kFullTravel + frame + 1e-5) << "and not slower";
      // The other axes never moved.
      for (const Axis& other : kAxes) {
        if (other.value != axis.value) {
          EXPECT_EQ(hands.Current().*other.value, 0) << other.name;
        }
      }
    }
  }
}

TEST(HumanHands, WhatIsDecidedReachesTheSticksOnlyAfterTheReactionTime) {
  // A decision held for a tenth of a second, then taken back: the thumb still starts on it at the
  // reaction time, follows it for as long as it was held, and comes back.
  HumanHands hands;
  constexpr float kFrame = 0.01f;
  Controls up;
  up.roll = 1;
  std::vector<float> roll;
  for (int i = 0; i < 60; ++i) roll.push_back(hands.Move(i < 10 ? up : Controls{}, kFrame).roll);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(roll[i], 0) << "frame " << i;
  // Ten frames of a full thumb's speed: 2 / 0.25 x 0.1 = 0.8 of the way from the centre.
  float peak = 0;
  for (float r : roll) peak = std::max(peak, r);
  EXPECT_NEAR(peak, 0.8f, 1e-4f);
  EXPECT_NEAR(roll[24], 0.8f, 1e-4f) << "the tenth frame after the reaction time";
  EXPECT_EQ(roll.back(), 0) << "back at the centre once the taking back has arrived";
}

TEST(HumanHands, NoStickEverMovesFasterThanAThumbWhateverIsDecided) {
  // A pilot that jerks its decisions about at random, in frames of uneven length.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> stick(-1, 1), throttle(0, 1), frame(0.002f, 0.04f);
  HumanHands hands;
  Controls last = hands.Current();
  for (int i = 0; i < 5000; ++i) {
    const Controls decided{stick(random), throttle(random), stick(random), stick(random)};
    const float dt = frame(random);
    const Controls now = hands.Move(decided, dt);
    EXPECT_LE(std::abs(now.throttle - last.throttle), dt / kFullTravel + 1e-6f) << "step " << i;
    for (float Controls::*axis : {&Controls::yaw, &Controls::roll, &Controls::pitch}) {
      EXPECT_LE(std::abs(now.*axis - last.*axis), 2 * dt / kFullTravel + 1e-6f) << "step " << i;
      EXPECT_LE(std::abs(now.*axis), 1);
    }
    EXPECT_GE(now.throttle, 0);
    EXPECT_LE(now.throttle, 1);
    last = now;
  }
}

TEST(HumanHands, SlowerHandsAndAResetAreHonoured) {
  HumanHands slow(HumanHands::Settings{0.3f, 1.0f});
  Controls full;
  full.throttle = 1;
  Controls now;
  for (int i = 0; i < 30; ++i) now = slow.Move(full, 0.02f);  // 0.6 s: 0.3 of reaction, 0.3 of travel
  EXPECT_NEAR(now.throttle, 0.3f, 1e-4f);

  Controls at;
  at.pitch = -0.5f;
  slow.Reset(at);
  EXPECT_EQ(slow.Current(), at);
  // What was decided before the reset is forgotten: the sticks stay put until a new decision has
  // had its reaction time.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(slow.Move(at, 0.02f), at) << i;
}

}  // namespace
