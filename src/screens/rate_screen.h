#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/i_screen.h"
#include "platform/core/math.h"
#include "platform/scene/ref.h"

namespace platform {
class Button;
class InputField;
}  // namespace platform

/// Asks the player to rate the game with one to five stars. Four or five open the game's store
/// page; fewer switch to a feedback panel. Every way out starts a new game; the flight is
/// frozen while it shows.
class RateScreen : public BasicScreen {
 public:
  RateScreen() : BasicScreen(0, false, true) {}

  // Scene set-up.
  /// The panel with the stars, OK and Later.
  platform::Ref<platform::SceneObject> MainScreen;
  /// Confirms the rating; usable only when a star is chosen.
  platform::Ref<platform::Button> OkBtn;
  platform::Ref<platform::Button> LaterBtn;
  /// The five stars; each carries an Image on its own object, coloured by the rating.
  platform::Ref<platform::Button> starBtn1, starBtn2, starBtn3, starBtn4, starBtn5;
  /// The feedback panel for one to three stars.
  platform::Ref<platform::SceneObject> LowRateScreen;
  platform::Ref<platform::InputField> inputField;
  /// Usable only while the feedback text is not empty.
  platform::Ref<platform::Button> SendBtn;
  platform::Ref<platform::Button> SkipBtn;

  /// Preference key under which an earlier version kept the feedback text sent. The text is the
  /// player's and is no longer stored, sent or logged; what is left under this key goes at
  /// start-up (ForgetStoredFeedback).
  static constexpr const char* kFeedbackKey = "RateFeedback";
  /// Removes a feedback text kept by an earlier version, saying so (not what it said).
  static void ForgetStoredFeedback();

  const platform::Color selectColor{1, 235 / 255.0f, 4 / 255.0f, 1};
  const platform::Color unselectedColor{220 / 255.0f, 220 / 255.0f, 150 / 255.0f, 1};

  /// The chosen number of stars, 0 for none.
  std::int32_t SelectedRate() const { return selectRate; }
  /// The game's store page, from the game's configuration.
  const std::string& LinkToMyGame() const { return linkToMyGame; }
  /// Later on the stars panel, Skip on the feedback panel: either way on to the new game.
  platform::Button* EscapeButton() const override;

 protected:
  void OnCreate() override;
  void OnShow() override;
  void OnStart() override;

 private:
  void SelectRate(std::int32_t rate);
  void PressOk();
  void PressLater();
  void PressSend();
  void PressSkip();

  std::int32_t selectRate = 0;
  /// Filled at the first start, star 1 first.
  std::vector<platform::Ref<platform::Button>> starsBtn;
  /// Empty while no store page address is configured: a good rating then opens nothing.
  std::string linkToMyGame;
  bool storePageMissingLogged = false;
};
