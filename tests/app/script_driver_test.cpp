/*
 * Checks the scripting of the game from the bottom up: a line becomes words, a word becomes an
 * element name, a name finds a shown object, and the driver then acts on it. The driver tests run
 * short scripts against a small hand-built interface and judge them by the returned status, the
 * two output streams and the state of the widgets. One driver lives through a test, so a held
 * stick or a connected joystick carries over from one script to the next. Preferences, analytics,
 * opened addresses, controllers and the clock are process-wide, so tests reset them or hand them
 * back.
 */
#include "app/script_driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <optional>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "app/element_name.h"
#include "app/script_words.h"
#include "input/yaw_throttle_joystick.h"
#include "platform/io/analytics.h"
#include "platform/ui/button.h"
#include "platform/io/game_controllers.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/label.h"
#include "platform/core/local_clock.h"
#include "platform/ui/on_screen_stick.h"
#include "platform/io/preferences.h"
#include "platform/ui/slider.h"
#include "platform/io/url_opener.h"
#include "platform/core/log.h"
#include "support/interface_fixture.h"
#include "support/temp_folder.h"

using app::ElementName;
using app::ScriptDriver;
using app::ScriptWords;
using nlohmann::json;
using platform::SceneObject;
using platform::Vec2;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

// ---------------------------------------------------------------------------------------------
// Splitting lines into words.

struct SplitCase {
  const char* line;
  std::vector<std::string> words;
};

// Every case here must be accepted, and the two results are checked apart: blank lines and
// comments are also accepted, with no words, so an empty list alone does not mean an error. An
// empty quoted word still counts as a word, which is what lets a script clear a text field.
TEST(ScriptWordsSplit, SplitsOnBlanksAndUnquotesWords) {
  const SplitCase cases[] = {
      {"frames 10", {"frames", "10"}},
      {"  press \t OkBtn  ", {"press", "OkBtn"}},
      {"frames 1\r", {"frames", "1"}},  // a script saved with CRLF line ends
      {R"(type inputField "hello world")", {"type", "inputField", "hello world"}},
      {R"(type f "say \"hi\"\\now" next)", {"type", "f", "say \"hi\"\\now", "next"}},
      {R"(type f "two\nlines")", {"type", "f", "two\nlines"}},
      {R"(type f "")", {"type", "f", ""}},
      {R"("quoted command")", {"quoted command"}},
      // '#' starts a comment only as the first character: inside a line it belongs to the word.
      {"press TrackItem#2", {"press", "TrackItem#2"}},
      {"press A # b", {"press", "A", "#", "b"}},
      {"", {}},
      {"   \t ", {}},
      {"# a comment", {}},
      {"   # an indented comment \"with an open quote", {}},
      {"type f \"caf\u00e9 \u2708 \U0001F681\"", {"type", "f", "caf\u00e9 \u2708 \U0001F681"}},
  };
  for (const SplitCase& c : cases) {
    const ScriptWords split = ScriptWords::Split(c.line);
    EXPECT_TRUE(split.Ok()) << c.line << ": " << split.error;
    EXPECT_EQ(split.words, c.words) << c.line;
  }
}

// The error need not be the whole message: it is looked for as a part, so a case may give just the
// words that matter.
struct MalformedCase {
  const char* line;
  const char* error;
};

// Columns count from 1 in bytes: in a line starting with type f, a quote that follows the blank
// stands at column 8, and after the three letters of caf the bad byte stands at column 12. The
// check for UTF-8 covers comments too, though their text is otherwise ignored.
TEST(ScriptWordsSplit, MalformedLinesGiveAReasonAndNoWords) {
  const MalformedCase cases[] = {
      {R"(type f "open)", "a quote opened at column 8 is not closed"},
      {R"(type f "ends in a backslash\)", "is not closed"},
      {R"(type f "tab\t")", "unknown escape \\t"},
      {R"(type f ab"c")", "a quote inside a word (column 10)"},
      {R"(type f "ab"c)", "a quoted word must be followed by a blank"},
      {"type f \"\\\u00e9\"", "unknown escape \\\u00e9 in a quoted word"},
      // Not UTF-8: the byte where the text stops being well-formed is named, comments included.
      {"\xff", "byte 0xFF at column 1 is not UTF-8 text"},
      {"type f \"caf\xc3\"", "byte 0xC3 at column 12 is not UTF-8 text"},  // a sequence cut short
      {"press \xc0\xaf", "byte 0xC0 at column 7 is not UTF-8 text"},      // an overlong '/'
      {"press \xed\xa0\x80", "byte 0xED at column 7 is not UTF-8 text"},  // a surrogate
      {"press \xf4\x90\x80\x80", "byte 0xF4 at column 7 is not UTF-8 text"},  // past U+10FFFF
      {"# caf\xe9", "byte 0xE9 at column 6 is not UTF-8 text"},
  };
  for (const MalformedCase& c : cases) {
    const ScriptWords split = ScriptWords::Split(c.line);
    EXPECT_FALSE(split.Ok()) << c.line;
    EXPECT_THAT(split.error, HasSubstr(c.error)) << c.line;
    // Half-read words must not be handed on, or a caller that forgot to look at the error could
    // run a command with missing arguments.
    EXPECT_THAT(split.words, IsEmpty()) << c.line;
  }
}

// ---------------------------------------------------------------------------------------------
// Element names and their resolution.

struct NameCase {
  const char* word;
  // Empty when the word is no name at all, as opposed to a name with the index 0.
  std::optional<ElementName> parsed;
};

