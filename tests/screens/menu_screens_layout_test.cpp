/*
 * Checks the geometry and the tap sound of the menu, multiplayer, options and controller screens.
 * A test brings a screen up in the state that shows its optional buttons, then hands the current
 * screen to ExpectLaidOut, which compares the screen rectangles of its widgets with the 1280 by
 * 720 area and with each other. The second test walks a table of screens and buttons and listens
 * for the tap. Input type and game state carry over from one step to the next, so the order of the
 * calls matters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/slider.h"
#include "platform/audio/sound_source.h"
#include "screens/select_controller_screen.h"
#include "settings/player_settings.h"
#include "support/game_fixture.h"

namespace {

using platform::Rect;
using platform::SceneObject;
using platform::Widget;

// The comparisons are strict, so rectangles that merely share an edge do not overlap: one from x 0
// to 10 and one from x 10 to 20 fail at 10 < 10.
bool Overlap(const Rect& a, const Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// The bounds are inclusive, so a widget at 0, 0 of size 1280 by 720 passes.
bool Inside(const Rect& r) { return r.x >= 0 && r.y >= 0 && r.x + r.width <= 1280 && r.y + r.height <= 720; }

class MenuScreensLayout : public testsupport::GameFixture {
 protected:
  /// Every shown element of the screen lies on the screen, and no two elements the pointer
  /// stops at cover each other.
  void ExpectLaidOut(const SceneObject& screen) {
    const std::vector<Widget*> widgets = screen.GetAllInChildren<Widget>();
    // Without a widget the loops below would check nothing and the test would pass for an empty
    // screen.
    ASSERT_FALSE(widgets.empty());
    std::vector<Widget*> pressable;
    for (Widget* w : widgets) {
      // A backdrop covers the screen exactly, which counts as on it.
      EXPECT_TRUE(Inside(w->ScreenRect())) << w->Object().Name() << " leaves the screen";
      if (w->blocksPointer) pressable.push_back(w);
    }
    for (std::size_t i = 0; i < pressable.size(); ++i) {
      // Starting at i + 1 takes each pair once and never compares a widget with itself.
      for (std::size_t j = i + 1; j < pressable.size(); ++j) {
        EXPECT_FALSE(Overlap(pressable[i]->ScreenRect(), pressable[j]->ScreenRect()))
            << pressable[i]->Object().Name() << " covers " << pressable[j]->Object().Name();
      }
    }
  }
  SelectControllerScreen& Wizard() const { return Find<SelectControllerScreen>("selectController"); }
};

TEST_F(MenuScreensLayout, MenuOptionsAndWizardFitTheScreenWithoutCoveringEachOther) {
  Tap(Find<platform::Button>("MultiplayerBtn"));
  ExpectLaidOut(*Current());

  // The calibration button shows for the Radio type and the track button while a game is on, so
  // both are set up first to check the options with these buttons present.
  PlayerSettings::SetInputController("Radio");
  StartGame(FreeFlightTrack());
  Frames(1);
  Screens().Options();
  ASSERT_TRUE(Find<platform::Button>("selectTrackBtn").Object().Shown());
  ASSERT_TRUE(Find<platform::Button>("calibrateAxis").Object().Shown());
  ExpectLaidOut(*Current());

  Screens().SelectInputController();
  ExpectLaidOut(*Current());
  Screens().AxesCalibration();
  Tap(*Wizard().startCalibration);  // no controller: the notice shows too
  ASSERT_TRUE(Wizard().tryAgain->Shown());
  ExpectLaidOut(*Current());
  // The detection panels only show during a calibration; their geometry is checked one by one.
  for (const auto& step : Wizard().Steps()) {
    // Shows this step alone, so its panel is measured against the rest of the screen and not
    // against the panels of the other steps.
    for (const auto& other : Wizard().Steps()) other->SetShown(other == step);
    SCOPED_TRACE(step->Name());
    ExpectLaidOut(*Current());
  }
}

// Every button of these screens gives the tap when pressed.
TEST_F(MenuScreensLayout, EveryButtonTaps) {
  struct Case {
    std::function<void()> show;
    const char* button;
  };
  // The track button needs a game under way, so its case starts one before it opens the options.
  const Case cases[] = {
      {[this] { Screens().MainMenu(); }, "SinglePlayerBtn"},
      {[this] { Screens().MainMenu(); }, "MultiplayerBtn"},
      {[this] { Screens().MainMenu(); }, "SettingsBtn"},
      {[this] { Screens().Options(); }, "backBtn"},
      {[this] { Screens().Options(); }, "selectInputController"},
      {[this] { Screens().Options(); }, "calibrateAxis"},
      {[this] { Screens().Options(); }, "flightDisplayBtn"},
      {[this] { StartGame(FreeFlightTrack()); Screens().Options(); }, "selectTrackBtn"},
      {[this] { Screens().SelectInputController(); }, "selectDisplay"},
      {[this] { Screens().SelectInputController(); }, "selectRadio"},
      {[this] { Screens().SelectInputController(); }, "cancelBtn"},
      {[this] { Screens().AxesCalibration(); }, "startCalibration"},
  };
  // Has to be set before the options open, or calibrateAxis would stay hidden and could not be
  // tapped.
  PlayerSettings::SetInputController("Radio");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    c.show();
    Frames(1);
    // Silences a tap still sounding from the case before, which would otherwise satisfy the check
    // without this button doing anything.
    Main().sound->Tap()->Stop();
    Tap(Find<platform::Button>(c.button));
    EXPECT_TRUE(Main().sound->Tap()->IsPlaying());
  }
}

}  // namespace
