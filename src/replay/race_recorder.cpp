#include "replay/race_recorder.h"

#include <algorithm>

#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "input/my_input.h"
#include "platform/scene/frame_clock.h"
#include "platform/core/log.h"
#include "platform/io/preferences.h"
#include "platform/physics/rigid_body.h"
#include "platform/io/saved_file.h"
#include "platform/scene/scene.h"
#include "platform/scene/time.h"
#include "settings/player_settings.h"
#include "world/circuit_race.h"
#include "world/fly_place.h"

/// The scene's clock, told what each frame begins with.
class RaceRecorder::Clock : public platform::FrameClock {
 public:
  Clock(std::unique_ptr<platform::FrameClock> inner, RaceRecorder& owner) : inner_(std::move(inner)), owner_(owner) {}

  double NextFrameSeconds() override {
    const double seconds = inner_->NextFrameSeconds();
    // What the frame will count: never less than 0, at most the frame limit, as a float.
    const float counted = std::min(static_cast<float>(std::max(seconds, 0.0)), platform::Time::kMaxFrameSeconds);
    owner_.FrameBegins(counted, platform::Time::Scale());
    return seconds;
  }

  std::unique_ptr<platform::FrameClock> Release() { return std::move(inner_); }

 private:
  std::unique_ptr<platform::FrameClock> inner_;
  RaceRecorder& owner_;
};

RaceRecorder::RaceRecorder(platform::Scene& scene, MainController& main, std::filesystem::path file)
    : scene_(scene), main_(main), file_(std::move(file)), input_(MyInput::Instance()) {
  scene_.ReplaceClock(std::make_unique<Clock>(scene_.ReplaceClock(nullptr), *this));
  if (input_) input_->SetControlsTap(this);
  main_.NewGameIsStart.Join(this, [this] { BeginRace(); });
  // Raised before the drone is moved to the menu or to a new start: where the race left it.
  main_.ChangedGameState.Join(this, [this](bool on) {
    NoteEnd();
    if (!on) EndRace();
  });
  PlayerSettings::ChangeFlyMode.Join(this, [this](FlyMode) { settingsChanged_ = true; });
  PlayerSettings::ChangeSens.Join(this, [this](float) { settingsChanged_ = true; });
  // Written at once: a run that flies no race still leaves a file that says so.
  Save();
}

RaceRecorder::~RaceRecorder() {
  NoteEnd();
  EndRace();
  if (MyInput* input = input_.Get()) input->SetControlsTap(nullptr);
  auto* clock = dynamic_cast<Clock*>(&scene_.Clock());
  if (clock) scene_.ReplaceClock(clock->Release());
}

bool RaceRecorder::Finished() const {
  const CircuitRace* track = track_.Get();
  return track && track->Laps() >= CircuitRace::lapsToWin;
}

void RaceRecorder::BeginRace() {
  EndRace();
  track_ = main_.CurrentRace();
  // A practice run is no race of any saved course: nothing to replay or send to the board.
  if (track_ && track_->practice) track_ = nullptr;
  if (!track_ || !main_.SelectedPlace) return;
  race_ = std::make_unique<RaceRecording>();
  RaceRecording& race = *race_;
  race.placeName = main_.SelectedPlace->placeName;
  race.trackName = track_->TrackName();
  race.flyMode = PlayerSettings::CurrentFlyMode();
  race.sens = PlayerSettings::JoystickSens();
  race.cameraAngle = PlayerSettings::CameraAngle();
  race.flightModel = FlightSettings::ActiveModel();
  if (race.flightModel == FlightSettings::Model::Realistic) {
    const Quadrocopter* drone = main_.GetQuadrocopter();
    race.realistic = drone && drone->Realistic() ? drone->Realistic()->Setup() : FlightSettings::Setup();
  }
  platform::Preferences& store = platform::Preferences::Current();
  if (store.HasKey(track_->TrackInfoSaveName())) race.bestBefore = store.GetFloat(track_->TrackInfoSaveName());
  // A whole race of frames without growing the lists, for most races.
  race.frames.reserve(60 * 120);
  race.steps.reserve(88 * 120);
  waitingForFrame_ = true;
  settingsChanged_ = false;
}

