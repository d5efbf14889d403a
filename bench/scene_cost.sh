#!/usr/bin/env bash
# The main thread's CPU time a frame in each scene of the sample game, beside the title's, as a share
# of the 16.7 ms frame, and the peak resident memory. The program's frame-cost meter (QV_FRAME_COST=N)
# logs every N frames the main thread's time a frame and the part of it spent inside the GL driver's
# calls (draws, uploads, clears, reads, the swap: a software driver does its vertex work there); each
# figure is put under the scene the log last announced. The engine's own share is the total less the
# driver's part.
# Two runs: a new game (title, opening event, world base, camp menu, the sample cave) and the sample
# battle through --scene (three party members against six monsters).
# Usage: bench/scene_cost.sh [BUILD_BIN_DIR] [FRAMES_PER_SCENE]
set -eu
hold=${2:-240}
. "$(dirname "$0")/sample_setup.sh" "${1:-}"
export QV_FRAME_COST=30 QV_FRAME_CLOCK=1

. "$(dirname "$0")/sample_story.sh"
story_script "$hold" >"$work/story.txt"
{
  echo "wait battle: state 6"
  echo "$hold quit"
} >"$work/battle.txt"

# Prints "scene ms_total ms_driver" for each frame-cost line of the program's log on standard input.
attribute() {
  awk '
    /scene: title/ { s = "title" }
    /scene: event [0-9]+ started/ { s = "event" }
    /scene: world base/ { s = "world base"; based = 1 }
    /menu: opened/ && based { s = "camp menu" }
    /menu: closed/ && s == "camp menu" { s = "world base" }
    /scene: dungeon [0-9]+ entered/ { s = "dungeon" }
    /battle: started/ { s = "battle" }
    /frame cost: frames/ && s != "" {
      match($0, /main thread [0-9.]+ ms/); t = substr($0, RSTART + 12, RLENGTH - 15)
      match($0, /frame, [0-9.]+ ms/); h = substr($0, RSTART + 7, RLENGTH - 10)
      print s "\t" t "\t" h
    }
    /peak memory [0-9]+ KiB/ { match($0, /peak memory [0-9]+/); p = substr($0, RSTART + 12, RLENGTH - 12); if (p > peak) peak = p }
    END { print "peak\t" peak "\t0" }'
}

"$bin/quorvale" --data "$work/data" --store "$work/store" --frames 20000 --seed 7 --input "$work/story.txt" \
  2>"$work/story.log" >/dev/null || { echo "the story run failed" >&2; tail -20 "$work/story.log" >&2; exit 1; }
"$bin/quorvale" --data "$work/data" --store "$work/store" --frames 6000 --seed 7 --input "$work/battle.txt" \
  --scene /script/sample_battle_six.CL3 2>"$work/battle.log" >/dev/null ||
  { echo "the battle run failed" >&2; tail -20 "$work/battle.log" >&2; exit 1; }
# The battle run's windows before the battle starts count as nothing.
{ attribute <"$work/story.log"; attribute <"$work/battle.log"; } | awk -F'\t' '
  $1 == "peak" { if ($2 > peak) peak = $2; next }
  { n[$1]++; t[$1] += $2; h[$1] += $3 }
  END {
    printf "%-11s %8s %8s %8s %8s %8s\n", "scene", "windows", "main ms", "driver", "engine", "share"
    split("title,event,world base,camp menu,dungeon,battle", order, ",")
    for (i = 1; i <= 6; i++) {
      k = order[i]
      if (n[k] == 0) { printf "%-11s %8s\n", k, "none"; continue }
      e = (t[k] - h[k]) / n[k]
      printf "%-11s %8d %8.2f %8.2f %8.2f %7.1f%%\n", k, n[k], t[k] / n[k], h[k] / n[k], e, e * 100 / 16.667
    }
    printf "peak resident memory %.1f MiB\n", peak / 1024
  }'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
