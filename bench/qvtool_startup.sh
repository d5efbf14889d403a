#!/usr/bin/env bash
# Start-up cost of `qvtool cat` (one small file out of a pack) against `cat` of a file of the same
# size: paired runs, alternating, median of each. Usage: bench/qvtool_startup.sh [QVTOOL] [RUNS]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
qvtool=${1:-$root/build/release/bin/qvtool}
runs=${2:-201}
[ -x "$qvtool" ] || { echo "no qvtool at $qvtool (build first, or pass its path)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src"
printf 'one small file\n' >"$work/src/small.txt"
"$qvtool" pack "$work/src" "$work/ARC" >/dev/null

# Wall time of one run in microseconds, from bash's own clock (no extra process in the timed span).
time_us() {
  local t0=$EPOCHREALTIME
  "$@" >/dev/null
  local t1=$EPOCHREALTIME
  echo $(( (${t1/./} - ${t0/./}) ))
}

qv=() ; ct=()
for ((i = 0; i < 5; ++i)); do  # warm the page cache for both
  "$qvtool" cat "$work/ARC.cpk" small.txt >/dev/null; cat "$work/src/small.txt" >/dev/null
done
for ((i = 0; i < runs; ++i)); do
  qv+=("$(time_us "$qvtool" cat "$work/ARC.cpk" small.txt)")
  ct+=("$(time_us cat "$work/src/small.txt")")
done
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
mq=$(median "${qv[@]}"); mc=$(median "${ct[@]}")
printf '%-28s %10s\n' "command ($runs paired runs)" "median"
printf '%-28s %8d us\n' "qvtool cat ARC.cpk PATH" "$mq" "cat FILE" "$mc"
awk -v q="$mq" -v c="$mc" 'BEGIN { printf "%-28s %9.2fx (mark: within 2x)\n", "ratio", q / c }'
