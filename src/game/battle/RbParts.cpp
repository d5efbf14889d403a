/*
 * Turns a part or animation kind into an archive path by table lookup, starts the matching loader,
 * and reads and writes the globals of running effect scripts. A part load goes from rbLoadParts
 * through rbPartPath to the script, work-file or texture loader. An animation load allocates a
 * buffer and passes it with its player and bank through the request's user values to
 * rbLoadAnimDone, which fills the bank and frees the buffer. The script half looks its globals up
 * by name at each call and keeps no pointers between calls. rbFxReset has to run before a script
 * is reused, because rbFxIsDone reads the end flag that it clears.
 */
#include "game/battle/RbParts.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "anim2d/ssa/SsaPlayer.h"
#include "base/Log.h"
#include "database/paths/DbPaths.h"
#include "game/battle/BattleChara.h"
#include "game/battle/RbScript.h"
#include "game/rpg/RpgServices.h"
#include "middleware/fileload/FileLoadManager.h"
#include "script/cwd/CwdLoader.h"
#include "script/loader/Stcm2Loader.h"
#include "script/vm/Stcm2Image.h"

namespace {

constexpr int32_t kRbpPriority = 2;
constexpr uint32_t kRbpScriptFlags = 3;

using RbpFixed = bool (*)(int32_t*, char*, int32_t);
using RbpNumber = bool (*)(uint32_t, int32_t*, char*, int32_t);

// The row number is the part kind. A row with both builders null belongs to a kind that rbPartPath
// handles in a branch of its own, and maxValue counts only when number is set.
struct RbpPart {
  RbPartLoader loader;
  RbpFixed fixed;     // a path without a value
  RbpNumber number;   // a path numbered by the value
  int32_t maxValue;   // the highest value a numbered path takes; -1 for no bound
};

// Kinds 3..5, 15 and 30 build their paths from the value in their own way (below).
const RbpPart kRbpParts[kRbPartKindCount] = {
    {kRbPartScript, pathBattlePartsSNormal, nullptr, 0},
    {kRbPartScript, pathBattlePartsSAttack, nullptr, 0},
    {kRbPartScript, pathBattlePartsSSurprise, nullptr, 0},
    {kRbPartScript, nullptr, nullptr, 0},
    {kRbPartScript, nullptr, nullptr, 0},
    {kRbPartScript, nullptr, nullptr, 0},
    {kRbPartWork, pathBattlePartsCAreaMax, nullptr, 0},
    {kRbPartWork, pathBattlePartsCMakerAura, nullptr, 0},
    {kRbPartWork, pathBattlePartsCCursorSelect, nullptr, 0},
    {kRbPartWork, pathBattlePartsCCursorTarget, nullptr, 0},
    {kRbPartScript, pathBattlePartsSControl, nullptr, 0},
    {kRbPartScript, pathBattlePartsSGroundArea, nullptr, 0},
    {kRbPartScript, pathBattlePartsSTrans, nullptr, 0},
    {kRbPartScript, pathBattlePartsSTransMaker, nullptr, 0},
    {kRbPartScript, pathBattlePartsVsSFeverEffect, nullptr, 0},
    {kRbPartScript, nullptr, nullptr, 0},
    {kRbPartScript, pathBattlePartsVsSGemEffect, nullptr, 0},
    {kRbPartTexture, pathBattlePartsAnmEscapeTexTid, nullptr, 0},
    {kRbPartTexture, pathBattlePartsAnmEXasineTexTid, nullptr, 0},
    {kRbPartTexture, pathBattlePartsAnmHitTexTid, nullptr, 0},
    {kRbPartTexture, pathBattlePartsAnmPushTexTid, nullptr, 0},
    {kRbPartTexture, pathBattlePartsVsActiveTexTid, nullptr, 0},
    {kRbPartTexture, pathBattlePartsVsButtonTex00Tid, nullptr, 0},
    {kRbPartTexture, nullptr, pathBattlePartsVsEscapeTexTid, 1},
    {kRbPartTexture, nullptr, pathBattlePartsVsGaugeTexTid, 1},
    {kRbPartTexture, pathBattlePartsVsComboTex00Tid, nullptr, 0},
    {kRbPartTexture, nullptr, pathBattlePartsVsApGaugeTid, -1},
    {kRbPartTexture, nullptr, pathBattlePartsVsFGaugeTid, 1},
    {kRbPartTexture, nullptr, pathBattlePartsVsFeverTexTid, 1},
    {kRbPartTexture, pathBattlePartsVsAssistTex01Tid, nullptr, 0},
    {kRbPartTexture, nullptr, nullptr, 0},
};

struct RbpAnim {
  RbpFixed fixed;
  RbpNumber number;  // numbered by the index
};

// Folds the index onto two files: 0 gives the first, and 1, 2 or anything higher gives the second,
// so no index is out of range here.
bool rbpCombo(uint32_t index, int32_t* volume, char* buffer, int32_t size) {
  return pathBattlePartsVsComboSsa(index == 0 ? 0 : 1, volume, buffer, size);
}

// The numbered builders bound their own indices.
const RbpAnim kRbpAnims[kRbAnimKindCount] = {
    {pathBattlePartsAnmEscapeSsa, nullptr},
    {pathBattlePartsAnmEXasineEXassignSsa, nullptr},
    {nullptr, pathBattlePartsAnmHitLevelSsa},
    {pathBattlePartsAnmPushSsa, nullptr},
    {nullptr, pathBattlePartsVsActiveBattleActiveSsa},
    {nullptr, pathBattlePartsVsButtonBattleButtonSsa},
    {nullptr, pathBattlePartsVsEscapeBattleEscapeSsa},
    {nullptr, pathBattlePartsVsGaugeBattleGaugeSsa},
    {nullptr, rbpCombo},
    {nullptr, pathBattlePartsVsFeverBattleFevertimeSsa},
    {nullptr, pathBattlePartsVsAssistCutinSsa},
};

// The path builders take a signed size. Without the clamp a size above 0x7fffffff would turn
// negative in the cast.
int32_t rbpSize(size_t size) { return size > 0x7fffffff ? 0x7fffffff : static_cast<int32_t>(size); }

// Indexed by the list number 0..2 of RbFxList, so both name tables must keep the order shoot, hit,
// all.
const char* const kRbpCountNames[3] = {"ShootUnit", "HitUnit", "AllUnit"};
const char* const kRbpArrayNames[3] = {"ShootUnitX", "HitUnitX", "AllUnitX"};

// Elements of a data export as the script declares it; 0 when it has none.
int32_t rbpExportCapacity(Stcm2LoaderSlot* script, const char* name) {
  const Stcm2Image* image = stcm2LoaderGetImage(script);
  if (image == nullptr) return 0;
  const int32_t n = image->findExport(name);
  uint32_t bytes = 0;
  // A missing name, an export that is not data and an unreadable object all end as capacity 0,
  // which makes rbFxListAdd refuse the append.
  if (n < 0 || !image->isDataExport(n) || !image->dataObject(image->exportOffset(n), nullptr, nullptr, &bytes)) return 0;
  // The arrays hold 4-byte ids, so an export of 48 bytes has room for 12 units; a remainder below
  // 4 bytes is dropped.
  return static_cast<int32_t>(bytes / 4u);
}

}  // namespace

