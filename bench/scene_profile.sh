#!/usr/bin/env bash
# Where the main thread's time goes in the battle and the cave: `perf record` (DWARF call graphs) of
# the main thread only, for SECONDS of each run, split by where each sample lands: the GL driver, the
# C library, the kernel or the program. A driver's own use of the C library and the kernel (its
# copies, its waits for its rasterizer threads) counts under those, as the frame pays for it. The
# runs are scene_cost.sh's: the sample battle through --scene, and the story run, recorded from a
# few seconds after the cave's quick help has closed. Each run's record stays in OUT_DIR.
# Needs perf (and permission to record the process) and python3.
# Usage: bench/scene_profile.sh [BUILD_BIN_DIR] [SECONDS] [OUT_DIR]
set -eu
secs=${2:-30}
out=${3:-$(mktemp -d)}
. "$(dirname "$0")/sample_setup.sh" "${1:-}"
. "$(dirname "$0")/sample_story.sh"
prepare_scene_record "$out"

record() {  # NAME LOG_LINE ARGS...: records the run's main thread once the line is logged
  local name=$1 pid
  start_when_logged "$@"
  pid=$run_pid
  perf record -q -F 4000 --call-graph dwarf,8192 -t "$pid" -o "$out/$name.data" -- sleep "$secs" >/dev/null 2>&1
  kill "$pid"
  wait "$pid" || true
  perf script -i "$out/$name.data" -F ip,sym,dso 2>/dev/null >"$out/$name.txt"
}

split() {
  python3 - "$1" <<'EOF'
import collections, re, sys
libc = re.compile(r'^(__mem|__str|__futex|__GI_|___?pthread|__lll|_int_|malloc|free|__libc|clock_gettime|__clock)')
def kind(dso):
    if 'kernel' in dso: return 'kernel'
    if any(k in dso for k in ('libc.so', 'libm.so', 'libstdc++', 'libgcc', 'vdso')): return 'libc'
    if 'quorvale' in dso: return 'program'
    if any(k in dso for k in ('dri', 'LLVM', 'gallium', 'glapi', 'GLdispatch', 'OpenGL', 'libGL', 'libEGL', 'JIT')): return 'driver'
    return 'other'
def frames(path):
    stack = []
    for line in open(path):
        m = re.match(r'\s+[0-9a-f]+\s+(.*)\s+\((.*)\)$', line.rstrip('\n'))
        if m:
            stack.append([re.sub(r'\+0x[0-9a-f]+$', '', m.group(1)), m.group(2)])
        elif stack:
            yield stack
            stack = []
    if stack: yield stack
kinds, leaves, callers, n = collections.Counter(), collections.Counter(), collections.Counter(), 0
for stack in frames(sys.argv[1]):
    # An inlined frame belongs where it was inlined; the driver's JIT code to the driver.
    for i, f in enumerate(stack):
        if f[1] == 'inlined':
            f[1] = 'libc.so' if libc.match(f[0]) else next((g[1] for g in stack[i + 1:] if g[1] != 'inlined'), 'other')
        if f[1].startswith('/tmp/perf-'): f[1] = 'JIT'
    n += 1
    k = kind(stack[0][1])
    kinds[k] += 1
    leaves[(k, stack[0][0] if stack[0][0] != '[unknown]' else stack[0][1])] += 1
    if k in ('libc', 'kernel'):
        callers[next((f[0] for f in stack if 'quorvale' in f[1]), '?')] += 1
if n == 0: sys.exit('no samples')
print(f"  {n} samples: " + ", ".join(f"{k} {100.0 * v / n:.1f}%" for k, v in kinds.most_common()) +
      f"; libc + kernel {100.0 * (kinds['libc'] + kinds['kernel']) / n:.1f}%")
print("  top leaves: " + "; ".join(f"{s.split('/')[-1][:48]} ({k}) {100.0 * v / n:.1f}%" for (k, s), v in leaves.most_common(10)))
print("  libc + kernel under: " + "; ".join(f"{s[:48]} {100.0 * v / n:.1f}%" for s, v in callers.most_common(8)))
EOF
}

record battle "battle: state 6" --frames 30000 --input "$work/battle.txt" --scene /script/sample_battle_six.CL3
record dungeon "dungeon: quick help closed" --frames 40000 --input "$work/story.txt"
for name in battle dungeon; do
  echo "$name (main thread, $secs s):"
  split "$out/$name.txt"
done
echo "records in $out; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
