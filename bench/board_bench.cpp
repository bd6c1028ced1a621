// The leaderboard server's figures: runs verified per second (one worker, one core; and a pool),
// each run's peak memory in its flight process, and the rate of top-list reads over HTTP on the
// loopback. Figures only: nothing here asserts a time.

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>

#include "board/board_server.h"
#include "board/board_store.h"
#include "board/board_verifier.h"
#include "net/board/board_wire.h"

namespace {

// Times three things: one replay verified at a time, four at once through a pool, and top-list
// reads from a live server. The two verifying benchmarks share one replay, recorded on first use
// and kept in memory; when it is empty, recording failed and they skip. The read benchmark needs
// no replay: it fills its own database, serves it from a second thread and deletes it at the end.
const std::string kPlaces = DRONESIM_ASSET_DIR "/places";
const std::string kTrack = "Meadow_Circuit race 1";

/// The README's race, recorded once by the game itself.
const std::vector<std::uint8_t>& RecordedRace() {
  // The static runs this lambda once, so the library can enter the benchmarks repeatedly without
  // recording again. A failure is kept too: the empty result stays for the rest of the process.
  static const std::vector<std::uint8_t> bytes = [] {
    char folder[] = "/tmp/dronesim-board-bench-XXXXXX";
    if (!mkdtemp(folder)) return std::vector<std::uint8_t>{};
    const std::string file = std::string(folder) + "/race.replay";
    const std::string command = std::string(DRONESIM_BINARY) + " --headless --script " DRONESIM_SOURCE_DIR
                                "/scripts/race.script --data-dir " + folder + " --record " + file + " > /dev/null 2>&1";
    std::vector<std::uint8_t> out;
    if (std::system(command.c_str()) == 0) {
      std::ifstream in(file, std::ios::binary);
      out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove_all(folder);
    return out;
  }();
  return bytes;
}

void VerifyOneRunPerCore(benchmark::State& state) {
  const std::vector<std::uint8_t>& replay = RecordedRace();
  if (replay.empty()) return state.SkipWithError("the race could not be recorded");
  board::Verifier verifier(DRONESIM_BOARD_BINARY, kPlaces, {1, 1, 60, 1024});
  long peak = 0;
  for (auto _ : state) {
    const board::Verifier::Outcome outcome = verifier.FlyNow(replay);
    if (!outcome.run.error.empty() || outcome.run.hundredths != 4033) return state.SkipWithError("the run did not verify");
    // The highest peak over the iterations, not their average.
    peak = std::max(peak, outcome.peakKilobytes);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["peak_kB_per_worker"] = static_cast<double>(peak);
}
// Flights run outside this thread, so its processor time would miss them; rates must come from
// wall time.
BENCHMARK(VerifyOneRunPerCore)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

/// The pool: as many runs at once as workers, through the queue.
void VerifyInPool(benchmark::State& state) {
  const std::vector<std::uint8_t>& replay = RecordedRace();
  if (replay.empty()) return state.SkipWithError("the race could not be recorded");
  const int workers = static_cast<int>(state.range(0));
  // The cast is required: braces reject narrowing a run-time int to an unsigned type.
  board::Verifier verifier(DRONESIM_BOARD_BINARY, kPlaces, {workers, static_cast<std::size_t>(workers), 60, 1024});
  for (auto _ : state) {
    std::vector<std::future<board::Verifier::Outcome>> runs;
    // Submit the whole batch before waiting on any result, or the runs would follow one another
    // instead of overlapping.
    for (int n = 0; n < workers; ++n) runs.push_back(*verifier.Submit(replay));
    for (auto& run : runs) {
      if (run.get().run.hundredths != 4033) return state.SkipWithError("a run did not verify");
    }
  }
  state.SetItemsProcessed(state.iterations() * workers);
  // An iteration gives one run per worker, so iterations per second is the per-worker rate: 10
  // iterations of 4 runs in 5 s are 8 runs/s in total and 2 per worker.
  state.counters["runs_per_s_per_worker"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(VerifyInPool)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

/// GET top?n=10 on a SQLite board of 500 pilots, from 4 clients with kept-alive connections.
void TopReads(benchmark::State& state) {
  char folder[] = "/tmp/dronesim-board-reads-XXXXXX";
  if (!mkdtemp(folder)) return state.SkipWithError("no temporary folder");
  {
    std::unique_ptr<board::BoardStore> store = board::OpenStore(std::string(folder) + "/board.db");
    store->Migrate();
    for (int pilot = 0; pilot < 500; ++pilot) {
      const std::int64_t id = *store->AddPilot("Pilot " + std::to_string(pilot), "x", "2027-01-02T00:00:00Z");
      // The product is taken before the remainder: pilot 332 gets 4996, pilot 333 gets 4000 + 999
      // % 997 = 4002. No two of the 500 pilots share a time.
      store->AddRun(id, kTrack, 4000 + pilot * 3 % 997, "arcade", "2027-01-02T00:00:00Z", "", "");
    }
    board::Verifier verifier(DRONESIM_BOARD_BINARY, kPlaces, {1, 1, 60, 1024});
    board::BoardServer::Settings settings;
    settings.port = 0;
    // Each iteration sends 4 x 500 = 2000 reads from the one loopback address, and any refused
    // read would count as a failure.
    settings.readsPerMinutePerAddress = 0;
    std::string error;
    board::BoardServer server(settings, *store, verifier, board::KnownTracks(kPlaces, error));
    if (!server.Bind()) return state.SkipWithError("cannot bind");
    // Bind comes first, so the port is known before a client asks for it.
    std::thread serving([&] { server.Serve(); });
    const std::string path = "/v1/tracks/" + board::EncodePathSegment(kTrack) + "/top?n=10";
    constexpr int kClients = 4, kReadsEach = 500;
    for (auto _ : state) {
      std::atomic<int> failed{0};
      std::vector<std::thread> clients;
      for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&] {
          httplib::Client client("127.0.0.1", server.Port());
          client.set_keep_alive(true);
          client.set_tcp_nodelay(true);
          for (int n = 0; n < kReadsEach; ++n) {
            const httplib::Result top = client.Get(path);
            if (!top || top->status != 200) ++failed;
          }
        });
      }
      for (std::thread& client : clients) client.join();
      // No return here: it would skip Stop and join, and destroying a thread that is still
      // joinable terminates the program.
      if (failed > 0) state.SkipWithError("a read failed");
    }
    state.SetItemsProcessed(state.iterations() * kClients * kReadsEach);
    server.Stop();
    serving.join();
  }
  // The block above has ended, so the server and store are destroyed before their folder goes.
  std::filesystem::remove_all(folder);
}
BENCHMARK(TopReads)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