RbPartLoader rbPartLoaderOf(int32_t kind) {
  return kind >= 0 && kind < kRbPartKindCount ? kRbpParts[kind].loader : kRbPartNone;
}

// Writes the path through a local volume and hands that over only on success, so a failed call
// leaves the caller's volume as it was. The special kinds are tested before the table's pointers,
// which are null in their rows.
bool rbPartPath(int32_t kind, int32_t value, int32_t* volume, char* buffer, size_t size) {
  if (kind < 0 || kind >= kRbPartKindCount || buffer == nullptr) return false;
  int32_t vol = 0;
  bool ok = false;
  const int32_t n = rbpSize(size);
  const RbpPart& p = kRbpParts[kind];
  if (kind >= 3 && kind <= 5) {
    // Kinds 3, 4 and 5 become numbers 1, 2 and 3; the value plays no part.
    ok = pathBattlePartsSBoss(kind - 2, &vol, buffer, n);
  } else if (kind == 15) {
    // The files count from 1 while the values count from 0, so value 4 asks for number 5.
    ok = value >= 0 && pathBattlePartsVsSGem(value + 1, &vol, buffer, n);
  } else if (kind == 30) {
    // The value packs two numbers: the tens give the first and the lowest bit the second. Value 21
    // gives 2 and 1, value 30 gives 3 and 0.
    ok = value >= 0 && pathBattlePartsVsAssistCharaTid(static_cast<uint32_t>(value / 10),
                                                       static_cast<uint32_t>(value & 1), &vol, buffer, n);
  } else if (p.fixed != nullptr) {
    ok = p.fixed(&vol, buffer, n);
  } else if (p.number != nullptr) {
    // The value is checked for its sign before the cast, since -1 would otherwise become a huge
    // unsigned number. A bound of 1 admits 0 and 1; a bound of -1 leaves the upper end to the
    // builder.
    ok = value >= 0 && (p.maxValue < 0 || value <= p.maxValue) && p.number(static_cast<uint32_t>(value), &vol, buffer, n);
  }
  if (ok && volume != nullptr) *volume = vol;
  return ok;
}

