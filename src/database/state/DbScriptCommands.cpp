/*
 * Bridges script opcodes to the game state held in the save image. A handler pulls its arguments
 * from the VM, passes any index through a range or record check, makes the matching db call and
 * returns kAdvance, so a refused command never stops the script. Read commands also put their
 * answer back into the VM's argument list, and they do so on refusal too. The handlers are bound
 * to their opcodes by one table, which dbRegisterScriptCommands walks; the host variant only
 * fetches the VM first.
 */
#include "database/state/DbScriptCommands.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/Log.h"
#include "database/core/DbCore.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbInventory.h"
#include "database/state/DbMissions.h"
#include "database/state/DbParty.h"
#include "database/state/DbPlayStats.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbSkills.h"
#include "database/tables/DbTables.h"
#include "script/host/ScriptHost.h"
#include "script/vm/Stcm2Vm.h"

namespace {

constexpr int kAdvance = kStcm2ResultAdvance;
constexpr int32_t kSystemFlagsForScripts = 40;  // scripts name system flags 1..40
// Upper limit for character, item, dungeon and skill ids: the largest value 16 bits hold. Negative
// and oversized script words are stopped before a table search.
constexpr int32_t kMaxTableId = 65535;
constexpr int32_t kVoiceCharacters = 32;
constexpr int32_t kScriptCommandsVoiceLetters = 15;
constexpr int32_t kFormationSlots = 4;  // 4 and above: the first free slot

// Inputs and outputs share the VM's numbered arguments: cmdGetVar reads argument 0 and answers in
// argument 1, while a command without input answers in argument 0.
int32_t arg(Stcm2Vm* vm, int n) { return stcm2ArgInt(vm, n); }
void put(Stcm2Vm* vm, int n, int32_t v) { stcm2SetArgInt(vm, n, v); }

// Both ends are inclusive, so callers pass a count minus one as the upper end. The opcode is used
// for the log text alone.
bool inRange(int32_t op, const char* what, int32_t v, int32_t lo, int32_t hi) {
  if (v >= lo && v <= hi) return true;
  QV_LOG_WARN("script command %d: %s %d is outside %d..%d; ignored", op, what, v, lo, hi);
  return false;
}

// The search itself runs in the caller's argument; this only turns its outcome into a logged
// refusal. Callers place it after the range check, so a bad id is neither searched nor logged
// twice.
bool hasRecord(int32_t op, const char* what, int32_t id, bool found) {
  if (found) return true;
  QV_LOG_WARN("script command %d: %s %d has no record; ignored", op, what, id);
  return false;
}

// Id 0 would find the table's first record, so it is refused before the search.
bool character(int32_t op, int32_t id) {
  return inRange(op, "character", id, 1, kMaxTableId) && hasRecord(op, "character", id, dbSearchCharaPlayer(id) != nullptr);
}
// Index 0 is a valid variable, unlike character, item and mission ids, which start at 1.
bool variable(int32_t op, int32_t v) { return inRange(op, "game variable", v, 0, dbimg::kGameVarCount - 1); }
// Checks the range only; no record search is made here as it is for characters and missions.
bool item(int32_t op, int32_t id) { return inRange(op, "item", id, 1, kMaxTableId); }
bool mission(int32_t op, int32_t id) {
  // The upper end comes from the save image's mission count, not from kMaxTableId, and the id must
  // also have a table record.
  return inRange(op, "mission", id, 1, dbimg::kMissionCount - 1) &&
         hasRecord(op, "mission", id, dbSearchMission(id) != nullptr);
}

// Counters past the script word's range read as its largest value rather than turning negative.
int32_t toWord(uint64_t v) { return static_cast<int32_t>(std::min<uint64_t>(v, INT32_MAX)); }

// ---- Variables and flags ------------------------------------------------------------------------

int cmdSetVar(Stcm2Vm* vm) {
  if (variable(1501, arg(vm, 0))) dbSetGameVar(arg(vm, 0), arg(vm, 1));
  return kAdvance;
}
int cmdGetVar(Stcm2Vm* vm) {
  // A refused index still writes 0, so the script does not go on with whatever the output argument
  // held before.
  put(vm, 1, variable(1502, arg(vm, 0)) ? dbGetGameVar(arg(vm, 0)) : 0);
  return kAdvance;
}
int cmdSetVarFloat(Stcm2Vm* vm) {
  // The index is an integer argument under the same limit as the integer variables; only the value
  // is read as a float.
  if (variable(1503, arg(vm, 0))) dbSetGameVarFloat(arg(vm, 0), stcm2ArgFloat(vm, 1));
  return kAdvance;
}
int cmdGetVarFloat(Stcm2Vm* vm) {
  stcm2SetArgFloat(vm, 1, variable(1504, arg(vm, 0)) ? dbGetGameVarFloat(arg(vm, 0)) : 0.0f);
  return kAdvance;
}
// The stored call takes the bit modulo 32; a script's bit outside the word is a mistake, not a wrap.
int cmdSetVarBit(Stcm2Vm* vm) {
  // Bit 32 is refused here, where the modulo would have changed bit 0.
  if (variable(1505, arg(vm, 0)) && inRange(1505, "bit", arg(vm, 1), 0, 31))
    dbSetGameVarBit(arg(vm, 0), arg(vm, 1), arg(vm, 2));
  return kAdvance;
}
int cmdGetVarBit(Stcm2Vm* vm) {
  // Both checks are settled before the output is written, so a bad variable and a bad bit both
  // answer 0.
  const bool ok = variable(1506, arg(vm, 0)) && inRange(1506, "bit", arg(vm, 1), 0, 31);
  put(vm, 2, ok ? dbGetGameVarBit(arg(vm, 0), arg(vm, 1)) : 0);
  return kAdvance;
}

// One body serves each flag array. Op is there for the log, so it must equal the opcode of the
// table row that instantiates it, and Count must be the size of the array that Set writes.
template <int32_t Op, int32_t Count, void (*Set)(int32_t, int32_t)>
int cmdSetFlag(Stcm2Vm* vm) {
  if (inRange(Op, "flag", arg(vm, 0), 0, Count - 1)) Set(arg(vm, 0), arg(vm, 1));
  return kAdvance;
}
template <int32_t Op, int32_t Count, int32_t (*Get)(int32_t)>
int cmdGetFlag(Stcm2Vm* vm) {
  // Get runs only for an index inside the array; otherwise the answer is 0, the same as a cleared
  // flag.
  put(vm, 1, inRange(Op, "flag", arg(vm, 0), 0, Count - 1) ? Get(arg(vm, 0)) : 0);
  return kAdvance;
}

int cmdSetSystemFlag(Stcm2Vm* vm) {
  const int32_t n = arg(vm, 0);
  // Scripts count from 1 and the store from 0: script flag 25 becomes index 24, the one
  // DbSkills.cpp reads for its transform menu. Any non-zero value is stored as 1.
  if (inRange(1513, "system flag", n, 1, kSystemFlagsForScripts)) dbSetSystemFlag(n - 1, arg(vm, 1) != 0 ? 1 : 0);
  return kAdvance;
}

// ---- Statistics and play time -----------------------------------------------------------------------

int cmdGetCounter(Stcm2Vm* vm) {
  // The position in this array is the selector the script passes, so reordering the entries
  // changes what existing scripts read.
  static constexpr DbStat kCounters[] = {DbStat::CycleCount,   DbStat::BattleCount,   DbStat::EscapeCount,
                                         DbStat::DungeonEntries, DbStat::ShopVisits, DbStat::ShopPurchases,
                                         DbStat::ShopSales,    DbStat::ShopSpent,     DbStat::ShopEarned,
                                         DbStat::MaxMoney};
  // The day takes the selector just past the array: ten counters use 0..9 and the day is 10.
  // Adding a counter would move the day to 11.
  constexpr uint32_t kDay = sizeof kCounters / sizeof kCounters[0];
  // As an unsigned value a negative selector becomes very large, so it fails both comparisons and
  // answers -1.
  const uint32_t a = static_cast<uint32_t>(arg(vm, 0));
  int32_t value = -1;
  if (a < kDay) value = toWord(dbGetStat(kCounters[a]));
  else if (a == kDay) value = dbGetDay();
  put(vm, 1, value);
  return kAdvance;
}

int cmdGetPlayTime(Stcm2Vm* vm) {
  uint32_t parts[6] = {};
  // All six parts are fetched on every call and one is then picked by selector 0..5; any other
  // selector answers -1.
  dbGetPlayTime(&parts[0], &parts[1], &parts[2], &parts[3], &parts[4], &parts[5]);
  const uint32_t a = static_cast<uint32_t>(arg(vm, 0));
  put(vm, 1, a < 6 ? toWord(parts[a]) : -1);
  return kAdvance;
}

// ---- Party and formation ------------------------------------------------------------------------------

int cmdPartyNum(Stcm2Vm* vm) {
  put(vm, 0, dbGetPartyNum());
  return kAdvance;
}
int cmdIsInParty(Stcm2Vm* vm) {
  // The whole && chain is the condition, so a refused character and one outside the party both
  // answer 0.
  put(vm, 1, character(1521, arg(vm, 0)) && dbSearchPartyMember(arg(vm, 0)) != nullptr ? 1 : 0);
  return kAdvance;
}
int cmdJoin(Stcm2Vm* vm) {
  if (character(1522, arg(vm, 0))) dbAddPartyMember(arg(vm, 0));
  return kAdvance;
}
int cmdLeave(Stcm2Vm* vm) {
  if (character(1523, arg(vm, 0))) dbRemovePartyMember(arg(vm, 0));
  return kAdvance;
}
int cmdSetCouple(Stcm2Vm* vm) {
  // Both characters must pass before anything is linked. When the first fails, the second is not
  // checked or logged.
  if (character(1524, arg(vm, 0)) && character(1524, arg(vm, 1))) dbSetCouple(arg(vm, 0), arg(vm, 1));
  return kAdvance;
}
int cmdClearCouple(Stcm2Vm* vm) {
  if (character(1525, arg(vm, 0))) dbClearCoupleLink(arg(vm, 0));
  return kAdvance;
}
int cmdGetFormationSlot(Stcm2Vm* vm) {
  // A refused character is given slot 4, which the next step turns into -1 like any other slot
  // outside 0..3.
  const int32_t slot = character(1526, arg(vm, 0)) ? dbGetFormationSlot(arg(vm, 0)) : kFormationSlots;
  put(vm, 1, slot >= 0 && slot < kFormationSlots ? slot : -1);
  return kAdvance;
}
int cmdSetFormationSlot(Stcm2Vm* vm) {
  // Only negative slots are refused. The upper end stays open because 4 and above ask for the
  // first free slot.
  if (character(1527, arg(vm, 0)) && inRange(1527, "formation slot", arg(vm, 1), 0, INT32_MAX))
    dbSetFormationSlot(arg(vm, 0), arg(vm, 1));
  return kAdvance;
}
int cmdRemoveFromFormation(Stcm2Vm* vm) {
  if (character(1528, arg(vm, 0))) dbRemoveFromFormation(arg(vm, 0), true);
  return kAdvance;
}
int cmdGetLeader(Stcm2Vm* vm) {
  put(vm, 0, dbGetLeader());
  return kAdvance;
}
int cmdSetLeader(Stcm2Vm* vm) {
  if (character(1530, arg(vm, 0))) dbSetLeader(arg(vm, 0), false);
  return kAdvance;
}
int cmdIsDefeated(Stcm2Vm* vm) {
  put(vm, 0, dbIsFormationDefeated() ? 1 : 0);
  return kAdvance;
}

// ---- Money and items -----------------------------------------------------------------------------------

int cmdGetMoney(Stcm2Vm* vm) {
  put(vm, 0, dbGetMoney());
  return kAdvance;
}
int cmdAddMoney(Stcm2Vm* vm) {
  // The amount is a signed quantity and not an index, so no range applies here.
  dbAddMoney(arg(vm, 0));
  return kAdvance;
}
int cmdInventoryCount(Stcm2Vm* vm) {
  put(vm, 0, dbGetInventoryCount());
  return kAdvance;
}
int cmdItemCount(Stcm2Vm* vm) {
  // A negative count is reported to the script as 0, as is a refused item.
  put(vm, 1, item(1535, arg(vm, 0)) ? std::max(dbGetItemCount(arg(vm, 0)), 0) : 0);
  return kAdvance;
}
int cmdAddItem(Stcm2Vm* vm) {
  if (item(1536, arg(vm, 0))) dbAddItem(arg(vm, 0), arg(vm, 1), true);
  return kAdvance;
}

// ---- Missions -------------------------------------------------------------------------------------------

int cmdOpenMission(Stcm2Vm* vm) {
  if (mission(1537, arg(vm, 0))) dbOpenMission(arg(vm, 0));
  return kAdvance;
}
int cmdTakeMission(Stcm2Vm* vm) {
  if (mission(1538, arg(vm, 0))) dbTakeMission(arg(vm, 0));
  return kAdvance;
}
int cmdMissionGoalsMet(Stcm2Vm* vm) {
  put(vm, 1, mission(1539, arg(vm, 0)) && dbCheckMissionGoal(arg(vm, 0), -1) ? 1 : 0);
  return kAdvance;
}
int cmdMissionAchieved(Stcm2Vm* vm) {
  if (mission(1540, arg(vm, 0))) dbSetMissionAchieved(arg(vm, 0));
  return kAdvance;
}

// ---- Placeholders kept by the command table ---------------------------------------------------------

int cmdNothing(Stcm2Vm*) { return kAdvance; }
int cmdReadOne(Stcm2Vm* vm) {
  (void)arg(vm, 0);
  return kAdvance;
}
// Writes its output even though it does no work, so the script reads a defined 0.
int cmdZero(Stcm2Vm* vm) {
  put(vm, 0, 0);
  return kAdvance;
}

// ---- Title, voice letters, dungeons, skills ---------------------------------------------------------

// The text is taken only up to the data's declared length, so an unterminated text cannot lead the
// copy past its argument; a text too long for the title is refused by the title itself.
int cmdSaveTitle(Stcm2Vm* vm) {
  // The argument is used here as the address of its data. Null leaves the title unchanged and the
  // script moves on.
  const auto* text = static_cast<const char*>(stcm2GetArgInt(vm, 0));
  if (text == nullptr) return kAdvance;
  // Zero-filled, so the title is terminated after the memcpy, which copies no terminator.
  char title[dbimg::kSaveTitleSize + 1] = {};
  const uint32_t extent = stcm2GetDataLength(vm, 0);
  const void* end = std::memchr(text, 0, extent);
  // Without a zero byte inside the declared length, the whole declared length is the title.
  const size_t length = end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - text) : extent;
  // The length must stay below kSaveTitleSize to leave room for the terminator. A longer text is
  // refused whole, not cut.
  if (length >= dbimg::kSaveTitleSize) {
    QV_LOG_WARN("script command 1551: a title of %zu bytes does not fit the save title; ignored", length);
    return kAdvance;
  }
  std::memcpy(title, text, length);
  dbSetSaveTitle(title);
  return kAdvance;
}

