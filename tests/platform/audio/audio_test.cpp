#include <AL/al.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/audio/audio_device.h"
#include "platform/audio/audio_mixer.h"
#include "platform/core/log.h"
#include "platform/scene/scene.h"
#include "platform/audio/sound_source.h"

namespace platform {
namespace {

constexpr int kRate = 48000;

// A sine clip made in memory, mono 16-bit.
std::shared_ptr<const SoundClip> SineClip(double hertz, double seconds, double amplitude = 0.4) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * kRate));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double s = amplitude * std::sin(2 * std::numbers::pi * hertz * static_cast<double>(i) / kRate);
    samples[i] = static_cast<std::int16_t>(std::lround(s * 32767));
  }
  return std::make_shared<const SoundClip>(std::move(samples), 1, kRate, "sine");
}

double Rms(const std::vector<float>& samples) {
  double sum = 0;
  for (float s : samples) sum += static_cast<double>(s) * s;
  return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// Frequency from the first to the last rising zero crossing, placed between samples.
double Frequency(const std::vector<float>& samples) {
  double first = -1, last = -1;
  int crossings = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      const double at = static_cast<double>(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  return crossings < 2 ? 0 : (crossings - 1) * kRate / (last - first);
}

// RMS of a sine of this amplitude (1.0 is full scale).
double SineRms(double amplitude) { return amplitude / std::numbers::sqrt2; }

// A loopback device, a scene, and sources made in it. Rendering is what moves time for the
// device, so the tests below see exactly the samples a player would hear.
class AudioLoopbackTest : public testing::Test {
 protected:
  void SetUp() override {
    AudioMixer::Reset();
    ASSERT_TRUE(AudioDevice::OpenLoopback(kRate));
    ASSERT_EQ(AudioDevice::SampleRate(), kRate);
  }
  void TearDown() override {
    AudioDevice::Close();
    AudioMixer::Reset();
  }

  SoundSource& MakeSource(std::shared_ptr<const SoundClip> clip, bool loop = true) {
    SoundSource& source = scene.Create("speaker").Add<SoundSource>();
    source.SetClip(std::move(clip));
    source.SetLoop(loop);
    return source;
  }

  // Mixes `seconds` of output after letting gain and state changes settle for a few
  // milliseconds (OpenAL fades gain changes in to avoid clicks).
  static std::vector<float> Listen(double seconds) {
    AudioDevice::RenderSamples(kRate / 100);
    return AudioDevice::RenderSamples(static_cast<int>(seconds * kRate));
  }

  Scene scene{std::make_unique<FixedFrameClock>()};
};

TEST_F(AudioLoopbackTest, OutputLevelIsVolumeTimesMasterGain) {
  struct Case {
    float masterDb, volume, gain;
  };
  const Case cases[] = {
      {0, 1, 1},        {0, 0.25f, 0.25f},       {-6.0206f, 1, 0.5f}, {-20, 0.5f, 0.05f},
      {-80, 1, 1e-4f},  {6.0206f, 1, 2.0f},  // above 0 dB is not capped at unity
      {0, 0, 0},
  };
  SoundSource& source = MakeSource(SineClip(500, 0.2));
  source.Play();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "master " << c.masterDb << " dB, volume " << c.volume);
    // The master level last, while playing: the source must pick it up at once.
    source.SetVolume(c.volume);
    AudioMixer::SetFloat(AudioMixer::kMaster, c.masterDb);
    EXPECT_NEAR(source.EffectiveGain(), c.gain, c.gain * 1e-3);
    const double rms = Rms(Listen(0.1));
    EXPECT_NEAR(rms, SineRms(0.4) * c.gain, SineRms(0.4) * c.gain * 0.03 + 1e-7);
  }
  EXPECT_TRUE(source.IsPlaying());
}

TEST_F(AudioLoopbackTest, PitchScalesTheFrequency) {
  SoundSource& source = MakeSource(SineClip(440, 0.5));
  source.Play();
  for (float pitch : {1.0f, 1.25f, 0.5f, 2.0f}) {
    SCOPED_TRACE(testing::Message() << "pitch " << pitch);
    source.SetPitch(pitch);
    EXPECT_NEAR(Frequency(Listen(0.25)), 440.0 * pitch, 440.0 * pitch * 0.005);
  }
}

