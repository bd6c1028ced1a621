#pragma once

#include <atomic>
#include <cstdio>
#include <vector>

#include "app/command_line.h"
#include "content/place_data.h"

namespace app {

/// `--serve`: runs one room on the port asked for until a signal sets `quit`, with no window and
/// no drone of its own. Prints the address to join, then the pilots joining and leaving and each
/// race's results, on `out`. Returns the exit status: 1 when the race or the port cannot be used.
int RunRoomServer(const CommandLine::Options& options, const std::vector<content::PlaceData>& places,
                  const std::atomic<bool>& quit, std::FILE* out);

}  // namespace app
