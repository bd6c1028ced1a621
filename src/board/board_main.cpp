// dronesim-board: the leaderboard server. Every run it keeps it has flown again itself.

#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "board/board_flight.h"
#include "board/board_server.h"
#include "board/board_store.h"
#include "board/board_verifier.h"
#include "platform/core/log.h"
#include "platform/io/asset_folder.h"

namespace {

// Shared by the signal handler, which sets it, and the watcher thread in main, which polls it.
std::atomic<bool> stopRequested{false};

void RequestStop(int) { stopRequested = true; }

}  // namespace

// Sets up in dependency order: options, places, then either the one-run child mode or the tracks,
// store, verifier and server. What stops the start prints to standard error and returns 1.
int main(int argc, char** argv) {
  CLI::App cli{"The dronesim leaderboard server: keeps a run only after flying its replay again", "dronesim-board"};
  board::BoardServer::Settings settings;
  board::Verifier::Budget budget;
  // hardware_concurrency may return 0 when it cannot tell, hence the floor of one worker. With 8
  // hardware threads this gives 4 workers and a queue of 16. Both are set before parsing so they
  // show as defaults; giving --workers alone leaves the queue as computed here.
  budget.workers = std::max(1u, std::thread::hardware_concurrency() / 2);
  budget.queue = static_cast<std::size_t>(budget.workers) * 4;
  std::string database = "dronesim-board.db";
  std::string places;
  bool flyRun = false;
  cli.add_option("--port", settings.port, "The TCP port to serve on (0: a free one, printed at the start)")
      ->capture_default_str()
      ->check(CLI::Range(0, 65535));
  cli.add_option("--listen", settings.listen, "The address to serve on")->capture_default_str();
  cli.add_option("--database", database, "A SQLite file, or postgresql://... for a PostgreSQL database")
      ->capture_default_str();
  cli.add_option("--places", places, "The place folder (default: the installed game's)");
  cli.add_option("--workers", budget.workers, "Runs flown at once")->capture_default_str()->check(CLI::Range(1, 256));
  cli.add_option("--queue", budget.queue, "Runs waiting beyond those, before the server answers busy")
      ->capture_default_str()
      ->check(CLI::Range(0, 10000));
  cli.add_option("--run-seconds", budget.seconds, "Wall-clock seconds one run may take to fly")
      ->capture_default_str()
      ->check(CLI::Range(1.0, 3600.0));
  cli.add_option("--run-memory", budget.memoryMegabytes, "Megabytes of memory one run's flight may take")
      ->capture_default_str()
      ->check(CLI::Range(64, 65536));
  cli.add_option("--max-body", settings.maxBodyBytes, "The largest request body taken, in bytes")
      ->capture_default_str()
      ->check(CLI::Range(1024, 1 << 30));
  cli.add_option("--posts-per-minute", settings.postsPerMinutePerAddress, "Runs one address may send a minute (0: any)")
      ->capture_default_str();
  cli.add_option("--pilot-posts-per-minute", settings.postsPerMinutePerPilot, "Runs one pilot may send a minute (0: any)")
      ->capture_default_str();
  cli.add_option("--reads-per-minute", settings.readsPerMinutePerAddress, "Reads one address may make a minute (0: any)")
      ->capture_default_str();
  cli.add_option("--client-timeout", settings.socketTimeoutSeconds, "Seconds a client may take to send or receive")
      ->capture_default_str()
      ->check(CLI::Range(1, 600));
  // The worker's side of a flight, one run per process: not for people.
  cli.add_flag("--fly-run", flyRun)->group("");
  // Returns from main by itself after --help or a bad option.
  CLI11_PARSE(cli, argc, argv);

  if (places.empty()) {
    const std::filesystem::path& data = platform::AssetFolder::Current();
    if (data.empty()) {
      std::fprintf(stderr, "dronesim-board: the game's places were not found; give the folder with --places\n");
      return 1;
    }
    places = (data / "places").string();
  }
  // Branches off before the tracks and the database are touched: the child needs just the places,
  // and its standard output must carry nothing but the JSON line.
  if (flyRun) return board::FlyRunFromStandardInput(places);

  std::string error;
  std::map<std::string, board::BoardServer::KnownTrack> tracks = board::KnownTracks(places, error);
  if (!error.empty()) {
    std::fprintf(stderr, "dronesim-board: %s\n", error.c_str());
    return 1;
  }
  // Declared outside the try so that the handler can tell two failures apart: a null store means
  // opening failed and the start ends, a set one means only the migration failed and serving goes
  // on.
  std::unique_ptr<board::BoardStore> store;
  try {
    store = board::OpenStore(database);
    store->Migrate();
  } catch (const board::StoreUnavailable& e) {
    // A database that is down now may be up later: the server answers 503 until it is.
    if (!store) {
      std::fprintf(stderr, "dronesim-board: %s\n", e.what());
      return 1;
    }
    platform::Log::Warning("the database is not ready ({}); serving 503 until it is", e.what());
  }
  std::error_code failed;
  // The link names the running binary even when argv[0] is a bare name found through PATH. The
  // verifier needs it to start this same program for a flight.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
  board::Verifier verifier(failed ? std::filesystem::path(argv[0]) : self, places, budget);
  // Uses the store and the verifier while it lives, so it is declared after them and destroyed
  // before them.
  board::BoardServer server(settings, *store, verifier, std::move(tracks));
  if (!server.Bind()) {
    std::fprintf(stderr, "dronesim-board: cannot serve on %s port %d\n", settings.listen.c_str(), settings.port);
    return 1;
  }
  // Writing to a connection the other side has closed then returns an error instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  std::printf("dronesim-board: serving on http://%s:%d/ with %d workers\n", settings.listen.c_str(), server.Port(),
              budget.workers);
  // Standard output is block-buffered when piped, and whoever waits for this line to learn the
  // port would not see it yet.
  std::fflush(stdout);
  // Stopping the server is too much work for a signal handler, so this thread does it, within
  // about 100 ms of the flag being set.
  std::thread watcher([&] {
    while (!stopRequested) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.Stop();
  });
  server.Serve();
  // Serve can also return without a signal. Setting the flag lets the watcher leave its loop;
  // otherwise the join would wait forever.
  stopRequested = true;
  watcher.join();
  return 0;
}
