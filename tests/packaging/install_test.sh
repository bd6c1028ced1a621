#!/usr/bin/env bash
# Installs the build into a staging folder the way a package does (DESTDIR, prefix /usr), checks
# the menu entry, the metainfo, the icon and the manual page, then runs the menu entry's command
# from another working folder with no display: the installed game must find its own data and
# have the autopilot finish the first circuit race.
#   install_test.sh BUILD_FOLDER [CMAKE]
set -euo pipefail
build="$1"
cmake="${2:-cmake}"
stage="$(mktemp -d "${TMPDIR:-/tmp}/dronesim-install-XXXXXX")"
trap 'rm -rf "$stage"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

DESTDIR="$stage/root" "$cmake" --install "$build" --prefix /usr >"$stage/install.log" ||
  { cat "$stage/install.log" >&2; fail "cmake --install failed"; }
usr="$stage/root/usr"
[ -x "$usr/bin/dronesim" ] || fail "no bin/dronesim"
[ -x "$usr/bin/dronesim-board" ] || fail "no bin/dronesim-board"
[ -s "$usr/share/man/man6/dronesim-board.6" ] || fail "no manual page for dronesim-board"
for size in 16 32 48 64 128 256; do
  [ -s "$usr/share/icons/hicolor/${size}x${size}/apps/dronesim.png" ] || fail "no ${size}x${size} icon"
done
[ -s "$usr/share/man/man6/dronesim.6" ] || fail "no manual page"
[ -f "$usr/share/dronesim/fonts/DejaVuSans.ttf" ] || fail "the font link does not lead to the font"

# The installed leaderboard server finds the installed places and serves, on the loopback.
"$usr/bin/dronesim-board" --port 0 --database "$stage/board.db" >"$stage/board.log" 2>&1 &
board=$!
for _ in $(seq 100); do grep -q "serving on http://127.0.0.1:" "$stage/board.log" && break; sleep 0.1; done
kill "$board"
wait "$board" || true
grep -q "serving on http://127.0.0.1:" "$stage/board.log" ||
  { cat "$stage/board.log" >&2; fail "the installed dronesim-board does not serve"; }

shopt -s nullglob
desktops=("$usr"/share/applications/*.desktop)
metainfos=("$usr"/share/metainfo/*.metainfo.xml)
[ ${#desktops[@]} -eq 1 ] || fail "expected one menu entry, found ${#desktops[@]}"
[ ${#metainfos[@]} -eq 1 ] || fail "expected one metainfo file, found ${#metainfos[@]}"
desktop-file-validate "${desktops[0]}" || fail "the menu entry does not validate"
appstreamcli validate --no-net "${metainfos[0]}" || fail "the metainfo does not validate"
grep -q "<launchable type=\"desktop-id\">$(basename "${desktops[0]}")</launchable>" "${metainfos[0]}" ||
  fail "the metainfo does not name the menu entry $(basename "${desktops[0]}")"

# The menu's command, found on the PATH as the menu finds it, in a folder that has nothing of
# the game's, with a home of its own.
command="$(sed -n 's/^Exec=//p' "${desktops[0]}")"
mkdir -p "$stage/elsewhere" "$stage/home"
cd "$stage/elsewhere"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER HOME="$stage/home" XDG_DATA_HOME="$stage/home/data" \
  PATH="$usr/bin:$PATH" timeout 600 $command >"$stage/run.log" 2>&1 || status=$?
cat "$stage/run.log"
[ "$status" -eq 0 ] || fail "'$command' exited with status $status"
grep -q '^Finished: Your time: ' "$stage/run.log" || fail "the autopilot did not finish the race"
if grep -E 'missing resource|not found|cannot read' "$stage/run.log"; then fail "the installed game missed its data"; fi
echo "install test: the installed game found its data and finished the race"
