#pragma once

#include <string>

#include "platform/scene/component.h"
#include "world/race_finish.h"

class ScreenController;
namespace platform {
class Button;
}

/// The contract of every screen: how fast game time runs while it is shown and which sound
/// layers should play.
class IScreen {
 public:
  virtual ~IScreen() = default;
  /// Game time runs at this multiple of real time while the screen is shown (0 freezes it).
  virtual float TimeScale() const = 0;
  virtual platform::SceneObject& ScreenGameObj() const = 0;
  virtual ScreenController* GetScreenController() const = 0;
  /// Set once by the screen manager at its creation.
  virtual void SetScreenController(ScreenController* controller) = 0;
  virtual bool PropSoundActive() const = 0;
  virtual bool BackgroundMusicActive() const = 0;
  /// The button that is this screen's own way out, which the Escape key presses; none where the
  /// screen has no way out of its own (Escape then opens the options).
  virtual platform::Button* EscapeButton() const { return nullptr; }
};

/// A screen component whose contract values are fixed when it is constructed.
class BasicScreen : public platform::Component, public IScreen {
 public:
  BasicScreen(float timeScale, bool propSound, bool backgroundMusic)
      : timeScale_(timeScale), propSound_(propSound), backgroundMusic_(backgroundMusic) {}

  float TimeScale() const override { return timeScale_; }
  platform::SceneObject& ScreenGameObj() const override { return Object(); }
  ScreenController* GetScreenController() const override { return screenController_; }
  void SetScreenController(ScreenController* controller) override { screenController_ = controller; }
  bool PropSoundActive() const override { return propSound_; }
  bool BackgroundMusicActive() const override { return backgroundMusic_; }

 private:
  float timeScale_;
  bool propSound_;
  bool backgroundMusic_;
  ScreenController* screenController_ = nullptr;
};

/// The finish screen, as the screen manager reaches it.
class IFinishScreen {
 public:
  virtual ~IFinishScreen() = default;
  virtual void SetFinish(const RaceFinish& finish) = 0;
};

/// The controller set-up wizard, as the screen manager reaches it.
class IControllerSetupScreen {
 public:
  virtual ~IControllerSetupScreen() = default;
  /// Begin with the choice of controller type.
  virtual void SelectInputController() = 0;
  /// Begin the axis calibration at the midpoint step.
  virtual void StartAxesCalibration() = 0;
};
