#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/date_time.h"
#include "platform/frame_clock.h"
#include "platform/math.h"
#include "platform/scene.h"
#include "support/step_probe.h"

namespace platform {
class Camera;
class OnScreenStick;
class RigidBody;
}  // namespace platform
class FlyPlace;
class MainController;
class MyInput;
class PropHealth;
class Quadrocopter;
class ScreenController;
class Track;
class YawThrottleJoystick;

namespace testsupport {

/// The whole game, built by the game's own scene set-up on one small fixture place, with the real
/// physics and an in-memory preference store. Frames last 1/60 s of real time, the local date
/// stands still at kToday and the screen is 1280 x 720. SetUp runs the first frame, which opens
/// the main menu; TearDown puts every process-wide holder back as a fresh process has it.
class GameFixture : public testing::Test {
 protected:
  /// The date the local clock shows: a Sunday at noon.
  static constexpr platform::DateTime kToday{2024, 3, 10, 12, 0, 0};

  void SetUp() override;
  void TearDown() override;

  /// Runs after the store is emptied and before the game is built: store settings, a
  /// transmitter mapping or plug in a virtual controller here.
  virtual void BeforeBuild() {}

  /// Destroys the game and builds it afresh on the same store (BeforeBuild is not run again).
  void Rebuild();

  /// Selects the fixture's free-flight track and starts a game on it, then runs a frame of no
  /// time, so that what the new game showed (the game screen and its sticks) has started.
  void StartFreeFlight();

  /// Runs `count` frames of the clock's frame time, reading the controllers before each as the
  /// game's loop does.
  void Frames(int count);
  /// Runs exactly `count` physics steps, in short frames that hold at most one step each.
  /// Fails the test when the time scale is 0.
  void Step(int count);
  /// A frame with no time: starts what was shown since the last frame, runs no step.
  void SettleFrame();

  /// Calls `call` inside the next physics step, after the game's own step work (the input
  /// router has called the control law) and before the physics simulates it.
  void InNextStep(std::function<void()> call);
  /// The same in every step from now on; null stops it.
  void EveryStep(std::function<void()> call);
  /// Calls `call` in every frame after the drone's speed limit; null stops it.
  void EveryFrame(std::function<void()> call);

  /// Sets both sticks' input vectors as they are: left (yaw, vertical), right (roll, pitch).
  void SetSticks(const platform::Vec2& left, const platform::Vec2& right = {0, 0});
  /// The left stick's vertical input that the router reads as this throttle.
  static float StickForThrottle(float throttle) { return throttle * 2 - 1; }

  /// A static box on no body (a wall), placed now, with an optional tag.
  platform::SceneObject& AddWall(const std::string& name, const platform::Vec3& centre, const platform::Vec3& size,
                                 const std::string& tag = "");
  /// Places the drone in world space with no linear or angular velocity (does not raise
  /// Restarting, unlike GoToPosition).
  void PlaceAtRest(const platform::Vec3& position, const platform::Quat& rotation = platform::math::Identity());

  platform::Scene& GetScene() { return *scene_; }
  platform::FixedFrameClock& Clock() { return *clock_; }
  MainController& Main() { return *main_; }
  ScreenController& Screens();
  Quadrocopter& Drone();
  platform::RigidBody& Body();
  PropHealth& Props();
  MyInput& Router();
  YawThrottleJoystick& LeftStick();
  platform::OnScreenStick& RightStick();
  platform::Camera& MenuCamera();
  platform::Camera& DroneCamera();
  FlyPlace& Place();
  Track& FreeFlightTrack();
  /// The free-flight track's start marker, in world space.
  platform::Vec3 StartPoint();

 private:
  void BuildGame();
  void DestroyGame();
  static void ResetProcessState();

  std::unique_ptr<platform::Scene> scene_;
  platform::FixedFrameClock* clock_ = nullptr;
  MainController* main_ = nullptr;
  StepProbe* probe_ = nullptr;
};

}  // namespace testsupport
