#!/usr/bin/env bash
# Which of our calls the main thread's C library and kernel samples come from, in the records that
# scene_profile.sh leaves: each such sample goes to the first two program frames under it (past the
# GPU layer's draw wrappers), marked "driver" when the GL driver lies between. The kernel's share is
# then split into the driver's wakes of its rasterizer threads and its waits for them, by our caller:
# a wake is paid at each change of render target, a wait where a draw samples what an unfinished
# target pass draws. Needs perf and python3.
# Usage: bench/scene_profile_callers.sh RECORD_DIR [ROWS]
set -eu
dir=${1:?usage: bench/scene_profile_callers.sh RECORD_DIR [ROWS]}
rows=${2:-12}
command -v perf >/dev/null && command -v python3 >/dev/null || { echo "needs perf and python3" >&2; exit 2; }
for name in battle dungeon; do
  [ -f "$dir/$name.data" ] || continue
  echo "$name:"
  perf script -i "$dir/$name.data" -F ip,sym,dso 2>/dev/null | python3 -c '
import collections, re, sys
rows = int(sys.argv[1])
wrappers = {"libWinDrawElements", "libWinDraw", "(anonymous namespace)::drawElements", "libWinDrawIndicesAt",
            "(anonymous namespace)::flush"}
stacks, cur = [], []
for line in sys.stdin:
    m = re.match(r"\s+[0-9a-f]+\s+(.*)\s+\((.*)\)$", line.rstrip("\n"))
    if m:
        cur.append((re.sub(r"\+0x[0-9a-f]+$", "", m.group(1)), m.group(2).split("/")[-1]))
    elif cur:
        stacks.append(cur)
        cur = []
if cur: stacks.append(cur)
if not stacks: sys.exit("  no samples")
def kind(stack):
    dso, sym = stack[0][1], stack[0][0]
    if "kernel" in dso: return "kernel"
    if any(k in dso for k in ("libc.so", "libm.so", "libstdc++", "libgcc", "vdso")): return "libc"
    if dso == "inlined" and re.match(r"^(__mem|__str)", sym): return "libc"
    return None
def driver(dso):
    return any(k in dso for k in ("dri", "LLVM", "gallium", "glapi", "GLdispatch", "libGL"))
by_caller, kernel_use = collections.Counter(), collections.Counter()
n = len(stacks)
for s in stacks:
    k = kind(s)
    if k is None: continue
    ours = [i for i, f in enumerate(s) if "quorvale" in f[1]]
    names = [f[0] for f in s[ours[0]:] if f[0] not in wrappers][:2] if ours else ["?"]
    through = "driver" if any(driver(f[1]) for f in s[:ours[0] if ours else len(s)]) else "direct"
    by_caller[(k, through, " <- ".join(names))] += 1
    if k == "kernel":
        top = " ".join(f[0] for f in s[:14])
        use = "wake" if re.search(r"cond_signal|cond_broadcast|lll_lock_wake|futex_wake", top) else \
              "wait" if re.search(r"cond_wait|lll_lock_wait|futex_wait", top) else \
              "yield" if "sched_yield" in top else "other"
        kernel_use[(use, through, " <- ".join(names))] += 1
print("  C library and kernel samples by caller (share of all the main thread samples):")
for (k, through, who), v in by_caller.most_common(rows):
    print(f"  {100.0 * v / n:5.1f}%  {k:6s} {through:6s} {who[:90]}")
print("  kernel samples by use:")
for (use, through, who), v in kernel_use.most_common(rows):
    print(f"  {100.0 * v / n:5.1f}%  {use:5s} {through:6s} {who[:90]}")
' "$rows"
done
