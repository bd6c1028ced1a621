/*
 * Checks that moving between screens hides what was shown, sets the time scale, raises the two
 * sound events and shows the target, in that order. The fixture builds a manager over nine logging
 * screens; these, and in some tests the event listeners, write to one shared log, so the order of
 * its entries is the order of the calls. Tests clear the log after their preparing navigation and
 * compare what the next call adds. The last two tests leave this fixture: one reads the values of
 * the game's screen components built alone, the other navigates in the whole game.
 */
#include "game/screen_controller.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/i_screen.h"
#include "game/main_controller.h"
#include "platform/scene/scene.h"
#include "platform/scene/time.h"
#include "screens/finish_screen.h"
#include "screens/game_screen.h"
#include "screens/main_menu_screen.h"
#include "screens/options_screen.h"
#include "screens/rate_screen.h"
#include "screens/select_controller_screen.h"
#include "screens/select_location_screen.h"
#include "screens/select_racing_track_screen.h"
#include "support/game_fixture.h"

namespace {

using platform::Ref;
using platform::Scene;
using platform::SceneObject;
using platform::Time;
using testing::ElementsAre;

/// A screen that notes what happens to it into a shared log, with contract values of the test's
/// choosing; it also stands for the finish screen and the set-up wizard.
class LogScreen : public BasicScreen, public IFinishScreen, public IControllerSetupScreen {
 public:
  // The log is held by reference, so it must outlive the screen; that also lets the const
  // TimeScale() below append to it.
  LogScreen(std::vector<std::string>& log, float timeScale, bool propSound, bool music)
      : BasicScreen(timeScale, propSound, music), log_(log) {}

  // Notes whether the screen is already shown when its scale is read, which is how the tests prove
  // that the read comes before the show.
  float TimeScale() const override {
    log_.push_back(fmt::format("{}.timeScale shown={}", Object().Name(), Object().ShownSelf()));
    return BasicScreen::TimeScale();
  }
  void SetFinish(const RaceFinish& finish) override {
    info_ = finish.message;
    log_.push_back(Object().Name() + ".info " + finish.message);
  }
  void SelectInputController() override { log_.push_back(Object().Name() + ".selectInputController"); }
  void StartAxesCalibration() override { log_.push_back(Object().Name() + ".startAxesCalibration"); }
  const std::string& Info() const { return info_; }

 protected:
  // Writes the text held at the moment of showing, so a text set later appears here only at the
  // next show.
  void OnShow() override { log_.push_back(fmt::format("{}.show info={}", Object().Name(), info_)); }
  void OnHide() override { log_.push_back(Object().Name() + ".hide"); }

 private:
  std::vector<std::string>& log_;
  std::string info_;
};

struct ScreenValues {
  const char* name;
  float timeScale;
  bool propSound;
  bool music;
};

// Every screen has values no other has, so a navigation that shows the wrong one is seen.
constexpr ScreenValues kScreens[] = {
    {"mainMenu", 1.0f, false, true},  {"selectLocation", 1.1f, false, false},
    {"selectRacingTrack", 1.2f, true, true}, {"options", 0.5f, true, false},
    {"game", 1.75f, true, false},      {"selectController", 0.0f, false, true},
    {"rate", 0.25f, false, false},     {"finish", 0.0f, true, true},
    {"multiplayer", 0.75f, false, true},
};

/// The manager on nine small screens of its own, all hidden at first, as the game builds them.
class ScreenControllerTest : public testing::Test {
 protected:
  // Fills the nine references and hides each screen, but leaves allScreens and the screens' link
  // to the manager alone; the first test checks that creation itself makes those.
  void SetUp() override {
    Scene::Batch batch(scene);
    SceneObject& hub = scene.Create("hub");
    manager = &hub.Add<ScreenController>();
    SceneObject& canvas = scene.Create("canvas");
    // Paired with kScreens by index, so both lists must keep the same order: entry 7 is the finish
    // screen in each, and a test below relies on that through screens[7].
    Ref<SceneObject>* fields[] = {&manager->mainMenu, &manager->selectLocation, &manager->selectRacingTrack,
                                  &manager->options,  &manager->game,           &manager->selectController,
                                  &manager->rate,     &manager->finish,         &manager->multiplayer};
    for (std::size_t i = 0; i < std::size(kScreens); ++i) {
      SceneObject& object = canvas.AddChild(kScreens[i].name);
      screens.push_back(&object.Add<LogScreen>(log, kScreens[i].timeScale, kScreens[i].propSound, kScreens[i].music));
      object.SetShown(false);
      *fields[i] = object;
    }
  }

