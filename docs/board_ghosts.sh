#!/usr/bin/env bash
# Makes docs/board_ghosts.png: a leaderboard on this machine's loopback, Ada's run on it (the test
# pilot's own pace, the board's best), then Cy's first run at a person's pace (his own ghost), and
# his second run with stiffer sticks in an offscreen window with "Race the leader" on: his own
# ghost and Ada's fly ahead of him, hers gold with her name over it. Bounded: every game has a
# timeout, and the board is stopped by its process id at the end.
#   bash docs/board_ghosts.sh [build folder]
set -euo pipefail
[ -n "${TRACE:-}" ] && set -x
build="${1:-build}"
game="$build/dronesim"
work="$(mktemp -d)"
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT

"$build/dronesim-board" --port 0 --database "$work/board.db" --places "$(dirname "$0")/../assets/places" \
  --workers 1 >"$work/board.log" 2>&1 &
server=$!
for _ in $(seq 100); do grep -q "serving on" "$work/board.log" && break; sleep 0.1; done
address="$(grep -o '127.0.0.1:[0-9]*' "$work/board.log" | head -n1)"

to_the_race='press backBtn\nframes 1\npress SinglePlayerBtn\nframes 1\npress LocationItem\npress OkBtn\nframes 1\npress TrackItem\nwaitboard 30\npress GoBtn\nframes 1\n'
printf "frames 2\npress SettingsBtn\nframes 1\ntype leaderboardField \"%s\"\ntype pilotNameField \"Ada\"\n$to_the_race%b" \
  "$address" 'autopilot on\nseconds 100\nwaitboard 60\n' |
  timeout 120 "$game" --headless --script - --data-dir "$work/Ada" >/dev/null 2>&1
printf "frames 2\npress SettingsBtn\nframes 1\ntype leaderboardField \"%s\"\ntype pilotNameField \"Cy\"\npress raceLeaderBtn\n$to_the_race%b" \
  "$address" 'autopilot on human\nseconds 100\nwaitboard 60\n' |
  timeout 120 "$game" --headless --script - --data-dir "$work/Cy" >/dev/null 2>&1
printf "frames 2\npress SettingsBtn\nframes 1\nslider joystickSensitivitySlider 1\n$to_the_race%b" \
  "autopilot on human\nseconds ${CY_FLY:-21}\nscreenshot ${OUT:-$PWD/docs/board_ghosts.png}\n" |
  SDL_VIDEODRIVER=offscreen timeout 120 "$game" --script - --data-dir "$work/Cy" --window-size 1280 720
