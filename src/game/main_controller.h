#pragma once

#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/event.h"
#include "platform/scene/ref.h"

namespace platform {
class Camera;
}
class Area;
class CircuitRace;
class Audio;
class FlyPlace;
class Quadrocopter;
class ScreenController;
class Track;

/// The hub of the game: holds the references the rest of the game reaches through Instance,
/// the chosen place and track, and the game-on state, and performs the three transitions
/// (main menu, new game, track completed).
class MainController : public platform::Component {
 public:
  static MainController* Instance() { return instance_; }
  /// The hub for code that cannot do its part without it: when the scene set-up made none, a
  /// failed wiring check naming `who`, and null (a release build then leaves that part undone).
  static MainController* Required(const char* who);

  // Set by the scene set-up.
  platform::Ref<platform::Camera> _camera;  ///< the menu camera
  platform::Ref<Area> _area;
  platform::Ref<ScreenController> screenController;
  platform::Ref<Audio> sound;

  Quadrocopter* GetQuadrocopter() const { return quadrocopter_.Get(); }
  platform::Ref<FlyPlace> SelectedPlace;
  platform::Ref<Track> SelectedTrack;
  /// The selected track as the circuit race it is; null when no track is selected or it is no
  /// race (free flight, a track in work).
  CircuitRace* CurrentRace() const;

  /// Raised with the new game-on state on every transition (also when unchanged).
  platform::Event<bool> ChangedGameState;
  /// Raised once per started (or restarted) game.
  platform::Event<> NewGameIsStart;

  bool GameIsOn() const { return gameIsOn_; }

  std::vector<FlyPlace*> GetFlyPlaces() const;
  void OpenMainMenu();
  void StartNewGame();
  void TrackCompleted();

 protected:
  void OnCreate() override;
  void OnStart() override;
  void OnDestroy() override;

 private:
  /// Whether the scene set-up gave every part the transitions use; a failed check otherwise.
  bool Wired() const;
  void CreateFlyPlace();
  void SetCameraHorizontalFOV(float angle);
  void SetGameIsOn(bool on) { gameIsOn_ = on; }

  static inline MainController* instance_ = nullptr;
  platform::Ref<Quadrocopter> quadrocopter_;
  bool gameIsOn_ = false;
};
