/*
 * Reads and writes the flight options in the platform's preferences store and keeps no copy of
 * them, so a read sees what was stored last. Setters store first and raise their change event
 * afterwards, so a listener that reads the setting back gets the new value. Setup gathers the
 * realistic model's options into one object. Which model is in use is the exception: while
 * SetFlying has marked a flight, ActiveModel answers with the model given there instead of the
 * stored one.
 */
#include "settings/flight_settings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <set>

#include "platform/core/log.h"
#include "platform/io/preferences.h"

using platform::Preferences;

namespace {

// These keys tie the code to what players have already stored: after renaming one, the old value
// is no longer found and the setting reads as its default.
constexpr const char* kFlightModel = "FlightModel";
constexpr const char* kAirframe = "Airframe";
constexpr const char* kMaxTilt = "MaxTilt";
constexpr const char* kBatterySag = "BatterySag";
constexpr const char* kFieldOfView = "FieldOfView";
constexpr std::array<const char*, 3> kAxisNames{"Roll", "Pitch", "Yaw"};

// The order of kAxisNames decides which stored rates belong to which axis index, 0 to 2: axis 1
// with "Max" gives "RatePitchMax".
std::string RateKey(int axis, const char* value) { return std::string("Rate") + kAxisNames[axis] + value; }

/// One warning for each stored text that names no model, not one every read.
void WarnOnce(const std::string& text) {
  static std::set<std::string> warned;
  if (warned.insert(text).second) {
    platform::Log::Warning("stored flight model \"{}\" is neither \"arcade\" nor \"realistic\": flying arcade", text);
  }
}

/// A slider's setting: the stored number when its slider can give it, else the default (with
/// one warning for each stored value).
float ReadSlider(const char* key, float fallback, float min, float max) {
  Preferences& store = Preferences::Current();
  if (!store.HasKey(key)) return fallback;
  // NaN fails both comparisons below, so if the read yields it the default is returned, just as
  // for a number out of range. The stored value itself is not overwritten.
  const float value = store.GetFloat(key, std::nanf(""));
  if (value >= min && value <= max) return value;
  static std::set<std::pair<std::string, float>> warned;
  if (warned.emplace(key, value).second) {
    platform::Log::Warning("setting {}: the stored value {} is not a number from {} to {}; the game uses {} until it is set again",
                           key, value, min, max, fallback);
  }
  return fallback;
}

}  // namespace

FlightSettings::Model FlightSettings::FlightModel() {
  // A missing key reads as "arcade", so a player who never chose a model causes no warning.
  const std::string text = Preferences::Current().GetString(kFlightModel, "arcade");
  if (text == "realistic") return Model::Realistic;
  if (text != "arcade") WarnOnce(text);
  return Model::Arcade;
}

void FlightSettings::SetFlightModel(Model model) {
  Preferences::Current().SetString(kFlightModel, ModelKey(model));
  ChangeFlightModel.Raise(model);
}

// FlightModel compares the stored text with these same words, so a change here has to be made
// there too.
const char* FlightSettings::ModelKey(Model model) { return model == Model::Realistic ? "realistic" : "arcade"; }
const char* FlightSettings::ModelName(Model model) { return model == Model::Realistic ? "Realistic" : "Arcade"; }

const Airframe& FlightSettings::CurrentAirframe() {
  const Airframe* a = Airframe::FromKey(Preferences::Current().GetString(kAirframe, Airframe::Whoop().key));
  // A stored key that FromKey does not know ends in the same airframe as no stored key at all.
  return a ? *a : Airframe::Whoop();
}

void FlightSettings::SetAirframe(const Airframe& airframe) {
  Preferences::Current().SetString(kAirframe, airframe.key);
  ChangeRealisticSetup.Raise();
}

