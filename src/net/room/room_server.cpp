/*
 * Runs one room: lets pilots in, checks what they report, moves the race through its phases and
 * tells the games about it. Service drives everything and is called again and again with a clock
 * in seconds. It first turns the link's events into changes of guests and pilots, then Advance
 * decides on the phase, and SendPoses and SendState send out the result. A connection starts as a
 * guest and becomes a pilot through its hello. Handlers that change the table set dirty_ instead
 * of sending, and SendState gathers such changes, ranks the pilots and broadcasts.
 */
#include "net/room/room_server.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace room {
namespace {

/// A race time as the finish screen shows it: minutes, seconds and hundredths, truncated.
std::string TimeText(double seconds) {
  // The small addition keeps a product that lands a hair under a whole hundredth from losing it.
  // 83.45 s gives 8345, shown as 01:23:45; anything above 5999.99 s shows as 99:59:99.
  const int hundredths = static_cast<int>(std::clamp(seconds, 0.0, 5999.99) * 100.0 + 1e-6);
  return fmt::format("{:02}:{:02}:{:02}", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
}

// Compares the first `count` laps to within a millisecond. Callers pass the number already known,
// so a report may add laps but not change earlier ones.
bool SameLaps(const std::vector<float>& a, const std::vector<float>& b, std::size_t count) {
  if (a.size() < count || b.size() < count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (std::abs(a[i] - b[i]) > 0.001f) return false;
  }
  return true;
}

}  // namespace

// A connection whose hello has not been accepted yet. `host` is its address without the port, for
// counting connections from one place.
struct RoomServer::Guest {
  PeerId peer = 0;
  double since = 0;
  std::string host;
};

// One line of the table, which outlives its connection: when the peer goes, the name and result
// stay, and a hello with the same name takes the line over. Each is held by a unique_ptr, so a
// Pilot pointer stays good while others are added.
struct RoomServer::Pilot {
  std::uint8_t id = 0;
  PeerId peer = 0;  // 0 once gone
  std::string name;
  std::string address;
  PilotState state = PilotState::Lobby;
  // Kept apart from `state`, because a pilot can be finished or crashed in this race and already
  // ready for the next.
  bool readyForNext = false;
  bool inRace = false;
  std::uint8_t slot = 0;
  // The race as the pilot reports it.
  std::uint8_t restart = 0;
  std::uint16_t passes = 0;
  std::uint8_t gate = 0;
  // One entry for each counted pass, by the pilot's own race timer. It grows together with
  // passArrivals, so the same index means the same pass in both.
  std::vector<float> passTimes;
  // When each pass reached the room, by its clock: the standings compare pilots by these, since
  // each pilot's race timer starts at its own first gate.
  std::vector<double> passArrivals;
  std::vector<float> laps;
  float finishTime = -1;
  bool hasPose = false;
  // Set by a new pose and cleared once SendPoses has picked it up, so no pose goes out twice.
  bool poseFresh = false;
  Pose pose;
  // The flood limit.
  double tokens = 0;
  double tokensAt = 0;
  bool loggedFlood = false;
  bool loggedBad = false;
  std::uint64_t dropped = 0;
  std::uint8_t place = 0;
  float gap = -1;