  void JoinSoundEvents() {
    // The scale is read inside the listener, so the entry shows which value was in force when the
    // event was raised, not the one left at the end.
    manager->NeedPropSound.Join([this](bool on) { log.push_back(fmt::format("propSound {} scale={}", on, Time::Scale())); });
    manager->NeedBackGroundMusic.Join([this](bool on) { log.push_back(fmt::format("music {}", on)); });
  }

  /// The names of the screens shown now.
  std::vector<std::string> Shown() const {
    std::vector<std::string> names;
    for (const Ref<SceneObject>& screen : manager->allScreens) {
      // A reference can be empty once its object is destroyed, so it is tested before it is
      // followed.
      if (screen && screen->ShownSelf()) names.push_back(screen->Name());
    }
    return names;
  }

  std::vector<std::string> log;  // before the scene: its teardown still hides screens
  Scene scene{std::make_unique<platform::FixedFrameClock>()};
  ScreenController* manager = nullptr;
  // Pointers to components that belong to the scene. Once a test destroys a screen's object, its
  // entry here must not be used again.
  std::vector<LogScreen*> screens;
};

TEST_F(ScreenControllerTest, CreationConnectsEveryScreenInOrderHiddenOnesIncluded) {
  ASSERT_EQ(manager->allScreens.size(), 9u);
  for (std::size_t i = 0; i < screens.size(); ++i) {
    // Compares addresses, so the list must hold these very objects in the order of kScreens, not
    // merely nine entries.
    EXPECT_EQ(manager->allScreens[i].Get(), &screens[i]->Object()) << kScreens[i].name;
    EXPECT_EQ(screens[i]->GetScreenController(), manager) << kScreens[i].name;
    EXPECT_FALSE(screens[i]->Object().Shown()) << kScreens[i].name;
  }
  EXPECT_TRUE(log.empty()) << "connecting shows nothing";
}

TEST_F(ScreenControllerTest, EveryNavigationShowsItsScreenAloneWithThatScreensTimeScaleAndSounds) {
  // Ten navigations reach nine screens, because SelectInputController and AxesCalibration both
  // lead to selectController; hence the expected screen is named apart from the navigation.
  struct Case {
    const char* name;
    std::function<void(ScreenController&)> navigate;
    const char* shows;
  };
  const Case cases[] = {
      {"MainMenu", [](ScreenController& m) { m.MainMenu(); }, "mainMenu"},
      {"SelectLocation", [](ScreenController& m) { m.SelectLocation(); }, "selectLocation"},
      {"SelectRacingTrack", [](ScreenController& m) { m.SelectRacingTrack(); }, "selectRacingTrack"},
      {"Options", [](ScreenController& m) { m.Options(); }, "options"},
      {"Game", [](ScreenController& m) { m.Game(); }, "game"},
      {"Rate", [](ScreenController& m) { m.Rate(); }, "rate"},
      {"Finish", [](ScreenController& m) { m.Finish({.message = "done"}); }, "finish"},
      {"SelectInputController", [](ScreenController& m) { m.SelectInputController(); }, "selectController"},
      {"AxesCalibration", [](ScreenController& m) { m.AxesCalibration(); }, "selectController"},
      {"Multiplayer", [](ScreenController& m) { m.Multiplayer(); }, "multiplayer"},
  };
  std::vector<bool> propSound, music;
  manager->NeedPropSound.Join([&](bool on) { propSound.push_back(on); });
  manager->NeedBackGroundMusic.Join([&](bool on) { music.push_back(on); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScreenValues* values = nullptr;
    for (const ScreenValues& v : kScreens) {
      // One side becomes a std::string so that the characters are compared; comparing two const
      // char* would compare addresses.
      if (std::string(v.name) == c.shows) values = &v;
    }
    ASSERT_NE(values, nullptr);
    // No screen has a scale of 3, so a navigation that failed to set the scale cannot pass on a
    // value left by the case before.
    Time::SetScale(3);
    // Emptied for each case, so the one-element matches below also prove that each event was
    // raised exactly once by this navigation.
    propSound.clear();
    music.clear();

    c.navigate(*manager);

    EXPECT_THAT(Shown(), ElementsAre(c.shows));
    EXPECT_EQ(manager->Current(), scene.FindIncludingHidden(c.shows));
    EXPECT_EQ(Time::Scale(), values->timeScale);
    EXPECT_THAT(propSound, ElementsAre(values->propSound));
    EXPECT_THAT(music, ElementsAre(values->music));
  }
}

TEST_F(ScreenControllerTest, AChangeHidesEveryScreenThenReadsTheScaleThenRaisesBothSoundEventsThenShows) {
  // Gives the change a visible screen to hide. The listeners join after it, and the log is
  // emptied, so that the expected entries come from Game() alone.
  manager->MainMenu();
  JoinSoundEvents();
  log.clear();

  manager->Game();

  EXPECT_THAT(log, ElementsAre("mainMenu.hide", "game.timeScale shown=false", "propSound true scale=1.75",
                               "music false", "game.show info="));
}

TEST_F(ScreenControllerTest, ShowingTheVisibleScreenAgainHidesAndShowsItAgain) {
  manager->Rate();
  log.clear();
  manager->Rate();
  // No listener has joined in this test, so the sound events leave no entries between the scale
  // read and the show.
  EXPECT_THAT(log, ElementsAre("rate.hide", "rate.timeScale shown=false", "rate.show info="));
  EXPECT_THAT(Shown(), ElementsAre("rate"));
}

TEST_F(ScreenControllerTest, WithoutSoundListenersAChangeStillSetsTheScaleAndShows) {
  ASSERT_FALSE(manager->NeedPropSound.HasListeners());
  manager->SelectRacingTrack();
  EXPECT_THAT(Shown(), ElementsAre("selectRacingTrack"));
  EXPECT_EQ(Time::Scale(), 1.2f);
}

TEST_F(ScreenControllerTest, AMissingOrDestroyedScreenShowsNothingAndFreezesTime) {
  JoinSoundEvents();
  struct Case {
    const char* name;
    std::function<void()> lose;  // makes the rate screen's reference empty
  };
  // The order matters: the first case leaves the reference null, so the second looks the still
  // existing object up again before destroying it. The lookup must include hidden objects, as the
  // rate screen is not shown then.
  const Case cases[] = {
      {"unset reference", [this] { manager->rate = nullptr; }},
      {"destroyed object",
       [this] {
         manager->rate = scene.FindIncludingHidden("rate");
         scene.Destroy(*manager->rate);
         // Carries out the pending destruction now, so that the navigation below meets a reference
         // whose object is already gone.
         scene.FlushDestroys();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case from a visible screen with scale 1.75, so both the hiding and the drop to 0
    // are real changes.
    manager->Game();
    c.lose();
    log.clear();

    manager->Rate();

    EXPECT_THAT(log, ElementsAre("game.hide")) << "no event, nothing shown";
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(manager->Current(), nullptr);
    EXPECT_EQ(Time::Scale(), 0.0f);
  }
}

TEST_F(ScreenControllerTest, FinishShowsTheScreenFirstAndThenSetsItsText) {
  manager->Finish({.message = "Lap record!"});
  // The show entry has empty info because the text arrives after it. On the second visit the show
  // entry still carries "Lap record!" from the first, and the new empty text replaces it
  // afterwards.
  EXPECT_THAT(log, ElementsAre("finish.timeScale shown=false", "finish.show info=", "finish.info Lap record!"));

  manager->MainMenu();
  log.clear();
  manager->Finish({.message = ""});
  EXPECT_THAT(log, ElementsAre("mainMenu.hide", "finish.timeScale shown=false", "finish.show info=Lap record!",
                               "finish.info "));
  EXPECT_EQ(screens[7]->Info(), "") << "an empty text empties the finish screen's text";
}

TEST_F(ScreenControllerTest, TheWizardIsAskedForItsStepAfterItsScreenShows) {
  manager->SelectInputController();
  EXPECT_THAT(log, ElementsAre("selectController.timeScale shown=false", "selectController.show info=",
                               "selectController.selectInputController"));
  log.clear();
  // The wizard's screen is already visible here, yet it is hidden and shown again before the
  // calibration step is asked for.
  manager->AxesCalibration();
  EXPECT_THAT(log, ElementsAre("selectController.hide", "selectController.timeScale shown=false",
                               "selectController.show info=", "selectController.startAxesCalibration"));
}

// The game's own eight screen components declare the values the game relies on.
TEST(GameScreens, DeclareTheirTimeScaleAndSounds) {
  struct Case {
    const char* name;
    std::unique_ptr<IScreen> screen;
    float timeScale;
    bool propSound;
    bool music;
  };
  // The options screen's values depend on whether a game is running, so its row below, with scale
  // 1, holds only when no controller exists; the next test sees 0 during a flight.
  ASSERT_EQ(MainController::Instance(), nullptr);
  // The components are made without a scene object, so the loop calls nothing but the three value
  // getters.
  Case cases[] = {
      {"MainMenuScreen", std::make_unique<MainMenuScreen>(), 1, false, true},
      {"SelectLocationScreen", std::make_unique<SelectLocationScreen>(), 1, false, true},
      {"SelectRacingTrackScreen", std::make_unique<SelectRacingTrackScreen>(), 1, false, true},
      {"OptionsScreen with no game", std::make_unique<OptionsScreen>(), 1, false, true},
      {"GameScreen", std::make_unique<GameScreen>(), 1.75f, true, false},
      {"SelectControllerScreen", std::make_unique<SelectControllerScreen>(), 0, false, true},
      {"RateScreen", std::make_unique<RateScreen>(), 0, false, true},
      {"FinishScreen", std::make_unique<FinishScreen>(), 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.screen->TimeScale(), c.timeScale);
    EXPECT_EQ(c.screen->PropSoundActive(), c.propSound);
    EXPECT_EQ(c.screen->BackgroundMusicActive(), c.music);
  }
}

// In the whole game: the options screen freezes a game in progress and not the menus.
class GameScreensTest : public testsupport::GameFixture {};

TEST_F(GameScreensTest, TheOptionsScreenFreezesAGameAndNotTheMenus) {
  std::vector<std::string> sounds;
  Screens().NeedPropSound.Join([&](bool on) { sounds.push_back(fmt::format("propSound {}", on)); });
  Screens().NeedBackGroundMusic.Join([&](bool on) { sounds.push_back(fmt::format("music {}", on)); });

  Screens().Options();
  EXPECT_EQ(Time::Scale(), 1.0f);

  StartFreeFlight();
  EXPECT_EQ(Time::Scale(), 1.75f);
  Screens().Options();
  EXPECT_EQ(Time::Scale(), 0.0f);
  // With a scale of 0, frames go on but simulation steps must not: the count taken here has to be
  // unchanged after 30 frames.
  const std::uint64_t steps = GetScene().StepCount();
  Frames(30);
  EXPECT_EQ(GetScene().StepCount(), steps);

  Screens().Game();
  EXPECT_EQ(Time::Scale(), 1.75f);
  // Four navigations with two events each give eight entries, so starting the flight must raise
  // just one pair, that of the game screen.
  EXPECT_THAT(sounds, ElementsAre("propSound false", "music true",   // options on the menu
                                  "propSound true", "music false",   // the game
                                  "propSound false", "music true",   // options in the game
                                  "propSound true", "music false")); // back to the game
}

}  // namespace
