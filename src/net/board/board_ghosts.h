#pragma once

#include <array>
#include <optional>
#include <string>

#include "net/board/board_client.h"
#include "platform/core/math.h"
#include "platform/scene/component.h"
#include "platform/scene/ref.h"
#include "platform/scene/routine.h"

namespace platform {
class Label;
class SceneObject;
}  // namespace platform
class CircuitRace;

namespace board {

/// The ghosts of other pilots' runs from the leaderboard ("Race the leader", "Race the pilot just
/// ahead"): each flies its run in step with the race timer beside the own best ghost, as the own
/// one does, see-through in a colour of its own, with the pilot's name above it. The board client
/// fetches them in the background; a ghost that comes during the race joins it where the timer
/// is. Nothing shows with no leaderboard address, for a ghost not had (the board away, a broken
/// ghost) and outside a circuit race. The options are read at each start of a flight.
class BoardGhosts : public platform::Component {
 public:
  using Role = BoardClient::BoardGhost::Role;

  /// One ghost's look and name, set up by the scene (hidden until it flies).
  struct Slot {
    Role role = Role::Leader;
    platform::Ref<platform::SceneObject> model;
    platform::Ref<platform::Label> name;
    /// The run it flies in this race, once had.
    std::optional<BoardClient::BoardGhost> run;
    /// The race timer the model is posed at.
    double timer = 0;
  };

  /// Leader first, then the pilot just ahead.
  std::array<Slot, 2> slots;

  const std::array<Slot, 2>& Slots() const { return slots; }
  /// The slot's model is shown.
  static bool Flying(const Slot& slot);

 protected:
  void OnStart() override;
  void OnShow() override;

 private:
  void Arm();
  void Disarm();
  /// Takes the ghosts the client has by now and poses every one at the race timer's reading.
  void Follow();
  void Hide(Slot& slot);
  platform::Routine FollowEveryFrame();

  platform::Ref<CircuitRace> race_;
  /// What the start of the flight asked for.
  bool wantLeader_ = false, wantAhead_ = false;
  /// The client's count of ended reads when its boards were last looked at for a ghost.
  std::optional<unsigned> lookedAt_;
  bool started_ = false;
  bool saidNoAddress_ = false;
};

}  // namespace board
