#!/usr/bin/env bash
# Makes docs/room_race.png: a room on this machine's loopback, two headless games on the autopilot,
# and a third in an offscreen window whose pilot sets off a little later, so the other two drones
# fly ahead of its camera with the standings in the corner. Bounded: every game has a timeout, and
# the room is stopped by its process id at the end.
#   bash docs/room_screenshot.sh [build folder]
set -euo pipefail
build="${1:-build}"
game="$build/dronesim"
work="$(mktemp -d)"
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT

"$game" --headless --serve --port 0 >"$work/room.log" &
server=$!
for _ in $(seq 50); do grep -q "join at" "$work/room.log" && break; sleep 0.1; done
address="$(grep -o '127.0.0.1:[0-9]*' "$work/room.log" | head -n1)"

games=()
# Ann sets off at the start, Bo a moment later, so their drones fly apart.
for name in Ann Bo; do
  mkdir -p "$work/$name"
  delay=$([ "$name" = Ann ] && echo 0 || echo "${BO_DELAY:-0.8}")
  printf 'frames 2\njoin %s %s\nseconds 1\nready\nseconds %s\nautopilot on\nseconds 15\n' "$address" "$name" \
    "$(echo "3.6 + $delay" | bc)" |
    timeout 60 "$game" --headless --script - --data-dir "$work/$name" >/dev/null 2>&1 &
  games+=($!)
done
mkdir -p "$work/Cy"
printf 'frames 2\njoin %s Cy\nseconds 1.5\nready\nseconds %s\nautopilot on\nseconds %s\nscreenshot %s\nleave\n' \
  "$address" "${CY_WAIT:-5.0}" "${CY_FLY:-2.0}" "${OUT:-$PWD/docs/room_race.png}" |
  SDL_VIDEODRIVER=offscreen timeout 60 "$game" --script - --data-dir "$work/Cy" --window-size 1280 720
wait "${games[@]}"
cat "$work/room.log"
