#!/usr/bin/env bash
# The GL calls a frame in the battle and the cave, held still: draws, clears, program binds, texture
# binds, uniform writes, buffer storage (re)allocations, fixed-function state sets, render-target
# binds and fragment-state changes (draws a software driver stores its fragment state for), as the
# frame-cost meter (QV_FRAME_COST=N) counts them in the GPU layer. The figures of each held scene
# are the medians over its windows of 60 frames. These are the per-call costs of a GL driver, which
# every frame pays on the main thread: fewer of them is what scene_profile.sh's split then shows.
# Runs: the sample battle through --scene held at its first command, and the story run held in the
# cave after its quick help has closed (scene_profile.sh's runs).
# Usage: bench/scene_calls.sh [BUILD_BIN_DIR] [FRAMES_HELD]
set -eu
hold=${2:-600}
. "$(dirname "$0")/sample_setup.sh" "${1:-}"
. "$(dirname "$0")/sample_story.sh"
export QV_FRAME_COST=60 QV_FRAME_CLOCK=1
write_held_scene_inputs "$hold"

"$bin/quorvale" --data "$work/data" --store "$work/store" --frames 40000 --seed 7 --input "$work/story.txt" \
  2>"$work/dungeon.log" >/dev/null || { echo "the story run failed" >&2; tail -20 "$work/dungeon.log" >&2; exit 1; }
"$bin/quorvale" --data "$work/data" --store "$work/store" --frames 30000 --seed 7 --input "$work/battle.txt" \
  --scene /script/sample_battle_six.CL3 2>"$work/battle.log" >/dev/null ||
  { echo "the battle run failed" >&2; tail -20 "$work/battle.log" >&2; exit 1; }

# The call lines logged once the scene is held (the first window after it may straddle the start).
calls() {  # LOG HELD_LINE
  awk -v held="$2" '
    index($0, held) { on = 1; skip = 1; next }
    on && /frame cost: GL calls a frame:/ {
      if (skip) { skip = 0; next }
      sub(/.*GL calls a frame: /, ""); print
    }' "$1"
}

for name in battle dungeon; do
  case $name in
    battle) held="battle: state 6" ;;
    dungeon) held="dungeon: quick help closed" ;;
  esac
  calls "$work/$name.log" "$held" >"$work/$name.calls"
  [ -s "$work/$name.calls" ] || { echo "no GL call counts in the $name run" >&2; exit 1; }
  printf '%s (%s windows of 60 frames), a frame:' "$name" "$(wc -l <"$work/$name.calls")"
  # Each field's median over the windows, in the line's order.
  fields=$(head -1 "$work/$name.calls" | tr ',' '\n' | wc -l)
  for ((i = 1; i <= fields; i++)); do
    label=$(head -1 "$work/$name.calls" | cut -d, -f"$i" | sed 's/^ *[0-9.]* //')
    value=$(median $(cut -d, -f"$i" "$work/$name.calls" | awk '{print $1}'))
    printf ' %s %s%s' "$value" "$label" "$([ "$i" -lt "$fields" ] && echo ,)"
  done
  echo
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
