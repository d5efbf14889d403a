// Portrait event characters: the staged loader (texture, face, set-up), the motion table and queue,
// and the expressions from the game data.

#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "database/paths/DbPaths.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"
#include "game/event/AdvCharaManage.h"
#include "portrait/control/MpControl.h"
#include "portrait/core/MpCore.h"
#include "portrait/face/MpFace.h"

namespace {

constexpr int32_t kAdvMpPriority = 3;
// The texture, face and motion loaders each build their path in a local buffer of this size.
constexpr int32_t kAdvMpPathSize = 128;
// Ten seconds at 60 frames: a load that has not ended by then has failed.
constexpr int32_t kAdvMpLoadLimit = 600;
// The mouth slots of a neutral face. Both the layer slots of the face and the lip work go back to
// them when an expression is reset.
constexpr int32_t kAdvMpMouthSlots[3] = {5, 6, 7};
constexpr int32_t kAdvMpPartA = 8;
constexpr int32_t kAdvMpPartB = 9;

// A key is switched on by its enable and a full weight together, the same pair that
// advMpResetParams writes back to the defaults.
void advMpEnable(MpFace* face, int32_t key) {
  mpSetParamEnable(face, key, 0, 1);
  mpSetParamWeight(face, key, 1, 1.0f);
}

void advMpSetMouthIds(MpWork* work, int32_t a, int32_t b, int32_t c) {
  work->lip.voice.mouthSlot1 = a;
  work->lip.voice.mouthSlot2 = b;
  work->lip.voice.mouthSlot3 = c;
}

// True means only that the request was accepted; advMpWaiting polls for the arrival. A negative
// archive ends the attempt before anything is requested.
bool advMpLoadTexture(AdvMpChara* mp) {
  char path[kAdvMpPathSize];
  const int32_t archive = pathEventMpTexAllTid(path, sizeof path, mp->faceId);
  return archive >= 0 && mpWorkLoadTexture(&mp->work, archive, path, kAdvMpPriority);
}

bool advMpLoadFace(AdvMpChara* mp) {
  char path[kAdvMpPathSize];
  const int32_t archive = pathEventMpFaceMpb(path, sizeof path, mp->faceId);
  return archive >= 0 && mpWorkLoadFace(&mp->work, archive, path, kAdvMpPriority);
}

// Still waiting for the face data or the texture; a texture that failed never arrives.
bool advMpWaiting(const AdvMpChara* mp, bool* failed) {
  // Negative is a failed texture and 0 one still on its way. While a face request is open the
  // function keeps answering "waiting", so callers look at the failure only once that request is
  // gone.
  const int32_t texture = mpWorkGetTextureState(mp->work.texture);
  *failed = texture < 0;
  return mp->work.faceRequest != nullptr || texture == 0;
}

// Sets the state and nothing else, so the caller returns 1 itself to report the end in the same
// step.
void advMpFinish(AdvMpChara* mp, const char* why) {
  QV_LOG_WARN("events: portrait %u %s; it leaves", mp->faceId, why);
  mp->state = kAdvCharaMpFinished;
}

}  // namespace

// State 0 has no case in advMpCharaStep, so a fresh portrait idles until its state is set to 2.
// The face id is not touched here.
void advMpCharaInit(AdvMpChara* mp, int32_t width, int32_t height) {
  if (mp == nullptr) return;
  mpWorkInit(&mp->work);
  advMpAnimeManageInit(&mp->work, kAdvMpMotionEntries);
  mp->expressionKey = 0;
  mp->further = 0;
  mp->state = 0;
  mp->work.layoutW = width;
  mp->work.layoutH = height;
}

// An existing table is kept whatever its size, so a second call with a larger count does not grow
// it.
bool advMpAnimeManageInit(MpWork* work, int32_t n) {
  if (work == nullptr) return false;
  if (work->motionTable != nullptr) return true;
  if (!mpWorkAllocMotionTable(work, n)) {
    QV_LOG_WARN("events: no memory for a portrait's motion table");
    return false;
  }
  return true;
}

// The lip and the voice go first because both still work on the face and the work that
// mpWorkRelease then takes down.
void advMpCharaRelease(AdvMpChara* mp) {
  if (mp == nullptr) return;
  advLipRelease(&mp->lip, mp->work.face);
  advMpVoiceStop(&mp->work);
  mpWorkRelease(&mp->work);
  mp->state = 0;
}

