#include "platform/io/game_controllers.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/core/log.h"

namespace platform {
namespace {

constexpr int kMaxNamedAxes = 16;
// SDL carries an axis number in a byte internally, so more axes could never be set.
constexpr int kMaxVirtualAxes = 255;
constexpr float kAxisScale = 32767.0f;
// How often Update looks for new devices while none is open.
constexpr Uint64 kLookForDevicesMs = 250;

/// A connected controller seen at the last reconcile, opened so that it can be read (null when it could
/// not be), with what tells it apart, kept to name it when it goes away.
struct Device {
  SDL_JoystickID id;
  SDL_Joystick* handle = nullptr;
  std::string guid;
  std::string name;
  int axes = 0;  // a device's axis count never changes while it is open
  bool isVirtual = false;
  bool unplugged = false;       // a virtual one we detached, until the next reconcile drops it
  std::vector<Sint16> shown{};  // a virtual one's readings, as of the last Update
  std::vector<Uint8> shownButtons{};
  int buttons = 0;
  bool gamepad = false;
  SDL_GameController* pad = nullptr;  // a real game controller's, opened beside its joystick
};

/// SDL's attached flag costs a lock of its joystick list; a virtual controller's is ours.
bool Attached(const Device& device) {
  return device.isVirtual ? !device.unplugged : SDL_JoystickGetAttached(device.handle) == SDL_TRUE;
}

/// A virtual controller we plugged in, with the axis values set on it since. Its readings come
/// from these, as SDL's own virtual driver would give them at its next update, so that reading
/// one needs no SDL_JoystickUpdate, whose look for new devices asks the system every time.
struct Virtual {
  SDL_JoystickID id;
  SDL_Joystick* handle;
  std::string name;
  std::vector<Sint16> values;
  std::vector<Uint8> buttons;
};

struct ControllerState {
  bool initialised = false;
  SDL_JoystickID readId = -1;     // the controller Axis() reads, -1 for none
  const Device* read = nullptr;   // its entry in `connected`, kept until the next reconcile
  std::vector<Device> connected;
  int realOpened = 0;              // entries of `connected` with a handle, not virtual
  Uint64 nextLookForDevices = 0;  // SDL ticks: when Update next lets SDL look for new devices
  std::vector<Virtual> virtuals;  // in attach order
  std::string rememberedGuid;
  std::string rememberedName;
  std::uint64_t connectionsVersion = 0;
};

ControllerState& State() {
  static ControllerState state;
  return state;
}

/// "Axis 1".."Axis 16" to 0..15, anything else to -1. Works on the view: no allocation.
int AxisIndex(std::string_view name) {
  constexpr std::string_view prefix = "Axis ";
  if (!name.starts_with(prefix)) return -1;
  const std::string_view digits = name.substr(prefix.size());
  if (digits.empty() || digits.size() > 2 || digits.front() == '0') return -1;
  int number = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number <= kMaxNamedAxes ? number - 1 : -1;
}

float ReadAxisAt(const Device* device, int index) {
  if (!device || index < 0 || index >= device->axes || !device->handle || !Attached(*device)) return 0.0f;
  const Sint16 raw = device->isVirtual ? device->shown[static_cast<std::size_t>(index)]
                                       : SDL_JoystickGetAxis(device->handle, index);
  // SDL's range is -32768..32767: the clamp makes full deflection exactly -1 on both ends.
  return std::clamp(raw / kAxisScale, -1.0f, 1.0f);
}

float ReadAxis(const Device* device, std::string_view name) { return ReadAxisAt(device, AxisIndex(name)); }

bool ReadButton(const Device* device, int index) {
  if (!device || index < 0 || index >= device->buttons || !device->handle || !Attached(*device)) return false;
  return device->isVirtual ? device->shownButtons[static_cast<std::size_t>(index)] != 0
                           : SDL_JoystickGetButton(device->handle, index) != 0;
}

int DeviceCount() { return std::max(SDL_NumJoysticks(), 0); }

int DeviceIndexOf(SDL_JoystickID id) {
  const int count = DeviceCount();
  for (int i = 0; i < count; ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
  }
  return -1;
}

std::string DeviceName(int deviceIndex) {
  const char* name = SDL_JoystickNameForIndex(deviceIndex);
  return name ? name : "Unnamed controller";
}

std::string DeviceGuid(int deviceIndex) {
  char text[33] = {};
  SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(deviceIndex), text, sizeof text);
  return text;
}

Device* FindConnected(ControllerState& state, SDL_JoystickID id) {
  for (Device& c : state.connected) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

const Virtual* FindVirtual(const ControllerState& state, SDL_JoystickID id) {
  for (const Virtual& pad : state.virtuals) {
    if (pad.id == id) return &pad;
  }
  return nullptr;
}

/// The first usable controller in SDL's device order that passes `test`, or null.
template <typename Test>
Device* FirstInDeviceOrder(ControllerState& state, Test test) {
  const int count = DeviceCount();
  for (int i = 0; i < count; ++i) {
    Device* c = FindConnected(state, SDL_JoystickGetDeviceInstanceID(i));
    if (c && c->handle && test(*c)) return c;
  }
  return nullptr;
}

/// The controller the game should read now (see GameControllers::Remember), or null.
Device* Choose(ControllerState& state) {
  const std::string& guid = state.rememberedGuid;
  const std::string& name = state.rememberedName;
  if (guid.empty() && name.empty()) return FirstInDeviceOrder(state, [](const Device&) { return true; });
  if (Device* c = FirstInDeviceOrder(state, [&](const Device& d) { return d.guid == guid && d.name == name; })) {
    return c;
  }
  if (!guid.empty()) {
    if (Device* c = FirstInDeviceOrder(state, [&](const Device& d) { return d.guid == guid; })) return c;
  }
  if (name.empty()) return nullptr;
  return FirstInDeviceOrder(state, [&](const Device& c) { return c.name == name; });
}

/// Brings our view in line with SDL's device list (every controller opened) and picks the one
/// read. Allocates only when a controller comes (its name and GUID are kept).
void Reconcile(ControllerState& state) {
  const SDL_JoystickID wasRead = state.readId;
  std::erase_if(state.connected, [&state](const Device& c) {
    if (DeviceIndexOf(c.id) >= 0) return false;
    Log::Info("Controller disconnected: {}", c.name);
    if (c.pad) SDL_GameControllerClose(c.pad);
    if (c.handle) {
      SDL_JoystickClose(c.handle);
      if (!c.isVirtual) --state.realOpened;
    }
    ++state.connectionsVersion;
    return true;
  });
  state.read = nullptr;  // the entries moved

  const int count = DeviceCount();
  for (int i = 0; i < count; ++i) {
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
    if (id < 0 || FindConnected(state, id)) continue;
    Device c{id, SDL_JoystickOpen(i), DeviceGuid(i), DeviceName(i)};
    Log::Info("Controller connected: {}", c.name);
    // Kept even when it cannot be opened, so the warning comes once, not every frame.
    if (!c.handle) Log::Warning("Cannot open controller {}: {}", c.name, SDL_GetError());
    c.gamepad = SDL_IsGameController(i) == SDL_TRUE;
    if (c.handle) {
      c.axes = std::max(SDL_JoystickNumAxes(c.handle), 0);
      c.buttons = std::max(SDL_JoystickNumButtons(c.handle), 0);
      if (const Virtual* pad = FindVirtual(state, id)) {
        c.isVirtual = true;
        c.shown = pad->values;
        c.shownButtons = pad->buttons;
        c.axes = static_cast<int>(c.shown.size());
        c.buttons = static_cast<int>(c.shownButtons.size());
      } else {
        ++state.realOpened;
        if (c.gamepad) c.pad = SDL_GameControllerOpen(i);
      }
    }
    state.connected.push_back(std::move(c));
    ++state.connectionsVersion;
  }

  const Device* chosen = Choose(state);
  state.readId = chosen ? chosen->id : -1;
  state.read = chosen;
  if (state.readId == wasRead) return;
  if (chosen) {
    Log::Info("Reading controller: {}", chosen->name);
  } else if (!state.connected.empty() && !(state.rememberedGuid.empty() && state.rememberedName.empty())) {
    Log::Info("Reading no controller: the remembered one ({}) is not connected", state.rememberedName);
  }
}

Virtual* FindVirtualNamed(ControllerState& state, std::string_view name) {
  for (Virtual& pad : state.virtuals) {
    if (pad.name == name) return &pad;
  }
  return nullptr;
}

bool SetAxisOf(Virtual& pad, int axisIndex, float value) {
  if (std::isnan(value) || axisIndex < 0 || axisIndex >= static_cast<int>(pad.values.size())) return false;
  // -1 maps to -32767, so reading back gives exactly -1 without relying on the clamp.
  pad.values[static_cast<std::size_t>(axisIndex)] =
      static_cast<Sint16>(std::lround(std::clamp(value, -1.0f, 1.0f) * kAxisScale));
  return true;
}

bool Detach(ControllerState& state, std::vector<Virtual>::iterator it) {
  const SDL_JoystickID id = it->id;
  SDL_Joystick* const handle = it->handle;
  state.virtuals.erase(it);
  // Read as gone at once, not from the next Update.
  if (Device* device = FindConnected(state, id)) device->unplugged = true;
  SDL_JoystickClose(handle);
  // Device indices shift when a device goes, so look it up by its stable instance id.
  const int deviceIndex = DeviceIndexOf(id);
  if (deviceIndex < 0 || SDL_JoystickDetachVirtual(deviceIndex) != 0) {
    Log::Warning("Cannot detach virtual controller: {}", SDL_GetError());
    return false;
  }
  return true;
}

}  // namespace

bool GameControllers::Init() {
  ControllerState& state = State();
  if (state.initialised) return true;
  // A transmitter must keep steering while the window is in the background.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
    Log::Error("Cannot start the joystick subsystem: {}", SDL_GetError());
    return false;
  }
  // The game reads the devices' state, never their axis, button or hat events: left on, SDL would
  // queue one for every change, which nobody drains in a headless run. Device arrivals and
  // removals stay on: they are how Update learns of them.
  for (const Uint32 type : {SDL_JOYAXISMOTION, SDL_JOYBALLMOTION, SDL_JOYHATMOTION, SDL_JOYBUTTONDOWN,
                            SDL_JOYBUTTONUP, SDL_JOYBATTERYUPDATED, SDL_CONTROLLERAXISMOTION,
                            SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERBUTTONUP, SDL_CONTROLLERDEVICEADDED,
                            SDL_CONTROLLERDEVICEREMOVED, SDL_CONTROLLERDEVICEREMAPPED, SDL_CONTROLLERTOUCHPADDOWN,
                            SDL_CONTROLLERTOUCHPADMOTION, SDL_CONTROLLERTOUCHPADUP, SDL_CONTROLLERSENSORUPDATE}) {
    SDL_EventState(type, SDL_IGNORE);
  }
  state.initialised = true;
  Reconcile(state);
  return true;
}

