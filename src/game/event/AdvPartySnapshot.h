#pragma once
// A formation put aside and brought back: leader, the four slot ids and each slot member's couple
// partner. A replay entering a dungeon keeps one in the part; scripts keep one in the event system.

#include <cstdint>

// Leader 0 means none taken.
struct AdvPartySnapshot {
  int32_t leader;
  int32_t slots[4];
  int32_t partners[4];
};

void advPartySnapshotTake(AdvPartySnapshot* snapshot);
// Puts the stored members back into their slots (empty stored slots are emptied), re-pairs the
// couples and clears the snapshot.
void advPartySnapshotRestore(AdvPartySnapshot* snapshot);
