#include "flight/airframe.h"

#include <cmath>

namespace {

constexpr float kGravity = 9.81f;

Airframe MakeWhoop() {
  // About 65 mm from motor to motor across, 30 g with its battery, ducted props: forgiving,
  // slow in the air and at home in small places.
  Airframe a;
  a.name = "Whoop";
  a.key = "whoop";
  a.mass = 0.030f;
  a.inertia = platform::Vec3(1.4e-5f, 2.4e-5f, 1.2e-5f);
  a.motorOffset = 0.023f;
  a.maxThrust = 3.6f * a.mass * kGravity / 4;  // thrust to weight 3.6
  a.torqueRatio = 0.006f;
  a.drag = platform::Vec3(0.0022f, 0.0035f, 0.0018f);
  a.rotorDrag = 0.0035f;
  a.inflowSpeed = 30;
  a.suggestedUptilt = 20;
  return a;
}

Airframe MakeFiveInch() {
  // Five-inch props on a 220 mm frame, 650 g ready to fly: fast, heavy, a lot of thrust.
  Airframe a;
  a.name = "5-inch";
  a.key = "5inch";
  a.mass = 0.65f;
  a.inertia = platform::Vec3(1.4e-3f, 2.4e-3f, 1.2e-3f);
  a.motorOffset = 0.078f;
  a.maxThrust = 7.5f * a.mass * kGravity / 4;  // thrust to weight 7.5
  a.torqueRatio = 0.012f;
  a.drag = platform::Vec3(0.011f, 0.02f, 0.009f);
  a.rotorDrag = 0.02f;
  a.inflowSpeed = 70;
  a.suggestedUptilt = 30;
  return a;
}

}  // namespace

float Airframe::HoverCommand() const {
  return std::pow(mass * kGravity / (4 * maxThrust), 1 / thrustExponent);
}

float Airframe::ThrustToWeight() const { return 4 * maxThrust / (mass * kGravity); }

const Airframe& Airframe::Whoop() {
  static const Airframe a = MakeWhoop();
  return a;
}

const Airframe& Airframe::FiveInch() {
  static const Airframe a = MakeFiveInch();
  return a;
}

const std::array<const Airframe*, 2>& Airframe::All() {
  static const std::array<const Airframe*, 2> all{&Whoop(), &FiveInch()};
  return all;
}

const Airframe* Airframe::FromKey(std::string_view key) {
  for (const Airframe* a : All()) {
    if (key == a->key) return a;
  }
  return nullptr;
}
