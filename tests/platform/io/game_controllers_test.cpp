#include "platform/io/game_controllers.h"

#include <SDL.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/log.h"
#include "support/alloc_counter.h"

namespace platform {
namespace {

// One step of SDL's Sint16 scale: how far a read may be from the value set.
constexpr float kStep = 1.0f / 32767.0f;

// Every test starts with the subsystem up and no controller, and leaves nothing attached.
// Virtual values reach Axis() at the next Update(), so each test updates after setting them.
class GameControllersTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(GameControllers::Init());
    if (!GameControllers::Names().empty()) GTEST_SKIP() << "a real controller is connected";
  }
  void TearDown() override { GameControllers::Shutdown(); }
};

struct AxisCase {
  int index;
  float value;
};

// Every axis gets a different value, so a name mapped to the wrong index reads the wrong one.
TEST_F(GameControllersTest, EveryAxisNameReadsItsOwnIndex) {
  const AxisCase cases[] = {
      {0, -1.0f},  {1, 0.0f},    {2, 1.0f},    {3, 0.5f},    {4, -0.5f},    {5, 0.25f},
      {6, -0.25f}, {7, 0.75f},   {8, -0.75f},  {9, 0.1f},    {10, -0.1f},   {11, 0.9f},
      {12, -0.9f}, {13, 0.333f}, {14, -0.6f},  {15, 0.6f},
  };
  ASSERT_GE(GameControllers::AttachVirtual("Radio", 16), 0);
  for (const AxisCase& c : cases) ASSERT_TRUE(GameControllers::SetVirtualAxis(c.index, c.value));
  GameControllers::Update();

  for (const AxisCase& c : cases) {
    const std::string name = fmt::format("Axis {}", c.index + 1);
    const float read = GameControllers::Axis(name);
    EXPECT_NEAR(read, c.value, kStep) << name;
    // The ends and the centre must come back exact: a stick at rest must not drift.
    if (c.value == -1.0f || c.value == 0.0f || c.value == 1.0f) {
      EXPECT_EQ(read, c.value) << name;
    }
  }
}

TEST_F(GameControllersTest, SetVirtualAxisClampsAndRejectsBadInput) {
  ASSERT_GE(GameControllers::AttachVirtual("Radio", 4), 0);
  EXPECT_TRUE(GameControllers::SetVirtualAxis(0, 3.0f));
  EXPECT_TRUE(GameControllers::SetVirtualAxis(1, -7.0f));
  EXPECT_FALSE(GameControllers::SetVirtualAxis(2, std::numeric_limits<float>::quiet_NaN()));
  EXPECT_FALSE(GameControllers::SetVirtualAxis(4, 0.5f));  // the controller has 4 axes
  EXPECT_FALSE(GameControllers::SetVirtualAxis(-1, 0.5f));
  GameControllers::Update();
  EXPECT_EQ(GameControllers::Axis("Axis 1"), 1.0f);
  EXPECT_EQ(GameControllers::Axis("Axis 2"), -1.0f);
  EXPECT_EQ(GameControllers::Axis("Axis 3"), 0.0f);
}

// The controller has 17 axes, all deflected: a name accepted by mistake reads non-zero.
TEST_F(GameControllersTest, UnknownNamesReadZero) {
  ASSERT_GE(GameControllers::AttachVirtual("Radio", 17), 0);
  for (int i = 0; i < 17; ++i) ASSERT_TRUE(GameControllers::SetVirtualAxis(i, 0.5f));
  GameControllers::Update();
  ASSERT_NEAR(GameControllers::Axis("Axis 1"), 0.5f, kStep);

  const std::string_view names[] = {
      "",        "Axis",     "Axis ",    "Axis 0",  "Axis 17", "Axis 100", "axis 1",
      "AXIS 1",  "Axis 01",  "Axis 1 ",  " Axis 1", "Axis  1", "Axis -1",  "Axis +1",
      "Axis 1x", "Axis1",    "Axis 1.0", std::string_view("Axis 1\0", 7),
  };
  for (const std::string_view name : names) {
    EXPECT_EQ(GameControllers::Axis(name), 0.0f) << '"' << name << '"';
  }
}

