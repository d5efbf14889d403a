#!/usr/bin/env bash
# Which shader variants the GL driver compiles while the battle or the cave is held, when, and for
# which of our draws. A software driver that generates code per state combination (fragment shader,
# triangle set-up, vertex fetch) starts a code module for each; a uprobe on the code generator's
# module creation records the module's name with the call graph, so each compile is put down to the
# first frame of ours above the GL call. A held scene should compile nothing after its first
# seconds: a compile later means its draws cycle through more states than the driver keeps.
# Prints the compiles per 10 s window by module kind, then the callers of those after the first
# window. The runs are scene_profile.sh's; the record stays in OUT_DIR.
# Needs root (uprobes), perf and python3, and the driver's code generator as a shared library.
# Usage: bench/scene_compiles.sh [BUILD_BIN_DIR] [battle|cave] [SECONDS] [OUT_DIR]
set -eu
scene=${2:-battle}
secs=${3:-60}
out=${4:-$(mktemp -d)}
. "$(dirname "$0")/sample_setup.sh" "${1:-}"
. "$(dirname "$0")/sample_story.sh"
lib=$(ldconfig -p | awk '/libLLVM-[0-9.]+\.so\.1 / { print $NF; exit }')
[ -n "$lib" ] || { echo "no code generator library found" >&2; exit 2; }
prepare_scene_record "$out" 40000

group=qvcompiles$$
trap "perf probe -q -d '$group:*' >/dev/null 2>&1 || true; rm -rf '$work'" EXIT
exec 9>/tmp/scene_waits.lock
flock 9
perf probe -q -x "$lib" -a "$group:module=LLVMModuleCreateWithNameInContext name=+0(%di):string" ||
  { echo "perf probe could not set the module probe" >&2; exit 2; }
flock -u 9

case $scene in
  battle) start_when_logged battle "battle: state 6" --frames 60000 --input "$work/battle.txt" \
            --scene /script/sample_battle_six.CL3 ;;
  cave) start_when_logged dungeon "dungeon: quick help closed" --frames 80000 --input "$work/story.txt" ;;
  *) echo "scene is battle or cave" >&2; exit 2 ;;
esac
pid=$run_pid
# The windows count from when perf, set up, starts its command (setting up can take seconds).
perf record -q -k CLOCK_MONOTONIC -e "$group:module" --call-graph dwarf,16384 -p "$pid" -o "$out/$scene.data" -- \
  sh -c "python3 -c 'import time; print(time.clock_gettime(time.CLOCK_MONOTONIC))' >'$out/start'; sleep $secs" \
  >/dev/null 2>&1
start=$(cat "$out/start")
kill "$pid"
wait "$pid" || true
perf script -i "$out/$scene.data" -F time,trace,ip,sym,dso 2>/dev/null >"$out/$scene.txt"

python3 - "$out/$scene.txt" "$secs" "$start" <<'EOF'
import collections, re, sys
events, cur = [], None
for line in open(sys.argv[1]):
    m = re.match(r'\s*([0-9.]+):\s.*name="([^"]*)"', line)
    if m:
        cur = [float(m.group(1)), re.sub(r'variant\d+$', 'variant', m.group(2)), []]
        events.append(cur)
        continue
    m = re.match(r'\s+[0-9a-f]+\s+(.*)\s+\((.*)\)$', line.rstrip('\n'))
    if m and cur is not None:
        cur[2].append((re.sub(r'\+0x[0-9a-f]+$', '', m.group(1)), m.group(2)))
print(f"{len(events)} modules in {sys.argv[2]} s")
if not events: sys.exit(0)
t0 = float(sys.argv[3])
windows = collections.defaultdict(collections.Counter)
for t, name, _ in events: windows[int((t - t0) // 10)][name] += 1
for w in sorted(windows):
    print(f"  window {w * 10:3d} s: " + ", ".join(f"{n} x{c}" for n, c in windows[w].most_common()))
def ours(stack):
    # Our frames above the GPU layer's draw entry points.
    names = [f[0].replace('(anonymous namespace)::', '').split('(')[0] for f in stack if 'quorvale' in f[1]]
    names = [n for n in names if n != 'drawElements' and not n.startswith('libWinDraw')]
    return " < ".join(n[:48] for n in names[:3]) or '?'
late = collections.Counter((name, ours(stack)) for t, name, stack in events if t - t0 >= 10)
if late:
    print("after the first 10 s, by caller:")
    for (name, caller), c in late.most_common(15): print(f"  {c:4d} {name}: {caller}")
EOF
echo "record in $out; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
