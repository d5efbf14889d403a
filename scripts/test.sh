#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test (what CI runs).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
scripts/setup.sh
jobs=$(nproc)
cmake --preset release
cmake --build --preset release -j "$jobs"
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
ctest --preset release -j "$jobs" --timeout 600 "$@" 2>&1 | tee "$log" || status=$?
[ "$status" -eq 0 ] && exit 0

# The end of a long log is what a reader sees first: say there whether each failed test fails again
# on its own (one that does not points at load or timing), then where it failed first.
failed=$(grep -cE "^[[:space:]]+[0-9]+ - " "$log" || true)
if [ "${failed:-0}" -le 3 ]; then
  echo "== the failed tests run again, alone =="
  ctest --preset release --rerun-failed --timeout 2400 2>&1 | grep -E "Test +#[0-9]+:" | sed 's/ \.\.\.*/ /' || true
fi
echo "== the first failure lines =="
grep -E -A3 ": Failure$" "$log" | cut -c1-200 | head -n 16 || true
exit "$status"