// The last hash decides: A#1#12 is the name A#1 with index 12. Where what follows is not plain
// digits, is missing or is too big for a number, the whole word is the name and the index is 0. A
// word with nothing before the index, such as #3, names nothing.
TEST(ElementNameParse, ATrailingHashWithDigitsIsTheIndex) {
  const NameCase cases[] = {
      {"OkBtn", ElementName{"OkBtn", 0}},
      {"TrackItem#2", ElementName{"TrackItem", 2}},
      {"TrackItem#0", ElementName{"TrackItem", 0}},
      {"A#1#12", ElementName{"A#1", 12}},
      {"A#b", ElementName{"A#b", 0}},
      {"A#", ElementName{"A#", 0}},
      {"A#-1", ElementName{"A#-1", 0}},
      {"A#99999999999999999999999", ElementName{"A#99999999999999999999999", 0}},
      {"#3", std::nullopt},
      {"", std::nullopt},
  };
  for (const NameCase& c : cases) {
    const std::optional<ElementName> parsed = ElementName::Parse(c.word);
    // Must stop the test on a mismatch, since both sides are dereferenced further down; the next
    // line then passes over the cases where both are empty.
    ASSERT_EQ(parsed.has_value(), c.parsed.has_value()) << c.word;
    if (!parsed) continue;
    EXPECT_EQ(parsed->name, c.parsed->name) << c.word;
    EXPECT_EQ(parsed->index, c.parsed->index) << c.word;
  }
}

TEST(ElementNameFind, CountsOnlyShownObjectsDepthFirstInSceneOrder) {
  platform::Scene scene(std::make_unique<platform::FixedFrameClock>());
  // Scene order: a/Item(1), a/b/Item(2), a/hidden/Item(skipped), a/Item(hidden, skipped),
  // c/Item(3); a parent comes before its children, an earlier sibling's subtree before a later one.
  SceneObject& a = scene.Create("a");
  SceneObject& first = a.AddChild("Item");
  SceneObject& second = a.AddChild("b").AddChild("Item");
  // The child below keeps its own shown flag and is hidden through this parent alone, so a search
  // that looked just at each object's own flag would count it.
  SceneObject& hiddenParent = a.AddChild("hidden");
  hiddenParent.AddChild("Item");
  hiddenParent.SetShown(false);
  a.AddChild("Item").SetShown(false);
  SceneObject& third = scene.Create("c").AddChild("Item");

  EXPECT_EQ((ElementName{"Item", 0}).Find(scene), &first);
  EXPECT_EQ((ElementName{"Item", 1}).Find(scene), &second);
  EXPECT_EQ((ElementName{"Item", 2}).Find(scene), &third);
  // Three are shown, so the indices run from 0 to 2 and 3 is the first past the end: the result is
  // null, not the last match.
  EXPECT_EQ((ElementName{"Item", 3}).Find(scene), nullptr);
  EXPECT_EQ((ElementName{"Item", 0}).CountShown(scene), 3u);
  EXPECT_EQ((ElementName{"Nothing", 0}).Find(scene), nullptr);

  // An index is a place in the present order, not a lasting identity: with the first one hidden,
  // index 0 moves on to what was index 1.
  first.SetShown(false);
  EXPECT_EQ((ElementName{"Item", 0}).Find(scene), &second);
}

// ---------------------------------------------------------------------------------------------
// The driver on a small interface of its own: a screen with buttons, a slider, a text field and
// the two sticks, laid out on a 1280 x 720 screen.

/// A right stick that counts its releases, to tell a drag from a new press.
class CountingStick : public platform::OnScreenStick {
 public:
  int releases = 0;
  // Counts first and then hands on to the base, so the stick still lets go as an ordinary one
  // does.
  void PointerUp() override {
    ++releases;
    OnScreenStick::PointerUp();
  }
};

// Lays out the widgets the scripts name and counts what reaches them. The listeners capture this,
// so the counters must stay members of the fixture rather than locals of the constructor.
class ScriptDriverTest : public testsupport::InterfaceFixture {
 protected:
  ScriptDriverTest() {
    // Fresh stores in memory keep one test's preferences and events out of the next test's state
    // output, and leave the player's own alone.
    platform::Preferences::OpenInMemory();
    platform::Analytics::OpenInMemory();
    platform::Analytics::SetCollectionEnabled(true);
    platform::UrlOpener::SetRecording(true);
    // The list of addresses belongs to the process, so what an earlier test opened has to be
    // dropped here.
    platform::UrlOpener::ClearOpenedAddresses();

    ok = &Place<platform::Button>("OkBtn", {200, 600}, {200, 60});
    ok->onClick.Join([this] { ++okClicks; });
    ok->Object().AddChild("caption").Add<platform::Label>("OK");
    disabled = &Place<platform::Button>("sendBtn", {200, 500}, {200, 60});
    // The listener is still joined, so a click that got through in spite of this flag would show
    // in disabledClicks.
    disabled->usable = false;
    disabled->onClick.Join([this] { ++disabledClicks; });
    // Two items of one name: "Item" and "Item#1".
    for (int i = 0; i < 2; ++i) {
      // The first stands at height 600 and the second at 500, so they do not overlap and a click
      // on one cannot land on the other.
      auto& item = Place<platform::Button>("Item", {500, 600.0f - 100.0f * i}, {200, 60});
      item.onClick.Join([this, i] { itemClicks.push_back(i); });
    }
    // A button under an image that stops the pointer: a player could not press it.
    covered = &Place<platform::Button>("coveredBtn", {800, 600}, {200, 60});
    covered->onClick.Join([this] { ++coveredClicks; });
    // Same centre as the button and larger on both sides, 300 x 100 over 200 x 60, so no point of
    // the button is left free to press.
    Place<platform::Image>("overlay", {800, 600}, {300, 100}).blocksPointer = true;

    volume = &Place<platform::Slider>("volumeSlider", {640, 300}, {300, 40});
    volume->onValueChanged.Join([this](float v) { volumeChanges.push_back(v); });
    camera = &Place<platform::Slider>("cameraSlider", {640, 200}, {300, 40});
    // A range that is not 0 to 1 shows whether the driver converts between the slider's value and
    // a place on its track, and whether error messages give the slider's own limits.
    camera->min = -45;
    camera->max = 45;
    field = &Place<platform::InputField>("inputField", {640, 100}, {300, 50});
    field->onValueChanged.Join([this](const std::string& text) { fieldChanges.push_back(text); });

    left = &Place<YawThrottleJoystick>("JoystickLeft", {150, 150}, {200, 200});
    right = &Place<CountingStick>("JoystickRight", {1130, 150}, {200, 200});
    scene.RunFrame();  // the sticks place their handles at start
  }

