#include "SampleBattleScript.h"

#include <string>

#include "Cl3Writer.h"
#include "SampleDungeon.h"
#include "Stcm2Assembler.h"

namespace qvtools {

namespace {

// 1522 joins a character and 1527 gives it a formation slot; 1706 takes dungeon, marker (ARENA: the
// scripted battles' own arena marker), flag mask, record value, enemy ids and slot flags; 1708 reports
// 1 while a battle runs and 1707 how it ended. 1513 25 lets the skill lists offer transformations.
const char* kBattleScript = R"(
.export main main
.data ENEMIES int = 101, 102, 0, 0, 0, 0
.data SLOTS int = 0, 0, 0, 0, 0, 0
.data RUNS int = 0
.data RESULT int = 0
main:
    cmd 1513 25, 1
    cmd 1522 1
    cmd 1522 2
    cmd 1522 3
    cmd 1527 1, 0
    cmd 1527 2, 1
    cmd 1527 3, 2
    cmd 1706 1, ARENA, 0, 0, ENEMIES, SLOTS
wait:
    yield
    cmd 1708 RUNS[0]
    if RUNS[0], 4, 0, @wait
    cmd 1707 RESULT[0]
idle:
    yield
    jump @idle
)";

// Hero 1 alone against monster 104, which the sample party cannot beat: the battle is lost.
const char* kLostBattleScript = R"(
.export main main
.data ENEMIES int = 104, 0, 0, 0, 0, 0
.data SLOTS int = 0, 0, 0, 0, 0, 0
main:
    cmd 1522 1
    cmd 1527 1, 0
    cmd 1706 1, ARENA, 0, 0, ENEMIES, SLOTS
idle:
    yield
    jump @idle
)";

// The three heroes against six monsters, two of each kind: the fullest battle the sample holds, which
// the frame-cost figures measure.
const char* kSixEnemyBattleScript = R"(
.export main main
.data ENEMIES int = 101, 102, 103, 101, 102, 103
.data SLOTS int = 0, 0, 0, 0, 0, 0
main:
    cmd 1522 1
    cmd 1522 2
    cmd 1522 3
    cmd 1527 1, 0
    cmd 1527 2, 1
    cmd 1527 3, 2
    cmd 1706 1, ARENA, 0, 0, ENEMIES, SLOTS
idle:
    yield
    jump @idle
)";

// Hero 1 alone against the venom slime, with the skill lists offering transformations: the slime's
// bump poisons the hero, whose special form is in its list. The script reads how the battle ended.
const char* kVenomBattleScript = R"(
.export main main
.data ENEMIES int = 105, 0, 0, 0, 0, 0
.data SLOTS int = 0, 0, 0, 0, 0, 0
.data RUNS int = 0
.data RESULT int = 0
main:
    cmd 1513 25, 1
    cmd 1522 1
    cmd 1527 1, 0
    cmd 1706 1, ARENA, 0, 0, ENEMIES, SLOTS
wait:
    yield
    cmd 1708 RUNS[0]
    if RUNS[0], 4, 0, @wait
    cmd 1707 RESULT[0]
idle:
    yield
    jump @idle
)";

std::vector<uint8_t> container(const char* source) {
  std::string text = source;
  const std::string arena = std::to_string(kSampleArenaMarker);
  for (size_t at = text.find("ARENA"); at != std::string::npos; at = text.find("ARENA", at)) text.replace(at, 5, arena);
  std::vector<uint8_t> script;
  std::string error;
  if (!stcm2Assemble(text, script, error)) return {};
  Cl3Document c;
  c.members.push_back({"script/main.stcm2", 0, script, {}, {}});
  return writeCl3(c);
}

}  // namespace

std::vector<uint8_t> sampleBattleContainer() { return container(kBattleScript); }

std::vector<uint8_t> sampleLostBattleContainer() { return container(kLostBattleScript); }

std::vector<uint8_t> sampleSixEnemyBattleContainer() { return container(kSixEnemyBattleScript); }

std::vector<uint8_t> sampleVenomBattleContainer() { return container(kVenomBattleScript); }

}  // namespace qvtools