TEST_F(GameControllersTest, AxisTheControllerLacksReadsZero) {
  ASSERT_GE(GameControllers::AttachVirtual("Small radio", 4), 0);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(GameControllers::SetVirtualAxis(i, 0.5f));
  GameControllers::Update();
  EXPECT_NEAR(GameControllers::Axis("Axis 4"), 0.5f, kStep);
  EXPECT_EQ(GameControllers::Axis("Axis 5"), 0.0f);
  EXPECT_EQ(GameControllers::Axis("Axis 16"), 0.0f);
}

TEST_F(GameControllersTest, NoControllerReadsZeroAndHasNoNames) {
  GameControllers::Update();
  EXPECT_TRUE(GameControllers::Names().empty());
  EXPECT_EQ(GameControllers::Axis("Axis 1"), 0.0f);
  EXPECT_FALSE(GameControllers::SetVirtualAxis(0, 0.5f));
  EXPECT_FALSE(GameControllers::DetachVirtual());

  // Nor before Init or after Shutdown.
  GameControllers::Shutdown();
  GameControllers::Update();
  EXPECT_TRUE(GameControllers::Names().empty());
  EXPECT_EQ(GameControllers::Axis("Axis 1"), 0.0f);
}

TEST_F(GameControllersTest, NamesListControllersInDeviceOrder) {
  LogCapture log;
  EXPECT_EQ(GameControllers::AttachVirtual("Radio A"), 0);
  EXPECT_EQ(GameControllers::AttachVirtual("Radio B"), 1);
  EXPECT_EQ(GameControllers::Names(), (std::vector<std::string>{"Radio A", "Radio B"}));

  GameControllers::Update();
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Controller connected: Radio A"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Controller connected: Radio B"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Reading controller: Radio A"));
}

// Controllers come and go while the game runs: the first one connected is read, and when it
// goes the next one takes over; with none left, every axis reads 0.
TEST_F(GameControllersTest, HotPlugMovesToTheNextController) {
  LogCapture log;
  GameControllers::Update();
  ASSERT_GE(GameControllers::AttachVirtual("Radio A"), 0);
  ASSERT_GE(GameControllers::AttachVirtual("Radio B"), 0);
  ASSERT_TRUE(GameControllers::SetVirtualAxis(0, 0.5f));  // drives Radio A, the oldest
  GameControllers::Update();
  EXPECT_NEAR(GameControllers::Axis("Axis 1"), 0.5f, kStep);

  // Radio A, the one read, is unplugged: no stale value, even before the next Update().
  ASSERT_TRUE(GameControllers::DetachVirtual());
  EXPECT_EQ(GameControllers::Axis("Axis 1"), 0.0f);
  GameControllers::Update();
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Controller disconnected: Radio A"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Reading controller: Radio B"));
  EXPECT_EQ(GameControllers::Names(), std::vector<std::string>{"Radio B"});

  ASSERT_TRUE(GameControllers::SetVirtualAxis(0, -0.25f));  // Radio B is the oldest now
  GameControllers::Update();
  EXPECT_NEAR(GameControllers::Axis("Axis 1"), -0.25f, kStep);

  ASSERT_TRUE(GameControllers::DetachVirtual());
  GameControllers::Update();
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Controller disconnected: Radio B"));
  EXPECT_TRUE(GameControllers::Names().empty());
  EXPECT_EQ(GameControllers::Axis("Axis 1"), 0.0f);
  EXPECT_FALSE(GameControllers::DetachVirtual());
}

