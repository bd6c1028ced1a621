#include "content/screens/screen_builders.h"
#include "content/screens/widget_factory.h"
#include "screens/game_screen.h"
#include "world/gate_pointer.h"

using platform::Color;
using platform::SceneObject;
using platform::Vec2;

namespace content {

namespace {

// The flight display: timer and race counter at the top centre, the buttons in the top
// corners, the propeller diagram at the bottom centre (forward up), between the two sticks.
void BuildFlightDisplay(SceneObject& screen, GameScreen& game) {
  game.HorizontLine = AddImage(screen, "HorizontLine", {0, 0}, {900, 3}, {1, 1, 1, 0.6f});
  // A cross: the aim's own bar and a child across it, shown and hidden together.
  platform::Image& aim = AddImage(screen, "Aim", {0, 0}, {36, 3}, {1, 1, 1, 0.85f});
  AddImage(aim.Object(), "AimVertical", {0, 0}, {3, 36}, {1, 1, 1, 0.85f});
  game.Aim = aim;

  game.timer = AddLabel(screen, "timer", {0, 320}, {320, 46}, "", 38);
  game.counter = AddLabel(screen, "counter", {0, 274}, {200, 36}, "", 30);
  // Two lines: the message and the countdown.
  game.gameInfo = AddLabel(screen, "gameInfo", {0, 90}, {800, 110}, "", 38);

  game.restartBtn = AddButton(screen, "restartBtn", {-540, 310}, {180, 64}, "Restart", 28);
  game.flymodeBtn = AddButton(screen, "flymodeBtn", {360, 310}, {140, 64}, "", 28);
  game.menuBtn = AddButton(screen, "menuBtn", {540, 310}, {180, 64}, "Menu", 28);

  const Color prop{1, 1, 1, game.propAlpha};
  game.body = AddImage(screen, "body", {0, -290}, {36, 36}, {0.85f, 0.85f, 0.85f, 0.6f});
  game.propFR = AddImage(screen, "propFR", {40, -250}, {36, 36}, prop);
  game.propFL = AddImage(screen, "propFL", {-40, -250}, {36, 36}, prop);
  game.propBR = AddImage(screen, "propBR", {40, -330}, {36, 36}, prop);
  game.propBL = AddImage(screen, "propBL", {-40, -330}, {36, 36}, prop);

  // Placed in screen pixels by its GatePointer every frame.
  SceneObject& pointer = screen.AddChild("pointer");
  pointer.Add<GatePointer>();
  AddImage(pointer, "PointerMark", {0, 0}, {34, 34}, {1, 0.55f, 0.1f, 0.9f});
  game.pointer = pointer;
}

}  // namespace

platform::Ref<platform::SceneObject> BuildGameScreen(platform::SceneObject& canvas, MyInput& router) {
  platform::SceneObject& screen = canvas.AddChild("game");
  // At the screen centre: the horizon line moves relative to it.
  screen.SetLocalPosition({640, 360, 0});
  GameScreen& game = screen.Add<GameScreen>();
  screen.SetShown(false);
  BuildFlightDisplay(screen, game);
  // The sticks live on the game screen, so they show only in flight.
  BuildTouchSticks(screen, router);
  return screen;
}

}  // namespace content
