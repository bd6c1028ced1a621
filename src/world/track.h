#pragma once

#include <optional>
#include <string>

#include "game/position_and_rotation.h"
#include "platform/scene/component.h"
#include "platform/scene/event.h"
#include "world/race_finish.h"

class CircuitRace;
class MainController;

/// The common base of every track kind (circuit race, free flight, placeholder): its texts, its
/// best-time key, where the drone starts, showing and hiding its objects, and Finish / Lose.
class Track : public platform::Component {
 public:
  /// The track's number as text (scene set-up).
  std::string trackNumber;
  /// A pilot's own track's name (scene set-up, from its file); empty for a shipped track. A race
  /// or a free flight of a pilot is listed, and keeps its best time, under this name.
  std::string ownName;
  /// A practice run of a track being made (the editor's test flight): it keeps no best time, and
  /// so no best lap, ghost or leaderboard run, since the course flown may not be any course saved.
  bool practice = false;

  virtual bool IsPlug() const { return isPlug_; }
  virtual const std::string& TrackName() const { return trackName_; }
  virtual const std::string& TrackDescription() const { return trackDescription_; }
  virtual const std::string& TrackInfo() const { return trackInfo_; }
  virtual const std::string& Timer() const { return timer_; }
  virtual const std::string& RaceInfo() const { return raceInfo_; }
  virtual const std::string& FinishMessage() const { return finishMessage_; }
  /// What the finish screen shows once the track is completed.
  virtual RaceFinish FinishReport() const { return {FinishMessage(), {}, {}}; }
  /// This track as a circuit race, or null for every other kind.
  virtual CircuitRace* AsRace() { return nullptr; }
  const CircuitRace* AsRace() const { return const_cast<Track*>(this)->AsRace(); }
  /// Key of the best time in the preference store; set by Initialization. Each flight model keeps
  /// its own: the arcade one is the place and track, the realistic one adds "_realistic".
  const std::string& TrackInfoSaveName() const;

  /// Once, when the place collects its tracks: builds the key, hides the track and joins the
  /// new-game notification (which hides it again for every new game).
  virtual void Initialization();
  /// Shows the track for the game that is starting.
  virtual void StartThisTrack();
  /// The first StartPosition marker in the track's tree (shown or not).
  PositionAndRotation StartPosition() const;
  /// False when the track's tree holds no StartPosition marker.
  bool HasStartPosition() const;

  platform::Event<> Finish;
  platform::Event<> Lose;

 protected:
  virtual void SetIsPlug(bool value) { isPlug_ = value; }
  virtual void SetTrackName(const std::string& value) { trackName_ = value; }
  virtual void SetTrackDescription(const std::string& value) { trackDescription_ = value; }
  virtual void SetTrackInfo(const std::string& value) { trackInfo_ = value; }
  virtual void SetTimer(const std::string& value) { timer_ = value; }
  virtual void SetRaceInfo(const std::string& value) { raceInfo_ = value; }
  virtual void SetFinishMessage(const std::string& value) { finishMessage_ = value; }
  virtual void ShowTrackElements();
  virtual void HideTrackElements();
  MainController* Main() const;

  // Writable in place by kinds that rebuild them per frame without allocating.
  std::string& TimerText() { return timer_; }

 private:
  bool isPlug_ = false;
  std::string trackName_;
  std::string trackDescription_;
  std::string trackInfo_;
  std::string timer_;
  std::string raceInfo_;
  std::string trackInfoSaveName_;
  std::string realisticSaveName_;
  std::string finishMessage_;
};
