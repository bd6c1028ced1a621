#include "content/room_builder.h"

#include "content/drone_builder.h"
#include "content/screens/widget_kit.h"
#include "game/screen_controller.h"
#include "net/room/room_session.h"
#include "platform/scene/scene_object.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"

namespace content {

void BuildRoomSession(platform::SceneObject& hub, ScreenController& screens) {
  RoomSession& session = hub.Add<RoomSession>();
  session.remoteDroneTemplate = [](platform::SceneObject& parent, int number) -> platform::SceneObject& {
    return BuildRemoteDrone(parent, number);
  };
  session.gameScreen = screens.game;
  // The standings in the top left corner of the flight, under nothing the flight shows there.
  platform::SceneObject& standings = kit::Group(*screens.game, "RoomStandingsPanel", {-470, 150});
  platform::Label& table = kit::AddLabel(standings, "RoomStandings", {0, 0}, "", {320, 260}, 20);
  table.alignment = platform::Label::Alignment::Left;
  table.pivot = {0.5f, 1};
  table.Object().SetShown(false);
  session.standings = table;
  // The room's results beside the finish screen's own time.
  session.results = kit::AddLabel(*screens.finish, "RoomResults", {0, -255}, "", {900, 150}, 20);
  session.results->alignment = platform::Label::Alignment::Left;
}

}  // namespace content
