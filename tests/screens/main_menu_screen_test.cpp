/*
 * Drives the main menu through taps and simulated time, and checks which screen the buttons open
 * and how long the notice stays up. ShowMessage on the menu raises the notice and the
 * MessageHiding on its container times it, so the tests let frames or seconds pass and then ask
 * whether the container is shown. ShownSelf reads the container's own mark while Shown also
 * depends on the screen around it, a difference that matters once the menu is left.
 */
#include "screens/main_menu_screen.h"

#include <gtest/gtest.h>

#include "game/screen_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/scene/time.h"
#include "screens/message_hiding.h"
#include "support/game_fixture.h"

namespace {

using platform::Button;
using platform::SceneObject;

class MainMenu : public testsupport::GameFixture {
 protected:
  MainMenuScreen& Menu() const { return Find<MainMenuScreen>("mainMenu"); }
  SceneObject& Container() const { return *Menu().messageContainer; }
  /// The notice, as a room that cannot be reached makes it.
  void Notice() { Menu().ShowMessage(kReason); }
  static constexpr const char* kReason = "cannot reach the room at 127.0.0.1:7777: no answer within 5 seconds";
};

TEST_F(MainMenu, OpensFirstAtNormalSpeedWithTheNoticeHidden) {
  EXPECT_EQ(Current(), &Menu().Object());
  EXPECT_EQ(platform::Time::Scale(), 1.0f);
  EXPECT_FALSE(Container().ShownSelf());
  EXPECT_NE(Container().Get<MessageHiding>(), nullptr);
}

struct Navigation {
  const char* button;
  const char* screen;
};

TEST_F(MainMenu, ButtonsOpenTheirScreens) {
  const Navigation cases[] = {
      {"SinglePlayerBtn", "selectLocation"}, {"MultiplayerBtn", "multiplayer"}, {"SettingsBtn", "options"}};
  for (const Navigation& c : cases) {
    SCOPED_TRACE(c.button);
    // Each case starts again from the menu, because the tap of the case before left another screen
    // current.
    Screens().MainMenu();
    Frames(1);
    Tap(Find<Button>(c.button));
    ASSERT_NE(Current(), nullptr);
    EXPECT_EQ(Current()->Name(), c.screen);
  }
}

TEST_F(MainMenu, TheNoticeShowsForAboutFiveSeconds) {
  Notice();
  EXPECT_EQ(Current(), &Menu().Object()) << "the menu stays";
  EXPECT_TRUE(Container().Shown());
  EXPECT_EQ(Menu().message->text, kReason);
  RealSeconds(4.9);
  EXPECT_TRUE(Container().Shown());
  // 4.9 s and then 5.1 s after the notice, which brackets the 5 s limit with room for the length
  // of a frame.
  RealSeconds(0.2);
  EXPECT_FALSE(Container().Shown());
}

TEST_F(MainMenu, ASecondNoticeWhileShownDoesNotRestartTheCountdown) {
  Notice();
  RealSeconds(3);
  Notice();
  // 3 + 1.9 = 4.9 s since the first notice. Had the second one restarted the countdown, 3.1 s
  // would be left here and the last check would still find the notice shown.
  RealSeconds(1.9);
  EXPECT_TRUE(Container().Shown());
  RealSeconds(0.2);
  EXPECT_FALSE(Container().Shown()) << "gone about 5 s after the first press";
}

TEST_F(MainMenu, TheCountdownRunsOnGameTime) {
  Notice();
  // One frame runs before the freeze, which is why the time left below is 5 s less a single frame.
  Frames(1);
  platform::Time::SetScale(0);
  RealSeconds(10);
  EXPECT_TRUE(Container().Shown()) << "a frozen game never hides the notice";
  EXPECT_FLOAT_EQ(Container().Get<MessageHiding>()->ShowTime(), 5 - static_cast<float>(kFrameSeconds));

  platform::Time::SetScale(2);
  // At scale 2 these 2.4 s use up 4.8 s of game time, and the next 0.2 s bring it to 5.2 s.
  RealSeconds(2.4);
  EXPECT_TRUE(Container().Shown());
  RealSeconds(0.2);
  EXPECT_FALSE(Container().Shown()) << "twice as fast at time scale 2";
}

// Leaving the menu leaves the notice marked as shown; coming back shows it again for 5 s anew.
TEST_F(MainMenu, ComingBackToTheMenuShowsTheNoticeAgainForFiveSeconds) {
  Notice();
  RealSeconds(3);
  Tap(*Menu().SettingsBtn);
  ASSERT_EQ(Current()->Name(), "options");
  EXPECT_TRUE(Container().ShownSelf());
  EXPECT_FALSE(Container().Shown());
  RealSeconds(10);

  Screens().MainMenu();
  EXPECT_TRUE(Container().Shown());
  RealSeconds(4.9);
  EXPECT_TRUE(Container().Shown());
  RealSeconds(0.2);
  EXPECT_FALSE(Container().Shown());
}

}  // namespace
