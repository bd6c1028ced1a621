#!/usr/bin/env bash
# Rendered frame rates of game builds, and of a reference program if one is given, in a race and on
# the main menu, each at the same window size under Xvfb on the software renderer (llvmpipe, 2
# threads) pinned to two cores, alternated round by round in one run so that a busy machine weighs
# on all of them alike. Prints each figure as it is made and, last, the medians and each build's
# median ratio to the reference's frame rate (the race's, for the menu too: the figure a player
# gets from the same machine). Figures only.
#
#   bench/fps_rounds.sh [-r ROUNDS] [-s W H] [-c CORES] [-S race,menu] [-R "DIR CMD..."] BIN...
#
#   -r  rounds (5)            -s  window size (1280 720)      -c  the two cores (0,1)
#   -S  scenes, of race and menu (both)
#   -R  a reference program run in DIR: told the size by PEER_W and PEER_H and its frames by
#       PEER_WARM and PEER_FRAMES, it prints a line starting with MARK before and after the
#       measured frames and then exits
#
# A game build is timed over 300 frames, from the state line after 120 frames (the race: 120 after
# the start, the autopilot flying) to the next. Needs Xvfb and python3.
set -u
rounds=5 W=1280 H=720 cores=0,1 scenes=race,menu reference=""
while getopts "r:s:c:S:R:" opt; do
  case $opt in
    r) rounds=$OPTARG ;;
    s) W=$OPTARG; H=${!OPTIND}; OPTIND=$((OPTIND + 1)) ;;
    c) cores=$OPTARG ;;
    S) scenes=$OPTARG ;;
    R) reference=$OPTARG ;;
    *) sed -n '2,18p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { sed -n '2,18p' "$0"; exit 2; }
bins=("$@")
for b in "${bins[@]}"; do [ -x "$b" ] || { echo "not a program: $b" >&2; exit 2; }; done

work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
cat > "$work/race.script" <<'S'
frames 2
press SinglePlayerBtn
frames 1
press LocationItem
press OkBtn
frames 1
press TrackItem
press GoBtn
frames 1
autopilot on
frames 120
state
frames 300
state
S
printf 'frames 120\nstate\nframes 300\nstate\n' > "$work/menu.script"

# The frame rate between the first two lines of a command's output that match a pattern.
cat > "$work/measure.py" <<'P'
import re, subprocess, sys, time
frames, marker, cmd = int(sys.argv[1]), re.compile(sys.argv[2]), sys.argv[3:]
p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, bufsize=1)
marks = []
for line in p.stdout:
    if marker.search(line):
        marks.append(time.monotonic())
        if len(marks) == 2:
            break
for _ in p.stdout:
    pass
p.wait()
print(f"{frames / (marks[1] - marks[0]):.1f}" if len(marks) == 2 else "0")
P

display=:$((70 + RANDOM % 9))
Xvfb $display -screen 0 1920x1080x24 >/dev/null 2>&1 &
xvfb=$!
sleep 2
export DISPLAY=$display vblank_mode=0 LP_NUM_THREADS=2 ALSOFT_DRIVERS=null

ours() {  # BIN SCENE
  local data
  data=$(mktemp -d -p "$work")
  python3 "$work/measure.py" 300 '^\{' taskset -c "$cores" "$1" --script "$work/$2.script" --data-dir "$data" \
    --window-size "$W" "$H"
}
peer() {
  local dir=${reference%% *} cmd=${reference#* }
  # shellcheck disable=SC2086
  (cd "$dir" && PEER_W=$W PEER_H=$H PEER_WARM=120 PEER_FRAMES=300 python3 "$work/measure.py" 300 '^MARK' taskset -c "$cores" $cmd)
}

IFS=, read -r -a sceneList <<< "$scenes"
results="$work/results"
: > "$results"
for r in $(seq 1 "$rounds"); do
  line="round $r:"
  for scene in "${sceneList[@]}"; do
    for i in "${!bins[@]}"; do
      fps=$(ours "${bins[$i]}" "$scene")
      echo "$r $scene $i $fps" >> "$results"
      line+=" $scene[$i] $fps"
    done
  done
  if [ -n "$reference" ]; then
    fps=$(peer)
    echo "$r reference - $fps" >> "$results"
    line+=" reference $fps"
  fi
  echo "$line"
done

python3 - "$results" "${bins[@]}" <<'P'
import statistics as st, sys
rows = [l.split() for l in open(sys.argv[1])]
bins = sys.argv[2:]
ref = {r: float(f) for r, s, i, f in rows if s == "reference"}
for scene in dict.fromkeys(s for _, s, _, _ in rows if s != "reference"):
    for i, b in enumerate(bins):
        runs = [(r, float(f)) for r, s, k, f in rows if s == scene and k == str(i)]
        text = f"{scene} [{i}] {b}: median {st.median(f for _, f in runs):.1f} fps"
        ratios = [f / ref[r] for r, f in runs if ref.get(r)]
        if ratios:
            text += f", to the reference: median {st.median(ratios):.2f} (rounds {' '.join(f'{x:.2f}' for x in ratios)})"
        print(text)
if ref:
    print(f"reference: median {st.median(ref.values()):.1f} fps")
P
