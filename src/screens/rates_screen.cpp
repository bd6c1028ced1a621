/*
 * Edits the stored rates and airframe settings and draws the result. A control's handler takes a
 * copy of the current settings, changes it, stores it and calls Refresh, which reads the store
 * again and rewrites the controls, captions and plot. The axis shown is the panel's own state and
 * picks the curve that the sliders edit. A flag marks the time Refresh is at work, so that slider
 * reports caused by drawing are not taken for the player's.
 */
#include "screens/rates_screen.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "flight/airframe.h"
#include "platform/scene/scene_object.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/slider.h"
#include "settings/flight_settings.h"
#include "settings/player_settings.h"

namespace {

// Indexed by the value of RateAxis, so the order must follow that enum.
constexpr std::array<const char*, 3> kAxisNames{"Roll", "Pitch", "Yaw"};

struct ValueInfo {
  const char* name;
  const char* format;
};
// The order here must match ValueOf and the ranges in Refresh: index 1 is the max rate of an
// actual curve and the super rate of a classic one.
constexpr std::array<ValueInfo, 3> kActualValues{{{"Centre rate", "{:.0f}\u00b0/s"}, {"Max rate", "{:.0f}\u00b0/s"}, {"Expo", "{:.2f}"}}};
constexpr std::array<ValueInfo, 3> kClassicValues{{{"RC rate", "{:.2f}"}, {"Super rate", "{:.2f}"}, {"Expo", "{:.2f}"}}};

// Points into the curve passed in, so writing through it changes that curve and it is valid only
// as long as the curve lives. An index other than 0 or 1 gives the expo.
float* ValueOf(RateCurve& c, int index) {
  const bool actual = c.kind == RateCurve::Kind::Actual;
  switch (index) {
    case 0: return actual ? &c.centerRate : &c.rcRate;
    case 1: return actual ? &c.maxRate : &c.superRate;
    default: return actual ? &c.expo : &c.rcExpo;
  }
}

void SetCaption(platform::Button* button, const std::string& text) {
  if (button && button->Caption()) button->Caption()->text = text;
}

}  // namespace

// Each control is optional: one the scene leaves out is skipped here, and Refresh skips it too.
void RatesScreen::OnCreate() {
  if (backBtn) backBtn->onClick.Join(this, [this] { Close(); });
  for (int i = 0; i < 3; ++i) {
    if (presetBtns[static_cast<size_t>(i)]) presetBtns[static_cast<size_t>(i)]->onClick.Join(this, [this, i] { ApplyPreset(i); });
    if (valueSliders[static_cast<size_t>(i)]) {
      valueSliders[static_cast<size_t>(i)]->onValueChanged.Join(this, [this, i](float v) { ChangeValue(i, v); });
    }
  }
  if (axisBtn) {
    axisBtn->onClick.Join(this, [this] {
      // The remainder brings the last axis back to the first: (2 + 1) % 3 is 0. The choice is not
      // stored, but it survives closing the panel.
      axis_ = static_cast<RateAxis>((static_cast<int>(axis_) + 1) % 3);
      Refresh();
    });
  }
  if (curveBtn) {
    curveBtn->onClick.Join(this, [this] {
      Rates rates = FlightSettings::CurrentRates();
      RateCurve& c = rates[axis_];
      // Only the kind changes; the values of both kinds stay in the curve as they were, and none
      // are converted.
      c.kind = c.kind == RateCurve::Kind::Actual ? RateCurve::Kind::Classic : RateCurve::Kind::Actual;
      FlightSettings::SetRates(rates);
      Refresh();
    });
  }
  if (airframeBtn) {
    airframeBtn->onClick.Join(this, [this] {
      // Compares addresses, not contents, so CurrentAirframe must return the very object that
      // Airframe::Whoop returns. Any other airframe switches to the whoop.
      const bool whoop = &FlightSettings::CurrentAirframe() == &Airframe::Whoop();
      FlightSettings::SetAirframe(whoop ? Airframe::FiveInch() : Airframe::Whoop());
      Refresh();
    });
  }
  if (batteryBtn) {
    batteryBtn->onClick.Join(this, [this] {
      FlightSettings::SetBatterySag(!FlightSettings::BatterySag());
      Refresh();
    });
  }
  if (uptiltBtn) {
    // Only when asked: the suggestion of the chosen airframe becomes the camera's uptilt.
    uptiltBtn->onClick.Join(this, [this] {
      // The camera angle is stored negated: a suggested uptilt of 30 is stored as -30.
      PlayerSettings::SetCameraAngle(-FlightSettings::CurrentAirframe().suggestedUptilt);
      Refresh();
    });
  }
  if (maxTiltSlider) {
    maxTiltSlider->onValueChanged.Join(this, [this](float v) {
      if (refreshing_) return;
      // Kept in whole degrees; the Refresh after it moves the slider to the rounded value, 44.6 to
      // 45.
      FlightSettings::SetMaxTilt(std::round(v));
      Refresh();
    });
  }
}

void RatesScreen::Open() {
  Object().SetShown(true);
  Refresh();
}

void RatesScreen::Close() { Object().SetShown(false); }

bool RatesScreen::IsOpen() const { return Object().Shown(); }

