// The game's entry point: parses the command line, builds the game and runs the frame loop.

#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <chrono>
#include <cmath>
#include <thread>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>
#include <memory>
#include <optional>

#include "app/autopilot_demo.h"
#include "app/desktop_shell.h"
#include "app/replay_run.h"
#include "app/script_driver.h"
#include "app/utf8_text.h"
#include "app/window.h"
#include "render/screenshot.h"
#include "platform/analytics.h"
#include "platform/audio_device.h"
#include "content/game_scene.h"
#include "content/place_loader.h"
#include "platform/frame_clock.h"
#include "platform/game_controllers.h"
#include "platform/local_clock.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/url_opener.h"
#include "replay/race_recorder.h"
#include "replay/replay_file.h"

namespace {

std::atomic<bool> quitRequested{false};

void RequestQuit(int) { quitRequested = true; }

struct Options {
  bool headless = false;
  long long frames = -1;
  double frameMs = 0;
  std::string dataDir;
  std::string screenshot;
  std::vector<int> windowSize;
  std::string antiAliasing = "auto";
  bool analytics = false;
  std::string placesDir = DRONESIM_ASSET_DIR "/places";
  std::string script;
  std::string record;
  std::string replay;
  bool verbose = false;
};

/// How a refused option value is repeated: enough to recognise it.
std::string Echo(const std::string& text) { return app::utf8::Shortened(text, 40); }

/// A count of frames in decimal, 0 to the largest the loop counts. Left to itself the parser
/// would take "010" as octal and a number past that largest one as that largest one.
const CLI::Validator kFrameCount(
    [](std::string& text) {
      long long value = -1;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (error != std::errc() || end != text.data() + text.size() || value < 0) {
        return "expected a whole number from 0 to " + std::to_string(LLONG_MAX) + ", not " + Echo(text);
      }
      text = std::to_string(value);
      return std::string();
    },
    "N");

/// Milliseconds of a frame: a finite number above 0 ("nan" and "inf" read as numbers otherwise).
const CLI::Validator kFrameMilliseconds(
    [](std::string& text) {
      double value = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || !(value > 0)) {
        return "expected a number of milliseconds above 0, not " + Echo(text);
      }
      return std::string();
    },
    "MS");

