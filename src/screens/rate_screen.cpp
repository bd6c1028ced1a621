/*
 * Runs the rating dialogue: stars first, then either the store page or a feedback panel, and in
 * the end a new game. SelectRate holds the choice that PressOk acts on, and OnShow resets both
 * panels and the choice for each showing. Send, Skip, Later and a good rating all leave through
 * StartNewGame, while a low rating only switches panels.
 */
#include "screens/rate_screen.h"

#include <fmt/format.h>

#include "game/game_config.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "platform/io/analytics.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/core/local_clock.h"
#include "platform/core/log.h"
#include "platform/io/preferences.h"
#include "platform/scene/scene_object.h"
#include "platform/io/url_opener.h"
#include "settings/player_stats.h"

namespace {

// Every way out of the rate screen goes on to the new game.
void StartNewGame() {
  // Without a main controller no game is started and the press has no further effect.
  if (MainController* main = MainController::Required("the game controller, for the rate screen")) main->StartNewGame();
}

}  // namespace

void RateScreen::OnCreate() { linkToMyGame = GameConfig::StorePageAddress(); }

platform::Button* RateScreen::EscapeButton() const {
  return LowRateScreen && LowRateScreen->ShownSelf() ? SkipBtn.Get() : LaterBtn.Get();
}

// Starts again from the stars panel with no star chosen, so OK is unusable until a star is
// pressed.
void RateScreen::OnShow() {
  MainScreen->SetShown(true);
  LowRateScreen->SetShown(false);
  inputField->SetText("");
  // Also when the text was empty already and no change was reported.
  SendBtn->usable = !inputField->Text().empty();
  SelectRate(0);
}

void RateScreen::OnStart() {
  GetScreenController()->SetClickSound({OkBtn.Get(), LaterBtn.Get(), SendBtn.Get(), SkipBtn.Get(), starBtn1.Get(),
                                        starBtn2.Get(), starBtn3.Get(), starBtn4.Get(), starBtn5.Get()});
  // Star n sits at index n - 1, the order SelectRate relies on when it colours the first stars.
  const platform::Ref<platform::Button> stars[] = {starBtn1, starBtn2, starBtn3, starBtn4, starBtn5};
  for (std::int32_t n = 1; n <= 5; ++n) {
    stars[n - 1]->onClick.Join(this, [this, n] { SelectRate(n); });
    starsBtn.push_back(stars[n - 1]);
  }
  OkBtn->onClick.Join(this, &RateScreen::PressOk);
  LaterBtn->onClick.Join(this, &RateScreen::PressLater);
  SendBtn->onClick.Join(this, [this] {
    PressSend();
    // A second press cannot start another game; the button becomes usable again when text is
    // entered.
    SendBtn->usable = false;
  });
  SkipBtn->onClick.Join(this, &RateScreen::PressSkip);
  inputField->onValueChanged.Join(this, [this](const std::string& text) { SendBtn->usable = !text.empty(); });
}

// With a rate of 3 the stars at indexes 0 to 2 take the select colour and 3 and 4 the other; 0
// clears them all. Until OnStart has filled starsBtn there is nothing to colour.
void RateScreen::SelectRate(std::int32_t rate) {
  selectRate = rate;
  OkBtn->usable = rate > 0;
  for (std::size_t i = 0; i < starsBtn.size(); ++i) {
    if (auto* image = starsBtn[i]->Object().Get<platform::Image>()) {
      image->color = static_cast<std::int32_t>(i) < rate ? selectColor : unselectedColor;
    }
  }
}

// Four or five stars go to the store page and a new game, one to three to the feedback panel. An
// empty address is logged only once per screen object, and the new game starts all the same.
void RateScreen::PressOk() {
  if (selectRate > 3) {
    if (!linkToMyGame.empty()) {
      platform::UrlOpener::Open(linkToMyGame);
    } else if (!storePageMissingLogged) {
      platform::Log::Info("no store page to open: its address is not configured (the \"{}\" setting)",
                          GameConfig::kStorePageAddressKey);
      storePageMissingLogged = true;
    }
    StartNewGame();
  } else {
    MainScreen->SetShown(false);
    LowRateScreen->SetShown(true);
  }
  // Both branches reach this, so a low rating is recorded before the feedback is sent or skipped.
  // Four stars give the event "Set_rate_4".
  platform::Analytics::LogEvent(fmt::format("Set_rate_{0}", selectRate), "rate", 0);
  PlayerStats::SetRateScreenAlreadyShown(1);
}

// Leaves the already-shown flag alone and moves the first opening date to now instead.
void RateScreen::PressLater() {
  PlayerStats::SetFirstOpeningDate(platform::LocalClock::Now());
  StartNewGame();
}

void RateScreen::PressSend() {
  // The player's words stay theirs: the text is not stored, sent or logged.
  StartNewGame();
}

void RateScreen::ForgetStoredFeedback() {
  platform::Preferences& store = platform::Preferences::Current();
  // Nothing is deleted or logged when no text is left, so calling this again is harmless.
  if (!store.HasKey(kFeedbackKey)) return;
  store.DeleteKey(kFeedbackKey);
  platform::Log::Info("removed the rate screen's feedback text that an earlier version kept (\"{}\"): it is not stored",
                      kFeedbackKey);
}

void RateScreen::PressSkip() { StartNewGame(); }
