// Motion lists of the battle actors.

#include <cstddef>
#include <initializer_list>

#include "game/battle/BattleChara.h"
#include "game/battle/RbTrans.h"
#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgServices.h"
#include "game/rpg/RpgUnit.h"

namespace {

// Each list ends in -1, and the loops below run until they meet a negative id, so a list without
// that end mark would be read past its end. This one holds every id from 9 to 55, and the other
// lists pick ids out of that same range. A release of list E therefore names motions 19 and 20,
// which the base list asks for too.
constexpr int32_t kRmlBase[] = {9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                                25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,
                                41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, -1};
constexpr int32_t kRmlA[] = {9, 10, 17, 24, 25, -1};
constexpr int32_t kRmlB[] = {16, 18, 26, 27, -1};
constexpr int32_t kRmlC[] = {29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, -1};
constexpr int32_t kRmlD[] = {22, 23, 28, -1};
constexpr int32_t kRmlE[] = {19, 20, -1};
// Indexed by list number, as is the flag table after it. Both must keep the same order, or a
// request would set the flag of another list.
const int32_t* const kRmlLists[kRbListCount] = {kRmlBase, kRmlA, kRmlB, kRmlC, kRmlD, kRmlE};
constexpr uint32_t kRmlFlags[kRbListCount] = {kRbCharaListBase, kRbCharaListA, kRbCharaListB,
                                               kRbCharaListC,    kRbCharaListD, kRbCharaListE};
constexpr int32_t kRmlOptional[] = {kRbListB, kRbListC, kRbListE};

// Motions a script command loads for a skill.
bool rmlIsExtra(int32_t id) { return (id >= 56 && id <= 179) || id == 182 || id == 183; }

bool rmlValid(int32_t list) { return list >= 0 && list < kRbListCount; }

bool rmlLoading(const RbCharaWork* w, int32_t id) { return rpgActorIsMotionRequested(&w->actor, id); }

}  // namespace

const int32_t* rbMotionListIds(int32_t list) { return rmlValid(list) ? kRmlLists[list] : nullptr; }
uint32_t rbMotionListFlag(int32_t list) { return rmlValid(list) ? kRmlFlags[list] : 0u; }

// Asks for the whole list in one go and sets its flag at once. The flag here means asked for, not
// loaded; rbMotionListIsLoading tells whether motions are still pending.
bool rbMotionListRequest(RbCharaWork* w, int32_t list) {
  if (w == nullptr || !rmlValid(list) || (w->flags & kRmlFlags[list]) != 0 || !rbCharaIsReady(w)) return false;
  for (const int32_t* id = kRmlLists[list]; *id >= 0; ++id) rpgActorRequestMotion(&w->actor, *id, true);
  w->flags |= kRmlFlags[list];
  return true;
}

// Meant to be called again while it returns true. Each call starts at the first id and stops at
// the first one still pending, so list E waits on 19 before it asks for 20. The flag is set only
// after a pass that finds nothing pending. False covers both a finished list and a refused call.
bool rbMotionListLoad(RbCharaWork* w, int32_t list) {
  if (w == nullptr || !rmlValid(list) || (w->flags & kRmlFlags[list]) != 0 || !rbCharaIsReady(w)) return false;
  for (const int32_t* id = kRmlLists[list]; *id >= 0; ++id) {
    rpgActorRequestMotion(&w->actor, *id, true);
    if (rmlLoading(w, *id)) return true;
  }
  w->flags |= kRmlFlags[list];
  return false;
}

bool rbMotionListIsLoading(const RbCharaWork* w, int32_t list) {
  if (w == nullptr || !rmlValid(list) || w->actor.unit == nullptr) return false;
  for (const int32_t* id = kRmlLists[list]; *id >= 0; ++id) {
    if (rmlLoading(w, *id)) return true;
  }
  return false;
}

// Drops only the motions still pending; those already loaded stay. The flag is cleared only if
// something was dropped, so the list can be requested again, while a fully loaded list keeps its
// flag.
void rbMotionListCancel(RbCharaWork* w, int32_t list) {
  if (w == nullptr || !rmlValid(list) || w->actor.unit == nullptr) return;
  bool any = false;
  for (const int32_t* id = kRmlLists[list]; *id >= 0; ++id) {
    if (!rmlLoading(w, *id)) continue;
    rpgActorReleaseMotion(&w->actor, *id);
    any = true;
  }
  if (any) w->flags &= ~kRmlFlags[list];
}

// Unlike the cancel, this releases every id, pending or not. The flag is cleared even when the
// actor has no unit.
void rbMotionListRelease(RbCharaWork* w, int32_t list) {
  if (w == nullptr || !rmlValid(list)) return;
  if (w->actor.unit != nullptr) {
    for (const int32_t* id = kRmlLists[list]; *id >= 0; ++id) rpgActorReleaseMotion(&w->actor, *id);
  }
  w->flags &= ~kRmlFlags[list];
}

void rbMotionListRequestOptional(RbCharaWork* w) {
  for (int32_t list : kRmlOptional) rbMotionListRequest(w, list);
}

bool rbMotionListIsOptionalLoading(const RbCharaWork* w) {
  for (int32_t list : kRmlOptional) {
    if (rbMotionListIsLoading(w, list)) return true;
  }
  return false;
}

void rbMotionListCancelOptional(RbCharaWork* w) {
  for (int32_t list : kRmlOptional) rbMotionListCancel(w, list);
}

void rbCharaMarkExtraMotions(RbCharaWork* w) {
  if (w != nullptr) w->flags |= kRbCharaExtraMotions;
}

void rbCharaReleaseExtraMotions(RbCharaWork* w) {
  if (w == nullptr || (w->flags & kRbCharaExtraMotions) == 0) return;
  if (w->actor.unit != nullptr) {
    // The range spans the gap at 180 and 181, which rmlIsExtra leaves out.
    for (int32_t id = 56; id <= 183; ++id) {
      if (rmlIsExtra(id)) rpgActorReleaseMotion(&w->actor, id);
    }
  }
  w->flags &= ~kRbCharaExtraMotions;
}

void rbCharaReleaseMotionSets(RbCharaWork* w) {
  if (!rbCharaIsReady(w)) return;
  // Of the base list only pending motions are dropped here, and its flag is left as it is.
  for (const int32_t* id = kRmlBase; *id >= 0; ++id) {
    if (rmlLoading(w, *id)) rpgActorReleaseMotion(&w->actor, *id);
  }
  rbCharaReleaseExtraMotions(w);
  for (int32_t list : {kRbListB, kRbListC, kRbListD, kRbListE}) rbMotionListRelease(w, list);
  w->actor.flags &= ~kRpgActorEquipped;
  IsmObject* model = rpgActorGetModel(&w->actor);
  if (model != nullptr && rpgServices().clearTrails != nullptr) rpgServices().clearTrails(model);
}