// Moves the portrait one step on: 2 requests the texture, 4 waits for it and requests the face, 5
// waits for the face and sets it up, and after that the portrait runs. A stage that completes
// falls into the next one in the same call. Returns 1 when the portrait is over, 0 while it goes
// on.
int32_t advMpCharaStep(AdvMpChara* mp) {
  if (mp == nullptr) return 1;
  // State 2 sets the counter back to 0, so it counts the steps after that one: the 600th may still
  // load, the 601st gives up.
  if (mp->state >= 2 && mp->state <= 5 && ++mp->loadFrames > kAdvMpLoadLimit) {
    advMpFinish(mp, "did not load in time");
    return 1;
  }
  bool failed = false;
  switch (mp->state) {
    case 2:
      mp->loadFrames = 0;
      if (mp->faceId == 0) {
        mp->state = kAdvCharaMpFinished;
        return 1;
      }
      if (!advMpLoadTexture(mp)) {
        advMpFinish(mp, "has no texture to load");
        return 1;
      }
      mp->state = 4;
      [[fallthrough]];
    case 4:
      if (advMpWaiting(mp, &failed)) break;
      if (failed || !advMpLoadFace(mp)) {
        advMpFinish(mp, failed ? "lost its texture" : "has no face to load");
        return 1;
      }
      mp->state = 5;
      [[fallthrough]];
    case 5:
      if (advMpWaiting(mp, &failed)) break;
      if (failed || !mpWorkFreeFaceData(&mp->work)) {
        advMpFinish(mp, "has no face");
        advMpCharaRelease(mp);
        return 1;
      }
      // A face that cannot be prepared has nothing to draw: the portrait leaves and the scene goes on.
      if (!mpWorkSetupFace(&mp->work)) {
        advMpFinish(mp, "could not be set up");
        advMpCharaRelease(mp);
        return 1;
      }
      // Expressions switch parameters of the prepared face, so this has to follow the set-up. Key
      // 0 keeps the face as it was set up.
      if (mp->expressionKey != 0 && mp->work.paramCount > 0)
        advMpApplyExpression(&mp->work, mp->faceId, mp->expressionKey);
      mp->state = kAdvCharaMpRunning;
      // A motion chosen before the face was ready is queued now, with 1 as its loop value.
      if (mp->motion > 0) advMpQueueRequest(mp, mp->motion, 1);
      break;
    case kAdvCharaMpRunning:
      // The hold flag freezes the portrait's own update but not its voice. The next accepted
      // advMpQueueRequest clears the flag.
      if ((mp->flags & kAdvMpHoldMotion) == 0) mpWorkUpdate(&mp->work);
      advMpVoiceStep(&mp->work);
      break;
    case kAdvCharaMpFinished:
      return 1;
    default:
      break;
  }
  return 0;
}

bool advMpLoadAnime(MpWork* work, uint32_t faceId, int32_t motionId) {
  char path[kAdvMpPathSize];
  const int32_t archive = pathEventMpAnmAmb(path, sizeof path, faceId, static_cast<uint32_t>(motionId));
  return archive >= 0 && advMpAnimeRequest(work, motionId, archive, path, kAdvMpPriority);
}

// Looks for the motion's own entry first and only then for a free one (a negative id), so a motion
// never takes two entries. A full table refuses the new motion; nothing is evicted for it.
bool advMpAnimeRequest(MpWork* work, int32_t motionId, int32_t archive, const char* path, int32_t priority) {
  if (work == nullptr || work->motionTable == nullptr) return false;
  MpWorkMotionEntry* entry = nullptr;
  for (int32_t i = 0; i < work->motionCount && entry == nullptr; ++i)
    if (work->motionTable[i].id == motionId) entry = &work->motionTable[i];
  if (entry != nullptr) {
    // Loaded or already requested is enough. An entry with the id but neither of the two is loaded
    // again.
    if (entry->motion != nullptr || entry->request != nullptr) return true;
  } else {
    for (int32_t i = 0; i < work->motionCount && entry == nullptr; ++i)
      if (work->motionTable[i].id < 0) entry = &work->motionTable[i];
    if (entry == nullptr) {
      QV_LOG_WARN("events: a portrait holds %d motions; motion %d is refused", work->motionCount, motionId);
      return false;
    }
    entry->id = motionId;
  }
  if (!mpWorkLoadMotion(entry, archive, path, priority)) {
    mpWorkReleaseMotion(entry);
    entry->id = -1;
  }
  return true;
}

void advMpResetParams(MpWork* work) {
  if (work == nullptr || work->face == nullptr) return;
  // By the face's own part keys: they may be sparse and run past the part count.
  const MpFace* face = work->face;
  for (int32_t i = 0; i < face->partNum && i < kMpWorkParamKeys; ++i) {
    const int32_t key = face->part[i].key;
    // The key indexes paramDefault, so one outside the table has to be passed over.
    if (key < 0 || key >= kMpWorkParamKeys) continue;
    const bool on = work->paramDefault[key] != 0;
    mpSetParamEnable(work->face, key, 0, on ? 1 : 0);
    mpSetParamWeight(work->face, key, 1, on ? 1.0f : 0.0f);
  }
}