int cmdVoiceLetter(Stcm2Vm* vm) {
  if (inRange(1556, "character", arg(vm, 0), 1, kVoiceCharacters) && inRange(1556, "voice letter", arg(vm, 1), 1, kScriptCommandsVoiceLetters))
    dbUnlockVoiceLetter(arg(vm, 0), arg(vm, 1));
  return kAdvance;
}

int cmdOpenDungeon(Stcm2Vm* vm) {
  const int32_t id = arg(vm, 0);
  // The range check comes first for the same reason as in character: id 0 must not reach the
  // search.
  if (!inRange(1558, "dungeon", id, 1, kMaxTableId)) return kAdvance;
  const stDungeon* dungeon = dbSearchDungeon(id);
  if (hasRecord(1558, "dungeon", id, dungeon != nullptr)) dbSetDungeonOpen(dungeon, true);
  return kAdvance;
}

// A character outside the party learns nothing: the skill list of an away record is not in use.
int cmdLearnSkill(Stcm2Vm* vm) {
  const int32_t id = arg(vm, 0);
  const int32_t skillId = arg(vm, 1);
  if (!character(1560, id) || !inRange(1560, "skill", skillId, 1, kMaxTableId)) return kAdvance;
  const stSkill* skill = dbSearchSkill(skillId);
  if (!hasRecord(1560, "skill", skillId, skill != nullptr)) return kAdvance;
  // A character who is not in the party is passed over without a log line. The true rebuilds the
  // skill set, so the new skill shows in dbCharaListSkills at once.
  if (stChara* c = dbSearchPartyMember(id)) dbCharaLearnSkill(c, skill, true);
  return kAdvance;
}

