// The game's entry point: parses the command line, builds the game and runs the frame loop.

#include <CLI/CLI.hpp>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>

#include "content/game_scene.h"
#include "content/place_loader.h"
#include "platform/frame_clock.h"
#include "platform/game_controllers.h"
#include "platform/local_clock.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "platform/routine.h"
#include "platform/scene.h"

namespace {

std::atomic<bool> quitRequested{false};

void RequestQuit(int) { quitRequested = true; }

struct Options {
  bool headless = false;
  long long frames = -1;
  double frameMs = 0;
  std::string dataDir;
  std::string placesDir = DRONESIM_ASSET_DIR "/places";
  bool verbose = false;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app{"dronesim: fly a small quadcopter through gates."};
  app.add_flag("--headless", options.headless, "Run the game loop without a window");
  app.add_option("--frames", options.frames, "Run this many frames, then exit")->check(CLI::NonNegativeNumber);
  app.add_option("--frame-ms", options.frameMs,
                 "Give every frame this many milliseconds of real time (deterministic runs)")
      ->check(CLI::PositiveNumber);
  app.add_option("--data-dir", options.dataDir,
                 "Keep the preference store and analytics in this folder instead of the user's data folder");
  app.add_option("--places", options.placesDir, "Read the place files (*.json) from this folder")
      ->capture_default_str();
  app.add_flag("-v,--verbose", options.verbose, "Write debug lines to the log");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    std::fputs(app.help().c_str(), stderr);
    return 2;
  }
  if (options.verbose) platform::Log::SetConsoleLevel(platform::LogLevel::Debug);

  // Checked before anything else is opened: the game does not start on half a place.
  content::PlaceLoadResult places = content::LoadPlaces(options.placesDir);
  if (!places.Ok()) {
    platform::Log::Error("{}", places.error);
    return 1;
  }

  std::signal(SIGINT, RequestQuit);
  std::signal(SIGTERM, RequestQuit);
  platform::LocalClock::UseDeviceLocale();
  if (options.dataDir.empty()) {
    platform::Preferences::OpenDefault();
  } else {
    platform::Preferences::Open(std::filesystem::path(options.dataDir) / "preferences.db");
  }
  platform::GameControllers::Init();

  if (!options.headless) platform::Log::Info("no window yet: running headless");

  std::unique_ptr<platform::FrameClock> clock;
  if (options.frameMs > 0) {
    clock = std::make_unique<platform::FixedFrameClock>(options.frameMs / 1000.0);
  } else {
    clock = std::make_unique<platform::SteadyFrameClock>();
  }
  long long frames = 0;
  {
    platform::Scene scene(std::move(clock));
    content::BuildGameScene(scene, std::move(places.templates));
    for (; !quitRequested && (options.frames < 0 || frames < options.frames); ++frames) {
      platform::GameControllers::Update();
      scene.RunFrame();
    }
  }
  platform::RoutineScheduler::Main().StopAll();
  platform::GameControllers::Shutdown();
  platform::Log::Info("ran {} frames", frames);
  return 0;
}