Rates FlightSettings::CurrentRates() {
  // Each default serves as the fallback for its own key, so a partly stored set is completed
  // number by number.
  Rates rates = Rates::Defaults();
  Preferences& store = Preferences::Current();
  for (int i = 0; i < 3; ++i) {
    RateCurve& c = rates.axis[static_cast<size_t>(i)];
    // Any text other than "classic" reads as the actual kind, whatever kind the defaults hold.
    c.kind = store.GetString(RateKey(i, "Type"), "actual") == "classic" ? RateCurve::Kind::Classic
                                                                         : RateCurve::Kind::Actual;
    c.centerRate = store.GetFloat(RateKey(i, "Center"), c.centerRate);
    c.maxRate = store.GetFloat(RateKey(i, "Max"), c.maxRate);
    c.expo = store.GetFloat(RateKey(i, "Expo"), c.expo);
    c.rcRate = store.GetFloat(RateKey(i, "RcRate"), c.rcRate);
    c.superRate = store.GetFloat(RateKey(i, "SuperRate"), c.superRate);
    c.rcExpo = store.GetFloat(RateKey(i, "RcExpo"), c.rcExpo);
  }
  return rates;
}

void FlightSettings::SetRates(const Rates& rates) {
  Preferences& store = Preferences::Current();
  for (int i = 0; i < 3; ++i) {
    const RateCurve& c = rates.axis[static_cast<size_t>(i)];
    // All six numbers are stored whichever kind is set, so they are still there when the kind is
    // switched. The event waits until the last axis is written, so it never announces a
    // half-stored set.
    store.SetString(RateKey(i, "Type"), c.kind == RateCurve::Kind::Classic ? "classic" : "actual");
    store.SetFloat(RateKey(i, "Center"), c.centerRate);
    store.SetFloat(RateKey(i, "Max"), c.maxRate);
    store.SetFloat(RateKey(i, "Expo"), c.expo);
    store.SetFloat(RateKey(i, "RcRate"), c.rcRate);
    store.SetFloat(RateKey(i, "SuperRate"), c.superRate);
    store.SetFloat(RateKey(i, "RcExpo"), c.rcExpo);
  }
  ChangeRealisticSetup.Raise();
}

float FlightSettings::MaxTilt() { return ReadSlider(kMaxTilt, 55, kMinMaxTilt, kMaxMaxTilt); }

void FlightSettings::SetMaxTilt(float degrees) {
  Preferences::Current().SetFloat(kMaxTilt, degrees);
  ChangeRealisticSetup.Raise();
}

// Stored as an integer: 0 or a missing key means off, any other number on.
bool FlightSettings::BatterySag() { return Preferences::Current().GetInt(kBatterySag, 0) != 0; }

void FlightSettings::SetBatterySag(bool on) {
  Preferences::Current().SetInt(kBatterySag, on ? 1 : 0);
  ChangeRealisticSetup.Raise();
}

// The setters of these four options all raise ChangeRealisticSetup, which is the cue for a holder
// of a setup to ask for it again.
RealisticSetup FlightSettings::Setup() {
  RealisticSetup s;
  s.airframe = CurrentAirframe();
  s.rates = CurrentRates();
  s.maxTilt = MaxTilt();
  s.batterySag = BatterySag();
  return s;
}

float FlightSettings::FieldOfView() {
  return ReadSlider(kFieldOfView, 100, kMinFieldOfView, kMaxFieldOfView);
}

void FlightSettings::SetFieldOfView(float degrees) {
  Preferences::Current().SetFloat(kFieldOfView, degrees);
  ChangeFieldOfView.Raise(degrees);
}

// Between SetFlying(true, model) and the next SetFlying(false), a change of the stored model
// affects neither this answer nor RecordSuffix, so one flight keeps one suffix from start to end.
FlightSettings::Model FlightSettings::ActiveModel() { return flying_ ? flyingModel_ : FlightModel(); }

void FlightSettings::SetFlying(bool flying, Model model) {
  flying_ = flying;
  flyingModel_ = model;
}

const char* FlightSettings::RecordSuffix() { return ActiveModel() == Model::Realistic ? "_realistic" : ""; }

void FlightSettings::ClearListeners() {
  // Ends the flying state too, so ActiveModel goes back to following the stored option.
  SetFlying(false);
  ChangeFlightModel.Clear();
  ChangeFieldOfView.Clear();
  ChangeRealisticSetup.Clear();
}