  // Recording is a process-wide switch, so it is turned off again for whatever test runs next.
  ~ScriptDriverTest() override { platform::UrlOpener::SetRecording(false); }

  // Each call feeds a new stream to the same driver: line numbers start again at 1, while held
  // sticks, joysticks and the text collected in out and err stay. A test that looks for the same
  // message twice has to clear err in between.
  int Run(const std::string& script) {
    std::istringstream input(script);
    return driver.Run(input);
  }

  /// The JSON of the last line printed.
  json LastState() const {
    std::istringstream lines(out.str());
    std::string line, last;
    while (std::getline(lines, line)) last = line;
    return json::parse(last);
  }

  // Gives the first match in the list, or null when the name is not listed. The pointer leads into
  // the given state, so that object has to outlive it; a temporary must not be passed.
  static const json* WidgetNamed(const json& state, const std::string& name) {
    for (const json& widget : state["widgets"]) {
      if (widget["name"] == name) return &widget;
    }
    return nullptr;
  }

  // Plain pointers to what the constructor placed; nothing in the fixture deletes them.
  platform::Button* ok = nullptr;
  platform::Button* disabled = nullptr;
  platform::Button* covered = nullptr;
  platform::Slider* volume = nullptr;
  platform::Slider* camera = nullptr;
  platform::InputField* field = nullptr;
  YawThrottleJoystick* left = nullptr;
  CountingStick* right = nullptr;
  int okClicks = 0, disabledClicks = 0, coveredClicks = 0;
  // Which of the two items was clicked, in the order of the clicks: 0 for Item, 1 for Item#1.
  std::vector<int> itemClicks;
  std::vector<float> volumeChanges;
  std::vector<std::string> fieldChanges;

  std::ostringstream out, err;
  // Declared after the streams it writes to: members are built in this order and destroyed in
  // reverse, so the driver never outlives out and err.
  ScriptDriver driver{scene, out, err};
};

// Pressing an unusable button is no error, because a player can tap one too: the script goes on
// with status 0 and the button's listener stays silent. The items are pressed in reverse, so the
// expected 1, 0 also proves that the index was obeyed.
TEST_F(ScriptDriverTest, PressClicksThroughThePointerPathAndAnUnusableButtonIgnoresIt) {
  ASSERT_EQ(Run("press OkBtn\n"
                "press sendBtn\n"
                "press Item#1\n"
                "press Item\n"),
            0)
      << err.str();
  EXPECT_EQ(okClicks, 1);
  EXPECT_EQ(disabledClicks, 0);
  EXPECT_THAT(itemClicks, ElementsAre(1, 0));
  // A press is a whole click: nothing stays held.
  EXPECT_EQ(layer.HeldBy(ScriptDriver::kPressPointer), nullptr);
  EXPECT_EQ(err.str(), "");
}

// The message names the element in the way, which a script's writer could not otherwise tell from
// a button that did nothing.
TEST_F(ScriptDriverTest, PressOnAnElementUnderAnotherIsAnErrorNotAClickElsewhere) {
  EXPECT_EQ(Run("press coveredBtn\n"), 1);
  EXPECT_EQ(coveredClicks, 0);
  EXPECT_THAT(err.str(), HasSubstr("line 1: \"coveredBtn\" is covered by \"overlay\""));
}

TEST_F(ScriptDriverTest, SliderDragsToTheValueAndReportsItOnce) {
  ASSERT_EQ(Run("slider volumeSlider 0.25\n"
                "slider cameraSlider -45\n"
                "slider cameraSlider 45\n"
                "slider cameraSlider 0\n"),
            0)
      << err.str();
  EXPECT_FLOAT_EQ(volume->Value(), 0.25f);
  // One entry for the whole command: listeners must not see values passed on the way from the
  // press to the goal.
  EXPECT_THAT(volumeChanges, ElementsAre(0.25f));
  EXPECT_NEAR(camera->Value(), 0, 1e-4);
  EXPECT_EQ(layer.HeldBy(ScriptDriver::kPressPointer), nullptr);

  EXPECT_EQ(Run("slider volumeSlider 1.5\n"), 1);
  EXPECT_THAT(err.str(), HasSubstr("line 1: the slider value must be in 0 to 1, not 1.5"));
  // The range is checked before the slider is touched, so a refused value leaves it at 0.25.
  EXPECT_FLOAT_EQ(volume->Value(), 0.25f);
}

