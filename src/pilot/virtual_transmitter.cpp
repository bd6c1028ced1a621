#include "pilot/virtual_transmitter.h"

#include <algorithm>

#include "platform/io/game_controllers.h"
#include "platform/io/preferences.h"
#include "settings/player_settings.h"

using platform::GameControllers;

namespace {

std::string AxisName(int index) { return "Axis " + std::to_string(index + 1); }

}  // namespace

VirtualTransmitter::~VirtualTransmitter() {
  if (attached_) GameControllers::DetachVirtual();
}

void VirtualTransmitter::StoreMapping() const {
  platform::Preferences& store = platform::Preferences::Current();
  store.SetString("throttleAxle", AxisName(mapping_.throttleAxis));
  store.SetString("yawAxle", AxisName(mapping_.yawAxis));
  store.SetString("pitchAxle", AxisName(mapping_.pitchAxis));
  store.SetString("rollAxle", AxisName(mapping_.rollAxis));
  store.SetInt("throttleFactor", mapping_.throttleFactor);
  store.SetInt("yawFactor", mapping_.yawFactor);
  store.SetInt("pitchFactor", mapping_.pitchFactor);
  store.SetInt("rollFactor", mapping_.rollFactor);
  // Its sticks rest exactly at the centre: no deadband to hide a wobble, so what it is sent is what
  // the game reads.
  PlayerSettings::SetDeadband(0);
  // The mapping is this transmitter's, whatever controller the stored one was made on: left
  // naming that one, the game would go on waiting for it and read nothing. Before Attach, none
  // is named, and the game reads the first controller connected.
  std::string guid, name;
  if (attached_) {
    name = name_;
    for (const GameControllers::Controller& c : GameControllers::Connected()) {
      if (c.name == name_) guid = c.guid;
    }
  }
  store.SetString("radioGuid", guid);
  store.SetString("radioName", name);
}

bool VirtualTransmitter::Attach(const std::string& name) {
  if (attached_) return true;
  if (!GameControllers::Init() || GameControllers::AttachVirtual(name, 16) < 0) return false;
  attached_ = true;
  name_ = name;
  return Send({});
}

bool VirtualTransmitter::Send(const Controls& sticks) const {
  if (!attached_) return false;
  // The game reads axis x factor, and the throttle from -1 (down) to 1 (full) as 0 to 1.
  auto send = [](int axis, int factor, float value) {
    return GameControllers::SetVirtualAxis(axis, std::clamp(value, -1.0f, 1.0f) * static_cast<float>(factor));
  };
  bool ok = send(mapping_.throttleAxis, mapping_.throttleFactor, Controls::AxisFromThrottle(sticks.throttle));
  ok = send(mapping_.yawAxis, mapping_.yawFactor, sticks.yaw) && ok;
  ok = send(mapping_.pitchAxis, mapping_.pitchFactor, sticks.pitch) && ok;
  ok = send(mapping_.rollAxis, mapping_.rollFactor, sticks.roll) && ok;
  return ok;
}
