#include "platform/game_controllers.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/log.h"

namespace platform {
namespace {

constexpr int kMaxNamedAxes = 16;
// SDL carries an axis number in a byte internally, so more axes could never be set.
constexpr int kMaxVirtualAxes = 255;
constexpr float kAxisScale = 32767.0f;

/// A controller seen at the last reconcile, kept to name it when it goes away.
struct Connected {
  SDL_JoystickID id;
  std::string name;
  bool openFailed = false;  // warn once, not every frame
};

/// SDL only lets an opened virtual joystick be driven, so we keep our own handle.
struct Virtual {
  SDL_JoystickID id;
  SDL_Joystick* handle;
};

struct ControllerState {
  bool initialised = false;
  SDL_Joystick* read = nullptr;  // the controller Axis() reads
  std::vector<Connected> connected;
  std::vector<Virtual> virtuals;  // in attach order; the front one is driven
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

Connected* FindConnected(ControllerState& state, SDL_JoystickID id) {
  for (Connected& c : state.connected) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

/// Brings our view in line with SDL's device list and makes sure the first usable controller
/// is the one read. Allocates only when a controller comes (its name is kept).
void Reconcile(ControllerState& state) {
  std::erase_if(state.connected, [](const Connected& c) {
    if (DeviceIndexOf(c.id) >= 0) return false;
    Log::Info("Controller disconnected: {}", c.name);
    return true;
  });

  const int count = DeviceCount();
  for (int i = 0; i < count; ++i) {
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
    if (id < 0 || FindConnected(state, id)) continue;
    state.connected.push_back({id, DeviceName(i)});
    Log::Info("Controller connected: {}", state.connected.back().name);
  }

  if (state.read && !SDL_JoystickGetAttached(state.read)) {
    SDL_JoystickClose(state.read);
    state.read = nullptr;
  }
  for (int i = 0; i < count && !state.read; ++i) {
    Connected* c = FindConnected(state, SDL_JoystickGetDeviceInstanceID(i));
    if (!c || c->openFailed) continue;
    state.read = SDL_JoystickOpen(i);
    if (state.read) {
      Log::Info("Reading controller: {}", c->name);
    } else {
      c->openFailed = true;
      Log::Warning("Cannot open controller {}: {}", c->name, SDL_GetError());
    }
  }
}

}  // namespace

bool GameControllers::Init() {
  ControllerState& state = State();
  if (state.initialised) return true;
  // A transmitter must keep steering while the window is in the background.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
    Log::Error("Cannot start the joystick subsystem: {}", SDL_GetError());
    return false;
  }
  state.initialised = true;
  Reconcile(state);
  return true;
}

void GameControllers::Shutdown() {
  ControllerState& state = State();
  if (!state.initialised) return;
  while (!state.virtuals.empty()) DetachVirtual();
  if (state.read) SDL_JoystickClose(state.read);
  state.read = nullptr;
  state.connected.clear();
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  state.initialised = false;
}

float GameControllers::Axis(std::string_view name) {
  const int index = AxisIndex(name);
  SDL_Joystick* joystick = State().read;
  if (index < 0 || !joystick || !SDL_JoystickGetAttached(joystick) ||
      index >= SDL_JoystickNumAxes(joystick)) {
    return 0.0f;
  }
  // SDL's range is -32768..32767: the clamp makes full deflection exactly -1 on both ends.
  return std::clamp(SDL_JoystickGetAxis(joystick, index) / kAxisScale, -1.0f, 1.0f);
}

std::vector<std::string> GameControllers::Names() {
  std::vector<std::string> names;
  if (!State().initialised) return names;
  const int count = DeviceCount();
  for (int i = 0; i < count; ++i) names.push_back(DeviceName(i));
  return names;
}

void GameControllers::Update() {
  ControllerState& state = State();
  if (!state.initialised) return;
  SDL_JoystickUpdate();
  Reconcile(state);
  // Nobody polls the queue in a headless run, and SDL queues an event per axis change: drop
  // them so the queue never fills up. The state read above does not depend on them.
  SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_JOYBATTERYUPDATED);
}

void GameControllers::HandleEvent(const SDL_Event& event) {
  ControllerState& state = State();
  if (!state.initialised) return;
  if (event.type == SDL_JOYDEVICEADDED || event.type == SDL_JOYDEVICEREMOVED) Reconcile(state);
}

int GameControllers::AttachVirtual(const std::string& name, int axes) {
  if (!Init()) return -1;
  if (axes < 0 || axes > kMaxVirtualAxes) {
    Log::Warning("Virtual controller {}: {} axes is out of range 0..{}", name, axes,
                 kMaxVirtualAxes);
    return -1;
  }
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
  desc.naxes = static_cast<Uint16>(axes);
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
  State().virtuals.push_back({SDL_JoystickInstanceID(handle), handle});
  return deviceIndex;
}

bool GameControllers::SetVirtualAxis(int axisIndex, float value) {
  ControllerState& state = State();
  if (state.virtuals.empty() || std::isnan(value)) return false;
  // -1 maps to -32767, so reading back gives exactly -1 without relying on the clamp.
  const auto raw = static_cast<Sint16>(std::lround(std::clamp(value, -1.0f, 1.0f) * kAxisScale));
  return SDL_JoystickSetVirtualAxis(state.virtuals.front().handle, axisIndex, raw) == 0;
}

bool GameControllers::DetachVirtual() {
  ControllerState& state = State();
  if (state.virtuals.empty()) return false;
  const Virtual pad = state.virtuals.front();
  state.virtuals.erase(state.virtuals.begin());
  SDL_JoystickClose(pad.handle);
  // Device indices shift when a device goes, so look it up by its stable instance id.
  const int deviceIndex = DeviceIndexOf(pad.id);
  if (deviceIndex < 0 || SDL_JoystickDetachVirtual(deviceIndex) != 0) {
    Log::Warning("Cannot detach virtual controller: {}", SDL_GetError());
    return false;
  }
  return true;
}

}  // namespace platform
