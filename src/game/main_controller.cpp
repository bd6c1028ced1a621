#include "game/main_controller.h"

#include "flight/quadrocopter.h"
#include "game/position_and_rotation.h"
#include "game/screen_controller.h"
#include "platform/camera.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "world/area.h"
#include "world/fly_place.h"
#include "world/track.h"

using platform::Vec3;

void MainController::OnCreate() {
  if (instance_ && instance_ != this) {
    GetScene().Destroy(Object());
    return;
  }
  instance_ = this;
  platform::SceneObject* drone = GetScene().Find("Quadrocopter");
  if (drone) quadrocopter_ = drone->Get<Quadrocopter>();
  if (!quadrocopter_) platform::Log::Error("the scene has no shown object \"Quadrocopter\" with a drone");
  ChangedGameState.Join(this, &MainController::SetGameIsOn);
}

void MainController::OnDestroy() {
  if (instance_ == this) instance_ = nullptr;
}

void MainController::OnStart() {
  CreateFlyPlace();
  OpenMainMenu();
}

std::vector<FlyPlace*> MainController::GetFlyPlaces() const { return _area->FlyPlaces(); }

void MainController::CreateFlyPlace() { _area->LoadFlyPlace(); }

void MainController::SetCameraHorizontalFOV(float angle) {
  // Kept horizontal: the vertical one follows every change of the window's size.
  _camera->SetHorizontalFieldOfView(angle);
}

void MainController::OpenMainMenu() {
  Quadrocopter& drone = *quadrocopter_;
  ChangedGameState.Raise(false);
  drone.SetActiveDroneCamera(false);
  platform::SceneObject& cameraObject = _camera->Object();
  cameraObject.SetShown(true);
  SetCameraHorizontalFOV(90);
  const PositionAndRotation menuCam = _area->CurrentFlyPlace()->MenuCamPosition();
  cameraObject.SetLocalPosition(menuCam.Position());
  cameraObject.SetLocalRotation(menuCam.Rotation());
  drone.Object().SetParent(&cameraObject);
  const PositionAndRotation menuPose = PositionAndRotation::MainMenuPosition();
  drone.Object().SetLocalPosition(menuPose.Position());
  drone.Object().SetLocalRotation(menuPose.Rotation());
  drone.StopMove();
  drone.MoveOnMainMenu(Vec3(-1.5f, -0.5f, 1.2f), PositionAndRotation::MainMenuPosition().Position());
  screenController->MainMenu();
}

void MainController::StartNewGame() {
  Quadrocopter& drone = *quadrocopter_;
  ChangedGameState.Raise(true);
  _camera->Object().SetShown(false);
  drone.Object().SetParent(Object().Parent());
  drone.SetActiveDroneCamera(true);
  drone.GoToPosition(SelectedTrack->StartPosition());
  screenController->Game();
  NewGameIsStart.Raise();
  SelectedTrack->StartThisTrack();
}

void MainController::TrackCompleted() { screenController->Finish(SelectedTrack->FinishMessage()); }
