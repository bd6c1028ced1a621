// A rendered menu frame under the software OpenGL driver (the headless race is in frame_bench).
// Figures only: nothing here asserts a time.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "app/window.h"
#include "content/game_scene.h"
#include "content/place_loader.h"
#include "platform/io/preferences.h"
#include "platform/scene/routine.h"
#include "platform/scene/scene.h"
#include "render/renderer.h"
#include "render/widget_drawer.h"
#include "settings/player_settings.h"

namespace {

// Times one whole menu frame: game logic, scene drawing, widgets on top and the buffer swap. The
// window is created first because drawing needs its OpenGL context, and the inner block destroys
// the scene, widgets and renderer before the window goes. Loading places and building the scene
// stay outside the timed loop.
std::vector<platform::ObjectTemplate> ShippedPlaces() {
  content::PlaceLoadResult places = content::LoadPlaces(DRONESIM_ASSET_DIR "/places");
  return std::move(places.templates);
}

void RenderedMenuFrameUnderLlvmpipe(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  app::Window::Options options;
  // Waiting for the display's refresh would otherwise be timed as part of the frame.
  options.vsync = false;
  auto window = app::Window::Create(options);
  if (!window) {
    state.SkipWithError("no OpenGL window on the offscreen driver");
    return;
  }
  {
    auto renderer = render::Renderer::Create();
    render::WidgetDrawer widgets;
    widgets.Init(render::WidgetDrawer::DefaultFont());
    platform::Preferences::OpenInMemory();
    platform::Scene scene(std::make_unique<platform::FixedFrameClock>(1.0 / 60.0));
    content::BuildGameScene(scene, ShippedPlaces());
    // Runs 90 / 60 = 1.5 s of game time without drawing, so start-up work is not timed.
    scene.RunFrames(90);
    for (auto _ : state) {
      scene.RunFrame();
      renderer->Render(scene, *render::Renderer::FindActiveCamera(scene), window->Width(), window->Height());
      widgets.Draw(scene, window->Width(), window->Height());
      window->SwapBuffers();
    }
    state.SetLabel("1280x720, 4x multisampling when the driver has it");
    // The scheduler and the settings listeners are shared by the whole process and would outlive
    // this scene.
    platform::RoutineScheduler::Main().StopAll();
    PlayerSettings::ClearListeners();
  }
}
BENCHMARK(RenderedMenuFrameUnderLlvmpipe)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
