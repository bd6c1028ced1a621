/*
 * Turns argv into an Options value or an exit status. Parse binds the fields of a local Options to
 * the parser through Declare, so parsing writes straight into them and an option that is not given
 * leaves its default. The validators at the top refuse bad values by returning a message, which
 * reaches Parse as an exception, as do unknown options and forbidden combinations. Parse adds the
 * one rule that Declare leaves out, between --headless and --screenshot.
 */
#include "app/command_line.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <climits>
#include <cmath>
#include <iostream>

#include "app/utf8_text.h"

namespace app {
namespace {

/// How a refused option value is repeated: enough to recognise it.
std::string Echo(const std::string& text) { return utf8::Shortened(text, 40); }

/// A count of frames in decimal, 0 to the largest the loop counts. Left to itself the parser
/// would take "010" as octal and a number past that largest one as that largest one.
const CLI::Validator kFrameCount(
    [](std::string& text) {
      long long value = -1;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      // Each test catches a different text: "abc" and a number past LLONG_MAX set error, "12x"
      // stops before the end, and "-5" parses but is negative. The -1 that Options uses for no
      // limit is therefore refused when typed, so it can only mean that --frames was absent.
      if (error != std::errc() || end != text.data() + text.size() || value < 0) {
        return "expected a whole number from 0 to " + std::to_string(LLONG_MAX) + ", not " + Echo(text);
      }
      // The text is rewritten in plain decimal for the parser's own conversion: "010" was read
      // here as 10 and goes on as "10".
      text = std::to_string(value);
      return std::string();
    },
    "N");

/// Milliseconds of a frame: a finite number above 0 ("nan" and "inf" read as numbers otherwise).
const CLI::Validator kFrameMilliseconds(
    [](std::string& text) {
      double value = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      // "16.7ms" leaves text unread, "inf" parses but is not finite, and 0 and -5 fail the last
      // test.
      if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || !(value > 0)) {
        return "expected a number of milliseconds above 0, not " + Echo(text);
      }
      return std::string();
    },
    "MS");

/// A file or folder name: an empty one would quietly mean the default, or nothing.
const CLI::Validator kNotEmpty([](std::string& text) { return text.empty() ? "expected a name, not an empty text" : ""; }, "");

// The one list of the options. A new option is one more line here and a field in Options.
void Declare(CLI::App& app, CommandLine::Options& options) {
  app.set_version_flag("--version", "dronesim " DRONESIM_VERSION, "Print the version and exit");
  app.add_flag("--headless", options.headless, "Run the game loop without a window");
  // transform, not check, because kFrameCount changes the text it is given and the parser must
  // convert the changed one.
  auto* framesOption =
      app.add_option("--frames", options.frames, "Run this many frames, then exit")->transform(kFrameCount);
  app.add_option("--frame-ms", options.frameMs,
                 "Give every frame this many milliseconds of real time (deterministic runs)")
      ->check(kFrameMilliseconds);
  app.add_option("--data-dir", options.dataDir,
                 "Keep the preference store and analytics in this folder instead of the user's data folder")
      ->check(kNotEmpty);
  app.add_option("--screenshot", options.screenshot,
                 "With --frames or --replay: save the last frame drawn as a PNG (needs a window)")
      ->check(kNotEmpty);
  app.add_option("--places", options.placesDir,
                 "Read the place files (*.json) from this folder instead of the places installed with the game")
      ->check(kNotEmpty);
  // Takes two values after the one name, each checked to be above 0, so windowSize ends up either
  // empty or with two entries.
  app.add_option("--window-size", options.windowSize, "Open the window at WIDTH HEIGHT pixels")
      ->expected(2)
      ->check(CLI::PositiveNumber);
  app.add_option("--anti-aliasing", options.antiAliasing,
                 "Smooth edges: auto (on a graphics card, off on a software renderer), on or off")
      ->check(CLI::IsMember({"auto", "on", "off"}))
      ->capture_default_str();
  // excludes works both ways in CLI11, so the order of the two options on the command line does
  // not matter.
  auto* scriptOption = app.add_option("--script", options.script,
                                      "Drive the game from this script of commands, one a line (- for standard "
                                      "input); frames last 1/60 s unless --frame-ms says otherwise")
                           ->excludes(framesOption)
                           ->check(kNotEmpty);
  auto* recordOption = app.add_option("--record", options.record,
                                      "Keep every circuit race flown, step by step, in this file (see --replay)")
                           ->check(kNotEmpty);
  app.add_option("--replay", options.replay,
                 "Fly the races recorded in this file again through the same physics and print each finish "
                 "report; with a window, show them from the drone's camera")
      ->excludes(recordOption)
      ->excludes(scriptOption)
      ->check(kNotEmpty);
  app.add_flag("--analytics", options.analytics,
               "Print the analytics events recorded on this machine (name, parameter, count) and exit");
  auto* serveOption = app.add_flag("--serve", options.serve,
                                   "Run a multiplayer room (no window, no drone of its own): print the address to join, "
                                   "then the pilots joining and leaving and each race's results");
  // needs applies only when --port is typed: the default 7777 stands without --serve and causes no
  // refusal.
  app.add_option("--port", options.port, "The room's port (with --serve; 0 for any free one)")
      ->check(CLI::Range(0, 65535))
      ->needs(serveOption)
      ->capture_default_str();
  app.add_option("--bind", options.bind,
                 "The address the room listens on (with --serve): 127.0.0.1, this machine only, unless another of "
                 "this machine's addresses (or 0.0.0.0, all of them) is given for pilots elsewhere")
      ->needs(serveOption)
      ->capture_default_str();
  app.add_option("--place", options.place, "The room's place (with --serve; the first place by default)")
      ->needs(serveOption)
      ->check(kNotEmpty);
  app.add_option("--track", options.track,
                 "The room's circuit race, e.g. \"Circuit race 2\" (with --serve; the place's first by default)")
      ->needs(serveOption)
      ->check(kNotEmpty);
  serveOption->excludes(scriptOption)->excludes(recordOption)->excludes(framesOption);
  app.add_flag("-v,--verbose", options.verbose, "Write debug lines to the log, the sound libraries' own among them");
}

}  // namespace

std::variant<CommandLine::Options, int> CommandLine::Parse(int argc, const char* const* argv) {
  Options options;
  CLI::App app{"dronesim: fly a small quadcopter through gates."};
  Declare(app, options);
  try {
    app.parse(argc, argv);
    // Nothing is drawn without a window, so there would be nothing to save.
    if (options.headless && !options.screenshot.empty()) {
      // Thrown inside the try so that it ends like the parser's own refusals, with the reason, the
      // usage and status 2.
      throw CLI::ValidationError("--screenshot", "needs a window, so it cannot be used with --headless");
    }
  } catch (const CLI::CallForHelp& e) {
    // Help and version requests are ParseErrors too, so their handlers stand before the general
    // one; exit prints the text and returns 0.
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // exit prints the reason; the parser's own error code that it returns is dropped in favour of
    // the single status 2.
    app.exit(e);
    std::cerr << app.help();
    return 2;
  }
  return options;
}

}  // namespace app
