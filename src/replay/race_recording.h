#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "input/controls.h"
#include "platform/core/math.h"
#include "flight/realistic_flight.h"
#include "settings/flight_settings.h"
#include "settings/player_settings.h"

class ByteReader;
class ByteWriter;

/// One circuit race as it was flown, enough to fly it again through the same physics: the race,
/// the settings the control law reads, where the drone started, and every frame's real time and
/// time scale with the controls of each of its fixed steps; then how it ended, to check a replay
/// against.
struct RaceRecording {
  struct DroneState {
    platform::Vec3 position{0, 0, 0};
    platform::Quat rotation = platform::math::Identity();
    platform::Vec3 velocity{0, 0, 0};
    /// Radians per second, world axes.
    platform::Vec3 angularVelocity{0, 0, 0};
  };
  struct Step {
    /// As the input router hands them to the control law.
    Controls controls;
    /// The flight mode or the stick sensitivity changed before this step (to these).
    bool settingsChange = false;
    FlyMode flyMode = FlyMode::ANG;
    float sens = 0;
  };
  struct Frame {
    /// Real seconds, as the frame clock gave them.
    float seconds = 0;
    /// The time scale the frame began with.
    float timeScale = 0;
    /// The frame's steps: steps[firstStep] and the stepCount after it.
    std::size_t firstStep = 0;
    std::uint32_t stepCount = 0;
  };

  std::string placeName;
  /// As the track list shows it: "Circuit race 1".
  std::string trackName;
  FlyMode flyMode = FlyMode::ANG;
  /// The stick sensitivity setting (JoystickSens) and the camera tilt.
  float sens = 0;
  float cameraAngle = 0;
  /// The flight model it was flown in, and the realistic model's setup when that one flew
  /// (recordings from before there was a choice read as arcade).
  FlightSettings::Model flightModel = FlightSettings::Model::Arcade;
  RealisticSetup realistic;
  /// The best time stored when the race began, if any: the finish report says the same.
  std::optional<float> bestBefore;
  /// Game seconds the frames had given that no step had taken yet when the race began.
  double stepRemainder = 0;
  /// Recorded by a game whose frozen world (time scale 0) dropped what it had of a step: its
  /// frames replay exactly only so. Not in the race's bytes: it follows from the file's version.
  bool frozenWorldDropsRemainder = false;
  /// The drone before the race's first step.
  DroneState start;
  std::vector<Frame> frames;
  std::vector<Step> steps;

  bool finished = false;
  float raceSeconds = 0;
  std::string finishMessage;
  /// The drone when the recording ended.
  platform::Vec3 endPosition{0, 0, 0};
  platform::Quat endRotation = platform::math::Identity();

  void Encode(ByteWriter& out) const;
  /// The race Encode wrote; nothing when the bytes do not make one (the reader is failed then, and
  /// `error` says what was wrong). `version` is the file's: from 3 on a race ends with its flight
  /// model.
  static std::optional<RaceRecording> Decode(ByteReader& in, std::string& error, std::uint16_t version = 3);
};
