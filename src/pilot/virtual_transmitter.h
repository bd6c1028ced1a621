#pragma once

#include <string>

#include "input/controls.h"

/// A radio transmitter played through an SDL virtual controller: it stores an axis mapping in
/// the preference store (as the controller set-up would) and moves the mapped axes to give the
/// stick values asked for. The game reads them through its ordinary transmitter path.
class VirtualTransmitter {
 public:
  /// Which axis (0 = "Axis 1") carries each function, and its sign in the mapping.
  struct Mapping {
    int throttleAxis = 0;
    int yawAxis = 1;
    int pitchAxis = 2;
    int rollAxis = 3;
    int throttleFactor = 1;
    int yawFactor = 1;
    int pitchFactor = 1;
    int rollFactor = 1;
  };

  VirtualTransmitter() = default;
  explicit VirtualTransmitter(const Mapping& mapping) : mapping_(mapping) {}
  ~VirtualTransmitter();
  VirtualTransmitter(const VirtualTransmitter&) = delete;
  VirtualTransmitter& operator=(const VirtualTransmitter&) = delete;

  /// Writes the mapping under the keys the game reads ("throttleAxle" = "Axis 1", "throttleFactor"
  /// and so on) and a deadband of 0, with this transmitter as the controller it was made on ("radioGuid",
  /// "radioName") once it is attached, and no controller named before. Do it before the scene is
  /// built: the input router loads it at creation.
  void StoreMapping() const;
  /// Plugs in the virtual controller with the sticks at rest (throttle down). False when SDL
  /// refuses. It is unplugged again when this object goes.
  bool Attach(const std::string& name = "Virtual transmitter");
  /// Moves the axes; the game sees them from the next GameControllers::Update().
  bool Send(const Controls& sticks) const;

  const Mapping& GetMapping() const { return mapping_; }

 private:
  Mapping mapping_;
  bool attached_ = false;
  std::string name_;
};
