#!/usr/bin/env bash
# Start-up to the title on the sample data set, headless, with the logos skipped by presses. Reports
# the median of RUNS runs of each figure: the boot's own clock (from gameStarterCreate) to the end of
# GameSystemInitialize and to the first frame the title draws, the wall time from exec to that frame,
# the peak resident memory at that frame and that of the whole run.
# Usage: bench/boot_time.sh [BUILD_BIN_DIR] [RUNS]   (pin it, e.g. taskset -c 0-3, on a shared machine)
set -eu
runs=${2:-5}
. "$(dirname "$0")/sample_setup.sh" "${1:-}"
# Presses skip the start-up logos, as a player in a hurry would.
for ((f = 2; f <= 120; f += 2)); do echo "$f Circle"; done >"$work/skip.txt"
boot=() ; title=() ; wall=() ; titlePeak=() ; peak=()
for ((i = 0; i < runs; ++i)); do
  rm -rf "$work/store"
  rm -f "$work/t1"
  # The wall time stops at the line the boot writes when the title draws its first frame. The output
  # is read as it comes by bash itself: polling a file with grep would start processes that compete
  # with the program on a busy machine.
  t0=$EPOCHREALTIME
  { /usr/bin/time -f 'peak %M' "$bin/quorvale" --data "$work/data" --store "$work/store" --frames 400 \
      --input "$work/skip.txt" 2>&1 >"$work/out" || echo "quorvale failed"; } | while IFS= read -r line; do
    case $line in *'boot: first title frame after'*) echo "$EPOCHREALTIME" >"$work/t1" ;; esac
    printf '%s\n' "$line"
  done >"$work/err"
  grep -q '^quorvale failed' "$work/err" && { echo "the run failed:" >&2; cat "$work/err" >&2; exit 1; }
  t1=$(cat "$work/t1" 2>/dev/null || echo "$EPOCHREALTIME")
  wall+=($(( (${t1/./} - ${t0/./}) / 1000 )))
  boot+=("$(sed -n 's/.*boot: the game is initialised after \([0-9.]*\) s.*/\1/p' "$work/err" | head -1)")
  title+=("$(sed -n 's/.*boot: first title frame after \([0-9.]*\) s.*/\1/p' "$work/err" | head -1)")
  titlePeak+=("$(sed -n 's/.*boot: first title frame after .*peak memory so far \([0-9]*\) KiB.*/\1/p' "$work/err" | head -1)")
  peak+=("$(sed -n 's/^peak \([0-9]*\)$/\1/p' "$work/err" | tail -1)")
done
printf 'load average at the end:                  %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
printf 'boot clock to end of GameSystemInitialize: %s s (median of %d)\n' "$(median "${boot[@]}")" "$runs"
printf 'boot clock to the first title frame:       %s s\n' "$(median "${title[@]}")"
printf 'wall time from exec to that frame:         %s ms\n' "$(median "${wall[@]}")"
printf 'peak resident memory at that frame:        %s KiB\n' "$(median "${titlePeak[@]}")"
printf 'peak resident memory of the run:           %s KiB\n' "$(median "${peak[@]}")"
