#!/usr/bin/env bash
# Time from the program's start to the end of GameSystemInitialize on the sample data set, headless,
# with the peak resident memory of the whole run. Reports the median of RUNS runs of each figure:
# the boot's own clock (from gameStarterCreate), the wall time from exec to that line, and the peak.
# Usage: bench/boot_time.sh [BUILD_BIN_DIR] [RUNS]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/release/bin}
runs=${2:-5}
[ -x "$bin/quorvale" ] && [ -x "$bin/qvtool" ] || { echo "no quorvale/qvtool in $bin (build first)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/qvtool" sample "$work/data" >/dev/null
# Presses skip the start-up logos, as a player in a hurry would.
for ((f = 2; f <= 120; f += 2)); do echo "$f Circle"; done >"$work/skip.txt"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy QV_LOG=info QUORVALE_COUNTRY=US
boot=() ; wall=() ; peak=()
for ((i = 0; i < runs; ++i)); do
  rm -rf "$work/store"
  t0=$EPOCHREALTIME
  /usr/bin/time -f 'peak %M' "$bin/quorvale" --data "$work/data" --store "$work/store" --frames 400 \
      --input "$work/skip.txt" \
      >"$work/out" 2>"$work/err" &
  pid=$!
  # The wall time stops at the line the boot writes when GameSystemInitialize ends.
  until grep -q 'boot: the game is initialised after' "$work/err" 2>/dev/null; do
    kill -0 $pid 2>/dev/null || break
    sleep 0.005
  done
  t1=$EPOCHREALTIME
  wait $pid
  wall+=($(( (${t1/./} - ${t0/./}) / 1000 )))
  boot+=("$(sed -n 's/.*boot: the game is initialised after \([0-9.]*\) s.*/\1/p' "$work/err" | head -1)")
  peak+=("$(sed -n 's/^peak \([0-9]*\)$/\1/p' "$work/err" | tail -1)")
done
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
printf 'boot clock to end of GameSystemInitialize: %s s (median of %d)\n' "$(median "${boot[@]}")" "$runs"
printf 'wall time from exec to that line:          %s ms\n' "$(median "${wall[@]}")"
printf 'peak resident memory of the run:           %s KiB\n' "$(median "${peak[@]}")"
