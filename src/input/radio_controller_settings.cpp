#include "input/radio_controller_settings.h"

#include <algorithm>
#include <cmath>

#include "input/controller_profiles.h"
#include "platform/core/log.h"
#include "platform/io/game_controllers.h"
#include "platform/io/preferences.h"
#include "platform/scene/time.h"

using platform::GameControllers;
using platform::Preferences;

namespace {

using Calibration = RadioControllerSettings::Calibration;
using AxisChoice = RadioControllerSettings::AxisChoice;
using Controller = GameControllers::Controller;

/// What differs between the four detection runs.
struct Function {
  std::string* axle;
  std::int32_t* factor;
  const char* axleKey;
  const char* factorKey;
  platform::Event<>* selected;
  AxisChoice Calibration::*choice;
};

/// An axis a run watches: of one controller (by instance), or of the controller read (-1).
struct Candidate {
  int instance;
  std::string axle;
};

constexpr float kCandidateLimit = 0.25f;
constexpr float kDetectionThreshold = 0.8f;
constexpr double kPollSeconds = 0.1;
// In a calibration, a stick that never gets near the threshold (a receiver that reaches a third
// of its axis) is taken once it has stayed this far from where it rested for this long; the range
// step then stretches its reading to the whole range.
constexpr float kShortTravel = 0.15f;
constexpr double kShortHoldSeconds = 1.0;

using DetectionRun = RadioControllerSettings::DetectionRun;

// The runs under way. A run leaves the list when it ends (also when its routine is destroyed
// unfinished) or when it is abandoned; it polls only while it is listed.
std::vector<DetectionRun> runningDetections;
DetectionRun lastDetectionRun = 0;

Calibration calibration;
// Tells calibrations apart, so a run of one that was closed maps nothing into the next.
std::uint64_t calibrationNumber = 0;

bool IsRunning(DetectionRun run) {
  return std::find(runningDetections.begin(), runningDetections.end(), run) != runningDetections.end();
}

void Forget(DetectionRun run) { std::erase(runningDetections, run); }

/// Takes the run off the list when the routine's frame goes, however it ends.
struct RunningDetection {
  DetectionRun run;
  ~RunningDetection() { Forget(run); }
};

float Mapped(const std::string& axle, std::int32_t factor, const AxisRange& range) {
  return StickMapping::Centred(GameControllers::Axis(axle), range) * static_cast<float>(factor);
}

struct RangeKeys {
  AxisRange* range;
  const char* min;
  const char* centre;
  const char* max;
};

std::vector<RangeKeys> Ranges() {
  using RCS = RadioControllerSettings;
  return {{&RCS::throttleRange, "throttleMin", "throttleCentre", "throttleMax"},
          {&RCS::yawRange, "yawMin", "yawCentre", "yawMax"},
          {&RCS::pitchRange, "pitchMin", "pitchCentre", "pitchMax"},
          {&RCS::rollRange, "rollMin", "rollCentre", "rollMax"}};
}

float Read(const Candidate& candidate) {
  return candidate.instance < 0 ? GameControllers::Axis(candidate.axle)
                                : GameControllers::Axis(candidate.instance, candidate.axle);
}

/// The calibration already gave this axis of its controller to a function.
bool Taken(const std::string& axle) {
  for (const AxisChoice* choice : {&calibration.throttle, &calibration.yaw, &calibration.pitch, &calibration.roll}) {
    if (choice->axle == axle) return true;
  }
  return false;
}

/// The axes near their centre now: of the controller read outside a calibration; inside one, of
/// the calibration's controller, or of every connected controller until one has answered.
std::vector<Candidate> CollectCandidates(bool inCalibration, const std::vector<Controller>& controllers) {
  std::vector<int> instances;
  if (!inCalibration) {
    instances.push_back(-1);
  } else if (calibration.controller.instance >= 0) {
    instances.push_back(calibration.controller.instance);
  } else {
    for (const Controller& c : controllers) instances.push_back(c.instance);
  }
  std::vector<Candidate> candidates;
  for (const int instance : instances) {
    for (const std::string& name : RadioControllerSettings::allAxles) {
      if (inCalibration && Taken(name)) continue;
      Candidate candidate{instance, name};
      if (std::abs(Read(candidate)) < kCandidateLimit) candidates.push_back(std::move(candidate));
    }
  }
  return candidates;
}

void Take(const Function& function, const Candidate& candidate, float v, const std::vector<Controller>& controllers) {
  const std::int32_t factor = v > 0 ? 1 : -1;
  if (candidate.instance < 0) {
    *function.axle = candidate.axle;
    Preferences::Current().SetString(function.axleKey, candidate.axle);
    *function.factor = factor;
    Preferences::Current().SetInt(function.factorKey, factor);
    return;
  }
  calibration.*function.choice = {candidate.axle, factor};
  if (calibration.controller.instance < 0) {
    for (const Controller& c : controllers) {
      if (c.instance == candidate.instance) calibration.controller = c;
    }
  }
}

platform::Routine Detect(Function function, DetectionRun run) {
  const RunningDetection listed{run};
  const bool inCalibration = calibration.open;
  const std::uint64_t ofCalibration = calibrationNumber;
  const std::vector<Controller> controllers = inCalibration ? GameControllers::Connected() : std::vector<Controller>{};
  bool axleIsSelect = false;
  // Candidates are fixed when the run begins: the axes near their centre at that moment.
  const std::vector<Candidate> candidates = CollectCandidates(inCalibration, controllers);
  std::vector<float> resting;
  for (const Candidate& candidate : candidates) resting.push_back(Read(candidate));
  std::vector<double> awaySince(candidates.size(), -1.0);
  // An abandoned run ends here, before its next scan; so does one whose calibration was closed.
  while (!axleIsSelect && IsRunning(run) && (!inCalibration || (calibration.open && calibrationNumber == ofCalibration))) {
    const double now = platform::Time::RealTime();
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      const Candidate& candidate = candidates[i];
      const float v = Read(candidate);
      float taken = std::abs(v) > kDetectionThreshold ? v : 0.0f;
      if (inCalibration && taken == 0) {
        const float moved = v - resting[i];
        if (std::abs(moved) < kShortTravel) {
          awaySince[i] = -1;
        } else if (awaySince[i] < 0) {
          awaySince[i] = now;
        } else if (now - awaySince[i] >= kShortHoldSeconds - 1e-6) {
          taken = moved;
        }
      }
      if (taken != 0) {
        Take(function, candidate, taken, controllers);
        axleIsSelect = true;
        function.selected->Raise();
        break;
      }
    }
    co_await platform::WaitRealSeconds{kPollSeconds};
  }
}

