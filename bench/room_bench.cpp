// A room under load on the loopback: a room server on its own thread and N simulated games on
// another, each sending its pose 30 times a second and a gate pass every 2 s, as a race does.
// Prints, per pilot, the bytes a second the room sends and receives on the wire (the transport's
// headers in, the 28 bytes of UDP and IP per datagram out) and the room's CPU time.
//   build/bench/room_bench [--seconds S]     (CSV: pilots, seconds, up, down, cpu per pilot)
#include <time.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/room/room_client.h"
#include "net/room/room_server.h"

namespace {

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Figures {
  double upPerPilot = 0;    // bytes a second a pilot sends the room
  double downPerPilot = 0;  // bytes a second the room sends a pilot
  double cpuPerPilot = 0;   // the room's CPU seconds per second per pilot
};

Figures Measure(std::size_t pilots, double seconds) {
  room::RoomSettings settings;
  settings.course = {"Bench", "Circuit race 1", 6, 3, 60, 80, 27};
  settings.countdownSeconds = 0.2;
  std::string error;
  std::unique_ptr<room::EnetLink> listen = room::EnetLink::Listen({"127.0.0.1", 0}, pilots + 4, error);
  if (!listen) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return {};
  }
  const std::uint16_t port = listen->LocalPort();
  room::EnetLink& wire = *listen;
  room::RoomServer server(std::move(listen), settings, nullptr);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  auto Now = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };

  std::atomic<bool> racing{false}, done{false};
  double cpu = 0, measuredFrom = 0, measuredTo = 0;
  std::uint64_t sentFrom = 0, receivedFrom = 0, sent = 0, received = 0;
  std::thread serverThread([&] {
    bool measuring = false;
    double cpuFrom = 0;
    while (!done) {
      server.Service(Now());
      if (!measuring && racing) {
        measuring = true;
        cpuFrom = ThreadCpuSeconds();
        measuredFrom = Now();
        sentFrom = wire.BytesSent();
        receivedFrom = wire.BytesReceived();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    cpu = ThreadCpuSeconds() - cpuFrom;
    measuredTo = Now();
    sent = wire.BytesSent() - sentFrom;
    received = wire.BytesReceived() - receivedFrom;
  });

  std::vector<std::unique_ptr<room::RoomClient>> games;
  for (std::size_t i = 0; i < pilots; ++i) {
    games.push_back(std::make_unique<room::RoomClient>(room::EnetLink::Connect({"127.0.0.1", port}, 3000, error),
                                                       "Pilot " + std::to_string(i), "bench"));
  }
  std::vector<double> nextPose(pilots, 0), nextPass(pilots, 0);
  std::vector<std::uint16_t> passes(pilots, 0);
  bool readySent = false;
  double racingSince = -1;
  while (Now() < 30) {
    const double now = Now();
    bool allJoined = true, allRacing = true;
    for (std::size_t i = 0; i < pilots; ++i) {
      room::RoomClient& g = *games[i];
      g.Service(now);
      allJoined = allJoined && g.GetStatus() == room::RoomClient::Status::Joined;
      const room::PilotEntry* me = g.Me();
      const bool flying = g.HasRoom() && g.Room().phase == room::Phase::Racing && me && me->state == room::PilotState::Flying;
      allRacing = allRacing && flying;
      if (!flying) continue;
      if (now >= nextPose[i]) {
        nextPose[i] = now + 1.0 / 30;
        room::Pose pose;
        pose.stamp = static_cast<float>(now);
        pose.position = {std::cos(static_cast<float>(now)) * 10, 2, std::sin(static_cast<float>(now)) * 10};
        pose.velocity = {1, 0, 1};
        g.SendPose(pose);
      }
      if (now >= nextPass[i]) {
        nextPass[i] = now + 2;
        ++passes[i];
        g.SendProgress({g.Room().race, 0, passes[i], static_cast<std::uint8_t>(passes[i] % 6), false,
                        static_cast<float>(2 * (passes[i] - 1)), {}});
      }
    }
    if (allJoined && !readySent) {
      for (auto& g : games) g->SendReady(true);
      readySent = true;
    }
    if (allRacing && racingSince < 0) {
      racingSince = now;
      racing = true;
    }
    if (racingSince >= 0 && now - racingSince >= seconds) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  done = true;
  serverThread.join();
  const double span = measuredTo - measuredFrom;
  if (!racing || span <= 0) return {};
  // The transport counts its own headers; UDP and IP add 28 bytes to each datagram, about one
  // per message here.
  const double perPilot = span * static_cast<double>(pilots);
  return {static_cast<double>(received) / perPilot, static_cast<double>(sent) / perPilot, cpu / perPilot};
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 5;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
  }
  std::printf("pilots,seconds,up_bytes_per_s_per_pilot,down_bytes_per_s_per_pilot,server_cpu_percent_per_pilot\n");
  for (const std::size_t pilots : {1, 4, 8, 16}) {
    const Figures f = Measure(pilots, seconds);
    std::printf("%zu,%.0f,%.0f,%.0f,%.3f\n", pilots, seconds, f.upPerPilot, f.downPerPilot, 100 * f.cpuPerPilot);
    std::fflush(stdout);
  }
  return 0;
}
