#pragma once

namespace testsupport {

/// The script lines from the main menu to a flight on the first place's first track, through
/// button presses; each screen a press brings up starts with the next frame, as it would for a
/// player.
inline constexpr const char* kToTheFirstTrack =
    "frames 2\n"
    "press SinglePlayerBtn\n"
    "frames 1\n"
    "press OkBtn\n"
    "frames 1\n"
    "press GoBtn\n"
    "frames 1\n";

}  // namespace testsupport