/// A stored axis as the set-up could have stored it ("Axis 1" to "Axis 16", or none); anything
/// else is none, with a warning, and the store keeps it until the next set-up.
std::string StoredAxle(Preferences& store, const char* key) {
  const std::string axle = store.GetString(key, "");
  if (axle.empty()) return axle;
  for (int i = 1; i <= 16; ++i) {
    if (axle == "Axis " + std::to_string(i)) return axle;
  }
  platform::Log::Warning("setting {}: the stored value \"{}\" is no axis (\"Axis 1\" to \"Axis 16\"); the "
                         "transmitter's set-up must be run again",
                         key, axle);
  return "";
}

/// A stored direction: 1 or -1, or 0 before any set-up.
std::int32_t StoredFactor(Preferences& store, const char* key) {
  const int factor = store.GetInt(key, 0);
  if (factor >= -1 && factor <= 1) return factor;
  platform::Log::Warning("setting {}: the stored value {} is not 1 or -1; the transmitter's set-up must be run again",
                         key, factor);
  return 0;
}

DetectionRun StartDetection(const Function& function) {
  const DetectionRun run = ++lastDetectionRun;
  runningDetections.push_back(run);
  platform::RoutineScheduler::Main().Start(Detect(function, run), nullptr);
  return run;
}

}  // namespace

RadioControllerSettings::Switches RadioControllerSettings::switches;

void RadioControllerSettings::Init() {
  Preferences& store = Preferences::Current();
  throttleAxle = StoredAxle(store, "throttleAxle");
  yawAxle = StoredAxle(store, "yawAxle");
  pitchAxle = StoredAxle(store, "pitchAxle");
  rollAxle = StoredAxle(store, "rollAxle");
  throttleFactor = StoredFactor(store, "throttleFactor");
  yawFactor = StoredFactor(store, "yawFactor");
  pitchFactor = StoredFactor(store, "pitchFactor");
  rollFactor = StoredFactor(store, "rollFactor");
  radioGuid = store.GetString("radioGuid", "");
  radioName = store.GetString("radioName", "");
  for (const RangeKeys& keys : Ranges()) {
    *keys.range = {store.GetFloat(keys.min, -1), store.GetFloat(keys.centre, 0), store.GetFloat(keys.max, 1)};
  }
  switches = {Switch::Parse(store.GetString("restartSwitch", "")), Switch::Parse(store.GetString("flyModeSwitch", "")),
              Switch::Parse(store.GetString("armSwitch", ""))};
  platform::GameControllers::Remember(radioGuid, radioName);
  // A mapping made before profiles were kept becomes its controller's profile.
  if (!radioGuid.empty() && !ExistEmptyAxleValue() && !ControllerProfiles::Find(radioGuid, radioName)) {
    ControllerProfiles::Keep(ControllerProfiles::Current());
  }
  // Rebuilt, not appended to, so a second Init (a new scene) keeps exactly sixteen names.
  allAxles.clear();
  for (int i = 1; i <= 16; ++i) allAxles.push_back("Axis " + std::to_string(i));
}

float RadioControllerSettings::Throttle() {
  return StickMapping::Throttle(GameControllers::Axis(throttleAxle), throttleRange) *
         static_cast<float>(throttleFactor);
}
float RadioControllerSettings::Yaw() { return Mapped(yawAxle, yawFactor, yawRange); }
float RadioControllerSettings::Pitch() { return Mapped(pitchAxle, pitchFactor, pitchRange); }
float RadioControllerSettings::Roll() { return Mapped(rollAxle, rollFactor, rollRange); }

