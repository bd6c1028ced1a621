#include "content/screens/screen_builders.h"
#include "content/screens/widget_kit.h"
#include "net/board/board_lines.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/scene/scene_object.h"
#include "screens/finish_screen.h"

namespace content {

platform::Ref<platform::SceneObject> BuildFinishScreen(platform::SceneObject& canvas) {
  platform::SceneObject& screen = kit::ScreenObject(canvas, "finish");
  FinishScreen& finish = screen.Add<FinishScreen>();
  kit::AddImage(screen, "Panel", {0, 0}, {900, 480}, {0.08f, 0.09f, 0.11f, 0.92f});
  finish.header = kit::AddLabel(screen, "header", {0, 160}, "Track completed!", {600, 60}, 44);
  // Up to three lines: "Your time:", the time and the record line; the laps on its right.
  finish.finishInfo = kit::AddLabel(screen, "finishInfo", {-210, 30}, "", {420, 160}, 32);
  // Up to four lines: three laps and the run against the best time.
  finish.lapTimes = kit::AddLabel(screen, "lapTimes", {225, 30}, "", {390, 160}, 28);
  // One line under the board's: the medal won and the time to the next.
  finish.medalInfo = kit::AddLabel(screen, "medalInfo", {0, -106}, "", {800, 30}, 24);
  // The leaderboard's line: the rank the run reached.
  board::BoardLine& boardLine = screen.Add<board::BoardLine>();
  boardLine.where = board::BoardLine::Where::Finish;
  boardLine.label = kit::AddLabel(screen, "boardRank", {0, -70}, "", {860, 36}, 24);
  finish.restartBtn = kit::AddButton(screen, "restartBtn", {-150, -165}, "Restart", {260, 70});
  finish.menuBtn = kit::AddButton(screen, "menuBtn", {150, -165}, "Menu", {260, 70});
  // Which flight model flew the run, under the buttons.
  finish.flightModel = kit::AddLabel(screen, "flightModel", {0, -220}, "", {800, 26}, 20);
  return screen;
}

}  // namespace content