// The text passes through two rounds of escapes: C++ takes off the outer one, and the driver's
// splitter turns the rest into quotes and a line break. Listeners hear one change per command
// rather than one per character, and the second command replaces the text instead of adding to it.
TEST_F(ScriptDriverTest, TypeReplacesTheTextAndRaisesTheChangeListeners) {
  ASSERT_EQ(Run("type inputField \"Nice game, \\\"really\\\"\\nThanks\"\n"
                "type inputField \"\"\n"),
            0)
      << err.str();
  EXPECT_THAT(fieldChanges, ElementsAre("Nice game, \"really\"\nThanks", ""));
  EXPECT_EQ(field->Text(), "");
}

// The right stick is held by pointer 2 and the left by pointer 1, apart from the pointer that
// presses buttons, so a script can keep both thumbs down while it does other things.
TEST_F(ScriptDriverTest, AStickStaysHeldAcrossFramesUntilReleased) {
  ASSERT_EQ(Run("stick right 0.5 -0.25\n"
                "frames 3\n"),
            0)
      << err.str();
  EXPECT_NEAR(right->Input().x, 0.5f, 1e-5);
  EXPECT_NEAR(right->Input().y, -0.25f, 1e-5);
  EXPECT_EQ(layer.HeldBy(2), right);

  // A second command drags the held stick instead of pressing again.
  ASSERT_EQ(Run("stick right -1 0\n"), 0) << err.str();
  EXPECT_NEAR(right->Input().x, -1.0f, 1e-5);
  EXPECT_EQ(layer.HeldBy(2), right);
  // The count tells the two ways apart: letting go and pressing again would end at the same
  // position, but with one release.
  EXPECT_EQ(right->releases, 0);

  ASSERT_EQ(Run("release right\n"), 0) << err.str();
  EXPECT_EQ(right->Input(), Vec2(0, 0));
  EXPECT_EQ(right->releases, 1);
  EXPECT_EQ(layer.HeldBy(2), nullptr);
}

TEST_F(ScriptDriverTest, TheLeftStickUsesItsOwnPointerAndKeepsItsThrottleOnRelease) {
  ASSERT_EQ(Run("stick left 0.5 1\n"
                "stick right 0 1\n"),
            0)
      << err.str();
  EXPECT_EQ(layer.HeldBy(1), left);
  EXPECT_EQ(layer.HeldBy(2), right);
  ASSERT_EQ(Run("release left\n"), 0) << err.str();
  // The left stick's own rule: yaw springs back, the throttle stays.
  EXPECT_EQ(left->Input().x, 0);
  // The stick was pushed to 1 before the release, so a throttle that sprang back to the middle
  // would fail this bound.
  EXPECT_GT(left->Input().y, 0.8f);
  EXPECT_EQ(layer.HeldBy(2), right);
}

// The driver must ask the pointer layer who holds the pointer rather than remember its own press,
// because hiding the stick ends the hold without any release command. A driver that relied on
// memory would drag a stick that is no longer held.
TEST_F(ScriptDriverTest, AStickHiddenUnderThePointerIsPressedAnewByTheNextCommand) {
  ASSERT_EQ(Run("stick right 1 0\n"), 0) << err.str();
  right->Object().SetShown(false);  // the stick lets go, as under a lifted thumb
  EXPECT_EQ(right->Input(), Vec2(0, 0));
  EXPECT_EQ(Run("stick right 0 0.5\n"), 1);
  EXPECT_THAT(err.str(), HasSubstr("line 1: no shown element named \"JoystickRight\""));

  right->Object().SetShown(true);
  ASSERT_EQ(Run("stick right 0 0.5\n"), 0) << err.str();
  EXPECT_NEAR(right->Input().y, 0.5f, 1e-5);
  EXPECT_EQ(layer.HeldBy(2), right);
}

TEST_F(ScriptDriverTest, FramesAndSecondsRunTheFrameClock) {
  // The fixture has already run a frame, so the count is compared with a start value: 10 frames,
  // then none, then 30 make 40.
  const std::uint64_t before = scene.FrameCount();
  ASSERT_EQ(Run("frames 10\nframes 0\nseconds 0.5\n"), 0) << err.str();
  // 1/60 s a frame: half a second is 30 frames.
  EXPECT_EQ(scene.FrameCount() - before, 40u);
}

TEST_F(ScriptDriverTest, TheVirtualJoystickIsReadFromTheNextFrame) {
  platform::GameControllers::Init();
  // The names are compared as a complete list below, so a device plugged into the machine would
  // make the test fail for no fault of the driver.
  if (!platform::GameControllers::Names().empty()) GTEST_SKIP() << "a real controller is connected";
  ASSERT_EQ(Run("joystick connect \"Script radio\"\n"
                "axis 3 0.5\n"
                "axis 16 -1\n"
                "frames 1\n"),
            0)
      << err.str();
  EXPECT_THAT(platform::GameControllers::Names(), ElementsAre("Script radio"));
  EXPECT_NEAR(platform::GameControllers::Axis("Axis 3"), 0.5f, 1e-4);
  EXPECT_EQ(platform::GameControllers::Axis("Axis 16"), -1.0f);
  // An axis the script never set reads as the middle, not as an error.
  EXPECT_EQ(platform::GameControllers::Axis("Axis 1"), 0.0f);

  // A second one of the same name is refused, since the name is how later commands pick a
  // joystick.
  EXPECT_EQ(Run("joystick connect \"Script radio\"\n"), 1);
  EXPECT_THAT(err.str(), HasSubstr("line 1: a virtual joystick named \"Script radio\" is already connected"));

  ASSERT_EQ(Run("joystick disconnect\nframes 1\n"), 0) << err.str();
  EXPECT_THAT(platform::GameControllers::Names(), IsEmpty());
  // The stick's last value of 0.5 must not linger after it is unplugged, or a drone would go on
  // flying by it.
  EXPECT_EQ(platform::GameControllers::Axis("Axis 3"), 0.0f);
  platform::GameControllers::Shutdown();
}

