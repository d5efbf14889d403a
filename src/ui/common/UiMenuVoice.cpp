/*
 * Turns a menu event into a spoken line. The event table gives a voice slot and says whether the
 * unlocking plan is needed, the character supplies a voice id for that slot, and the id becomes an
 * archive and a path for the player. Calls that a host record can replace test its entry first and
 * otherwise go to the game's own function.
 */
#include "ui/common/UiMenuVoice.h"

#include "base/Log.h"
#include "database/paths/DbPaths.h"
#include "database/state/DbCharaPreload.h"
#include "database/state/DbParty.h"
#include "database/state/DbProgress.h"
#include "database/tables/DbTables.h"
#include "middleware/fileload/FileLoadManager.h"
#include "middleware/sound/MmPlay.h"

namespace {

struct EventVoice {
  int32_t slot;  // -1: silent
  bool needsPlan;
};

// Events 1..14; event 0 and 15 on have no slot.
constexpr EventVoice kEvents[kUiMenuVoiceEventCount] = {
    {-1, false}, {89, false}, {85, true}, {86, true}, {87, true}, {88, true}, {83, false}, {84, false},
    {82, true},  {75, true},  {75, true}, {-1, true}, {90, false}, {91, false}, {92, true},
};

// The range check guards the table: an event outside 0..14 yields null, which the callers read as
// silent.
const EventVoice* eventOf(int32_t event) {
  return event >= 0 && event < kUiMenuVoiceEventCount ? &kEvents[event] : nullptr;
}

bool gamePlay(int32_t archive, const char* path) { return mmVoicePlay(archive, path, -1, 0, 0) != nullptr; }

UiMenuVoiceHost gHost{};

bool planDone(int32_t plan) { return gHost.planDone != nullptr ? gHost.planDone(plan) : dbIsPlanDone(plan); }

}  // namespace

int32_t uiMenuVoiceSlot(int32_t event) {
  const EventVoice* e = eventOf(event);
  return e != nullptr ? e->slot : -1;
}

// Independent of the slot: event 11 waits for the plan yet has slot -1, so it stays silent
// afterwards too.
bool uiMenuVoiceNeedsPlan(int32_t event) {
  const EventVoice* e = eventOf(event);
  return e != nullptr && e->needsPlan;
}

// The record is copied, so the caller's need not outlive the call.
void uiMenuVoiceSetHost(const UiMenuVoiceHost* host) { gHost = host != nullptr ? *host : UiMenuVoiceHost{}; }

const stChara* uiMenuVoiceChara(bool useLeader, int32_t id) {
  // The given id is ignored when the leader is asked for.
  if (useLeader) id = gHost.leader != nullptr ? gHost.leader() : dbGetLeader();
  // The record table answers id 0 with its first record; nobody speaks for "no character".
  if (id <= 0) return nullptr;
  return gHost.chara != nullptr ? gHost.chara(id) : dbSearchCharaPlayer(id);
}

bool uiMenuVoiceEnabled() { return planDone(kUiMenuVoicePlan); }

bool uiMenuVoicePlay(const stChara* chara, int32_t event, int32_t set) {
  if (uiMenuVoiceNeedsPlan(event) && !uiMenuVoiceEnabled()) return false;
  const int32_t slot = uiMenuVoiceSlot(event);
  if (chara == nullptr || slot < 0) return false;
  const int32_t id = dbCharaPickSetVoice(chara, set, slot);
  // Id 0 means the character has no voice to play for this slot.
  if (id == 0) return false;
  char path[kMmPathMax];
  int32_t archive = kFsoVolumeSound;
  if (!pathVoiceBattleAt9(static_cast<uint32_t>(id), &archive, path, kMmPathMax)) {
    QV_LOG_WARN("menu voice: no path for voice %d", id);
    return false;
  }
  // Stopping comes after the checks above, so an event that ends up silent does not cut off the
  // voice now speaking.
  if (gHost.stopAll != nullptr)
    gHost.stopAll(0);
  else
    mmVoiceStopAll(0);
  return gHost.play != nullptr ? gHost.play(archive, path) : gamePlay(archive, path);
}
