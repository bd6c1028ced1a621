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

  // A dark backing under the diagram and a thin rim round each propeller: the see-through
  // white of an intact propeller otherwise vanishes against a bright pad or sky, and the slot
  // of a destroyed (black) one against dark ground.
  kit::AddImage(screen, "propsBacking", {0, -290}, {136, 136}, {0.03f, 0.04f, 0.06f, 0.55f});
  const Color prop{1, 1, 1, game.propAlpha};
  game.body = kit::AddImage(screen, "body", {0, -290}, {36, 36}, {0.85f, 0.85f, 0.85f, 0.6f});
  platform::Ref<platform::Image>* props[] = {&game.propFR, &game.propFL, &game.propBR, &game.propBL};
  const char* names[] = {"propFR", "propFL", "propBR", "propBL"};
  const platform::Vec2 places[] = {{40, -250}, {-40, -250}, {40, -330}, {-40, -330}};
  for (int i = 0; i < 4; ++i) {
    platform::Image& image = kit::AddImage(screen, names[i], places[i], {36, 36}, prop);
    image.outline = {0.75f, 0.75f, 0.78f, 0.8f};
    *props[i] = image;
  }
}

}  // namespace

platform::Ref<platform::SceneObject> BuildGameScreen(platform::SceneObject& canvas) {
  // At the screen centre: the horizon line moves relative to it.
  platform::SceneObject& screen = kit::ScreenObject(canvas, "game");
  GameScreen& game = screen.Add<GameScreen>();
  BuildFlightDisplay(screen, game);
  return screen;
}

}  // namespace content
