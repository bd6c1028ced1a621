/*
 * Checks how many samples per pixel the game draws with, from the parts up to the whole program.
 * Two tables first cover the plain decisions: whether a renderer name means software, and what
 * count follows from the options and that answer. The last test then runs the game itself and
 * reads the outcome from its exit status and its log.
 */
#include "app/window.h"

#include <gtest/gtest.h>

#include <string>

#include "support/run_game.h"
#include "support/temp_folder.h"

namespace {

using AntiAliasing = app::Window::AntiAliasing;

// The AMD row mentions LLVM and must still be hardware, so matching on that word alone would fail.
// An empty or null name counts as hardware too.
TEST(WindowAntiAliasing, OnlyMesasSoftwareRasterisersCountAsSoftware) {
  struct Case {
    const char* renderer;
    bool software;
  };
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
      {"", false},
      {nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::Window::IsSoftwareRenderer(c.renderer), c.software) << (c.renderer ? c.renderer : "(none)");
  }
}

// On keeps the requested count even on software, yet does not invent one: On with 0 stays 0.
TEST(WindowAntiAliasing, AutoSkipsMultisamplingOnSoftwareAndTheOptionForcesEitherWay) {
  struct Case {
    AntiAliasing mode;
    int msaaSamples;
    bool software;
    int samples;
  };
  const Case cases[] = {
      {AntiAliasing::Auto, 4, true, 0}, {AntiAliasing::Auto, 4, false, 4}, {AntiAliasing::On, 4, true, 4},
      {AntiAliasing::On, 8, false, 8},  {AntiAliasing::Off, 4, false, 0},  {AntiAliasing::On, 0, false, 0},
  };
  for (const Case& c : cases) {
    app::Window::Options options;
    options.antiAliasing = c.mode;
    options.msaaSamples = c.msaaSamples;
    EXPECT_EQ(app::Window::SamplesFor(options, c.software), c.samples)
        << static_cast<int>(c.mode) << " " << c.msaaSamples << " " << c.software;
  }
}

TEST(WindowAntiAliasing, TheGameOnTheSoftwareRendererDrawsWithoutSamplesUnlessToldTo) {
  testsupport::TempFolder data("dronesim-antialiasing");
  struct Case {
    const char* option;
    const char* log;
  };
  const Case cases[] = {
      {"", "0 samples per pixel"},
      {"--anti-aliasing auto", "0 samples per pixel"},
      {"--anti-aliasing on", "4 samples per pixel"},
      {"--anti-aliasing off", "0 samples per pixel"},
  };
  for (const Case& c : cases) {
    // The software driver's multisample buffers outlive the context, which the leak checker of
    // a sanitized build would report.
    const testsupport::GameRun run =
        testsupport::RunGame(std::string("--frames 1 --window-size 64 48 --data-dir ") + data.Path().string() + " " +
                                 c.option,
                             "env SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=0");
    EXPECT_EQ(run.status, 0) << c.option << "\n" << run.output;
    // The expected counts assume the software renderer; on hardware, auto would keep its samples,
    // so this shows which driver the run got.
    EXPECT_NE(run.output.find("llvmpipe"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(c.log), std::string::npos) << c.option << "\n" << run.output;
  }
  const testsupport::GameRun bad = testsupport::RunGame("--anti-aliasing sometimes");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.output.find("--anti-aliasing: sometimes not in {auto,on,off}"), std::string::npos) << bad.output;
}

}  // namespace
