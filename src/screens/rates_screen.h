#pragma once

#include <array>
#include <vector>

#include "flight/rate_curve.h"
#include "platform/scene/component.h"
#include "platform/scene/ref.h"

namespace platform {
class Button;
class Image;
class Label;
class Slider;
}  // namespace platform

/// The realistic model's settings, opened from the options: the rates of each axis with a plot
/// of the curve (stick to degrees per second), the rate presets, the airframe, the angle limit,
/// the battery sag and the airframe's suggested camera uptilt. A panel over the options screen;
/// every change is stored at once and flies from the next start or restart of a flight.
class RatesScreen : public platform::Component {
 public:
  // Scene set-up.
  platform::Ref<platform::Button> backBtn;
  /// "Beginner", "Race", "Freestyle", in the order of Rates::Presets.
  std::array<platform::Ref<platform::Button>, 3> presetBtns;
  /// Cycles roll, pitch, yaw: the axis the sliders and the plot show.
  platform::Ref<platform::Button> axisBtn;
  /// "Curve: Actual" or "Curve: Classic".
  platform::Ref<platform::Button> curveBtn;
  /// The three values of the shown curve: centre rate, max rate, expo (actual) or RC rate,
  /// super rate, expo (classic); their captions say name and value.
  std::array<platform::Ref<platform::Slider>, 3> valueSliders;
  std::array<platform::Ref<platform::Label>, 3> valueCaptions;
  platform::Ref<platform::Button> airframeBtn;
  platform::Ref<platform::Button> batteryBtn;
  platform::Ref<platform::Button> uptiltBtn;
  platform::Ref<platform::Slider> maxTiltSlider;
  platform::Ref<platform::Label> maxTiltCaption;
  /// The plot: the dots of the curve over a frame, and the rate at full stick.
  std::vector<platform::Ref<platform::Image>> plotDots;
  platform::Ref<platform::Image> plotFrame;
  platform::Ref<platform::Label> plotCaption;
  /// Which preset the rates are, or "Own rates".
  platform::Ref<platform::Label> presetCaption;

  /// Shows the panel, read from the store; and hides it.
  void Open();
  void Close();
  bool IsOpen() const;

  RateAxis ShownAxis() const { return axis_; }

 protected:
  void OnCreate() override;

 private:
  void Refresh();
  void ChangeValue(int index, float value);
  void ApplyPreset(int index);

  RateAxis axis_ = RateAxis::Roll;
  bool refreshing_ = false;
};
