// Makes the game's sounds, place previews (each drawn from its place file) and desktop icon at
// build time.
//
//   make_assets <output folder> [place name...]
//
// Writes Audio/quad_loop.wav, Audio/tap.wav, Audio/background_music.wav, PlaceScreen/Plug.png,
// PlaceScreen/<place>.png for every place named, and the icon in the desktop's sizes as
// icons/hicolor/<N>x<N>/apps/dronesim.png. Everything is computed, with no random
// seed from outside, so two builds give the same bytes.

#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/place_preview.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSampleRate = 44100;
constexpr double kTau = 2 * std::numbers::pi;

// ---------------------------------------------------------------------------------------------
// Sound helpers

using Signal = std::vector<float>;

double Sine(double hertz, double seconds, double phase = 0) {
  return std::sin(kTau * hertz * seconds + phase);
}

double MidiToHertz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// 0 to 1 along a half cosine: a fade with no corner at either end.
double SmoothRamp(double x) {
  x = std::clamp(x, 0.0, 1.0);
  return 0.5 - 0.5 * std::cos(std::numbers::pi * x);
}

void ScaleToPeak(Signal& signal, float peak) {
  float loudest = 0;
  for (float s : signal) loudest = std::max(loudest, std::abs(s));
  if (loudest == 0) return;
  for (float& s : signal) s *= peak / loudest;
}

// Adds a note into a looping signal: whatever runs past the end comes back at the start, so
// notes held over the seam continue without a cut.
void AddLooped(Signal& loop, double startSeconds, double lengthSeconds,
               const std::function<double(double)>& voice) {
  const auto start = static_cast<std::int64_t>(std::lround(startSeconds * kSampleRate));
  const auto length = static_cast<std::int64_t>(std::lround(lengthSeconds * kSampleRate));
  const auto size = static_cast<std::int64_t>(loop.size());
  for (std::int64_t i = 0; i < length; ++i) {
    loop[static_cast<std::size_t>((start + i) % size)] +=
        static_cast<float>(voice(static_cast<double>(i) / kSampleRate));
  }
}

bool WriteWav(const fs::path& file, const Signal& signal) {
  std::vector<std::int16_t> pcm(signal.size());
  std::transform(signal.begin(), signal.end(), pcm.begin(), [](float s) {
    return static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
  });
  const auto dataBytes = static_cast<std::uint32_t>(pcm.size() * sizeof(std::int16_t));
  std::ofstream out(file, std::ios::binary);
  auto u32 = [&](std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    out.write(reinterpret_cast<const char*>(b), 4);
  };
  auto u16 = [&](std::uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    out.write(reinterpret_cast<const char*>(b), 2);
  };
  out.write("RIFF", 4);
  u32(36 + dataBytes);
  out.write("WAVEfmt ", 8);
  u32(16);                      // format chunk size
  u16(1);                       // integer PCM
  u16(1);                       // mono
  u32(kSampleRate);
  u32(kSampleRate * 2);         // bytes per second
  u16(2);                       // bytes per frame
  u16(16);                      // bits per sample
  out.write("data", 4);
  u32(dataBytes);
  for (std::int16_t s : pcm) u16(static_cast<std::uint16_t>(s));
  return static_cast<bool>(out);
}

// ---------------------------------------------------------------------------------------------
// Sounds

// The motor hum: two rotors a few hertz apart (the slow beat of a real quad) with their
// harmonics and a light flutter. Every frequency is a whole number of hertz and the loop lasts
// exactly one second, so each component ends where it began and the seam cannot click.
Signal MotorHum() {
  struct Partial {
    double hertz, level, phase;
  };
  const std::array<Partial, 7> partials = {{
      {180, 0.50, 0.0},
      {360, 0.24, 1.1},
      {540, 0.13, 2.3},
      {720, 0.07, 0.7},
      {183, 0.12, 0.4},  // the second rotor
      {366, 0.05, 2.9},
      {1440, 0.02, 1.9},  // a faint blade whine
  }};
  constexpr double kFlutterHertz = 6;
  Signal hum(kSampleRate);
  for (std::size_t i = 0; i < hum.size(); ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    double s = 0;
    for (const Partial& p : partials) s += p.level * Sine(p.hertz, t, p.phase);
    hum[i] = static_cast<float>(s * (1 + 0.08 * Sine(kFlutterHertz, t)));
  }
  ScaleToPeak(hum, 0.6f);
  return hum;
}

