# Shared start of the benchmarks that run the program on the sample data set; sourced with the
# binary folder as its argument. Leaves `root`, `bin` and `work` (a temporary folder removed at exit,
# with the sample data in $work/data), the headless environment, `median` of its arguments and
# `start_when_logged`.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${1:-$root/build/release/bin}
[ -x "$bin/quorvale" ] && [ -x "$bin/qvtool" ] || { echo "no quorvale/qvtool in $bin (build first)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/qvtool" sample "$work/data" >/dev/null
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy QV_LOG=info QUORVALE_COUNTRY=US
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
# NAME LINE ARGS...: starts the program on the sample with ARGS, logging to $work/NAME.log, and returns
# once LINE is logged, a few seconds into the scene, with the run's pid in `run_pid`.
start_when_logged() {
  local name=$1 line=$2
  shift 2
  "$bin/quorvale" --data "$work/data" --store "$work/store" --seed 7 "$@" 2>"$work/$name.log" >/dev/null &
  run_pid=$!
  until grep -q "$line" "$work/$name.log"; do
    kill -0 "$run_pid" 2>/dev/null || { echo "the $name run ended early" >&2; tail -5 "$work/$name.log" >&2; exit 1; }
    sleep 1
  done
  sleep 3
}
