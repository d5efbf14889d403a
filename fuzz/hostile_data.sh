#!/usr/bin/env bash
# Hostile game data through the real program. For each game table and scene file of the sample data
# set (the table below), a mutated copy (truncated, a count at its maximum, an offset past the end,
# every record byte but the text offsets at 0x7F so that ids, indexes and counts are out of range) is
# packed back into its archive and the program is run headless through the part of the game that
# reads it. Each run must end with a clear log line and the game going on or back at the title: never
# a crash (exit 255 or a signal, a sanitizer report), never a hang or a softlock (the frame limit
# reached before the flow's last checkpoint and without a return to the title).
#
#   fuzz/hostile_data.sh [-b BIN_DIR] [-o OUT] [-j JOBS] [-f REGEX] [-l]
#
# -b the folder with quorvale and qvtool (default build/release/bin; an asan build's bin folder makes
# the sanitizers watch too), -o where the runs go (default /tmp/qv_hostile), -j parallel runs (2),
# -f only the cases whose "file mutation flow" line matches REGEX, -l list the cases and stop.
# Prints one line a case: HARNESS ERROR when the program could not be started at all (exit 126 or
# 127: nothing was tested, and the script ends with status 3), else OK (went on, back at the title, still at the world base, back in the dungeon after its location event was refused, or a battle still
# turning through escape rolls with a new warning logged, or stopped before the frame limit with a new
# warning or error logged), or CRASH / STALL (see OUT/<case>/run.err), then what was mutated and the
# first warning or error that the unchanged sample's run of the same flow does not log.
set -u

bin=
out=/tmp/qv_hostile
jobs=2
filter=.
list_only=0
while getopts b:o:j:f:l opt; do
  case $opt in
    b) bin=$OPTARG ;;
    o) out=$OPTARG ;;
    j) jobs=$OPTARG ;;
    f) filter=$OPTARG ;;
    l) list_only=1 ;;
    *) exit 2 ;;
  esac
done
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${bin:-$root/build/release/bin}

# ---- The table: archive, path inside it, flow, mutations ----
# Flows: title (boot, database and title), story (a new game through the opening events to the world
# base), cave (on into the sample cave), location (on through the cave's quick help to its location
# event), battle (the sample battle through --scene, fought with
# Circle). Mutations: trunc, count, offset, fields (GBN tables); trunc, count, member, offset (CL3);
# trunc, header (anything else).
table() {
  local t
  for t in stCharaPlayer stCharaMonster stDungeon stItem stAbility stTreasure stDecision stAvatar stSkill \
    stSkillScope stBattleAI stGallery stAvtDec stAvtMsg stHelp stHistory stVideo stArea stFacePortrait stMuseum \
    stDungeonObject stDungeonObjectEffect stDungeonObjectEmit stFormation stClassHeader stClassExp stPlan stMission \
    stScenarioTitle stBossPowerUp stRandomItem stVornakTransSkill stCharaLevelUp01 stLvCap0101 stClassParameter001; do
    echo "SYSTEM database/$t.gbin title trunc count offset fields"
  done
  # The tables the world base, the events and the battle read, through their own scenes too.
  for t in stArea stAvatar stAvtDec stAvtMsg stDecision stDungeon stHelp; do
    echo "SYSTEM database/$t.gbin story count fields"
  done
  for t in stCharaPlayer stCharaMonster stSkill stSkillScope stBattleAI stItem stFormation stVornakTransSkill; do
    echo "SYSTEM database/$t.gbin battle count fields"
  done
  for t in stDungeon stDungeonObject stDungeonObjectEffect stDungeonObjectEmit stTreasure; do
    echo "SYSTEM database/$t.gbin cave fields"
  done
  echo "SYSTEM database/strEvent.gstr story trunc header"
  echo "SYSTEM system/system_text.gst title trunc header"
  echo "GAME EVENT/SCRIPT/0001/main.CL3 story trunc count member offset"
  echo "GAME EVENT/SCRIPT/0002/main.CL3 story trunc count member offset"
  echo "GAME EVENT/SCRIPT/0003/main.CL3 location trunc count member offset"
  echo "GAME script/sample_battle.CL3 battle trunc count member offset"
  echo "GAME BATTLE/PARTS/SControl/main.CL3 battle trunc count member offset"
  echo "GAME BATTLE/PARTS/SNormal/main.CL3 battle trunc member offset"
  echo "GAME BATTLE/PARTS/SGroundArea/main.CL3 battle trunc member offset"
  echo "SYSTEM global/script/EnemyPop/main.CL3 cave trunc member offset"
  echo "SYSTEM global/script/Object/Save/main.CL3 cave trunc member offset"
  echo "GAME2 MODEL/DUNGEON/MAP/0001/001/col_ground.ism2 cave trunc header"
  echo "GAME2 MODEL/DUNGEON/MAP/0001/001/col_camera.ism2 cave trunc header"
}

