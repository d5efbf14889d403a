/*
 * Answers for the world map whether a place still has an event to play, and which avatar messages
 * can be offered now. A rule's result block is turned into a placement, and the event ids found in
 * the placement, its messages and its avatar's rules are checked against the played flags. Those
 * rules can lead to further placements, so the avatar and place tests call each other with a depth
 * count. Rule walks, area news and the seen-message list are reached through one shared hook set,
 * which has to be installed first for full answers. The remaining functions read single record
 * fields at fixed offsets.
 */
#include "database/state/DbWorldRecords.h"

#include "base/Log.h"
#include "database/core/DbCoreHooks.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"

namespace {

DbWorldRecordHooks gWorldRecordsHooks;

constexpr int32_t kFiveElements = 5;
constexpr int32_t kPlacementMessages = 3;
constexpr uint32_t kGateKindEventGated = 2;
constexpr uint16_t kSymbolMessageAvatar = 12;
constexpr uint16_t kSymbolRuleAvatar = 0;
constexpr int32_t kWorldRecordsAvatarTrigger = 4;
constexpr int32_t kResultPlace = 5;
constexpr uint32_t kRuleResultOffset = 92;
// Avatar rules can lead to avatars whose rules lead back; a chain this deep is a loop in the data
// (kept short: every level may try several rules).
constexpr int32_t kMaxPlaceDepth = 4;

bool inFive(int32_t i) { return i >= 0 && i < kFiveElements; }

bool eventPlayed(int32_t eventId) { return dbGetEventFlag(eventId) != 0; }

// The result block of the record a rule pointer designates; null without one.
const uint8_t* ruleResult(const stDecision* const* rule) {
  // Two levels can be empty: no rule matched, or the array slot holds no record. The null result
  // then reads as kind 0 through dbI32, so it never equals kResultPlace.
  if (rule == nullptr || *rule == nullptr) return nullptr;
  return (*rule)->raw + kRuleResultOffset;
}

const stDecision* const* runDecision(int32_t kind, int32_t key, int32_t key2) {
  if (gWorldRecordsHooks.runDecision == nullptr) {
    dbHookMissing("the decision rule walk");
    return nullptr;
  }
  return gWorldRecordsHooks.runDecision(kind, key, key2);
}

const stAvtDec* const* runAvtDecFrom(int32_t kind, int32_t key, int32_t key2, const stAvtDec* const* after) {
  if (gWorldRecordsHooks.runAvtDecFrom == nullptr) {
    dbHookMissing("the avatar rule walk");
    return nullptr;
  }
  return gWorldRecordsHooks.runAvtDecFrom(kind, key, key2, after);
}

bool areaHasNews(const stArea* area) {
  if (gWorldRecordsHooks.areaHasNews == nullptr) {
    dbHookMissing("the area news test");
    return false;
  }
  return gWorldRecordsHooks.areaHasNews(area);
}

// Declared ahead because the avatar test and the place test call each other.
bool placeHasPending(const DbPlaceSymbol* symbol, int32_t depth);

bool avatarHasPending(const DbAvatarPlacement* placement, int32_t depth) {
  if (placement == nullptr) return false;
  // The placement's own event counts for every symbol kind, so it is tested before the kind is
  // looked at.
  if (dbAvatarPlacementPendingEvent(placement) != 0) return true;
  const stAvatar* avatar = placement->avatar;
  if (avatar == nullptr) return false;
  const uint16_t kind = dbAvatarGetSymbolKind(avatar);
  if (kind == kSymbolMessageAvatar) {
    for (int32_t i = 0; i < kPlacementMessages; ++i) {
      // An empty slot gives a null message, whose gate word reads 0 rather than 2, so it counts as
      // nothing pending.
      if (dbAvtMsgPendingEvent(dbAvatarPlacementGetMessage(placement, i)) != 0) return true;
    }
    return false;
  }
  if (kind != kSymbolRuleAvatar) return false;
  const int32_t id = dbAvatarGetId(avatar);
  // This looks only at the rule the decision walk returns, and it comes before the depth check, so
  // an avatar at the limit can still answer true here.
  if (dbI32(ruleResult(runDecision(kWorldRecordsAvatarTrigger, id, 0)), 0) == kResultPlace) return true;
  // The outermost avatar has depth 0, so avatars at depths 0 to 3 have their rules followed. One
  // at depth 4 is tested for its own event, messages and decision rule only. With r rules per
  // avatar the walk can visit 1 + r + r^2 + r^3 + r^4 avatars, which is why raising the limit is
  // costly.
  if (depth >= kMaxPlaceDepth) {
    QV_LOG_WARN("database: avatar %d: its rules lead more than %d places deep; taken as nothing pending", id,
                kMaxPlaceDepth);
    return false;
  }
  // Trigger 4 is walked directly: the plain avatar query answers only the place kinds 1..3.
  for (const stAvtDec* const* rule = runAvtDecFrom(kWorldRecordsAvatarTrigger, id, 0, nullptr); rule != nullptr;
       rule = runAvtDecFrom(kWorldRecordsAvatarTrigger, id, 0, rule)) {
    // Built afresh for each rule: the conversion fills only the first message slot, so a reused
    // symbol could carry ids over in the other two.
    DbPlaceSymbol symbol;
    symbol.kind = kDbPlaceAvatar;
    // A result without an avatar record is skipped, not the end of the walk; the loop goes on from
    // the current rule.
    if (!dbAvatarPlacementFromResult(&symbol.placement, ruleResult(rule))) continue;
    if (placeHasPending(&symbol, depth + 1)) return true;
  }
  return false;
}

bool placeHasPending(const DbPlaceSymbol* symbol, int32_t depth) {
  if (symbol == nullptr) return false;
  switch (symbol->kind) {
    case kDbPlaceArea:
      return symbol->area != nullptr && areaHasNews(symbol->area);
    case kDbPlaceDungeon:
      return symbol->dungeon != nullptr && dbDungeonHasNews(symbol->dungeon);
    case kDbPlaceAvatar:
      return avatarHasPending(&symbol->placement, depth);
    default:
      return false;
  }
}

}  // namespace

