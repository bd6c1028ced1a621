/*
 * Checks where the gate marker lands on an 800 by 600 screen: on the target gate's projection when
 * that is in view, on a border when the gate is out of view or behind. The fixture builds a small
 * place, fixes the camera's pixel size and adds the marker. Each test calls StartOn first, which
 * stops game time, then moves a gate relative to the still camera, runs a frame and reads the
 * marker's position as pixels, with depth in z.
 */
#include "world/gate_pointer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "flight/quadrocopter.h"
#include "platform/scene/camera.h"
#include "platform/scene/time.h"
#include "support/game_fixture.h"
#include "world/circuit_race.h"
#include "world/free_fly.h"
#include "world/gate.h"

using platform::Vec3;

namespace {

constexpr float kWidth = 800;
constexpr float kHeight = 600;

const char* kPlace = R"({
  "name": "Range",
  "menuCamera": {"position": [0, 2, -5]},
  "tracks": [
    {"kind": "circuit", "number": "1", "start": {"position": [0, 6, -60]},
     "gates": [{"position": [0, 3, 0], "width": 3, "height": 2}, {"position": [10, 3, 0], "width": 3, "height": 2}]},
    {"kind": "free", "number": "2", "start": {"position": [0, 6, -60]}}
  ]
})";

class GatePointerTest : public testsupport::GameFixture {
 protected:
  std::vector<platform::ObjectTemplate> Places() override { return {testsupport::PlaceFromJson(kPlace)}; }

  void SetUp() override {
    GameFixture::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so stop here before
    // looking up a track or a camera.
    if (HasFatalFailure()) return;
    race_ = &TrackOf<CircuitRace>(0);
    camera_ = Drone().GetCurrentCamera();
    camera_->SetPixelSize(static_cast<int>(kWidth), static_cast<int>(kHeight));
    platform::SceneObject& marker = GetScene().Create("GatePointer");
    // Deliberately not 1, so that the first test can tell that the scale was set when the marker
    // was shown.
    marker.SetLocalScale({3, 3, 3});
    marker.Add<GatePointer>();
    marker_ = &marker;
  }

  void StartOn(Track& track) {
    StartGame(track);
    // The world stands still: the drone and its camera stay where the test puts them.
    platform::Time::SetScale(0);
    GetScene().RunFrame();
  }

  /// Puts the target gate at this offset from the camera, in the camera's axes, and runs a frame.
  Vec3 MarkGateAt(const Vec3& offset) {
    const platform::SceneObject& cam = camera_->Object();
    // The rotation turns the offset from camera axes into world axes, so {0, 0, 20} is 20 units
    // straight ahead whichever way the camera faces.
    race_->TargetGate()->Object().SetPosition(cam.Position() + cam.Rotation() * offset);
    GetScene().RunFrame();
    return marker_->Position();
  }

  /// Pixels from the nearest border of the screen, or -1 when off the screen.
  static float FromBorder(const Vec3& p) {
    // Half a pixel of rounding is allowed: x = 800.3 still counts as on the screen, 0.3 from the
    // border, while 801 gives -1.
    if (p.x < -0.5f || p.x > kWidth + 0.5f || p.y < -0.5f || p.y > kHeight + 0.5f) return -1;
    return std::min({std::abs(p.x), std::abs(kWidth - p.x), std::abs(p.y), std::abs(kHeight - p.y)});
  }

  CircuitRace* race_ = nullptr;
  platform::Camera* camera_ = nullptr;
  platform::SceneObject* marker_ = nullptr;
};

TEST_F(GatePointerTest, AGateInViewIsMarkedOnItsOwnScreenPosition) {
  StartOn(*race_);
  EXPECT_EQ(marker_->LocalScale(), Vec3(1, 1, 1)) << "set when shown";
  const Vec3 ahead = MarkGateAt({0, 0, 20});
  EXPECT_NEAR(ahead.x, kWidth / 2, 0.5f);
  EXPECT_NEAR(ahead.y, kHeight / 2, 0.5f);
  EXPECT_NEAR(ahead.z, 20, 1e-3f);

  const Vec3 offCentre = MarkGateAt({-3, 2, 15});
  const Vec3 projected = camera_->WorldToScreenPoint(race_->TargetGate()->Object().Position());
  EXPECT_NEAR(offCentre.x, projected.x, 0.05f);
  EXPECT_NEAR(offCentre.y, projected.y, 0.05f);
  EXPECT_LT(offCentre.x, kWidth / 2);
  EXPECT_GT(offCentre.y, kHeight / 2);
}