void GameControllers::Shutdown() {
  ControllerState& state = State();
  if (!state.initialised) return;
  while (!state.virtuals.empty()) DetachVirtual();
  for (const Device& c : state.connected) {
    if (c.pad) SDL_GameControllerClose(c.pad);
    if (c.handle) SDL_JoystickClose(c.handle);
  }
  state.connected.clear();
  state.realOpened = 0;
  state.readId = -1;
  state.read = nullptr;
  state.rememberedGuid.clear();
  state.rememberedName.clear();
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
  state.initialised = false;
}

float GameControllers::Axis(std::string_view name) { return ReadAxis(State().read, name); }

float GameControllers::Axis(int instance, std::string_view name) {
  return ReadAxis(FindConnected(State(), instance), name);
}

bool GameControllers::Reading() {
  const Device* device = State().read;
  return device && Attached(*device);
}

GameControllers::Controller GameControllers::Read() {
  ControllerState& state = State();
  const Device* c = Reading() ? FindConnected(state, state.readId) : nullptr;
  return c ? Controller{c->id, c->guid, c->name, c->gamepad} : Controller{};
}

int GameControllers::ReadInstance() { return Reading() ? State().readId : -1; }

bool GameControllers::ReadIsGamepad() { return Reading() && State().read->gamepad; }

