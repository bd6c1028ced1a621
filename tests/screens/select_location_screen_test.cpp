/*
 * Drives the location selection screen with taps and frames, then checks the list of items, the
 * selected place and where the buttons lead. The fixture supplies two places, and the screen adds
 * a placeholder, so the list holds three items. Each test calls Open before it reads an item. The
 * selection is kept in main->SelectedPlace, and the tests compare it with the name label, the item
 * colours and whether OK is usable. A second fixture shows the same screen with a place whose
 * preview picture cannot be found.
 */
#include <gtest/gtest.h>

#include "audio/audio.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/core/log.h"
#include "platform/io/resources.h"
#include "platform/audio/sound_source.h"
#include "screens/location_item.h"
#include "screens/select_location_screen.h"
#include "support/screens_fixture.h"
#include "support/warned.h"
#include "world/fly_place.h"

namespace {

using testsupport::ScreensFixture;
using testsupport::TestPlace;
using testsupport::TrackKind;

// One grey level is used for red, green and blue alike: dark for an item that is not selected,
// light for the selected one.
constexpr float kDark = 50 / 255.0f;
constexpr float kLight = 220 / 255.0f;

class SelectLocationScreenTest : public ScreensFixture {
 protected:
  std::vector<platform::ObjectTemplate> Places() override {
    return {TestPlace("Meadow", {TrackKind::Race, TrackKind::Free}), TestPlace("Harbour", {TrackKind::Free})};
  }
  SelectLocationScreen& Screen() { return ScreenOf<SelectLocationScreen>(Screens().selectLocation); }
  void Open() {
    Screens().SelectLocation();
    Frames(1);
  }
  // The checked at() makes an index past the list throw, which fails the test instead of reading
  // beyond the end.
  LocationItem& Item(std::size_t index) { return *Screen().Locations().at(index); }
  FlyPlace* Place(std::size_t index) { return main->GetFlyPlaces().at(index); }
};

TEST_F(SelectLocationScreenTest, ListsThePlacesInOrderThenThePlaceholderWithItsPreview) {
  Open();
  // Two places and the placeholder make three. The size checks are ASSERTs because the loop below
  // indexes both lists.
  ASSERT_EQ(Screen().Locations().size(), 3u);
  ASSERT_EQ(Screen().ButtonList().size(), 3u);
  const struct {
    FlyPlace* place;
    const char* preview;
  } expected[] = {{Place(0), "PlaceScreen/Meadow"}, {Place(1), "PlaceScreen/Harbour"}, {nullptr, "PlaceScreen/Plug"}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].preview);
    EXPECT_EQ(Item(i).GetFlyPlace(), expected[i].place);
    EXPECT_EQ(&Item(i).Object(), Screen().ButtonList()[i].Get());
    EXPECT_EQ(&Screen().Container->Child(i), &Item(i).Object()) << "made under the container, in list order";
    EXPECT_EQ(Item(i).Object().Name(), "LocationItem");
    EXPECT_EQ(Item(i).PreView->picturePath, expected[i].preview);
    // Must stop the test on null, since the next line dereferences the picture.
    ASSERT_NE(Item(i).PreView->picture, nullptr);
    EXPECT_FALSE(Item(i).PreView->picture->Empty());
  }
  EXPECT_NE(Item(0).PreView->picture->rgba, Item(2).PreView->picture->rgba);

  // The first place is selected.
  EXPECT_EQ(main->SelectedPlace.Get(), Place(0));
  EXPECT_EQ(Screen().LocationName->text, "Meadow");
  EXPECT_TRUE(Screen().OkBtn->usable);
}

