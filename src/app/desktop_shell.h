#pragma once

#include <memory>

#include <SDL.h>

#include "input/keyboard_sticks.h"
#include "platform/scene/ref.h"

namespace platform {
class Button;
class InputField;
class Scene;
}  // namespace platform
namespace render {
class Renderer;
class WidgetDrawer;
}  // namespace render
class GameScreen;
class MainController;

namespace app {

class Window;

/// The desktop game: pumps the window's events into the game (mouse and touch into the
/// interface layer's pointer path, the keyboard onto the on-screen sticks, game controllers),
/// runs a frame, draws the 3D view and the interface, and presents it.
class DesktopShell {
 public:
  DesktopShell(Window& window, platform::Scene& scene, MainController& main);
  ~DesktopShell();

  /// One frame; false once the player has quit (window closed, or Escape on the main menu).
  bool RunFrame();
  /// Draws the scene as it is now (after RunFrame, or for a screenshot).
  void Draw();
  /// Shows the game without reading the player (a replay): mouse, touch, text, keys and the
  /// keyboard sticks reach nothing; F11 still toggles fullscreen, and Escape or closing the
  /// window ends it.
  void WatchOnly() { watchOnly_ = true; }

 private:
  void HandleEvent(const SDL_Event& event);
  void HandleKey(const SDL_KeyboardEvent& key);
  /// Clicks this button of the game screen, as the player's pointer would, during a flight on the
  /// game screen only.
  void PressInFlight(platform::Ref<platform::Button> GameScreen::*button);
  void Press(int pointerId, float x, float y);
  /// Window coordinates (top left, window units) to interface pixels (bottom left, drawable).
  void ToInterface(float windowX, float windowY, float& x, float& y) const;
  void FocusInput(platform::InputField* field);
  void UpdateKeyboardSticks();
  /// The camera keys of the track editor, held now.
  void UpdateEditorKeys();
  /// A key the track editor acts on (Escape back from a test flight among them); true when it took it.
  bool EditorKey(const SDL_KeyboardEvent& key);

  Window& window_;
  platform::Scene& scene_;
  MainController& main_;
  std::unique_ptr<render::Renderer> renderer_;
  std::unique_ptr<render::WidgetDrawer> widgets_;
  KeyboardSticks keyboard_;
  platform::Ref<platform::InputField> focused_;
  bool quit_ = false;
  bool watchOnly_ = false;
  int editorFinger_ = -1;  // the finger working the track editor's view, if one is
};

}  // namespace app
