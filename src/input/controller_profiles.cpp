/*
 * Keeps controller mappings as one JSON list in a single preference string, and copies a mapping
 * to and from the live RadioControllerSettings fields. Each lookup parses the whole text again and
 * each Keep rewrites it, so there is no cached list to go stale. Use changes the live mapping but
 * not the list, and Keep the list but not the live mapping.
 */
#include "input/controller_profiles.h"

#include <nlohmann/json.hpp>

#include "platform/core/log.h"
#include "platform/io/game_controllers.h"
#include "platform/io/preferences.h"

using json = nlohmann::json;
using RCS = RadioControllerSettings;

namespace {

constexpr const char* kKey = "controllerProfiles";

json ToJson(const RCS::AxisChoice& choice, const AxisRange& range) {
  // Choice and range share one flat object. FromJson must read the same keys, since a renamed one
  // silently reads as its default.
  return {{"axis", choice.axle}, {"factor", choice.factor}, {"min", range.min}, {"centre", range.centre},
          {"max", range.max}};
}

void FromJson(const json& in, RCS::AxisChoice& choice, AxisRange& range) {
  // A default stands in only for a missing key; a value of the wrong type throws, which All
  // catches.
  choice.axle = in.value("axis", "");
  choice.factor = in.value("factor", 0);
  range = {in.value("min", -1.0f), in.value("centre", 0.0f), in.value("max", 1.0f)};
}

json ToJson(const ControllerProfiles::Profile& p) {
  return {{"guid", p.guid},
          {"name", p.name},
          {"throttle", ToJson(p.throttle, p.throttleRange)},
          {"yaw", ToJson(p.yaw, p.yawRange)},
          {"pitch", ToJson(p.pitch, p.pitchRange)},
          {"roll", ToJson(p.roll, p.rollRange)},
          {"restartSwitch", p.switches.restart.Text()},
          {"flyModeSwitch", p.switches.flyMode.Text()},
          {"armSwitch", p.switches.arm.Text()}};
}

ControllerProfiles::Profile FromJson(const json& in) {
  ControllerProfiles::Profile p;
  p.guid = in.value("guid", "");
  p.name = in.value("name", "");
  // A missing axis reads as an empty object and so gets every default: no axle, factor 0, range -1
  // to 1 with centre 0.
  const json none = json::object();
  FromJson(in.value("throttle", none), p.throttle, p.throttleRange);
  FromJson(in.value("yaw", none), p.yaw, p.yawRange);
  FromJson(in.value("pitch", none), p.pitch, p.pitchRange);
  FromJson(in.value("roll", none), p.roll, p.rollRange);
  // Filled by position, so the order here must follow the members of Switches.
  p.switches = {RCS::Switch::Parse(in.value("restartSwitch", "")), RCS::Switch::Parse(in.value("flyModeSwitch", "")),
                RCS::Switch::Parse(in.value("armSwitch", ""))};
  return p;
}

void Store(const std::vector<ControllerProfiles::Profile>& profiles) {
  json list = json::array();
  for (const ControllerProfiles::Profile& p : profiles) list.push_back(ToJson(p));
  platform::Preferences::Current().SetString(kKey, list.dump());
}

}  // namespace

std::vector<ControllerProfiles::Profile> ControllerProfiles::All() {
  const std::string text = platform::Preferences::Current().GetString(kKey, "");
  std::vector<Profile> out;
  // Nothing kept yet is a normal state and gives no warning.
  if (text.empty()) return out;
  try {
    const json list = json::parse(text);
    if (!list.is_array()) {
      platform::Log::Warning("The kept controller profiles are no list; set the controllers up again");
      return out;
    }
    for (const json& entry : list) {
      // An entry that is no object is skipped alone; the others are still read.
      if (entry.is_object()) out.push_back(FromJson(entry));
    }
  } catch (const json::exception& error) {
    // The controllers are set up again; the mapping in use stays under its own keys.
    platform::Log::Warning("The kept controller profiles are damaged ({}); set the controllers up again",
                           error.what());
    // Drops the entries read before the failure as well: if the third of three throws, the first
    // two are not returned either.
    out.clear();
  }
  return out;
}

