// The rendered game where players are: 1280x720 on the software OpenGL driver. A race flown by
// the autopilot and the main menu, frame by frame as the desktop game draws them; the same race in
// worlds of 1x, 10x and 100x Meadow's scenery; and the windowed start of the game binary to its
// first drawn frame. Figures only: nothing here asserts a time.
//
// The software driver runs as many threads as LP_NUM_THREADS says (2 here unless set); pin the
// whole program to two cores (taskset -c 0,1) to measure what a two-core machine gets. The video
// driver is SDL's offscreen one unless SDL_VIDEODRIVER says otherwise (x11 under Xvfb).
//
// Allocations are counted over every thread of the process, the OpenGL driver's included: this
// program puts its own malloc in front of the C library's.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/desktop_shell.h"
#include "app/window.h"
#include "content/place_builder.h"
#include "content/place_loader.h"
#include "content/scenery_copies.h"
#include "content/game_scene.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "pilot/autopilot.h"
#include "platform/io/game_controllers.h"
#include "platform/io/preferences.h"
#include "platform/scene/routine.h"
#include "platform/scene/scene.h"
#include "platform/scene/time.h"
#include "render/renderer.h"
#include "settings/player_settings.h"
#include "world/circuit_race.h"
#include "world/fly_place.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
}

namespace {
std::atomic<long long> allocations{0};
}  // namespace

// Every library of the process finds these first, Mesa's threads too.
extern "C" void* malloc(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t count, std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}
extern "C" void* realloc(void* block, std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(block, size);
}

namespace {

using Clock = std::chrono::steady_clock;

/// Processor time of every thread of the process so far, in seconds: steadier than the wall
/// clock on a busy machine.
double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

constexpr int kWarmUpFrames = 90;
/// The same frames of the same flight for every build measured: the clock is fixed at 1/60 s.
constexpr int kMeasuredFrames = 300;

void UseSoftwareDriverDefaults() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LP_NUM_THREADS", "2", 0);
  setenv("vblank_mode", "0", 0);
}

std::vector<platform::ObjectTemplate> ShippedPlaces() {
  return std::move(content::LoadPlaces(DRONESIM_ASSET_DIR "/places").templates);
}

/// Meadow alone, its scenery laid out `copies` times round it.
std::vector<platform::ObjectTemplate> MeadowWithCopies(int copies) {
  content::PlaceLoadResult loaded = content::LoadPlaces(DRONESIM_ASSET_DIR "/places");
  std::vector<platform::ObjectTemplate> places;
  // The first place offered is Meadow.
  places.push_back(content::PlaceTemplate(content::WithSceneryCopies(std::move(loaded.places.front()), copies)));
  return places;
}

/// The desktop game in a 1280x720 window, built on `places`, with the split of one frame into
/// the game's own work and drawing it.
class RenderedGame {
 public:
  explicit RenderedGame(std::vector<platform::ObjectTemplate> places) {
    UseSoftwareDriverDefaults();
    platform::GameControllers::Init();
    app::Window::Options options;
    options.vsync = false;
    window_ = app::Window::Create(options);
    if (!window_) return;
    platform::Preferences::OpenInMemory();
    scene_ = std::make_unique<platform::Scene>(std::make_unique<platform::FixedFrameClock>(1.0 / 60.0));
    main_ = &content::BuildGameScene(*scene_, std::move(places));
    shell_ = std::make_unique<app::DesktopShell>(*window_, *scene_, *main_);
    // Pixel shader runs, where the driver counts them (llvmpipe does).
    if (epoxy_has_gl_extension("GL_ARB_pipeline_statistics_query")) glGenQueries(1, &fragmentQuery_);
  }
  ~RenderedGame() {
    if (fragmentQuery_) glDeleteQueries(1, &fragmentQuery_);
    autopilot_.Disengage();
    shell_.reset();
    scene_.reset();
    platform::RoutineScheduler::Main().StopAll();
    PlayerSettings::ClearListeners();
    window_.reset();
  }

  bool Ok() const { return shell_ != nullptr; }
  MainController& Main() { return *main_; }

