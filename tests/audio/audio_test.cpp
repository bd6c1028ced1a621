#include "audio/audio.h"

#include <gtest/gtest.h>

#include <cmath>

#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "game/screen_controller.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/sound_source.h"
#include "settings/player_settings.h"
#include "support/game_fixture.h"

namespace {

// Root mean square, so swings of either sign count as loudness: 0.5 and -0.5 give 0.5, where a
// plain mean would give 0.
float Rms(const std::vector<float>& samples) {
  double sum = 0;
  for (float s : samples) sum += static_cast<double>(s) * s;
  return samples.empty() ? 0.0f : static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
}

/// The whole game with its real sound, mixed into the loopback device so the output is measured.
class AudioTest : public testsupport::GameFixture {
 protected:
  // The device is opened before the game is set up, and a failed open returns before the game
  // starts. TearDown goes the other way, so the game ends while its device is still open.
  void SetUp() override {
    platform::AudioMixer::Reset();
    ASSERT_TRUE(platform::AudioDevice::OpenLoopback(44100));
    GameFixture::SetUp();
  }
  void TearDown() override {
    GameFixture::TearDown();
    platform::AudioDevice::Close();
    platform::AudioMixer::Reset();
  }
  Audio& Sound() { return *Main().sound; }
};

TEST_F(AudioTest, MusicPlaysOnTheMenusAndPausesInFlightWhileTheHumStarts) {
  EXPECT_TRUE(Sound().Music()->IsPlaying());
  EXPECT_FALSE(Sound().Props()->IsPlaying());
  EXPECT_GT(Rms(platform::AudioDevice::RenderSamples(4410)), 0.001f) << "the menu music is heard";

  StartFreeFlight();
  EXPECT_TRUE(Sound().Music()->IsPaused());
  EXPECT_TRUE(Sound().Props()->IsPlaying());
  // The hum starts silent and rises with the throttle.
  EXPECT_FLOAT_EQ(Sound().Props()->Volume(), 0.0f);
  EXPECT_FLOAT_EQ(Sound().Props()->Pitch(), 1.0f);
}

TEST_F(AudioTest, AThrottleOfHalfGivesTheHumAQuarterVolumeAndPitchOneAndAQuarter) {
  StartFreeFlight();
  // Both expected values agree with the throttle squared: 0.5 * 0.5 = 0.25 as the volume, and 1 +
  // 0.25 as the pitch.
  SetSticks({0, StickForThrottle(0.5f)});
  Step(2);
  EXPECT_FLOAT_EQ(Sound().Props()->Volume(), 0.25f);
  EXPECT_FLOAT_EQ(Sound().Props()->Pitch(), 1.25f);
  EXPECT_GT(Rms(platform::AudioDevice::RenderSamples(4410)), 0.001f) << "the hum is heard";
}

TEST_F(AudioTest, VolumeZeroSetsMasterToMinus80DecibelsAndSilencesTheGame) {
  PlayerSettings::SetVolume(0);
  EXPECT_FLOAT_EQ(platform::AudioMixer::GetFloat("Master"), -80.0f);
  platform::AudioDevice::RenderSamples(4410);  // let the change reach the mix
  EXPECT_LT(Rms(platform::AudioDevice::RenderSamples(4410)), 1e-4f);

  PlayerSettings::SetVolume(1);
  EXPECT_FLOAT_EQ(platform::AudioMixer::GetFloat("Master"), 0.0f);
  PlayerSettings::SetVolume(1.5f);
  EXPECT_FLOAT_EQ(platform::AudioMixer::GetFloat("Master"), 0.0f);
}

// Between the limits this is 20 * log10(volume). For 0.00001 that would be -100, which is held at
// -80, and for 2 about +6, which is held at 0.
TEST(AudioDecibels, ConvertsTheVolumeRange) {
  EXPECT_FLOAT_EQ(Audio::ConvertToDecibel(0), -80.0f);
  EXPECT_FLOAT_EQ(Audio::ConvertToDecibel(0.00001f), -80.0f);
  EXPECT_NEAR(Audio::ConvertToDecibel(0.5f), -6.02f, 0.01f);
  EXPECT_NEAR(Audio::ConvertToDecibel(0.8f), -1.94f, 0.01f);
  EXPECT_FLOAT_EQ(Audio::ConvertToDecibel(1), 0.0f);
  EXPECT_FLOAT_EQ(Audio::ConvertToDecibel(2), 0.0f);
}

TEST_F(AudioTest, TwoWishesOfTrueStartTheHumOnceAndKeepItsVolume) {
  StartFreeFlight();
  Sound().ChangeThrottle(0.36f);
  Sound().PropsSoundIsActive(true);  // the same wish again changes nothing
  EXPECT_FLOAT_EQ(Sound().Props()->Volume(), 0.36f);
  Sound().PropsSoundIsActive(false);
  EXPECT_TRUE(Sound().Props()->IsPaused());
  Sound().PropsSoundIsActive(true);
  EXPECT_FLOAT_EQ(Sound().Props()->Volume(), 0.36f) << "on again at the throttle last heard";
  EXPECT_FLOAT_EQ(Sound().Props()->Pitch(), 1.36f);
}

// Back from the options to a flight flown at a steady throttle (a touch stick or key held), the
// hum takes that throttle at once: a steady stick raises no change to wait for. A new flight
// still starts silent.
TEST_F(AudioTest, BackToAFlightTheHumTakesTheThrottleHeldAtOnce) {
  StartFreeFlight();
  SetSticks({0, StickForThrottle(0.6f)});
  Step(2);
  ASSERT_NEAR(Sound().Props()->Volume(), 0.36f, 1e-5f);
  Main().screenController->Options();
  Frames(1);
  EXPECT_TRUE(Sound().Props()->IsPaused());
  Main().screenController->Game();
  EXPECT_TRUE(Sound().Props()->IsPlaying());
  EXPECT_NEAR(Sound().Props()->Volume(), 0.36f, 1e-5f) << "no throttle change needed";
  EXPECT_NEAR(Sound().Props()->Pitch(), 1.36f, 1e-5f);
  Frames(3);
  EXPECT_NEAR(Sound().Props()->Volume(), 0.36f, 1e-5f);
  EXPECT_GT(Rms(platform::AudioDevice::RenderSamples(4410)), 0.001f) << "the hum is heard";

  // The menu, then a new flight: the drone is at rest with the throttle down, and silent.
  Main().OpenMainMenu();
  Frames(1);
  StartFreeFlight();
  EXPECT_TRUE(Sound().Props()->IsPlaying());
  EXPECT_FLOAT_EQ(Sound().Props()->Volume(), 0.0f);
  EXPECT_FLOAT_EQ(Sound().Props()->Pitch(), 1.0f);
}

}  // namespace
