#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/room/room_client.h"
#include "net/room/room_server.h"
#include "platform/core/math.h"
#include "platform/scene/component.h"
#include "platform/scene/ref.h"

namespace platform {
class Label;
class Scene;
class SceneObject;
}  // namespace platform
class CircuitRace;

/// The game in a multiplayer room: joins (or hosts) a room, takes the room's race as the selected
/// track, starts it with the others from its own start position, sends the drone's pose about 30
/// times a second and every counted gate, lap and the finish, and draws the other drones with their
/// names above them. On the hub object; all its network work is done in its frame update with no
/// wait. When the room cannot be reached, refuses or is lost, the main menu's notice says why.
class RoomSession : public platform::Component {
 public:
  /// The session of the scene's game, or null.
  static RoomSession* Of(const platform::Scene& scene);

  // Keys of the preference store.
  static constexpr const char* kPilotNameKey = "PilotName";
  static constexpr const char* kAddressKey = "RoomAddress";
  static constexpr const char* kPortKey = "RoomPort";
  /// The rooms joined lately, newest first: a line each of address, room name and date, by tabs.
  static constexpr const char* kRecentKey = "RecentRooms";
  static constexpr std::size_t kRecentKept = 5;
  static constexpr int kDefaultPort = 7777;

  /// Builds another pilot's drone (set by the scene set-up): no body and no collider.
  std::function<platform::SceneObject&(platform::SceneObject& parent, int number)> remoteDroneTemplate;
  /// The screen the name labels and the standings are drawn on (the game screen), and the finish
  /// screen that shows the results table (scene set-up).
  platform::Ref<platform::SceneObject> gameScreen;
  platform::Ref<platform::Label> standings;
  platform::Ref<platform::Label> results;

  /// Starts joining the room at "ADDRESS:PORT" as `name`; the reason when it cannot even start.
  std::string Join(const std::string& address, const std::string& name);
  /// Opens a room in this game on `port` and joins it. With the address 127.0.0.1 (or localhost)
  /// only games on this machine can join; with any other the room listens on every address.
  std::string Host(const std::string& address, int port, const std::string& name);
  void SetReady(bool ready);
  /// Leaves the room (and closes the one this game hosts).
  void Leave();

  /// In a room, or joining one.
  bool InRoom() const { return client_ != nullptr; }
  const room::RoomClient* Client() const { return client_.get(); }
  /// The address to give to friends while this game hosts a room; empty otherwise.
  const std::string& HostedAddress() const { return hostedAddress_; }
  /// What the room is doing, for the multiplayer screen ("Race 2 starts in 3").
  std::string StatusText() const;
  /// The room's table as lines: place, name, state, laps, gap or time, ping.
  std::string TableText(bool withPing) const;
  /// A time as the finish screen shows it ("00:40:33").
  static std::string TimeText(float seconds);

  struct Remote {
    std::uint8_t id = 0;
    std::string name;
    platform::Ref<platform::SceneObject> model;
    platform::Ref<platform::Label> label;
    platform::Vec3 drawn{0, 0, 0};
  };
  /// The other drones drawn now.
  const std::vector<Remote>& Remotes() const { return remotes_; }

 protected:
  void OnStart() override;
  void OnFrame() override;
  void OnDestroy() override;

 private:
  /// By value: the reason is the client's, which goes here.
  void Closed(std::string reason);
  void FollowRoom();
  void StartMyRace();
  void PlaceAtSlot();
  void ReportRace(double now);
  void DrawRemotes(double now, double dt);
  void ClearRemotes();
  void ShowRoomScreen();
  void RememberRoom();
  bool FlyingMyRace() const;
  CircuitRace* Race() const;

  std::unique_ptr<room::RoomServer> server_;
  std::unique_ptr<room::RoomClient> client_;
  std::string hostedAddress_;
  std::chrono::steady_clock::time_point epoch_ = std::chrono::steady_clock::now();
  double lastFrame_ = 0;
  std::uint16_t startedRace_ = 0;
  std::uint8_t slot_ = 0;
  std::uint8_t restart_ = 0;
  std::size_t passesSent_ = 0;
  bool crashedSent_ = false;
  bool finishSent_ = false;
  bool remembered_ = false;
  room::Phase lastPhase_ = room::Phase::Lobby;
  double nextPose_ = 0;
  std::vector<Remote> remotes_;
  platform::Ref<platform::SceneObject> remoteRoot_;
};
