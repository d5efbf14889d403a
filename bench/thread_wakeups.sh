#!/usr/bin/env bash
# Wake-ups of each thread of an idle program: the sample data set, headless, no input, FRAMES frames.
# Counts the voluntary context switches of every thread from the frame loop's start to the last look
# before the program starts to quit, against the frames run, and names any thread that woke more than
# once a frame. The main thread renders and paces the frames, so it is listed but not judged.
# Usage: bench/thread_wakeups.sh [BUILD_BIN_DIR] [FRAMES]
set -eu
frames=${2:-600}
. "$(dirname "$0")/sample_setup.sh" "${1:-}"

# One line per thread: tid name voluntary involuntary.
look() {
  local t
  for t in /proc/"$1"/task/*; do
    awk -v tid="${t##*/}" -v name="$(tr " " _ 2>/dev/null <"$t/comm" || true)" '
      /^voluntary_ctxt_switches/ { v = $2 } /^nonvoluntary_ctxt_switches/ { n = $2 }
      END { if (v != "") print tid, name, v, n }' "$t/status" 2>/dev/null || true
  done
}

"$bin/quorvale" --data "$work/data" --store "$work/store" --frames "$frames" >/dev/null 2>"$work/err" &
pid=$!
until grep -q 'system: frame loop started' "$work/err" 2>/dev/null; do
  kill -0 $pid 2>/dev/null || { echo "the program ended before its frame loop:" >&2; cat "$work/err" >&2; exit 1; }
  sleep 0.002
done
t0=$EPOCHREALTIME
look $pid >"$work/start"
# Reading /proc does not wake the threads looked at. A look counts when the program had not yet
# begun to quit after it, so shutdown's own wake-ups stay out.
while kill -0 $pid 2>/dev/null; do
  t=$EPOCHREALTIME
  look $pid >"$work/next"
  grep -q 'frames shown; quitting' "$work/err" && break
  [ -s "$work/next" ] && mv "$work/next" "$work/end" && t1=$t
  sleep 0.01
done
wait $pid || { echo "the program failed:" >&2; cat "$work/err" >&2; exit 1; }
seconds=$(awk -v a="${t0/./}" -v b="${t1/./}" 'BEGIN { printf "%.2f", (b - a) / 1e6 }')
printf 'load average at the end: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%d frames in %s s from the frame loop start (%.1f a second)\n' "$frames" "$seconds" \
    "$(awk -v f="$frames" -v s="$seconds" 'BEGIN { print f / s }')"
# Threads that began after the first look count from zero.
# A thread woken by time rather than by frames shows its rate a second too: on a machine that runs
# slower than 60 frames a second, that rate over 60 is what it would be a frame at full speed.
awk -v main="$pid" -v f="$frames" -v s="$seconds" '
  NR == FNR { v0[$1] = $3; n0[$1] = $4; next }
  {
    v = $3 - v0[$1]; n = $4 - n0[$1]; per = v / f
    verdict = $1 == main ? "renderer" : per > 1 ? "MORE THAN ONCE A FRAME" : "ok"
    printf "%-8s %-16s %9d voluntary %7d involuntary %6.2f a frame %7.1f a second  %s\n", $1, $2, v, n, per,
           v / s, verdict
  }' "$work/start" "$work/end"