// The opcode must match the number written inside the handler's checks, since the log lines take
// it from there.
struct Entry {
  uint32_t opcode;
  Stcm2Command handler;
};

// Opcodes need not be contiguous: 1514, for instance, has no row and gets no handler from here.
const Entry kCommands[] = {
    {1501, cmdSetVar},
    {1502, cmdGetVar},
    {1503, cmdSetVarFloat},
    {1504, cmdGetVarFloat},
    {1505, cmdSetVarBit},
    {1506, cmdGetVarBit},
    {1507, cmdSetFlag<1507, dbimg::kGameFlagCount, dbSetGameFlag>},
    {1508, cmdGetFlag<1508, dbimg::kGameFlagCount, dbGetGameFlag>},
    {1509, cmdSetFlag<1509, dbimg::kObjectFlagCount, dbSetObjectFlag>},
    {1510, cmdGetFlag<1510, dbimg::kObjectFlagCount, dbGetObjectFlag>},
    {1511, cmdSetFlag<1511, dbimg::kEventFlagCount, dbSetEventFlag>},
    {1512, cmdGetFlag<1512, dbimg::kEventFlagCount, dbGetEventFlag>},
    {1513, cmdSetSystemFlag},
    {1515, cmdGetCounter},
    {1516, cmdGetPlayTime},
    {1520, cmdPartyNum},
    {1521, cmdIsInParty},
    {1522, cmdJoin},
    {1523, cmdLeave},
    {1524, cmdSetCouple},
    {1525, cmdClearCouple},
    {1526, cmdGetFormationSlot},
    {1527, cmdSetFormationSlot},
    {1528, cmdRemoveFromFormation},
    {1529, cmdGetLeader},
    {1530, cmdSetLeader},
    {1531, cmdGetMoney},
    {1532, cmdAddMoney},
    {1533, cmdIsDefeated},
    {1534, cmdInventoryCount},
    {1535, cmdItemCount},
    {1536, cmdAddItem},
    {1537, cmdOpenMission},
    {1538, cmdTakeMission},
    {1539, cmdMissionGoalsMet},
    {1540, cmdMissionAchieved},
    {1546, cmdNothing},
    {1547, cmdReadOne},
    {1548, cmdZero},
    {1551, cmdSaveTitle},
    {1556, cmdVoiceLetter},
    {1558, cmdOpenDungeon},
    {1560, cmdLearnSkill},
};

}  // namespace

int32_t dbRegisterScriptCommands(Stcm2Vm* vm) {
  if (vm == nullptr) {
    QV_LOG_WARN("database: no script VM; the game-data commands are not registered");
    return 0;
  }
  int32_t added = 0;
  // A result of 0 counts as newly registered. Any other result is left out of the sum and the loop
  // goes on, so a second run on the same VM adds nothing.
  for (const Entry& e : kCommands) added += stcm2RegisterCommand(vm, e.opcode, e.handler) == 0 ? 1 : 0;
  QV_LOG_INFO("database: %d game-data script commands registered (%zu in the set)", added,
              sizeof kCommands / sizeof kCommands[0]);
  return added;
}

// A host without a VM needs no test here, because the called function handles null.
void dbRegisterScriptCommandsOnHost() { dbRegisterScriptCommands(stcm2HostGetVm(stcm2HostGet())); }