// The transmitter the mapping was made on is found again by its GUID and name, wherever it sits
// in SDL's device list; without it nothing is read: another controller read through its mapping
// would fly the drone on axes nobody holds.
TEST_F(GameControllersTest, TheRememberedControllerIsReadWheneverItIsConnected) {
  struct Case {
    const char* name;
    std::vector<const char*> plugged;  // in device order
    const char* rememberGuidOf;        // GUID of the controller of this name; null: a GUID of none
    const char* rememberName;
    const char* read;  // null: none is read
  };
  const Case cases[] = {
      {"nothing remembered: the first", {"Gamepad", "Transmitter"}, "", "", "Gamepad"},
      {"GUID and name", {"Gamepad", "Transmitter"}, "Transmitter", "Transmitter", "Transmitter"},
      {"the name alone", {"Gamepad", "Transmitter"}, nullptr, "Transmitter", "Transmitter"},
      {"the GUID alone", {"Gamepad", "Transmitter"}, "Transmitter", "Renamed", "Transmitter"},
      {"gone, another: none", {"Gamepad"}, "Transmitter", "Transmitter", nullptr},
      {"gone, two others: none", {"Gamepad", "Joystick"}, "Transmitter", "Transmitter", nullptr},
      {"gone, no other: none", {}, "Transmitter", "Transmitter", nullptr},
  };
  // The GUIDs SDL gives these virtual controllers, learnt by plugging each in once.
  std::map<std::string, std::string> guids;
  for (const char* name : {"Gamepad", "Transmitter", "Joystick"}) {
    ASSERT_GE(GameControllers::AttachVirtual(name), 0);
    GameControllers::Update();
    guids[name] = GameControllers::Connected().at(0).guid;
    ASSERT_TRUE(GameControllers::DetachVirtual());
    GameControllers::Update();
  }
  ASSERT_EQ(guids["Gamepad"].size(), 32u);
  ASSERT_NE(guids["Gamepad"], guids["Transmitter"]) << "virtual controllers of different names must differ";

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string guid = c.rememberGuidOf ? (*c.rememberGuidOf ? guids[c.rememberGuidOf] : "")
                                              : std::string(32, 'f');
    GameControllers::Remember(guid, c.rememberName);
    for (std::size_t i = 0; i < c.plugged.size(); ++i) {
      ASSERT_GE(GameControllers::AttachVirtual(c.plugged[i]), 0);
      // Each controller's axis 1 tells them apart.
      ASSERT_TRUE(GameControllers::SetVirtualAxis(c.plugged[i], 0, 0.1f * static_cast<float>(i + 1)));
    }
    GameControllers::Update();
    EXPECT_EQ(GameControllers::Reading(), c.read != nullptr);
    EXPECT_EQ(GameControllers::Read().name, c.read ? c.read : "");
    if (c.read) {
      const auto at = std::find(c.plugged.begin(), c.plugged.end(), std::string_view(c.read)) - c.plugged.begin();
      EXPECT_NEAR(GameControllers::Axis("Axis 1"), 0.1f * static_cast<float>(at + 1), kStep);
    } else {
      EXPECT_EQ(GameControllers::Axis("Axis 1"), 0.0f) << "nothing is read";
    }
    while (GameControllers::DetachVirtual()) {
    }
    GameControllers::Remember("", "");
    GameControllers::Update();
  }
}

// Unplugged and plugged back, the remembered transmitter is read again.
TEST_F(GameControllersTest, ARememberedControllerPluggedBackIsReadAgain) {
  LogCapture log;
  ASSERT_GE(GameControllers::AttachVirtual("Gamepad"), 0);
  ASSERT_GE(GameControllers::AttachVirtual("Transmitter"), 0);
  GameControllers::Update();
  const GameControllers::Controller transmitter = GameControllers::Connected().at(1);
  GameControllers::Remember(transmitter.guid, transmitter.name);
  EXPECT_EQ(GameControllers::Read().name, "Transmitter") << "the choice applies at once";

  ASSERT_TRUE(GameControllers::DetachVirtual("Transmitter"));
  EXPECT_FALSE(GameControllers::Reading()) << "no stale reading before the next Update";
  GameControllers::Update();
  EXPECT_FALSE(GameControllers::Reading()) << "the gamepad does not stand in for it";
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Reading no controller: the remembered one (Transmitter) is not connected"));

  ASSERT_GE(GameControllers::AttachVirtual("Transmitter"), 0);
  ASSERT_TRUE(GameControllers::SetVirtualAxis("Transmitter", 2, -0.5f));
  GameControllers::Update();
  EXPECT_EQ(GameControllers::Read().name, "Transmitter");
  EXPECT_NE(GameControllers::Read().instance, transmitter.instance) << "a new connection";
  EXPECT_NEAR(GameControllers::Axis("Axis 3"), -0.5f, kStep);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Reading controller: Transmitter"));
}

