#!/usr/bin/env bash
# Where the draw calls of a battle frame and a cave frame come from: uprobes on the GPU layer's draw
# entries and the program's frame start, with call stacks, on the main thread only. Each draw is
# named by the first program function above the 2D batcher and the GPU layer (for a batch: the code
# whose append or state change flushed it); printed: draws a frame by that caller, most first.
# Needs perf with uprobe support (root), python3 and a quorvale built with symbols.
# Usage: bench/scene_draw_callers.sh [BUILD_BIN_DIR] [SECONDS] [OUT_DIR] [RUNS (default "battle dungeon")]
set -eu
secs=${2:-10}
out=${3:-$(mktemp -d)}
runs=${4:-battle dungeon}
. "$(dirname "$0")/sample_setup.sh" "${1:-}"
. "$(dirname "$0")/sample_story.sh"
prepare_scene_record "$out"

group=qvdraws$$
exe=$(readlink -f "$bin/quorvale")
. "$(dirname "$0")/frame_probe.sh"
set_uprobes "$group" "$exe" draw draw=libWinDraw drawat=libWinDrawIndicesAt drawex=libWinDrawIndexedEx \
  elements=libWinDrawElements elementsex=libWinDrawElementsEx

record() { record_probes event,ip,sym "$@"; }

callers() {
  python3 - "$1" <<'EOF2'
import collections, re, sys
plumbing = ('libWin', 'prim', '(anonymous namespace)::flush', 'flush', 'makeRoom', 'takeTexture',
            'keepIndexable', 'commit', 'setOrthoEverywhere', '[unknown]')
frames, current = [], collections.Counter()
for record in open(sys.argv[1]).read().split('\n\n'):
    lines = [l for l in record.strip().split('\n') if l.strip()]
    m = re.search(r':(frame|draw\w*|elements\w*):', lines[0]) if lines else None
    if not m: continue
    stack = [re.sub(r'^\s*[0-9a-f]+\s+', '', l).strip().replace('(anonymous namespace)::', '') for l in lines[1:]]
    if stack and stack[0].endswith('(inlined)'): continue
    if m.group(1) == 'frame':
        frames.append(current)
        current = collections.Counter()
        continue
    name = next((s.replace(' (inlined)', '') for s in stack if s and not s.startswith(plumbing)), '?')
    current[re.sub(r'\(.*', '', name)] += 1
frames = frames[1:]
if not frames: sys.exit('no whole frame recorded')
total = collections.Counter()
for f in frames: total.update(f)
n = len(frames)
print(f'  {n} frames; {sum(total.values()) / n:.1f} draws a frame')
for name, v in total.most_common(25):
    print(f'    {name[:64]:64} {v / n:6.1f}')
EOF2
}

report() { callers "$out/$1.txt"; }
record_held_scenes report
