/*
 * Joins the window to the game: SDL events go in, a drawn frame comes out. RunFrame polls the
 * window, whose events arrive in HandleEvent, then reads controllers and held keys, runs the scene
 * and draws it. HandleEvent offers pointer input to the track editor's view first and to the
 * interface layer otherwise, while HandleKey passes a key along a chain in which the first taker
 * ends it. focused_, the text field that has the keyboard, decides whether keys type, and
 * watchOnly_ cuts input down to full screen, quitting and controller changes.
 */
#include "app/desktop_shell.h"

#include <epoxy/gl.h>

#include <optional>

#include "app/window.h"
#include "editor/editor_view.h"
#include "flight/quadrocopter.h"
#include "game/i_screen.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "input/my_input.h"
#include "input/yaw_throttle_joystick.h"
#include "platform/ui/button.h"
#include "platform/io/game_controllers.h"
#include "platform/ui/input_field.h"
#include "platform/ui/interface_layer.h"
#include "platform/core/log.h"
#include "platform/scene/scene.h"
#include "platform/scene/time.h"
#include "render/renderer.h"
#include "screens/game_screen.h"
#include "render/widget_drawer.h"

namespace app {

namespace {
// Pointer ids: the mouse is 0; fingers get ids of their own so two thumbs work at once.
constexpr int kMousePointer = 0;
constexpr int kFirstFingerPointer = 100;

// The remainder keeps SDL's 64-bit finger id within an int: finger 5 becomes pointer 105, clear of
// the mouse's 0.
int FingerPointer(SDL_FingerID finger) { return kFirstFingerPointer + static_cast<int>(finger % 1000); }
}  // namespace

DesktopShell::DesktopShell(Window& window, platform::Scene& scene, MainController& main)
    : window_(window), scene_(scene), main_(main) {
  renderer_ = render::Renderer::Create();
  widgets_ = std::make_unique<render::WidgetDrawer>();
  // Without its font the drawer is dropped, and Draw then skips the widgets and still renders the
  // scene.
  if (!widgets_->Init(render::WidgetDrawer::DefaultFont())) widgets_.reset();
  // The handler holds this, so the window must not poll events once the shell is destroyed.
  window_.SetEventHandler([this](const SDL_Event& event) { HandleEvent(event); });
}

DesktopShell::~DesktopShell() { SDL_StopTextInput(); }

// Converts window units with y down to framebuffer pixels with y up; the two scales differ on
// high-density screens. In an 800x600 window with a 1600x1200 framebuffer, (100, 50) becomes (200,
// 1100).
void DesktopShell::ToInterface(float windowX, float windowY, float& x, float& y) const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_.Handle(), &w, &h);
  const float sx = w > 0 ? static_cast<float>(window_.Width()) / static_cast<float>(w) : 1.0f;
  const float sy = h > 0 ? static_cast<float>(window_.Height()) / static_cast<float>(h) : 1.0f;
  x = windowX * sx;
  y = static_cast<float>(window_.Height()) - windowY * sy;
}

void DesktopShell::FocusInput(platform::InputField* field) {
  focused_ = field;
  if (field) {
    SDL_StartTextInput();
  } else {
    SDL_StopTextInput();
  }
}

void DesktopShell::Press(int pointerId, float x, float y) {
  auto& layer = scene_.Service<platform::InterfaceLayer>();
  // A press on a text field gives it the keyboard; a press anywhere else takes it away.
  platform::Widget* hit = platform::InterfaceLayer::HitTest(scene_, {x, y});
  // The cast gives null for no widget as well as for one that takes no text, and null is what
  // stops text input.
  FocusInput(dynamic_cast<platform::InputField*>(hit));
  layer.PointerDown(pointerId, {x, y});
}

