#!/usr/bin/env bash
# Where the fragment-state changes of a battle frame and a cave frame come from: a uprobe on the
# GPU layer's record of a draw that stores the fragment state (the draws a software driver compares
# and copies its whole fragment-state record for), with what changed since the draw before (program,
# uniform, texture, target, other; state: depth, stencil, alpha test, blend, colour mask, viewport) and the
# call stack, on the main thread only. Printed: changes a frame by cause, then by the first program
# function above the 2D batcher and the GPU layer, with the causes each caller's changes had.
# Needs perf with uprobe support (root), python3 and a quorvale built with symbols.
# Usage: bench/scene_frag_callers.sh [BUILD_BIN_DIR] [SECONDS] [OUT_DIR] [RUNS (default "battle dungeon")]
set -eu
secs=${2:-10}
out=${3:-$(mktemp -d)}
runs=${4:-battle dungeon}
. "$(dirname "$0")/sample_setup.sh" "${1:-}"
. "$(dirname "$0")/sample_story.sh"
prepare_scene_record "$out"

group=qvfrag$$
exe=$(readlink -f "$bin/quorvale")
. "$(dirname "$0")/frame_probe.sh"
symbol=$(nm "$exe" | awk '$3 ~ /glFragmentChangeDrawn/ { print $3; exit }')
[ -n "$symbol" ] || { echo "no fragment-change probe point in $exe" >&2; exit 2; }
set_uprobes "$group" "$exe" "fragment-change" "change=$symbol causes=%di:u32"

record() { record_probes event,trace,ip,sym "$@"; }

callers() {
  python3 - "$1" <<'EOF2'
import collections, re, sys
plumbing = ('libWin', 'platform::gpu', 'drawElements', 'Ism2DrawModel', 'drawInstance', 'drawGeometry', 'drawShape', 'prim', 'flush', 'makeRoom', 'takeTexture', 'keepIndexable', 'commit',
            'setOrthoEverywhere', 'layer', '[unknown]')
names = ((1, 'program'), (2, 'uniform'), (4, 'texture'), (8, 'target'), (16, 'other'), (32, 'state'))
def label(bits):
    return '+'.join(n for b, n in names if bits & b) or 'none'
frames, current = [], []
for record in open(sys.argv[1]).read().split('\n\n'):
    lines = [l for l in record.strip().split('\n') if l.strip()]
    m = re.search(r':(frame|change):', lines[0]) if lines else None
    if not m: continue
    if m.group(1) == 'frame':
        frames.append(current)
        current = []
        continue
    c = re.search(r'causes=(0x[0-9a-f]+|\d+)', lines[0])
    bits = int(c.group(1), 0) if c else 0
    stack = [re.sub(r'^\s*[0-9a-f]+\s+', '', l).strip().replace('(anonymous namespace)::', '') for l in lines[1:]]
    name = next((s.replace(' (inlined)', '') for s in stack if s and not s.startswith(plumbing)), '?')
    current.append((re.sub(r'\(.*', '', name), bits))
frames = frames[1:]
if not frames: sys.exit('no whole frame recorded')
n = len(frames)
by_cause, by_caller, caller_causes = collections.Counter(), collections.Counter(), collections.defaultdict(collections.Counter)
for f in frames:
    for name, bits in f:
        by_cause[label(bits)] += 1
        by_caller[name] += 1
        caller_causes[name][label(bits)] += 1
print(f'  {n} frames; {sum(by_cause.values()) / n:.1f} fragment-state changes a frame')
print('  by cause (all that changed since the draw before):')
for name, v in by_cause.most_common():
    print(f'    {name:40} {v / n:6.1f}')
print('  by caller:')
for name, v in by_caller.most_common(25):
    causes = ', '.join(f'{k} {c / n:.1f}' for k, c in caller_causes[name].most_common())
    print(f'    {name[:56]:56} {v / n:6.1f}  ({causes})')
EOF2
}

report() { callers "$out/$1.txt"; }
record_held_scenes report
