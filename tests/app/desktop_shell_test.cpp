// The desktop shell on the offscreen video driver: window events reach the game the way a
// player's mouse, finger and keyboard do.

#include "app/desktop_shell.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/window.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "flight/quadrocopter.h"
#include "input/yaw_throttle_joystick.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "settings/player_settings.h"
#include "platform/scene/scene_object.h"
#include "screens/rate_screen.h"
#include "support/game_fixture.h"
#include "support/offscreen_window.h"

namespace {

// Each test queues SDL events, lets the shell's RunFrame take them, and then checks the screen
// shown, the sticks, the settings or the state of the game. The fixture builds the video driver,
// the window, the base fixture's scene and the shell in that order, and releases them in reverse.
// The push helpers only add to SDL's queue, so events pushed before one RunFrame arrive together
// and in order. Where no OpenGL window can be made the tests are skipped.
class DesktopShellTest : public testsupport::GameFixture {
 protected:
  void SetUp() override {
    driver_ = std::make_unique<testsupport::ScopedVideoDriver>("offscreen");
    window_ = app::Window::Create(testsupport::SmallWindow(1280, 720));
    // The skip returns from SetUp before the scene and the shell exist, yet GoogleTest still calls
    // TearDown, which tells this case by the null window_.
    if (!window_) GTEST_SKIP() << "no OpenGL window on the offscreen video driver (see the log)";
    GameFixture::SetUp();
    // Built last, because it is given the window, the scene and the main controller.
    shell_ = std::make_unique<app::DesktopShell>(*window_, GetScene(), Main());
  }
  void TearDown() override {
    shell_.reset();
    // The base is torn down only if its own SetUp was reached.
    if (window_) GameFixture::TearDown();
    window_.reset();
    driver_.reset();
  }

  /// Window coordinates of an element's centre (top left origin, as SDL gives them).
  SDL_Point CentreOf(const char* name) {
    platform::SceneObject* object = GetScene().Find(name);
    EXPECT_NE(object, nullptr) << name;
    const platform::Rect r = object->Get<platform::Widget>()->ScreenRect();
    // ScreenRect counts y from the bottom, so it is flipped with the 720 of the window made in
    // SetUp: a centre at y 100 becomes 620. The casts drop any fraction.
    return {static_cast<int>(r.Centre().x), static_cast<int>(720 - r.Centre().y)};
  }
  void PushMouse(Uint32 type, SDL_Point at) {
    SDL_Event event{};
    event.type = type;
    event.button.button = SDL_BUTTON_LEFT;
    // SDL gives mouse events made from touches an id of their own, so 0 reads as a real mouse.
    event.button.which = 0;
    event.button.x = at.x;
    event.button.y = at.y;
    SDL_PushEvent(&event);
  }
  void PushFinger(Uint32 type, SDL_FingerID finger, SDL_Point at) {
    SDL_Event event{};
    event.type = type;
    event.tfinger.fingerId = finger;
    // SDL gives finger positions as fractions of the window, so x 640 is sent as 0.5. The divisors
    // must match the window's size.
    event.tfinger.x = static_cast<float>(at.x) / 1280.0f;
    event.tfinger.y = static_cast<float>(at.y) / 720.0f;
    SDL_PushEvent(&event);
  }
  void PushKey(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    // Only the key code is set: no modifiers, and no key-up follows.
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
  }