bool rbAnimPath(int32_t kind, int32_t index, int32_t* volume, char* buffer, size_t size) {
  if (kind < 0 || kind >= kRbAnimKindCount || buffer == nullptr || index < 0) return false;
  const RbpAnim& a = kRbpAnims[kind];
  int32_t vol = 0;
  // A row has exactly one of the two builders, so number can be called without a null test once
  // fixed is null. A new row must keep to this. Fixed paths ignore the index beyond the check that
  // it is not negative.
  const bool ok = a.fixed != nullptr ? a.fixed(&vol, buffer, rbpSize(size))
                                     : a.number(static_cast<uint32_t>(index), &vol, buffer, rbpSize(size));
  if (ok && volume != nullptr) *volume = vol;
  return ok;
}

// The pointer's real type depends on the kind, so the caller must cast it by what rbPartLoaderOf
// returns for the same kind.
void* rbLoadParts(int32_t kind, int32_t value) {
  char path[256];
  int32_t volume = 0;
  if (!rbPartPath(kind, value, &volume, path, sizeof path)) return nullptr;
  switch (rbPartLoaderOf(kind)) {
    case kRbPartScript: return stcm2LoaderLoad(volume, path, kRbpPriority, kRbpScriptFlags);
    case kRbPartWork: return cwlLoad(volume, path, kRbpPriority, false);
    case kRbPartTexture:
      // The texture loader is a service that may not be installed; the load then counts as failed.
      return rpgServices().loadTexture != nullptr ? rpgServices().loadTexture(volume, path, kRbpPriority) : nullptr;
    default: return nullptr;
  }
}

// Returns as soon as the read is started. A true result means the request was accepted, not that
// the bank is filled; that happens in rbLoadAnimDone.
bool rbLoadAnim(FileLoadRequest** request, int32_t kind, int32_t bank, SsaPlayer* player, int32_t index) {
  char path[256];
  int32_t volume = 0;
  if (!rbAnimPath(kind, index, &volume, path, sizeof path)) return false;
  const RpgServices& s = rpgServices();
  if (s.fileSize == nullptr || s.load == nullptr) return false;
  const uint64_t size = s.fileSize(volume, path);
  // A size of 0 is treated as a missing file. The upper bound keeps the size within the 32 bits
  // that LoadBank takes.
  if (size == 0 || size > 0xffffffffu) {
    QV_LOG_WARN("battle: animation \"%s\" is missing", path);
    return false;
  }
  auto* buffer = new (std::nothrow) uint8_t[size];
  if (buffer == nullptr) return false;
  FileLoadParams params;
  // rbLoadAnimDone reads these back by index: 0 is the bank, 1 the player, 2 the buffer to free.
  // Both functions must agree on the order, and the player must outlive the read.
  params.user[0] = bank;
  params.user[1] = reinterpret_cast<intptr_t>(player);
  params.user[2] = reinterpret_cast<intptr_t>(buffer);
  params.capacity = size;
  params.callback = rbLoadAnimDone;
  if (!s.load(request, volume, path, buffer, &params, kRbpPriority)) {
    // The callback owns the buffer only after a successful start, so a refused load has to free it
    // here.
    delete[] buffer;
    return false;
  }
  return true;
}

