# The input script of the sample game's story run, shared by the scene benchmarks: title, the opening
# event, the world base, the camp menu and the sample cave up to its quick help closing, then HOLD
# frames there before quitting. Sourced; `story_script HOLD` prints it.

taps() {  # NAME FIRST LAST STEP: a press every STEP frames, held 4 frames
  local f
  for ((f = $2; f <= $3; f += $4)); do echo "$f-$((f + 3)) $1"; done
}

story_script() {
  local hold=$1
  taps Cross 40 6000 20
  echo "wait title: the menu takes input"
  echo "$hold Circle"
  echo "wait events: line of 3 (name 1)"
  echo "200 Circle"
  echo "wait events: line of -1 (name 2)"
  echo "150 Circle"; echo "200 Circle"
  echo "wait events: choice list of 2"; echo "30 Down"; echo "45 Down"; echo "60 Circle"
  echo "wait events: line of -1 (name 1)"; echo "150 Circle"; echo "200 Circle"
  echo "wait events: info line"; echo "30 Circle"
  echo "wait events: question"; echo "30 Down"; echo "50 Circle"
  echo "wait events: question answered"
  echo "wait events: the line shows whole"; echo "10 Circle"
  echo "wait events: line passed"
  echo "wait events: the chapter card waits to be dismissed"; echo "20 Circle"
  echo "wait events: movie 2 ends"
  # The camp event opens the camp menu over itself: cancel, then yes to leaving it.
  echo "wait main menu: open (mode 1)"; echo "60 Cross"
  echo "wait main menu: asking whether to leave the event's menu"; echo "40 Up"; echo "60 Circle"
  echo "wait main menu: closed"
  # The chapter end's save prompt: no.
  echo "wait gameChapSave: started"; echo "30 Down"; echo "50 Circle"
  echo "wait world base: world base ready"
  echo "$hold Triangle"
  echo "wait menu: opened"
  echo "$hold Cross"
  taps Cross $((hold + 40)) $((hold + 2000)) 40
  echo "wait menu: closed"
  echo "60-75 LStickRight"
  echo "wait cursor on \"Timekeeper\""
  echo "20-35 LStickLeft"
  echo "wait cursor on \"Sample Cave 1\""
  echo "40 Click 480 262"
  echo "wait world base: enter \"Sample Cave 1\"?"
  echo "30 Circle"
  echo "wait dungeon: DungeonMain state 9"
  # The first visit opens the quick help; the field holds still until it is closed.
  echo "wait dungeon: quick help 5 open"
  taps Circle 30 1500 30
  echo "wait help: entry 3 page 0 of 1 shown"
  taps Cross 30 1500 30
  echo "wait dungeon: quick help closed"
  echo "$hold quit"
}

# The two held scenes the profiling scripts record: the story run kept in the cave, and the sample
# battle through --scene kept at its first command, each for FRAMES (default 20000) before it quits;
# written to $work/story.txt and $work/battle.txt.
write_held_scene_inputs() {
  local hold=${1:-20000}
  story_script 240 | sed "\$s/.*/$hold quit/" >"$work/story.txt"
  printf 'wait battle: state 6\n%s quit\n' "$hold" >"$work/battle.txt"
}

# The common start of the recording scripts: perf and python3 are there, OUT exists, the frame clock
# is fixed and the held scenes' inputs are written (FRAMES as for write_held_scene_inputs).
prepare_scene_record() {
  command -v perf >/dev/null && command -v python3 >/dev/null || { echo "needs perf and python3" >&2; exit 2; }
  mkdir -p "$1"
  export QV_FRAME_CLOCK=1
  write_held_scene_inputs "${2:-}"
}

# Records each held scene named in $runs with the caller's `record NAME LOG_LINE ARGS...`, then prints
# each under a heading with the caller's REPORT NAME.
record_held_scenes() {
  local report=$1 name
  for name in $runs; do
    case $name in
      battle) record battle "battle: state 6" --frames 30000 --input "$work/battle.txt" \
        --scene /script/sample_battle_six.CL3 ;;
      dungeon) record dungeon "dungeon: quick help closed" --frames 40000 --input "$work/story.txt" ;;
      *) echo "no run named $name" >&2; exit 2 ;;
    esac
  done
  for name in $runs; do
    echo "$name (main thread, $secs s):"
    "$report" "$name"
  done
  echo "records in $out; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
}