std::vector<std::string> GameControllers::Names() {
  std::vector<std::string> names;
  if (!State().initialised) return names;
  const int count = DeviceCount();
  for (int i = 0; i < count; ++i) names.push_back(DeviceName(i));
  return names;
}

std::vector<GameControllers::Controller> GameControllers::Connected() {
  std::vector<Controller> controllers;
  if (!State().initialised) return controllers;
  const int count = DeviceCount();
  for (int i = 0; i < count; ++i) {
    controllers.push_back(
        {SDL_JoystickGetDeviceInstanceID(i), DeviceGuid(i), DeviceName(i), SDL_IsGameController(i) == SDL_TRUE});
  }
  return controllers;
}

void GameControllers::Remember(const std::string& guid, const std::string& name) {
  ControllerState& state = State();
  state.rememberedGuid = guid;
  state.rememberedName = name;
  // The choice applies at once, not only when a controller comes or goes.
  if (state.initialised) Reconcile(state);
}

void GameControllers::Update() {
  ControllerState& state = State();
  if (!state.initialised) return;
  // SDL_JoystickUpdate reads the open devices and asks the system for devices that came or went
  // (a poll of its device notifications, a system call or two). With a real controller open it
  // runs every frame, for this frame's readings; with none there is nothing of SDL's to read, and
  // looking for a new one a few times a second finds a transmitter plugged in soon enough.
  const Uint64 now = SDL_GetTicks64();
  if (state.realOpened > 0 || now >= state.nextLookForDevices) {
    SDL_JoystickUpdate();
    state.nextLookForDevices = now + kLookForDevicesMs;
  }
  // A virtual controller's values set since the last Update are its readings from now on.
  for (Device& c : state.connected) {
    if (!c.isVirtual) continue;
    if (const Virtual* pad = FindVirtual(state, c.id)) {
      std::copy(pad->values.begin(), pad->values.end(), c.shown.begin());
      std::copy(pad->buttons.begin(), pad->buttons.end(), c.shownButtons.begin());
    }
  }
  // Arrivals and removals come as SDL's device events (a virtual controller's at once, a real
  // one's from the look above): only then is the list brought in line. The desktop shell's event
  // pump takes them first when there is one, and hands them to HandleEvent.
  SDL_Event events[8];
  bool devicesChanged = false;
  while (SDL_PeepEvents(events, 8, SDL_GETEVENT, SDL_JOYDEVICEADDED, SDL_JOYDEVICEREMOVED) > 0) {
    devicesChanged = true;
  }
  if (devicesChanged) Reconcile(state);
}

