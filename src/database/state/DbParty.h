#pragma once
// The party side of the save image: roster presence, the formation's read side, the pairwise Bond
// table with its achievements, voice letters and the per-character skill sets. A roster record is
// present when its id is not 0, it is not away and the player table knows the id; records never
// move, so a roster index stays valid.

#include <cstdint>

#include "database/tables/DbRecords.h"

// What the party asks of the progress records and the decision rules built beside it. A member left
// empty is logged once and skipped: no class record is created, and the inventory list is unfiltered.
// Learning level skills and re-applying a skill set go through DbStateOps::learnLevelSkills,
// DbStateOps::classLevelEntry and DbCharaHooks::applySkillSet, which other parts already fill.
struct DbPartyHooks {
  void (*createClassRecord)(int32_t classId) = nullptr;
  bool (*itemMatchesFilter)(const stItem* item, uint32_t mask) = nullptr;
};
void dbSetPartyHooks(const DbPartyHooks& hooks);
const DbPartyHooks& dbPartyHooks();

// Roster and presence.
int32_t dbGetPartyNum();
stChara* dbGetPartyMember(int32_t n);  // the n-th present record in roster order
int32_t dbGetPartyIndex(const stChara* c);  // present records before it; 32 outside the roster
stChara* dbGetRosterBegin();
stChara* dbGetRosterEnd();
stChara* dbSearchPartyMember(int32_t id);
stChara* dbSearchRosterRecord(int32_t id);  // away or not, when the player table knows the id

// Joining: a new character is copied from the player table into the first empty record and
// becomes the leader when there is none; an away one rejoins with its equipment checked. Nothing
// happens for an unknown id or a full roster (false).
bool dbAddPartyMember(int32_t id);
// Leaving keeps the record (away); the formation never ends up empty (character 1 joins when
// nobody else can), and a leaving leader hands over only to the first slot's living member.
void dbRemovePartyMember(int32_t id);
// Erases the record; deleting the last formation member leaves the formation empty and leader 0.
void dbDeletePartyMember(int32_t id);
void dbRecoverParty();  // full HP and no statuses for every record that is not away
int32_t dbGetPartyMaxLevel();
int32_t dbGetLeadCharacterLevel();  // character 1's level, 1 when it has no record
// Level-99 achievements: this record, then all of characters 1..10.
void dbNotifyLevel99(const stChara* c);
int32_t dbCountActiveRosterRecords();            // known to the player table and not away
int32_t dbCountRosterRecordsExcept(int32_t id);  // known, away or not, other than `id`
int32_t dbCountKnownRosterRecords();             // known to the player table

// Formation read side. Slots are 0..3; 4 means "not placed".
int32_t dbGetFormationSlot(int32_t id);  // follows a couple-swapped record to its partner
int32_t dbGetFormationMember(int32_t slot);
int32_t dbGetFormationCount();
int32_t dbGetFormationSlotOfRecord(const stChara* c);  // raw slot word match, 4 when none
// Records of the occupied slots in slot order (partners when swapped); optionally the living only.
int32_t dbListFormation(stChara** out, int32_t capacity, bool skipDead);
// Moves a placed character (exchanging with the target slot) or puts a present one into a slot (4 and
// above: the first empty one); a newcomer takes over the displaced character's partner. False when the
// character is not present, its partner already stands in the formation, or no slot is free.
bool dbSetFormationSlot(int32_t id, int32_t slot);
// The character's slot takes its partner and the couple is split; with `leaderCheck`, the leader stays.
bool dbRemoveFromFormation(int32_t id, bool leaderCheck);
void dbClearCoupleLink(int32_t id);
void dbClearCoupleLinkOf(stChara* c);
void dbSetCouple(int32_t a, int32_t b);

// Leader: a present formation member; a fallen one only with `revive`, which heals it first.
bool dbSetLeader(int32_t id, bool revive);
// The same, but the fallen check applies only with `aliveRequired`.
bool dbSetLeaderIfPlaced(int32_t id, bool revive, bool aliveRequired);
int32_t dbGetLeader();
bool dbIsFormationDefeated();   // no formation member has HP left
void dbReviveFallenFormation(); // fallen formation members get 1 HP

// Party order: formation members by slot, then their partners by the partner's slot, then everyone
// else by a fixed per-character key. Equal keys keep roster order (20 and 22 share one).
int32_t dbGetPartyOrderKey(int32_t id);
void dbSortIdsByPartyOrder(int32_t* ids, int32_t n);
int32_t dbListPartyMembers(stChara** out, int32_t n);   // present records
int32_t dbListRosterRecords(stChara** out, int32_t n);  // away ones too
// The others of dbListRosterRecords, highest Bond with `c` first.
int32_t dbListOthersByBond(const stChara* c, stChara** out, int32_t n);

// Bond: a value 0..1,000 per pair of characters 1..32.
int32_t dbBondPairIndex(int32_t a, int32_t b);  // 1..496; 0 for a bad pair
int32_t dbGetBond(int32_t a, int32_t b);
// Both characters need a roster record; unlocks the affinity achievements of characters 1..10.
void dbAddBond(int32_t a, int32_t b, int32_t amount);
int32_t dbGetBondByIndex(int32_t index);
void dbSetBondByIndex(int32_t index, int32_t value);
int32_t dbBondLevel(int32_t value);  // 0..4
int32_t dbBondLevelText(int32_t level);
// After a battle: Bond between the chosen formation's paired slots, raised by ability 51.
void dbAddFormationBond(int32_t amount);
// Bond between each formation member and its partner, by ability 52.
void dbAddFormationPairBond();

// Voice letters 1..15 of characters 1..32.
uint8_t* dbGetVoiceLetterRecord(int32_t id);
bool dbUnlockVoiceLetter(int32_t id, int32_t n);
bool dbIsVoiceLetterUnlocked(int32_t id, int32_t n);
bool dbIsVoiceLetterNew(int32_t id, int32_t n);
bool dbClearVoiceLetterNew(int32_t id, int32_t n);

// The 340-byte skill set of character 1..31. The table of 32 sets starts with the unused id 0, so
// id 32 would reach into the Bond table: it has no skill set.
uint8_t* dbGetSkillSet(int32_t id);
