#!/usr/bin/env bash
# The GL passes of a battle frame and a cave frame, and what each costs the main thread in futex calls.
# A software GL driver runs a pass on its rasterizer threads once the next pass begins; a draw that
# samples a target of a pass not yet finished waits for it, and every rasterizer thread that finishes
# wakes the waiting main thread again. So the main thread's futex calls and context switches a frame
# follow the number of such reads a frame (times the driver's thread count, LP_NUM_THREADS when set).
# For SECONDS of each run (scene_profile.sh's runs), uprobes on the program's frame end and render
# target binds and the futex syscall, with call stacks, on the main thread only; printed: the frames
# seen, the futex calls and context switches a frame, and each pass (named by the program function
# that bound its target, in frame order) with its futex calls a frame, split into hand-offs (the
# main thread signalling the rasterizer threads: a finished pass handed over, one call a sleeping
# thread), waits (for a sampled target's pass to finish) and lock hand-backs (a mutex given back to a
# rasterizer thread waiting on it, mostly right after a wait); then the hand-offs a frame by the
# program function that made them (a target change seen at a clear or a draw, the present, a fence).
# Each run's record stays in OUT_DIR.
# Needs perf with uprobe support (root), python3 and a quorvale built with symbols.
# Usage: bench/scene_waits.sh [BUILD_BIN_DIR] [SECONDS] [OUT_DIR] [RUNS (default "battle dungeon")]
set -eu
secs=${2:-20}
out=${3:-$(mktemp -d)}
runs=${4:-battle dungeon}
. "$(dirname "$0")/sample_setup.sh" "${1:-}"
. "$(dirname "$0")/sample_story.sh"
prepare_scene_record "$out"

group=qvwaits$$
exe=$(readlink -f "$bin/quorvale")
. "$(dirname "$0")/frame_probe.sh"
set_uprobes "$group" "$exe" "bind and present" bind=libWinBindRenderTarget present=libWinDrawBackTexture

record() {  # NAME LOG_LINE ARGS...: records the run's main thread once the line is logged
  local name=$1 pid
  start_when_logged "$@"
  pid=$run_pid
  perf stat -x, -e context-switches -t "$pid" -o "$out/$name.stat" -- \
    perf record -q -e "$group:*" -e syscalls:sys_enter_futex --call-graph dwarf,16384 -t "$pid" \
    -o "$out/$name.data" -- sleep "$secs" >/dev/null 2>&1
  kill "$pid"
  wait "$pid" || true
  perf script -i "$out/$name.data" -F event,ip,sym 2>/dev/null >"$out/$name.txt"
}

passes() {
  python3 - "$1" "$2" <<'EOF'
import collections, re, sys
# A pass is named by the first program function under the bind that is not part of binding itself.
plumbing = ('libWin', 'CPSGLGraphics::OpenScene', 'grBeginScene', 'CSurface::Bind', 'grBindBackBuffer',
            'bindBackBuffer', 'bindCapture', 'bindByRule', 'grBindSceneSurface', '[unknown]')
events = []
for record in open(sys.argv[1]).read().split('\n\n'):
    lines = [l for l in record.strip().split('\n') if l.strip()]
    m = re.search(r':(frame|bind|present|sys_enter_futex):', lines[0]) if lines else None
    if not m: continue
    stack = [re.sub(r'^\s*[0-9a-f]+\s+', '', l).strip().replace('(anonymous namespace)::', '') for l in lines[1:]]
    # The bind probe also sits where the function is inlined; one event per bind counts.
    if m.group(1) in ('bind', 'present') and stack and stack[0].endswith('(inlined)'): continue
    events.append((m.group(1), stack))
frames, current = [], []
for kind, stack in events:
    if kind == 'frame':
        frames.append(current)
        current = []
    else:
        current.append((kind, stack))
frames = frames[1:]  # the first holds the part of a frame before the record began
if not frames: sys.exit('no whole frame recorded')
order, cost = [], collections.defaultdict(lambda: [0, 0, 0, 0])
handoffs = collections.Counter()
futex = 0
def program_frame(stack):
    return next((s.replace(' (inlined)', '') for s in stack if s and not s.startswith(('[unknown]', '_', 'futex', 'lll_'))
                 and 'pthread' not in s and not s.startswith('drawElements')), '?')
for frame in frames:
    name, seen = '(before the first bind)', collections.Counter()
    for kind, stack in frame:
        if kind == 'present':
            name = '(into the window)'
            if name not in order: order.append(name)
        elif kind == 'bind':
            name = next((s.replace(' (inlined)', '') for s in stack if s and not s.startswith(plumbing)), '?')
            seen[name] += 1
            name = f'{name} #{seen[name]}' if seen[name] > 1 else name
            if name not in order: order.append(name)
        else:
            futex += 1
            cost[name][0] += 1
            top = ' '.join(stack[:4])
            if 'wait' in stack[0] and 'lock' not in stack[0]:
                cost[name][2] += 1
            elif 'lock_wake' in top:
                cost[name][3] += 1
            else:
                cost[name][1] += 1
                handoffs[program_frame(stack)] += 1
n = len(frames)
switches = next((float(l.split(',')[0]) for l in open(sys.argv[2]) if ',context-switches,' in l), 0.0)
print(f'  {n} frames; a frame: {futex / n:.1f} futex calls, {switches / n:.1f} context switches')
print(f'    {"pass (bound by)":52} {"futex":>6} {"hand-offs":>9} {"waits":>6} {"locks":>6}')
for name in ['(before the first bind)'] + order:
    c = cost[name]
    if c[0] == 0: continue
    print(f'    {name[:52]:52} {c[0] / n:6.1f} {c[1] / n:9.1f} {c[2] / n:6.1f} {c[3] / n:6.1f}')
print('  hand-offs a frame by where they were made:')
for name, v in handoffs.most_common(8):
    print(f'    {name[:60]:60} {v / n:5.1f}')
EOF
}

report() { passes "$out/$1.txt" "$out/$1.stat"; }
record_held_scenes report