int32_t rbLoadAnimDone(void* data, FileLoadRequest* request) {
  const RpgServices& s = rpgServices();
  auto* buffer = reinterpret_cast<uint8_t*>(s.user != nullptr ? s.user(request, 2) : 0);
  auto* player = reinterpret_cast<SsaPlayer*>(s.user != nullptr ? s.user(request, 1) : 0);
  // With no data or no player the bank stays as it was, but the buffer is still freed below.
  if (data != nullptr && player != nullptr) {
    const uint64_t size = s.loadedSize != nullptr ? s.loadedSize(request) : 0;
    const auto bank = static_cast<uint32_t>(s.user(request, 0));
    player->LoadBank(bank, data, static_cast<uint32_t>(size > 0xffffffffu ? 0xffffffffu : size));
  }
  delete[] buffer;
  return 1;
}

// ---- Effect-script globals ----

bool rbFxUnitList(Stcm2LoaderSlot* script, int32_t list, int32_t** count, int32_t** array, int32_t* capacity) {
  // The three outputs are optional and are written only once both globals are found, so after
  // false the caller's variables are unchanged.
  if (script == nullptr || list < 0 || list > 2) return false;
  auto* c = static_cast<int32_t*>(stcm2LoaderFindGlobal(script, kRbpCountNames[list]));
  auto* a = static_cast<int32_t*>(stcm2LoaderFindGlobal(script, kRbpArrayNames[list]));
  if (c == nullptr || a == nullptr) return false;
  if (count != nullptr) *count = c;
  if (array != nullptr) *array = a;
  if (capacity != nullptr) *capacity = rbpExportCapacity(script, kRbpArrayNames[list]);
  return true;
}

// With capacity 8 and a stored count of 12, the search covers 8 entries and a new id is refused
// with -1; a stored count of -3 is taken as an empty list. An id already present returns its index
// and leaves the count alone.
int32_t rbFxListAdd(int32_t* count, int32_t* array, int32_t capacity, int32_t id) {
  if (count == nullptr || array == nullptr) return -1;
  // The count lives in the script: a value it wrote is trusted no further than the array reaches.
  const int32_t n = *count < 0 ? 0 : (*count > capacity ? capacity : *count);
  for (int32_t i = 0; i < n; ++i) {
    if (array[i] == id) return i;
  }
  if (n >= capacity) return -1;
  // The id is stored before the count grows, so the count does not cover an unwritten entry.
  array[n] = id;
  *count = n + 1;
  return n;
}

int32_t rbFxAddUnit(Stcm2LoaderSlot* script, const RbCharaWork* actor, int32_t list) {
  int32_t* count = nullptr;
  int32_t* array = nullptr;
  int32_t capacity = 0;
  if (actor == nullptr || !rbFxUnitList(script, list, &count, &array, &capacity)) return -1;
  // Units are listed by script thread id, which is what the script can address, not by their index
  // in the battle.
  return rbFxListAdd(count, array, capacity, actor->scriptThread);
}

void rbFxClearList(Stcm2LoaderSlot* script, int32_t list) {
  int32_t* count = nullptr;
  // Clearing resets the count alone; old ids stay in the array beyond it and are overwritten by
  // later adds.
  if (rbFxUnitList(script, list, &count, nullptr, nullptr)) *count = 0;
}

void rbFxFillAll(Stcm2LoaderSlot* script) {
  // The list is emptied first, so units of an earlier fill do not linger. Actors that are down and
  // of the vanishing sort are left out, while other downed actors stay listed.
  rbFxClearList(script, kRbFxAll);
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) {
    if (rbCharaVanishes(a) && rbCharaIsDown(a)) continue;
    rbFxAddUnit(script, a, kRbFxAll);
  }
}

void rbFxReset(Stcm2LoaderSlot* script) {
  if (script == nullptr) return;
  // A flag left at 1 by an earlier run would make rbFxIsDone report the new run as finished at
  // once.
  if (auto* end = static_cast<int32_t*>(stcm2LoaderFindGlobal(script, "EndFlag"))) *end = 0;
  if (const RbScriptControlWork* c = rbScriptGetControl()) stcm2LoaderSetGlobalInt(script, "CameraID", c->cameraThread);
  rbFxClearList(script, kRbFxShoot);
  rbFxClearList(script, kRbFxHit);
  rbFxFillAll(script);
}

bool rbFxIsDone(Stcm2LoaderSlot* script) {
  if (stcm2LoaderIsScriptDone(script)) return true;
  const auto* end = static_cast<const int32_t*>(stcm2LoaderFindGlobal(script, "EndFlag"));
  // A script without the end flag counts as done, so a caller waiting on it does not wait forever.
  return end == nullptr || *end == 1;
}
