#!/usr/bin/env bash
# CI's budget on this machine: the CPU seconds of a clean release build with the compiler cache off,
# then the test suite's wall time and its ten slowest tests, both at -j2 (CI may have two cores).
#
#   bench/ci_budget.sh                    clean build in a temporary folder, then the suite in it
#   bench/ci_budget.sh --suite-only DIR   the suite part only, in an existing build folder
#   bench/ci_budget.sh --build-only       the build part only
#   --jobs N                              parallel jobs for both parts (default 2)
#   --keep                                leave the temporary build folder (its path is printed)
#
# CPU seconds (user + system) hardly move with the machine's load; wall times do. For CI's own
# figures, pin the run to two cores: taskset -c 0,1 bench/ci_budget.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

jobs=2
suite_dir=
build=1
suite=1
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --jobs) jobs=$2; shift 2 ;;
    --suite-only) suite_dir=$2; build=0; shift 2 ;;
    --build-only) suite=0; shift ;;
    --keep) keep=1; shift ;;
    *) echo "usage: $0 [--jobs N] [--suite-only BUILD_DIR | --build-only] [--keep]" >&2; exit 2 ;;
  esac
done

if [ "$build" = 1 ]; then
  suite_dir=$(mktemp -d "${TMPDIR:-/tmp}/qv-ci-budget.XXXXXX")
  if [ "$keep" = 0 ]; then trap 'rm -rf "$suite_dir"' EXIT; fi
  cmake --preset release -S "$here" -B "$suite_dir" >"$suite_dir/configure.log"
  times="$suite_dir/build.time"
  CCACHE_DISABLE=1 /usr/bin/time -f '%U %S %e' -o "$times" \
    cmake --build "$suite_dir" -j "$jobs" >"$suite_dir/build.log" ||
    { tail -n 30 "$suite_dir/build.log" >&2; exit 1; }
  read -r user sys wall <"$times"
  steps=$(grep -c '^\[' "$suite_dir/build.log" || true)
  printf 'clean build (cache off, -j%s): %.0f s CPU (user %.0f + system %.0f), %.0f s wall, %s steps\n' \
    "$jobs" "$(awk -v a="$user" -v b="$sys" 'BEGIN { print a + b }')" "$user" "$sys" "$wall" "$steps"
  if [ "$keep" = 1 ]; then echo "build folder: $suite_dir"; fi
fi

if [ "$suite" = 1 ]; then
  [ -d "$suite_dir" ] || { echo "no build folder: $suite_dir" >&2; exit 2; }
  out=$(mktemp "${TMPDIR:-/tmp}/qv-ci-suite.XXXXXX")
  start=$(date +%s.%N)
  status=0
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy /usr/bin/time -f '%U %S' -o "$out.time" \
    ctest --test-dir "$suite_dir" -j "$jobs" --timeout 600 --output-on-failure >"$out" 2>&1 || status=$?
  end=$(date +%s.%N)
  # A failing run puts a status line before the times.
  read -r user sys < <(tail -n 1 "$out.time")
  printf 'test suite (-j%s): %.0f s wall, %.0f s CPU (the programs the tests start included), %s\n' "$jobs" \
    "$(awk -v a="$end" -v b="$start" 'BEGIN { print a - b }')" "$(awk -v a="$user" -v b="$sys" 'BEGIN { print a + b }')" \
    "$(grep -E 'tests passed|tests failed' "$out" | tail -n 1)"
  echo "ten slowest tests:"
  # "  3/812 Test  #17: Suite.Name ..........   Passed   12.34 sec"
  sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\2 \1/p' "$out" |
    sort -rn | head -n 10 | awk '{ printf "  %8.1f s  %s\n", $1, $2 }'
  rm -f "$out" "$out.time"
  exit "$status"
fi
