// qvtool battle encounters: the 3 x 15 encounter records of a dungeon, read from a data folder's
// dungeon table the way the game reads them (variant v, entry i at 356 + 1620 v + 108 i).
// qvtool battle calc: one action of a battle case (BattleCase.h) through the game's calculation,
// pass by pass.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Command.h"
#include "DataTables.h"
#include "InputFile.h"
#include "database/core/DbTableSet.h"
#include "database/tables/DbTableDefs.h"
#include "database/tables/DbTables.h"
#include "game/rpg/BattleParam.h"
#include "platform/os/Process.h"

namespace {

constexpr const char* kBattleUsage = "encounters DIR DUNGEON | calc CASE.txt [--seed N]";

// One line per record. Entries are counted from 0 in the table but printed from 1, so entry 0
// shows as 1; a record whose slots all have monster 0 still gets its line, marked as having no
// enemy.
void printEncounter(int32_t variant, int32_t entry, const BattleParam* p) {
  std::printf("%d %2d  flags 0x%04x bgm %3u min %u", variant, entry + 1, bpGetFlags(p), bpGetBgm(p), bpGetMinSlots(p));
  bool any = false;
  for (int32_t s = 0; s < kBattleSlotCount; ++s) {
    const BattleSlot slot = bpGetSlot(p, s);
    if (slot.monster == 0) continue;
    std::printf("  [%d] %u x %u-%u", s, slot.monster, slot.minCount, slot.maxCount);
    // Only the low three bits are shown: slotFlags 0x0A prints as opt 2, and 0x08 prints nothing.
    if ((slot.slotFlags & 7u) != 0) std::printf(" opt %u", slot.slotFlags & 7u);
    any = true;
  }
  if (!any) std::printf("  (no enemy)");
  // A sight range below 1 leaves out the angle and both chase times as well.
  if (bpGetSightRange(p) >= 1.0f)
    std::printf("  sight %.1f/%.0f chase %d-%ds", static_cast<double>(bpGetSightRange(p)),
                static_cast<double>(bpGetSightAngle(p)), bpGetChaseTime(p, 0), bpGetChaseTime(p, 1));
  if (bpGetRespawnTime(p) != 0) std::printf("  respawn %us", bpGetRespawnTime(p));
  std::printf("\n");
}

// Returns 2 for a bad id, 1 when the folder or the dungeon is missing, and 0 after printing.
int encounters(const std::string& dir, const std::string& idText) {
  char* end = nullptr;
  const long id = std::strtol(idText.c_str(), &end, 10);
  // The whole text must be a number: "12x" stops at the x and "" stops at its start, so both are
  // refused.
  if (end == idText.c_str() || *end != '\0' || id < 0 || id > 65535) {
    std::fprintf(stderr, "qvtool battle encounters: '%s' is not a dungeon id (0 to 65535)\n", idText.c_str());
    return 2;
  }
  qvtool::DataFolder folder;
  if (!folder.open(dir, "qvtool battle encounters")) return 1;
  DbTableSet set;
  qvtool::Loaded loaded;
  {
    // The capture ends with this block, so log lines from loading are kept off the terminal while
    // later ones are not.
    qvtool::ReasonCapture reasons;
    qvtool::loadTable(folder, set, loaded, kDbDungeon);
    qvtool::loadTable(folder, set, loaded, kDbCharaMonster);
    set.finish();
  }
  // dbSearchDungeon takes no table set and searches the bound one, so the binding has to come
  // first.
  const DbTableSet* previous = dbTablesBind(&set);
  const stDungeon* d = dbSearchDungeon(static_cast<int32_t>(id));
  int status = 0;
  if (d == nullptr) {
    std::fprintf(stderr, "qvtool battle encounters: %s has no dungeon %ld\n", dir.c_str(), id);
    status = 1;
  } else {
    const char* name = dbDungeonGetName(d);
    std::printf("dungeon %ld%s%s: variant, marker enemy%%03u, flags, music, slots (monster x count)\n", id,
                name != nullptr ? " " : "", name != nullptr ? name : "");
    for (int32_t v = 0; v < 3; ++v) {
      for (int32_t i = 0; i < 15; ++i) printEncounter(v, i, dbDungeonGetEncounter(d, i, v));
    }
  }
  // The earlier binding goes back before the release, so the global lookups are not left on a set
  // that has been emptied.
  dbTablesBind(previous);
  set.release(nullptr);
  return status;
}

// The calculation needs the unit layer, which qvtool does not link: the helper beside it runs it.
int calc(int argc, char** argv) {
  std::string seed = "0";
  if (argc == 5 && std::string(argv[3]) == "--seed") {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(argv[4], &end, 0);
    // Base 0 also takes hexadecimal and octal, so "0x10" is handed on as "16". The sign needs its
    // own test because strtoull accepts a minus and wraps the value.
    if (end == argv[4] || *end != '\0' || argv[4][0] == '-' || value > 0xFFFFFFFFull) {
      return qvtool::usageError(argv[0], kBattleUsage);
    }
    seed = std::to_string(value);
  } else if (argc != 3) {
    return qvtool::usageError(argv[0], kBattleUsage);
  }
  std::vector<std::string> args = {"qvtool-battle", argv[2], seed};
  // These pointers lead into the strings of args, so args must not change once the list is built.
  std::vector<char*> list;
  for (std::string& a : args) list.push_back(a.data());
  list.push_back(nullptr);
  // Replacing the process discards stdio buffers, so pending output is flushed first. The message
  // after the call is reached only if the helper did not start.
  std::fflush(stdout);
  platform::os::processExecSibling("qvtool-battle", list.data());
  std::fprintf(stderr, "qvtool battle calc: the helper qvtool-battle cannot be run (it belongs beside qvtool)\n");
  return qvtool::kExitFailed;
}

int runBattle(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "encounters") return encounters(argv[2], argv[3]);
  if (argc >= 2 && std::string(argv[1]) == "calc") return calc(argc, argv);
  return qvtool::usageError(argv[0], kBattleUsage);
}

}  // namespace

QVTOOL_COMMAND(battle, "battle", kBattleUsage, "prints the encounter records of a dungeon, or runs one action of a battle case", runBattle);
