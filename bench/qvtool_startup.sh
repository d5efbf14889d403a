#!/usr/bin/env bash
# Start-up cost of `qvtool cat` (one small file out of a pack) against `cat` of a file of the same
# size: median of each, by hyperfine when installed, else paired runs alternating from bash.
# Usage: bench/qvtool_startup.sh [QVTOOL] [RUNS]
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

median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
report() {
  printf '%-28s %10s\n' "command ($runs runs each, $1)" "median"
  printf '%-28s %8d us\n' "qvtool cat ARC.cpk PATH" "$2" "cat FILE" "$3"
  awk -v q="$2" -v c="$3" 'BEGIN { printf "%-28s %9.2fx (mark: within 2x)\n", "ratio", q / c }'
}

# hyperfine, when installed, starts both without a shell in between; the loop below also times bash's
# own fork and exec, the same for both, which flatters the ratio.
if command -v hyperfine >/dev/null && command -v python3 >/dev/null; then
  hyperfine -N --warmup 20 --runs "$runs" --export-json "$work/h.json" \
      "$qvtool cat $work/ARC.cpk small.txt" "cat $work/src/small.txt" >/dev/null 2>&1
  read -r mq mc < <(python3 -c 'import json, sys
r = json.load(open(sys.argv[1]))["results"]
print(*(round(x["median"] * 1e6) for x in r))' "$work/h.json")
  report hyperfine "$mq" "$mc"
  exit 0
fi

qv=() ; ct=()
for ((i = 0; i < 5; ++i)); do  # warm the page cache for both
  "$qvtool" cat "$work/ARC.cpk" small.txt >/dev/null; cat "$work/src/small.txt" >/dev/null
done
for ((i = 0; i < runs; ++i)); do
  qv+=("$(time_us "$qvtool" cat "$work/ARC.cpk" small.txt)")
  ct+=("$(time_us cat "$work/src/small.txt")")
done
report "paired, from bash" "$(median "${qv[@]}")" "$(median "${ct[@]}")"
