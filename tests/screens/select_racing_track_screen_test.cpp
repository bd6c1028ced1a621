/*
 * Checks the track selection screen, which lists the tracks of the place chosen on the location
 * screen. Tests reach it through OpenFor, which picks a place and presses OK, so both screens and
 * main's selected place take part. Selecting a row sets main->SelectedTrack, and the info text,
 * the row colours and the start button are checked against it. The rows are rebuilt at each
 * showing, with the old ones first hidden and then destroyed a frame later. Best times come from
 * the preferences under a key made of the place and track names.
 */
#include <gtest/gtest.h>

#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/io/preferences.h"
#include "platform/scene/scene_object.h"
#include "screens/location_item.h"
#include "screens/select_location_screen.h"
#include "screens/select_racing_track_screen.h"
#include "screens/track_item.h"
#include "support/screens_fixture.h"
#include "world/fly_place.h"
#include "world/track.h"

namespace {

using testsupport::ScreensFixture;
using testsupport::TestPlace;
using testsupport::TrackKind;

constexpr float kDark = 50 / 255.0f;
constexpr float kMid = 120 / 255.0f;

class SelectRacingTrackScreenTest : public ScreensFixture {
 protected:
  // Meadow has one track of each kind used here, which covers a timed race, a free flight and a
  // track that cannot be started. Harbour has a single track, so a change of place also changes
  // the length of the list from 3 to 1.
  std::vector<platform::ObjectTemplate> Places() override {
    return {TestPlace("Meadow", {TrackKind::Race, TrackKind::Free, TrackKind::Plug}),
            TestPlace("Harbour", {TrackKind::Free})};
  }
  SelectLocationScreen& Locations() { return ScreenOf<SelectLocationScreen>(Screens().selectLocation); }
  SelectRacingTrackScreen& Screen() { return ScreenOf<SelectRacingTrackScreen>(Screens().selectRacingTrack); }
  TrackItem& Item(std::size_t index) { return *Screen().TrackItems().at(index); }
  FlyPlace& Place(std::size_t index) { return *main->GetFlyPlaces().at(index); }

  /// Picks the place on the location screen and confirms it, as the player does.
  void OpenFor(std::size_t place) {
    // Skipped when the location screen is already showing, as after a tap on the back button.
    if (Current() != Screens().selectLocation.Get()) {
      Screens().SelectLocation();
      Frames(1);
    }
    Tap(*Locations().Locations().at(place));
    Tap(*Locations().OkBtn);
    // An ASSERT inside a helper leaves only the helper, so the calling test runs on after this
    // failure.
    ASSERT_EQ(Current(), Screens().selectRacingTrack.Get());
    // Rows of an earlier list are destroyed during this frame; child counts taken before it could
    // still include them.
    Frames(1);
  }
};

TEST_F(SelectRacingTrackScreenTest, ListsThePlaceTracksNumberedFromZeroWithTheFirstSelected) {
  OpenFor(0);
  ASSERT_EQ(Screen().TrackItems().size(), 3u);
  const struct {
    const char* number;
    const char* name;
    const char* description;
  } expected[] = {
      {"0", "Circuit race 1", "You need to fly 3 laps through all the gates"},
      {"1", "Free fly", "Just free flight, for fun and learning"},
      {"2", "In work...", "Our team is working on creating new tracks. Please come here later ;)"},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Item(i).countNumber->text, expected[i].number);
    EXPECT_EQ(Item(i).trackName->text, expected[i].name);
    EXPECT_EQ(Item(i).trackDescription->text, expected[i].description);
    // Compares the track pointers, so a row with the right texts but bound to another track fails.
    EXPECT_EQ(Item(i).MyTrack(), Place(0).Tracks[i]);
    EXPECT_EQ(&Screen().TracksContainer->Child(i), &Item(i).Object());
    EXPECT_EQ(Item(i).Object().Name(), "TrackItem");
  }
  EXPECT_EQ(main->SelectedTrack.Get(), Place(0).Tracks[0]);
  // No time is stored in this test, so the race shows dashes in place of a time.
  EXPECT_EQ(Screen().TrackInfo->text, "best time:\n--:--:--");
  EXPECT_TRUE(Screen().GoBtn->usable);
}

