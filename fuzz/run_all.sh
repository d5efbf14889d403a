#!/bin/bash
# Runs every fuzz target of a `fuzz` preset build for a while, a few at a time, and prints one line per
# target: executions, executions per wall second and per CPU second, and whether it ended clean.
# Findings (crash-*, timeout-*, oom-*, slow-unit-*) are left in OUT/<target>/.
#
#   fuzz/run_all.sh [-t SECONDS] [-j JOBS] [-o OUT] [TARGET...]
#
# Per CPU second is the figure to compare on a busy machine: wall figures drop with the load.
set -eu

seconds=180
jobs=2
out=/tmp/qv_fuzz_runs
while getopts t:j:o: opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    j) jobs=$OPTARG ;;
    o) out=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))

root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build/fuzz/fuzz
[ -d "$bin" ] || { echo "run_all: no fuzz build in $bin (cmake --preset fuzz && cmake --build --preset fuzz)" >&2; exit 2; }
if [ $# -eq 0 ]; then
  set -- $(cd "$bin" && ls fuzz_* | grep -v '\.' | grep -v '^fuzz_seeds$')
fi
mkdir -p "$out"

run_one() {
  t=$1
  dir=$out/$t
  rm -rf "$dir"
  mkdir -p "$dir/new"
  # The seeds are read, not written: new inputs go to a scratch folder.
  start=$(date +%s)
  set +e
  TIMEFORMAT='%U %S'
  { time ASAN_OPTIONS=detect_leaks=0 "$bin/$t" -max_total_time="$seconds" -print_final_stats=1 \
      -rss_limit_mb=2048 -artifact_prefix="$dir/" "$dir/new" "$bin/corpus/$t" >"$dir/log" 2>&1; } 2>"$dir/cpu"
  rc=$?
  set -e
  wall=$(( $(date +%s) - start ))
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log")
  cpu=$(awk '{printf "%.1f", $1 + $2}' "$dir/cpu" 2>/dev/null || echo 0)
  result=clean
  [ "$rc" -eq 0 ] || result="FINDING (exit $rc, see $dir)"
  awk -v t="$t" -v n="${runs:-0}" -v w="$wall" -v c="$cpu" -v r="$result" 'BEGIN {
    printf "%-22s %10d runs %8.0f/s wall %8.0f/s cpu  %s\n", t, n, (w > 0 ? n / w : 0), (c > 0 ? n / c : 0), r }'
}

running=0
for t in "$@"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n 2>/dev/null || wait
    running=$((running - 1))
  fi
done
wait
