#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <set>
#include <thread>
#include <vector>

#include "replay/ghost_store.h"

struct RaceRecording;
namespace httplib {
class Client;
}

namespace board {

/// The game's side of the leaderboard: sends a new best time's run in the background, keeps the
/// runs it could not send (in a folder beside the preference store) and sends them at the next
/// start, and fetches the world best and the pilot's rank of a track. All network work is on a
/// thread of its own: no frame ever waits for it. Its settings are the "Leaderboard" address
/// (empty: nothing is sent and the leaderboard lines are hidden) and the "Pilot name"; the
/// pilot's secret is made on first use and kept in the preference store.
///
/// Call its members from the game's thread; there is one at a time (Current()).
class BoardClient {
 public:
  static constexpr const char* kAddressKey = "LeaderboardAddress";
  static constexpr const char* kPilotKey = "PilotName";
  static constexpr const char* kSecretKey = "PilotSecret";
  /// "Race the leader" and "Race the pilot just ahead": 1 or 0, off by default.
  static constexpr const char* kRaceLeaderKey = "RaceLeader";
  static constexpr const char* kRaceAheadKey = "RacePilotAhead";

  /// Another pilot's run on the board, whose ghost flies beside the own best ghost.
  struct BoardGhost {
    enum class Role { Leader, Ahead };
    Role role = Role::Leader;
    std::int64_t run = 0;
    std::string pilot;
    std::int64_t rank = 0;
    std::int64_t hundredths = 0;
    /// Its path; null when it could not be had (the board away, a ghost the game cannot read).
    std::shared_ptr<const GhostStore::Ghost> ghost;
    /// Read from the copy kept in the data folder: the board could not be reached.
    bool kept = false;
  };

  /// What is known of a track's leaderboard.
  struct TrackBoard {
    /// A run of this track is being sent or checked.
    bool checking = false;
    /// The pilot's rank (1 = best), once known.
    std::optional<std::int64_t> rank;
    /// The best time on the board, in hundredths, and whose it is.
    std::optional<std::int64_t> worldBest;
    std::string leader;
    /// Why the last run sent was refused, if it was.
    std::string refused;
    /// The ghosts of other pilots asked for ("Race the leader", "Race the pilot just ahead"):
    /// the leader's first. Empty while none is asked for or none is on the board.
    std::vector<BoardGhost> ghosts;
  };

  /// `placeFolder` is the folder the game's places were read from (their digests go with a run).
  explicit BoardClient(std::filesystem::path placeFolder);
  ~BoardClient();
  BoardClient(const BoardClient&) = delete;
  BoardClient& operator=(const BoardClient&) = delete;

  /// The client of this game, if any.
  static BoardClient* Current() { return current_; }

  /// The address set in the options (empty: the leaderboard is off).
  static std::string Address();
  /// Sends the runs kept from before, when an address is set.
  void SendKept();
  /// A race just ended: a finished one that beat the best time before it is sent.
  void RaceEnded(const RaceRecording& race);
  /// Asks for the track's world best and the pilot's rank (at most every few seconds per track).
  void Refresh(const std::string& trackKey);
  TrackBoard For(const std::string& trackKey) const;
  /// Counts the track reads that have ended, so a caller waiting for a ghost looks at `For`
  /// only when something new may be there (it copies the board under the lock).
  unsigned ReadsDone() const { return readsDone_.load(std::memory_order_acquire); }
  /// Runs sent or waiting to be sent that have no answer yet.
  int Pending() const;
  /// Runs kept to send at the next start.
  int Kept() const;
  /// Reads of a track's board (and its ghosts) asked for and not yet answered.
  int Reading() const;

  /// The options "Race the leader" and "Race the pilot just ahead".
  static bool RaceLeader();
  static void SetRaceLeader(bool on);
  static bool RaceAhead();
  static void SetRaceAhead(bool on);
  static const char* RoleName(BoardGhost::Role role);  // "leader", "ahead"

  /// The secret, made and stored on first use.
  static std::string Secret();

 private:
  struct Job {
    enum class Kind { Upload, Refresh } kind = Kind::Upload;
    std::string address;
    std::string track;
    std::string pilot;
    std::string body;
    /// The kept file of an upload, if it has one.
    std::filesystem::path file;
    int attempts = 0;
    /// A read also fetches these ghosts.
    bool leaderGhost = false;
    bool aheadGhost = false;
  };

  void Work();
  void Upload(Job& job);
  void Fetch(const Job& job);
  void Queue(Job job);
  /// A client for the address, which the destructor stops while it works; Disconnect before it goes.
  std::unique_ptr<httplib::Client> Connect(const std::string& address);
  void Disconnect();
  std::optional<std::filesystem::path> Outbox() const;
  /// The log line for a board that cannot be reached, once a session.
  void NoteUnreachable(const std::string& address, const std::string& why);
  /// The ghost of a run on the board: from memory, else downloaded (and kept in the data folder).
  /// Null when it cannot be had; a ghost the game cannot read is said once and not asked again.
  std::shared_ptr<const GhostStore::Ghost> GhostOfRun(httplib::Client& client, const Job& job, const BoardGhost& ghost);
  /// The board cannot be reached: the ghosts kept from an earlier session fly, if there are any.
  std::vector<BoardGhost> KeptGhosts(const Job& job) const;
  void KeepGhost(const Job& job, const BoardGhost& ghost);
  std::optional<std::filesystem::path> GhostFile(const std::string& track, BoardGhost::Role role) const;

  static inline BoardClient* current_ = nullptr;

  std::filesystem::path placeFolder_;
  std::optional<std::filesystem::path> outbox_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  int pending_ = 0;
  int kept_ = 0;
  bool saidUnreachable_ = false;
  int reading_ = 0;
  std::atomic<unsigned> readsDone_{0};
  /// Ghosts by run (a kept run never changes), and the runs whose ghost cannot be used.
  std::map<std::int64_t, std::shared_ptr<const GhostStore::Ghost>> ghostsByRun_;
  std::set<std::int64_t> brokenGhosts_;
  /// The runs whose ghost was cut off on the way, as said in the log.
  std::set<std::int64_t> saidCutGhosts_;
  /// The run last written to each kept ghost file.
  std::map<std::filesystem::path, std::int64_t> keptGhostRuns_;
  bool saidGhostsUnreachable_ = false;
  std::optional<std::filesystem::path> ghostFolder_;
  std::map<std::string, TrackBoard> boards_;
  std::map<std::string, std::chrono::steady_clock::time_point> refreshed_;
  std::uint64_t nextFile_ = 0;
  /// The request under way, stopped when the game quits (its run stays kept).
  httplib::Client* active_ = nullptr;
  std::thread worker_;
};

}  // namespace board
