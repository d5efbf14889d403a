/*
 * Binds script opcodes to their C++ handlers and holds the argument check that goes with them.
 * Registration walks the command table in order and looks up each opcode's handler in a switch, so
 * the table decides order and argument counts while the switch decides which function runs. When a
 * command runs, advCmdHasArgs compares the slots present with the count in its row. advCmdBin
 * shows the usual shape of a command: check the arguments, check the quit flag, then do the work
 * at once or spread it over frames through the command-state word.
 */
#include "game/event/AdvCommand.h"

#include "base/Log.h"
#include "game/event/AdvBin.h"
#include "game/event/AdvCmdScene.h"
#include "game/event/AdvCommandTable.h"
#include "game/event/AdvDungeon.h"
#include "game/event/AdvGameData.h"
#include "game/event/AdvOverlay.h"
#include "game/event/AdvPart.h"
#include "game/event/AdvSystem.h"
#include "script/vm/Stcm2Vm.h"

namespace {

constexpr int kCmdDone = kStcm2ResultAdvance;
constexpr int kCmdAgain = kStcm2ResultYield;
// advArgCount stops at this cap, so a row asking for more than 16 slots could never pass
// advCmdHasArgs. The widest event row asks for 11.
constexpr int32_t kAdvMaxArgs = 16;

// Sub-codes of the table command.
constexpr int32_t kAdvBinHandOver = 100;
constexpr int32_t kAdvBinPlay = 200;

// Searches the event table only, so a dungeon-scene opcode such as 2001 gives null here. The index
// is written on a match and left untouched otherwise.
const AdvCommandInfo* advCmdRow(uint32_t opcode, int32_t* index) {
  const AdvCommandInfo* table = advCommandTable();
  for (int32_t i = 0; i < kAdvCommandCount; ++i) {
    if (table[i].opcode != opcode) continue;
    if (index != nullptr) *index = i;
    return &table[i];
  }
  return nullptr;
}

// Without a part the mode reads as 0, so a test for a play bit such as kAdvPlayQuit fails instead
// of reading through null.
uint32_t advCmdPlayMode() {
  const AdvPartWork* p = advGetPartWork();
  return p != nullptr ? p->playMode : 0;
}


int32_t advCmdInt(Stcm2Vm* vm, int n) { return stcm2ArgInt(vm, n); }

// The table's handler field is just a name, so a new row also needs a case here; without one its
// opcode would be registered with a null handler.
Stcm2Command advCmdHandlerOf(uint32_t opcode) {
  switch (opcode) {
    case 3001:
      return advCmdSetup;
    case 3002:
      return advCmdEnd;
    case 3003:
      return advCmdPartMode;
    case 3005:
      return advCmdWait;
    case 3006:
      return advCmdPrefetch;
    case 3007:
      return advCmdInputOff;
    case 3010:
      return advCmdWait;
    case 3011:
      return advCmdEnding;
    case 3012:
      return advCmdEndingIf;
    case 3015:
      return advCmdFrame;
    case 3019:
      return advCmdChapterSave;
    case 3018:
      return advCmdLeaveDungeon;
    case 3020:
      return advCmdSe;
    case 3021:
      return advCmdBgm;
    case 3026:
      return advCmdBgm;
    case 3024:
      return advCmdVoice;
    case 3029:
      return advCmdMovie;
    case 3050:
      return advCmdBgSet;
    case 3051:
      return advCmdBgChange;
    case 3060:
      return advCmdMessage;
    case 3061:
      return advCmdName;
    case 3062:
      return advCmdFace;
    case 3065:
      return advCmdSelect;
    case 3066:
      return advCmdSelectRun;
    case 3067:
      return advCmdHelp;
    case 3068:
      return advCmdInfo;
    case 3069:
      return advCmdAsk;
    case 3100:
      return advCmdChara;
    case 3110:
      return advCmdChara;
    case 3151:
      return advCmdIsmTween;
    case 3152:
      return advCmdIsmMotionLoad;
    case 3153:
      return advCmdIsmMotionPlay;
    case 3154:
      return advCmdIsmMotionWait;
    case 3155:
      return advCmdIsmAttach;
    case 3170:
      return advCmdCharaPeek;
    case 3180:
      return advCmdMpFlags;
    case 3200:
      return advCmdEffect;
    case 3210:
      return advCmdEffect;
    case 3220:
      return advCmdStill;
    case 3222:
      return advCmdStill;
    case 3230:
      return advCmdStillPeek;
    case 3240:
      return advCmdStillWait;
    case 3241:
      return advCmdStillRange;
    case 3243:
      return advCmdStillMotion;
    case 3250:
      return advCmdBgShake;
    case 3251:
      return advCmdCharaShake;
    case 3252:
      return advCmdStillShake;
    case 3260:
      return advCmdChapterOpen;
    case 3261:
      return advCmdChapter;
    case 3262:
      return advCmdChapterWait;
    case 3265:
      return advCmdTelop;
    case 3266:
      return advCmdTelopSsa;
    case 3280:
      return advCmdGameData;
    case 3290:
      return advCmdBin;
    case 3292:
      return advCmdBin;
    default:
      return nullptr;
  }
}

}  // namespace

