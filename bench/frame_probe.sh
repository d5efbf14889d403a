# Sourced by the uprobe benches. frame_setup_offset EXE prints the file offset of the program's frame
# set-up step, the probe point for "a frame starts". The step sits in an anonymous namespace, where
# perf's own lookup by name can land elsewhere, so the probe is set by file offset from its symbol.
frame_setup_offset() {
  local exe=$1 address kind fileOffset vaddr memSize _
  address=$(nm "$exe" | awk '$3 == "_ZN12_GLOBAL__N_110frameSetupERK12EngineConfig" { print $1 }')
  [ -n "$address" ] || return 0
  while read -r kind fileOffset vaddr _ _ memSize _; do
    if (( 16#$address >= vaddr && 16#$address < vaddr + memSize )); then
      printf '0x%x\n' $((16#$address - vaddr + fileOffset))
    fi
  done < <(readelf -lW "$exe" | awk '$1 == "LOAD"')
}

# add_frame_probe GROUP EXE: the uprobe GROUP:frame at the start of each frame (root).
add_frame_probe() {
  local offset
  offset=$(frame_setup_offset "$2")
  [ -n "$offset" ] || { echo "no frame set-up step in $2" >&2; exit 2; }
  echo "p:$1/frame $2:$offset" >>/sys/kernel/tracing/uprobe_events
}

# set_uprobes GROUP EXE WHAT NAME=FUNCTION...: the frame probe and one uprobe a function, all removed
# at exit (with the sample's work folder). Two perf probe runs at once can fail; one waits for the other.
set_uprobes() {
  local group=$1 exe=$2 what=$3 p
  local args=()
  shift 3
  trap "perf probe -q -d '$group:*' >/dev/null 2>&1 || true; rm -rf '$work'" EXIT
  add_frame_probe "$group" "$exe"
  for p; do args+=(-a "$group:$p"); done
  exec 9>/tmp/scene_waits.lock
  flock 9
  perf probe -q -x "$exe" "${args[@]}" >/dev/null || { echo "perf probe could not set the $what probes" >&2; exit 2; }
  flock -u 9
}

# record_probes FIELDS NAME LOG_LINE ARGS...: once the run logs LOG_LINE, its main thread's hits of the
# $group probes with call stacks for $secs, kept in $out/NAME.data and printed with FIELDS to
# $out/NAME.txt.
record_probes() {
  local fields=$1 name=$2 pid
  shift
  start_when_logged "$@"
  pid=$run_pid
  perf record -q -e "$group:*" --call-graph dwarf,16384 -t "$pid" -o "$out/$name.data" -- sleep "$secs" \
    >/dev/null 2>&1
  kill "$pid"
  wait "$pid" || true
  perf script -i "$out/$name.data" -F "$fields" 2>/dev/null >"$out/$name.txt"
}
