#pragma once
// Motion lists of a battle actor, and the scripted sequences that change an actor's form or look:
// the transformation and its reversal, the majesty transformation with a partner, and the aura.
// An actor's motions are grouped into fixed lists that the battle requests, loads one by one,
// cancels or releases as it needs them; each list's requested flag lives in the actor's flag word.

#include <cstdint>

struct RbCharaWork;
struct TextureRecord;

enum RbMotionListId : int32_t {
  kRbListBase = 0,  // 9..55
  kRbListA = 1,
  kRbListB = 2,
  kRbListC = 3,
  kRbListD = 4,
  kRbListE = 5,
  kRbListCount = 6,
};

// The list's motion ids, ended by -1; null for an unknown list.
const int32_t* rbMotionListIds(int32_t list);
uint32_t rbMotionListFlag(int32_t list);

// Requests every motion of the list at once; true when it did (flag clear and actor ready).
bool rbMotionListRequest(RbCharaWork* work, int32_t list);
// Called every frame: requests the motions in order and is true while one of them still loads; false
// (with the flag set) once all are in, and false for an actor that is not ready.
bool rbMotionListLoad(RbCharaWork* work, int32_t list);
bool rbMotionListIsLoading(const RbCharaWork* work, int32_t list);
// Releases the motions of the list that still load; the flag clears when one did.
void rbMotionListCancel(RbCharaWork* work, int32_t list);
// Releases every requested or ready motion of the list and clears its flag.
void rbMotionListRelease(RbCharaWork* work, int32_t list);
// Lists B, C and E: the ones an action may want.
void rbMotionListRequestOptional(RbCharaWork* work);
bool rbMotionListIsOptionalLoading(const RbCharaWork* work);
void rbMotionListCancelOptional(RbCharaWork* work);

void rbCharaReleaseMotionSets(RbCharaWork* work);
void rbCharaMarkExtraMotions(RbCharaWork* work);
void rbCharaReleaseExtraMotions(RbCharaWork* work);

// The assist picture of the actor's formation slot, reloaded for its present form; null (nothing
// loaded) for character 6 and for an actor outside formation slots 0..3.
TextureRecord* rbCharaReloadAssist(RbCharaWork* work);

// ---- Sequences (run from the actor's states 4 and 5); true while they run ----
bool rbCharaTransformStep(RbCharaWork* work);
bool rbCharaMajestyStep(RbCharaWork* work);
bool rbCharaAuraStep(RbCharaWork* work);
// A scene skip: stops the transformation script; the sequence then runs on without it.
void rbCharaSkipSequence(RbCharaWork* work);