// The calibration listens to every controller at once.
TEST_F(GameControllersTest, EachConnectedControllerCanBeReadByItsInstance) {
  ASSERT_GE(GameControllers::AttachVirtual("Gamepad", 4), 0);
  ASSERT_GE(GameControllers::AttachVirtual("Transmitter", 8), 0);
  ASSERT_TRUE(GameControllers::SetVirtualAxis("Gamepad", 3, 0.25f));
  ASSERT_TRUE(GameControllers::SetVirtualAxis("Transmitter", 3, -0.75f));
  ASSERT_TRUE(GameControllers::SetVirtualAxis("Transmitter", 7, 1));
  EXPECT_FALSE(GameControllers::SetVirtualAxis("Nobody", 0, 1));
  GameControllers::Update();
  const std::vector<GameControllers::Controller> connected = GameControllers::Connected();
  ASSERT_EQ(connected.size(), 2u);
  EXPECT_EQ(connected[0].name, "Gamepad");
  EXPECT_EQ(connected[1].name, "Transmitter");
  EXPECT_NEAR(GameControllers::Axis(connected[0].instance, "Axis 4"), 0.25f, kStep);
  EXPECT_NEAR(GameControllers::Axis(connected[1].instance, "Axis 4"), -0.75f, kStep);
  EXPECT_EQ(GameControllers::Axis(connected[0].instance, "Axis 8"), 0.0f) << "the gamepad has four axes";
  EXPECT_EQ(GameControllers::Axis(connected[1].instance, "Axis 8"), 1.0f);
  EXPECT_EQ(GameControllers::Axis(-1, "Axis 4"), 0.0f);

  EXPECT_FALSE(GameControllers::DetachVirtual("Nobody"));
  ASSERT_TRUE(GameControllers::DetachVirtual("Transmitter"));
  EXPECT_EQ(GameControllers::Axis(connected[1].instance, "Axis 8"), 0.0f) << "gone";
  GameControllers::Update();
  EXPECT_EQ(GameControllers::Names(), std::vector<std::string>{"Gamepad"});
}

// Axis() and Reading() run every physics step and Update() every frame: none may allocate while
// no controller comes or goes.
TEST_F(GameControllersTest, AxisAndUpdateDoNotAllocate) {
  ASSERT_GE(GameControllers::AttachVirtual("Gamepad"), 0);
  ASSERT_GE(GameControllers::AttachVirtual("Radio"), 0);
  ASSERT_TRUE(GameControllers::SetVirtualAxis("Radio", 2, 0.5f));
  GameControllers::Update();
  // Finding the remembered one among others is part of every Update.
  GameControllers::Remember(GameControllers::Connected().at(1).guid, "Radio");
  // The long one is past any small-string buffer: copying it would allocate.
  const std::string_view names[] = {"Axis 1", "Axis 3", "Axis 16", "Axis 17", "",
                                    "Axis 3 of a transmitter with a long name"};

  float sum = 0.0f;
  const long long before = AllocationCounter::Count();
  for (int frame = 0; frame < 100; ++frame) {
    GameControllers::Update();
    for (const std::string_view name : names) sum += GameControllers::Axis(name);
    if (!GameControllers::Reading()) sum = -1;
  }
  const long long after = AllocationCounter::Count();
  EXPECT_EQ(after, before);
  EXPECT_NEAR(sum, 100 * 0.5f, 100 * kStep);  // the reads really happened
}