void GameControllers::HandleEvent(const SDL_Event& event) {
  ControllerState& state = State();
  if (!state.initialised) return;
  if (event.type == SDL_JOYDEVICEADDED || event.type == SDL_JOYDEVICEREMOVED) Reconcile(state);
}

namespace {

int Attach(const std::string& name, int axes, int buttons, bool gamepad) {
  if (!GameControllers::Init()) return -1;
  if (axes < 0 || axes > kMaxVirtualAxes || buttons < 0 || buttons > kMaxVirtualAxes) {
    Log::Warning("Virtual controller {}: {} axes and {} buttons is out of range 0..{}", name, axes, buttons,
                 kMaxVirtualAxes);
    return -1;
  }
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  // As a game controller, SDL gives it the game-controller layout: axis i and button i are SDL's
  // own axis and button i.
  desc.type = gamepad ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN;
  desc.naxes = static_cast<Uint16>(axes);
  desc.nbuttons = static_cast<Uint16>(buttons);
  desc.name = name.c_str();  // SDL keeps its own copy
  const int deviceIndex = SDL_JoystickAttachVirtualEx(&desc);
  if (deviceIndex < 0) {
    Log::Warning("Cannot attach virtual controller {}: {}", name, SDL_GetError());
    return -1;
  }
  SDL_Joystick* handle = SDL_JoystickOpen(deviceIndex);
  if (!handle) {
    Log::Warning("Cannot open virtual controller {}: {}", name, SDL_GetError());
    SDL_JoystickDetachVirtual(deviceIndex);
    return -1;
  }
  const auto axisCount = static_cast<std::size_t>(std::max(SDL_JoystickNumAxes(handle), 0));
  const auto buttonCount = static_cast<std::size_t>(std::max(SDL_JoystickNumButtons(handle), 0));
  Virtual pad{SDL_JoystickInstanceID(handle), handle, name, std::vector<Sint16>(axisCount, 0),
              std::vector<Uint8>(buttonCount, 0)};
  // A game controller's triggers rest at the low end of their axes.
  if (gamepad) {
    for (const int trigger : {SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT}) {
      if (trigger < static_cast<int>(axisCount)) pad.values[static_cast<std::size_t>(trigger)] = -32767;
    }
  }
  State().virtuals.push_back(std::move(pad));
  return deviceIndex;
}

}  // namespace