void DesktopShell::HandleEvent(const SDL_Event& event) {
  if (watchOnly_) {
    if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_F11) window_.ToggleFullscreen();
    if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) quit_ = true;
    if (event.type == SDL_JOYDEVICEADDED || event.type == SDL_JOYDEVICEREMOVED) platform::GameControllers::HandleEvent(event);
    return;
  }
  auto& layer = scene_.Service<platform::InterfaceLayer>();
  float x = 0, y = 0;
  switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
      // SDL also reports touches as mouse events; the finger cases below already handle them, so a
      // touch would otherwise press twice.
      if (event.button.which == SDL_TOUCH_MOUSEID) break;
      ToInterface(static_cast<float>(event.button.x), static_cast<float>(event.button.y), x, y);
      // In the track editor a press on the view, not on a widget, grabs a handle or looks round;
      // the right button always looks.
      if (EditorView* view = EditorView::Find(scene_);
          view && (event.button.button == SDL_BUTTON_RIGHT ||
                   (event.button.button == SDL_BUTTON_LEFT && !platform::InterfaceLayer::HitTest(scene_, {x, y}))) &&
          view->PointerDown({x, y}, event.button.button == SDL_BUTTON_RIGHT)) {
        // The view took the press, so a focused text field gives up the keyboard just as it does
        // in Press.
        FocusInput(nullptr);
        break;
      }
      if (event.button.button != SDL_BUTTON_LEFT) break;
      Press(kMousePointer, x, y);
      break;
    case SDL_MOUSEMOTION:
      if (event.motion.which == SDL_TOUCH_MOUSEID) break;
      ToInterface(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y), x, y);
      // A drag begun on the view stays with it even when the pointer crosses a widget.
      if (EditorView* view = EditorView::Find(scene_); view && view->Pointing()) {
        view->PointerMove({x, y});
        break;
      }
      if (!(event.motion.state & SDL_BUTTON_LMASK)) break;
      layer.PointerMove(kMousePointer, {x, y});
      break;
    case SDL_MOUSEBUTTONUP:
      if (event.button.which == SDL_TOUCH_MOUSEID) break;
      ToInterface(static_cast<float>(event.button.x), static_cast<float>(event.button.y), x, y);
      // Tested ahead of the left-button filter because a drag of the view may have begun with the
      // right button.
      if (EditorView* view = EditorView::Find(scene_); view && view->Pointing()) {
        view->PointerUp({x, y});
        break;
      }
      if (event.button.button != SDL_BUTTON_LEFT) break;
      layer.PointerUp(kMousePointer, {x, y});
      break;
    case SDL_MOUSEWHEEL:
      if (EditorView* view = EditorView::Find(scene_)) view->Wheel(static_cast<float>(event.wheel.y));
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // SDL gives finger positions as 0 to 1 of the window with y down, so they scale by the
      // framebuffer directly: 0.25 from the top of 1200 pixels is y 900.
      x = event.tfinger.x * static_cast<float>(window_.Width());
      y = (1.0f - event.tfinger.y) * static_cast<float>(window_.Height());
      const int id = FingerPointer(event.tfinger.fingerId);
      // One finger on the track editor's view, off the widgets, works it as the mouse does.
      EditorView* view = EditorView::Find(scene_);
      // editorFinger_ below 0 means that no finger holds the view; while one does, further fingers
      // fall through to Press.
      if (view && event.type == SDL_FINGERDOWN && editorFinger_ < 0 && !platform::InterfaceLayer::HitTest(scene_, {x, y}) &&
          view->PointerDown({x, y})) {
        editorFinger_ = id;
        break;
      }
      if (view && id == editorFinger_) {
        if (event.type == SDL_FINGERMOTION) view->PointerMove({x, y});
        if (event.type == SDL_FINGERUP) {
          view->PointerUp({x, y});
          editorFinger_ = -1;
        }
        break;
      }
      if (event.type == SDL_FINGERDOWN) Press(id, x, y);
      if (event.type == SDL_FINGERMOTION) layer.PointerMove(id, {x, y});
      if (event.type == SDL_FINGERUP) layer.PointerUp(id, {x, y});
      break;
    }
    case SDL_TEXTINPUT:
      if (platform::InputField* field = focused_.Get(); field && field->Shown()) {
        field->SetText(field->Text() + event.text.text);
      }
      break;
    case SDL_KEYDOWN:
      HandleKey(event.key);
      break;
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
      platform::GameControllers::HandleEvent(event);
      break;
    default:
      break;
  }
}