  /// Starts the first place's first circuit race with the autopilot at the sticks.
  /// The first circuit race of the place at `placeIndex` in the order they are offered.
  void StartRace(std::size_t placeIndex = 0) {
    scene_->RunFrame();
    FlyPlace* place = main_->GetFlyPlaces().at(placeIndex);
    for (Track* track : place->Tracks) {
      if ((race_ = dynamic_cast<CircuitRace*>(track))) break;
    }
    autopilot_.Engage();
    main_->SelectedPlace = place;
    main_->SelectedTrack = race_;
    main_->StartNewGame();
  }

  /// One frame as the desktop game runs it; the time of each part is added up.
  void Frame() {
    const long long allocationsBefore = allocations.load();
    const auto start = Clock::now();
    window_->PollEvents();
    if (race_) {
      // A finished race starts again, so any number of frames stays in flight.
      ScreenController& screens = *main_->screenController;
      if (screens.Current() == screens.finish.Get()) main_->StartNewGame();
      autopilot_.Update(*main_, platform::Time::UnscaledDelta());
    }
    platform::GameControllers::Update();
    scene_->RunFrame();
    const auto drawn = Clock::now();
    const long long drawAllocationsBefore = allocations.load();
    if (fragmentQuery_) glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, fragmentQuery_);
    shell_->Draw();
    if (fragmentQuery_) glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
    window_->SwapBuffers();
    // The software driver draws on its own threads: wait for them, so the frame is all counted.
    glFinish();
    const auto end = Clock::now();
    if (fragmentQuery_) {
      GLuint64 count = 0;
      glGetQueryObjectui64v(fragmentQuery_, GL_QUERY_RESULT, &count);
      fragments_ += static_cast<double>(count);
    }
    gameSeconds_ += std::chrono::duration<double>(drawn - start).count();
    drawSeconds_ += std::chrono::duration<double>(end - drawn).count();
    allocations_ += allocations.load() - allocationsBefore;
    drawAllocations_ += allocations.load() - drawAllocationsBefore;
  }

  void Measure(benchmark::State& state) {
    for (int i = 0; i < kWarmUpFrames; ++i) Frame();
    gameSeconds_ = drawSeconds_ = 0;
    allocations_ = drawAllocations_ = 0;
    fragments_ = 0;
    long long draws = 0;
    double processorSeconds = 0;
    for (auto _ : state) {
      const double before = ProcessorSeconds();
      Frame();
      processorSeconds += ProcessorSeconds() - before;
      draws += LastDrawCount();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["allocs_per_frame"] = static_cast<double>(allocations_) / frames;
    // Of which while drawing: the renderer, the interface and the OpenGL driver.
    state.counters["draw_allocs"] = static_cast<double>(drawAllocations_) / frames;
    state.counters["draws_per_frame"] = static_cast<double>(draws) / frames;
    state.counters["game_ms"] = gameSeconds_ * 1000 / frames;
    state.counters["draw_ms"] = drawSeconds_ * 1000 / frames;
    state.counters["fps"] = frames / (gameSeconds_ + drawSeconds_);
    // All threads: the game's and the software renderer's.
    state.counters["cpu_ms"] = processorSeconds * 1000 / frames;
    if (fragmentQuery_) {
      // Pixel shader runs a frame, in millions, and of them the scene's (the rest is the
      // interface's), counted in the last frame drawn once more without the interface.
      state.counters["mfragments"] = fragments_ / frames * 1e-6;
      state.counters["scene_mfragments"] = SceneFragments() * 1e-6;
      state.counters["fragments_per_pixel"] = fragments_ / frames / (window_->Width() * window_->Height());
    }
  }

 private:
  /// The draw calls of the last frame, through a renderer of the same kind as the shell's.
  int LastDrawCount() {
    if (!counter_) counter_ = render::Renderer::Create();
    const platform::Camera* camera = render::Renderer::FindActiveCamera(*scene_);
    if (!counter_ || !camera) return 0;
    // Drawn into a 1x1 viewport, so counting costs little.
    counter_->Render(*scene_, *camera, 1, 1);
    return counter_->DrawCount();
  }

  /// The scene's pixel shader runs in a frame of the current view, drawn at the window's size.
  double SceneFragments() {
    const platform::Camera* camera = render::Renderer::FindActiveCamera(*scene_);
    if (!counter_ || !camera) return 0;
    glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, fragmentQuery_);
    counter_->Render(*scene_, *camera, window_->Width(), window_->Height());
    glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
    GLuint64 count = 0;
    glGetQueryObjectui64v(fragmentQuery_, GL_QUERY_RESULT, &count);
    return static_cast<double>(count);
  }

  std::unique_ptr<app::Window> window_;
  std::unique_ptr<platform::Scene> scene_;
  std::unique_ptr<app::DesktopShell> shell_;
  std::unique_ptr<render::Renderer> counter_;
  MainController* main_ = nullptr;
  CircuitRace* race_ = nullptr;
  Autopilot autopilot_;
  double gameSeconds_ = 0;
  double drawSeconds_ = 0;
  long long allocations_ = 0;  // during the measured frames, not while counting draws
  long long drawAllocations_ = 0;
  GLuint fragmentQuery_ = 0;
  double fragments_ = 0;  // pixel shader runs during the measured frames
};

