#include "net/board/board_ghosts.h"

#include <fmt/format.h>

#include "app/utf8_text.h"
#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "platform/core/log.h"
#include "platform/scene/camera.h"
#include "platform/scene/scene_object.h"
#include "platform/ui/label.h"
#include "world/circuit_race.h"

namespace board {

namespace {

// The name floats this far above the ghost, clear of its propellers.
constexpr float kNameHeight = 0.6f;

}  // namespace

bool BoardGhosts::Flying(const Slot& slot) { return slot.model && slot.model->ShownSelf(); }

void BoardGhosts::OnStart() {
  MainController* main = MainController::Required("the game controller, for the leaderboard's ghosts");
  if (!main) return;
  main->NewGameIsStart.Join(this, &BoardGhosts::Arm);
  main->ChangedGameState.Join(this, [this](bool on) {
    if (!on) Disarm();
  });
  started_ = true;
  for (Slot& slot : slots) Hide(slot);
  StartRoutine(FollowEveryFrame());
}

void BoardGhosts::OnShow() {
  if (started_) StartRoutine(FollowEveryFrame());
}

void BoardGhosts::Arm() {
  Disarm();
  const MainController* main = MainController::Instance();
  BoardClient* client = BoardClient::Current();
  race_ = main ? main->CurrentRace() : nullptr;
  if (!race_ || !client) return;
  const bool leader = BoardClient::RaceLeader(), ahead = BoardClient::RaceAhead();
  if (!leader && !ahead) return;
  if (BoardClient::Address().empty()) {
    if (!saidNoAddress_) {
      platform::Log::Info("\"Race the leader\" or \"Race the pilot just ahead\" is on, but no leaderboard address is "
                          "set: no other pilot's ghost flies");
    }
    saidNoAddress_ = true;
    return;
  }
  wantLeader_ = leader;
  wantAhead_ = ahead;
  // Asked for on the track list already; again here for a flight started some other way (the
  // client asks a board no more than every few seconds).
  client->Refresh(race_->TrackInfoSaveName());
}

void BoardGhosts::Disarm() {
  race_ = nullptr;
  lookedAt_.reset();
  wantLeader_ = wantAhead_ = false;
  for (Slot& slot : slots) {
    slot.run.reset();
    Hide(slot);
  }
}

void BoardGhosts::Hide(Slot& slot) {
  if (slot.model && slot.model->ShownSelf()) slot.model->SetShown(false);
  if (slot.name && slot.name->Object().ShownSelf()) slot.name->Object().SetShown(false);
}

void BoardGhosts::Follow() {
  const CircuitRace* race = race_.Get();
  BoardClient* client = BoardClient::Current();
  const MainController* main = MainController::Instance();
  if (!race || !client || !main || !main->GameIsOn()) {
    for (Slot& slot : slots) Hide(slot);
    return;
  }
  auto wanted = [&](const Slot& slot) { return slot.role == Role::Leader ? wantLeader_ : wantAhead_; };
  bool missing = false;
  for (const Slot& slot : slots) missing = missing || (wanted(slot) && !slot.run);
  // Looked for again only once a read has ended since: most frames nothing new has come.
  const unsigned reads = client->ReadsDone();
  if (missing && lookedAt_ != reads) {
    lookedAt_ = reads;
    // Once had, a ghost flies to the end of the race, whatever the board says meanwhile.
    const BoardClient::TrackBoard known = client->For(race->TrackInfoSaveName());
    for (const BoardClient::BoardGhost& ghost : known.ghosts) {
      for (Slot& slot : slots) {
        if (slot.role != ghost.role || slot.run || !wanted(slot) || !ghost.ghost) continue;
        slot.run = ghost;
        if (platform::Label* name = slot.name.Get()) {
          name->text = fmt::format("{} #{}", app::utf8::Shortened(ghost.pilot, 24), ghost.rank);
        }
      }
    }
  }
  const platform::Camera* camera = main->GetQuadrocopter() ? main->GetQuadrocopter()->GetCurrentCamera() : nullptr;
  const double timer = race->MyTimer();
  for (Slot& slot : slots) {
    platform::SceneObject* model = slot.model.Get();
    // Before the timer starts the ghost waits at its first gate; past the end of its run it goes.
    if (!model || !slot.run || timer > slot.run->ghost->path.Duration()) {
      Hide(slot);
      continue;
    }
    const FlightPath::Pose pose = slot.run->ghost->path.At(timer);
    slot.timer = timer;
    model->SetPosition(pose.position);
    model->SetRotation(pose.rotation);
    if (!model->ShownSelf()) model->SetShown(true);
    platform::Label* name = slot.name.Get();
    if (!name) continue;
    const platform::Vec3 above = pose.position + platform::Vec3(0, kNameHeight, 0);
    const bool inFront = camera && glm::dot(above - camera->Position(), camera->Forward()) > 0.1f;
    if (inFront) {
      const platform::Vec3 screen = camera->WorldToScreenPoint(above);
      name->SetScreenPosition({screen.x, screen.y});
    }
    if (name->Object().ShownSelf() != inFront) name->Object().SetShown(inFront);
  }
}

platform::Routine BoardGhosts::FollowEveryFrame() {
  for (;;) {
    // After every frame update: the race timer has moved on for this frame.
    co_await platform::EndOfFrame{};
    Follow();
  }
}

}  // namespace board