// A soft button click: a short woody tone that dies away within a few milliseconds.
Signal Tap() {
  constexpr double kSeconds = 0.040;
  Signal tap(static_cast<std::size_t>(kSeconds * kSampleRate));
  std::uint32_t noise = 12345;  // a tiny fixed noise burst gives the click its edge
  for (std::size_t i = 0; i < tap.size(); ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    noise = noise * 1664525u + 1013904223u;
    const double grain = (static_cast<double>(noise >> 8) / (1 << 24)) * 2 - 1;
    const double attack = 1 - std::exp(-t / 0.0006);
    const double decay = std::exp(-t / 0.006);
    const double tail = 1 - SmoothRamp((t - (kSeconds - 0.008)) / 0.008);  // lands on zero
    const double tone = 0.7 * Sine(950, t) + 0.25 * Sine(2150, t, 0.5) + 0.3 * grain * std::exp(-t / 0.0015);
    tap[i] = static_cast<float>(tone * attack * decay * tail);
  }
  ScaleToPeak(tap, 0.45f);
  return tap;
}

// The menu music: four bars at 60 beats a minute over Cmaj7, Am7, Fmaj7, G6, with slow pads, a
// soft bass and an eighth-note arpeggio with a quiet echo. Notes are added into a circular
// buffer, so the pads of the last bar fade out over the start of the first and the loop is
// seamless.
Signal MenuMusic() {
  constexpr double kBarSeconds = 4;
  struct Chord {
    std::array<int, 4> pad;        // MIDI notes around the third octave
    int bass;
    std::array<int, 4> arpeggio;  // chord tones an octave or two up
  };
  const std::array<Chord, 4> chords = {{
      {{48, 55, 59, 64}, 36, {72, 76, 79, 83}},  // Cmaj7
      {{45, 52, 55, 60}, 33, {69, 72, 76, 79}},  // Am7
      {{41, 48, 52, 57}, 29, {65, 69, 72, 76}},  // Fmaj7
      {{43, 50, 59, 64}, 31, {67, 71, 74, 76}},  // G6
  }};
  const std::array<int, 8> pattern = {0, 1, 2, 3, 1, 2, 3, 2};

  Signal music(static_cast<std::size_t>(chords.size() * kBarSeconds * kSampleRate));

  // A pad note: two copies a few cents apart give a gentle chorus; slow swell and release.
  constexpr double kPadAttack = 1.2, kPadRelease = 1.6;
  auto pad = [&](double hertz, double level) {
    return [=](double t) {
      double envelope = SmoothRamp(t / kPadAttack);
      if (t > kBarSeconds) envelope *= 1 - SmoothRamp((t - kBarSeconds) / kPadRelease);
      double s = 0;
      for (double detune : {0.9975, 1.0025}) {
        const double f = hertz * detune;
        s += Sine(f, t) + 0.35 * Sine(2 * f, t) + 0.12 * Sine(3 * f, t);
      }
      return level * envelope * s;
    };
  };
  // A plucked note: quick attack, long exponential decay.
  constexpr double kPluckSeconds = 1.6;
  auto pluck = [&](double hertz, double level) {
    return [=](double t) {
      const double envelope = (1 - std::exp(-t / 0.008)) * std::exp(-t / 0.35) *
                              (1 - SmoothRamp((t - (kPluckSeconds - 0.2)) / 0.2));
      return level * envelope * (Sine(hertz, t) + 0.25 * Sine(2 * hertz, t) + 0.08 * Sine(3 * hertz, t));
    };
  };

  for (std::size_t bar = 0; bar < chords.size(); ++bar) {
    const Chord& chord = chords[bar];
    const double barStart = static_cast<double>(bar) * kBarSeconds;
    for (int note : chord.pad) AddLooped(music, barStart, kBarSeconds + kPadRelease, pad(MidiToHertz(note), 0.05));
    AddLooped(music, barStart, kBarSeconds + kPadRelease, pad(MidiToHertz(chord.bass), 0.03));
    for (std::size_t step = 0; step < pattern.size(); ++step) {
      const double hertz = MidiToHertz(chord.arpeggio[static_cast<std::size_t>(pattern[step])]);
      const double start = barStart + static_cast<double>(step) * kBarSeconds / pattern.size();
      AddLooped(music, start, kPluckSeconds, pluck(hertz, 0.12));
      AddLooped(music, start + 0.75, kPluckSeconds, pluck(hertz, 0.04));  // echo
    }
  }
  ScaleToPeak(music, 0.4f);
  return music;
}

