#include "content/game_scene.h"

#include "analytics/analytics_init.h"
#include "audio/audio.h"
#include "analytics/fly_time_counter.h"
#include "content/board_ghosts_builder.h"
#include "content/drone_builder.h"
#include "content/room_builder.h"
#include "content/screens/screen_builders.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "input/my_input.h"
#include "input/radio_controller_settings.h"
#include "platform/scene/camera.h"
#include "platform/scene/routine.h"
#include "platform/scene/scene.h"
#include "replay/ghost_store.h"
#include "screens/canvas_layout.h"
#include "screens/rate_screen.h"
#include "settings/flight_settings.h"
#include "settings/player_settings.h"
#include "settings/player_stats.h"
#include "editor/editor_view.h"
#include "editor/track_editor.h"
#include "world/area.h"
#include "world/circuit_race.h"

using platform::Ref;
using platform::SceneObject;

namespace content {

MainController& BuildGameScene(platform::Scene& scene, std::vector<platform::ObjectTemplate> places) {
  platform::Scene::Batch batch(scene);
  // Stored data of earlier versions, set right once before anything reads it.
  CircuitRace::DropOpeningLapBests();
  RateScreen::ForgetStoredFeedback();

  // Starts run in creation order and the area's start (making the places) must precede the
  // game controller's (which opens the main menu on the first place), so the area comes first.
  SceneObject& areaObject = scene.Create("Area");
  Area& area = areaObject.Add<Area>();
  area.FlyPlacesPref = std::move(places);

  SceneObject& hub = scene.Create("Main");
  // Created before everything that reaches it through its Instance.
  MainController& main = hub.Add<MainController>();
  ScreenController& screens = hub.Add<ScreenController>();
  main.screenController = screens;
  main._area = area;
  // After the game controller: it joins the screen manager's events through Instance.
  main.sound = hub.Add<Audio>();
  hub.Add<AnalyticsInit>();
  hub.Add<FlyTimeCounter>();

  content::BuildDrone(scene, nullptr);
  content::BuildGhostDrone(scene);

  // The track editor, idle until a pilot makes or changes a track of their own.
  platform::SceneObject& trackEditor = scene.Create("TrackEditor");
  trackEditor.Add<TrackEditor>();
  // Its view: the free camera, the handles and the keys.
  trackEditor.Add<EditorView>();

  SceneObject& menuCamera = scene.Create("MenuCamera");
  main._camera = menuCamera.Add<platform::Camera>();

  // The input router before the screens: the game screen's sticks are handed to it.
  SceneObject& input = scene.Create("Input");
  MyInput& router = input.Add<MyInput>();

  SceneObject& canvas = scene.Create("Canvas");
  canvas.Add<CanvasLayout>();
#define DRONESIM_BUILD_SCREEN(field, Name) screens.field = Build##Name##Screen(canvas);
  DRONESIM_EVERY_SCREEN(DRONESIM_BUILD_SCREEN)
#undef DRONESIM_BUILD_SCREEN
  // The sticks live on the game screen, so they show only in flight.
  BuildTouchSticks(*screens.game, router);
  // Multiplayer rooms: after the screens, whose widgets it shows.
  BuildRoomSession(hub, screens);
  // The leaderboard's ghosts of other pilots, whose names are drawn on the game screen.
  BuildBoardGhosts(scene, screens);
  return main;
}

void ForgetGame() {
  platform::RoutineScheduler::Main().StopAll();
  PlayerSettings::ClearListeners();
  FlightSettings::ClearListeners();
  RadioControllerSettings::Reset();
  PlayerStats::SetCurrentFlightTimeSec(0);
  GhostStore::Forget();
}

}  // namespace content
