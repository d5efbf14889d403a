#pragma once
// What the world map reads of the area, avatar and avatar-message records to place its symbols, and
// the tests that mark a place which still has an event to play. Every element index is checked
// against its field (0 outside); a null record reads as 0.

#include <cstddef>
#include <cstdint>

#include "database/tables/DbRecords.h"

// Where an avatar stands and what it says: built from an avatar rule's result. The world map keeps
// it inside its avatar symbol; the three message ids are the placement's own.
struct DbAvatarPlacement {
  const stAvatar* avatar = nullptr;
  uint16_t eventId = 0;
  uint16_t valueA = 0;  // high half of the rule's third argument
  uint16_t valueB = 0;  // low half
  uint16_t messages[3] = {};
};

// The kinds of world-map place symbols these tests look into.
enum : int32_t { kDbPlaceArea = 0, kDbPlaceDungeon = 3, kDbPlaceAvatar = 4 };

// A world-map place symbol as far as the pending tests read it: its kind and, by kind, the area
// record, the dungeon record or the avatar placement.
struct DbPlaceSymbol {
  int32_t kind = -1;
  const stArea* area = nullptr;
  const stDungeon* dungeon = nullptr;
  DbAvatarPlacement placement;
};

// An avatar message picked for display with the value its rule gave it.
struct DbAvtMsgEntry {
  const stAvtMsg* message = nullptr;
  int32_t value = 0;
};

// A {kind, event id} pair of the world map.
struct DbKindEvent {
  int32_t kind = 0;
  int32_t eventId = 0;
};

// What these tests ask of the rule walks and the unlock lists. A member left empty is logged once
// and answers "none": no rule, no news, nothing marked seen.
struct DbWorldRecordHooks {
  // Rule pointers point into the table's record pointer array at the rule's result record.
  const stDecision* const* (*runDecision)(int32_t kind, int32_t key, int32_t key2) = nullptr;
  const stAvtDec* const* (*runAvtDecFrom)(int32_t kind, int32_t key, int32_t key2,
                                          const stAvtDec* const* after) = nullptr;
  bool (*areaHasNews)(const stArea* area) = nullptr;
  bool (*setAvtMsgSeen)(int32_t id) = nullptr;
};
void dbSetWorldRecordHooks(const DbWorldRecordHooks& hooks);
const DbWorldRecordHooks& dbWorldRecordHooks();

// stArea (id, name, BGM: DbRecords.h).
const uint8_t* dbAreaGetPlace(const stArea* a);  // the 20-byte place block at 4

// stAvatar (id, symbol kind, BGM: DbRecords.h).
uint16_t dbAvatarGetValue2(const stAvatar* a);
uint16_t dbAvatarGetValue10(const stAvatar* a);
uint8_t dbAvatarGetByte11(const stAvatar* a);
uint32_t dbAvatarGetValue12(const stAvatar* a);
uint32_t dbAvatarGetValue16(const stAvatar* a);

// stAvtMsg (id, required event: DbRecords.h).
uint16_t dbAvtMsgGetValue2(const stAvtMsg* m);
uint32_t dbAvtMsgGetValue4(const stAvtMsg* m);
int32_t dbAvtMsgGetValue8(const stAvtMsg* m, int32_t i);  // i 0..4
uint8_t dbAvtMsgGetByte28(const stAvtMsg* m);
uint8_t dbAvtMsgGetByte29(const stAvtMsg* m, int32_t i);  // i 0..4
uint8_t dbAvtMsgGetByte34(const stAvtMsg* m);
uint8_t dbAvtMsgGetByte35(const stAvtMsg* m, int32_t i);  // i 0..4
const uint8_t* dbAvtMsgGetText(const stAvtMsg* m);        // the block at 48
bool dbAvtMsgIsEventGated(const stAvtMsg* m);             // its word at 48 is 2
uint32_t dbAvtMsgGetGateEvent(const stAvtMsg* m);         // the event id at 52 of a gated message
// The gate event of an event-gated message while that event has not been played; else 0.
int32_t dbAvtMsgPendingEvent(const stAvtMsg* m);
// Marks the message seen and returns its text block; null for null.
const uint8_t* dbAvatarMessageSeen(const stAvtMsg* m);

// Placements. `result` is a rule's result block: result kind, then the four arguments.
// False (nothing written) without a placement, a block or an avatar record of argument 0.
bool dbAvatarPlacementFromResult(DbAvatarPlacement* placement, const uint8_t* result);
const stAvatar* dbAvatarPlacementGetAvatar(const DbAvatarPlacement* placement);
const stAvtMsg* dbAvatarPlacementGetMessage(const DbAvatarPlacement* placement, int32_t i);  // i 0..2
// The placement's event while it has not been played; else 0.
int32_t dbAvatarPlacementPendingEvent(const DbAvatarPlacement* placement);
// The placement's own pending event, or for a message avatar (symbol kind 12) the first unplayed
// gate event of its messages; else 0.
int32_t dbAvatarPlacementPendingMessageEvent(const DbAvatarPlacement* placement);
// Kind 2 only: the event while it has not been played; else 0.
int32_t dbKindEventPending(const DbKindEvent* pair);

// Whether the place still has an event to play.
bool dbAvatarHasPending(const DbAvatarPlacement* placement);
bool dbPlaceHasPending(const DbPlaceSymbol* symbol);

// The messages a result block of `size` bytes (first word 1, message ids in words 1..4, a value in
// word 5) offers now: those with a record whose required event is 0 or played, each with the value.
// Words past the block read as 0 (a rule record's own block ends after word 4). Clears the n
// entries first; returns how many were filled.
int32_t dbAvatarCollectMessages(const uint8_t* result, size_t size, DbAvtMsgEntry* out, int32_t n);
