/*
 * Runs the event script's game data command. Argument 0 picks a family (flags, money, items, party
 * or members) and argument 1 the operation within it. advCmdGameData finds the replay flag and the
 * info record, advGameDataCommand gathers the arguments into a GdCall, and the family's handler
 * changes the database or writes an answer back into a script argument. Operations that can show a
 * line go through gdWithLine, whose step word keeps the change from happening again while the
 * command is rerun until the line closes. A replay makes no database change.
 */
#include "game/event/AdvGameData.h"

#include <algorithm>
#include <vector>

#include "base/Log.h"
#include "database/core/DbCore.h"
#include "database/state/DbChara.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbGrowth.h"
#include "database/state/DbInventory.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbParty.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbSkills.h"
#include "database/state/DbUnlocks.h"
#include "database/tables/DbTables.h"
#include "game/event/AdvInfoManage.h"
#include "game/event/AdvPart.h"
#include "game/event/AdvResource.h"
#include "game/event/AdvSystem.h"
#include "script/vm/Stcm2Vm.h"

namespace {

constexpr int kGdDone = kStcm2ResultAdvance;
constexpr int kGdAgain = kStcm2ResultYield;
constexpr int32_t kGdSlots = 4;
constexpr int32_t kGdAnySlot = 4;
constexpr int32_t kGdSystemFlagMax = 40;
constexpr int32_t kGdItemIdMax = 65535;

// One run of the command. The indices of `a` are the script's argument numbers, and `step` points
// at the command's own state word, the only thing here that lasts from one frame to the next.
struct GdCall {
  Stcm2Vm* vm;
  bool replay;
  AdvInfo* info;
  int32_t* step;
  int32_t a[6];
};

// Runs `change` once on the first frame; then, when a line is wanted and the record shows none, opens
// it with `open`, and waits until the record's window is gone.
template <typename Change, typename Open>
int gdWithLine(GdCall& c, bool lineWanted, Change change, Open open) {
  if (*c.step == 0) {
    *c.step = 1;
    // The result says whether the change deserves a line. A line already on show is not replaced,
    // yet the command still waits for it to go.
    const bool show = change();
    if (c.info == nullptr || !lineWanted) return kGdDone;
    if (show && advInfoIsClosed(c.info)) open(c.info);
  } else if (c.info == nullptr) {
    // The info record can be gone on a later frame; there is then no window left to wait for.
    return kGdDone;
  }
  return advInfoIsClosed(c.info) ? kGdDone : kGdAgain;
}

int32_t gdPositive(int32_t v) { return v > 0 ? v : 0; }

// Ids of 0 or less give null, so callers can pass raw script arguments and test only the result.
stChara* gdMember(int32_t id) { return id > 0 ? dbSearchPartyMember(id) : nullptr; }

// Every present member, last to first.
template <typename Fn>
void gdAllMembers(Fn fn) {
  for (int32_t n = dbGetPartyNum() - 1; n >= 0; --n)
    if (stChara* m = dbGetPartyMember(n); m != nullptr && dbCharaGetId(m) != 0) fn(m);
}

// Looked up because the numbers do not follow the ids: character 3 gives 4 while 4 gives 3. Zero
// means there is none.
int32_t gdJoinAchievement(int32_t id) {
  switch (id) {
    case 2: return 2;
    case 3: return 4;
    case 4: return 3;
    case 5: return 5;
    case 7: return 6;
    case 8: return 8;
    case 9: return 7;
    case 10: return 9;
    default: return 0;
  }
}

// ---- 100: flags and help ----

int gdFlags(GdCall& c) {
  switch (c.a[1]) {
    case 100:
      // The sign of argument 2 decides: positive sets the flag, negative clears it, 0 leaves it
      // alone. Flags 0 to 40 are accepted.
      if (!c.replay && c.a[3] >= 0 && c.a[3] <= kGdSystemFlagMax && c.a[2] != 0) {
        dbSetSystemFlag(c.a[3], c.a[2] > 0 ? 1 : 0);
        QV_LOG_INFO("events: system flag %d %s", c.a[3], c.a[2] > 0 ? "set" : "cleared");
      }
      return kGdDone;
    case 200:
      // Answers in argument 4, in a replay too, since it only reads.
      if (c.a[2] == 0) stcm2SetArgInt(c.vm, 4, dbGetEventFlag(c.a[3]));
      return kGdDone;
    case 300:
      if (!c.replay && c.a[2] > 0) dbSetHelpOpen(c.a[2], c.a[3] != 0);
      return kGdDone;
    case 301:
      if (!c.replay && c.a[2] > 0) stcm2SetArgInt(c.vm, 3, dbIsHelpOpen(c.a[2]) ? 1 : 0);
      return kGdDone;
    default:
      return kGdDone;
  }
}

// ---- 200: money and dungeon timers ----

int gdMoney(GdCall& c) {
  switch (c.a[1]) {
    case 101:
      if (c.replay) return kGdDone;
      return gdWithLine(
          c, c.a[3] != 0,
          [&] {
            dbAddMoney(c.a[2]);
            QV_LOG_INFO("events: money %+d (now %d)", c.a[2], dbGetMoney());
            return true;
          },
          [&](AdvInfo* info) { advInfoShowMoneyDelta(info, c.a[2]); });
    case 102:
      stcm2SetArgInt(c.vm, 2, static_cast<int32_t>(advInfoMoneyShown()));
      return kGdDone;
    case 301:
      if (!c.replay && c.a[2] > 0) dbTickDungeonModifiers(c.a[2]);
      return kGdDone;
    default:
      return kGdDone;
  }
}

// ---- 300: items ----

int gdItems(GdCall& c) {
  // The sign also multiplies the count, so operation -1 with count 3 adds -3 of the item.
  const int32_t sign = c.a[1] == 1 ? 1 : c.a[1] == -1 ? -1 : 0;
  if (sign == 0 || c.replay) return kGdDone;
  const int32_t id = c.a[2], count = c.a[3];
  return gdWithLine(
      c, c.a[4] != 0,
      [&] {
        // A count below 1 would turn a gain into a loss (or back): nothing changes.
        if (id <= 0 || id > kGdItemIdMax || count < 1) return false;
        const bool changed = dbAddItem(id, sign * count, true);
        QV_LOG_INFO("events: item %d %+d%s", id, sign * count, changed ? "" : " refused");
        // A refused change still returns true, so its line opens as well; only arguments out of
        // range keep it shut.
        return true;
      },
      [&](AdvInfo* info) { advInfoShowItem(info, id, sign); });
}

// ---- 400: roster and formation ----

int gdJoin(GdCall& c, bool guest) {
  const int32_t id = gdPositive(c.a[2]), level = gdPositive(c.a[3]);
  // Set by the change and read when the line opens, both within the same first run, so it need not
  // last between frames.
  int32_t kind = kAdvJoined;
  return gdWithLine(
      c, c.a[4] != 0,
      [&] {
        if (id == 0) return false;
        // Read before the member is added and the guest mark rewritten, since the old state is
        // lost after that.
        const bool wasGuest = dbCharaIsGuest(dbSearchRosterRecord(id));
        // A refused add is fatal only when the character is not in the party. For one already
        // there the rest still runs, which is how a guest becomes a regular member.
        if (!dbAddPartyMember(id) && dbSearchPartyMember(id) == nullptr) return false;
        dbSetFormationSlot(id, kGdAnySlot);
        if (stChara* m = dbSearchPartyMember(id); m != nullptr) {
          dbCharaSetGuest(m, guest);
          // The level is a minimum: asked for 10, a member at 7 gains 3 levels and one at 12 keeps
          // its own. Level 0 or less asks for nothing.
          if (level > 0 && dbCharaGetLevel(m) < level) {
            dbCharaLevelUp(m, level - dbCharaGetLevel(m));
            dbCharaLearnLevelSkills(m, nullptr, 0, true);
            dbCharaRecover(m, 0);
          }
        }
        // A guest join is reported as such whatever came before; only a regular join tells a
        // former guest from a newcomer. Guests earn no trophy.
        kind = guest ? kAdvJoinedGuest : wasGuest ? kAdvJoinedAgain : kAdvJoined;
        if (!guest)
          if (const int32_t trophy = gdJoinAchievement(id); trophy != 0) dbUnlockTrophy(trophy);
        QV_LOG_INFO("events: character %d joins (kind %d)", id, kind);
        return true;
      },
      [&](AdvInfo* info) { advInfoShowJoin(info, id, kind); });
}

int gdLeave(GdCall& c) {
  const int32_t id = gdPositive(c.a[2]);
  return gdWithLine(
      c, c.a[3] != 0,
      [&] {
        if (id != 0 && dbSearchPartyMember(id) != nullptr) {
          // Recovery comes before the removal, so the one who leaves is recovered with the rest.
          gdAllMembers([](stChara* m) { dbCharaRecover(m, 0); });
          dbRemovePartyMember(id);
          QV_LOG_INFO("events: character %d leaves", id);
        }
        // True even when nobody was removed, so a wanted line is shown either way.
        return true;
      },
      [&](AdvInfo* info) { advInfoShowJoin(info, id, kAdvLeft); });
}

// Slots 0 to 3 are the formation; a slot number of 4 or more means the character stands outside
// it.
bool gdInFormation(int32_t id) { return id > 0 && dbGetFormationSlot(id) < kGdSlots; }

void gdFormationSet(const GdCall& c) {
  const int32_t slot = c.a[2], id = c.a[3], partner = gdPositive(c.a[4]);
  if (slot < 0 || slot >= kGdSlots || id <= 0) return;
  stChara* member = dbSearchPartyMember(id);
  if (member == nullptr) return;
  // Someone coming in from outside may still be linked to a partner in the formation. That link is
  // cut before the slot is taken.
  if (!gdInFormation(id))
    if (const int32_t p = dbCharaGetPartnerId(member); gdInFormation(p)) dbClearCoupleLink(p);
  dbSetFormationSlot(id, slot);
  if (c.a[5] > 0) dbSetLeader(id, true);
  // Partner 0, which also stands for any negative argument, clears the link. An id that is the
  // member itself or not in the party matches neither branch and leaves the link as it is.
  if (partner > 0 && partner != id && dbSearchPartyMember(partner) != nullptr) {
    if (!gdInFormation(partner)) {
      if (const int32_t p = dbCharaGetPartnerId(dbSearchPartyMember(partner)); gdInFormation(p)) dbClearCoupleLink(p);
    } else {
      // A partner who holds a slot gives it up before the two are coupled.
      dbRemoveFromFormation(partner, true);
    }
    dbSetCouple(id, partner);
  } else if (partner == 0) {
    dbClearCoupleLink(id);
  }
}

void gdFormationAll(const GdCall& c) {
  // Every link in the formation is dropped first, so no old pair carries over into the new order.
  for (int32_t s = 0; s < kGdSlots; ++s)
    if (const int32_t m = dbGetFormationSlotId(s); m != 0) dbClearCoupleLink(m);
  bool leaderSet = false;
  for (int32_t s = 0; s < kGdSlots; ++s) {
    const int32_t id = c.a[2 + s];
    if (id <= 0 || dbSearchPartyMember(id) == nullptr) continue;
    // The leader is the first placed member that dbSetLeader accepts; after a refusal the next
    // slot tries.
    if (dbSetFormationSlot(id, s) && !leaderSet) leaderSet = dbSetLeader(id, false);
  }
  // Emptying comes last and reads each slot afresh, after the moves above. Arguments 5, 0, -1, 7
  // ask for member 5 in slot 0 and 7 in slot 3, give slot 1 no order and empty slot 2.
  for (int32_t s = 0; s < kGdSlots; ++s) {
    if (c.a[2 + s] >= 0) continue;
    const int32_t m = dbGetFormationSlotId(s);
    if (m == 0) continue;
    dbClearCoupleLink(m);
    dbRemoveFromFormation(m, true);
  }
}

void gdPairAll(const GdCall& c) {
  for (int32_t s = 0; s < kGdSlots; ++s) {
    const int32_t m = dbGetFormationSlotId(s), v = c.a[2 + s];
    // For each slot 0 keeps the present pairing, a positive id couples the member with that
    // character and a negative one clears the link.
    if (m == 0 || v == 0) continue;
    if (v > 0 && v != m && dbSearchPartyMember(v) != nullptr) {
      dbSetCouple(m, v);
    } else if (v < 0) {
      dbClearCoupleLink(m);
    }
  }
}

int gdParty(GdCall& c) {
  if (c.replay) return kGdDone;
  switch (c.a[1]) {
    case 1:
      return gdJoin(c, false);
    case 2:
      return gdJoin(c, true);
    case -1:
      return gdLeave(c);
    case 3:
      if (c.a[2] > 0 && dbSearchRosterRecord(c.a[2]) != nullptr) dbDeletePartyMember(c.a[2]);
      return kGdDone;
    case 100:
      // The snapshot lives in the system work, so operation 110 can restore it in a later command.
      // Without that work both do nothing.
      if (AdvSystemWork* sys = advSystemExists() ? advGetSystemWork() : nullptr; sys != nullptr)
        advPartySnapshotTake(&sys->snapshot);
      return kGdDone;
    case 110:
      if (AdvSystemWork* sys = advSystemExists() ? advGetSystemWork() : nullptr; sys != nullptr)
        advPartySnapshotRestore(&sys->snapshot);
      return kGdDone;
    case 200:
      gdFormationSet(c);
      return kGdDone;
    case 210:
      gdFormationAll(c);
      return kGdDone;
    case 220:
      gdPairAll(c);
      return kGdDone;
    case 230:
      if (c.a[2] > 0) dbSetLeader(c.a[2], false);
      return kGdDone;
    default:
      return kGdDone;
  }
}

// ---- 500: members ----

bool gdEquip(int32_t id, int32_t itemId) {
  stChara* m = gdMember(id);
  // The item must be in stock, since one is taken from there below.
  if (m == nullptr || itemId <= 0 || itemId > kGdItemIdMax || dbGetItemCount(itemId) < 1) return false;
  const stItem* item = dbSearchItemRaw(itemId);
  if (item == nullptr) return false;
  const auto slot = static_cast<int32_t>(dbItemGetSlotKind(item));
  if (slot < 0 || slot >= dbchara::kEquipSlots) return false;
  // The old item returns to stock before the slot is overwritten, as its id is lost afterwards.
  // Equipping what is already worn evens out: one added here, one taken below.
  if (const auto oldId = static_cast<int32_t>(dbCharaGetEquipId(m, slot)); oldId > 0 && oldId <= kGdItemIdMax) {
    dbAddItem(oldId, 1, false);
    dbClearItemNewMark(oldId);
  }
  dbCharaSetEquip(m, slot, static_cast<uint32_t>(itemId), false);
  dbAddItem(itemId, -1, false);
  return true;
}

void gdCombo(const GdCall& c) {
  stChara* m = gdMember(c.a[2]);
  if (m == nullptr || c.a[5] <= 0) return;
  const int32_t position = advGdComboPosition(c.a[3]);
  uint32_t filterBit = 0;
  int32_t group = 0;
  advGdComboGroup(c.a[4], &filterBit, &group);
  // The group bit sits above the two position bits. Codes 11 and 2 give position 1 and bit 8, so
  // the filter is (8 << 2) | 1 = 33.
  const uint32_t filter = position < 0 ? 0u : (filterBit << 2) | static_cast<uint32_t>(position);
  // Slots hold positions 0..2 of groups 1..5: anything else is refused before the list is made.
  if (position < 0 || position > 2 || group == 0) return;
  // At least one entry, so that the list call gets a real buffer even when nothing matches.
  const int32_t n = std::max(1, dbCharaCountComboSkills(m, filter));
  std::vector<DbCharaSkillPair> pairs(static_cast<size_t>(n));
  // The loop never runs past the buffer, whatever number the list call reports.
  const int32_t got = std::min(n, dbCharaListComboSkills(m, filter, pairs.data(), n));
  for (int32_t i = 0; i < got; ++i) {
    if (pairs[i].skill == nullptr || static_cast<int32_t>(dbSkillGetId(pairs[i].skill)) != c.a[5]) continue;
    DbSkillRef ref;
    // The slot stores the owner next to the skill, taken from the pair found and not assumed to be
    // the member. The first match ends the search.
    ref.owner = const_cast<stChara*>(pairs[i].chara);
    ref.skill = pairs[i].skill;
    dbCharaSetSkillSlot(m, position, group, &ref);
    return;
  }
}

int gdMembers(GdCall& c) {
  if (c.replay) return kGdDone;
  switch (c.a[1]) {
    case 101:
      // A negative id means everyone; 0 does nothing, because gdMember gives null for it.
      if (c.a[2] < 0) {
        gdAllMembers([](stChara* m) { dbCharaRecover(m, 0); });
      } else if (stChara* m = gdMember(c.a[2]); m != nullptr) {
        dbCharaRecover(m, 0);
      }
      return kGdDone;
    case 202:
      if (stChara* m = gdMember(c.a[2]); m != nullptr) dbCharaSetTransformBlocked(m, c.a[3] != 0);
      return kGdDone;
    case 210:
      stcm2SetArgInt(c.vm, 4, c.a[2] > 0 && c.a[3] > 0 ? dbGetBond(c.a[2], c.a[3]) : 0);
      return kGdDone;
    case 211:
      if (c.a[2] > 0 && c.a[3] > 0 && c.a[4] > 0)
        if (const int32_t now = dbGetBond(c.a[2], c.a[3]); now < c.a[4]) dbAddBond(c.a[2], c.a[3], c.a[4] - now);
      return kGdDone;
    case 212:
      return gdWithLine(
          c, c.a[5] != 0,
          [&] {
            if (c.a[2] <= 0 || c.a[3] <= 0) return false;
            dbAddBond(c.a[2], c.a[3], c.a[4]);
            return true;
          },
          [&](AdvInfo* info) { advInfoShowBond(info, c.a[2], c.a[3], c.a[4]); });
    case 220:
      if (stChara* m = gdMember(c.a[2]); m != nullptr && c.a[3] >= 0) dbCharaSetCategory(m, c.a[3]);
      return kGdDone;
    case 230:
      if (stChara* m = gdMember(c.a[2]); m != nullptr) dbCharaSetTransformed(m, c.a[3] != 0);
      return kGdDone;
    case 301:
      return gdWithLine(
          c, c.a[4] != 0, [&] { return gdEquip(c.a[2], c.a[3]); },
          [&](AdvInfo* info) { advInfoShowEquip(info, c.a[2], c.a[3]); });
    case 401: {
      // Both lookups run again on every frame of the wait, but their results are used only on the
      // first.
      stChara* m = gdMember(c.a[2]);
      const stSkill* skill = c.a[3] > 0 ? dbSearchSkill(c.a[3]) : nullptr;
      return gdWithLine(
          c, c.a[4] != 0, [&] { return m != nullptr && skill != nullptr && dbCharaLearnSkill(m, skill, true); },
          [&](AdvInfo* info) { advInfoShowSkill(info, m, skill); });
    }
    case 402:
      if (stChara* m = gdMember(c.a[2]); m != nullptr && c.a[3] > 0)
        if (const stSkill* s = dbSearchSkill(c.a[3]); s != nullptr) dbCharaForgetSkill(m, s, true);
      return kGdDone;
    case 403: {
      const stChara* m = gdMember(c.a[2]);
      const stSkill* s = m != nullptr && c.a[3] > 0 ? dbSearchSkill(c.a[3]) : nullptr;
      // A missing member or skill answers 0, the same as a skill not learned.
      stcm2SetArgInt(c.vm, 4, s != nullptr && dbCharaHasSkill(m, s) ? 1 : 0);
      return kGdDone;
    }
    case 501:
      gdCombo(c);
      return kGdDone;
    case 601:
      if (c.a[2] < 0) {
        gdAllMembers([&](stChara* m) { dbCharaSetSpMode(m, c.a[3], c.a[4]); });
      } else if (stChara* m = gdMember(c.a[2]); m != nullptr) {
        dbCharaSetSpMode(m, c.a[3], c.a[4]);
      }
      return kGdDone;
    default:
      return kGdDone;
  }
}

}  // namespace