// Nobody drains SDL's queue in a headless run: left there, one event per axis change would
// fill it up within seconds of flying.
TEST_F(GameControllersTest, UpdateLeavesNoJoystickEventsQueued) {
  ASSERT_GE(GameControllers::AttachVirtual("Radio"), 0);
  for (int frame = 0; frame < 50; ++frame) {
    for (int axis = 0; axis < 16; ++axis) {
      ASSERT_TRUE(GameControllers::SetVirtualAxis(axis, (frame % 2 ? 0.5f : -0.5f)));
    }
    GameControllers::Update();
  }
  EXPECT_NEAR(GameControllers::Axis("Axis 16"), 0.5f, kStep);
  EXPECT_FALSE(SDL_HasEvents(SDL_JOYAXISMOTION, SDL_JOYBATTERYUPDATED));
}

// A value set on a virtual controller is its reading from the next Update on, as a real
// controller's movement is, whether it is the one read or only listened to by its instance.
TEST_F(GameControllersTest, AVirtualValueIsReadFromTheNextUpdateOn) {
  ASSERT_GE(GameControllers::AttachVirtual("Radio", 4), 0);
  GameControllers::Update();
  const int instance = GameControllers::Read().instance;
  ASSERT_GE(instance, 0);
  const float values[] = {0.5f, -1.0f, 1.0f, 0.0f, -0.25f};
  float before = 0.0f;
  for (const float value : values) {
    ASSERT_TRUE(GameControllers::SetVirtualAxis(1, value));
    EXPECT_NEAR(GameControllers::Axis("Axis 2"), before, kStep) << "not before the Update";
    GameControllers::Update();
    EXPECT_NEAR(GameControllers::Axis("Axis 2"), value, kStep);
    EXPECT_NEAR(GameControllers::Axis(instance, "Axis 2"), value, kStep);
    // Frames later it still reads the same.
    GameControllers::Update();
    GameControllers::Update();
    EXPECT_NEAR(GameControllers::Axis("Axis 2"), value, kStep);
    before = value;
  }
}

// In the desktop game SDL's event pump runs before Update and hands the device events to
// HandleEvent: arrivals and removals are acted on either way, and nothing is left queued.
TEST_F(GameControllersTest, DeviceEventsTakenByAnEventPumpAreActedOnThroughHandleEvent) {
  LogCapture log;
  auto pump = [] {
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
      GameControllers::HandleEvent(event);
    }
  };
  ASSERT_GE(GameControllers::AttachVirtual("Radio"), 0);
  ASSERT_TRUE(GameControllers::SetVirtualAxis(0, 0.5f));
  pump();
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Reading controller: Radio"));
  GameControllers::Update();
  EXPECT_NEAR(GameControllers::Axis("Axis 1"), 0.5f, kStep);

  ASSERT_TRUE(GameControllers::DetachVirtual());
  pump();
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Controller disconnected: Radio"));
  EXPECT_FALSE(GameControllers::Reading());
  GameControllers::Update();
  EXPECT_TRUE(GameControllers::Names().empty());
  EXPECT_FALSE(SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT));
}

TEST_F(GameControllersTest, InitIsIdempotentAndAttachRejectsBadAxisCounts) {
  EXPECT_TRUE(GameControllers::Init());
  EXPECT_TRUE(GameControllers::Init());
  EXPECT_EQ(GameControllers::AttachVirtual("Radio", -1), -1);
  EXPECT_EQ(GameControllers::AttachVirtual("Radio", 256), -1);
  EXPECT_TRUE(GameControllers::Names().empty());
  // One Shutdown undoes any number of Init calls: the subsystem really stops.
  GameControllers::Shutdown();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_JOYSTICK), 0u);
}

}  // namespace
}  // namespace platform
