# Shared start of the benchmarks that run the program on the sample data set; sourced with the
# binary folder as its argument. Leaves `root`, `bin` and `work` (a temporary folder removed at exit,
# with the sample data in $work/data), the headless environment and `median` of its arguments.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${1:-$root/build/release/bin}
[ -x "$bin/quorvale" ] && [ -x "$bin/qvtool" ] || { echo "no quorvale/qvtool in $bin (build first)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/qvtool" sample "$work/data" >/dev/null
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy QV_LOG=info QUORVALE_COUNTRY=US
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
