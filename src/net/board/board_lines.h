#pragma once

#include "platform/scene/component.h"
#include "platform/scene/ref.h"

namespace platform {
class Button;
class InputField;
class Label;
}  // namespace platform

namespace board {

/// A leaderboard line of a screen, for the selected track: on the finish screen the rank the run
/// reached ("checking..." until the server answers), on the track list the world best and the
/// pilot's rank. Hidden while no leaderboard address is set. On the screen's object, so it runs
/// while the line is hidden.
class BoardLine : public platform::Component {
 public:
  enum class Where { Finish, TrackList };
  Where where = Where::Finish;
  platform::Ref<platform::Label> label;

 protected:
  void OnShow() override;
  void OnFrame() override;
};

/// The "Leaderboard" address and "Pilot name" fields of the options, kept in the preference store
/// as they are typed, and the switches "Race the leader" and "Race the pilot just ahead" (their
/// captions say which way each is: "Race the leader: on").
class BoardOptions : public platform::Component {
 public:
  platform::Ref<platform::InputField> address;
  platform::Ref<platform::InputField> pilot;
  platform::Ref<platform::Button> raceLeader;
  platform::Ref<platform::Button> raceAhead;

 protected:
  void OnStart() override;
  void OnShow() override;

 private:
  void ShowSwitches();
};

}  // namespace board