void RenderedRace(benchmark::State& state) {
  RenderedGame game(ShippedPlaces());
  if (!game.Ok()) return state.SkipWithError("no OpenGL window (see the log)");
  game.StartRace();
  game.Measure(state);
  state.SetLabel("Meadow's first circuit race, 1280x720");
}
BENCHMARK(RenderedRace)->Unit(benchmark::kMillisecond)->Iterations(kMeasuredFrames);

void RenderedMainMenu(benchmark::State& state) {
  RenderedGame game(ShippedPlaces());
  if (!game.Ok()) return state.SkipWithError("no OpenGL window (see the log)");
  game.Measure(state);
  state.SetLabel("1280x720");
}
BENCHMARK(RenderedMainMenu)->Unit(benchmark::kMillisecond)->Iterations(kMeasuredFrames);

/// The first race of each shipped place (the argument: 0 Meadow, 1 Harbour, 2 Hall), so a new
/// place can be held to the first one's frame rate.
void RenderedRaceInEachPlace(benchmark::State& state) {
  RenderedGame game(ShippedPlaces());
  if (!game.Ok()) return state.SkipWithError("no OpenGL window (see the log)");
  const auto place = static_cast<std::size_t>(state.range(0));
  game.StartRace(place);
  game.Measure(state);
  state.SetLabel("first circuit race of place " + std::to_string(place) + ", 1280x720");
}
BENCHMARK(RenderedRaceInEachPlace)->ArgName("place")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(kMeasuredFrames);

/// The race in a world of `copies` times Meadow's scenery (the argument).
void RenderedRaceInLargerWorlds(benchmark::State& state) {
  RenderedGame game(MeadowWithCopies(static_cast<int>(state.range(0))));
  if (!game.Ok()) return state.SkipWithError("no OpenGL window (see the log)");
  game.StartRace();
  game.Measure(state);
  state.SetLabel("Meadow's scenery x" + std::to_string(state.range(0)));
}
BENCHMARK(RenderedRaceInLargerWorlds)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(kMeasuredFrames);

/// The game binary beside this program's folder, started in a 1280x720 window until its first
/// frame is drawn (it exits after it): the time a player waits, process start to exit. With the
/// argument 1, the OpenGL driver's cache of compiled shaders is off, as on the very first start.
void WindowedStartToFirstFrame(benchmark::State& state) {
  UseSoftwareDriverDefaults();
  const std::filesystem::path game = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "dronesim";
  const std::filesystem::path data = std::filesystem::temp_directory_path() / "dronesim_render_bench";
  std::filesystem::create_directories(data);
  const std::string gamePath = game.string(), dataPath = data.string();
  std::vector<std::string> words = {gamePath, "--frames", "1", "--window-size", "1280", "720", "--data-dir", dataPath};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables;
  for (char** e = environ; *e; ++e) variables.emplace_back(*e);
  if (state.range(0) == 1) variables.emplace_back("MESA_SHADER_CACHE_DISABLE=true");
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  const auto run = [&] {
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environment.data()) != 0) return false;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  // The first run makes the preference store, and fills the shader cache when it is on.
  if (!run()) return state.SkipWithError(("the game binary did not run: " + gamePath).c_str());
  for (auto _ : state) {
    if (!run()) return state.SkipWithError("the game binary failed");
  }
  state.SetLabel(state.range(0) == 1 ? "dronesim --frames 1, process start to exit, no shader cache"
                                     : "dronesim --frames 1, process start to exit");
}
BENCHMARK(WindowedStartToFirstFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