cases() {
  table | while read -r archive path flow mutations; do
    for m in $mutations; do
      line="$archive $path $m $flow"
      echo "$line" | grep -Eq -- "$filter" && echo "$line"
    done
  done
}

if [ "$list_only" = 1 ]; then
  cases
  exit 0
fi
[ -x "$bin/quorvale" ] && [ -x "$bin/qvtool" ] || { echo "no quorvale/qvtool in $bin (build first)" >&2; exit 2; }
mkdir -p "$out"
out=$(cd "$out" && pwd)
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy QV_LOG=info QUORVALE_COUNTRY=US QV_FRAME_CLOCK=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
# No run takes a picture: the scene is drawn at a quarter of its size, which costs the driver far less.
export QV_RENDER_SCALE=${QV_RENDER_SCALE:-0.5}

# ---- The sample, unpacked once ----
pristine=$out/pristine
if [ ! -f "$pristine/.done" ]; then
  rm -rf "$pristine"
  "$bin/qvtool" sample "$pristine" >/dev/null 2>&1 || { echo "qvtool sample failed" >&2; exit 1; }
  touch "$pristine/.done"
fi
# The dungeon's models are in the second game archive.
for a in SYSTEM GAME GAME2; do
  [ -f "$pristine/.tree-$a" ] && continue
  "$bin/qvtool" ls "$pristine/data/$a.cpk" | cut -f1 | while read -r p; do
    mkdir -p "$pristine/tree/$a/$(dirname "$p")"
    "$bin/qvtool" cat "$pristine/data/$a.cpk" "/$p" >"$pristine/tree/$a/$p"
  done
  touch "$pristine/.tree-$a"
done

# ---- Mutations (little-endian words) ----
u32_at() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
u16_at() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }
put_u32() {  # FILE OFFSET VALUE
  local v=$3
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((v & 255)) $((v >> 8 & 255)) $((v >> 16 & 255)) $((v >> 24 & 255)))" |
    dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
