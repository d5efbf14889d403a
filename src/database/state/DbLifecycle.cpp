// New game, carry-over of a finished game, repair after a table change, and the leader and
// location of a stored image.

#include "database/state/DbLifecycle.h"

#include <cstring>

#include "base/Log.h"
#include "database/core/DbClearData.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaHooks.h"
#include "database/state/DbDecision.h"
#include "database/state/DbPlayStats.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"
#include "runtime/util/TimeStopWatch.h"

namespace {

// Builds a fresh game state in the live save image, strips a finished one down to what carries
// over, and repairs one whose tables have changed. The work mixes direct writes at fixed image
// offsets with calls through the registered ops and hooks, so those must be set before these
// routines run; an op that is not registered is logged and its step skipped. Roster records are
// handed out as pointers into the image, so edits through them change the save state directly. The
// leader and location readers at the end also accept a separate image and fall back to the live
// one.
DbStateOps gOps;
DbFullLoadHooks gFullLoad;

// One past the real slots 0..3, so it never names a slot that exists.
constexpr int32_t kFirstFreeSlot = 4;
constexpr int32_t kDungeonSceneMode = 7;
// This offset and the three after it repeat values in DbInventory.h, where kMissionsToday is
// called kMissionCountSinceDay; a layout change has to touch both places.
constexpr size_t kFeverGauge = 81196;
constexpr size_t kDay = 81204;
constexpr size_t kReportedMissions = 81208;
constexpr size_t kMissionsToday = 81212;
constexpr size_t kBondSize = 2048;
constexpr size_t kSeenMessagesSize = 4100;
constexpr size_t kShopListSize = 12004;
constexpr size_t kAreaListSize = 100;
constexpr size_t kAvatarListSize = 516;
constexpr size_t kDungeonEntrySize = 344;
constexpr size_t kMissionStatesSize = 1024 * 16;
constexpr int32_t kAddOnCount = 200;
constexpr int32_t kInventoryCapacity = 3000;
constexpr uint32_t kDungeonCapacity = 60;
constexpr size_t kDungeonKeptFrom = 8308;
constexpr size_t kDungeonKeptSize = 36;
// A byte offset into the skill set, where the first skill and ability pair starts; it is not a
// number of pairs.
constexpr size_t kSkillSetPairs = 4;
constexpr int32_t kClassGrantMax = 64;

uint8_t* image() { return dbGetSaveImage(); }

void stopClock(CTimeStopWatch* clock) {
  if (clock == nullptr) return;
  clock->Pause();
  clock->Stop();
}

// Calls an op when it is registered; logs the first miss of each.
template <typename Fn, typename... Args>
bool call(Fn fn, const char* what, Args... args) {
  if (fn == nullptr) {
    dbHookMissing(what);
    return false;
  }
  // The op's own result is dropped: true means only that it was called, not that it succeeded.
  fn(args...);
  return true;
}

stChara* rosterById(int32_t id) {
  // Empty roster records hold id 0, so searching for 0 would otherwise match the first free one.
  if (id == 0) return nullptr;
  for (int32_t i = 0; i < dbimg::kRosterSize; ++i) {
    stChara* c = dbGetRosterRecord(i);
    if (dbCharaGetId(c) == id) return c;
  }
  return nullptr;
}

// A record whose id has left the character table does not count as present, which keeps the repair
// steps from reading a missing table entry.
bool present(const stChara* c) {
  const int32_t id = dbCharaGetId(c);
  return id != 0 && !dbCharaIsAway(c) && dbSearchCharaPlayer(id) != nullptr;
}

stChara* presentMember(int32_t id) {
  const auto search = dbCharaHooks().searchPartyMember;
  // A registered search replaces the roster scan entirely; when it finds nobody, the scan below is
  // not tried.
  if (search != nullptr) return search(id);
  stChara* c = rosterById(id);
  return present(c) ? c : nullptr;
}

// Null for a character that is not a player or when no hook is set; callers must expect it.
uint8_t* skillSetOf(const stChara* c) {
  const auto fn = dbCharaHooks().skillSet;
  return fn != nullptr && dbCharaIsPlayer(c) ? fn(dbCharaGetId(c)) : nullptr;
}

void applySkillSet(stChara* c) { call(dbCharaHooks().applySkillSet, "the skill-set application", c, skillSetOf(c)); }

bool formationRecordExists(int32_t id) { return id >= 0 && id < 64 && dbTableIndex(kDbFormation, id) != nullptr; }

// Does not check for a missing image; the callers return early when there is none.
void zero(size_t offset, size_t size) { std::memset(image() + offset, 0, size); }

bool formationEmpty() {
  for (int32_t slot = 0; slot < 4; ++slot) {
    if (dbGetFormationSlotId(slot) != 0) return false;
  }
  return true;
}

void returnEquipment(stChara* c) {
  for (int32_t slot = 0; slot < dbchara::kEquipSlots; ++slot) {
    const uint32_t id = dbCharaGetEquipId(c, slot);
    if (id == 0) continue;
    // The slot is cleared before the item goes back, so a count of equipped copies made during the
    // addition no longer includes this one.
    dbPutU32(c, dbchara::kEquip + 4u * static_cast<uint32_t>(slot), 0);
    call(gOps.addItem, "the inventory", static_cast<int32_t>(id), 1, false);
  }
}

void copyText(const char* text, char* buffer, size_t size) {
  const size_t n = std::strlen(text);
  // Needs a size of at least 1, since size - 1 would wrap at 0. Ten characters into a buffer of 8
  // copy 7 bytes and the terminator; the cut is by bytes, not by characters.
  const size_t k = n < size - 1 ? n : size - 1;
  std::memcpy(buffer, text, k);
  buffer[k] = '\0';
}

}  // namespace

