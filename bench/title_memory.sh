#!/usr/bin/env bash
# Where the resident memory goes at the title: the program runs headless on the sample data set to the
# title (the logos skipped by presses), and at the line it writes on its first title frame the script
# copies /proc/PID/smaps and splits the resident set into mapped files (a library's pages that its
# loading relocated count with it; the GL driver's libraries are most of them), the C library's main
# heap, anonymous mappings of 1 MiB and more (textures, render targets and the engine's heaps are
# mapped on their own from 256 KiB) and the rest.
# Screen-sized render targets show as mappings of width x height x 4 bytes (8,160 KiB at 1920 x 1088).
# Usage: bench/title_memory.sh [BUILD_BIN_DIR] [TOP]   (TOP: how many files and mappings to list, 12)
set -eu
top=${2:-12}
. "$(dirname "$0")/sample_setup.sh" "${1:-}"
for ((f = 2; f <= 120; f += 2)); do echo "$f Circle"; done >"$work/skip.txt"

coproc PROG { exec "$bin/quorvale" --data "$work/data" --store "$work/store" --frames 200 \
    --input "$work/skip.txt" 2>&1 >/dev/null; }
pid=$PROG_PID
exec {out}<&"${PROG[0]}"
line=
while IFS= read -r l <&"$out"; do
  case $l in
    *'boot: first title frame after'*)
      # Read as the line comes (bash itself, no polling process), so within a frame of it.
      cp "/proc/$pid/smaps" "$work/smaps" 2>/dev/null || true
      line=$l ;;
  esac
done
exec {out}<&-
wait "$pid" || { echo "the program failed" >&2; exit 1; }
[ -s "$work/smaps" ] || { echo "the run did not reach the title" >&2; exit 1; }

printf 'load average: %s\n%s\n' "$(cut -d' ' -f1-3 /proc/loadavg)" "${line#*info: }"
awk -v top="$top" '
  /^[0-9a-f]+-[0-9a-f]+ / {
    name = $6; for (i = 7; i <= NF; ++i) name = name " " $i
    if (name == "") name = "[anon]"
    names[++count] = name; next
  }
  /^Size:/ { sizes[count] = $2 }
  /^Rss:/ { rss[count] = $2 }
  END {
    for (i = 1; i <= count; ++i) {
      total += rss[i]
      if (names[i] ~ /^\//) { file[names[i]] += rss[i]; fileTotal += rss[i] }
      else if (names[i] == "[heap]") heap += rss[i]
      else if (names[i] == "[anon]" && rss[i] >= 1024) { big[i] = rss[i]; bigTotal += rss[i]; bigCount++ }
      else rest += rss[i]
    }
    printf "resident at the title:            %8d KiB\n", total
    printf "  mapped files (libraries):       %8d KiB\n", fileTotal
    printf "  main heap of the C library:     %8d KiB\n", heap
    printf "  anonymous mappings >= 1 MiB:    %8d KiB in %d mappings\n", bigTotal, bigCount
    printf "  the rest (stacks, small maps):  %8d KiB\n", rest
    printf "largest files (KiB resident):\n"
    for (k = 0; k < top; ++k) {
      best = ""; bv = -1
      for (f in file) if (file[f] > bv) { bv = file[f]; best = f }
      if (best == "" || bv <= 0) break
      printf "  %8d  %s\n", bv, best; delete file[best]
    }
    printf "largest anonymous mappings (KiB resident / mapped):\n"
    for (k = 0; k < top; ++k) {
      bi = 0; bv = -1
      for (i in big) if (big[i] > bv) { bv = big[i]; bi = i }
      if (bi == 0) break
      printf "  %8d / %8d\n", bv, sizes[bi]; delete big[bi]
    }
  }' "$work/smaps"
