#!/usr/bin/env bash
# The main thread's CPU time a frame at the title, with the C library's heap as the program sets it at
# start-up and with that setting forced off: QV_HEAP_TRIM=library, which this script sets for the
# second figure, leaves the top of the heap to the library's own rule (large blocks are still mapped on
# their own). Each run boots headless on the sample data set to the title (the logos skipped by
# presses) and stays there for at least FRAMES frames; the main thread's user and system time
# (/proc/PID/task/PID/stat) is read at the first title frame and at the last frame, and divided by the
# frames between them. The main thread renders, so this is the GL driver's time a frame. Also printed:
# the peak resident memory at the first title frame, and the load average.
# With LOAD=N the script runs `stress-ng --cpu N` (N = twice the cores: a machine under load) for the
# whole measurement; stress-ng is not installed by the project's scripts.
# Usage: [LOAD=16] bench/title_heap.sh [BUILD_BIN_DIR] [FRAMES] [RUNS]
set -eu
frames=${2:-300}
runs=${3:-1}
. "$(dirname "$0")/sample_setup.sh" "${1:-}"
ticks=$(getconf CLK_TCK)
# Presses skip the start-up logos, as a player in a hurry would; the title comes 40 to 60 frames after
# the start, so the run stays there for at least FRAMES frames (the count is printed).
for ((f = 2; f <= 120; f += 2)); do echo "$f Circle"; done >"$work/skip.txt"
limit=$((frames + 100))

if [ -n "${LOAD:-}" ]; then
  command -v stress-ng >/dev/null || { echo "LOAD needs stress-ng (apt-get install stress-ng)" >&2; exit 2; }
  stress-ng --cpu "$LOAD" --quiet &
  stress=$!
  trap 'kill $stress 2>/dev/null; wait $stress 2>/dev/null; rm -rf "$work"' EXIT
  sleep 2
fi

# Sets `ticks_now` to the main thread's CPU time so far in clock ticks (fields 14 and 15; the name in
# field 2 has no spaces here), or -1 once it has ended. Builtins only, no subshell: the program would
# run on, or end, while one starts.
cpuTicks() {
  local f
  ticks_now=-1
  read -r -a f <"/proc/$1/task/$1/stat" 2>/dev/null && ticks_now=$((f[13] + f[14]))
}

# One run; prints "ms_per_frame frames_at_title title_peak_KiB".
run() {
  rm -rf "$work/store"
  local pid line out t0=-1 t1=-1 first=-1 shown=-1 peak=-1 forcedOff=0
  # The output is read as it comes by bash itself, so the two looks happen within a frame of the lines.
  coproc PROG { exec "$bin/quorvale" --data "$work/data" --store "$work/store" --frames "$limit" \
      --input "$work/skip.txt" 2>&1 >/dev/null; }
  pid=$PROG_PID
  exec {out}<&"${PROG[0]}"  # bash drops PROG when the program ends, before its last lines are read
  while IFS= read -r line <&"$out"; do
    case $line in
      *'boot: first title frame after'*)
        cpuTicks "$pid"
        t0=$ticks_now
        [[ $line =~ peak\ memory\ so\ far\ ([0-9]+)\ KiB,\ frame\ ([0-9]+) ]] &&
          peak=${BASH_REMATCH[1]} first=${BASH_REMATCH[2]} ;;
      *'frames shown; quitting'*)
        cpuTicks "$pid"
        t1=$ticks_now
        [[ $line =~ window:\ ([0-9]+)\ frames\ shown ]] && shown=${BASH_REMATCH[1]} ;;
      *'start-up: QV_HEAP_TRIM=library'*) forcedOff=1 ;;
    esac
  done
  exec {out}<&-
  wait "$pid" || { echo "the program failed" >&2; exit 1; }
  if [ -n "${QV_HEAP_TRIM:-}" ] && [ $forcedOff = 0 ]; then
    echo "this program does not know QV_HEAP_TRIM" >&2
    exit 1
  fi
  if [ "$t0" -lt 0 ] || [ "$t1" -lt 0 ] || [ -z "$first" ] || [ "$shown" -le "$first" ]; then
    echo "the run did not reach the title and its last frame (title frame \"$first\", $shown frames, CPU looks $t0 $t1)" >&2
    exit 1
  fi
  awk -v a="$t0" -v b="$t1" -v t="$ticks" -v n=$((shown - first)) -v p="$peak" \
    'BEGIN { printf "%.2f %d %d\n", (b - a) * 1000 / t / n, n, p }'
}

# Prints one setting's figures from "ms frames peak" lines on standard input.
report() {
  local ms=() n=() peak=() a b c
  while read -r a b c; do ms+=("$a"); n+=("$b"); peak+=("$c"); done
  # The least of the runs too: on a shared machine the load only ever adds to a run's time.
  printf '%-34s %7s ms a frame (median of %d, least %s; %s frames at the title), title peak %s KiB\n' "$1" \
      "$(median "${ms[@]}")" "${#ms[@]}" "$(printf '%s\n' "${ms[@]}" | sort -g | head -n 1)" "$(median "${n[@]}")" \
      "$(median "${peak[@]}")"
  printf '%-34s %s\n' "" "each run: ${ms[*]}"
}

printf 'load average at the start: %s%s\n' "$(cut -d' ' -f1-3 /proc/loadavg)" "${LOAD:+ (with stress-ng --cpu $LOAD)}"
# The two settings take turns, so a change in the machine's load falls on both alike.
for ((i = 0; i < runs; ++i)); do
  (unset QV_HEAP_TRIM; run) >>"$work/set.txt"
  QV_HEAP_TRIM=library run >>"$work/library.txt"
done
report "main thread, heap as set:" <"$work/set.txt"
report "main thread, QV_HEAP_TRIM=library:" <"$work/library.txt"
printf 'load average at the end:   %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
