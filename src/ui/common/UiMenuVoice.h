#pragma once
// Menu voice: a party member speaks a short line when something happens in a menu or on the world map
// (the title call, opening the camp menu, equipping, buying, leaving). Each menu event maps to a voice
// slot of the character; one of the character's recorded variants of that slot is picked at random and
// played on a free voice player, cutting whatever voice was speaking. Most events stay silent until
// the game's progress unlocks menu voices (plan 15); a few always speak.

#include <cstdint>

#include "database/tables/DbRecords.h"

constexpr int32_t kUiMenuVoicePlan = 15;

// Menu events run 1..14; 0 and anything from 15 on have no voice.
constexpr int32_t kUiMenuVoiceEventCount = 15;

// The voice slot of an event and whether it waits for plan 15; -1 for an event without a slot.
int32_t uiMenuVoiceSlot(int32_t event);
bool uiMenuVoiceNeedsPlan(int32_t event);

// What the menu voice asks of the database and the voice players. Any entry left null (or a null
// record) falls back to the game's own: dbIsPlanDone, dbGetLeader, dbSearchCharaPlayer,
// mmVoiceStopAll and mmVoicePlay on the first free player.
struct UiMenuVoiceHost {
  bool (*planDone)(int32_t plan);
  int32_t (*leader)();
  const stChara* (*chara)(int32_t id);
  void (*stopAll)(int32_t alsoKept);
  bool (*play)(int32_t archive, const char* path);
};
void uiMenuVoiceSetHost(const UiMenuVoiceHost* host);

// The character that speaks: the party leader with `useLeader`, else the given id; null for an id of 0
// or less (and with no leader).
const stChara* uiMenuVoiceChara(bool useLeader, int32_t id);
// Menu voices are unlocked (plan 15 carried out).
bool uiMenuVoiceEnabled();
// True when a voice was started. `set` picks the voice set (0 normally; 1 for a transformed form in the
// equipment menu).
bool uiMenuVoicePlay(const stChara* chara, int32_t event, int32_t set);
