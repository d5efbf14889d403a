#!/usr/bin/env bash
# A one-frame run on the sample data set, headless: the wall time from exec to the line the program
# writes when its first frame is shown, the wall time of the whole run (start-up, one frame,
# shutdown) and its peak resident memory. Median of RUNS runs, each with a fresh store folder.
# Usage: bench/first_frame.sh [BUILD_BIN_DIR] [RUNS]   (mark: first frame under 0.5 s, peak under 200 MiB)
set -eu
runs=${2:-5}
. "$(dirname "$0")/sample_setup.sh" "${1:-}"
first=() ; whole=() ; peak=()
for ((i = 0; i < runs; ++i)); do
  rm -rf "$work/store"
  # The program's stderr is read as it comes, by bash itself: polling a log file with grep would
  # start processes that compete with the program on a busy machine. With --frames 1 the line
  # "frames shown; quitting" is written as the first frame has been shown.
  t0=$EPOCHREALTIME
  { /usr/bin/time -f 'peak %M' "$bin/quorvale" --data "$work/data" --store "$work/store" --frames 1 \
      2>&1 >/dev/null || echo "failed"; } | while IFS= read -r line; do
    case $line in
      *'frames shown; quitting'*) echo "first $EPOCHREALTIME" ;;
      'peak '* | failed) echo "$line" ;;
    esac
  done >"$work/marks"
  t2=$EPOCHREALTIME
  grep -q '^failed' "$work/marks" && { echo "the run failed" >&2; exit 1; }
  t1=$(sed -n 's/^first //p' "$work/marks")
  first+=($(( (${t1/./} - ${t0/./}) / 1000 )))
  whole+=($(( (${t2/./} - ${t0/./}) / 1000 )))
  peak+=("$(sed -n 's/^peak \([0-9]*\)$/\1/p' "$work/marks")")
done
printf 'load average at the end:             %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
printf 'exec to the first frame shown:       %s ms (median of %d; runs: %s)\n' "$(median "${first[@]}")" "$runs" "${first[*]}"
printf 'whole run (start, one frame, stop):  %s ms (runs: %s)\n' "$(median "${whole[@]}")" "${whole[*]}"
printf 'peak resident memory of the run:     %s KiB (runs: %s)\n' "$(median "${peak[@]}")" "${peak[*]}"
