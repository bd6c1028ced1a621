/*
 * Moves the game between menu, flight and finish by re-parenting one drone, switching cameras and
 * asking the screen manager for the matching screen. Creation registers the instance and finds the
 * drone; start then loads the place before opening the menu, because the menu camera takes its
 * pose from that place. Opening the menu and starting a game both raise the game state before they
 * change the screen, so a screen that reads it while being shown sees the new value.
 */
#include "game/main_controller.h"

#include "flight/quadrocopter.h"
#include "game/position_and_rotation.h"
#include "game/screen_controller.h"
#include "platform/scene/camera.h"
#include "platform/core/check.h"
#include "platform/scene/scene.h"
#include "world/area.h"
#include "world/fly_place.h"
#include "world/track.h"

using platform::Vec3;

void MainController::OnCreate() {
  // A duplicate leaves before it joins any event, so the first instance stays the hub.
  if (instance_ && instance_ != this) {
    GetScene().Destroy(Object());
    return;
  }
  instance_ = this;
  platform::SceneObject* drone = GetScene().Find("Quadrocopter");
  if (drone) quadrocopter_ = drone->Get<Quadrocopter>();
  // gameIsOn_ is written only through this listener: raising the event is how the state changes.
  ChangedGameState.Join(this, &MainController::SetGameIsOn);
}

bool MainController::Wired() const {
  // The chain stops at the first failure, so only the first missing part is reported.
  return DRONESIM_CHECK(quadrocopter_, "the shown object \"Quadrocopter\" with a drone") &&
         DRONESIM_CHECK(_camera, "the game controller's menu camera (_camera)") &&
         DRONESIM_CHECK(_area, "the game controller's area (_area)") &&
         DRONESIM_CHECK(screenController, "the game controller's screen manager (screenController)");
}

void MainController::OnDestroy() {
  // A duplicate going away must not clear the first instance's registration.
  if (instance_ == this) instance_ = nullptr;
}

void MainController::OnStart() {
  // Without its parts the game has nothing to show: a release build stays on an empty window.
  if (!Wired()) return;
  CreateFlyPlace();
  OpenMainMenu();
}

MainController* MainController::Required(const char* who) {
  DRONESIM_CHECK(instance_, who);
  return instance_;
}

CircuitRace* MainController::CurrentRace() const {
  Track* track = SelectedTrack.Get();
  return track ? track->AsRace() : nullptr;
}

std::vector<FlyPlace*> MainController::GetFlyPlaces() const {
  if (!Wired()) return {};
  return _area->FlyPlaces();
}

void MainController::CreateFlyPlace() { _area->LoadFlyPlace(); }

void MainController::SetCameraHorizontalFOV(float angle) {
  // Kept horizontal: the vertical one follows every change of the window's size.
  _camera->SetHorizontalFieldOfView(angle);
}

void MainController::OpenMainMenu() {
  if (!Wired()) return;
  Quadrocopter& drone = *quadrocopter_;
  ChangedGameState.Raise(false);
  drone.SetActiveDroneCamera(false);
  platform::SceneObject& cameraObject = _camera->Object();
  cameraObject.SetShown(true);
  SetCameraHorizontalFOV(90);
  const PositionAndRotation menuCam = _area->CurrentFlyPlace()->MenuCamPosition();
  cameraObject.SetLocalPosition(menuCam.Position());
  cameraObject.SetLocalRotation(menuCam.Rotation());
  // Parent first: the pose set next is local, so it places the drone in front of the camera
  // wherever the place has put it.
  drone.Object().SetParent(&cameraObject);
  const PositionAndRotation menuPose = PositionAndRotation::MainMenuPosition();
  drone.Object().SetLocalPosition(menuPose.Position());
  drone.Object().SetLocalRotation(menuPose.Rotation());
  drone.StopMove();
  drone.MoveOnMainMenu(Vec3(-1.5f, -0.5f, 1.2f), PositionAndRotation::MainMenuPosition().Position());
  screenController->MainMenu();
}

void MainController::StartNewGame() {
  if (!Wired()) return;
  Quadrocopter& drone = *quadrocopter_;
  ChangedGameState.Raise(true);
  _camera->Object().SetShown(false);
  // Undoes the menu's parenting, so the drone no longer moves with the menu camera.
  drone.Object().SetParent(Object().Parent());
  drone.SetActiveDroneCamera(true);
  drone.GoToPosition(SelectedTrack->StartPosition());
  screenController->Game();
  NewGameIsStart.Raise();
  // The track starts last, once the drone stands at its start position and NewGameIsStart has been
  // raised.
  SelectedTrack->StartThisTrack();
}

void MainController::TrackCompleted() {
  if (!Wired()) return;
  // The game-on state is not raised here, so GameIsOn keeps its value while the finish screen
  // shows.
  screenController->Finish(SelectedTrack->FinishReport());
}
