/*
 * Builds the multiplayer screen as two panels in the same area, one for entering a room and one
 * for being in it, and stores them and their widgets in a MultiplayerScreen component. Because the
 * panels overlap, one has to be hidden while the other shows; the screen starts with the join
 * panel.
 */
#include "content/screens/screen_builders.h"
#include "content/screens/widget_kit.h"
#include "platform/scene/scene_object.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/label.h"
#include "screens/multiplayer_screen.h"

namespace content {
namespace {

// Gives the field an object of its own at the position. It has no caption, so each caller adds a
// label beside it; the placeholder is only the hint, not a starting text.
platform::InputField& AddField(platform::SceneObject& parent, const char* name, platform::Vec2 position,
                               platform::Vec2 size, const char* placeholder) {
  platform::InputField& field = kit::Group(parent, name, position).Add<platform::InputField>();
  field.size = size;
  field.placeholder = placeholder;
  return field;
}

}  // namespace

platform::Ref<platform::SceneObject> BuildMultiplayerScreen(platform::SceneObject& canvas) {
  platform::SceneObject& screen = kit::ScreenObject(canvas, "multiplayer");
  MultiplayerScreen& multiplayer = screen.Add<MultiplayerScreen>();
  // A child of the screen and not of a panel, so it stays when the panels are swapped; added first
  // to lie under both.
  kit::AddImage(screen, "Panel", {0, 0}, {1000, 600}, {0.08f, 0.09f, 0.11f, 0.92f});

  platform::SceneObject& join = kit::Group(screen, "joinPanel");
  multiplayer.joinPanel = join;
  kit::AddLabel(join, "joinHeader", {0, 250}, "Multiplayer", {600, 60}, 40);
  kit::AddLabel(join, "nameLabel", {-330, 170}, "Pilot name", {200, 40}, 24);
  multiplayer.nameField = AddField(join, "nameField", {60, 170}, {500, 50}, "your name");
  kit::AddLabel(join, "addressLabel", {-330, 100}, "Room", {200, 40}, 24);
  // Address and port together span the width of the name field above: -190 to 150 and 170 to 310,
  // against -190 to 310.
  multiplayer.addressField = AddField(join, "addressField", {-20, 100}, {340, 50}, "address");
  multiplayer.portField = AddField(join, "portField", {240, 100}, {140, 50}, "port");
  multiplayer.joinBtn = kit::AddButton(join, "joinBtn", {-290, 20}, "Join", {240, 64});
  multiplayer.hostBtn = kit::AddButton(join, "hostBtn", {0, 20}, "Host", {240, 64});
  multiplayer.backBtn = kit::AddButton(join, "backBtn", {290, 20}, "Back", {240, 64});
  multiplayer.problem = kit::AddLabel(join, "problem", {0, -45}, "", {940, 40}, 22);
  multiplayer.problem->color = {1, 0.55f, 0.4f, 1};
  multiplayer.recentRooms = kit::AddLabel(join, "recentRooms", {0, -180}, "", {940, 200}, 22);
  multiplayer.recentRooms->alignment = platform::Label::Alignment::Left;

  platform::SceneObject& inRoom = kit::Group(screen, "roomPanel");
  multiplayer.roomPanel = inRoom;
  multiplayer.roomStatus = kit::AddLabel(inRoom, "roomStatus", {0, 230}, "", {940, 100}, 30);
  multiplayer.roomAddress = kit::AddLabel(inRoom, "roomAddress", {0, 160}, "", {940, 36}, 22);
  multiplayer.pilots = kit::AddLabel(inRoom, "roomPilots", {0, -30}, "", {700, 330}, 22);
  multiplayer.pilots->alignment = platform::Label::Alignment::Left;
  multiplayer.readyBtn = kit::AddButton(inRoom, "readyBtn", {-150, -250}, "Ready", {260, 64});
  multiplayer.leaveBtn = kit::AddButton(inRoom, "leaveBtn", {150, -250}, "Leave", {260, 64});
  // Only the room panel is hidden, since both would otherwise be drawn and pressed on top of each
  // other.
  inRoom.SetShown(false);
  return screen;
}

}  // namespace content