// Replaces the curves of the axes together, not just the one shown. The index must be 0 to 2, as
// the preset buttons pass it.
void RatesScreen::ApplyPreset(int index) {
  Rates rates = FlightSettings::CurrentRates();
  rates.axis = Rates::Presets()[static_cast<size_t>(index)].axis;
  FlightSettings::SetRates(rates);
  Refresh();
}

// A report that arrives during Refresh is dropped, since it would store a value the player never
// chose and enter Refresh again. Otherwise the value is rounded before it is stored: a max rate of
// 333.4 becomes 333, an expo of 0.456 becomes 0.46.
void RatesScreen::ChangeValue(int index, float value) {
  if (refreshing_) return;
  Rates rates = FlightSettings::CurrentRates();
  RateCurve& c = rates[axis_];
  // Whole degrees per second, hundredths for the factors.
  const bool degrees = c.kind == RateCurve::Kind::Actual && index < 2;
  *ValueOf(c, index) = degrees ? std::round(value) : std::round(value * 100) / 100;
  FlightSettings::SetRates(rates);
  Refresh();
}

void RatesScreen::Refresh() {
  // The flag must be cleared on every way out: an early return added below would leave the sliders
  // without effect.
  refreshing_ = true;
  const Rates rates = FlightSettings::CurrentRates();
  RateCurve curve = rates[axis_];
  const bool actual = curve.kind == RateCurve::Kind::Actual;
  SetCaption(axisBtn.Get(), fmt::format("Axis: {}", kAxisNames[static_cast<size_t>(axis_)]));
  SetCaption(curveBtn.Get(), actual ? "Curve: Actual" : "Curve: Classic");
  const std::array<ValueInfo, 3>& info = actual ? kActualValues : kClassicValues;
  // The sliders' ranges follow the curve's kind.
  constexpr std::array<std::array<float, 2>, 3> kActualRange{{{10, 500}, {100, 2000}, {0, 1}}};
  constexpr std::array<std::array<float, 2>, 3> kClassicRange{{{0.1f, 3}, {0, 0.95f}, {0, 1}}};
  for (size_t i = 0; i < 3; ++i) {
    const float value = *ValueOf(curve, static_cast<int>(i));
    if (platform::Slider* slider = valueSliders[i].Get()) {
      const auto& range = actual ? kActualRange[i] : kClassicRange[i];
      // The limits go in before the value: a max rate of 670 set while the classic limit of 0.95
      // still held would be cut down to it.
      slider->min = range[0];
      slider->max = range[1];
      slider->SetValueWithoutNotify(value);
    }
    if (platform::Label* caption = valueCaptions[i].Get()) {
      // The format is picked at run time, so fmt needs it marked as such; the result reads like
      // "Max rate 670°/s".
      caption->text = fmt::format("{} ", info[i].name) + fmt::format(fmt::runtime(info[i].format), value);
    }
  }
  // Null when the rates match no preset.
  const char* preset = rates.PresetName();
  if (presetCaption) presetCaption->text = preset ? fmt::format("Rates: {}", preset) : "Rates: your own";
  const Airframe& airframe = FlightSettings::CurrentAirframe();
  SetCaption(airframeBtn.Get(), fmt::format("Airframe: {}", airframe.name));
  SetCaption(batteryBtn.Get(), fmt::format("Battery sag: {}", FlightSettings::BatterySag() ? "on" : "off"));
  SetCaption(uptiltBtn.Get(), fmt::format("Use uptilt {:.0f}\u00b0", airframe.suggestedUptilt));
  if (maxTiltSlider) maxTiltSlider->SetValueWithoutNotify(FlightSettings::MaxTilt());
  if (maxTiltCaption) maxTiltCaption->text = fmt::format("Angle limit {:.0f}\u00b0", FlightSettings::MaxTilt());

  // The plot: each dot at its stick across, its rate up, the frame's centre being (0, 0).
  if (plotFrame) {
    const platform::Vec2 size = plotFrame->size;
    const platform::Vec2 centre = plotFrame->ScreenPosition();
    const size_t n = plotDots.size();
    // The curve fills the frame's height whatever its maximum.
    const float range = std::max(std::abs(curve.FullStick()), 100.0f) * 1.1f;
    for (size_t i = 0; i < n; ++i) {
      platform::Image* dot = plotDots[i].Get();
      // A missing dot leaves a gap; the others keep the places their indexes give them.
      if (!dot) continue;
      // Spreads the dots evenly from -1 to 1: five stand at -1, -0.5, 0, 0.5 and 1. A single dot
      // goes to the centre, which avoids dividing by zero.
      const float stick = n > 1 ? -1 + 2 * static_cast<float>(i) / static_cast<float>(n - 1) : 0;
      const float rate = curve.DegreesPerSecond(stick);
      // Offsets are measured from the centre, hence the halves. A full stick rate of 600 gives a
      // range of 660, so the last dot ends at about 91 % of the half height. The floor of 100
      // keeps the range above zero for a flat curve.
      dot->SetScreenPosition(centre + platform::Vec2(stick * size.x * 0.5f, rate / range * size.y * 0.5f));
    }
  }
  if (plotCaption) plotCaption->text = fmt::format("full stick {:.0f}\u00b0/s", curve.FullStick());
  refreshing_ = false;
}
