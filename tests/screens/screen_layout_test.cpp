/*
 * Brings up the game's screens one after another and checks the geometry of each with
 * ExpectLaidOut(), which gathers the shown widgets, tests each against the screen's bounds and
 * then compares those that take taps pair by pair. A single test walks through all the screens, so
 * each is measured in the state the previous steps left behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/interface_layer.h"
#include "platform/core/rect.h"
#include "platform/scene/scene_object.h"
#include "screens/rate_screen.h"
#include "screens/select_location_screen.h"
#include "support/screens_fixture.h"

namespace {

using platform::Rect;
using platform::Widget;
using testsupport::ScreensFixture;

// Shared edges count as inside: a widget that ends exactly at x = 1280 still fits.
bool Inside(const Rect& inner, const Rect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

// The comparisons are strict, so rectangles that only touch do not overlap: with spans 0 to 100
// and 100 to 200, 100 < 100 is false.
bool Overlap(const Rect& a, const Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Every shown element of the screen lies on a 1280 x 720 screen, and no two elements that take
// taps overlap (the game screen's buttons and the sticks at their stored size included), so each
// is pressed where it is drawn.
class ScreenLayoutTest : public ScreensFixture {
 protected:
  void ExpectLaidOut(const char* screenName) {
    SCOPED_TRACE(screenName);
    const Rect screen{0, 0, 1280, 720};
    std::vector<const Widget*> pressable;
    int shown = 0;
    platform::InterfaceLayer::ForEachShownWidget(*scene, [&](Widget& widget) {
      ++shown;
      EXPECT_TRUE(Inside(widget.ScreenRect(), screen)) << widget.Object().Name() << " leaves the screen";
      if (widget.blocksPointer) pressable.push_back(&widget);
    });
    // Without a minimum, a screen that showed nothing would pass every other check here.
    EXPECT_GT(shown, 3);
    for (std::size_t i = 0; i < pressable.size(); ++i) {
      // Starting at i + 1 compares each pair once and never a widget with itself; four widgets
      // give six pairs.
      for (std::size_t j = i + 1; j < pressable.size(); ++j) {
        EXPECT_FALSE(Overlap(pressable[i]->ScreenRect(), pressable[j]->ScreenRect()))
            << pressable[i]->Object().Name() << " and " << pressable[j]->Object().Name();
      }
    }
  }
};

TEST_F(ScreenLayoutTest, EveryScreenFitsTheScreenWithItsButtonsApart) {
  Screens().SelectLocation();
  Frames(1);
  ExpectLaidOut("selectLocation");
  Tap(*ScreenOf<SelectLocationScreen>(Screens().selectLocation).OkBtn);
  Frames(1);
  ExpectLaidOut("selectRacingTrack");
  StartGame(TrackAt(0));
  ExpectLaidOut("game");
  Screens().Finish({.message = "Your time:\n00:42:17\nThis is a new record!!!"});
  Frames(1);
  ExpectLaidOut("finish");
  Screens().Rate();
  Frames(1);
  ExpectLaidOut("rate");
  RateScreen& rate = ScreenOf<RateScreen>(Screens().rate);
  // The panels are swapped by hand instead of by a low rating, because only the layout matters
  // here.
  rate.MainScreen->SetShown(false);
  rate.LowRateScreen->SetShown(true);
  ExpectLaidOut("rate feedback");
}

}  // namespace