void dbSetStateOps(const DbStateOps& ops) { gOps = ops; }
const DbStateOps& dbStateOps() { return gOps; }
void dbSetFullLoadHooks(const DbFullLoadHooks& hooks) { gFullLoad = hooks; }
const DbFullLoadHooks& dbFullLoadHooks() { return gFullLoad; }

// The order is fixed: area, world, dungeon, event. A missing hook does not stop the later ones.
void dbEndLayersForFullLoad() {
  call(gFullLoad.endAreaBase, "ending the area base");
  call(gFullLoad.endWorldBase, "ending the world base");
  call(gFullLoad.leaveDungeon, "leaving the dungeon");
  call(gFullLoad.stopEvent, "stopping the running event");
}

stChara* dbGetRosterRecord(int32_t index) {
  uint8_t* live = image();
  if (live == nullptr || index < 0 || index >= dbimg::kRosterSize) return nullptr;
  // Points into the live image rather than at a copy. An unused record is returned as well, with
  // id 0, so a non-null result does not mean a character is there.
  return reinterpret_cast<stChara*>(live + dbimg::kRoster + dbimg::kCharaSize * static_cast<size_t>(index));
}

uint32_t dbGetLeaderId() { return image() != nullptr ? dbImageGetU32(image(), dbimg::kLeader) : 0; }
void dbSetLeaderId(uint32_t id) {
  if (image() != nullptr) dbImageSetU32(image(), dbimg::kLeader, id);
}
// 0 stands for an empty slot as well as for a bad slot number or a missing image.
int32_t dbGetFormationSlotId(int32_t slot) {
  if (image() == nullptr || slot < 0 || slot > 3) return 0;
  return dbImageGetU16(image(), dbimg::kFormationSlots + 2 * static_cast<size_t>(slot));
}
void dbSetFormationSlotId(int32_t slot, uint16_t id) {
  if (image() != nullptr && slot >= 0 && slot <= 3) {
    dbImageSetU16(image(), dbimg::kFormationSlots + 2 * static_cast<size_t>(slot), id);
  }
}