// Back to the neutral face. Without a face the lip's mouth slots are still set.
void advMpResetExpression(MpWork* work) {
  if (work == nullptr) return;
  advMpResetParams(work);
  if (work->face != nullptr) {
    mpSetLayerSlots(work->face, kAdvMpMouthSlots[0], kAdvMpMouthSlots[1], kAdvMpMouthSlots[2]);
    mpSetPart(work->face, kAdvMpPartA, 0);
    mpSetPart(work->face, kAdvMpPartB, 0);
  }
  advMpSetMouthIds(work, kAdvMpMouthSlots[0], kAdvMpMouthSlots[1], kAdvMpMouthSlots[2]);
}

// Starts from the neutral state, so nothing of the previous expression stays switched on. Zero
// words are passed over. The lip's mouth slots are not set here; advMpApplyExpression does that.
void advMpSetExpression(MpWork* work, const int32_t words[10]) {
  if (work == nullptr || work->face == nullptr || words == nullptr) return;
  MpFace* face = work->face;
  advMpResetParams(work);
  mpSetLayerSlots(face, kAdvMpMouthSlots[0], kAdvMpMouthSlots[1], kAdvMpMouthSlots[2]);
  mpSetPart(face, kAdvMpPartA, 0);
  mpSetPart(face, kAdvMpPartB, 0);
  for (int i = 0; i < 3; ++i)
    if (words[i] > 0) advMpEnable(face, words[i]);
  mpSetPart(face, kAdvMpPartA, words[3]);
  mpSetPart(face, kAdvMpPartB, words[3]);
  // The three slots count only together: 12, 0, 14 leaves the layers on 5, 6, 7.
  if (words[4] > 0 && words[5] > 0 && words[6] > 0) mpSetLayerSlots(face, words[4], words[5], words[6]);
  for (int i = 7; i < 10; ++i)
    if (words[i] > 0) advMpEnable(face, words[i]);
}

// Key 0 means neutral. An unknown key, or a row with 0 at offset 6, leaves the current expression
// as it is.
void advMpApplyExpression(MpWork* work, uint32_t faceId, int32_t key) {
  if (work == nullptr) return;
  if (key == 0) {
    advMpResetExpression(work);
    return;
  }
  // The further keys lie between the mouth slots in the row: slots at 24, 28 and 32, keys at 26,
  // 30 and 34.
  const stFacePortrait* r = dbSearchFacePortrait(faceId, static_cast<uint32_t>(key));
  if (r == nullptr || dbU16(r, 6) == 0) return;
  // Three keys, the part data index, three mouth slots, three further keys.
  const int32_t words[10] = {dbU16(r, 8),  dbU16(r, 10), dbU16(r, 12), dbU16(r, 14), dbU16(r, 24),
                             dbU16(r, 28), dbU16(r, 32), dbU16(r, 26), dbU16(r, 30), dbU16(r, 34)};
  advMpSetExpression(work, words);
  advMpSetMouthIds(work, words[4], words[5], words[6]);
}

// The motion is requested first, so a refusal leaves the queue and the hold flag as they were. The
// flush has to come before the marking, or it would drop the new request too.
bool advMpQueueRequest(AdvMpChara* mp, int32_t motion, int32_t value) {
  if (mp == nullptr || !advMpLoadAnime(&mp->work, mp->faceId, motion)) return false;
  advMpQueueFlush(&mp->work);
  mp->flags &= ~kAdvMpHoldMotion;
  for (int32_t i = 0; mp->work.motionTable != nullptr && i < mp->work.motionCount; ++i) {
    MpWorkMotionEntry& e = mp->work.motionTable[i];
    if (e.id != motion) continue;
    e.counter = 1;
    e.blend = 1;
    e.loop = value;
    e.state = kMpEntryRequested;
  }
  mp->motion = motion;
  return true;
}

// Only motions waiting to start count; an entry in another state does not make the queue busy.
bool advMpQueueBusy(const MpWork* work) {
  if (work == nullptr || work->motionTable == nullptr) return false;
  for (int32_t i = 0; i < work->motionCount; ++i) {
    const int8_t s = work->motionTable[i].state;
    if (s == kMpEntryRequested || s == kMpEntryStart) return true;
  }
  return false;
}

// Takes back the waiting starts only. The entries keep their ids and their loaded motions, so a
// later request finds them again.
void advMpQueueFlush(MpWork* work) {
  if (work == nullptr || work->motionTable == nullptr) return;
  for (int32_t i = 0; i < work->motionCount; ++i) {
    MpWorkMotionEntry& e = work->motionTable[i];
    if (e.state == kMpEntryRequested || e.state == kMpEntryStart) e.state = kMpEntryIdle;
  }
}