int GameControllers::AttachVirtual(const std::string& name, int axes, int buttons) {
  return Attach(name, axes, buttons, false);
}

int GameControllers::AttachVirtualGamepad(const std::string& name) {
  return Attach(name, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, true);
}

bool GameControllers::SetVirtualButton(std::string_view name, int buttonIndex, bool down) {
  Virtual* pad = FindVirtualNamed(State(), name);
  if (!pad || buttonIndex < 0 || buttonIndex >= static_cast<int>(pad->buttons.size())) return false;
  pad->buttons[static_cast<std::size_t>(buttonIndex)] = down ? 1 : 0;
  return true;
}

float GameControllers::RawAxis(int instance, int index) { return ReadAxisAt(FindConnected(State(), instance), index); }

int GameControllers::AxisCount(int instance) {
  const Device* device = FindConnected(State(), instance);
  return device && Attached(*device) ? device->axes : 0;
}

int GameControllers::ButtonCount(int instance) {
  const Device* device = FindConnected(State(), instance);
  return device && Attached(*device) ? device->buttons : 0;
}

bool GameControllers::Button(int instance, int index) { return ReadButton(FindConnected(State(), instance), index); }

float GameControllers::PadAxis(int instance, int axis) {
  const Device* device = FindConnected(State(), instance);
  if (!device || !device->gamepad || axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX || !Attached(*device)) return 0.0f;
  const bool trigger = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
  if (device->isVirtual) {
    // Ours have SDL's own layout; SDL reads a trigger's whole axis as 0..1.
    const float raw = ReadAxisAt(device, axis);
    return trigger ? (raw + 1) * 0.5f : raw;
  }
  if (!device->pad) return 0.0f;
  const Sint16 raw = SDL_GameControllerGetAxis(device->pad, static_cast<SDL_GameControllerAxis>(axis));
  return std::clamp(raw / kAxisScale, -1.0f, 1.0f);
}

bool GameControllers::PadButton(int instance, int button) {
  const Device* device = FindConnected(State(), instance);
  if (!device || !device->gamepad || button < 0 || button >= SDL_CONTROLLER_BUTTON_MAX || !Attached(*device)) {
    return false;
  }
  if (device->isVirtual) return ReadButton(device, button);
  return device->pad && SDL_GameControllerGetButton(device->pad, static_cast<SDL_GameControllerButton>(button)) != 0;
}

std::uint64_t GameControllers::ConnectionsVersion() { return State().connectionsVersion; }

int GameControllers::AddMappingsFromFile(const std::string& path) {
  if (!Init()) return -1;
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return 0;
  const int added = SDL_GameControllerAddMappingsFromFile(path.c_str());
  if (added < 0) {
    Log::Warning("Cannot read the game-controller mappings in {}: {}", path, SDL_GetError());
    return -1;
  }
  Log::Info("Game-controller mappings: {} from {}", added, path);
  // A controller already connected may be one of the models just added.
  ControllerState& state = State();
  for (Device& c : state.connected) {
    const int index = DeviceIndexOf(c.id);
    if (index < 0 || c.gamepad || SDL_IsGameController(index) != SDL_TRUE) continue;
    c.gamepad = true;
    if (!c.isVirtual && c.handle) c.pad = SDL_GameControllerOpen(index);
    ++state.connectionsVersion;
  }
  return added;
}

bool GameControllers::SetVirtualAxis(int axisIndex, float value) {
  ControllerState& state = State();
  return !state.virtuals.empty() && SetAxisOf(state.virtuals.front(), axisIndex, value);
}

bool GameControllers::SetVirtualAxis(std::string_view name, int axisIndex, float value) {
  Virtual* pad = FindVirtualNamed(State(), name);
  return pad && SetAxisOf(*pad, axisIndex, value);
}

bool GameControllers::DetachVirtual() {
  ControllerState& state = State();
  return !state.virtuals.empty() && Detach(state, state.virtuals.begin());
}

bool GameControllers::DetachVirtual(std::string_view name) {
  ControllerState& state = State();
  const auto it = std::find_if(state.virtuals.begin(), state.virtuals.end(),
                               [name](const Virtual& pad) { return pad.name == name; });
  return it != state.virtuals.end() && Detach(state, it);
}

}  // namespace platform