// A gamepad and a transmitter at once: each is driven and unplugged by its name; without a
// name a command needs there to be just one.
TEST_F(ScriptDriverTest, TwoVirtualJoysticksAreDrivenByName) {
  platform::GameControllers::Init();
  if (!platform::GameControllers::Names().empty()) GTEST_SKIP() << "a real controller is connected";
  ASSERT_EQ(Run("joystick connect Gamepad\n"
                "joystick connect Transmitter\n"
                "axis Gamepad 1 0.5\n"
                "axis Transmitter 1 -0.75\n"
                "frames 1\n"),
            0)
      << err.str();
  const std::vector<platform::GameControllers::Controller> connected = platform::GameControllers::Connected();
  ASSERT_EQ(connected.size(), 2u);
  // Both have an Axis 1, so they are read by instance; the list is in the order in which they were
  // connected.
  EXPECT_NEAR(platform::GameControllers::Axis(connected[0].instance, "Axis 1"), 0.5f, 1e-4);
  EXPECT_NEAR(platform::GameControllers::Axis(connected[1].instance, "Axis 1"), -0.75f, 1e-4);

  // The first two leave out the name while two are connected, the last two give one that nobody
  // has. A refused command changes neither joystick, so the cases can share the same pair.
  const std::pair<const char*, const char*> refused[] = {
      {"axis 1 0.5\n", "line 1: 2 virtual joysticks are connected: name the one meant"},
      {"joystick disconnect\n", "line 1: 2 virtual joysticks are connected: name the one meant"},
      {"axis Radio 1 0.5\n", "line 1: no virtual joystick named \"Radio\" is connected"},
      {"joystick disconnect Radio\n", "line 1: no virtual joystick named \"Radio\" is connected"},
  };
  for (const auto& [script, message] : refused) {
    // The messages repeat within the table, so without this an earlier case's text would satisfy a
    // later one.
    err.str("");
    EXPECT_EQ(Run(script), 1) << script;
    EXPECT_THAT(err.str(), HasSubstr(message)) << script;
  }

  // The axis command follows with no frame in between: the driver's own count of joysticks drops
  // at once, so the one left can already go unnamed.
  ASSERT_EQ(Run("joystick disconnect Gamepad\naxis 2 1\nframes 1\n"), 0) << err.str();
  EXPECT_THAT(platform::GameControllers::Names(), ElementsAre("Transmitter"));
  EXPECT_EQ(platform::GameControllers::Axis("Axis 2"), 1.0f) << "the one left needs no name";
  ASSERT_EQ(Run("joystick disconnect\nframes 1\n"), 0) << err.str();
  EXPECT_THAT(platform::GameControllers::Names(), IsEmpty());
  platform::GameControllers::Shutdown();
}

// The steps cross a leap day: 28 February 2024 23:30 plus a day is 29 February 23:30, and two
// hours more make 1 March 01:30. The inner block ends the driver's life, because its destructor is
// what gives the real clock back.
TEST_F(ScriptDriverTest, TheClockIsSetAndAdvancedAndGivenBackWhenTheDriverGoes) {
  {
    std::ostringstream localOut, localErr;
    ScriptDriver local(scene, localOut, localErr);
    std::istringstream input("clock 2024-02-28 23:30\nclock +1d\nclock +2h\n");
    ASSERT_EQ(local.Run(input), 0) << localErr.str();
    EXPECT_EQ(platform::LocalClock::Now(), (platform::DateTime{2024, 3, 1, 1, 30, 0}));
  }
  EXPECT_FALSE(platform::LocalClock::IsFake());
}

