#pragma once

namespace platform {

/// Frame timing of the running scene, written by its frame loop and read by components.
/// Game time runs at real time x Scale(); physics steps 0.02 s of game time.
class Time {
 public:
  /// Length of one physics step in game seconds.
  static constexpr float kFixedStep = 0.02f;
  /// A frame counts at most this much real time. A stall (the window dragged, the machine busy
  /// loading, a breakpoint) then makes no huge physics step, and it does not count against the
  /// player either: the world moved on by at most this much, so the race timer, the flight-time
  /// counter and the automatic-restart countdown, which read UnscaledDelta(), move on by no more
  /// than the world did. RealTime() alone counts the whole stall.
  static constexpr float kMaxFrameSeconds = 1.0f / 3.0f;

  /// Game seconds of this frame (real x scale); inside a physics step, the step length.
  static float Delta() { return inStep_ ? kFixedStep : delta_; }
  /// Real seconds of this frame (at most kMaxFrameSeconds), not affected by the time scale.
  static float UnscaledDelta() { return unscaledDelta_; }
  /// The global time scale; 0 stops game time and physics.
  static float Scale() { return scale_; }
  static void SetScale(float scale) { scale_ = scale < 0 ? 0 : scale; }
  /// Real seconds since the scene's first frame (uncapped).
  static double RealTime() { return realTime_; }
  /// Game seconds since the scene's first frame.
  static double GameTime() { return gameTime_; }
  /// True while the physics step runs.
  static bool InStep() { return inStep_; }

 private:
  friend class Scene;
  static void Reset() {
    delta_ = unscaledDelta_ = 0;
    scale_ = 1;
    realTime_ = gameTime_ = 0;
    inStep_ = false;
  }

  static inline float delta_ = 0;
  static inline float unscaledDelta_ = 0;
  static inline float scale_ = 1;
  static inline double realTime_ = 0;
  static inline double gameTime_ = 0;
  static inline bool inStep_ = false;
};

}  // namespace platform
