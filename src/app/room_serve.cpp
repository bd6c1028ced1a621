/*
 * Hosts one multiplayer race room and blocks the calling thread until `quit` is set. The course is
 * looked up first and the network link opened second; either failure is logged and returns 1
 * before anything is printed on `out`. After that the server owns the link and is serviced in a
 * loop.
 */
#include "app/room_serve.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "net/room/room_server.h"
#include "platform/core/log.h"

namespace app {

int RunRoomServer(const CommandLine::Options& options, const std::vector<content::PlaceData>& places,
                  const std::atomic<bool>& quit, std::FILE* out) {
  room::RoomSettings settings;
  std::string error;
  if (!room::FindCourse(places, options.place, options.track, settings.course, error)) {
    platform::Log::Error("cannot open the room: {}", error);
    return 1;
  }
  const room::RoomAddress address{options.bind, static_cast<std::uint16_t>(options.port)};
  std::unique_ptr<room::EnetLink> link = room::EnetLink::Listen(address, room::kMaxPilots + 8, error);
  if (!link) {
    platform::Log::Error("cannot open the room: {}", error);
    return 1;
  }
  const room::RoomAddress joinAt{options.bind == "0.0.0.0" ? "127.0.0.1" : options.bind, link->LocalPort()};
  std::fprintf(out, "Room open: join at %s (%s at %s, up to %zu pilots)\n", joinAt.Text().c_str(),
               settings.course.track.c_str(), settings.course.place.c_str(), room::kMaxPilots);
  if (options.bind == "0.0.0.0") std::fprintf(out, "Listening on every address of this machine, port %u\n", joinAt.port);
  std::fflush(out);

  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  room::RoomServer server(std::move(link), settings, [out](const std::string& line) {
    const std::time_t now = std::time(nullptr);
    char stamp[16] = {};
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", std::localtime(&now));
    std::fprintf(out, "%s %s\n", stamp, line.c_str());
    std::fflush(out);
  });
  while (!quit) {
    // The server's time is seconds since `start` on a steady clock, so setting the machine's clock
    // cannot make it jump.
    server.Service(std::chrono::duration<double>(Clock::now() - start).count());
    // The room has no frames to keep: a short sleep keeps the answers quick and the core free.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::fprintf(out, "Room closed\n");
  return 0;
}

}  // namespace app
