#pragma once

#include <string>

#include "flight/realistic_flight.h"
#include "platform/scene/event.h"

/// The settings of the flight model and the first-person camera's field of view, kept in the
/// preference store beside the player's other settings; read from the store on every read.
class FlightSettings {
 public:
  enum class Model { Arcade, Realistic };

  /// "FlightModel": "arcade" (the default) or "realistic"; any other text reads as arcade, with
  /// one warning. A change takes effect at the next start or restart of a flight.
  static Model FlightModel();
  static void SetFlightModel(Model model);
  static const char* ModelKey(Model model);   // "arcade", "realistic"
  static const char* ModelName(Model model);  // "Arcade", "Realistic"

  /// "Airframe": "whoop" (the default) or "5inch"; another text reads as the whoop.
  static const Airframe& CurrentAirframe();
  static void SetAirframe(const Airframe& airframe);
  /// Rates per axis under "Rate<Axis><Value>" (Axis: Roll, Pitch, Yaw; Value: Type ("actual" or
  /// "classic"), Center, Max, Expo, RcRate, SuperRate, RcExpo); the defaults where a key is absent.
  static Rates CurrentRates();
  static void SetRates(const Rates& rates);
  /// "MaxTilt": angle mode's tilt at full stick, degrees (default 55; its slider gives 20 to 80).
  /// A stored number out of a slider's range reads as the default, with one warning.
  static float MaxTilt();
  static void SetMaxTilt(float degrees);
  /// "BatterySag": 1 or 0, off by default.
  static bool BatterySag();
  static void SetBatterySag(bool on);
  /// The realistic model's setup from all of the above.
  static RealisticSetup Setup();

  /// "FieldOfView": the first-person camera's horizontal field of view in degrees, 80 to 150
  /// (default 100). Takes effect at once.
  static float FieldOfView();
  static void SetFieldOfView(float degrees);
  static constexpr float kMinMaxTilt = 20;
  static constexpr float kMaxMaxTilt = 80;
  static constexpr float kMinFieldOfView = 80;
  static constexpr float kMaxFieldOfView = 150;

  /// The model of the flight under way (the drone says so at each start, and when a game ends);
  /// with none, the setting's. Best times and ghosts are kept per model by it.
  static Model ActiveModel();
  static void SetFlying(bool flying, Model model = Model::Arcade);
  /// The text a best-time key takes for the active model: "" in arcade, "_realistic".
  static const char* RecordSuffix();

  static inline platform::Event<Model> ChangeFlightModel;
  static inline platform::Event<float> ChangeFieldOfView;
  /// Raised after any of the realistic model's settings (airframe, rates, tilt, battery) changed.
  static inline platform::Event<> ChangeRealisticSetup;

  /// Leaves every listener of the events, and forgets the flight under way (test teardown).
  static void ClearListeners();

 private:
  static inline bool flying_ = false;
  static inline Model flyingModel_ = Model::Arcade;
};
