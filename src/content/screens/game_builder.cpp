#include "content/screens/screen_builders.h"
#include "content/screens/widget_kit.h"
#include "platform/button.h"
#include "platform/image.h"
#include "platform/label.h"
#include "platform/scene_object.h"
#include "screens/game_screen.h"
#include "world/gate_pointer.h"

using platform::Color;
using platform::SceneObject;

namespace content {

namespace {

// The flight display: timer and race counter at the top centre, the buttons in the top
// corners, the propeller diagram at the bottom centre (forward up), between the two sticks.
void BuildFlightDisplay(SceneObject& screen, GameScreen& game) {
  // Placed in screen pixels by its GatePointer every frame; first, so every text is drawn over it.
  SceneObject& pointer = kit::Group(screen, "pointer");
  pointer.Add<GatePointer>();
  kit::AddBackdrop(pointer, {34, 34}, {1, 0.55f, 0.1f, 0.9f});
  game.pointer = pointer;

  game.HorizontLine = kit::AddImage(screen, "HorizontLine", {0, 0}, {900, 3}, {1, 1, 1, 0.6f});
  // A cross: the aim's own bar and a child across it, shown and hidden together.
  platform::Image& aim = kit::AddImage(screen, "Aim", {0, 0}, {36, 3}, {1, 1, 1, 0.85f});
  kit::AddImage(aim.Object(), "AimVertical", {0, 0}, {3, 36}, {1, 1, 1, 0.85f});
  game.Aim = aim;

  game.timer = kit::AddLabel(screen, "timer", {0, 320}, "", {320, 46}, 38);
  game.counter = kit::AddLabel(screen, "counter", {0, 274}, "", {200, 36}, 30);
  // Two lines: the message and the countdown.
  game.gameInfo = kit::AddLabel(screen, "gameInfo", {0, 90}, "", {800, 110}, 38);
  // Under the race texts, where the eyes go, in the colour of a warning.
  platform::Label& notice = kit::AddLabel(screen, "transmitterNotice", {0, 225}, "Transmitter not connected",
                                          {560, 44}, 34);
  notice.color = {1, 0.6f, 0.2f, 1};
  notice.Object().SetShown(false);
  game.transmitterNotice = notice;

  game.restartBtn = kit::AddButton(screen, "restartBtn", {-540, 310}, "Restart", {180, 64});
  // The caption shows the flight mode's name.
  game.flymodeBtn = kit::AddButton(screen, "flymodeBtn", {360, 310}, "", {140, 64});
  game.menuBtn = kit::AddButton(screen, "menuBtn", {540, 310}, "Menu", {180, 64});

  const Color prop{1, 1, 1, game.propAlpha};
  game.body = kit::AddImage(screen, "body", {0, -290}, {36, 36}, {0.85f, 0.85f, 0.85f, 0.6f});
  game.propFR = kit::AddImage(screen, "propFR", {40, -250}, {36, 36}, prop);
  game.propFL = kit::AddImage(screen, "propFL", {-40, -250}, {36, 36}, prop);
  game.propBR = kit::AddImage(screen, "propBR", {40, -330}, {36, 36}, prop);
  game.propBL = kit::AddImage(screen, "propBL", {-40, -330}, {36, 36}, prop);
}

}  // namespace

platform::Ref<platform::SceneObject> BuildGameScreen(platform::SceneObject& canvas, MyInput& router) {
  // At the screen centre: the horizon line moves relative to it.
  platform::SceneObject& screen = kit::ScreenObject(canvas, "game");
  GameScreen& game = screen.Add<GameScreen>();
  BuildFlightDisplay(screen, game);
  // The sticks live on the game screen, so they show only in flight.
  BuildTouchSticks(screen, router);
  return screen;
}

}  // namespace content