void dbNewGame() {
  uint8_t* live = image();
  if (live == nullptr) return;
  stopClock(dbGetPlayClock());
  stopClock(dbGetRunClock());
  uint8_t settings[dbimg::kSettingsSize];
  // The settings block lies inside the range wiped next, so it is held on the stack and put back
  // afterwards.
  std::memcpy(settings, live + dbimg::kSettings, sizeof(settings));
  std::memset(live, 0, kDbSaveImageSize);
  std::memcpy(live + dbimg::kSettings, settings, sizeof(settings));
  if (const char* title = dbGetStrSystem(42)) dbSetSaveTitle(title);

  call(gOps.addPartyMember, "the party", 1);
  call(gOps.setFormationSlot, "the formation", 1, kFirstFreeSlot);
  const stChara* hero = rosterById(1);
  // While character 1 is swapped with a partner, the formation may hold the partner's id instead,
  // so either id counts as placed.
  const int32_t partner = dbCharaIsCoupleSwapped(hero) ? dbCharaGetPartnerId(hero) : 0;
  bool placed = false;
  for (int32_t slot = 0; slot < 4; ++slot) {
    const int32_t id = dbGetFormationSlotId(slot);
    placed = placed || id == 1 || (partner != 0 && id == partner);
  }
  // Otherwise the leader stays 0 from the wipe.
  if (placed && hero != nullptr && !dbCharaIsDead(hero)) dbSetLeaderId(1);

  if (formationRecordExists(1)) {
    // One 32-bit flag word per formation, so formation 1 sits 4 bytes in; bit 0 is set without
    // touching the others.
    const size_t flag = dbimg::kFormationFlags + 4;
    dbImageSetU32(live, flag, dbImageGetU32(live, flag) | 1u);
  }
  call(gOps.setFormationChoice, "the formation choice", 1);
  // The wipe already cleared this block; clearing it again removes whatever the party and
  // formation ops wrote there.
  zero(dbimg::kBond, kBondSize);
  dbSetMuseumFlag(1, 1);
}