// Replaces the whole set by copy, so a member left empty in the new set also drops the one
// installed before.
void dbSetWorldRecordHooks(const DbWorldRecordHooks& hooks) { gWorldRecordsHooks = hooks; }
const DbWorldRecordHooks& dbWorldRecordHooks() { return gWorldRecordsHooks; }

const uint8_t* dbAreaGetPlace(const stArea* a) { return a != nullptr ? a->raw + 4 : nullptr; }

uint16_t dbAvatarGetValue2(const stAvatar* a) { return dbU16(a, 2); }
// Overlaps the next accessor: the byte at 11 is the high half of this value. Bytes 0x34, 0x12 read
// as 0x1234 here and as 0x12 there.
uint16_t dbAvatarGetValue10(const stAvatar* a) { return dbU16(a, 10); }
uint8_t dbAvatarGetByte11(const stAvatar* a) { return dbU8(a, 11); }
uint32_t dbAvatarGetValue12(const stAvatar* a) { return dbU32(a, 12); }
uint32_t dbAvatarGetValue16(const stAvatar* a) { return dbU32(a, 16); }

uint16_t dbAvtMsgGetValue2(const stAvtMsg* m) { return dbU16(m, 2); }
uint32_t dbAvtMsgGetValue4(const stAvtMsg* m) { return dbU32(m, 4); }
// The five words fill bytes 8 to 27. The index is checked before the unsigned multiplication,
// where a negative one would wrap to a huge offset.
int32_t dbAvtMsgGetValue8(const stAvtMsg* m, int32_t i) { return inFive(i) ? dbI32(m, 8 + 4u * i) : 0; }
uint8_t dbAvtMsgGetByte28(const stAvtMsg* m) { return dbU8(m, 28); }
uint8_t dbAvtMsgGetByte29(const stAvtMsg* m, int32_t i) { return inFive(i) ? dbU8(m, 29 + i) : 0; }
uint8_t dbAvtMsgGetByte34(const stAvtMsg* m) { return dbU8(m, 34); }
uint8_t dbAvtMsgGetByte35(const stAvtMsg* m, int32_t i) { return inFive(i) ? dbU8(m, 35 + i) : 0; }
// The block starts with the gate: its first word is the gate kind and its second, at 52, the gate
// event. The pointer aims into the record itself, not at a copy.
const uint8_t* dbAvtMsgGetText(const stAvtMsg* m) { return m != nullptr ? m->raw + 48 : nullptr; }
bool dbAvtMsgIsEventGated(const stAvtMsg* m) { return dbU32(m, 48) == kGateKindEventGated; }
uint32_t dbAvtMsgGetGateEvent(const stAvtMsg* m) { return dbU32(m, 52); }

int32_t dbAvtMsgPendingEvent(const stAvtMsg* m) {
  if (!dbAvtMsgIsEventGated(m)) return 0;
  const auto event = static_cast<int32_t>(dbAvtMsgGetGateEvent(m));
  return event != 0 && !eventPlayed(event) ? event : 0;
}

