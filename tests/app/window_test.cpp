/*
 * Checks how the window picks its multisampling and what size it reports when a fullscreen request
 * is not carried out. The choice is tested first as plain functions of a renderer name and the
 * options, then through whole runs of the game whose exit status and log are read. The fullscreen
 * test needs an X server without a window manager, so it starts one and runs this test binary
 * again as a client of it. An environment variable tells that second run to do the window's part,
 * and its exit status carries the result back to the first.
 */
#include "app/window.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/screen.h"
#include "support/run_game.h"
#include "support/temp_folder.h"

namespace {

using AntiAliasing = app::Window::AntiAliasing;

TEST(WindowAntiAliasing, OnlyMesasSoftwareRasterisersCountAsSoftware) {
  struct Case {
    const char* renderer;
    bool software;
  };
  // The Radeon name contains "LLVM" as the llvmpipe one does, and the Intel name contains "Mesa",
  // so neither word alone may decide. An empty or null name counts as hardware.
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

TEST(WindowAntiAliasing, AutoSkipsMultisamplingOnSoftwareAndTheOptionForcesEitherWay) {
  struct Case {
    AntiAliasing mode;
    int msaaSamples;
    bool software;
    int samples;
  };
  // With 4 samples asked for, Auto gives 0 on software and 4 on hardware, while On gives 4 even on
  // software. On does not invent a count: with 0 asked for, it stays 0.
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
  // The empty option stands for the default, which must act as auto does.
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
    EXPECT_NE(run.output.find("llvmpipe"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(c.log), std::string::npos) << c.option << "\n" << run.output;
  }
  // A value outside the set ends the run with status 2 and a message listing the accepted ones.
  const testsupport::GameRun bad = testsupport::RunGame("--anti-aliasing sometimes");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.output.find("--anti-aliasing: sometimes not in {auto,on,off}"), std::string::npos) << bad.output;
}

// The child's part, on the bare X server its parent started: an 800 x 600 window asked to go
// fullscreen stays 800 x 600 (no window manager carries the request out), and the game's screen
// follows it rather than the desktop's size that SDL reports.
void FullscreenWithoutAWindowManager() {
  app::Window::Options options;
  options.width = 800;
  options.height = 600;
  options.vsync = false;
  std::unique_ptr<app::Window> window = app::Window::Create(options);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(platform::Screen::Width(), 800);
  EXPECT_EQ(platform::Screen::Height(), 600);
  window->ToggleFullscreen();
  // The X server answers asynchronously, so events are pumped for about half a second (25 times 20
  // ms) to let a late resize show up before the sizes are checked.
  for (int i = 0; i < 25; ++i) {
    window->PollEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(platform::Screen::Width(), 800) << "the layout of a window that did not change";
  EXPECT_EQ(platform::Screen::Height(), 600);
  EXPECT_EQ(window->Width(), 800);
  EXPECT_EQ(window->Height(), 600);
}

// Returns the child's pid, or -1 if the fork failed; the caller has to stop and reap the child.
// The argument pointers borrow from the command's strings, which live until exec replaces the
// process. If exec fails, _exit ends the copy with 127 without running the test program's exit
// handlers.
pid_t Spawn(const std::vector<std::string>& command) {
  const pid_t child = fork();
  if (child != 0) return child;
  const int quiet = open("/dev/null", O_WRONLY);
  dup2(quiet, STDOUT_FILENO);
  dup2(quiet, STDERR_FILENO);
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

TEST(WindowOnABareXServer, F11WithoutAWindowManagerKeepsTheLayoutAtTheWindowsRealSize) {
  // Must come before the server is started, or the second run would start a server and a child of
  // its own.
  if (std::getenv("DRONESIM_BARE_X_CHILD")) {
    FullscreenWithoutAWindowManager();
    return;
  }
  if (!std::filesystem::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "no Xvfb to stand in for a bare X server";
  // A display of its own, on a local socket only.
  int display = 300 + static_cast<int>(getpid() % 600);
  // Formatted, not added up: g++ 12's optimiser warns of a false overlap in ":" + to_string(n).
  while (std::filesystem::exists(fmt::format("/tmp/.X{}-lock", display))) ++display;
  // The search begins between 300 and 899: pid 12345 gives 300 + 345, display 645, or the next
  // number without a lock file.
  const std::string name = fmt::format(":{}", display);
  const pid_t server = Spawn({"Xvfb", name, "-screen", "0", "1600x900x24", "-nolisten", "tcp"});
  ASSERT_GT(server, 0);
  const std::filesystem::path socket = fmt::format("/tmp/.X11-unix/X{}", display);
  // Waits up to 5 seconds (100 times 50 ms) for the socket, since a client started earlier could
  // not connect.
  for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (std::filesystem::exists(socket)) {
    const pid_t child = fork();
    if (child == 0) {
      setenv("DRONESIM_BARE_X_CHILD", "1", 1);
      setenv("DISPLAY", name.c_str(), 1);
      setenv("SDL_VIDEODRIVER", "x11", 1);
      // The software driver's buffers outlive the context, which a sanitized build's leak
      // checker would report.
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      // The filter is built from the running test's own names, so the second run executes just
      // this test and renaming it needs no change here.
      const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
      const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
      execl("/proc/self/exe", "dronesim_tests", filter.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    // These are EXPECTs, not ASSERTs, because a failure must still reach the lines that stop the
    // server. A child killed by a signal fails too, as WIFEXITED is then false.
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the window's test failed on " << name;
  } else {
    ADD_FAILURE() << "Xvfb " << name << " did not start";
  }
  // Reached whether or not the socket appeared. A server that has already exited keeps its pid
  // until waitpid, so the signal cannot hit another process.
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
}

}  // namespace
