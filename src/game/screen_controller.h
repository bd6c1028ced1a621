#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/event.h"
#include "platform/scene/ref.h"
#include "platform/scene/scene_object.h"
#include "world/race_finish.h"

class MainController;
namespace platform {
class Button;
}

/// Every screen of the game, once, in the order of ScreenController::allScreens. Each line
/// X(field, Name) gives ScreenController its field `field`, which refers to the screen, and the
/// scene set-up builds the screen with content::BuildNameScreen(canvas) into that field. A new
/// screen is a line here, its screen class and its builder (and a show method below where the
/// game opens it).
#define DRONESIM_EVERY_SCREEN(X)          \
  X(mainMenu, MainMenu)                   \
  X(selectLocation, SelectLocation)       \
  X(selectRacingTrack, SelectRacingTrack) \
  X(options, Options)                     \
  X(game, Game)                           \
  X(selectController, SelectController)   \
  X(rate, Rate)                           \
  X(finish, Finish)                       \
  X(multiplayer, Multiplayer)

/// Shows one screen at a time and applies its time scale and sound wishes. The only way to
/// switch screens.
class ScreenController : public platform::Component {
 public:
  // The screens, set by the scene set-up: mainMenu, selectLocation, ... finish.
#define DRONESIM_SCREEN_FIELD(field, Name) platform::Ref<platform::SceneObject> field;
  DRONESIM_EVERY_SCREEN(DRONESIM_SCREEN_FIELD)
#undef DRONESIM_SCREEN_FIELD
  /// Every screen, filled at creation in the order of the list.
  std::vector<platform::Ref<platform::SceneObject>> allScreens;

  /// Raised on every screen change that shows a screen, with its PropSoundActive.
  platform::Event<bool> NeedPropSound;
  /// Raised likewise with the screen's BackgroundMusicActive.
  platform::Event<bool> NeedBackGroundMusic;

  void MainMenu() { ShowScreen(mainMenu); }
  void SelectLocation() { ShowScreen(selectLocation); }
  void SelectRacingTrack() { ShowScreen(selectRacingTrack); }
  void Options() { ShowScreen(options); }
  void Game() { ShowScreen(game); }
  void Rate() { ShowScreen(rate); }
  void Multiplayer() { ShowScreen(multiplayer); }
  /// Shows the finish screen, then sets its information text.
  void Finish(const RaceFinish& finish);
  /// Shows the controller set-up and begins with the choice of controller type.
  void SelectInputController();
  /// Shows the controller set-up and begins the axis calibration.
  void AxesCalibration();

  /// Every button given plays the tap sound on click. Each screen calls it once, when it
  /// first sets itself up, with its own buttons.
  void SetClickSound(std::initializer_list<platform::Button*> buttons);

  MainController* Main() const;

  /// The screen shown last (empty before the first change, or after showing an empty one).
  platform::SceneObject* Current() const { return current_.Get(); }

 protected:
  void OnCreate() override;

 private:
  void ShowScreen(const platform::Ref<platform::SceneObject>& screen);

  platform::Ref<platform::SceneObject> current_;
};
