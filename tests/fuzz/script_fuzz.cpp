// Whole short scripts against the real game, built headless on the shipped places with
// in-memory stores, as `dronesim --headless --script -` runs them. A script either runs to its
// end or stops at one bad line with one short message; the game never aborts, and the drone's
// numbers stay finite. Each input is a fresh game; the frames a script may run are capped so
// that an input takes milliseconds (a line asking for more runs what is left of the cap).

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/script_driver.h"
#include "app/script_words.h"
#include "content/game_scene.h"
#include "content/place_loader.h"
#include "flight/quadrocopter.h"
#include "game/main_controller.h"
#include "platform/io/analytics.h"
#include "platform/scene/frame_clock.h"
#include "platform/io/game_controllers.h"
#include "platform/ui/interface_layer.h"
#include "platform/core/local_clock.h"
#include "platform/core/log.h"
#include "platform/io/preferences.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"
#include "platform/core/screen.h"
#include "platform/io/url_opener.h"

namespace {

/// Frames one input may run in all: ten seconds of game.
constexpr long long kFrameBudget = 600;

std::vector<platform::ObjectTemplate>& Places() {
  static std::vector<platform::ObjectTemplate> places;
  return places;
}

[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "script: %s\n", what.c_str());
  std::abort();
}

/// The script with every `frames` and `seconds` line cut to what is left of the budget, as
/// `frames N`; every other line as it is, so line numbers stay.
std::string WithinBudget(std::string_view script) {
  std::string out;
  long long left = kFrameBudget;
  std::size_t from = 0;
  while (from <= script.size()) {
    std::size_t end = script.find('\n', from);
    if (end == std::string_view::npos) end = script.size();
    const std::string_view line = script.substr(from, end - from);
    from = end + 1;
    const app::ScriptWords split = app::ScriptWords::Split(line);
    long long frames = -1;
    if (split.Ok() && split.words.size() == 2) {
      const std::string& word = split.words[1];
      const char* first = word.data();
      const char* last = word.data() + word.size();
      if (split.words[0] == "frames") {
        long long n = 0;
        const auto [at, error] = std::from_chars(first, last, n);
        if (error == std::errc() && at == last && n >= 0) frames = n;
      } else if (split.words[0] == "seconds") {
        double s = 0;
        const auto [at, error] = std::from_chars(first, last, s);
        if (error == std::errc() && at == last && std::isfinite(s) && s >= 0) {
          frames = s * 60 >= static_cast<double>(kFrameBudget) ? kFrameBudget : static_cast<long long>(std::ceil(s * 60));
        }
      }
    }
    if (frames >= 0) {
      const long long run = frames < left ? frames : left;
      left -= run;
      out += "frames " + std::to_string(run);
    } else {
      out += line;
    }
    out += '\n';
  }
  return out;
}

void CheckFinite(const platform::Vec3& v, const char* what) {
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(v[i])) Broken(std::string("the drone's ") + what + " is not finite");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // Warnings on every input would bury a finding.
  platform::Log::SetConsoleLevel(platform::LogLevel::Error);
  content::PlaceLoadResult loaded = content::LoadPlaces(DRONESIM_ASSET_DIR "/places");
  if (!loaded.Ok()) Broken(loaded.error);
  Places() = std::move(loaded.templates);
  platform::Screen::SetSize(1280, 720);
  platform::InterfaceLayer::SetScaleFactor(1);
  platform::UrlOpener::SetRecording(true);
  if (!platform::GameControllers::Init()) Broken("no game controller facility");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string script = WithinBudget(std::string_view(reinterpret_cast<const char*>(data), size));

  // As a fresh process has it, on a clock stopped at one moment, so an input always runs alike.
  platform::Preferences::OpenInMemory();
  platform::Analytics::OpenInMemory();
  platform::Analytics::SetCollectionEnabled(false);
  platform::UrlOpener::ClearOpenedAddresses();
  platform::LocalClock::SetFake({2024, 3, 10, 12, 0, 0});

  std::ostringstream out, err;
  int status = 0;
  {
    platform::Scene scene(std::make_unique<platform::FixedFrameClock>(1.0 / 60.0));
    MainController& main = content::BuildGameScene(scene, Places());
    {
      app::ScriptDriver driver(scene, out, err);
      std::istringstream input(script);
      status = driver.Run(input);
    }
    if (const Quadrocopter* drone = main.GetQuadrocopter()) {
      CheckFinite(drone->Object().Position(), "position");
      if (const platform::RigidBody* body = drone->Body()) {
        CheckFinite(body->Velocity(), "velocity");
        CheckFinite(body->AngularVelocity(), "angular velocity");
      }
    }
  }
  platform::Analytics::WaitForDependencyCheck();
  content::ForgetGame();
  platform::LocalClock::UseRealTime();

  const std::string message = err.str();
  if (status == 0) {
    if (!message.empty()) Broken("a script that ran to its end printed an error: " + message);
  } else if (status == 1) {
    // One line, "line N: why", short whatever the script held.
    if (message.rfind("line ", 0) != 0 || message.find('\n') != message.size() - 1) {
      Broken("an error that is not one line naming the line: " + message);
    }
    if (message.size() > 400) Broken("an error of " + std::to_string(message.size()) + " bytes: " + message.substr(0, 400));
  } else {
    Broken("exit status " + std::to_string(status));
  }
  return 0;
}