// ---------------------------------------------------------------------------------------------
// Pictures

constexpr int kPreviewWidth = 512;
constexpr int kPreviewHeight = 288;

struct Colour {
  double r, g, b;
};

Colour Mix(Colour a, Colour b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Colour Hex(std::uint32_t rgb) {
  return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0};
}

// A colour with its coverage (0 transparent, 1 opaque).
struct Paint {
  Colour colour;
  double alpha;
};

// Draws a picture of width x height pixels from a paint function of the pixel position (u right,
// v down, both 0 to 1), averaging samples x samples points per pixel to smooth the edges.
bool WritePicture(const fs::path& file, int width, int height, int samples,
                  const std::function<Paint(double u, double v)>& shade) {
  std::vector<unsigned char> rgba(static_cast<std::size_t>(width * height * 4));
  const double share = 1.0 / (samples * samples);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Colours are summed weighted by their coverage, so a soft edge takes no dark fringe.
      Colour sum{0, 0, 0};
      double alpha = 0;
      for (int sy = 0; sy < samples; ++sy) {
        for (int sx = 0; sx < samples; ++sx) {
          const Paint p = shade((x + (sx + 0.5) / samples) / width, (y + (sy + 0.5) / samples) / height);
          sum = {sum.r + p.colour.r * p.alpha * share, sum.g + p.colour.g * p.alpha * share,
                 sum.b + p.colour.b * p.alpha * share};
          alpha += p.alpha * share;
        }
      }
      if (alpha > 0) sum = {sum.r / alpha, sum.g / alpha, sum.b / alpha};
      unsigned char* p = &rgba[static_cast<std::size_t>((y * width + x) * 4)];
      p[0] = static_cast<unsigned char>(std::lround(std::clamp(sum.r, 0.0, 1.0) * 255));
      p[1] = static_cast<unsigned char>(std::lround(std::clamp(sum.g, 0.0, 1.0) * 255));
      p[2] = static_cast<unsigned char>(std::lround(std::clamp(sum.b, 0.0, 1.0) * 255));
      p[3] = static_cast<unsigned char>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255));
    }
  }
  return stbi_write_png(file.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

// A preview card: opaque, 2 x 2 samples a pixel.
bool WritePreview(const fs::path& file, const std::function<Colour(double u, double v)>& shade) {
  return WritePicture(file, kPreviewWidth, kPreviewHeight, 2, [&](double u, double v) { return Paint{shade(u, v), 1}; });
}

// The card for a place that is not ready yet: dark grey, faint diagonal stripes, and three dots
// in a rounded frame.
Colour PlugCard(double u, double v) {
  const double x = u * kPreviewWidth, y = v * kPreviewHeight;
  const bool stripe = std::fmod(x + y, 48.0) < 24.0;
  Colour c = stripe ? Hex(0x2b2b2b) : Hex(0x262626);
  // Rounded frame in the middle.
  const double halfW = 120, halfH = 52, radius = 18;
  const double dx = std::max(std::abs(x - kPreviewWidth / 2.0) - (halfW - radius), 0.0);
  const double dy = std::max(std::abs(y - kPreviewHeight / 2.0) - (halfH - radius), 0.0);
  const double edge = std::hypot(dx, dy) - radius;
  if (edge < 0) c = Hex(0x303030);
  if (std::abs(edge) < 2) c = Hex(0x5a5a5a);
  for (int i = -1; i <= 1; ++i) {
    if (std::hypot(x - (kPreviewWidth / 2.0 + i * 40), y - kPreviewHeight / 2.0) < 10) c = Hex(0x8a8a8a);
  }
  return c;
}

// The desktop icon: a rounded tile of evening sky over a meadow, an orange race gate, and the
// drone seen from above in front of it (four rotors on an X frame). Drawn in the unit square,
// so every size is the same picture.
Paint Icon(double u, double v) {
  // The rounded tile, with a margin as the desktop's icon guidelines ask.
  const double margin = 0.06, radius = 0.18;
  const double qx = std::max(std::abs(u - 0.5) - (0.5 - margin - radius), 0.0);
  const double qy = std::max(std::abs(v - 0.5) - (0.5 - margin - radius), 0.0);
  if (std::hypot(qx, qy) > radius) return {Hex(0x000000), 0};
  Colour c = v < 0.66 ? Mix(Hex(0x2f6fc0), Hex(0xbfe0f5), v / 0.66) : Mix(Hex(0x6a9f45), Hex(0x3f7a2a), (v - 0.66) / 0.28);
  // The gate: two posts and a top bar standing on the horizon.
  const double left = 0.24, right = 0.76, top = 0.22, base = 0.70, bar = 0.075;
  const bool inGate = u > left && u < right && v > top && v < base;
  if (inGate && (u < left + bar || u > right - bar || v < top + bar)) c = Mix(Hex(0xf28c28), Hex(0xb05a10), (v - top) / (base - top));
  // The drone: an X of two arms, a body and four rotor discs.
  const double cx = 0.5, cy = 0.56, arm = 0.17;
  auto nearSegment = [&](double ax, double ay, double bx, double by, double width) {
    const double dx = bx - ax, dy = by - ay;
    const double t = std::clamp(((u - ax) * dx + (v - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(u - (ax + t * dx), v - (ay + t * dy)) < width;
  };
  const Colour frame = Hex(0x1d232b);
  if (nearSegment(cx - arm, cy - arm, cx + arm, cy + arm, 0.022) || nearSegment(cx - arm, cy + arm, cx + arm, cy - arm, 0.022)) {
    c = frame;
  }
  for (double sx : {-1.0, 1.0}) {
    for (double sy : {-1.0, 1.0}) {
      const double d = std::hypot(u - (cx + sx * arm), v - (cy + sy * arm));
      if (d < 0.085) c = Mix(c, Hex(0xe8eef2), 0.55);
      if (std::abs(d - 0.085) < 0.008 || d < 0.02) c = frame;
    }
  }
  if (std::hypot((u - cx) / 1.0, (v - cy) / 1.3) < 0.05) c = Hex(0xe23c3c);
  return {c, 1};
}

bool ValidPlaceName(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '-';
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_assets <output folder> [place file...]\n");
    return 2;
  }
  const fs::path out = argv[1];
  std::error_code error;
  fs::create_directories(out / "Audio", error);
  fs::create_directories(out / "PlaceScreen", error);

  bool ok = WriteWav(out / "Audio/quad_loop.wav", MotorHum());
  ok = WriteWav(out / "Audio/tap.wav", Tap()) && ok;
  ok = WriteWav(out / "Audio/background_music.wav", MenuMusic()) && ok;
  ok = WritePreview(out / "PlaceScreen/Plug.png", PlugCard) && ok;
  // The sizes of the desktop's icon theme that menus and launchers ask for.
  for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
    const fs::path folder = out / "icons/hicolor" / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
    fs::create_directories(folder, error);
    // Small icons need more samples a pixel to keep the rotors round.
    ok = WritePicture(folder / "dronesim.png", size, size, size < 64 ? 8 : 3, Icon) && ok;
  }
  // Each place's preview, drawn from its place file.
  for (int i = 2; i < argc; ++i) {
    const fs::path file = argv[i];
    std::ifstream in(file);
    const nlohmann::json place = nlohmann::json::parse(in, nullptr, false);
    if (!in || place.is_discarded() || !place.is_object()) {
      std::fprintf(stderr, "make_assets: %s is not a place file\n", file.c_str());
      return 2;
    }
    const std::string name = place.value("name", "");
    if (!ValidPlaceName(name)) {
      std::fprintf(stderr, "make_assets: %s: place name '%s' is not a plain name\n", file.c_str(), name.c_str());
      return 2;
    }
    const auto view = preview::PlaceView(place, static_cast<double>(kPreviewWidth) / kPreviewHeight);
    ok = WritePreview(out / "PlaceScreen" / (name + ".png"), [&view](double u, double v) {
      const preview::Rgb c = view(u, v);
      return Colour{c.r, c.g, c.b};
    }) && ok;
  }
  if (!ok) {
    std::fprintf(stderr, "make_assets: could not write every file into %s\n", out.c_str());
    return 1;
  }
  return 0;
}