std::optional<ControllerProfiles::Profile> ControllerProfiles::Find(const std::string& guid,
                                                                    const std::string& name) {
  // An empty GUID matches nothing, not even a profile kept with an empty one.
  if (guid.empty()) return std::nullopt;
  const std::vector<Profile> all = All();
  // The exact match needs its own full pass, or an earlier entry with only the same GUID would
  // win. With (A, x) and (A, y) kept, looking for (A, y) gives the second, while (A, z) falls
  // through to the next loop and gives the first.
  for (const Profile& p : all) {
    if (p.guid == guid && p.name == name) return p;
  }
  for (const Profile& p : all) {
    if (p.guid == guid) return p;
  }
  return std::nullopt;
}

void ControllerProfiles::Keep(const Profile& profile) {
  std::vector<Profile> all = All();
  // Erasing and appending moves a profile that is kept again to the end: keeping A in the list A,
  // B leaves B, A. After a damaged list All returns none, so the store below replaces the damaged
  // text with this profile alone.
  std::erase_if(all, [&](const Profile& p) { return p.guid == profile.guid && p.name == profile.name; });
  all.push_back(profile);
  Store(all);
}

ControllerProfiles::Profile ControllerProfiles::Current() {
  Profile p;
  p.guid = RCS::radioGuid;
  p.name = RCS::radioName;
  // Axle, then factor, by position as AxisChoice declares them.
  p.throttle = {RCS::throttleAxle, RCS::throttleFactor};
  p.yaw = {RCS::yawAxle, RCS::yawFactor};
  p.pitch = {RCS::pitchAxle, RCS::pitchFactor};
  p.roll = {RCS::rollAxle, RCS::rollFactor};
  p.throttleRange = RCS::throttleRange;
  p.yawRange = RCS::yawRange;
  p.pitchRange = RCS::pitchRange;
  p.rollRange = RCS::rollRange;
  p.switches = RCS::switches;
  return p;
}

void ControllerProfiles::Use(const Profile& p) {
  // The live fields are set before anything is stored, because the writes below read from them and
  // StoreRangesAndSwitches takes no argument.
  RCS::radioGuid = p.guid;
  RCS::radioName = p.name;
  RCS::throttleAxle = p.throttle.axle;
  RCS::throttleFactor = p.throttle.factor;
  RCS::yawAxle = p.yaw.axle;
  RCS::yawFactor = p.yaw.factor;
  RCS::pitchAxle = p.pitch.axle;
  RCS::pitchFactor = p.pitch.factor;
  RCS::rollAxle = p.roll.axle;
  RCS::rollFactor = p.roll.factor;
  RCS::throttleRange = p.throttleRange;
  RCS::yawRange = p.yawRange;
  RCS::pitchRange = p.pitchRange;
  RCS::rollRange = p.rollRange;
  RCS::switches = p.switches;
  platform::Preferences& store = platform::Preferences::Current();
  {
    // The inner braces end the batch before Remember is called. A new key of the mapping belongs
    // inside them, to be written together with the rest.
    const platform::Preferences::Batch together(store);
    store.SetString("throttleAxle", RCS::throttleAxle);
    store.SetInt("throttleFactor", RCS::throttleFactor);
    store.SetString("yawAxle", RCS::yawAxle);
    store.SetInt("yawFactor", RCS::yawFactor);
    store.SetString("pitchAxle", RCS::pitchAxle);
    store.SetInt("pitchFactor", RCS::pitchFactor);
    store.SetString("rollAxle", RCS::rollAxle);
    store.SetInt("rollFactor", RCS::rollFactor);
    store.SetString("radioGuid", RCS::radioGuid);
    store.SetString("radioName", RCS::radioName);
    RCS::StoreRangesAndSwitches();
  }
  platform::GameControllers::Remember(p.guid, p.name);
}
