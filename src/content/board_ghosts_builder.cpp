#include "content/board_ghosts_builder.h"

#include "content/drone_builder.h"
#include "content/screens/widget_kit.h"
#include "game/screen_controller.h"
#include "net/board/board_ghosts.h"
#include "platform/scene/scene.h"
#include "platform/scene/scene_object.h"
#include "platform/ui/label.h"

namespace content {

namespace {

struct GhostLook {
  board::BoardGhosts::Role role;
  const char* model;
  const char* name;
  platform::Color glass;
  platform::Color text;
};

// Colours far from the own ghost's pale blue and from each other, a little less see-through than
// it (they fly farther off), the names in the same hue.
constexpr GhostLook kLooks[] = {
    {board::BoardGhosts::Role::Leader, "LeaderGhostModel", "LeaderGhostName", {1.0f, 0.75f, 0.1f, 0.5f},
     {1.0f, 0.8f, 0.2f, 1}},
    {board::BoardGhosts::Role::Ahead, "AheadGhostModel", "AheadGhostName", {1.0f, 0.3f, 0.7f, 0.5f},
     {1.0f, 0.45f, 0.8f, 1}},
};

}  // namespace

void BuildBoardGhosts(platform::Scene& scene, ScreenController& screens) {
  platform::SceneObject& root = scene.Create("BoardGhosts");
  board::BoardGhosts& ghosts = root.Add<board::BoardGhosts>();
  for (std::size_t i = 0; i < std::size(kLooks); ++i) {
    const GhostLook& look = kLooks[i];
    board::BoardGhosts::Slot& slot = ghosts.slots[i];
    slot.role = look.role;
    slot.model = BuildTintedGhostDrone(root, look.model, look.glass);
    if (screens.game) {
      platform::Label& name = kit::AddLabel(*screens.game, look.name, {0, 0}, "", {300, 32}, 22);
      name.color = look.text;
      name.Object().SetShown(false);
      slot.name = name;
    }
  }
}

}  // namespace content