const uint8_t* dbAvatarMessageSeen(const stAvtMsg* m) {
  if (m == nullptr) return nullptr;
  if (gWorldRecordsHooks.setAvtMsgSeen != nullptr) {
    // The hook's result is ignored, so the text is returned even when the message could not be
    // recorded as seen.
    gWorldRecordsHooks.setAvtMsgSeen(dbAvtMsgGetId(m));
  } else {
    dbHookMissing("the seen-message list");
  }
  return dbAvtMsgGetText(m);
}

bool dbAvatarPlacementFromResult(DbAvatarPlacement* placement, const uint8_t* result) {
  if (placement == nullptr || result == nullptr) return false;
  const stAvatar* avatar = dbSearchAvatar(dbI32(result, 4));
  // Every check that can fail comes before the first write, which keeps the placement untouched on
  // false.
  if (avatar == nullptr) return false;
  const uint32_t values = dbU32(result, 12);
  placement->avatar = avatar;
  // Only the first message slot is written; the other two keep what the caller had in them. Ids
  // are cut to 16 bits, so 65537 would become 1.
  placement->messages[0] = static_cast<uint16_t>(dbU32(result, 8));
  placement->valueB = static_cast<uint16_t>(values);
  // One word carries both values: 0x00030007 gives valueA 3 and valueB 7.
  placement->valueA = static_cast<uint16_t>(values >> 16);
  placement->eventId = static_cast<uint16_t>(dbU32(result, 16));
  return true;
}

const stAvatar* dbAvatarPlacementGetAvatar(const DbAvatarPlacement* placement) {
  return placement != nullptr ? placement->avatar : nullptr;
}

const stAvtMsg* dbAvatarPlacementGetMessage(const DbAvatarPlacement* placement, int32_t i) {
  // Id 0 marks an empty slot and is never looked up.
  if (placement == nullptr || i < 0 || i >= kPlacementMessages || placement->messages[i] == 0) return nullptr;
  return dbSearchAvtMsg(placement->messages[i]);
}

int32_t dbAvatarPlacementPendingEvent(const DbAvatarPlacement* placement) {
  if (placement == nullptr || placement->eventId == 0) return 0;
  return eventPlayed(placement->eventId) ? 0 : placement->eventId;
}

int32_t dbAvatarPlacementPendingMessageEvent(const DbAvatarPlacement* placement) {
  const int32_t own = dbAvatarPlacementPendingEvent(placement);
  // A null placement also yields 0 above, so it has to be caught here before its avatar is read.
  if (own != 0 || placement == nullptr) return own;
  if (dbAvatarGetSymbolKind(placement->avatar) != kSymbolMessageAvatar) return 0;
  for (int32_t i = 0; i < kPlacementMessages; ++i) {
    const int32_t event = dbAvtMsgPendingEvent(dbAvatarPlacementGetMessage(placement, i));
    if (event != 0) return event;
  }
  return 0;
}

int32_t dbKindEventPending(const DbKindEvent* pair) {
  if (pair == nullptr || pair->kind != 2 || pair->eventId == 0) return 0;
  return eventPlayed(pair->eventId) ? 0 : pair->eventId;
}

bool dbAvatarHasPending(const DbAvatarPlacement* placement) { return avatarHasPending(placement, 0); }
bool dbPlaceHasPending(const DbPlaceSymbol* symbol) { return placeHasPending(symbol, 0); }

int32_t dbAvatarCollectMessages(const uint8_t* result, size_t size, DbAvtMsgEntry* out, int32_t n) {
  if (out == nullptr || n <= 0) return 0;
  // Clearing comes before the result is examined, so a rejected block leaves no old entries
  // behind.
  for (int32_t i = 0; i < n; ++i) out[i] = DbAvtMsgEntry{};
  // A word counts only if it fits whole: in a 20-byte block word 4 ends exactly at byte 20 and is
  // read, while word 5 would need 24 bytes and gives 0.
  auto word = [&](uint32_t w) { return result != nullptr && 4u * w + 4 <= size ? dbI32(result, 4 * w) : 0; };
  if (word(0) != 1) return 0;
  const int32_t value = word(5);
  int32_t count = 0;
  // At most four entries come out, packed without gaps: if the second id is 0, the third message
  // lands in entry 1. An id listed twice is stored twice.
  for (uint32_t w = 1; w <= 4 && count < n; ++w) {
    const int32_t id = word(w);
    if (id == 0) continue;
    const stAvtMsg* message = dbSearchAvtMsg(id);
    if (message == nullptr) continue;
    const auto required = static_cast<int32_t>(dbAvtMsgGetRequiredEvent(message));
    if (required != 0 && !eventPlayed(required)) continue;
    // The value travels with the entry: table records stay read-only.
    out[count++] = DbAvtMsgEntry{message, value};
  }
  return count;
}