TEST_F(SelectRacingTrackScreenTest, SelectingATrackShowsItsInformationAndColoursTheRow) {
  OpenFor(0);
  // Begins with row 1 because row 0 is selected on opening, and ends with row 0 to show that its
  // text and button state return. Only the race has a best time to show; the free flight has an
  // empty text yet can be started, while the placeholder cannot.
  const struct {
    std::size_t index;
    const char* info;
    bool startable;
  } cases[] = {{1, "", true}, {2, "", false}, {0, "best time:\n--:--:--", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    Tap(Item(c.index));
    EXPECT_EQ(main->SelectedTrack.Get(), Place(0).Tracks[c.index]);
    EXPECT_EQ(Screen().TrackInfo->text, c.info);
    EXPECT_EQ(Screen().GoBtn->usable, c.startable);
    for (std::size_t i = 0; i < 3; ++i) {
      const float grey = i == c.index ? kMid : kDark;
      EXPECT_EQ(Item(i).background->color, (platform::Color{grey, grey, grey, 1})) << "item " << i;
    }
  }
}

TEST_F(SelectRacingTrackScreenTest, APlaceholderTrackCannotBeStarted) {
  OpenFor(0);
  Tap(Item(2));
  Tap(*Screen().GoBtn);
  EXPECT_EQ(Current(), Screens().selectRacingTrack.Get());
  // Checks the count of new games as well as the current screen, so a game begun without a change
  // of screen is noticed too.
  EXPECT_EQ(newGames, 0);
  EXPECT_FALSE(main->GameIsOn());
}

TEST_F(SelectRacingTrackScreenTest, AStoredBestTimeIsShownForTheRace) {
  // The key joins place and track name with an underscore. 83.5 seconds are 1 minute, 23 seconds
  // and 50 hundredths, hence 01:23:50. It is stored before opening because the text is read
  // without a further tap.
  platform::Preferences::Current().SetFloat("Meadow_Circuit race 1", 83.5f);
  OpenFor(0);
  EXPECT_EQ(Screen().TrackInfo->text, "best time:\n01:23:50");
}

// The best lap shows under the best time, on the card that holds the info.
TEST_F(SelectRacingTrackScreenTest, AStoredBestLapIsShownUnderTheBestTime) {
  platform::Preferences::Current().SetFloat("Meadow_Circuit race 1", 83.5f);
  // The lap record uses the same key with _lap appended; 27.25 seconds read as 00:27:25.
  platform::Preferences::Current().SetFloat("Meadow_Circuit race 1_lap", 27.25f);
  OpenFor(0);
  EXPECT_EQ(Screen().TrackInfo->text, "best time:\n01:23:50\nbest lap:\n00:27:25");
  const platform::Rect info = Screen().TrackInfo->ScreenRect();
  const platform::Rect card = Find<platform::Widget>("TrackInfoCard").ScreenRect();
  // Both edges are compared, so the text must lie within the card's height; its width is not
  // checked.
  EXPECT_GE(info.y, card.y);
  EXPECT_LE(info.y + info.height, card.y + card.height);
  // Four lines at 30 units each need a height of at least 120.
  EXPECT_GE(card.height, 4 * 30.0f) << "room for four lines";
}

TEST_F(SelectRacingTrackScreenTest, TheListIsMadeAnewForThePlaceSelectedAtEachShowing) {
  OpenFor(0);
  Tap(Item(2));
  // Copies the list of references, because the screen's own list is replaced when it is shown for
  // another place. The copies tell later whether the objects still exist: a reference to a
  // destroyed object tests false.
  std::vector<platform::Ref<platform::SceneObject>> old = Screen().ButtonList();
  ASSERT_EQ(old.size(), 3u);

  Tap(*Screen().BackToSelectLocationsBtn);
  ASSERT_EQ(Current(), Screens().selectLocation.Get());
  Tap(*Locations().Locations().at(1));
  Tap(*Locations().OkBtn);
  // Runs before the next frame on purpose. At this point the old rows must still exist but be
  // hidden; after Frames(1) they must be gone.
  for (const auto& object : old) {
    ASSERT_TRUE(object);
    EXPECT_FALSE(object->Shown()) << "the old rows take no taps before they go";
  }
  Frames(1);
  for (const auto& object : old) EXPECT_FALSE(object) << "destroyed";
  ASSERT_EQ(Screen().TrackItems().size(), 1u);
  EXPECT_EQ(Screen().TracksContainer->ChildCount(), 1u);
  EXPECT_EQ(Item(0).countNumber->text, "0");
  EXPECT_EQ(Item(0).trackName->text, "Free fly");
  EXPECT_EQ(main->SelectedTrack.Get(), Place(1).Tracks[0]);
  EXPECT_EQ(Item(0).background->color, Item(0).selectColor);

  // Back to the first place: its list again, with its first track selected, not the one left.
  Tap(*Screen().BackToSelectLocationsBtn);
  OpenFor(0);
  ASSERT_EQ(Screen().TrackItems().size(), 3u);
  EXPECT_EQ(Screen().TracksContainer->ChildCount(), 3u);
  EXPECT_EQ(main->SelectedTrack.Get(), Place(0).Tracks[0]);
  EXPECT_EQ(Screen().TrackInfo->text, "best time:\n--:--:--");
  EXPECT_TRUE(Screen().GoBtn->usable);
}

TEST_F(SelectRacingTrackScreenTest, StartBeginsAGameOnTheSelectedTrack) {
  OpenFor(0);
  // Takes a track other than the one selected on opening, so starting the default track by mistake
  // would fail the last two checks.
  Tap(Item(1));
  Tap(*Screen().GoBtn);
  EXPECT_EQ(newGames, 1);
  EXPECT_EQ(Current(), Screens().game.Get());
  EXPECT_TRUE(main->GameIsOn());
  EXPECT_TRUE(Place(0).Tracks[1]->Object().Shown());
  EXPECT_FALSE(Place(0).Tracks[0]->Object().Shown());
}

TEST_F(SelectRacingTrackScreenTest, BackReturnsToTheLocationSelection) {
  // Uses the second place, so the label checked at the end cannot come from a selection reset to
  // the first.
  OpenFor(1);
  Tap(*Screen().BackToSelectLocationsBtn);
  EXPECT_EQ(Current(), Screens().selectLocation.Get());
  EXPECT_EQ(Locations().LocationName->text, "Harbour");
}

}  // namespace