void DesktopShell::HandleKey(const SDL_KeyboardEvent& key) {
  if (key.keysym.sym == SDLK_F11) {
    window_.ToggleFullscreen();
    return;
  }
  // A visible focused field swallows the key whether it uses it or not, so an r typed into a name
  // does not also restart the race.
  if (platform::InputField* field = focused_.Get(); field && field->Shown()) {
    if (key.keysym.sym == SDLK_BACKSPACE && !field->Text().empty()) {
      std::string text = field->Text();
      // Drop one whole UTF-8 character.
      std::size_t end = text.size() - 1;
      while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
      // Continuation bytes have the form 10xxxxxx: for "é", C3 A9, end steps back from A9 to C3
      // and both bytes go.
      text.erase(end);
      field->SetText(std::move(text));
    } else if (key.keysym.sym == SDLK_RETURN || key.keysym.sym == SDLK_ESCAPE) {
      FocusInput(nullptr);
    }
    return;
  }
  if (EditorKey(key)) return;
  // Placed after the editor, which is told of repeats and judges them itself; from here on a held
  // key acts once.
  if (key.repeat) return;
  if (key.keysym.sym == SDLK_r || key.keysym.sym == SDLK_m) {
    PressInFlight(key.keysym.sym == SDLK_r ? &GameScreen::restartBtn : &GameScreen::flymodeBtn);
    return;
  }
  if (key.keysym.sym != SDLK_ESCAPE) return;
  ScreenController& screens = *main_.screenController;
  platform::SceneObject* current = screens.Current();
  if (current == screens.mainMenu.Get()) {
    quit_ = true;  // Escape on the main menu quits at once
    return;
  }
  // A screen with a way out of its own (back, menu, later, cancel) takes it, as a click on that
  // button would: the finish and rate screens must not lead back into a finished flight.
  const IScreen* screen = current ? current->Get<IScreen>() : nullptr;
  // A hidden button counts as none, and Escape then goes to Options().
  if (platform::Button* wayOut = screen ? screen->EscapeButton() : nullptr; wayOut && wayOut->Shown()) {
    wayOut->OnClick();
  } else {
    screens.Options();
  }
}

bool DesktopShell::EditorKey(const SDL_KeyboardEvent& key) {
  EditorView* view = EditorView::Find(scene_);
  if (!view) return false;
  using K = EditorView::Key;
  const bool shift = (key.keysym.mod & KMOD_SHIFT) != 0;
  const bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
  std::optional<K> pressed;
  switch (key.keysym.sym) {
    case SDLK_ESCAPE: pressed = K::Escape; break;
    case SDLK_UP: pressed = K::Ahead; break;
    case SDLK_DOWN: pressed = K::Back; break;
    case SDLK_LEFT: pressed = K::Left; break;
    case SDLK_RIGHT: pressed = K::Right; break;
    case SDLK_PAGEUP: pressed = K::Up; break;
    case SDLK_PAGEDOWN: pressed = K::Down; break;
    case SDLK_q: pressed = K::TurnLeft; break;
    case SDLK_e: pressed = K::TurnRight; break;
    case SDLK_DELETE: pressed = K::Delete; break;
    case SDLK_HOME: pressed = K::Frame; break;
    case SDLK_TAB: pressed = shift ? K::PreviousGate : K::NextGate; break;
    case SDLK_z:
      // Without Ctrl, pressed stays empty, so a plain z is left for the rest of HandleKey.
      if (ctrl) pressed = shift ? K::Redo : K::Undo;
      break;
    case SDLK_y:
      if (ctrl) pressed = K::Redo;
      break;
    default: break;
  }
  // True only when the view accepts the key; one it declines goes on to HandleKey's later steps.
  // Testing for empty first keeps *pressed valid.
  return pressed && view->KeyPressed(*pressed, shift, key.repeat != 0);
}

