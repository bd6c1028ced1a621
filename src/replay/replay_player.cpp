#include "replay/replay_player.h"

#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "input/my_input.h"
#include "input/yaw_throttle_joystick.h"
#include "platform/scene/frame_clock.h"
#include "platform/io/preferences.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"
#include "platform/scene/time.h"
#include "settings/player_settings.h"
#include "world/circuit_race.h"
#include "world/fly_place.h"

/// The recorded frames' real times and time scales; after them, frames of a world that stands
/// still, so the last picture stays as the race left it.
class ReplayPlayer::Clock : public platform::FrameClock {
 public:
  Clock(std::unique_ptr<platform::FrameClock> inner, ReplayPlayer& owner) : inner_(std::move(inner)), owner_(owner) {}

  double NextFrameSeconds() override {
    if (owner_.Playing()) return owner_.BeginFrame();
    platform::Time::SetScale(0);
    return 1.0 / 60.0;
  }

  std::unique_ptr<platform::FrameClock> Release() { return std::move(inner_); }

 private:
  std::unique_ptr<platform::FrameClock> inner_;
  ReplayPlayer& owner_;
};

ReplayPlayer::ReplayPlayer(platform::Scene& scene, MainController& main, const RaceRecording& race)
    : scene_(scene), main_(main), race_(race), input_(MyInput::Instance()) {}

ReplayPlayer::~ReplayPlayer() {
  if (!installed_) return;
  scene_.SetDropRemainderWhenFrozen(false);
  if (MyInput* input = input_.Get()) input->SetControlsTap(nullptr);
  if (auto* clock = dynamic_cast<Clock*>(&scene_.Clock())) scene_.ReplaceClock(clock->Release());
}

bool ReplayPlayer::Start(std::string& error) {
  for (FlyPlace* place : main_.GetFlyPlaces()) {
    if (place->placeName != race_.placeName) continue;
    for (Track* track : place->Tracks) {
      auto* race = track->AsRace();
      if (race && race->TrackName() == race_.trackName) {
        main_.SelectedPlace = place;
        track_ = race;
      }
    }
  }
  if (!track_) {
    error = "the places have no \"" + race_.trackName + "\" at \"" + race_.placeName + "\"";
    return false;
  }
  if (!input_) {
    error = "the game has no input router to fly with";
    return false;
  }
  // The settings the race was flown with, and its best time then: the report reads as it did.
  PlayerSettings::SetCurrentFlyMode(race_.flyMode);
  PlayerSettings::SetJoystickSens(race_.sens);
  PlayerSettings::SetCameraAngle(race_.cameraAngle);
  // The model it flew in; the start below takes it.
  FlightSettings::SetFlightModel(race_.flightModel);
  if (race_.flightModel == FlightSettings::Model::Realistic) {
    FlightSettings::SetAirframe(race_.realistic.airframe);
    FlightSettings::SetRates(race_.realistic.rates);
    FlightSettings::SetMaxTilt(race_.realistic.maxTilt);
    FlightSettings::SetBatterySag(race_.realistic.batterySag);
  }
  platform::Preferences& store = platform::Preferences::Current();
  if (race_.bestBefore) {
    store.SetFloat(track_->TrackInfoSaveName(), *race_.bestBefore);
  } else {
    store.DeleteKey(track_->TrackInfoSaveName());
  }

  main_.SelectedTrack = track_.Get();
  main_.StartNewGame();
  input_->SetControlsTap(this);
  scene_.ReplaceClock(std::make_unique<Clock>(scene_.ReplaceClock(nullptr), *this));
  installed_ = true;
  scene_.SetStepRemainder(race_.stepRemainder);
  scene_.SetDropRemainderWhenFrozen(race_.frozenWorldDropsRemainder);
  return true;
}

bool ReplayPlayer::Playing() const { return installed_ && frame_ < race_.frames.size(); }

float ReplayPlayer::NextFrameSeconds() const { return Playing() ? race_.frames[frame_].seconds : 1.0f / 60.0f; }

void ReplayPlayer::Finish() {
  if (frame_ == 0) return;
  const RaceRecording::Frame& last = race_.frames[frame_ - 1];
  if (step_ != last.firstStep + last.stepCount && divergedAt_ == 0) divergedAt_ = frame_;
  step_ = last.firstStep + last.stepCount;
}

double ReplayPlayer::BeginFrame() {
  Finish();
  const RaceRecording::Frame& frame = race_.frames[frame_++];
  // The scale the recorded frame began with: a pause in the recording pauses the replay too.
  platform::Time::SetScale(frame.timeScale);
  return frame.seconds;
}

void ReplayPlayer::Tap(Controls& controls) {
  if (frame_ == 0) return;
  const RaceRecording::Frame& frame = race_.frames[frame_ - 1];
  if (step_ >= frame.firstStep + frame.stepCount) {
    // A step the recording did not have in this frame.
    if (divergedAt_ == 0) divergedAt_ = frame_;
    return;
  }
  if (step_ == 0) {
    Quadrocopter& drone = *main_.GetQuadrocopter();
    drone.Object().SetPosition(race_.start.position);
    drone.Object().SetRotation(race_.start.rotation);
    drone.Body()->SetVelocity(race_.start.velocity);
    drone.Body()->SetAngularVelocity(race_.start.angularVelocity);
  }
  const RaceRecording::Step& step = race_.steps[step_++];
  if (step.settingsChange) {
    PlayerSettings::SetCurrentFlyMode(step.flyMode);
    PlayerSettings::SetJoystickSens(step.sens);
  }
  controls = step.controls;
  // The on-screen sticks show the recorded thumbs (the router reads none of them meanwhile).
  MyInput& input = *input_;
  if (input.JL) input.JL->SetStikPosition(platform::Vec2(controls.yaw, Controls::AxisFromThrottle(controls.throttle)));
  if (input.JR) input.JR->SetInput(platform::Vec2(controls.roll, controls.pitch));
}