  // Declared in the order they are made, so plain destruction also runs shell, window, driver.
  std::unique_ptr<testsupport::ScopedVideoDriver> driver_;
  std::unique_ptr<app::Window> window_;
  std::unique_ptr<app::DesktopShell> shell_;
};

TEST_F(DesktopShellTest, AMouseClickPressesTheButtonUnderIt) {
  const SDL_Point button = CentreOf("SinglePlayerBtn");
  PushMouse(SDL_MOUSEBUTTONDOWN, button);
  // Press and release are queued before the same frame, so a click shorter than a frame must still
  // count.
  PushMouse(SDL_MOUSEBUTTONUP, button);
  ASSERT_TRUE(shell_->RunFrame());
  EXPECT_EQ(Screens().Current(), Screens().selectLocation.Get());
}

TEST_F(DesktopShellTest, TwoFingersDriveBothSticksAtOnceAndEscapeOpensTheOptionsInFlight) {
  StartFreeFlight();
  const SDL_Point left = CentreOf("JoystickLeft");
  const SDL_Point right = CentreOf("JoystickRight");
  // Window y grows downwards, so 60 less is up.
  PushFinger(SDL_FINGERDOWN, 1, {left.x, left.y - 60});    // up: throttle
  PushFinger(SDL_FINGERDOWN, 2, {right.x + 60, right.y});  // right: roll
  ASSERT_TRUE(shell_->RunFrame());
  EXPECT_GT(LeftStick().Throttle(), 0.6f);
  EXPECT_GT(RightStick().Horizontal(), 0.3f);
  // Each finger lifts where it went down, so the release adds no movement of its own.
  PushFinger(SDL_FINGERUP, 1, {left.x, left.y - 60});
  PushFinger(SDL_FINGERUP, 2, {right.x + 60, right.y});
  ASSERT_TRUE(shell_->RunFrame());
  EXPECT_GT(LeftStick().Throttle(), 0.6f) << "the throttle stays where the thumb left it";
  EXPECT_FLOAT_EQ(RightStick().Horizontal(), 0.0f);

  PushKey(SDLK_ESCAPE);
  ASSERT_TRUE(shell_->RunFrame());
  EXPECT_EQ(Screens().Current(), Screens().options.Get());
  EXPECT_TRUE(Main().GameIsOn()) << "the flight is frozen, not ended";
}

// On every screen with a way out of its own (finish, rate, set-up, options, the location and track
// lists) Escape takes it, as a click on that button does; it never leads back into a finished
// flight, nor from a list into the options.
TEST_F(DesktopShellTest, EscapeTakesTheOwnWayOutOfEveryScreenThatHasOne) {
  struct Case {
    const char* name;
    std::function<void()> open;
    const char* shownAfter;
    bool gameOnAfter;
    // Counts new games from opening the screen to the frame after Escape; the flight begun before
    // it is not included.
    int newGames;
  };
  const Case cases[] = {
      {"finish: to the menu", [this] { Screens().Finish({.message = "Your time:\n00:40:00"}); }, "mainMenu", false, 0},
      {"rate: later", [this] { Screens().Rate(); }, "game", true, 1},
      {"rate feedback: skip",
       [this] {
         Screens().Rate();
         // A failed ASSERT in here leaves only the lambda, and the case carries on.
         ASSERT_TRUE(shell_->RunFrame());
         Tap(*Find<RateScreen>("rate").starBtn2);
         Tap(*Find<RateScreen>("rate").OkBtn);
         ASSERT_TRUE(Find<RateScreen>("rate").LowRateScreen->ShownSelf());
       },
       "game", true, 1},
      {"set-up wizard: cancel",
       [this] {
         Screens().Options();
         // Opened from the options, so cancelling leads there and the flight stays on.
         Screens().SelectInputController();
       },
       "options", true, 0},
      {"options: back", [this] { Screens().Options(); }, "game", true, 0},
      {"location list: back to the main menu",
       [this] {
         Main().OpenMainMenu();
         ASSERT_TRUE(shell_->RunFrame());
         Screens().SelectLocation();
       },
       "mainMenu", false, 0},
      {"track list: back to the location list",
       [this] {
         Main().OpenMainMenu();
         ASSERT_TRUE(shell_->RunFrame());
         Screens().SelectLocation();
         ASSERT_TRUE(shell_->RunFrame());
         Screens().SelectRacingTrack();
       },
       "selectLocation", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartFreeFlight();
    int newGames = 0;
    // Joined after StartFreeFlight, so that start is not counted.
    const platform::ListenerId id = Main().NewGameIsStart.Join([&] { ++newGames; });
    c.open();
    ASSERT_TRUE(shell_->RunFrame());  // the screen shown has started
    PushKey(SDLK_ESCAPE);
    ASSERT_TRUE(shell_->RunFrame());
    // The listener refers to this pass's newGames, so it must leave before the next pass.
    Main().NewGameIsStart.Leave(id);
    EXPECT_EQ(Current()->Name(), c.shownAfter);
    EXPECT_EQ(Main().GameIsOn(), c.gameOnAfter);
    EXPECT_EQ(newGames, c.newGames);
  }
}

TEST_F(DesktopShellTest, EscapeOnTheMainMenuQuits) {
  PushKey(SDLK_ESCAPE);
  // False from RunFrame is how the shell asks to end; the other tests assert true.
  EXPECT_FALSE(shell_->RunFrame());
}

TEST_F(DesktopShellTest, RRestartsAndMSwitchesTheFlightModeDuringAFlightOnly) {
  // Outside a flight the keys do nothing.
  PushKey(SDLK_r);
  PushKey(SDLK_m);
  ASSERT_TRUE(shell_->RunFrame());
  EXPECT_EQ(Screens().Current(), Screens().mainMenu.Get());
  EXPECT_FALSE(Main().GameIsOn());
  EXPECT_EQ(PlayerSettings::CurrentFlyMode(), FlyMode::ANG);

  StartFreeFlight();
  const platform::SceneObject& modeButton = *GetScene().Find("flymodeBtn");
  PushKey(SDLK_m);
  ASSERT_TRUE(shell_->RunFrame());
  EXPECT_EQ(PlayerSettings::CurrentFlyMode(), FlyMode::ACR) << "as the mode button does";
  EXPECT_EQ(modeButton.Get<platform::Button>()->Caption()->text, "ACR");
  // A second press switches back, leaving ANG as the mode the paused check below expects.
  PushKey(SDLK_m);
  ASSERT_TRUE(shell_->RunFrame());
  EXPECT_EQ(PlayerSettings::CurrentFlyMode(), FlyMode::ANG);

  // Flown away from the start, R puts the drone back at the start marker as a new game.
  int newGames = 0;
  Main().NewGameIsStart.Join([&newGames] { ++newGames; });
  // About 7.7 units from the start, far beyond the 0.1 allowed below, so the position check cannot
  // pass unless R moved the drone.
  PlaceAtRest(StartPoint() + platform::Vec3(5, 3, 5));
  PushKey(SDLK_r);
  ASSERT_TRUE(shell_->RunFrame());
  EXPECT_EQ(newGames, 1);
  EXPECT_EQ(Screens().Current(), Screens().game.Get());
  EXPECT_NEAR(glm::length(Drone().Object().Position() - StartPoint()), 0, 0.1f);

  // Paused on the options screen, neither key reaches the frozen flight.
  PushKey(SDLK_ESCAPE);
  ASSERT_TRUE(shell_->RunFrame());
  ASSERT_EQ(Screens().Current(), Screens().options.Get());
  PushKey(SDLK_r);
  PushKey(SDLK_m);
  ASSERT_TRUE(shell_->RunFrame());
  EXPECT_EQ(Screens().Current(), Screens().options.Get());
  // Still the one restart from before the pause.
  EXPECT_EQ(newGames, 1);
  EXPECT_EQ(PlayerSettings::CurrentFlyMode(), FlyMode::ANG);
  // Where the keys are listed.
  const std::string help = GetScene().Find("keyboardHelp")->Get<platform::Label>()->text;
  // Each text must stand word for word in the help label, so rewording the label means changing
  // this list.
  for (const char* listed : {"W / S throttle", "A / D yaw", "arrow keys", "R restart", "M flight mode"}) {
    EXPECT_NE(help.find(listed), std::string::npos) << listed << " in " << help;
  }
}

}  // namespace