void dbPrepareClearData() {
  uint8_t* live = image();
  if (live == nullptr) return;
  if (CTimeStopWatch* c = dbGetPlayClock()) c->Pause();
  if (CTimeStopWatch* c = dbGetRunClock()) c->Pause();
  dbAddStat(DbStat::CycleCount, 1);

  for (int32_t i = 0; i < dbimg::kGameVarCount; ++i) {
    // Variables 201 to 230 survive into the next cycle; those on both sides go to 0.
    if (i < 201 || i > 230) dbImageSetI32(live, dbimg::kGameVars + 4 * static_cast<size_t>(i), 0);
  }
  // One write spans all four flag blocks, from the first of them to 16 bytes into the system
  // flags, so it relies on their order in the image.
  zero(dbimg::kGameFlags, dbimg::kSystemFlags + 16 - dbimg::kGameFlags);  // game, object, event, system
  zero(dbimg::kSeenMessageCount, kSeenMessagesSize);
  zero(dbimg::kClearScratch, 4);
  zero(dbimg::kShopCount, kShopListSize);

  zero(dbimg::kCurrentArea, 6);
  zero(dbimg::kDungeonEntry, kDungeonEntrySize);
  zero(dbimg::kAreaCount, kAreaListSize);
  zero(dbimg::kAvatarCount, kAvatarListSize);

  uint32_t dungeons = dbImageGetU32(live, dbimg::kDungeonCount);
  // A stored count above 60 is cut, so the loop cannot run past the state array.
  if (dungeons > kDungeonCapacity) dungeons = kDungeonCapacity;
  for (uint32_t i = 0; i < dungeons; ++i) {
    uint8_t* state = live + dbimg::kDungeonStates + dbimg::kDungeonStateSize * i;
    // Only bit 9 of the flags is kept: 0x0203 becomes 0x0200. The id, the kind and the 36 bytes
    // from 8308 also survive, and all are read before the record is wiped.
    const uint16_t flags = static_cast<uint16_t>(dbImageGetU16(state, 0) & (1u << 9));
    const uint16_t id = dbImageGetU16(state, 2);
    const uint16_t kind = dbImageGetU16(state, 4);
    uint8_t kept[kDungeonKeptSize];
    std::memcpy(kept, state + kDungeonKeptFrom, sizeof(kept));
    std::memset(state, 0, dbimg::kDungeonStateSize);
    dbImageSetU16(state, 0, flags);
    dbImageSetU16(state, 2, id);
    dbImageSetU16(state, 4, kind);
    std::memcpy(state + kDungeonKeptFrom, kept, sizeof(kept));
  }

  // The active mission word and the mission states are cleared as one block, so they must stay
  // adjacent.
  zero(dbimg::kActiveMission, 4 + kMissionStatesSize);
  for (int32_t i = 0; i < kAddOnCount; ++i) {
    const size_t at = dbimg::kAddOns + dbimg::kAddOnSize * static_cast<size_t>(i);
    // An add-on with bit 2 set keeps its whole record; the others are zeroed in place, without
    // closing the gaps.
    if ((dbImageGetU16(live, at) & (1u << 2)) == 0) zero(at, dbimg::kAddOnSize);
  }

  for (int32_t i = 0; i < dbimg::kRosterSize; ++i) dbClearDataResetChara(dbGetRosterRecord(i));

  // Only items marked to carry into the next cycle stay; removal moves the last entry into the hole.
  uint32_t count = dbImageGetU16(live, dbimg::kInventoryCount);
  if (count > kInventoryCapacity) count = kInventoryCapacity;
  for (uint32_t i = 0; i < count;) {
    const size_t at = dbimg::kInventory + 4 * static_cast<size_t>(i);
    const stItem* item = dbSearchItem(dbImageGetU16(live, at));
    if (item != nullptr && (dbItemGetFlags(item) & 0x80000000u) != 0) {
      ++i;
      continue;
    }
    // The index does not advance here, because the entry moved in still has to be checked. With A,
    // B, C and only B dropped, C moves to index 1, the count becomes 2, and C is tested next.
    --count;
    const size_t last = dbimg::kInventory + 4 * static_cast<size_t>(count);
    if (last != at) std::memcpy(live + at, live + last, 4);
    std::memset(live + last, 0, 4);
  }
  dbImageSetU16(live, dbimg::kInventoryCount, static_cast<uint16_t>(count));

  // Leader and slots are emptied before character 1 is added and placed, so no id from the
  // finished cycle remains in them.
  dbSetLeaderId(0);
  for (int32_t slot = 0; slot < 4; ++slot) dbSetFormationSlotId(slot, 0);
  call(gOps.addPartyMember, "the party", 1);
  dbSetLeaderId(1);
  call(gOps.setFormationSlot, "the formation", 1, kFirstFreeSlot);
  // Runs once character 1 is already in the party and the formation.
  for (int32_t id = 2; id <= 31; ++id) call(gOps.removePartyMember, "the party", id);

  // Comes after the inventory filter, which would otherwise also judge whatever this puts back.
  dbClearDataRestorePlanItems();

  dbResetStat(DbStat::DefeatThisCycle);
  zero(kDay, 4);
  zero(kReportedMissions, 4);
  zero(kMissionsToday, 4);
  zero(kFeverGauge, 2);

  if (formationRecordExists(1)) {
    dbImageSetI32(live, dbimg::kFormationChoice, 1);
    stChara* members[dbimg::kRosterSize] = {};
    const int32_t n = gOps.listPartyMembers != nullptr ? gOps.listPartyMembers(members, dbimg::kRosterSize) : 0;
    // The count returned by the op is bounded again by the array size.
    for (int32_t i = 0; i < n && i < dbimg::kRosterSize; ++i) applySkillSet(members[i]);
  }
  dbSetMuseumFlag(2, 1);
  dbHoldMissionNotice(true);
}

