#pragma once

#include <string>

#include "game/i_screen.h"
#include "platform/core/math.h"
#include "platform/scene/ref.h"
#include "world/medal.h"

namespace platform {
class Button;
class Label;
}  // namespace platform

/// Shows the race time when a race is completed, and beside it the time of each lap and the run
/// against the best time, with a way to fly the track again or to go back to the main menu; the
/// flight is frozen while it shows.
class FinishScreen : public BasicScreen, public IFinishScreen {
 public:
  FinishScreen() : BasicScreen(0, false, true) {}

  // Scene set-up.
  platform::Ref<platform::Button> menuBtn;
  platform::Ref<platform::Button> restartBtn;
  /// The heading; its text is the scene set-up's and never changes.
  platform::Ref<platform::Label> header;
  /// The finish message.
  platform::Ref<platform::Label> finishInfo;
  /// One line per lap, the fastest marked, and the run against the best time before it.
  platform::Ref<platform::Label> lapTimes;
  /// Which flight model flew the race.
  platform::Ref<platform::Label> flightModel;
  /// The medal the run won and the time to the next one, in the medal's colour.
  platform::Ref<platform::Label> medalInfo;

  /// Replaces the finish message.
  void SetFinish(const RaceFinish& finish) override;
  /// The finish message shown.
  const std::string& Info() const;
  /// The colour a medal is shown in, on the finish screen and in the track list.
  static platform::Color MedalColour(Medal medal);
  /// The medal of the finish shown (None for a race without medals).
  Medal ShownMedal() const { return medal_; }
  /// To the main menu: the race is over, so Escape must not lead back into it.
  platform::Button* EscapeButton() const override { return menuBtn.Get(); }

 protected:
  void OnStart() override;

 private:
  Medal medal_ = Medal::None;
};