/// A file or folder name: an empty one would quietly mean the default, or nothing.
const CLI::Validator kNotEmpty([](std::string& text) { return text.empty() ? "expected a name, not an empty text" : ""; }, "");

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

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app{"dronesim: fly a small quadcopter through gates."};
  app.add_flag("--headless", options.headless, "Run the game loop without a window");
  auto* framesOption =
      app.add_option("--frames", options.frames, "Run this many frames, then exit")->transform(kFrameCount);
  app.add_option("--frame-ms", options.frameMs,
                 "Give every frame this many milliseconds of real time (deterministic runs)")
      ->check(kFrameMilliseconds);
  app.add_option("--data-dir", options.dataDir,
                 "Keep the preference store and analytics in this folder instead of the user's data folder")
      ->check(kNotEmpty);
  app.add_option("--screenshot", options.screenshot,
                 "With --frames: save the last frame drawn as a PNG (needs a window)")
      ->check(kNotEmpty);
  app.add_option("--places", options.placesDir, "Read the place files (*.json) from this folder")
      ->capture_default_str()
      ->check(kNotEmpty);
  app.add_option("--window-size", options.windowSize, "Open the window at WIDTH HEIGHT pixels")
      ->expected(2)
      ->check(CLI::PositiveNumber);
  app.add_option("--anti-aliasing", options.antiAliasing,
                 "Smooth edges: auto (on a graphics card, off on a software renderer), on or off")
      ->check(CLI::IsMember({"auto", "on", "off"}))
      ->capture_default_str();
  app.add_option("--script", options.script,
                 "Drive the game from this script of commands, one a line (- for standard input); frames "
                 "last 1/60 s unless --frame-ms says otherwise")
      ->excludes(framesOption)
      ->check(kNotEmpty);
  auto* recordOption = app.add_option("--record", options.record,
                                      "Keep every circuit race flown, step by step, in this file (see --replay)")
                           ->check(kNotEmpty);
  app.add_option("--replay", options.replay,
                 "Fly the races recorded in this file again through the same physics and print each finish "
                 "report; with a window, show them from the drone's camera")
      ->excludes(recordOption)
      ->excludes("--script")
      ->check(kNotEmpty);
  app.add_flag("--analytics", options.analytics,
               "Print the analytics events recorded on this machine (name, parameter, count) and exit");
  app.add_flag("-v,--verbose", options.verbose, "Write debug lines to the log");
  try {
    app.parse(argc, argv);
    // Nothing is drawn without a window, so there would be nothing to save.
    if (options.headless && !options.screenshot.empty()) {
      throw CLI::ValidationError("--screenshot", "needs a window, so it cannot be used with --headless");
    }
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    std::fputs(app.help().c_str(), stderr);
    return 2;
  }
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
  content::PlaceLoadResult places = content::LoadPlaces(options.placesDir);
  if (!places.Ok()) {
    platform::Log::Error("{}", places.error);
    return 1;
  }
  // A recording that cannot be replayed is refused before the game starts, as a bad place is.
  std::optional<ReplayFile> replay;
  if (!options.replay.empty()) {
    std::string error;
    replay = ReplayFile::Read(options.replay, error);
    if (!replay) {
      platform::Log::Error("{}", error);
      return 1;
    }
  }

  std::signal(SIGINT, RequestQuit);
  std::signal(SIGTERM, RequestQuit);
  const bool haveDisplay = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") ||
                           (std::getenv("SDL_VIDEODRIVER") && std::string(std::getenv("SDL_VIDEODRIVER")) == "offscreen");
  // Without a display the game still shows what it does: the autopilot flies a race.
  const bool demo = !options.headless && !haveDisplay && options.script.empty() && !replay;
  if (!options.headless && !haveDisplay && (!options.script.empty() || replay)) options.headless = true;
  if (demo) {
    std::puts("No display found (neither DISPLAY nor WAYLAND_DISPLAY is set): running headless, "
              "with the autopilot flying the first circuit race.");
    options.headless = true;
  }
  if (options.headless && !options.screenshot.empty()) {
    platform::Log::Error("--screenshot needs a window, and no display was found (neither DISPLAY nor "
                         "WAYLAND_DISPLAY is set)");
    return 1;
  }
  platform::LocalClock::UseDeviceLocale();
  if ((demo && options.dataDir.empty()) || replay) {
    // The demo's transmitter mapping and best time are not the player's, nor are a replay's
    // settings: keep them in memory.
    platform::Preferences::OpenInMemory();
    platform::Analytics::OpenInMemory();
  } else if (options.dataDir.empty()) {
    platform::Preferences::OpenDefault();
    platform::Analytics::OpenDefault();
  } else {
    platform::Preferences::Open(std::filesystem::path(options.dataDir) / "preferences.db");
    platform::Analytics::Open(std::filesystem::path(options.dataDir) / "analytics.db");
  }
  // Nothing is recorded until the analytics start-up has checked the event log.
  platform::Analytics::SetCollectionEnabled(false);
  platform::GameControllers::Init();

  // A headless run has nobody to look at a browser: addresses the game opens are only noted.
  if (options.headless) platform::UrlOpener::SetRecording(true);
  // Headless runs are silent; the desktop game plays through the default device, or runs
  // silent (and says so once) when there is none.
  if (!options.headless) platform::AudioDevice::Open();

  std::unique_ptr<platform::FrameClock> clock;
  if (options.frameMs > 0) {
    clock = std::make_unique<platform::FixedFrameClock>(options.frameMs / 1000.0);
  } else if (demo || !options.script.empty() || replay) {
    // Frames of 1/60 s one after another: the race is flown in simulated time, at full speed.
    clock = std::make_unique<platform::FixedFrameClock>(1.0 / 60.0);
  } else {
    clock = std::make_unique<platform::SteadyFrameClock>();
  }
  long long frames = 0;
  int status = 0;
  {
    platform::Scene scene(std::move(clock));
    MainController& main = content::BuildGameScene(scene, std::move(places.templates));
    std::unique_ptr<app::Window> window;
    if (!options.headless) {
      app::Window::Options windowOptions;
      const std::map<std::string, app::Window::AntiAliasing> modes{{"auto", app::Window::AntiAliasing::Auto},
                                                                   {"on", app::Window::AntiAliasing::On},
                                                                   {"off", app::Window::AntiAliasing::Off}};
      windowOptions.antiAliasing = modes.at(options.antiAliasing);
      if (options.windowSize.size() == 2) {
        windowOptions.width = options.windowSize[0];
        windowOptions.height = options.windowSize[1];
      }
      window = app::Window::Create(windowOptions);
      if (!window) return 1;  // the reason is logged
    }
    if (demo) {
      status = app::RunAutopilotDemo(scene, main, stdout);
      frames = static_cast<long long>(scene.FrameCount());
    }
    std::unique_ptr<app::DesktopShell> shell;
    if (window) shell = std::make_unique<app::DesktopShell>(*window, scene, main);
    std::unique_ptr<RaceRecorder> recorder;
    if (!options.record.empty()) recorder = std::make_unique<RaceRecorder>(scene, main, options.record);
    if (replay) {
      status = app::RunReplay(scene, main, *replay, stdout, shell.get(), &quitRequested);
      frames = static_cast<long long>(scene.FrameCount());
    }
    if (!options.script.empty()) {
      app::ScriptDriver driver(scene, std::cout, std::cerr, &quitRequested);
      if (shell) {
        driver.SetFrameRunner([&] { return shell->RunFrame(); });
        driver.SetScreenshotTaker([&](const std::string& file) {
          shell->Draw();
          return render::SaveScreenshot(file, window->Width(), window->Height());
        });
      }
      status = driver.RunFile(options.script);
      frames = static_cast<long long>(scene.FrameCount());
    }
    // A headless game on the real clock keeps to 60 frames a second instead of spinning a core.
    const bool pace = !shell && options.frameMs <= 0;
    auto nextFrame = std::chrono::steady_clock::now();
    for (; !demo && options.script.empty() && !replay && !quitRequested && (options.frames < 0 || frames < options.frames); ++frames) {
      if (shell) {
        if (!shell->RunFrame()) break;
      } else {
        if (pace) {
          nextFrame += std::chrono::microseconds(16667);
          std::this_thread::sleep_until(nextFrame);
        }
        platform::GameControllers::Update();
        scene.RunFrame();
      }
    }
    if (shell && !options.screenshot.empty()) {
      shell->Draw();
      if (!render::SaveScreenshot(options.screenshot, window->Width(), window->Height())) return 1;
    }
    recorder.reset();
    shell.reset();
  }
  platform::RoutineScheduler::Main().StopAll();
  platform::Analytics::WaitForDependencyCheck();
  platform::GameControllers::Shutdown();
  platform::Log::Info("ran {} frames", frames);
  return status;
}