// The order of the steps matters: vanished characters leave first, which can empty the formation,
// and the leader is then chosen from the refilled formation.
void dbRepairGameState() {
  uint8_t* live = image();
  if (live == nullptr) return;
  // 1. Characters whose table record vanished leave the formation and give their equipment back.
  for (int32_t i = 0; i < dbimg::kRosterSize; ++i) {
    stChara* c = dbGetRosterRecord(i);
    const int32_t id = dbCharaGetId(c);
    if (id == 0 || dbSearchCharaPlayer(id) != nullptr) continue;
    call(gOps.clearCoupleLinks, "the couple links", c);
    for (int32_t slot = 0; slot < 4; ++slot) {
      if (dbGetFormationSlotId(slot) == id) dbSetFormationSlotId(slot, 0);
    }
    returnEquipment(c);
  }
  // 2. Nobody left in the formation.
  if (formationEmpty()) {
    stChara* first = gOps.getPartyMember != nullptr ? gOps.getPartyMember(0) : nullptr;
    if (first != nullptr) {
      // The first remaining party member is preferred; character 1 is added only when the party
      // has nobody.
      call(gOps.setFormationSlot, "the formation", dbCharaGetId(first), kFirstFreeSlot);
    } else {
      call(gOps.addPartyMember, "the party", 1);
      call(gOps.setFormationSlot, "the formation", 1, kFirstFreeSlot);
    }
  }
  // 3. A leader who is not a present member: the first formation slot's character takes over.
  const uint32_t leader = dbGetLeaderId();
  // The range check comes before the cast, because ids are 16-bit and a larger word could turn
  // into a negative id.
  if (leader > 0xFFFFu || presentMember(static_cast<int32_t>(leader)) == nullptr) {
    for (int32_t slot = 0; slot < 4; ++slot) {
      const int32_t id = dbGetFormationSlotId(slot);
      if (id == 0) continue;
      if (stChara* c = rosterById(id)) {
        // A dead character is revived before taking the lead.
        if (dbCharaIsDead(c)) dbCharaRecover(c, 0);
        dbSetLeaderId(static_cast<uint32_t>(id));
      }
      // Only the first occupied slot is considered; later slots are not tried.
      break;
    }
  }
  // 4. Equipment that no longer names an item falls back to the table's.
  for (int32_t i = 0; i < dbimg::kRosterSize; ++i) {
    stChara* c = dbGetRosterRecord(i);
    if (!present(c)) continue;
    const stChara* table = dbSearchCharaPlayer(dbCharaGetId(c));
    for (int32_t slot = 0; slot < dbchara::kEquipSlots; ++slot) {
      const uint32_t at = dbchara::kEquip + 4u * static_cast<uint32_t>(slot);
      const uint32_t id = dbU32(c, at);
      const uint32_t fallback = dbU32(table, at);
      if (id != 0) {
        // An id above the signed range would turn negative in the lookup, so it counts as having
        // no item.
        const stItem* item = id <= 0x7FFFFFFFu ? dbSearchItem(static_cast<int32_t>(id)) : nullptr;
        if (item != nullptr && dbItemGetId(item) != 0) continue;
        // With 900 in the slot, no record for 900 and 12 in the table, the slot becomes 12, one
        // 900 is added to the inventory and one 12 is taken from it.
        dbPutU32(c, at, fallback);
        call(gOps.addItem, "the inventory", static_cast<int32_t>(id), 1, false);
        if (fallback != 0) call(gOps.addItem, "the inventory", static_cast<int32_t>(fallback), -1, false);
      } else {
        // An empty slot takes the table's item too, again at the cost of one copy from the
        // inventory.
        dbPutU32(c, at, fallback);
        if (fallback != 0) call(gOps.addItem, "the inventory", static_cast<int32_t>(fallback), -1, false);
      }
    }
  }
  // 5. Outside a dungeon everyone present is healed.
  if (dbImageGetI32(live, dbimg::kSceneMode) != kDungeonSceneMode) {
    for (int32_t i = 0; i < dbimg::kRosterSize; ++i) {
      stChara* c = dbGetRosterRecord(i);
      if (present(c)) dbCharaRecover(c, 0);
    }
  }
  // 6. Classes that no longer exist, and equipped skills and abilities the class no longer grants.
  for (int32_t i = 0; i < dbimg::kRosterSize; ++i) {
    stChara* c = dbGetRosterRecord(i);
    const int32_t id = dbCharaGetId(c);
    if (id == 0) continue;
    uint8_t* set = skillSetOf(c);
    const int32_t classId = dbCharaGetClassId(c);
    if (classId >= 256 || dbSearchClassHeader(classId) == nullptr) {
      const stChara* table = dbSearchCharaPlayer(id);
      // The class is corrected before the grants are read, so the check below uses the new class.
      if (table != nullptr) call(gOps.changeClass, "class changes", c, set, dbCharaGetClassId(table));
    }
    // Without a skill set there is nothing more to check, though the class above has still been
    // corrected.
    if (set == nullptr) continue;
    uint32_t skills[kClassGrantMax] = {}, abilities[kClassGrantMax] = {};
    int32_t nSkills = 0, nAbilities = 0;
    call(gOps.classGrants, "class grants", static_cast<const stChara*>(c), skills, &nSkills, abilities, &nAbilities);
    // The op receives no capacity, so it must itself keep each list within 64 entries; this clamp
    // only bounds the searches below.
    nSkills = dbClampInt(nSkills, 0, kClassGrantMax);
    nAbilities = dbClampInt(nAbilities, 0, kClassGrantMax);
    auto granted = [](const uint32_t* list, int32_t n, uint32_t v) {
      for (int32_t k = 0; k < n; ++k) {
        if (list[k] == v) return true;
      }
      return false;
    };
    for (uint32_t pair = 0; pair < 8; ++pair) {
      // Each pair is a 32-bit skill followed by a 32-bit ability, so pair 7 starts at byte 60. An
      // entry missing from the granted list is set to 0; if the lists are empty, all sixteen are
      // cleared.
      const size_t at = kSkillSetPairs + 8 * pair;
      if (!granted(skills, nSkills, dbImageGetU32(set, at))) dbImageSetU32(set, at, 0);
      if (!granted(abilities, nAbilities, dbImageGetU32(set, at + 4))) dbImageSetU32(set, at + 4, 0);
    }
    // Applied after the clearing, so the removed entries are not passed on.
    applySkillSet(c);
  }
  // 7. A formation choice that names no formation.
  const int32_t choice = dbImageGetI32(live, dbimg::kFormationChoice);
  if (!formationRecordExists(choice)) call(gOps.setFormationChoice, "the formation choice", 1);
}

