#include "content/screens/screen_builders.h"
#include "content/screens/widget_kit.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/scene/scene_object.h"
#include "screens/bottom_edge_anchor.h"
#include "screens/flight_display.h"
#include "screens/game_screen.h"
#include "world/gate_pointer.h"

using platform::Color;
using platform::Label;
using platform::SceneObject;
using platform::Vec2;

namespace content {

namespace {

// The speed, height, throttle, gate and lap lines in two columns under the restart button: the
// one place that neither a button nor a stick reaches, whatever the window's shape and the
// sticks' size (the largest sticks end a few pixels below it on a 16:9 window).
FlightDisplay& BuildFlightDisplay(SceneObject& screen) {
  constexpr Vec2 kLine{160, 24};
  constexpr float kFont = 20;
  SceneObject& osd = kit::Group(screen, "osd", {-460, 231});
  FlightDisplay& display = osd.Add<FlightDisplay>();
  SceneObject& panel = kit::Group(osd, "osdPanel");
  kit::AddBackdrop(panel, {340, 80}, {0.03f, 0.04f, 0.06f, 0.55f});
  auto line = [&](const char* name, Vec2 position) -> Label& {
    Label& label = kit::AddLabel(panel, name, position, "", kLine, kFont);
    label.alignment = Label::Alignment::Left;
    return label;
  };
  display.speed = line("osdSpeed", {-78, 25});
  display.height = line("osdHeight", {88, 25});
  display.throttle = line("osdThrottle", {-78, 0});
  display.gate = line("osdGate", {88, 0});
  display.lap = line("osdLap", {-78, -25});
  display.panel = panel;
  return display;
}

// The game screen's widgets: timer and race counter at the top centre, the buttons in the top
// corners, the flight display under the restart button, the propeller diagram at the bottom
// centre (forward up), between the two sticks.
void BuildGameWidgets(SceneObject& screen, GameScreen& game) {
  // Placed in screen pixels by its GatePointer every frame; first, so every text is drawn over it.
  SceneObject& pointer = kit::Group(screen, "pointer");
  GatePointer& gatePointer = pointer.Add<GatePointer>();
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
  // A controller that came: its set-up in use, or a request to set it up; for a few seconds.
  platform::Label& controllerNotice = kit::AddLabel(screen, "controllerNotice", {0, 180}, "", {900, 36}, 26);
  controllerNotice.color = {1, 0.85f, 0.4f, 1};
  controllerNotice.Object().SetShown(false);
  game.controllerNotice = controllerNotice;

  game.restartBtn = kit::AddButton(screen, "restartBtn", {-540, 310}, "Restart", {180, 64});
  // The caption shows the flight mode's name.
  game.flymodeBtn = kit::AddButton(screen, "flymodeBtn", {360, 310}, "", {140, 64});
  game.menuBtn = kit::AddButton(screen, "menuBtn", {540, 310}, "Menu", {180, 64});
  game.flightDisplay = BuildFlightDisplay(screen);

  // A dark backing under the diagram and a thin rim round each propeller: the see-through
  // white of an intact propeller otherwise vanishes against a bright pad or sky, and the slot
  // of a destroyed (black) one against dark ground.
  // Kept to the window's bottom edge: on a taller window it would otherwise sit in the view, over
  // the gates ahead and below.
  SceneObject& diagram = kit::Group(screen, "propDiagram", {0, -290});
  diagram.Add<BottomEdgeAnchor>();
  platform::Image& backing = kit::AddImage(diagram, "propsBacking", {0, 0}, {136, 136}, {0.03f, 0.04f, 0.06f, 0.55f});
  const Color prop{1, 1, 1, game.propAlpha};
  game.body = kit::AddImage(diagram, "body", {0, 0}, {36, 36}, {0.85f, 0.85f, 0.85f, 0.6f});
  platform::Ref<platform::Image>* props[] = {&game.propFR, &game.propFL, &game.propBR, &game.propBL};
  const char* names[] = {"propFR", "propFL", "propBR", "propBL"};
  const platform::Vec2 places[] = {{40, 40}, {-40, 40}, {40, -40}, {-40, -40}};
  for (int i = 0; i < 4; ++i) {
    platform::Image& image = kit::AddImage(diagram, names[i], places[i], {36, 36}, prop);
    image.outline = {0.75f, 0.75f, 0.78f, 0.8f};
    *props[i] = image;
  }
  // The marker never hides under the diagram.
  gatePointer.keepClearOf.emplace_back(backing);
}

}  // namespace

platform::Ref<platform::SceneObject> BuildGameScreen(platform::SceneObject& canvas) {
  // At the screen centre: the horizon line moves relative to it.
  platform::SceneObject& screen = kit::ScreenObject(canvas, "game");
  GameScreen& game = screen.Add<GameScreen>();
  BuildGameWidgets(screen, game);
  return screen;
}

}  // namespace content