TEST_F(SelectLocationScreenTest, ThePlaceholderCannotBeConfirmedAndKeepsTheSelectedPlace) {
  Open();
  // Uses the second place because the first is selected on opening; otherwise a reset to the first
  // would look like a kept selection.
  Tap(Item(1));
  ASSERT_EQ(main->SelectedPlace.Get(), Place(1));

  Tap(Item(2));
  EXPECT_EQ(Screen().LocationName->text, "in work...");
  EXPECT_FALSE(Screen().OkBtn->usable);
  EXPECT_EQ(main->SelectedPlace.Get(), Place(1));
  Tap(*Screen().OkBtn);
  EXPECT_EQ(Current(), Screens().selectLocation.Get()) << "OK does nothing while unusable";

  Tap(Item(0));
  EXPECT_EQ(Screen().LocationName->text, "Meadow");
  EXPECT_TRUE(Screen().OkBtn->usable);
  EXPECT_EQ(main->SelectedPlace.Get(), Place(0));
  Tap(*Screen().OkBtn);
  EXPECT_EQ(Current(), Screens().selectRacingTrack.Get());
}

TEST_F(SelectLocationScreenTest, OnlyTheSelectedItemIsLightGrey) {
  Open();
  // Starts at 2 because item 0 is already selected after opening, so each of the three taps moves
  // the selection. The inner loop also catches an earlier item that stays light.
  for (std::size_t selected : {2u, 0u, 1u}) {
    SCOPED_TRACE(selected);
    Tap(Item(selected));
    for (std::size_t i = 0; i < 3; ++i) {
      const float grey = i == selected ? kLight : kDark;
      EXPECT_EQ(Item(i).Background->color, (platform::Color{grey, grey, grey, 1})) << "item " << i;
    }
  }
}

TEST_F(SelectLocationScreenTest, TheListIsBuiltOnceAndKeepsTheSelectionWhenShownAgain) {
  Open();
  Tap(Item(1));
  // The address is kept to show that the same object is still listed after the second showing, not
  // an equal one made anew.
  const LocationItem* second = &Item(1);
  Tap(*Screen().BackBtn);
  EXPECT_EQ(Current(), Screens().mainMenu.Get());

  Open();
  EXPECT_EQ(Screen().Locations().size(), 3u);
  EXPECT_EQ(Screen().Container->ChildCount(), 3u);
  EXPECT_EQ(&Item(1), second);
  EXPECT_EQ(Screen().LocationName->text, "Harbour");
  EXPECT_EQ(Item(1).Background->color, Item(1).selectColor);
  EXPECT_EQ(main->SelectedPlace.Get(), Place(1));
}

TEST_F(SelectLocationScreenTest, EverySelectionPlaysTheTap) {
  // Silences the sound first, so that only the selection made during Open can set it playing.
  main->sound->Tap()->Stop();
  Open();
  EXPECT_TRUE(main->sound->Tap()->IsPlaying()) << "the first place, selected on the first showing";
  main->sound->Tap()->Stop();
  // Items are no buttons: the tap comes from the selection itself.
  Tap(Item(2));
  EXPECT_TRUE(main->sound->Tap()->IsPlaying());
}

class SelectLocationWithoutPreviewTest : public SelectLocationScreenTest {
 protected:
  // The member log is constructed before this body runs, so it already captures when the cache is
  // emptied. Emptying it keeps pictures loaded by earlier tests from influencing the lookup.
  SelectLocationWithoutPreviewTest() { platform::Resources::ClearCache(); }
  std::vector<platform::ObjectTemplate> Places() override { return {TestPlace("Atlantis", {TrackKind::Free})}; }
  platform::LogCapture log;
};

TEST_F(SelectLocationWithoutPreviewTest, AMissingPreviewLeavesTheItemWithoutAPicture) {
  Open();
  ASSERT_EQ(Screen().Locations().size(), 2u);
  EXPECT_EQ(Item(0).PreView->picturePath, "PlaceScreen/Atlantis");
  EXPECT_EQ(Item(0).PreView->picture, nullptr);
  EXPECT_TRUE(testsupport::Warned(log, "PlaceScreen/Atlantis"));
  // Nothing else is affected.
  EXPECT_EQ(Screen().LocationName->text, "Atlantis");
  EXPECT_TRUE(Screen().OkBtn->usable);
  // The placeholder follows the single place at index 1, and its own preview must still load.
  EXPECT_NE(Item(1).PreView->picture, nullptr);
}

}  // namespace