const stChara* dbImageGetLeader(const uint8_t* source) {
  // Null selects the live image.
  const uint8_t* im = source != nullptr ? source : image();
  if (im == nullptr) return nullptr;
  // Ids are 16-bit: a leader word above that names nobody.
  const uint32_t leader = dbImageGetU32(im, dbimg::kLeader);
  return leader <= 0xFFFF ? dbImageFindRosterRecord(im, static_cast<int32_t>(leader)) : nullptr;
}

void dbFormatTextPattern(const char* pattern, const char* text, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return;
  size_t n = 0;
  auto put = [&](char ch) {
    // One byte is held back for the terminator; characters that do not fit are dropped.
    if (n + 1 < size) buffer[n++] = ch;
  };
  bool filled = false;
  for (const char* p = pattern != nullptr ? pattern : ""; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == '%') {
      put('%');
      // Only the first %s is replaced and a later one is copied as written. The inserted text is
      // not scanned, so a percent sign in it stays. "%s 100%%" with "Cave" gives "Cave 100%", or
      // "Cave " in a buffer of 6.
      ++p;
    } else if (!filled && p[0] == '%' && p[1] == 's') {
      for (const char* t = text != nullptr ? text : ""; *t != '\0'; ++t) put(*t);
      filled = true;
      ++p;
    } else {
      put(*p);
    }
  }
  buffer[n] = '\0';
}

// False means only that there is no usable buffer. With no image at all the result is an empty
// string and true.
bool dbImageFormatLocation(const uint8_t* source, char* buffer, size_t size) {
  if (source == nullptr) source = image();
  if (buffer == nullptr || size == 0) return false;
  buffer[0] = '\0';
  if (source == nullptr) return true;
  auto text = [](int32_t id) {
    const char* s = dbGetStrSystem(id);
    return s != nullptr ? s : "";
  };
  const int32_t mode = dbImageGetI32(source, dbimg::kSceneMode);
  const char* name = nullptr;
  int32_t format = 0;
  switch (mode) {
    case 3: copyText(text(28), buffer, size); return true;
    case 11: copyText(text(441), buffer, size); return true;
    case 4:
      format = 30;
      name = dbAreaGetName(dbSearchArea(dbImageGetU16(source, dbimg::kCurrentArea)));
      break;
    case 5: format = 31; break;
    case 6:
      // Avatar records carry no name of their own: the place is named by the generic text.
      format = 32;
      break;
    case 7:
      format = 33;
      // The dungeon id is the 16-bit word 2 bytes into the entry.
      name = dbDungeonGetName(dbSearchDungeon(dbImageGetU16(source, dbimg::kDungeonEntry + 2)));
      break;
    default: copyText(text(34), buffer, size); return true;
  }
  // Modes 5 and 6 leave the name null and so get the generic text 35, as does an area or dungeon
  // whose name comes back null.
  dbFormatTextPattern(text(format), name != nullptr ? name : text(35), buffer, size);
  return true;
}