// Two numberings lead to the same positions. Codes 10 to 13 map straight to 0 to 3, while in the
// short one 1 and 2 change places: code 1 gives position 2. Unknown codes give -1. Position 3 is
// valid here, but gdCombo refuses it.
int32_t advGdComboPosition(int32_t code) {
  switch (code) {
    case 0:
    case 10:
      return 0;
    case 2:
    case 11:
      return 1;
    case 1:
    case 12:
      return 2;
    case 13:
      return 3;
    default:
      return -1;
  }
}

// Codes 0 to 4 give groups 1 to 5 with bits 2, 4, 8, 16 and 32. Any other code gives bit 1 and
// group 0, which gdCombo takes as a refusal. Either output may be null.
void advGdComboGroup(int32_t code, uint32_t* filterBit, int32_t* group) {
  uint32_t bit = 1;
  int32_t g = 0;
  if (code >= 0 && code <= 4) {
    bit = 2u << code;
    g = code + 1;
  }
  if (filterBit != nullptr) *filterBit = bit;
  if (group != nullptr) *group = g;
}

int advGameDataCommand(Stcm2Vm* vm, bool replay, AdvInfo* info) {
  int32_t* step = stcm2GetCommandState(vm);
  if (vm == nullptr || step == nullptr) return kGdDone;
  GdCall c{vm, replay, info, step, {}};
  // Read again on every run, since the call record is rebuilt each frame.
  for (int32_t i = 0; i < 6; ++i) c.a[i] = stcm2ArgInt(vm, i);
  switch (c.a[0]) {
    case 100:
      return gdFlags(c);
    case 200:
      return gdMoney(c);
    case 300:
      return gdItems(c);
    case 400:
      return gdParty(c);
    case 500:
      return gdMembers(c);
    default:
      return kGdDone;
  }
}

int advCmdGameData(Stcm2Vm* vm) {
  const AdvPartWork* part = advGetPartWork();
  // Without a part the command counts as live play, so its changes apply.
  const bool replay = part != nullptr && (part->playMode & kAdvPlayReplay) != 0;
  AdvResourceWork* r = advGetResourceWork();
  // Without the resource work there is no info record: changes still happen, but no line opens and
  // nothing is waited for.
  return advGameDataCommand(vm, replay, r != nullptr ? &r->info : nullptr);
}
