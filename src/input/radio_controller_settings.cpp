#include "input/radio_controller_settings.h"

#include <algorithm>
#include <cmath>

#include "platform/game_controllers.h"
#include "platform/preferences.h"

using platform::GameControllers;
using platform::Preferences;

namespace {

/// What differs between the four detection runs.
struct Function {
  std::string* axle;
  std::int32_t* factor;
  const char* axleKey;
  const char* factorKey;
  platform::Event<>* selected;
};

constexpr float kCandidateLimit = 0.25f;
constexpr float kDetectionThreshold = 0.8f;
constexpr double kPollSeconds = 0.1;

using DetectionRun = RadioControllerSettings::DetectionRun;

// The runs under way. A run leaves the list when it ends (also when its routine is destroyed
// unfinished) or when it is abandoned; it polls only while it is listed.
std::vector<DetectionRun> runningDetections;
DetectionRun lastDetectionRun = 0;

bool IsRunning(DetectionRun run) {
  return std::find(runningDetections.begin(), runningDetections.end(), run) != runningDetections.end();
}

void Forget(DetectionRun run) { std::erase(runningDetections, run); }

/// Takes the run off the list when the routine's frame goes, however it ends.
struct RunningDetection {
  DetectionRun run;
  ~RunningDetection() { Forget(run); }
};

float Mapped(const std::string& axle, std::int32_t factor) {
  return GameControllers::Axis(axle) * static_cast<float>(factor);
}

platform::Routine Detect(Function function, DetectionRun run) {
  const RunningDetection listed{run};
  bool axleIsSelect = false;
  // Candidates are fixed when the run begins: the axes near their centre at that moment.
  std::vector<std::string> selectedAxles;
  for (const std::string& name : RadioControllerSettings::allAxles) {
    if (std::abs(GameControllers::Axis(name)) < kCandidateLimit) selectedAxles.push_back(name);
  }
  // An abandoned run ends here, before its next scan.
  while (!axleIsSelect && IsRunning(run)) {
    for (const std::string& name : selectedAxles) {
      const float v = GameControllers::Axis(name);
      if (std::abs(v) > kDetectionThreshold) {
        *function.axle = name;
        Preferences::Current().SetString(function.axleKey, name);
        *function.factor = v > 0 ? 1 : -1;
        Preferences::Current().SetInt(function.factorKey, *function.factor);
        axleIsSelect = true;
        function.selected->Raise();
        break;
      }
    }
    co_await platform::WaitRealSeconds{kPollSeconds};
  }
}

DetectionRun StartDetection(const Function& function) {
  const DetectionRun run = ++lastDetectionRun;
  runningDetections.push_back(run);
  platform::RoutineScheduler::Main().Start(Detect(function, run), nullptr);
  return run;
}

}  // namespace

void RadioControllerSettings::Init() {
  Preferences& store = Preferences::Current();
  throttleAxle = store.GetString("throttleAxle", "");
  yawAxle = store.GetString("yawAxle", "");
  pitchAxle = store.GetString("pitchAxle", "");
  rollAxle = store.GetString("rollAxle", "");
  throttleFactor = store.GetInt("throttleFactor", 0);
  yawFactor = store.GetInt("yawFactor", 0);
  pitchFactor = store.GetInt("pitchFactor", 0);
  rollFactor = store.GetInt("rollFactor", 0);
  // Rebuilt, not appended to, so a second Init (a new scene) keeps exactly sixteen names.
  allAxles.clear();
  for (int i = 1; i <= 16; ++i) allAxles.push_back("Axis " + std::to_string(i));
}

float RadioControllerSettings::Throttle() { return Mapped(throttleAxle, throttleFactor); }
float RadioControllerSettings::Yaw() { return Mapped(yawAxle, yawFactor); }
float RadioControllerSettings::Pitch() { return Mapped(pitchAxle, pitchFactor); }
float RadioControllerSettings::Roll() { return Mapped(rollAxle, rollFactor); }

bool RadioControllerSettings::ExistEmptyAxleValue() {
  return throttleAxle.empty() || yawAxle.empty() || pitchAxle.empty() || rollAxle.empty();
}

RadioControllerSettings::DetectionRun RadioControllerSettings::SetThrottleAxle() {
  return StartDetection({&throttleAxle, &throttleFactor, "throttleAxle", "throttleFactor", &ThrottleIsSelect});
}
RadioControllerSettings::DetectionRun RadioControllerSettings::SetYawAxle() {
  return StartDetection({&yawAxle, &yawFactor, "yawAxle", "yawFactor", &YawIsSelect});
}
RadioControllerSettings::DetectionRun RadioControllerSettings::SetPitchAxle() {
  return StartDetection({&pitchAxle, &pitchFactor, "pitchAxle", "pitchFactor", &PitchIsSelect});
}
RadioControllerSettings::DetectionRun RadioControllerSettings::SetRollAxle() {
  return StartDetection({&rollAxle, &rollFactor, "rollAxle", "rollFactor", &RollIsSelect});
}

void RadioControllerSettings::AbandonDetection(DetectionRun run) { Forget(run); }

bool RadioControllerSettings::DetectionRunning(DetectionRun run) { return IsRunning(run); }

void RadioControllerSettings::Reset() {
  runningDetections.clear();
  throttleAxle.clear();
  yawAxle.clear();
  pitchAxle.clear();
  rollAxle.clear();
  throttleFactor = yawFactor = pitchFactor = rollFactor = 0;
  allAxles.clear();
  ThrottleIsSelect.Clear();
  YawIsSelect.Clear();
  PitchIsSelect.Clear();
  RollIsSelect.Clear();
}