put_u16() {
  local v=$3
  printf "$(printf '\\x%02x\\x%02x' $((v & 255)) $((v >> 8 & 255)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
# The 64-byte GBN block: last in a table file, first in others.
gbn_block() {
  local size=$(stat -c %s "$1")
  if [ "$(dd if="$1" bs=1 skip=$((size - 64)) count=3 status=none)" = GBN ]; then echo $((size - 64)); else echo 0; fi
}

mutate() {  # FILE MUTATION: prints what it did
  local f=$1 m=$2 size b n rs fields i k type off rec
  size=$(stat -c %s "$f")
  case "$f:$m" in
    *:trunc)
      truncate -s $((size / 2)) "$f"; echo "cut to $((size / 2)) of $size bytes" ;;
    *.gbin:count | *.gbn:count)
      b=$(gbn_block "$f"); put_u32 "$f" $((b + 24)) 4294967295; echo "record count 0xFFFFFFFF" ;;
    *.gbin:offset | *.gbn:offset)
      b=$(gbn_block "$f"); put_u32 "$f" $((b + 20)) $((size * 2)); put_u32 "$f" $((b + 44)) $((size + 4))
      echo "record and text offsets past the end" ;;
    *.gbin:fields | *.gbn:fields)
      # Every record byte but the text fields' pool offsets at 0x7F: ids, indexes, counts and sizes
      # far out of range (0x7F7F7F7F in a word, 0x7F7F in a half word) while the table is accepted.
      b=$(gbn_block "$f"); rec=$(u32_at "$f" $((b + 20))); n=$(u32_at "$f" $((b + 24))); rs=$(u32_at "$f" $((b + 28)))
      fields=$(u16_at "$f" $((b + 32))); off=$(u32_at "$f" $((b + 36)))
      [ "$fields" -lt 32768 ] || fields=0
      local texts=" "
      for ((k = 0; k < fields && k < 256; k++)); do
        [ "$(u16_at "$f" $((off + 4 * k)))" = 5 ] && texts+="$(u16_at "$f" $((off + 4 * k + 2))) "
      done
      local keep=$(mktemp)
      cp "$f" "$keep"
      head -c $((n * rs)) /dev/zero | tr '\0' '\177' | dd of="$f" bs=1M seek="$rec" oflag=seek_bytes conv=notrunc status=none
      for ((i = 0; i < n; i++)); do
        for t in $texts; do dd if="$keep" of="$f" bs=4 count=1 skip=$((rec + i * rs + t)) seek=$((rec + i * rs + t)) \
          iflag=skip_bytes oflag=seek_bytes conv=notrunc status=none; done
      done
      rm -f "$keep"
      echo "$n records of $rs bytes at 0x7F but their text offsets" ;;
    *.[Cc][Ll]3:count)
      put_u32 "$f" 12 4294967295; echo "section count 0xFFFFFFFF" ;;
    *.[Cc][Ll]3:member)
      put_u32 "$f" $(($(u32_at "$f" 16) + 32)) 2147483647; echo "first section's member count 0x7FFFFFFF" ;;
    *.[Cc][Ll]3:offset)
      put_u32 "$f" $(($(u32_at "$f" 16) + 40)) $((size * 2)); echo "first section's offset past the end" ;;
    *:header)
      for ((k = 4; k < 32 && k + 4 <= size; k += 4)); do put_u32 "$f" $k 2147483647; done
      echo "header words 4..28 at 0x7FFFFFFF" ;;
    *) echo "unknown mutation $m for $f" >&2; return 1 ;;
  esac
}

# ---- Flows: the input script and the log line that means the flow went through ----
# The story and cave inputs are the end-to-end runs' own: the opening event's lines, its choice list
# (the first Down wakes it), the question, the chapter card and the camp event's menu, then the world
# base's cursor onto the sample cave. A damaged file that changes what the flow asks for stops these
# waits: such a run reads STALL and its log says whether the game itself still went on.
taps() { local f; for ((f = $2; f <= $3; f += $4)); do echo "$f-$((f + 3)) $1"; done; }
flow_script() {
  taps Cross 40 6000 20
  echo "wait title: the menu takes input"
  case $1 in
    title | battle) echo "30 quit" ;;
    story | cave | location)
      echo "10 Circle"
      printf '%s\n' "wait events: line of 1 (name 1)" "200 Circle" "wait events: line of -1 (name 2)" "150 Circle" \
        "200 Circle" "wait events: choice list of 2" "30 Down" "45 Down" "60 Circle" "wait events: line of -1 (name 1)" \
        "150 Circle" "200 Circle" "wait events: info line" "30 Circle" "wait events: question" "30 Down" "50 Circle" \
        "wait events: question answered" "wait events: the line shows whole" "10 Circle" "wait events: line passed" \
        "wait events: the chapter card waits to be dismissed" "20 Circle" "wait events: movie 2 ends" \
        "wait main menu: open (mode 1)" "60 Cross" "wait main menu: asking whether to leave the event's menu" \
        "40 Up" "60 Circle" "wait main menu: closed" "wait gameChapSave: started" "30 Down" "50 Circle" \
        "wait world base: world base ready"
      if [ "$1" = story ]; then echo "30 quit"; else
        printf '%s\n' "60-75 LStickRight" "wait cursor on \"Timekeeper\"" "20-35 LStickLeft" \
          "wait cursor on \"Sample Cave 1\"" "40 Click 480 262" "wait world base: enter \"Sample Cave 1\"?" "30 Circle"
        # Presses that close a window the dungeon opens to say its visit ends.
        taps Circle 400 3000 100
        echo "wait dungeon: DungeonMain state 9"
        if [ "$1" = cave ]; then echo "60 quit"; else
          # The cave's quick help closes, then the leader walks east onto the location.
          echo "wait dungeon: quick help 5 open"; taps Circle 30 1500 30
          echo "wait help: entry 3 page 0 of 1 shown"; taps Cross 30 1500 30
          printf '%s\n' "wait dungeon: quick help closed" "30-3000 LStickLeft" "wait event 3: the script has ended" "60 quit"
        fi
      fi ;;
  esac
}
# The battle: combo presses (the sample's battle is won in about 700 frames), then, for a battle that no
# attack can end, long end-turn holds: each ends the command with an escape roll, which in time ends
# the battle. A battle that takes neither is stuck.
battle_script() {
  echo "wait battle: started (formation"
  taps Circle 20 3000 12
  local f
  for ((f = 3100; f < 11800; f += 200)); do echo "$f-$((f + 129)) R"; done
  echo "wait battle: ended ("
  echo "60 quit"
}
flow_goal() {
  case $1 in
    title) echo "title: the menu takes input" ;;
    story) echo "world base: world base ready" ;;
    cave) echo "dungeon: DungeonMain state 9" ;;
    location) echo "event 3: the script has ended" ;;
    battle) echo "battle: ended (" ;;
  esac
}