TEST_F(ScriptDriverTest, StateReportsTheWidgetsAndTheProcessWideStores) {
  platform::Preferences::Current().SetString("InputController", "Radio");
  // Stored as a number but reported as the text 1, like the other preferences.
  platform::Preferences::Current().SetInt("RateScreenAlreadyShown", 1);
  platform::Analytics::LogEvent("Set_rate_4", "rate", 4);
  platform::UrlOpener::Open("https://example.org/game");
  SceneObject& rotated = canvas.AddChild("HorizontLine");
  rotated.SetLocalPosition({640, 410, 0});
  rotated.SetLocalEulerAngles({0, 0, -30});
  rotated.Add<platform::Image>(platform::Color{1, 0.5f, 0, 1});

  ASSERT_EQ(Run("slider volumeSlider 0.5\nstick right 0.5 0\nstate\n"), 0) << err.str();
  const json state = LastState();

  // A bare scene has no game: its parts read as null rather than failing.
  EXPECT_TRUE(state["screen"].is_null());
  EXPECT_TRUE(state["drone"].is_null());
  EXPECT_TRUE(state["selectedTrack"].is_null());
  EXPECT_EQ(state["timeScale"], 1.0);
  EXPECT_EQ(state["prefs"], (json{{"InputController", "Radio"}, {"RateScreenAlreadyShown", "1"}}));
  EXPECT_EQ(state["analytics"], json::parse(R"([{"name":"Set_rate_4","parameter":"rate","value":4}])"));
  EXPECT_EQ(state["openedAddresses"], json::array({"https://example.org/game"}));

  const json* okEntry = WidgetNamed(state, "OkBtn");
  ASSERT_NE(okEntry, nullptr);
  EXPECT_EQ((*okEntry)["type"], "button");
  // The button has no text of its own; this is read from the label on its child object.
  EXPECT_EQ((*okEntry)["text"], "OK");
  EXPECT_EQ((*okEntry)["usable"], true);
  EXPECT_EQ((*okEntry)["position"], json::array({200, 600}));
  EXPECT_EQ((*okEntry)["size"], json::array({200, 60}));
  EXPECT_EQ((*okEntry)["colour"], json::array({0.25, 0.25, 0.3, 1}));
  EXPECT_EQ((*WidgetNamed(state, "sendBtn"))["usable"], false);
  EXPECT_EQ((*WidgetNamed(state, "caption"))["type"], "label");
  EXPECT_EQ((*WidgetNamed(state, "volumeSlider"))["value"], 0.5);
  EXPECT_EQ((*WidgetNamed(state, "inputField"))["type"], "input");
  const json& stick = *WidgetNamed(state, "JoystickRight");
  EXPECT_EQ(stick["type"], "stick");
  EXPECT_EQ(stick["value"], json::array({0.5, 0}));
  EXPECT_EQ(stick["held"], true);
  const json& line = *WidgetNamed(state, "HorizontLine");
  EXPECT_EQ(line["type"], "image");
  EXPECT_EQ(line["colour"], json::array({1, 0.5, 0, 1}));
  // The angle comes back signed, as it was set: -30 and not 330.
  EXPECT_NEAR(line["rotation"].get<double>(), -30, 1e-3);
  EXPECT_EQ(line["position"], json::array({640, 410}));

  // Hidden widgets are not listed.
  ok->Object().SetShown(false);
  ASSERT_EQ(Run("state\n"), 0) << err.str();
  const json later = LastState();
  EXPECT_EQ(WidgetNamed(later, "OkBtn"), nullptr);
  // The caption was never hidden itself: it goes from the list because its button did.
  EXPECT_EQ(WidgetNamed(later, "caption"), nullptr);
  EXPECT_NE(WidgetNamed(later, "sendBtn"), nullptr);
}

// The list is cut to the newest 20, oldest first, so of 25 events it begins at number 5 and ends
// at number 24. The count still gives 25, which lets a script notice that some were left out.
TEST_F(ScriptDriverTest, StateGivesTheLastAnalyticsEventsAndHowManyThereAre) {
  for (int i = 0; i < 25; ++i) platform::Analytics::LogEvent("race_" + std::to_string(i), "", i);
  ASSERT_EQ(Run("state\n"), 0) << err.str();
  const json state = LastState();
  EXPECT_EQ(state["analyticsCount"], 25);
  ASSERT_EQ(state["analytics"].size(), 20u);
  EXPECT_EQ(state["analytics"].front()["name"], "race_5");
  EXPECT_EQ(state["analytics"].back(), (json{{"name", "race_24"}, {"parameter", ""}, {"value", 24}}));
}

TEST_F(ScriptDriverTest, PrintWritesTheTextAnElementShowsAsItIs) {
  Place<platform::Label>("finishInfo", {640, 400}, {400, 100}).text = "Your time:\n01:02:03";
  field->SetText("typed");
  ASSERT_EQ(Run("print finishInfo\nprint OkBtn\nprint inputField\n"), 0) << err.str();
  // Compared whole: no name, quote or prefix is added, and the line break inside the label is
  // kept, so the label alone takes up two lines.
  EXPECT_EQ(out.str(), "Your time:\n01:02:03\nOK\ntyped\n");

  EXPECT_EQ(Run("print volumeSlider\n"), 1);
  EXPECT_THAT(err.str(), HasSubstr("line 1: \"volumeSlider\" shows no text"));
}

// With a window, the host draws the frames and saves the pictures, and both callbacks answer with
// a bool: false from the runner means the game was closed, false from the taker means the file was
// not saved. Either one ends the script with status 1.
TEST_F(ScriptDriverTest, AWindowsFrameRunnerAndScreenshotTakerReplaceTheHeadlessOnes) {
  int frames = 0;
  std::vector<std::string> shots;
  driver.SetFrameRunner([&] {
    scene.RunFrame();
    return ++frames < 5;  // the player closes the window during the fifth frame
  });
  driver.SetScreenshotTaker([&](const std::string& file) {
    shots.push_back(file);
    return file != "/unwritable.png";
  });
  EXPECT_EQ(Run("frames 2\nscreenshot \"menu shot.png\"\nframes 2\nscreenshot /unwritable.png\n"), 1);
  // The fifth frame, the one that closes the game, has not run yet, so the status 1 above comes
  // from the picture alone.
  EXPECT_EQ(frames, 4);
  EXPECT_THAT(shots, ElementsAre("menu shot.png", "/unwritable.png"));
  EXPECT_THAT(err.str(), HasSubstr("line 4: cannot save the screenshot \"/unwritable.png\""));

  EXPECT_EQ(Run("frames 3\nstate\n"), 1);
  // The first of the three frames was the fifth overall and returned false: the other two were not
  // asked for, and the state command after them printed nothing.
  EXPECT_EQ(frames, 5);
  EXPECT_THAT(err.str(), HasSubstr("line 1: the game was closed"));
  EXPECT_EQ(out.str(), "");
}

struct ErrorCase {
  const char* script;
  const char* message;  // what the error line says
};

