#pragma once

/// The four stick values a pilot gives: yaw, roll and pitch in -1 to 1 (roll > 0 banks right,
/// pitch > 0 lowers the nose), throttle in 0 to 1.
struct PilotSticks {
  float yaw = 0;
  float throttle = 0;
  float roll = 0;
  float pitch = 0;

  bool operator==(const PilotSticks&) const = default;
};
