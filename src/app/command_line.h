#pragma once

#include <string>
#include <variant>
#include <vector>

namespace app {

/// The game's command line. The game needs no options: they serve testing, benchmarking and
/// headless runs. Every option is declared in one place, CommandLine::Parse.
class CommandLine {
 public:
  /// What the options ask of a run; the defaults are a plain start of the game.
  struct Options {
    bool headless = false;
    long long frames = -1;  ///< frames to run before exiting; -1 runs until the player quits
    double frameMs = 0;     ///< real milliseconds each frame is given; 0 for the real clock
    std::string dataDir;    ///< the stores' folder; empty for the user's data folder
    std::string screenshot;
    std::vector<int> windowSize;  ///< width and height in pixels, or empty for the default
    std::string antiAliasing = "auto";
    bool analytics = false;
    std::string placesDir;  ///< empty for the places in the game's data folder
    std::string script;
    std::string record;  ///< the file --record keeps the races flown in; empty for none
    std::string replay;  ///< the recording --replay flies again; empty for none
    bool verbose = false;
    bool serve = false;          ///< run a room server, with no game of its own
    int port = 7777;             ///< the room's port (--serve), 0 for any free one
    std::string bind = "127.0.0.1";  ///< the address the room listens on
    std::string place;           ///< the room's place; empty for the first
    std::string track;           ///< the room's circuit race; empty for the place's first
  };

  /// The options of this command line, or the exit status when the run ends here: 0 after
  /// --help or --version (printed on standard output), 2 after a refused option or value (the
  /// reason and the usage printed on standard error).
  static std::variant<Options, int> Parse(int argc, const char* const* argv);
};

}  // namespace app
