#pragma once
// The party side of the save image: roster presence, the formation's read side, the pairwise Bond
// table with its achievements, voice letters and the per-character skill sets. A roster record is
// present when its id is not 0, it is not away and the player table knows the id; records never
// move, so a roster index stays valid.

#include <cstdint>

#include "database/tables/DbRecords.h"

// Roster and presence.
int32_t dbGetPartyNum();
stChara* dbGetPartyMember(int32_t n);  // the n-th present record in roster order
int32_t dbGetPartyIndex(const stChara* c);  // present records before it; 32 outside the roster
stChara* dbGetRosterBegin();
stChara* dbGetRosterEnd();
stChara* dbSearchPartyMember(int32_t id);
stChara* dbSearchRosterRecord(int32_t id);  // away or not, when the player table knows the id

// Formation read side. Slots are 0..3; 4 means "not placed".
int32_t dbGetFormationSlot(int32_t id);  // follows a couple-swapped record to its partner
int32_t dbGetFormationMember(int32_t slot);
int32_t dbGetFormationCount();

// Bond: a value 0..1,000 per pair of characters 1..32.
int32_t dbBondPairIndex(int32_t a, int32_t b);  // 1..496; 0 for a bad pair
int32_t dbGetBond(int32_t a, int32_t b);
// Both characters need a roster record; unlocks the affinity achievements of characters 1..10.
void dbAddBond(int32_t a, int32_t b, int32_t amount);
int32_t dbGetBondByIndex(int32_t index);
void dbSetBondByIndex(int32_t index, int32_t value);
int32_t dbBondLevel(int32_t value);  // 0..4
int32_t dbBondLevelText(int32_t level);

// Voice letters 1..15 of characters 1..32.
uint8_t* dbGetVoiceLetterRecord(int32_t id);
bool dbUnlockVoiceLetter(int32_t id, int32_t n);
bool dbIsVoiceLetterUnlocked(int32_t id, int32_t n);
bool dbIsVoiceLetterNew(int32_t id, int32_t n);
bool dbClearVoiceLetterNew(int32_t id, int32_t n);

// The 340-byte skill set of character 1..31. The table of 32 sets starts with the unused id 0, so
// id 32 would reach into the Bond table: it has no skill set.
uint8_t* dbGetSkillSet(int32_t id);
