// The game's entry point: reads the command line, opens the stores, chooses the clock, builds the
// game and runs the frame loop, then shuts down the same way whatever the run's end.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "app/autopilot_demo.h"
#include "app/command_line.h"
#include "app/desktop_shell.h"
#include "app/replay_run.h"
#include "app/room_serve.h"
#include "app/script_driver.h"
#include "app/window.h"
#include "content/game_scene.h"
#include "content/own_tracks.h"
#include "content/place_builder.h"
#include "content/place_loader.h"
#include "net/board/board_client.h"
#include "platform/io/data_folder.h"
#include "platform/io/analytics.h"
#include "platform/audio/audio_device.h"
#include "platform/io/asset_folder.h"
#include "platform/scene/frame_clock.h"
#include "platform/io/data_folder.h"
#include "platform/io/game_controllers.h"
#include "platform/core/local_clock.h"
#include "platform/core/log.h"
#include "platform/io/preferences.h"
#include "platform/scene/routine.h"
#include "platform/scene/scene.h"
#include "platform/io/url_opener.h"
#include "replay/race_recorder.h"
#include "replay/replay_file.h"
#include "render/screenshot.h"

namespace {

using Options = app::CommandLine::Options;

std::atomic<bool> quitRequested{false};

void RequestQuit(int) { quitRequested = true; }

/// How this run goes, once the options have met the machine.
struct Run {
  Options options;
  /// No display and nothing asked for: the autopilot flies a race to show what the game does.
  bool demo = false;
  /// What --replay asked to fly again, read before the game starts.
  std::optional<ReplayFile> replay = std::nullopt;
  long long frames = 0;
};

/// The recorded events as a table: name, parameter, count.
void PrintAnalytics(std::FILE* out) {
  const auto counts = platform::Analytics::Counts();
  std::size_t nameWidth = 4, parameterWidth = 9;
  for (const auto& [name, parameter, count] : counts) {
    nameWidth = std::max(nameWidth, name.size());
    parameterWidth = std::max(parameterWidth, parameter.size());
  }
  const int nw = static_cast<int>(nameWidth), pw = static_cast<int>(parameterWidth);
  std::fprintf(out, "%-*s  %-*s  %s\n", nw, "name", pw, "parameter", "count");
  for (const auto& [name, parameter, count] : counts) {
    std::fprintf(out, "%-*s  %-*s  %d\n", nw, name.c_str(), pw, parameter.c_str(), count);
  }
  if (counts.empty()) std::fprintf(out, "(no events recorded)\n");
}

/// The place folder the run reads: the one asked for, else the asset folder's. Empty, with the
/// reason logged, when the game has none.
std::string PlaceFolder(const Options& options) {
  if (!options.placesDir.empty()) return options.placesDir;
  const std::filesystem::path& data = platform::AssetFolder::Current();
  if (data.empty()) {
    const std::filesystem::path binary = platform::AssetFolder::BinaryFolder();
    platform::Log::Error("the game's data was not found (looked in {} and {}): install the game again, or give "
                         "the place folder with --places",
                         platform::AssetFolder::InstalledFor(binary).string(),
                         platform::AssetFolder::BesideBinary(binary).string());
    return {};
  }
  return (data / "places").string();
}

/// Decides between a window, a headless loop and the demo. False, with the reason logged, when
/// the options ask for what this machine cannot give.
bool MeetTheMachine(Run& run) {
  Options& options = run.options;
  const char* videoDriver = std::getenv("SDL_VIDEODRIVER");
  const bool haveDisplay = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") ||
                           (videoDriver && std::string(videoDriver) == "offscreen");
  if (haveDisplay || options.headless) return true;
  if (!options.screenshot.empty()) {
    platform::Log::Error("--screenshot needs a window, and no display was found (neither DISPLAY nor "
                         "WAYLAND_DISPLAY is set)");
    return false;
  }
  // Without a display the game still shows what it does: the autopilot flies a race.
  run.demo = options.script.empty() && !run.replay;
  if (run.demo) {
    std::puts("No display found (neither DISPLAY nor WAYLAND_DISPLAY is set): running headless, "
              "with the autopilot flying the first circuit race.");
  }
  options.headless = true;
  return true;
}

/// The pilot's own tracks, after the shipped ones of their places; none in the demo and in a
/// replay, which keep nothing of the player's.
void AddOwnTracks(const Run& run, content::PlaceLoadResult& places) {
  if ((run.demo && run.options.dataDir.empty()) || run.replay) return;
  std::optional<std::filesystem::path> data = run.options.dataDir.empty()
                                                  ? platform::DataFolder()
                                                  : std::optional<std::filesystem::path>(run.options.dataDir);
  if (!data) return;
  content::OwnTracks::AddTo(places.places, content::OwnTracks::FolderOf(*data));
  for (std::size_t i = 0; i < places.places.size(); ++i) places.templates[i] = content::PlaceTemplate(places.places[i]);
}

void OpenStores(const Run& run) {
  const std::string& dataDir = run.options.dataDir;
  if ((run.demo && dataDir.empty()) || run.replay) {
    // The demo's transmitter mapping and best time are not the player's, nor are a replay's
    // settings: keep them in memory.
    platform::Preferences::OpenInMemory();
    platform::Analytics::OpenInMemory();
  } else if (dataDir.empty()) {
    platform::Preferences::OpenDefault();
    platform::Analytics::OpenDefault();
  } else {
    platform::Preferences::Open(std::filesystem::path(dataDir) / "preferences.db");
    platform::Analytics::Open(std::filesystem::path(dataDir) / "analytics.db");
  }
  // Nothing is recorded until the analytics start-up has checked the event log.
  platform::Analytics::SetCollectionEnabled(false);
}

std::unique_ptr<platform::FrameClock> ChooseClock(const Run& run) {
  if (run.options.frameMs > 0) return std::make_unique<platform::FixedFrameClock>(run.options.frameMs / 1000.0);
  // Frames of 1/60 s one after another: the race is flown in simulated time, at full speed.
  // A replay gives its frames their recorded lengths, from the first race on.
  if (run.demo || !run.options.script.empty() || run.replay) {
    return std::make_unique<platform::FixedFrameClock>(1.0 / 60.0);
  }
  return std::make_unique<platform::SteadyFrameClock>();
}

std::unique_ptr<app::Window> OpenWindow(const Options& options) {
  app::Window::Options windowOptions;
  const std::map<std::string, app::Window::AntiAliasing> modes{{"auto", app::Window::AntiAliasing::Auto},
                                                               {"on", app::Window::AntiAliasing::On},
                                                               {"off", app::Window::AntiAliasing::Off}};
  windowOptions.antiAliasing = modes.at(options.antiAliasing);
  if (options.windowSize.size() == 2) {
    windowOptions.width = options.windowSize[0];
    windowOptions.height = options.windowSize[1];
  }
  return app::Window::Create(windowOptions);
}

/// Frames until the player quits, the asked number has run or the window closes.
void RunLoop(Run& run, platform::Scene& scene, app::DesktopShell* shell) {
  // A headless game on the real clock keeps to 60 frames a second instead of spinning a core.
  const bool pace = !shell && run.options.frameMs <= 0;
  auto nextFrame = std::chrono::steady_clock::now();
  for (; !quitRequested && (run.options.frames < 0 || run.frames < run.options.frames); ++run.frames) {
    if (shell) {
      if (!shell->RunFrame()) break;
      continue;
    }
    if (pace) {
      nextFrame += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(nextFrame);
    }
    platform::GameControllers::Update();
    scene.RunFrame();
  }
}

/// Builds the game and plays the run: the demo, a replay, a script or the frame loop. Returns the exit
/// status; the scene and the window are gone when it returns.
int Play(Run& run, std::vector<platform::ObjectTemplate> places, const std::string& placeFolder) {
  const Options& options = run.options;
  platform::Scene scene(ChooseClock(run));
  MainController& main = content::BuildGameScene(scene, std::move(places));
  std::unique_ptr<app::Window> window;
  if (!options.headless) {
    window = OpenWindow(options);
    if (!window) return 1;  // the reason is logged
  }
  std::unique_ptr<app::DesktopShell> shell;
  if (window) shell = std::make_unique<app::DesktopShell>(*window, scene, main);
  // A player's game sends new best times to the leaderboard set in the options (if any); it
  // outlives the recorder, which hands it each race as the race ends.
  const bool played = !run.demo && !run.replay;
  std::unique_ptr<board::BoardClient> boardClient;
  if (played) boardClient = std::make_unique<board::BoardClient>(placeFolder);
  // Gone before the scene: it gives the scene's clock back. Without --record it keeps no race
  // itself, only hands them on.
  std::unique_ptr<RaceRecorder> recorder;
  if (!options.record.empty() || played) {
    recorder = std::make_unique<RaceRecorder>(scene, main, options.record);
    if (!recorder->SaveError().empty()) return 1;  // the reason is logged
  }
  if (boardClient) {
    recorder->SetRaceEnded([client = boardClient.get()](const RaceRecording& race) { client->RaceEnded(race); });
    boardClient->SendKept();
  }
  int status = 0;
  if (run.demo) {
    status = app::RunAutopilotDemo(scene, main, stdout);
  } else if (run.replay) {
    status = app::RunReplay(scene, main, *run.replay, stdout, shell.get(), &quitRequested);
  } else if (!options.script.empty()) {
    app::ScriptDriver driver(scene, std::cout, std::cerr, &quitRequested);
    if (shell) {
      driver.SetFrameRunner([&] { return shell->RunFrame(); });
      driver.SetScreenshotTaker([&](const std::string& file) {
        shell->Draw();
        return render::SaveScreenshot(file, window->Width(), window->Height());
      });
    }
    status = driver.RunFile(options.script);
  } else {
    RunLoop(run, scene, shell.get());
  }
  run.frames = static_cast<long long>(scene.FrameCount());
  if (shell && !options.screenshot.empty()) {
    shell->Draw();
    if (!render::SaveScreenshot(options.screenshot, window->Width(), window->Height())) status = 1;
  }
  return status;
}

/// What every run that opened the stores does before it exits, however it ended.
void ShutDown(const Run& run) {
  platform::RoutineScheduler::Main().StopAll();
  platform::Analytics::WaitForDependencyCheck();
  platform::GameControllers::Shutdown();
  platform::Log::Info("ran {} frames", run.frames);
}

}  // namespace