void DesktopShell::UpdateEditorKeys() {
  EditorView* view = EditorView::Find(scene_);
  if (!view) return;
  // Typing a track's name moves no camera.
  if (platform::InputField* field = focused_.Get(); field && field->Shown()) {
    // Zero also releases keys that were held when the field took the focus, which would otherwise
    // stay set in the view.
    view->SetKeyboardHeld(0);
    return;
  }
  const Uint8* keys = SDL_GetKeyboardState(nullptr);
  unsigned held = 0;
  // Scancodes name key positions, so these keys keep their places on layouts where the letters
  // differ.
  if (keys[SDL_SCANCODE_W]) held |= EditorView::kForward;
  if (keys[SDL_SCANCODE_S]) held |= EditorView::kBackward;
  if (keys[SDL_SCANCODE_A]) held |= EditorView::kStrafeLeft;
  if (keys[SDL_SCANCODE_D]) held |= EditorView::kStrafeRight;
  if (keys[SDL_SCANCODE_R]) held |= EditorView::kRise;
  if (keys[SDL_SCANCODE_F]) held |= EditorView::kSink;
  if (keys[SDL_SCANCODE_LSHIFT] || keys[SDL_SCANCODE_RSHIFT]) held |= EditorView::kFast;
  view->SetKeyboardHeld(held);
}

// The pointer to member lets one routine serve both flight keys. It goes through OnClick, so a key
// does what a click does, and a hidden button ignores it.
void DesktopShell::PressInFlight(platform::Ref<platform::Button> GameScreen::*button) {
  ScreenController& screens = *main_.screenController;
  platform::SceneObject* game = screens.game.Get();
  // Only during a flight on the game screen: elsewhere there is nothing to restart or switch.
  if (!main_.GameIsOn() || !game || screens.Current() != game) return;
  const GameScreen* screen = game->Get<GameScreen>();
  platform::Button* pressed = screen ? (screen->*button).Get() : nullptr;
  if (pressed && pressed->Shown()) pressed->OnClick();
}

void DesktopShell::UpdateKeyboardSticks() {
  MyInput* input = MyInput::Instance();
  // The keys move the on-screen sticks, so both must exist; while the left one is hidden nothing
  // is updated.
  if (!input || !input->JL || !input->JR || !input->JL->Shown()) return;
  const Uint8* keys = SDL_GetKeyboardState(nullptr);
  KeyboardSticks::Keys k;
  k.throttleUp = keys[SDL_SCANCODE_W];
  k.throttleDown = keys[SDL_SCANCODE_S];
  k.yawLeft = keys[SDL_SCANCODE_A];
  k.yawRight = keys[SDL_SCANCODE_D];
  k.pitchForward = keys[SDL_SCANCODE_UP];
  k.pitchBack = keys[SDL_SCANCODE_DOWN];
  k.rollLeft = keys[SDL_SCANCODE_LEFT];
  k.rollRight = keys[SDL_SCANCODE_RIGHT];
  k.hover = keys[SDL_SCANCODE_H];
  const Quadrocopter* drone = main_.GetQuadrocopter();
  // Without a drone, half throttle stands in for its hover value.
  keyboard_.Update(k, platform::Time::UnscaledDelta(), *input->JL, *input->JR, drone ? drone->HoverThrottle() : 0.5f);
}

bool DesktopShell::RunFrame() {
  // PollEvents comes first because its handler may set quit_; a quit found here skips the frame
  // altogether.
  if (!window_.PollEvents() || quit_) return false;
  platform::GameControllers::Update();
  if (!watchOnly_) UpdateKeyboardSticks();
  if (!watchOnly_) UpdateEditorKeys();
  // The controllers, sticks and editor keys are updated before this, so the frame acts on this
  // turn's input.
  scene_.RunFrame();
  Draw();
  window_.SwapBuffers();
  return !quit_;
}

void DesktopShell::Draw() {
  const int width = window_.Width();
  const int height = window_.Height();
  glViewport(0, 0, width, height);
  if (renderer_) {
    if (const platform::Camera* camera = render::Renderer::FindActiveCamera(scene_)) {
      renderer_->Render(scene_, *camera, width, height);
    }
  }
  // Drawn after the scene so that the widgets lie on top; with no active camera they are still
  // drawn.
  if (widgets_) widgets_->Draw(scene_, width, height);
}

}  // namespace app