// An opcode without a row fails, while a row with argCount 0 passes for any instruction.
bool advCmdHasArgs(Stcm2Vm* vm, uint32_t opcode) {
  const AdvCommandInfo* row = advCmdRow(opcode, nullptr);
  return row != nullptr && advArgCount(vm) >= row->argCount;
}

// Counts slots from 0 up to the first null one, so a gap hides the slots behind it.
int32_t advArgCount(Stcm2Vm* vm) {
  if (vm == nullptr) return 0;
  int32_t n = 0;
  while (n < kAdvMaxArgs && stcm2GetArgInt(vm, n) != nullptr) ++n;
  return n;
}

int advCmdBin(Stcm2Vm* vm) {
  // Serves 3292 as well: both rows ask for 5 slots, so checking against 3290 is enough as long as
  // the two counts stay equal.
  if (!advCmdHasArgs(vm, 3290)) return kCmdDone;
  if ((advCmdPlayMode() & kAdvPlayQuit) != 0) return kCmdDone;
  AdvPartWork* part = advGetPartWork();
  AdvBinWork* bin = part != nullptr ? advBinGetWork(part->bin) : nullptr;
  if (bin == nullptr) return kCmdDone;
  const int32_t sub = advCmdInt(vm, 0);
  const int32_t kind = advCmdInt(vm, 1);
  if (sub == kAdvBinHandOver) {
    // The table is script data: its bytes are used only up to the length the script stores for it.
    const void* data = stcm2GetArgInt(vm, 2);
    // The type is tested before the length is read, so an argument that is not script data never
    // reaches the table holder.
    const int type = stcm2GetArgType(vm, 2);
    if (type != kStcm2TypeData && type != kStcm2TypeData3) return kCmdDone;
    advBinHandOver(bin, kind, data, stcm2GetDataLength(vm, 2), advCmdInt(vm, 3));
    return kCmdDone;
  }
  if (sub != kAdvBinPlay) return kCmdDone;
  int32_t* step = stcm2GetCommandState(vm);
  if (step == nullptr) return kCmdDone;
  // The state word is 0 on the first call: the line starts, the word becomes 1 and the command
  // yields. Later calls see 1 and only poll the task, so the line is not started again each frame.
  if (*step == 0) {
    advBinStartProc(bin, kind, advCmdInt(vm, 2), part->partMode == 1);
    *step = 1;
    return kCmdAgain;
  }
  return advBinIsBusy(bin->task) ? kCmdAgain : kCmdDone;
}

// A table row and a switch case are both needed before a new event opcode works; the dungeon-scene
// opcodes are added by advDungeonRegister after the event ones.
void advRegisterCommands(Stcm2Vm* vm) {
  if (vm == nullptr) return;
  const AdvCommandInfo* table = advCommandTable();
  for (int32_t i = 0; i < kAdvCommandCount; ++i)
    stcm2RegisterCommand(vm, table[i].opcode, advCmdHandlerOf(table[i].opcode));
  advDungeonRegister(vm);
}