int main(int argc, char** argv) {
  std::variant<Options, int> parsed = app::CommandLine::Parse(argc, argv);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  Run run{std::get<Options>(std::move(parsed))};
  const Options& options = run.options;
  if (options.verbose) platform::Log::SetConsoleLevel(platform::LogLevel::Debug);

  if (options.analytics) {
    if (options.dataDir.empty()) {
      platform::Analytics::OpenDefault();
    } else {
      platform::Analytics::Open(std::filesystem::path(options.dataDir) / "analytics.db");
    }
    PrintAnalytics(stdout);
    return 0;
  }

  // Checked before anything else is opened: the game does not start on half a place.
  const std::string placeFolder = PlaceFolder(options);
  if (placeFolder.empty()) return 1;
  content::PlaceLoadResult places = content::LoadPlaces(placeFolder);
  if (!places.Ok()) {
    platform::Log::Error("{}", places.error);
    return 1;
  }
  // A recording that cannot be replayed is refused before the game starts, as a bad place is.
  if (!options.replay.empty()) {
    std::string error;
    run.replay = ReplayFile::Read(options.replay, error);
    if (!run.replay) {
      platform::Log::Error("{}", error);
      return 1;
    }
  }
  if (options.serve) {
    // A room alone: no window, no stores, no drone.
    std::signal(SIGINT, RequestQuit);
    std::signal(SIGTERM, RequestQuit);
    return app::RunRoomServer(options, places.places, quitRequested, stdout);
  }
  if (!MeetTheMachine(run)) return 1;
  AddOwnTracks(run, places);
  // Refused before anything is opened or written: the game never writes over something that is
  // not a file, nor over its own files.
  if (!options.record.empty()) {
    const std::optional<std::filesystem::path> store = platform::Preferences::DefaultFile();
    const std::filesystem::path dataFolder =
        !options.dataDir.empty() ? std::filesystem::path(options.dataDir) : store ? store->parent_path() : "";
    if (std::optional<std::string> why = RaceRecorder::WhyNotRecordTo(options.record, dataFolder)) {
      platform::Log::Error("--record: {}", *why);
      return 1;
    }
  }

  std::signal(SIGINT, RequestQuit);
  std::signal(SIGTERM, RequestQuit);
  platform::LocalClock::UseDeviceLocale();
  OpenStores(run);
  platform::GameControllers::Init();
  // A player's own game-controller mappings, beside SDL's database.
  const std::filesystem::path dataFolder =
      !options.dataDir.empty() ? std::filesystem::path(options.dataDir) : platform::DataFolder().value_or("");
  if (!dataFolder.empty()) platform::GameControllers::AddMappingsFromFile((dataFolder / "gamecontrollerdb.txt").string());
  // A headless run has nobody to look at a browser: addresses the game opens are only noted.
  if (options.headless) platform::UrlOpener::SetRecording(true);
  // Headless runs are silent; the desktop game plays through the default device, or runs
  // silent (and says so once) when there is none.
  if (!options.headless) platform::AudioDevice::Open();

  const int status = Play(run, std::move(places.templates), placeFolder);
  ShutDown(run);
  return status;
}