TEST_F(AudioLoopbackTest, PauseSilencesAndPlayResumesWhereItWas) {
  SoundSource& source = MakeSource(SineClip(300, 1.0), false);
  source.Play();
  EXPECT_NEAR(Rms(Listen(0.2)), SineRms(0.4), 0.01);

  source.Pause();
  EXPECT_FALSE(source.IsPlaying());
  EXPECT_TRUE(source.IsPaused());
  const double pausedAt = source.PlaybackSeconds();
  EXPECT_GT(pausedAt, 0.2);
  EXPECT_LT(Rms(Listen(0.2)), 1e-5);
  EXPECT_DOUBLE_EQ(source.PlaybackSeconds(), pausedAt) << "a paused source does not advance";

  source.Play();
  EXPECT_TRUE(source.IsPlaying());
  EXPECT_NEAR(Rms(Listen(0.1)), SineRms(0.4), 0.01);
  EXPECT_NEAR(source.PlaybackSeconds(), pausedAt + 0.11, 0.01) << "resumed, not restarted";

  source.Stop();
  EXPECT_FALSE(source.IsPlaying());
  EXPECT_LT(Rms(Listen(0.1)), 1e-5);
}

TEST_F(AudioLoopbackTest, LoopKeepsPlayingPastTheClipAndOneShotEnds) {
  for (bool loop : {true, false}) {
    SCOPED_TRACE(loop ? "loop" : "one shot");
    SoundSource& source = MakeSource(SineClip(400, 0.1), loop);
    source.Play();
    AudioDevice::RenderSamples(static_cast<int>(0.3 * kRate));  // three clip lengths
    const double tail = Rms(AudioDevice::RenderSamples(kRate / 20));
    if (loop) {
      EXPECT_NEAR(tail, SineRms(0.4), 0.01);
    } else {
      EXPECT_LT(tail, 1e-5);
    }
    EXPECT_EQ(source.IsPlaying(), loop);
    source.Stop();
  }
}

TEST_F(AudioLoopbackTest, PlayOnStartPlaysWhileShownOnly) {
  SoundSource& hum = MakeSource(SineClip(200, 0.2));
  hum.SetPlayOnStart(true);
  SoundSource& quiet = MakeSource(SineClip(200, 0.2));
  EXPECT_FALSE(hum.IsPlaying()) << "not before the component starts";

  scene.RunFrame();
  EXPECT_TRUE(hum.IsPlaying());
  EXPECT_FALSE(quiet.IsPlaying());
  EXPECT_NEAR(Rms(Listen(0.1)), SineRms(0.4), 0.01);

  hum.Object().SetShown(false);
  EXPECT_FALSE(hum.IsPlaying());
  EXPECT_LT(Rms(Listen(0.1)), 1e-5);

  hum.Object().SetShown(true);
  EXPECT_TRUE(hum.IsPlaying());
  EXPECT_NEAR(Rms(Listen(0.1)), SineRms(0.4), 0.01);
}

// A source outlives devices: its state carries over a close and a reopen, and the sound comes
// back on the new device from where the silent playback got to.
TEST_F(AudioLoopbackTest, SourceKeepsPlayingAcrossADeviceChange) {
  SoundSource& source = MakeSource(SineClip(250, 2.0), false);
  source.SetVolume(0.5f);
  source.SetPitch(1.25f);
  source.Play();
  Listen(0.3);

  AudioDevice::Close();
  EXPECT_TRUE(source.IsPlaying());
  const double position = source.PlaybackSeconds();
  EXPECT_NEAR(position, (0.3 + 0.01) * 1.25, 0.02);

  ASSERT_TRUE(AudioDevice::OpenLoopback(kRate));
  EXPECT_TRUE(source.IsPlaying());
  const std::vector<float> samples = Listen(0.2);
  EXPECT_NEAR(Rms(samples), SineRms(0.4) * 0.5, 0.01);
  EXPECT_NEAR(Frequency(samples), 250 * 1.25, 2);
  EXPECT_GT(source.PlaybackSeconds(), position + 0.2) << "continued, not restarted";
}