std::string RadioControllerSettings::Switch::Text() const {
  if (!Assigned()) return "";
  return (kind == Kind::Button ? "button " : "axis ") + std::to_string(index + 1);
}

RadioControllerSettings::Switch RadioControllerSettings::Switch::Parse(const std::string& text) {
  Switch out;
  for (const auto& [word, kind] : {std::pair{std::string("button "), Kind::Button}, std::pair{std::string("axis "), Kind::Axis}}) {
    if (!text.starts_with(word)) continue;
    const std::string digits = text.substr(word.size());
    if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos) return {};
    const int number = std::stoi(digits);
    if (number < 1) return {};
    out.kind = kind;
    out.index = number - 1;
  }
  return out;
}

bool RadioControllerSettings::ExistEmptyAxleValue() {
  return throttleAxle.empty() || yawAxle.empty() || pitchAxle.empty() || rollAxle.empty();
}

RadioControllerSettings::DetectionRun RadioControllerSettings::SetThrottleAxle() {
  return StartDetection({&throttleAxle, &throttleFactor, "throttleAxle", "throttleFactor", &ThrottleIsSelect,
                         &Calibration::throttle});
}
RadioControllerSettings::DetectionRun RadioControllerSettings::SetYawAxle() {
  return StartDetection({&yawAxle, &yawFactor, "yawAxle", "yawFactor", &YawIsSelect, &Calibration::yaw});
}
RadioControllerSettings::DetectionRun RadioControllerSettings::SetPitchAxle() {
  return StartDetection({&pitchAxle, &pitchFactor, "pitchAxle", "pitchFactor", &PitchIsSelect, &Calibration::pitch});
}
RadioControllerSettings::DetectionRun RadioControllerSettings::SetRollAxle() {
  return StartDetection({&rollAxle, &rollFactor, "rollAxle", "rollFactor", &RollIsSelect, &Calibration::roll});
}

void RadioControllerSettings::BeginCalibration() {
  calibration = Calibration{};
  calibration.open = true;
  ++calibrationNumber;
}

bool RadioControllerSettings::CompleteCalibration() {
  const Calibration& c = calibration;
  if (!c.open || c.throttle.axle.empty() || c.yaw.axle.empty() || c.pitch.axle.empty() || c.roll.axle.empty()) {
    return false;
  }
  throttleAxle = c.throttle.axle;
  throttleFactor = c.throttle.factor;
  yawAxle = c.yaw.axle;
  yawFactor = c.yaw.factor;
  pitchAxle = c.pitch.axle;
  pitchFactor = c.pitch.factor;
  rollAxle = c.roll.axle;
  rollFactor = c.roll.factor;
  radioGuid = c.controller.guid;
  radioName = c.controller.name;
  throttleRange = c.throttleRange;
  yawRange = c.yawRange;
  pitchRange = c.pitchRange;
  rollRange = c.rollRange;
  switches = c.switches;
  // Written together, at the end and in one transaction: a calibration left part-way, or a
  // game killed while it is stored, leaves the mapping that was there before, whole.
  Preferences& store = Preferences::Current();
  const Preferences::Batch together(store);
  store.SetString("throttleAxle", throttleAxle);
  store.SetInt("throttleFactor", throttleFactor);
  store.SetString("yawAxle", yawAxle);
  store.SetInt("yawFactor", yawFactor);
  store.SetString("pitchAxle", pitchAxle);
  store.SetInt("pitchFactor", pitchFactor);
  store.SetString("rollAxle", rollAxle);
  store.SetInt("rollFactor", rollFactor);
  store.SetString("radioGuid", radioGuid);
  store.SetString("radioName", radioName);
  StoreRangesAndSwitches();
  ControllerProfiles::Keep(ControllerProfiles::Current());
  calibration.open = false;
  platform::GameControllers::Remember(radioGuid, radioName);
  return true;
}

void RadioControllerSettings::DiscardCalibration() { calibration.open = false; }

const RadioControllerSettings::Calibration& RadioControllerSettings::CurrentCalibration() { return calibration; }

RadioControllerSettings::Calibration& RadioControllerSettings::OpenCalibration() { return calibration; }

void RadioControllerSettings::StoreRangesAndSwitches() {
  Preferences& store = Preferences::Current();
  for (const RangeKeys& keys : Ranges()) {
    store.SetFloat(keys.min, keys.range->min);
    store.SetFloat(keys.centre, keys.range->centre);
    store.SetFloat(keys.max, keys.range->max);
  }
  store.SetString("restartSwitch", switches.restart.Text());
  store.SetString("flyModeSwitch", switches.flyMode.Text());
  store.SetString("armSwitch", switches.arm.Text());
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
  radioGuid.clear();
  radioName.clear();
  throttleRange = yawRange = pitchRange = rollRange = AxisRange{};
  switches = Switches{};
  platform::GameControllers::Remember("", "");
  calibration = Calibration{};
  allAxles.clear();
  ThrottleIsSelect.Clear();
  YawIsSelect.Clear();
  PitchIsSelect.Clear();
  RollIsSelect.Clear();
}
