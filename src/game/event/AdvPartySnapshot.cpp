// The formation a replay puts aside before it enters a dungeon, and its return when the replay ends.

#include <cstring>

#include "database/state/DbChara.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbParty.h"
#include "game/event/AdvPart.h"

namespace {

constexpr int32_t kAdvSnapshotSlots = 4;

int32_t advPartnerOf(int32_t id) {
  // An empty slot and an id with no roster record both give 0, so 0 stands for "no partner" in the
  // snapshot.
  const stChara* c = id != 0 ? dbSearchRosterRecord(id) : nullptr;
  return c != nullptr ? dbCharaGetPartnerId(c) : 0;
}

}  // namespace

void advPartySnapshotTake(AdvPartySnapshot* snapshot) {
  if (snapshot == nullptr) return;
  *snapshot = AdvPartySnapshot{};
  snapshot->leader = dbGetLeader();
  for (int32_t i = 0; i < kAdvSnapshotSlots; ++i) {
    snapshot->slots[i] = dbGetFormationSlotId(i);
    snapshot->partners[i] = advPartnerOf(snapshot->slots[i]);
  }
}

void advPartySnapshotRestore(AdvPartySnapshot* snapshot) {
  if (snapshot == nullptr) return;
  // Whoever stands in the formation now is unlinked before slots change; pairs are rebuilt last,
  // from the stored ids.
  for (int32_t i = 0; i < kAdvSnapshotSlots; ++i)
    if (const int32_t member = dbGetFormationSlotId(i); member != 0) dbClearCoupleLink(member);
  for (int32_t i = 0; i < kAdvSnapshotSlots; ++i) {
    const int32_t id = snapshot->slots[i];
    if (id == 0) continue;
    // The leader is set only once that member is back in a slot; a refused placement leaves the
    // leader alone.
    if (dbSetFormationSlot(id, i) && id == snapshot->leader) dbSetLeader(id, false);
  }
  // Emptying follows placing: with stored slots {5, 0, 7, 0}, slots 0 and 2 are set first, then 1
  // and 3 cleared.
  for (int32_t i = 0; i < kAdvSnapshotSlots; ++i) {
    if (snapshot->slots[i] != 0) continue;
    const int32_t member = dbGetFormationSlotId(i);
    if (member == 0) continue;
    dbClearCoupleLink(member);
    dbRemoveFromFormation(member, true);
  }
  for (int32_t i = 0; i < kAdvSnapshotSlots; ++i) {
    const int32_t member = dbGetFormationSlotId(i);
    const int32_t partner = snapshot->partners[i];
    if (member != 0) {
      if (partner == 0) continue;
      dbClearCoupleLink(member);
      dbClearCoupleLink(partner);
      dbSetCouple(member, partner);
    } else if (partner != 0 && dbSearchRosterRecord(partner) != nullptr) {
      // The slot stayed empty although a couple was stored, so the partner takes it if still in
      // the roster.
      dbSetFormationSlot(partner, i);
    }
  }
  *snapshot = AdvPartySnapshot{};
}