void RaceRecorder::FrameBegins(float seconds, float timeScale) {
  if (!race_) return;
  // The frame before finished the race: that frame was its last.
  if (Finished()) {
    NoteEnd();
    EndRace();
    return;
  }
  if (waitingForFrame_) {
    waitingForFrame_ = false;
    race_->stepRemainder = scene_.StepRemainder();
  }
  race_->frames.push_back({seconds, timeScale, race_->steps.size(), 0});
}

void RaceRecorder::Tap(Controls& controls) {
  if (!race_ || waitingForFrame_ || race_->frames.empty()) return;
  RaceRecording& race = *race_;
  const Quadrocopter* drone = main_.GetQuadrocopter();
  if (race.steps.empty() && drone) {
    // Where this first step finds the drone, with what it kept from before the start.
    const platform::RigidBody& body = *drone->Body();
    race.start = {drone->Object().Position(), drone->Object().Rotation(), body.Velocity(), body.AngularVelocity()};
  }
  RaceRecording::Step step;
  step.controls = controls;
  if (settingsChanged_) {
    settingsChanged_ = false;
    step.settingsChange = true;
    step.flyMode = PlayerSettings::CurrentFlyMode();
    step.sens = PlayerSettings::JoystickSens();
  }
  race.steps.push_back(step);
  ++race.frames.back().stepCount;
}

void RaceRecorder::EndRace() {
  if (race_) {
    RaceRecording& race = *race_;
    // The frame still open holds no step of the race if the race ended before its steps.
    while (!race.frames.empty() && race.frames.back().stepCount == 0 && !Finished()) race.frames.pop_back();
    race.finished = Finished();
    if (const CircuitRace* track = track_.Get()) {
      race.raceSeconds = track->MyTimer();
      if (race.finished) race.finishMessage = track->FinishMessage();
    }
    const bool flown = !race.steps.empty();
    if (flown && raceEnded_) raceEnded_(race);
    if (flown && !file_.empty()) replay_.races.push_back(std::move(race));
    race_.reset();
    track_ = nullptr;
    if (flown) Save();
  }
}

void RaceRecorder::NoteEnd() {
  const Quadrocopter* drone = main_.GetQuadrocopter();
  if (!race_ || !drone) return;
  race_->endPosition = drone->Object().Position();
  race_->endRotation = drone->Object().Rotation();
}

std::optional<std::string> RaceRecorder::WhyNotRecordTo(const std::filesystem::path& file,
                                                        const std::filesystem::path& dataFolder) {
  namespace fs = std::filesystem;
  if (std::optional<std::string> why = platform::SavedFile::WhyNotWritable(file)) return why;
  if (dataFolder.empty()) return std::nullopt;
  std::error_code ec;
  // Where the name leads, through links in its folders (its own name is no link: refused above).
  const fs::path folder = fs::weakly_canonical(fs::absolute(file.has_parent_path() ? file.parent_path() : ".", ec), ec);
  const fs::path data = fs::weakly_canonical(fs::absolute(dataFolder, ec), ec);
  const std::string name = file.filename().string();
  auto refused = [&](const char* what) {
    return fmt::format("{} is {}, which a recording would replace; give the recording a name of its own",
                       file.string(), what);
  };
  for (const char* store : {"preferences.db", "analytics.db"}) {
    // The store, its journals and the copies of it put aside when it was damaged.
    if (folder == data && name.rfind(store, 0) == 0) return refused("one of the game's own files (its settings, best times and analytics)");
    // The same file under another name (a hard link).
    if (fs::exists(file, ec) && fs::equivalent(file, data / store, ec)) return refused("one of the game's own files (its settings, best times and analytics)");
  }
  for (fs::path up = folder; !up.empty(); up = up.parent_path()) {
    if (up == data / "ghosts") return refused("in the game's own ghost folder");
    if (up == up.parent_path()) break;
  }
  return std::nullopt;
}

void RaceRecorder::Save() {
  saveError_.clear();
  if (file_.empty()) return;
  if (!platform::SavedFile::Write(file_, replay_.Encode(), saveError_)) {
    platform::Log::Warning("the recording of the races is not saved: {}", saveError_);
  }
}