// Every bad line stops the script there with status 1 and names the line: nothing after it runs.
TEST_F(ScriptDriverTest, ABadLineStopsTheScriptWithItsLineNumber) {
  // Some limits can be checked by hand: 3652425 days of 24 hours are 87658200 hours, so both forms
  // of the clock step stop at the same length. A step of 9223372036854775807 hours still fits a
  // signed 64-bit number and must be refused before any sum with it overflows. 2023 has no 29
  // February, though the text has the right form.
  const ErrorCase cases[] = {
      {"frames 1\n\n# a comment\nbogus 3\npress OkBtn\n", "line 4: unknown command \"bogus\""},
      {"press OkBtn extra\n", "line 1: press takes 1 argument, not 2 (usage: press NAME)"},
      {"frames\n", "line 1: frames takes 1 argument, not 0"},
      {"state now\n", "line 1: state takes 0 arguments, not 1"},
      {"press NoSuchBtn\n", "line 1: no shown element named \"NoSuchBtn\""},
      {"press Item#2\n", "line 1: no shown element \"Item#2\": 2 shown named \"Item\""},
      {"press inputField\npress caption\n", "line 2: \"caption\" has no element that takes the pointer"},
      {"frames ten\n", "line 1: the number of frames must be a whole number, not \"ten\""},
      {"frames -1\n", "line 1: the number of frames must not be negative"},
      {"seconds 1e999\n", "line 1: the number of seconds must be a number"},
      {"slider OkBtn 1\n", "line 1: \"OkBtn\" is not a slider"},
      {"slider cameraSlider 46\n", "line 1: the slider value must be in -45 to 45, not 46"},
      {"type OkBtn x\n", "line 1: \"OkBtn\" is not an input field"},
      {"type inputField \"unclosed\n", "line 1: a quote opened at column 17 is not closed"},
      {"stick up 0 0\n", "line 1: a stick is left or right, not \"up\""},
      {"stick left 0 1.5\n", "line 1: the stick's y must be in -1 to 1, not 1.5"},
      {"release left\n", "line 1: the left stick is not pressed"},
      {"joystick plug\n", "line 1: joystick takes connect or disconnect, not \"plug\""},
      {"joystick disconnect\n", "line 1: no virtual joystick is connected"},
      {"axis 1 0.5\n", "line 1: no virtual joystick is connected"},
      {"axis 17 0.5\n", "line 1: the axis number must be in 1 to 16, not 17"},
      {"clock 2023-02-29 10:00\n", "line 1: 2023-02-29 10:00 is not a date and time"},
      {"clock 2023-02-28\n", "line 1: the clock takes YYYY-MM-DD HH:MM, +Nd or +Nh, not 2023-02-28"},
      {"clock +d\n", "line 1: the clock takes"},
      {"clock \"\"\n", "line 1: the clock takes"},
      {"screenshot shot.png\n", "line 1: screenshot needs a window"},
      {"autopilot on\n", "line 1: there is no game to fly"},
      {"autopilot off\n", "line 1: the autopilot is not on"},
      {"autopilot maybe\n", "line 1: autopilot takes on or off, not \"maybe\""},
      {"autopilot on fast\n", "line 1: autopilot on takes human or nothing, not \"fast\""},
      {"autopilot off human\n", "line 1: autopilot off takes nothing more"},
      {"autopilot on human now\n", "line 1: autopilot takes 1 to 2 arguments, not 3"},
      {"frames 1\n\xff\n", "line 2: byte 0xFF at column 1 is not UTF-8 text"},
      {"clock +9223372036854775807h\n", "line 1: the clock step must be at most +87658200h, not +9223372036854775807h"},
      {"clock +3652426d\n", "line 1: the clock step must be at most +3652425d, not +3652426d"},
      {"clock 9999-12-31 23:00\nclock +1h\n", "line 2: the clock step +1h goes past the year 9999"},
  };
  for (const ErrorCase& c : cases) {
    std::ostringstream caseOut, caseErr;
    // A new driver for each case, so that no clock, stick or joystick from one script can change
    // the message of the next.
    ScriptDriver local(scene, caseOut, caseErr);
    std::istringstream input(c.script);
    const std::uint64_t frames = scene.FrameCount();
    EXPECT_EQ(local.Run(input), 1) << c.script;
    const std::string printed = caseErr.str();
    EXPECT_THAT(printed, HasSubstr(c.message)) << c.script;
    // One line end means one message: the script stopped at the first error and did not report
    // others after it.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    // The cases run one good frame at most before their bad line, so more would mean that the
    // script went on or that a refused count was obeyed.
    EXPECT_LE(scene.FrameCount() - frames, 1u) << c.script;
  }
  // The first case's press after the bad line never ran.
  EXPECT_EQ(okClicks, 0);
  // One case had set the clock before its step was refused; the driver gives it back after a
  // failed script as well.
  EXPECT_FALSE(platform::LocalClock::IsFake());
}