// The device keeps a copy of each clip; it must go with the clip, also when a source that
// still had the clip attached is the one letting go of it.
TEST_F(AudioLoopbackTest, ClipBufferIsFreedWithTheClip) {
  auto first = SineClip(300, 0.1);
  SoundSource& source = MakeSource(first);
  source.Play();
  Listen(0.05);
  const ALuint buffer = AudioDevice::BufferFor(*first);
  ASSERT_NE(buffer, 0u);
  EXPECT_EQ(AudioDevice::BufferFor(*first), buffer) << "made once per clip";

  first.reset();  // the source is now the only owner
  source.SetClip(nullptr);  // no new clip yet: OpenAL would hand the freed name out again
  EXPECT_FALSE(alIsBuffer(buffer));
  source.SetClip(SineClip(600, 0.1));
  source.Play();
  EXPECT_NEAR(Frequency(Listen(0.05)), 600, 6);
}

// No sound card: the device cannot open, the log says so once, and sources behave as before.
class AudioSilentTest : public testing::Test {
 protected:
  void SetUp() override {
    AudioMixer::Reset();
    AudioDevice::Close();
  }
  void TearDown() override { AudioMixer::Reset(); }

  static int SilentLines(const LogCapture& log) {
    const auto lines = log.Lines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const LogLine& line) {
      return line.level == LogLevel::Warning && line.text == "no sound device: running silent";
    }));
  }

  SoundSource& MakeSource(double clipSeconds, bool loop) {
    SoundSource& source = scene.Create("speaker").Add<SoundSource>();
    source.SetClip(SineClip(440, clipSeconds));
    source.SetLoop(loop);
    return source;
  }

  Scene scene{std::make_unique<FixedFrameClock>(0.02)};
};

TEST_F(AudioSilentTest, SaysSoOnceUntilADeviceOpens) {
  // Earlier tests in this process may have gone silent already; a device that opens resets that.
  ASSERT_TRUE(AudioDevice::OpenLoopback(kRate));
  AudioDevice::Close();
  LogCapture log;
  EXPECT_FALSE(AudioDevice::Open("no such output device"));
  EXPECT_FALSE(AudioDevice::Open("no such output device"));
  EXPECT_FALSE(AudioDevice::IsOpen());
  EXPECT_EQ(SilentLines(log), 1);

  SoundSource& source = MakeSource(1.0, false);
  source.Play();
  EXPECT_EQ(SilentLines(log), 1) << "playing silently is not news";
  EXPECT_TRUE(AudioDevice::RenderSamples(100).empty());

  // Going silent again after a device worked is worth another line.
  ASSERT_TRUE(AudioDevice::OpenLoopback(kRate));
  AudioDevice::Close();
  EXPECT_FALSE(AudioDevice::Open("no such output device"));
  EXPECT_EQ(SilentLines(log), 2);
}

TEST_F(AudioSilentTest, SourceStateWorksWithoutDevice) {
  EXPECT_FALSE(AudioDevice::Open("no such output device"));
  SoundSource& source = MakeSource(1.0, true);
  AudioMixer::SetFloat(AudioMixer::kMaster, -20);
  source.SetVolume(0.25f);
  source.SetPitch(1.25f);
  EXPECT_FLOAT_EQ(source.Volume(), 0.25f);
  EXPECT_FLOAT_EQ(source.Pitch(), 1.25f);
  EXPECT_NEAR(source.EffectiveGain(), 0.025f, 1e-6);

  // Out-of-range values are clamped; NaN leaves the value alone.
  source.SetVolume(3);
  EXPECT_FLOAT_EQ(source.Volume(), 1);
  source.SetVolume(std::nanf(""));
  EXPECT_FLOAT_EQ(source.Volume(), 1);
  source.SetPitch(0);
  EXPECT_FLOAT_EQ(source.Pitch(), SoundSource::kMinPitch);
  AudioMixer::SetFloat(AudioMixer::kMaster, std::nanf(""));
  EXPECT_FLOAT_EQ(AudioMixer::GetFloat(AudioMixer::kMaster), -20);

  EXPECT_FALSE(source.IsPlaying());
  source.Play();
  EXPECT_TRUE(source.IsPlaying());
  source.Pause();
  EXPECT_FALSE(source.IsPlaying());
  EXPECT_TRUE(source.IsPaused());
  source.Play();
  EXPECT_TRUE(source.IsPlaying());
  source.Stop();
  EXPECT_FALSE(source.IsPlaying());
  EXPECT_FALSE(source.IsPaused());
}

