/*
 * Shows what the leaderboard client knows of the current race on a label, and ties the leaderboard
 * options to the preference store. The line never waits for an answer: it asks the client for a
 * refresh and draws whatever the client holds in that frame, so a result appears in some later
 * frame. The options write each change through at once and are filled again from the stored values
 * whenever their screen is shown.
 */
#include "net/board/board_lines.h"

#include <fmt/format.h>

#include "app/utf8_text.h"
#include "game/main_controller.h"
#include "net/board/board_client.h"
#include "platform/io/preferences.h"
#include "platform/scene/scene_object.h"
#include "platform/ui/button.h"
#include "platform/ui/input_field.h"
#include "platform/ui/label.h"
#include "world/circuit_race.h"

namespace board {

namespace {

// Splits the time by 6000 hundredths a minute: 7543 gives 1 minute, 75 % 60 = 15 seconds and 43
// hundredths, "01:15:43".
std::string TimeText(std::int64_t hundredths) {
  return fmt::format("{:02}:{:02}:{:02}", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
}

std::string RankText(const BoardClient::TrackBoard& known) {
  return known.rank ? fmt::format("World rank: {}", *known.rank) : std::string("World rank: none yet");
}

std::string WorldBestText(const BoardClient::TrackBoard& known) {
  if (!known.worldBest) return "World best: none yet";
  return fmt::format("World best: {} {}", TimeText(*known.worldBest), app::utf8::Shortened(known.leader, 24));
}

}  // namespace

// For a finish line this is the one request it makes itself; a track list line asks again in
// OnFrame.
void BoardLine::OnShow() {
  const MainController* main = MainController::Instance();
  BoardClient* client = BoardClient::Current();
  const CircuitRace* race = main ? main->CurrentRace() : nullptr;
  if (client && race && !race->practice) client->Refresh(race->TrackInfoSaveName());
}

void BoardLine::OnFrame() {
  platform::Label* line = label.Get();
  if (!line) return;
  const MainController* main = MainController::Instance();
  BoardClient* client = BoardClient::Current();
  // Only circuit races have times on the board.
  const CircuitRace* track = main ? main->CurrentRace() : nullptr;
  // A practice run (the editor's test flight) is on no board.
  const bool shown = client && track && !track->practice && !BoardClient::Address().empty();
  // Decided anew in every frame, so a race chosen or an address cleared while the screen is open
  // shows or hides the line without reopening it.
  if (line->Object().Shown() != shown) line->Object().SetShown(shown);
  if (!shown) return;
  const std::string key = track->TrackInfoSaveName();
  // The selected track can change while the list stays open, hence a request per frame; the client
  // holds back those that come too soon for the same track.
  if (where == Where::TrackList) client->Refresh(key);
  const BoardClient::TrackBoard known = client->For(key);
  std::string text;
  if (where == Where::Finish) {
    // Must be tested first: a rank or refusal still held while a run is being checked may belong
    // to an earlier run.
    if (known.checking) {
      text = "World rank: checking...";
    } else if (!known.refused.empty()) {
      text = "Not ranked: " + app::utf8::Shortened(known.refused, 60);
    } else {
      text = RankText(known);
      if (known.worldBest) text += "   " + WorldBestText(known);
    }
  } else {
    text = WorldBestText(known) + "\n" + (known.rank ? fmt::format("Your rank: {}", *known.rank) : "Your rank: none yet");
  }
  if (line->text != text) line->text = text;
}

void BoardOptions::OnStart() {
  if (platform::InputField* field = address.Get()) {
    field->onValueChanged.Join(this, [](const std::string& text) {
      platform::Preferences::Current().SetString(BoardClient::kAddressKey, text);
    });
  }
  if (platform::InputField* field = pilot.Get()) {
    field->onValueChanged.Join(this, [](const std::string& text) {
      platform::Preferences::Current().SetString(BoardClient::kPilotKey, text);
    });
  }
  if (platform::Button* button = raceLeader.Get()) {
    button->onClick.Join(this, [this] {
      // Flips the stored option, not the caption, and then rebuilds the captions, so the text
      // cannot drift from the setting.
      BoardClient::SetRaceLeader(!BoardClient::RaceLeader());
      ShowSwitches();
    });
  }
  if (platform::Button* button = raceAhead.Get()) {
    button->onClick.Join(this, [this] {
      BoardClient::SetRaceAhead(!BoardClient::RaceAhead());
      ShowSwitches();
    });
  }
  // The first fill, done after the handlers are joined. Repeating it does no more than load the
  // stored values again.
  OnShow();
}

void BoardOptions::ShowSwitches() {
  const struct {
    platform::Button* button;
    const char* option;
    bool on;
  } switches[] = {{raceLeader.Get(), "Race the leader", BoardClient::RaceLeader()},
                  {raceAhead.Get(), "Race the pilot just ahead", BoardClient::RaceAhead()}};
  for (const auto& s : switches) {
    // A button left unset by the scene, or one without a caption, is passed over.
    platform::Label* caption = s.button ? s.button->Caption() : nullptr;
    if (caption) caption->text = fmt::format("{}: {}", s.option, s.on ? "on" : "off");
  }
}

void BoardOptions::OnShow() {
  platform::Preferences& store = platform::Preferences::Current();
  if (platform::InputField* field = address.Get()) field->SetText(store.GetString(BoardClient::kAddressKey));
  if (platform::InputField* field = pilot.Get()) field->SetText(store.GetString(BoardClient::kPilotKey));
  ShowSwitches();
}

}  // namespace board