// For the gate a bit behind, dividing by depth gives 30 / -4 = -7.5, which points left. The marker
// must still go right.
TEST_F(GatePointerTest, AGateOutOfViewIsMarkedOnTheBorderTowardIt) {
  StartOn(*race_);
  const struct {
    const char* where;
    Vec3 offset;
    char border;  // l, r, b, t
  } cases[] = {
      {"right", {30, 0, 5}, 'r'},   {"left", {-30, 1, 5}, 'l'},    {"above", {0, 40, 5}, 't'},
      {"below", {0, -40, 3}, 'b'}, {"right, a bit behind", {30, 2, -4}, 'r'},
  };
  for (const auto& c : cases) {
    const Vec3 p = MarkGateAt(c.offset);
    EXPECT_GE(FromBorder(p), 0) << c.where << ": on the screen";
    switch (c.border) {
      case 'r': EXPECT_NEAR(p.x, kWidth, 1) << c.where; break;
      case 'l': EXPECT_NEAR(p.x, 0, 1) << c.where; break;
      case 't': EXPECT_NEAR(p.y, kHeight, 1) << c.where; break;
      case 'b': EXPECT_NEAR(p.y, 0, 1) << c.where; break;
    }
    EXPECT_GT(p.z, 0) << c.where << ": in front of the camera";
  }
}

TEST_F(GatePointerTest, AGateBehindIsMarkedOnABorderNeverInTheMiddle) {
  StartOn(*race_);
  const struct {
    const char* where;
    Vec3 offset;
  } cases[] = {
      {"directly behind", {0, 0, -20}},       {"a hair right of straight behind", {0.001f, 0, -20}},
      {"behind, right and below", {3, -1, -20}},
      {"behind and left", {-2, 0, -10}},      {"behind, far above", {0.5f, 6, -30}},
      {"just behind the camera", {0, 0.2f, -0.5f}},
  };
  for (const auto& c : cases) {
    const Vec3 p = MarkGateAt(c.offset);
    // Directly behind, the sideways and vertical offsets are both zero and give no direction to
    // normalise, so NaN or infinity must be ruled out.
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << c.where;
    const float fromBorder = FromBorder(p);
    EXPECT_GE(fromBorder, 0) << c.where << ": on the screen, at (" << p.x << ", " << p.y << ")";
    EXPECT_LT(fromBorder, 1) << c.where << ": on a border, at (" << p.x << ", " << p.y << ")";
    // On the side the gate lies toward.
    if (c.offset.x > 0.5f * std::abs(c.offset.y)) {
      EXPECT_GT(p.x, kWidth / 2) << c.where;
    }
    // A side is expected only when the sideways offset exceeds half the vertical one: (3, -1) must
    // be right, as 3 > 0.5, but (0.5, 6) may be on either side, as 0.5 < 3.
    if (c.offset.x < -0.5f * std::abs(c.offset.y)) {
      EXPECT_LT(p.x, kWidth / 2) << c.where;
    }
  }
}

TEST_F(GatePointerTest, AGateBeyondTheFarPlaneIsStillMarkedAtItsProjection) {
  StartOn(*race_);
  camera_->SetClipDistances(0.1f, 50);
  const Vec3 p = MarkGateAt({4, 2, 200});
  const Vec3 projected = camera_->WorldToScreenPoint(race_->TargetGate()->Object().Position());
  EXPECT_NEAR(p.x, projected.x, 0.05f);
  EXPECT_NEAR(p.y, projected.y, 0.05f);
  EXPECT_NEAR(p.z, 200, 0.01f);
  // At 4 / 200 sideways and 2 / 200 up the gate is near the middle, so a marker pushed to the
  // border would fail here.
  EXPECT_GT(FromBorder(p), 10) << "well inside the screen";
}

TEST_F(GatePointerTest, TheMarkerJumpsToTheNewTargetInTheFrameOfThePass) {
  StartOn(*race_);
  const platform::SceneObject& cam = camera_->Object();
  // These offsets are in world axes, unlike MarkGateAt's. The gates sit on opposite sides, so a
  // marker left on the old target shows.
  race_->gates[0]->Object().SetPosition(cam.Position() + Vec3(-4, 0, 20));
  race_->gates[1]->Object().SetPosition(cam.Position() + Vec3(5, 1, 20));
  GetScene().RunFrame();
  EXPECT_LT(marker_->Position().x, kWidth / 2);
  race_->gates[0]->HoleIsPassed();
  GetScene().RunFrame();
  const Vec3 projected = camera_->WorldToScreenPoint(race_->gates[1]->Object().Position());
  EXPECT_NEAR(marker_->Position().x, projected.x, 0.05f);
  EXPECT_NEAR(marker_->Position().y, projected.y, 0.05f);
}

TEST_F(GatePointerTest, WithFreeFlightTheMarkerDoesNotMove) {
  StartOn(*race_);
  MarkGateAt({0, 0, 20});
  StartOn(TrackOf<FreeFly>(0));
  // Set after StartOn, which itself runs a frame. The point is off the screen with negative depth,
  // so any update would show.
  marker_->SetPosition({-7, -8, -9});
  GetScene().RunFrames(5);
  EXPECT_EQ(marker_->Position(), Vec3(-7, -8, -9));
}

}  // namespace