// Silent playback follows the clip by the frames' real time, so game logic waiting for a
// one-shot sound to end sees the same as with a device.
TEST_F(AudioSilentTest, OneShotEndsAfterItsLengthAtItsPitch) {
  struct Case {
    double clipSeconds;
    float pitch;
    bool loop;
    int frames;  // of 0.02 s
    bool playing;
  };
  const Case cases[] = {
      {0.1, 1, false, 4, true},    // 0.08 s in
      {0.1, 1, false, 6, false},   // 0.12 s: over
      {0.1, 2, false, 3, false},   // 0.06 s at double speed is 0.12 s of clip
      {0.1, 0.5f, false, 8, true},  // 0.16 s at half speed is 0.08 s of clip
      {0.1, 1, true, 50, true},    // a loop goes on
  };
  EXPECT_FALSE(AudioDevice::Open("no such output device"));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.clipSeconds << " s clip, pitch " << c.pitch << ", "
                                    << c.frames << " frames" << (c.loop ? ", loop" : ""));
    SoundSource& source = MakeSource(c.clipSeconds, c.loop);
    source.SetPitch(c.pitch);
    source.Play();
    scene.RunFrames(c.frames);
    EXPECT_EQ(source.IsPlaying(), c.playing);
    if (c.playing) {
      EXPECT_LT(source.PlaybackSeconds(), c.clipSeconds);
    }
    scene.Destroy(source.Object());
    scene.FlushDestroys();
  }
}

TEST(AudioMixer, LevelsAreNamedDecibels) {
  AudioMixer::Reset();
  EXPECT_FLOAT_EQ(AudioMixer::GetFloat(AudioMixer::kMaster), 0);
  EXPECT_FLOAT_EQ(AudioMixer::MasterGain(), 1);
  EXPECT_FLOAT_EQ(AudioMixer::GetFloat("Music", -3), -3) << "unset level reads the fallback";
  AudioMixer::SetFloat(AudioMixer::kMaster, -20);
  EXPECT_FLOAT_EQ(AudioMixer::GetFloat(AudioMixer::kMaster), -20);
  EXPECT_NEAR(AudioMixer::MasterGain(), 0.1f, 1e-6);
  EXPECT_FLOAT_EQ(AudioMixer::GroupGain(AudioMixer::Group::Music), 1);
  EXPECT_STREQ(AudioMixer::GroupName(AudioMixer::Group::Effects), "Effects");
  EXPECT_STREQ(AudioMixer::GroupName(AudioMixer::Group::Music), "Music");
  AudioMixer::Reset();
  EXPECT_FLOAT_EQ(AudioMixer::GetFloat(AudioMixer::kMaster), 0);
}

TEST(SoundClip, RefusesMalformedSamples) {
  EXPECT_THROW(SoundClip({1, 2, 3}, 2, kRate), std::invalid_argument);
  EXPECT_THROW(SoundClip({1, 2}, 3, kRate), std::invalid_argument);
  EXPECT_THROW(SoundClip({1, 2}, 1, 0), std::invalid_argument);
  const SoundClip stereo({1, 2, 3, 4}, 2, 8000);
  EXPECT_EQ(stereo.FrameCount(), 2u);
  EXPECT_DOUBLE_EQ(stereo.DurationSeconds(), 2.0 / 8000);
}

}  // namespace
}  // namespace platform