// However long the word a line stumbles on, the error repeats only its first few dozen
// characters, never half of one.
TEST_F(ScriptDriverTest, AnErrorRepeatsALongWordCutShort) {
  // The first character takes two bytes in UTF-8 and about a million single-byte ones follow, so a
  // cut that counted bytes would come out at another length than one that counts characters.
  const std::string word = "\u00e9" + std::string(1 << 20, 'x');
  const struct {
    std::string line;
    const char* message;
  } cases[] = {
      {word, "line 1: unknown command \"\u00e9xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\""},
      {"frames " + word, "line 1: the number of frames must be a whole number, not \"\u00e9xxx"},
      {"press " + word, "line 1: no shown element named \"\u00e9xxx"},
      {"clock " + word, "line 1: the clock takes YYYY-MM-DD HH:MM, +Nd or +Nh, not \u00e9xxx"},
      {"clock " + word + " 10:00", "line 1: the clock takes YYYY-MM-DD HH:MM, not \u00e9xxx"},
      {"slider volumeSlider -1." + std::string(1 << 20, '0') + "1",
       "line 1: the slider value must be in 0 to 1, not -1.0000000"},
  };
  for (const auto& c : cases) {
    std::ostringstream caseOut, caseErr;
    ScriptDriver local(scene, caseOut, caseErr);
    std::istringstream input(c.line + "\n");
    EXPECT_EQ(local.Run(input), 1) << c.message;
    EXPECT_THAT(caseErr.str(), HasSubstr(c.message));
    // Bounds the whole message, not just the repeated word. The text shown on failure is cut too,
    // or a broken limit would pour a megabyte into the test log.
    EXPECT_LT(caseErr.str().size(), 160u) << caseErr.str().substr(0, 200);
  }
}

TEST_F(ScriptDriverTest, StateReplacesAStoredTextThatIsNotUtf8AndSaysSoOnce) {
  // The store keeps bytes: a value written by another program need not be UTF-8.
  platform::Preferences::Current().SetString("PlayerName", "Zo\xeb");
  platform::Preferences::Current().SetString("caf\xe9", "1");
  // Must exist before the script runs, as it has to catch the lines logged meanwhile.
  platform::LogCapture log;
  ASSERT_EQ(Run("state\nstate\n"), 0) << err.str();
  std::istringstream lines(out.str());
  int states = 0;
  for (std::string line; std::getline(lines, line); ++states) {
    const json state = json::parse(line);
    // Reaching this line already proves something: JSON has to be UTF-8, and the parser throws on
    // a stray byte. The replacement is done for values and, in the next check, for keys.
    EXPECT_EQ(state["prefs"]["PlayerName"], "Zo\uFFFD");
    EXPECT_EQ(state["prefs"]["caf\uFFFD"], "1");
  }
  EXPECT_EQ(states, 2);
  const std::vector<platform::LogLine> logLines = log.Lines();
  // Two states with two bad texts in each still give a single line, so a script that prints the
  // state every frame does not flood the log.
  EXPECT_EQ(std::count_if(logLines.begin(), logLines.end(),
                          [](const platform::LogLine& l) { return l.text.find("not UTF-8") != std::string::npos; }),
            1);
}

/// Gives `text`, then fails as a disk that cannot be read does.
class FailingAfter : public std::streambuf {
 public:
  // The read area points straight into text_, which is why the text is moved into the member
  // first. The buffer must stay where it is and outlive the stream that reads from it.
  explicit FailingAfter(std::string text) : text_(std::move(text)) { setg(text_.data(), text_.data(), text_.data() + text_.size()); }

 protected:
  // Called once the text is used up. Returning end of file would look like a normal end of the
  // script; the exception instead makes the istream set its bad bit, which is how a reader can
  // tell a failure from the end.
  int_type underflow() override { throw std::ios_base::failure("read error"); }

 private:
  std::string text_;
};

// Commands run as they are read, so the two frames of the first line have happened by the time the
// source fails. The status is still 1, or a script cut off halfway would pass for a complete one.
TEST_F(ScriptDriverTest, AScriptThatCannotBeReadToItsEndFailsAfterTheLinesRead) {
  FailingAfter source("frames 2\n");
  std::istream input(&source);
  const std::uint64_t frames = scene.FrameCount();
  EXPECT_EQ(driver.Run(input), 1);
  EXPECT_EQ(scene.FrameCount() - frames, 2u);
  EXPECT_THAT(err.str(), HasSubstr("cannot read the script past line 1"));
}

TEST_F(ScriptDriverTest, AStopRequestEndsTheScriptAtTheNextLineOrFrame) {
  // Declared before the driver, which keeps a pointer to it and must not outlive it. It is atomic
  // so that it can be set from outside while a script is running.
  std::atomic<bool> stop{false};
  std::ostringstream localOut, localErr;
  ScriptDriver local(scene, localOut, localErr, &stop);
  stop = true;
  std::istringstream input("frames 1000000\n");
  const std::uint64_t frames = scene.FrameCount();
  EXPECT_EQ(local.Run(input), 1);
  // Not one of the million frames ran: the request is looked at before the work, not after it.
  EXPECT_EQ(scene.FrameCount(), frames);
  EXPECT_THAT(localErr.str(), HasSubstr("line 1: stopped by a signal"));
}

TEST_F(ScriptDriverTest, AMissingScriptFileIsReportedWithStatus1) {
  EXPECT_EQ(driver.RunFile("/nonexistent/folder/race.script"), 1);
  EXPECT_THAT(err.str(), HasSubstr("cannot read the script /nonexistent/folder/race.script"));
}

// Kept apart from a missing file because some systems let a folder be opened like a file and fail
// at the first read, which would give a message that misses the cause.
TEST_F(ScriptDriverTest, AFolderGivenAsTheScriptIsReportedWithStatus1) {
  testsupport::TempFolder folder("dronesim-script-folder");
  EXPECT_EQ(driver.RunFile(folder.Path().string()), 1);
  EXPECT_THAT(err.str(), HasSubstr("cannot read the script " + folder.Path().string() + ": it is a folder"));
}

}  // namespace