run_flow() {  # DIR FLOW
  # Three times what the unchanged sample's story and cave take (about 1,800 and 2,200 frames).
  local d=$1 flow=$2 args=() frames=6000
  if [ "$flow" = battle ]; then
    battle_script >"$d/input.txt"; args=(--scene /script/sample_battle.CL3); frames=12000
  else
    flow_script "$flow" >"$d/input.txt"
  fi
  [ "$flow" = title ] && frames=2000
  mkdir -p "$d/store"
  printf '[GRAPHICS]\nFullScreen = 0\nWidth = 640\nHeight = 360\n' >"$d/store/VelquinVS.ini"
  timeout -k 10 3600 "$bin/quorvale" --data "$d" --store "$d/store" --frames $frames --seed 7 \
    --input "$d/input.txt" "${args[@]}" >"$d/run.out" 2>"$d/run.err"
  echo $? >"$d/run.status"
}

# The warnings and errors of a log, without the frame counters that change from run to run.
problems() { grep -E "warning|error" "$1" | grep -v "^\[input\]" | sed 's/[0-9][0-9]*/N/g' | sort -u; }

one_case() {  # ARCHIVE PATH MUTATION FLOW
  local archive=$1 path=$2 m=$3 flow=$4
  local name=$(echo "$path-$m-$flow" | tr '/' '_')
  local d=$out/$name
  rm -rf "$d"; mkdir -p "$d/data" "$d/tree"
  local what
  if [ "$m" = control ]; then what="unchanged"; else
    cp -al "$pristine/tree/$archive" "$d/tree/$archive"
    local lower=$(echo "$path" | tr 'A-Z' 'a-z')
    [ -f "$pristine/tree/$archive/$lower" ] || { echo "$name: $archive holds no $lower"; return; }
    rm -f "$d/tree/$archive/$lower"; cp "$pristine/tree/$archive/$lower" "$d/tree/$archive/$lower"
    what=$(mutate "$d/tree/$archive/$lower" "$m") || { echo "$name: cannot mutate"; return; }
  fi
  for f in "$pristine"/data/*; do ln "$f" "$d/data/"; done
  if [ "$m" != control ]; then
    rm -f "$d/data/$archive.cpk" "$d/data/$archive"0*.pac
    "$bin/qvtool" pack "$d/tree/$archive" "$d/data/$archive" >/dev/null 2>&1 || { echo "$name: repack failed"; return; }
  fi
  run_flow "$d" "$flow"
  local status=$(cat "$d/run.status") goal=$(flow_goal "$flow") verdict reason
  # The story and cave flows pass the title once on the way; the battle flow starts in the battle.
  local titles=$(grep -cE "^quorvale [a-z]+: title: the menu takes input" "$d/run.err") passed=1
  [ "$flow" = battle ] && passed=0
  reason=$(comm -13 <(problems "$out/control-$flow/run.err" 2>/dev/null) <(problems "$d/run.err") | head -1)
  if [ "$status" = 126 ] || [ "$status" = 127 ]; then
    # timeout's own codes for a program it could not run: the data was never read.
    verdict="HARNESS ERROR (exit $status)"
    reason="the program did not start: $(head -c 200 "$d/run.err" | tr '\n' ' ')"
    touch "$out/.harness-error"
  elif [ "$status" -ge 128 ] || [ "$status" = 255 ] || [ "$status" = 124 ] ||
    grep -qE "AddressSanitizer|runtime error:|LeakSanitizer" "$d/run.err"; then
    verdict="CRASH (exit $status)"
  elif grep -qF "$goal" "$d/run.err"; then
    verdict="OK, went on"
  elif [ "$flow" != title ] && [ "$titles" -gt "$passed" ]; then
    verdict="OK, back at the title"
  elif [ "$flow" = cave ] && [ -n "$reason" ] && grep -qE "^quorvale [a-z]+: scene: dungeon [0-9]+ left" "$d/run.err"; then
    verdict="OK, back at the world base"
  elif [ "$flow" = cave ] && [ -n "$reason" ] && grep -qF "$(flow_goal story)" "$d/run.err" &&
    ! grep -q "scene: dungeon" "$d/run.err"; then
    # The world base still takes the player's input; the damage only keeps the cave out of reach.
    verdict="OK, at the world base"
  elif [ "$flow" = location ] && [ -n "$reason" ] &&
    grep -E "^quorvale [a-z]+: (event 3: |dungeon player: rebound)" "$d/run.err" | grep -A1 "event 3: " | grep -q "rebound"; then
    # The location's event was refused and the leader stands in the dungeon again, free to walk.
    verdict="OK, back in the dungeon"
  elif [ "$flow" = battle ] && [ -n "$reason" ] && [ "$(grep -c "battle: escape roll" "$d/run.err")" -ge 2 ]; then
    # No attack and no lucky roll ended it, but the turns still pass and the party keeps trying.
    verdict="OK, turns go on"
  elif [ "$flow" = battle ] && grep -qE "scene preview: .*(cannot be loaded|has no label main)" "$d/run.err"; then
    # The start option's own end: it names the scene it refused and has no title to go back to.
    verdict="OK, scene refused"
  elif ! grep -q "frames shown; quitting" "$d/run.err" && [ -n "$reason" ]; then
    verdict="OK, stopped (exit $status)"
  elif [ -z "$reason" ]; then
    verdict="STALL, nothing logged"
  else
    verdict="STALL"
  fi
  printf '%-62s %-22s %s | %s\n' "$archive:$path $m/$flow" "$verdict" "$what" "${reason:-no new warning}"
}

# Controls first, side by side: the repacked sample must go through every flow.
flows=$(for flow in title story cave location battle; do cases | grep -q " $flow\$" && echo $flow; done)
for flow in $flows; do
  [ -f "$out/control-$flow/run.status" ] && continue
  d=$out/control-$flow; rm -rf "$d"; mkdir -p "$d/data"
  for f in "$pristine"/data/*; do ln "$f" "$d/data/"; done
  run_flow "$d" "$flow" &
done
wait
for flow in $flows; do
  case $(cat "$out/control-$flow/run.status") in
    126 | 127)
      echo "the program could not be started for the control run of $flow (exit $(cat "$out/control-$flow/run.status"); see $out/control-$flow/run.err)" >&2
      rm -f "$out/control-$flow/run.status"  # so the next run makes it again
      exit 3 ;;
  esac
  grep -qF "$(flow_goal "$flow")" "$out/control-$flow/run.err" ||
    { echo "the control run of $flow did not reach \"$(flow_goal "$flow")\" (see $out/control-$flow)" >&2; exit 1; }
done

rm -f "$out/.harness-error"
running=0
while read -r archive path m flow; do
  one_case "$archive" "$path" "$m" "$flow" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
done < <(cases)
wait
if [ -f "$out/.harness-error" ]; then
  echo "some runs could not start the program; their cases were not tested" >&2
  exit 3
fi