  bool Gone() const { return state == PilotState::Left || state == PilotState::Lost; }
  // Forgets what was flown, but leaves slot, inRace, state and readyForNext alone, since it also
  // runs in the middle of a race when a pilot restarts.
  void ResetRace() {
    restart = 0;
    passes = 0;
    gate = 0;
    passTimes.clear();
    passArrivals.clear();
    laps.clear();
    finishTime = -1;
    hasPose = poseFresh = false;
    place = 0;
    gap = -1;
  }
};

RoomServer::RoomServer(std::unique_ptr<RoomLink> link, RoomSettings settings, LogSink log)
    : link_(std::move(link)), settings_(std::move(settings)), log_(std::move(log)) {
  state_.place = settings_.course.place;
  state_.track = settings_.course.track;
  state_.race = 1;
  events_.reserve(kEventsPerService);
}

// Defined here because destroying the pilots needs the full definition of Pilot above.
RoomServer::~RoomServer() = default;

void RoomServer::Log(const std::string& line) const {
  if (log_) log_(line);
}

// Counts live connections; gone pilots still in the table have peer 0 and are left out.
std::size_t RoomServer::Connected() const {
  return static_cast<std::size_t>(std::count_if(pilots_.begin(), pilots_.end(), [](const auto& p) { return p->peer != 0; }));
}

// Expects the number of a real connection: 0 would match a pilot who is gone.
RoomServer::Pilot* RoomServer::PilotOn(PeerId peer) {
  for (auto& p : pilots_) {
    if (p->peer == peer) return p.get();
  }
  return nullptr;
}

// Finds gone pilots too, which is how someone who joins again gets the old line back. Names are
// compared byte by byte, so upper and lower case differ.
RoomServer::Pilot* RoomServer::PilotNamed(const std::string& name) {
  for (auto& p : pilots_) {
    if (p->name == name) return p.get();
  }
  return nullptr;
}

// A pilot entered at the countdown counts as in the race until the results are over, whether
// finished, crashed or gone.
bool RoomServer::InRace(const Pilot& pilot) const {
  return pilot.inRace && (state_.phase == Phase::Countdown || state_.phase == Phase::Racing || state_.phase == Phase::Results);
}

void RoomServer::Service(double now) {
  // Set before the events are handled, because OnProgress stamps the passes with it.
  lastNow_ = now;
  events_.clear();
  link_->Poll(events_, kEventsPerService);
  for (const LinkEvent& event : events_) {
    switch (event.kind) {
      case LinkEvent::Kind::Connected:
        OnConnected(event.peer, now);
        break;
      case LinkEvent::Kind::Disconnected:
        OnDisconnected(event.peer, event.orderly);
        break;
      case LinkEvent::Kind::Received:
        OnReceived(event.peer, event.bytes, now);
        break;
    }
  }
  // A connection that never says who it is holds a place for nothing.
  std::erase_if(guests_, [&](const Guest& guest) {
    if (now - guest.since < settings_.helloWaitSeconds) return false;
    Log(fmt::format("{} said nothing within {} s: closed", link_->Describe(guest.peer), settings_.helloWaitSeconds));
    link_->Disconnect(guest.peer);
    return true;
  });
  // The order matters: the phase is settled after the messages are in and before anything is sent,
  // so a start or an end reaches the games in the same call.
  Advance(now);
  SendPoses(now);
  SendState(now);
}

void RoomServer::OnConnected(PeerId peer, double now) {
  // One address may open only a few connections that have not said who they are: a flood of
  // connections from it is turned away at the door.
  const std::string address = link_->Describe(peer);
  // Cuts at the last colon, so an address with colons of its own loses just the port. Without a
  // colon, rfind gives npos and the whole text is kept.
  const std::string host = address.substr(0, address.rfind(':'));
  const auto waiting = std::count_if(guests_.begin(), guests_.end(), [&](const Guest& g) { return g.host == host; });
  // The new connection is not in the count yet, so exactly kGuestsPerAddress may wait together.
  // Pilots are no longer guests and do not count, so many players can share an address.
  if (waiting >= static_cast<std::ptrdiff_t>(kGuestsPerAddress)) {
    ++dropped_;
    // insert reports true the first time a host is added, which limits the log to one line for
    // each host.
    if (floodedHosts_.insert(host).second) {
      Log(fmt::format("{} opens more than {} connections at once: the excess is closed", host, kGuestsPerAddress));
    }
    link_->Disconnect(peer);
    return;
  }
  guests_.push_back({peer, now, host});
}

void RoomServer::OnDisconnected(PeerId peer, bool orderly) {
  std::erase_if(guests_, [&](const Guest& g) { return g.peer == peer; });
  Pilot* pilot = PilotOn(peer);
  // Nothing to do for a guest, or for a pilot whose peer was already cleared by a Leave or a
  // refusal.
  if (!pilot) return;
  pilot->peer = 0;
  // The finish time is not touched, so a pilot who goes after finishing keeps the rank it earned.
  if (pilot->state != PilotState::Left) {
    // A game that closes says so; one that falls silent (killed, or its network gone) is lost.
    pilot->state = orderly ? PilotState::Left : PilotState::Lost;
    Log(fmt::format("{} {}{}", pilot->name, orderly ? "left" : "lost the connection",
                    pilot->dropped ? fmt::format(" ({} messages dropped)", pilot->dropped) : std::string()));
  }
  dirty_ = true;
}

// Sends the reason before closing, as there is no one to tell afterwards. It removes the guest, so
// an iterator to it is dead after this call, and it leaves a pilot's line alone: a caller refusing
// a pilot has to clear that itself.
void RoomServer::Refuse(PeerId peer, const std::string& reason) {
  const std::vector<std::uint8_t> bytes = Encode(Refused{reason});
  link_->Send(peer, bytes, true);
  link_->Disconnect(peer);
  std::erase_if(guests_, [&](const Guest& g) { return g.peer == peer; });
}

// Counts a message that is ignored without closing the connection. `pilot` is null before the
// hello; then the line names the address.
void RoomServer::Drop(Pilot* pilot, PeerId peer, const std::string& why) {
  ++dropped_;
  if (!pilot) {
    Log(fmt::format("{}: dropped a message {}", link_->Describe(peer), why));
    return;
  }
  ++pilot->dropped;
  if (pilot->loggedBad) return;
  pilot->loggedBad = true;
  Log(fmt::format("{} ({}): dropped a message {} (later ones are counted, not logged)", pilot->name, pilot->address, why));
}

void RoomServer::OnReceived(PeerId peer, const std::vector<std::uint8_t>& bytes, double now) {
  Pilot* pilot = PilotOn(peer);
  if (pilot) {
    // A bucket of messages: refilled at the allowed rate, each message takes one.
    pilot->tokens = std::min(settings_.messageBurst, pilot->tokens + (now - pilot->tokensAt) * settings_.messagesPerSecond);
    pilot->tokensAt = now;
    // Tokens are fractions: at a rate of 50 a second, two messages 10 ms apart get back 0.5
    // between them while each costs 1. This stands before Decode, so an excess message is not even
    // read.
    if (pilot->tokens < 1) {
      ++dropped_;
      ++pilot->dropped;
      if (!pilot->loggedFlood) {
        pilot->loggedFlood = true;
        Log(fmt::format("{} ({}) sends more than {} messages a second: the excess is dropped", pilot->name,
                        pilot->address, settings_.messagesPerSecond));
      }
      return;
    }
    pilot->tokens -= 1;
  }
  const Decoded decoded = Decode(bytes);
  // Answered instead of dropped, so the player learns to update. The refusal can be read by any
  // version.
  if (decoded.error == DecodeError::OtherVersion) {
    Log(fmt::format("{}: refused a game of protocol version {} (this room speaks {})", link_->Describe(peer),
                    decoded.version, kProtocolVersion));
    Refuse(peer, fmt::format("update your game: this room speaks version {} of the room protocol, your game version {}",
                             kProtocolVersion, decoded.version));
    // Refuse clears guests only, so a pilot is detached here; the disconnect event that may follow
    // then finds no one to log a second time.
    if (pilot) {
      pilot->peer = 0;
      pilot->state = PilotState::Left;
      dirty_ = true;
    }
    return;
  }
  if (!decoded.message) {
    Drop(pilot, peer, fmt::format("that is {} ({} bytes)", DecodeErrorText(decoded.error), bytes.size()));
    return;
  }
  if (const auto* hello = std::get_if<Hello>(&*decoded.message)) {
    // A pilot keeps its name and line; the extra hello is counted and otherwise ignored.
    if (pilot) {
      Drop(pilot, peer, "out of order (a second hello)");
    } else {
      OnHello(peer, *hello, now);
    }
    return;
  }
  if (!pilot) {
    // Anything but a hello before the hello: the game does not speak the protocol.
    Drop(nullptr, peer, "out of order (before its hello)");
    Refuse(peer, "say hello first: the room did not understand your game");
    return;
  }
  Handle(*pilot, *decoded.message, now);
}

void RoomServer::OnHello(PeerId peer, const Hello& hello, double now) {
  const auto guest = std::find_if(guests_.begin(), guests_.end(), [&](const Guest& g) { return g.peer == peer; });
  if (guest == guests_.end()) return;  // closed meanwhile
  Pilot* pilot = PilotNamed(hello.name);
  // A name is taken only while its pilot is present. Once that pilot is gone, the hello takes over
  // the old line with its number and any result.
  if (pilot && !pilot->Gone()) {
    Log(fmt::format("{}: refused the name {}, which a pilot in the room has", link_->Describe(peer), hello.name));
    Refuse(peer, "a pilot named " + hello.name + " is already in this room: choose another name");
    return;
  }
  const bool rejoin = pilot != nullptr;
  if (!pilot) {
    // Lines of gone pilots count towards the limit, so the table can be full with fewer than
    // sixteen connected.
    if (pilots_.size() >= kMaxPilots) {
      // A pilot who is gone and has no result in this race gives up the line.
      const auto gone = std::find_if(pilots_.begin(), pilots_.end(),
                                     [](const auto& p) { return p->Gone() && p->finishTime < 0; });
      if (gone == pilots_.end()) {
        Log(fmt::format("{}: refused {}, the room is full", link_->Describe(peer), hello.name));
        Refuse(peer, fmt::format("the room is full ({} pilots)", kMaxPilots));
        return;
      }
      pilots_.erase(gone);
    }
    auto made = std::make_unique<Pilot>();
    // 0 is not given out. The search ends because at most 15 other lines exist at this point, far
    // fewer than the 255 numbers to choose from.
    std::uint8_t id = nextId_;
    // Numbers wrap after 255 pilots; skip the ones in use.
    while (id == 0 || std::any_of(pilots_.begin(), pilots_.end(), [&](const auto& p) { return p->id == id; })) ++id;
    // After 255 the cast gives 0, which the loop moves on to 1 at the next join.
    nextId_ = static_cast<std::uint8_t>(id + 1);
    made->id = id;
    made->name = hello.name;
    pilots_.push_back(std::move(made));
    pilot = pilots_.back().get();
  }
  guests_.erase(guest);
  pilot->peer = peer;
  pilot->address = link_->Describe(peer);
  // A full bucket, so the first messages after joining are not held against the pilot.
  pilot->tokens = settings_.messageBurst;
  pilot->tokensAt = now;
  pilot->loggedBad = pilot->loggedFlood = false;
  pilot->readyForNext = false;
  // Back in the table; a result of this race is kept, the rest waits for the next race.
  if (pilot->finishTime >= 0 && InRace(*pilot)) {
    pilot->state = PilotState::Finished;
  } else {
    // A pilot who dropped out before finishing cannot fly on in this race: with inRace off, its
    // poses are ignored, its progress is dropped and Rank leaves it out.
    pilot->inRace = false;
    pilot->state = PilotState::Lobby;
  }
  Log(fmt::format("{} {} from {} ({} in the room)", pilot->name, rejoin ? "joined again" : "joined", pilot->address,
                  Connected()));
  link_->Send(peer, Encode(Welcome{pilot->id}), true);
  dirty_ = true;
  // Makes the state overdue, so SendState sends it in this same Service call even if the last one
  // went out a moment ago.
  lastState_ = -1e9;
}

void RoomServer::Handle(Pilot& pilot, const Message& message, double now) {
  if (const auto* ready = std::get_if<Ready>(&message)) {
    // Ready for the next race; a pilot in this one keeps its state in the table until then.
    pilot.readyForNext = ready->ready;
    // During a race just the wish is noted; BackToLobby turns it into the Ready state later.
    if (!InRace(pilot)) pilot.state = ready->ready ? PilotState::Ready : PilotState::Lobby;
    dirty_ = true;
  } else if (const auto* pose = std::get_if<Pose>(&message)) {
    if (!InRace(pilot) || state_.phase != Phase::Racing) return;  // late poses of a race just ended
    // Poses travel unreliably and may arrive twice or in the wrong order; an equal sequence number
    // is a repeat. ResetRace clears hasPose, so the first pose of a new race is taken whatever its
    // number.
    if (pilot.hasPose && pose->sequence <= pilot.pose.sequence) {
      Drop(&pilot, pilot.peer, "out of order (an older pose)");
      return;
    }
    pilot.pose = *pose;
    pilot.hasPose = true;
    pilot.poseFresh = true;
  } else if (const auto* progress = std::get_if<Progress>(&message)) {
    OnProgress(pilot, *progress);
  } else if (const auto* finish = std::get_if<Finish>(&message)) {
    OnFinish(pilot, *finish, now);
  } else if (std::holds_alternative<Leave>(message)) {
    pilot.state = PilotState::Left;
    Log(fmt::format("{} left{}", pilot.name,
                    pilot.dropped ? fmt::format(" ({} messages dropped)", pilot.dropped) : std::string()));
    // The peer is cleared right after closing, so the room sends nothing more to it and a later
    // disconnect event does not log the leaving again.
    link_->Disconnect(pilot.peer);
    pilot.peer = 0;
    dirty_ = true;
  } else {
    Drop(&pilot, pilot.peer, "out of order (a message only the room sends)");
  }
}

// Tests the whole report against what is known before taking any of it over, so a report that does
// not fit leaves passes, laps and state unmixed.
void RoomServer::OnProgress(Pilot& pilot, const Progress& progress) {
  // The race number keeps out a report that was sent for one race and arrives in the next.
  if (!InRace(pilot) || state_.phase != Phase::Racing || progress.race != state_.race ||
      pilot.state == PilotState::Finished) {
    Drop(&pilot, pilot.peer, "out of order (progress outside its race)");
    return;
  }
  const std::size_t gates = settings_.course.gates;
  // Tested for a difference, not for a larger number, because the one-byte counter wraps from 255
  // to 0.
  if (progress.restart != pilot.restart) {
    // The pilot's game started the race again (after a crash or by choice): from nothing.
    const std::uint8_t restart = progress.restart;
    pilot.ResetRace();
    pilot.restart = restart;
  }
  // The laps must follow from the passes: with 5 gates, 12 passes make 2 laps. The course must
  // have at least one gate, or this divides by zero. A report with the same number of passes is
  // fine, as a crash brings no new one.
  if (progress.passes < pilot.passes || progress.laps.size() != progress.passes / gates ||
      progress.laps.size() > static_cast<std::size_t>(settings_.course.laps) || progress.gate >= gates ||
      !SameLaps(progress.laps, pilot.laps, pilot.laps.size()) ||
      (progress.passes > 0 && !pilot.passTimes.empty() && progress.passTime < pilot.passTimes.back())) {
    Drop(&pilot, pilot.peer, "out of order (progress that does not follow the last)");
    return;
  }
  // Missed passes (a lost message never happens on the reliable channel, but a pass can come with
  // its neighbour) take the latest time.
  while (pilot.passTimes.size() < progress.passes) {
    pilot.passTimes.push_back(progress.passTime);
    // Going from 3 to 5 passes adds two entries with the same time and arrival, so both lists stay
    // as long as `passes`.
    pilot.passArrivals.push_back(lastNow_);
  }
  pilot.passes = progress.passes;
  pilot.gate = progress.gate;
  pilot.laps = progress.laps;
  pilot.state = progress.crashed ? PilotState::Crashed : PilotState::Flying;
  dirty_ = true;
}

// Checks whether the time is believable. `why` holds the first objection and stays empty for a
// good time; the pilot is finished either way, but without an accepted time it ranks behind those
// still flying.
void RoomServer::OnFinish(Pilot& pilot, const Finish& finish, double now) {
  if (!InRace(pilot) || state_.phase != Phase::Racing || finish.race != state_.race ||
      pilot.state == PilotState::Finished) {
    Drop(&pilot, pilot.peer, "out of order (a finish outside its race)");
    return;
  }
  const RoomCourse& course = settings_.course;
  double sum = 0;
  // Summed as double. The comparison below leaves 0.02 s for rounding: laps of 20.10, 19.80 and
  // 19.90 make 59.80, so 59.81 passes and 59.90 does not.
  for (const float lap : finish.laps) sum += lap;
  std::string why;
  if (finish.laps.size() != static_cast<std::size_t>(course.laps)) {
    why = fmt::format("{} laps reported, the race has {}", finish.laps.size(), course.laps);
  } else if (std::abs(sum - finish.time) > 0.02) {
    why = fmt::format("its laps add up to {}", TimeText(sum));
  } else if (!SameLaps(finish.laps, pilot.laps, pilot.laps.size())) {
    why = "its laps are not the laps it reported on the way";
  } else if (finish.time < course.LeastRaceTime()) {
    why = fmt::format("faster than the course can be flown ({} at the least)", TimeText(course.LeastRaceTime()));
  } else if (finish.time > now - phaseStart_ + 1.0) {
    why = fmt::format("longer than the race has run ({})", TimeText(now - phaseStart_));
  } else {
    for (std::size_t i = 0; i < finish.laps.size() && why.empty(); ++i) {
      // The first lap has its own least time. The loop ends at the first lap that is too fast, so
      // that is the one named.
      if (finish.laps[i] < course.LeastLapTime(i == 0)) why = fmt::format("lap {} is faster than the course allows", i + 1);
    }
  }
  // Set for a refused time as well, so the race does not wait for this pilot and a second finish
  // is turned away.
  pilot.state = PilotState::Finished;
  pilot.laps = finish.laps;
  pilot.passes = static_cast<std::uint16_t>(course.laps * course.gates);
  if (!why.empty()) {
    Log(fmt::format("{}: the finish time {} is not accepted: {}", pilot.name, TimeText(finish.time), why));
    pilot.finishTime = -1;
  } else {
    pilot.finishTime = finish.time;
    // Fills in passes that no progress report brought, since Rank looks up arrivals by pass
    // number.
    while (pilot.passTimes.size() < pilot.passes) {
      pilot.passTimes.push_back(finish.time);
      pilot.passArrivals.push_back(now);
    }
    // The last pass is the finish itself, so it takes the exact finish time even if a report had
    // already filled it.
    pilot.passTimes.back() = finish.time;
    Log(fmt::format("{} finished in {}", pilot.name, TimeText(finish.time)));
    // Starts the wait for the others. A refused time does not, so it cannot cut the race short for
    // them.
    if (firstFinish_ < 0) firstFinish_ = now;
  }
  dirty_ = true;
}

// Makes at most one change of phase in a call: lobby, countdown, race, results and back to the
// lobby. Each change sets phaseStart_, from which the time in the phase is measured.
void RoomServer::Advance(double now) {
  const double inPhase = now - phaseStart_;
  switch (state_.phase) {
    case Phase::Lobby: {
      std::size_t present = 0, ready = 0;
      for (const auto& p : pilots_) {
        if (p->peer == 0) continue;
        ++present;
        if (p->readyForNext) ++ready;
      }
      // Also covers an empty room, where 0 ready of 0 present would otherwise count as everyone
      // and start a race.
      if (ready == 0) {
        mostReadySince_ = -1;
        break;
      }
      // The wait runs while more than half are ready: 3 of 5 start it, as 6 > 5, but 2 of 4 do
      // not. Falling back to half or less clears it, so it begins again from nothing.
      if (ready * 2 > present && mostReadySince_ < 0) mostReadySince_ = now;
      if (ready * 2 <= present) mostReadySince_ = -1;
      if (ready == present || (mostReadySince_ >= 0 && now - mostReadySince_ >= settings_.lobbyWaitSeconds)) {
        StartCountdown(now);
      }
      break;
    }
    case Phase::Countdown: {
      // If everyone entered has gone before the start, there is no race to fly.
      const bool anyone = std::any_of(pilots_.begin(), pilots_.end(), [](const auto& p) { return p->inRace && p->peer; });
      if (!anyone) {
        BackToLobby(now);
      } else if (inPhase >= settings_.countdownSeconds) {
        StartRace(now);
      }
      break;
    }
    case Phase::Racing: {
      bool allDone = true;
      for (const auto& p : pilots_) {
        // A crashed pilot still holds the race open, since it may restart. Gone pilots do not, and
        // if all of them are gone the race ends at once.
        if (p->inRace && !p->Gone() && p->state != PilotState::Finished) allDone = false;
      }
      const bool waitedEnough = firstFinish_ >= 0 && now - firstFinish_ >= settings_.finishWaitSeconds;
      // Half an hour is the limit for a race that nobody finishes.
      if (allDone || waitedEnough || inPhase >= 1800) EndRace(now);
      break;
    }
    case Phase::Results:
      if (inPhase >= settings_.resultsSeconds) BackToLobby(now);
      break;
  }
  if (state_.phase == Phase::Countdown || state_.phase == Phase::Results) {
    const double total = state_.phase == Phase::Countdown ? settings_.countdownSeconds : settings_.resultsSeconds;
    // Worked out again from phaseStart_, because the switch may just have begun a new phase and
    // inPhase would still measure the old one. The clamp fits the 16-bit field, so a phase longer
    // than 65.535 s shows that value until less is left.
    const auto remaining = static_cast<std::uint16_t>(std::clamp((total - (now - phaseStart_)) * 1000.0, 0.0, 65535.0));
    // Whole seconds of it are what the games show; a change of them is news.
    if (remaining / 1000 != state_.remainingMs / 1000) dirty_ = true;
    state_.remainingMs = remaining;
  } else {
    state_.remainingMs = 0;
  }
}

// Enters the pilots who are connected and ready; the rest sit this race out. Old results are
// cleared for everyone, and the ready mark is used up, so each race needs a new one.
void RoomServer::StartCountdown(double now) {
  state_.phase = Phase::Countdown;
  phaseStart_ = now;
  mostReadySince_ = -1;
  firstFinish_ = -1;
  std::uint8_t slot = 0;
  for (auto& p : pilots_) {
    p->ResetRace();
    p->inRace = p->peer != 0 && p->readyForNext;
    if (!p->inRace) continue;
    p->readyForNext = false;
    p->state = PilotState::Ready;
    // Start positions run from 0 without gaps in table order; at the end `slot` is the number of
    // starters.
    p->slot = slot++;
  }
  Log(fmt::format("race {}: {} at {}, {} pilots, starting in {} s", state_.race, state_.track, state_.place, slot,
                  settings_.countdownSeconds));
  dirty_ = true;
}

void RoomServer::StartRace(double now) {
  state_.phase = Phase::Racing;
  // OnFinish measures a reported time against this moment.
  phaseStart_ = now;
  for (auto& p : pilots_) {
    // A pilot lost during the countdown stays entered but keeps its Left or Lost state, and so is
    // listed last.
    if (p->inRace && !p->Gone()) p->state = PilotState::Flying;
  }
  dirty_ = true;
}

void RoomServer::EndRace(double now) {
  // Brings the places up to date first, because the list below is sorted by them.
  Rank();
  state_.phase = Phase::Results;
  phaseStart_ = now;
  std::vector<const Pilot*> order;
  for (const auto& p : pilots_) {
    if (p->inRace) order.push_back(p.get());
  }
  std::sort(order.begin(), order.end(), [](const Pilot* a, const Pilot* b) { return a->place < b->place; });
  Log(fmt::format("race {} results ({} at {}):", state_.race, state_.track, state_.place));
  for (const Pilot* p : order) {
    // Without an accepted time the line shows the pilot's state instead, such as "crashed" or
    // "lost".
    Log(fmt::format("  {:>2}. {:<24} {}", p->place, p->name,
                    p->finishTime >= 0 ? TimeText(p->finishTime) : std::string(PilotStateName(p->state))));
  }
  dirty_ = true;
}

void RoomServer::BackToLobby(double now) {
  state_.phase = Phase::Lobby;
  phaseStart_ = now;
  ++state_.race;
  // Gone pilots stayed for the results; now their names, numbers and lines become free.
  std::erase_if(pilots_, [](const auto& p) { return p->Gone(); });
  for (auto& p : pilots_) {
    p->inRace = false;
    p->ResetRace();
    p->state = p->readyForNext ? PilotState::Ready : PilotState::Lobby;
  }
  dirty_ = true;
}

// Works out all places and gaps afresh. In the lobby and the countdown nobody races, so everyone
// gets place 0 and no gap.
void RoomServer::Rank() {
  std::vector<Pilot*> racers;
  for (auto& p : pilots_) {
    p->place = 0;
    p->gap = -1;
    if (p->inRace && state_.phase != Phase::Lobby && state_.phase != Phase::Countdown) racers.push_back(p.get());
  }
  // Timed finishes first, then by gates passed and by how early, then the rest; the gone last.
  auto key = [](const Pilot* p) {
    // 0 is an accepted time, even if the pilot has gone since; 1 is still flying or crashed; 2 is
    // finished with a refused time; 3 is gone without a result.
    const int group = p->finishTime >= 0 ? 0 : (p->Gone() ? 3 : (p->state == PilotState::Finished ? 2 : 1));
    return group;
  };
  // A stable sort, so pilots who are level, as all are at the start, keep their table order and do
  // not swap places between updates.
  std::stable_sort(racers.begin(), racers.end(), [&](const Pilot* a, const Pilot* b) {
    if (key(a) != key(b)) return key(a) < key(b);
    if (key(a) == 0) return a->finishTime < b->finishTime;
    if (a->passes != b->passes) return a->passes > b->passes;
    // With equal passes, the one whose last pass reached the room earlier is ahead.
    const double ta = a->passArrivals.empty() ? 0 : a->passArrivals.back();
    const double tb = b->passArrivals.empty() ? 0 : b->passArrivals.back();
    return ta < tb;
  });
  for (std::size_t i = 0; i < racers.size(); ++i) {
    Pilot& p = *racers[i];
    p.place = static_cast<std::uint8_t>(i + 1);
    if (i == 0 || p.passes == 0) continue;
    const Pilot& leader = *racers[0];
    if (p.finishTime >= 0 && leader.finishTime >= 0) {
      // Finished: by the race times the finish screens show.
      p.gap = p.finishTime - leader.finishTime;
    } else if (leader.passArrivals.size() >= p.passes && p.passArrivals.size() >= p.passes) {
      // Compares when both made the same pass: the leader's fourth at 100.0 s and this pilot's at
      // 101.5 s give 1.5. Below 0 would mean no gap, so a leader who came through that gate later
      // counts as 0.
      p.gap = static_cast<float>(std::max(0.0, p.passArrivals[p.passes - 1] - leader.passArrivals[p.passes - 1]));
    }
  }
}

void RoomServer::SendState(double now) {
  // On every change, at most ten times a second, and once a second for the pings.
  if (!((dirty_ && now - lastState_ >= 0.1) || now - lastState_ >= 1.0)) return;
  // A change that comes too soon returned above with dirty_ still set, so it goes out with a later
  // call instead of being lost.
  lastState_ = now;
  dirty_ = false;
  Rank();
  state_.pilots.clear();
  for (const auto& p : pilots_) {
    PilotEntry e;
    e.id = p->id;
    e.name = p->name;
    e.state = p->state;
    e.laps = static_cast<std::uint8_t>(std::min<std::size_t>(p->laps.size(), 255));
    e.gate = p->gate;
    e.time = p->finishTime;
    e.gap = p->gap;
    e.place = p->place;
    e.slot = p->inRace ? p->slot : 0;
    // A pilot who is gone has no connection to ask and shows 0; larger times are cut to fit 16
    // bits.
    e.pingMs = static_cast<std::uint16_t>(p->peer ? std::min<std::uint32_t>(link_->RoundTripMs(p->peer), 65535) : 0);
    state_.pilots.push_back(std::move(e));
  }
  Broadcast(state_, true);
}

void RoomServer::SendPoses(double now) {
  if (state_.phase != Phase::Racing || now < nextPoses_) return;
  // Steps from the planned time, so a call that comes a little late does not slow the rate. At 20
  // a second, planned for 10.00 and called at 10.01, the next is due at 10.05. After a long gap,
  // called at 12.00, it becomes 11.975, so the missed rounds are not made up in a burst.
  nextPoses_ = std::max(nextPoses_ + 1.0 / settings_.posesPerSecond, now - 0.5 / settings_.posesPerSecond);
  Poses fresh;
  for (auto& p : pilots_) {
    if (!p->poseFresh || !p->peer) continue;
    // A drone with no new pose since the last round is left out of this one.
    p->poseFresh = false;
    fresh.entries.push_back({p->id, p->pose});
  }
  if (fresh.entries.empty()) return;
  // Each pilot gets the others' drones, not its own.
  Poses others;
  for (const auto& p : pilots_) {
    if (!p->peer) continue;
    others.entries.clear();
    for (const Poses::Entry& e : fresh.entries) {
      if (e.id != p->id) others.entries.push_back(e);
    }
    if (others.entries.empty()) continue;
    const std::vector<std::uint8_t> bytes = Encode(others);
    // Sent unreliably, as a lost pose is soon replaced by a newer one.
    link_->Send(p->peer, bytes, false);
  }
}

// Encodes once and sends the same bytes to each connected pilot; guests get nothing until their
// hello is accepted.
void RoomServer::Broadcast(const Message& message, bool reliable) {
  const std::vector<std::uint8_t> bytes = Encode(message);
  for (const auto& p : pilots_) {
    if (p->peer) link_->Send(p->peer, bytes, reliable);
  }
}

}  // namespace room
