#include "content/game_scene.h"

#include "content/drone_builder.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "input/my_input.h"
#include "input/select_controller_screen.h"
#include "input/yaw_throttle_joystick.h"
#include "platform/camera.h"
#include "platform/scene.h"
#include "screens/game_screen.h"
#include "screens/main_menu_screen.h"
#include "screens/options_screen.h"
#include "screens/rate_screen.h"
#include "world/area.h"
#include "world/finish_screen.h"
#include "world/select_location_screen.h"
#include "world/select_racing_track_screen.h"

using platform::Ref;
using platform::SceneObject;

namespace content {

namespace {

template <typename T>
Ref<SceneObject> AddScreen(SceneObject& canvas, const char* name) {
  SceneObject& screen = canvas.AddChild(name);
  screen.Add<T>();
  screen.SetShown(false);
  return screen;
}

}  // namespace

MainController& BuildGameScene(platform::Scene& scene, std::vector<platform::ObjectTemplate> places) {
  platform::Scene::Batch batch(scene);

  // Starts run in creation order and the area's start (making the places) must precede the
  // game controller's (which opens the main menu on the first place), so the area comes first.
  SceneObject& areaObject = scene.Create("Area");
  Area& area = areaObject.Add<Area>();
  area.FlyPlacesPref = std::move(places);

  SceneObject& hub = scene.Create("Main");
  // Created first: everything else reaches the hub through its Instance.
  MainController& main = hub.Add<MainController>();
  ScreenController& screens = hub.Add<ScreenController>();
  main.screenController = screens;
  main._area = area;

  content::BuildDrone(scene, nullptr);

  SceneObject& menuCamera = scene.Create("MenuCamera");
  main._camera = menuCamera.Add<platform::Camera>();

  SceneObject& canvas = scene.Create("Canvas");
  screens.mainMenu = AddScreen<MainMenuScreen>(canvas, "mainMenu");
  screens.selectLocation = AddScreen<SelectLocationScreen>(canvas, "selectLocation");
  screens.selectRacingTrack = AddScreen<SelectRacingTrackScreen>(canvas, "selectRacingTrack");
  screens.options = AddScreen<OptionsScreen>(canvas, "options");
  screens.game = AddScreen<GameScreen>(canvas, "game");
  screens.selectController = AddScreen<SelectControllerScreen>(canvas, "selectController");
  screens.rate = AddScreen<RateScreen>(canvas, "rate");
  screens.finish = AddScreen<FinishScreen>(canvas, "finish");

  // The sticks live on the game screen, so they show only in flight.
  SceneObject& input = scene.Create("Input");
  MyInput& router = input.Add<MyInput>();
  SceneObject& left = screens.game->AddChild("JoystickLeft");
  router.JL = left.Add<YawThrottleJoystick>();
  SceneObject& right = screens.game->AddChild("JoystickRight");
  router.JR = right.Add<platform::OnScreenStick>();

  return main;
}

}  // namespace content
