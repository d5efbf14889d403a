// Character voices: the voice command, the MA mouth (by its lip file, or a flap without one), the
// portrait's lip-track driver and the model's clip voice. A speaker's looping voice is held silent
// until its mouth is ready, then let sound for one pass; the speaker owns that player and releases it
// when the voice ends or it goes.

#include "base/Log.h"
#include "database/paths/DbPaths.h"
#include "game/event/AdvCharaManage.h"
#include "game/event/AdvLog.h"
#include "game/event/AdvPart.h"
#include "game/event/AdvResource.h"
#include "game/event/AdvSound.h"
#include "game/event/AdvSystem.h"
#include "game/event/AdvTalk.h"
#include "middleware/sound/MmClip.h"
#include "runtime/util/Random.h"

namespace {

constexpr int32_t kAdvVoicePathSize = 128;
constexpr int32_t kAdvVoiceLipPriority = 3;
constexpr int32_t kAdvVoiceKind = 1;
constexpr float kAdvFlapSeconds = 0.15f;
constexpr float kAdvFlapSpan = 2.0f;
constexpr float kAdvClipLipGain = 0.6f;

bool advVoiceFile(int32_t voice, int32_t* archive, char* path) {
  return advEventVoicePath(voice, archive, path, kAdvVoicePathSize) && advSound().fileSize(*archive, path) > 0;
}

void advVoiceDrop(mmPlayHandle*& handle) {
  if (handle != nullptr) advSound().release(handle);
  handle = nullptr;
}

// Waiting for a held voice: 1 ready to sound, 0 still preparing, -1 gone.
int32_t advVoiceHeldState(mmPlayHandle* handle) {
  if (handle == nullptr) return -1;
  const int32_t r = advSound().loopPlaying(handle);
  return r > 0 ? 1 : (r == 0 ? 0 : -1);
}

// The opening every mouth driver shares: state 2 waits while its lip data loads or its held voice
// prepares; state 3 runs `atSound` (the clip driver starts its track there), lets the voice sound its
// one pass and goes to 4. False when the voice is gone and the driver has to stop.
template <typename State, typename AtSound>
bool advLipOpen(State& state, mmPlayHandle* voice, bool lipLoading, AtSound&& atSound) {
  if (state == 2) {
    if (lipLoading) return true;
    const int32_t held = advVoiceHeldState(voice);
    if (held == 0) return true;
    if (held < 0) return false;
    state = 3;
  }
  if (state == 3) {
    atSound();
    advSound().endLoop(voice, 0);
    state = 4;
  }
  return true;
}

// Every change of an MA speaker's mouth is logged, so a run can wait for the mouth it wants to see.
void advMaMouth(AdvCharacter* c, int32_t motion) {
  if (motion != c->maLip.mouthMotion) QV_LOG_DEBUG("events: character %d mouth motion %d", c->id, motion);
  c->maLip.mouthMotion = motion;
}

void advVoiceRecord(AdvCharacter* c, int32_t slot, mmPlayHandle* handle, bool owned) {
  AdvTalkVoice* v = advTalkVoiceTake(advTalkGetWork());
  if (v == nullptr) return;
  v->slot = slot;
  v->charaId = c != nullptr ? c->id : -1;
  v->handle = handle;
  v->speakerOwned = owned ? 1 : 0;
}

}  // namespace

// ---- The command ----

int32_t advCharaVoiceById(int32_t* step, int32_t id, int32_t voice) {
  (void)step;
  const AdvPartWork* part = advGetPartWork();
  const uint32_t mode = part != nullptr ? part->playMode : 0;
  if ((mode & (kAdvPlaySuspended | kAdvPlayHidden)) != 0) return 0;
  if (voice < 0) return 1;
  if (voice == 0) return (mode & kAdvPlaySkip) == 0 && advSound().voiceIsPlaying(-1) ? 0 : 1;
  const int32_t slot = advFindFreeVoiceSlot();
  if (slot < 0) {
    QV_LOG_WARN("events: no free voice slot for voice %d", voice);
    return 1;
  }
  AdvCharacter* c = advCharaFindById(advResourceGetCharaWork(), id);
  bool owned = false;
  bool started = false;
  mmPlayHandle* h = advCharaVoicePlay(c, voice, slot, &owned, &started);
  if (!started) return 1;
  if (h != nullptr) advVoiceRecord(c, slot, h, owned);
  if (AdvSystemWork* sys = advGetSystemWork(); sys != nullptr && advSystemExists())
    advLogStageVoice(&sys->log.staged, voice);
  return 1;
}

mmPlayHandle* advCharaVoicePlay(AdvCharacter* c, int32_t voice, int32_t slot, bool* speakerOwned, bool* started) {
  *speakerOwned = false;
  *started = false;
  if (voice <= 0) return nullptr;
  if (c == nullptr || c->kind == kAdvCharaPicture) {
    mmPlayHandle* h = advEventVoicePlay(voice, slot);
    *started = h != nullptr;
    return h;
  }
  int32_t archive = 0;
  char path[kAdvVoicePathSize];
  switch (c->kind) {
    case kAdvCharaMa: {
      advCharaMaVoiceStop(c);
      if (!advVoiceFile(voice, &archive, path)) break;
      c->maLip.voice = advSound().voicePlayLoop(archive, path, slot);
      if (c->maLip.voice == nullptr) break;
      // Without its lip file (missing or unreadable) the mouth flaps instead.
      if (int32_t lipArchive = 0; pathVoiceEventLip(static_cast<uint32_t>(voice), &lipArchive, path, sizeof path))
        mpWorkLoadLipSync(&c->maLip.clip, lipArchive, path, kAdvVoiceLipPriority);
      c->maLip.shape = -1;
      c->maLip.state = 2;
      *speakerOwned = *started = true;
      QV_LOG_INFO("events: character %d speaks voice %d", c->id, voice);
      return c->maLip.voice;
    }
    case kAdvCharaPortrait:
      advMpVoiceStop(&c->mp.work);
      advLipRelease(&c->mp.lip, c->mp.work.face);
      if (!advMpPlayVoice(&c->mp.work.lip, voice, slot, kAdvVoiceKind)) break;
      *speakerOwned = *started = true;
      QV_LOG_INFO("events: character %d speaks voice %d", c->id, voice);
      return c->mp.work.lip.voice.voice;
    case kAdvCharaModel: {
      int32_t lipArchive = 0;
      char lipPath[kAdvVoicePathSize];
      if (!advVoiceFile(voice, &archive, path) ||
          !pathVoiceEventLip(static_cast<uint32_t>(voice), &lipArchive, lipPath, sizeof lipPath))
        break;
      // The clip task owns its voice and ends by itself; the face follows it.
      c->ism.face.lipTask = advSound().clipPlay(archive, path, lipArchive, lipPath, slot);
      if (c->ism.face.lipTask != nullptr) QV_LOG_INFO("events: character %d speaks voice %d", c->id, voice);
      break;
    }
    default:
      break;
  }
  if (!*started && c->kind != kAdvCharaModel) QV_LOG_WARN("events: voice %d of character %d does not play", voice, c->id);
  return nullptr;
}

mmPlayHandle* advCharaSpeakerVoice(const AdvCharacter* c) {
  if (c == nullptr) return nullptr;
  if (c->kind == kAdvCharaMa) return c->maLip.voice;
  if (c->kind == kAdvCharaPortrait) {
    const MpWorkLip& lip = c->mp.work.lip;
    return lip.mode == kMpWorkLipClip ? lip.clipLip.voice : lip.voice.voice;
  }
  return nullptr;
}

// ---- MA mouth ----

void advCharaMaVoiceStop(AdvCharacter* c) {
  if (c == nullptr) return;
  advVoiceDrop(c->maLip.voice);
  mpWorkReleaseLipSync(&c->maLip.clip);
  advMaMouth(c, 0);
  c->maLip.shape = -1;
  c->maLip.state = 0;
}

void advCharaMaLipStep(AdvCharacter* c) {
  if (c == nullptr) return;
  AdvCharaLip& lip = c->maLip;
  switch (lip.state) {
    case 2:
    case 3:
      if (!advLipOpen(lip.state, lip.voice, lip.voice != nullptr && lip.clip.request != nullptr, [] {}))
        advCharaMaVoiceStop(c);
      break;
    case 4:
      if (lip.voice == nullptr || !advSound().isPlaying(lip.voice)) {
        lip.state = 5;
        break;
      }
      if (lip.clip.data != nullptr) {
        // The lip file gives the shape at the voice's playing time; a new shape picks its mouth motion.
        const int32_t shape = mmClipGetShapeAtTime(lip.clip.data, advSound().voiceTime(lip.voice));
        if (shape != lip.shape) {
          advMaMouth(c, advCharaLipSelectMotion(&lip, shape));
          lip.shape = shape;
        }
        break;
      }
      // Without a lip file the mouth flaps at random while the voice plays.
      advTweenStep(&lip.flap);
      if (!advTweenIsMoving(&lip.flap)) {
        advTweenStartFrom(&lip.flap, 0.0f, kAdvFlapSpan, kAdvFlapSeconds);
        if (randGetRange(0, 2) != 0) advMaMouth(c, (lip.mouthMotion - 1) & 1);
      }
      break;
    case 5:
      advCharaMaVoiceStop(c);
      break;
    default:
      break;
  }
}

// ---- Portrait mouth ----

bool advMpPlayVoice(MpWorkLip* lip, int32_t voice, int32_t slot, int32_t kind) {
  return advMpPlayVoiceEx(lip, voice, voice, slot, kind);
}

bool advMpPlayVoiceEx(MpWorkLip* lip, int32_t lipId, int32_t voice, int32_t slot, int32_t kind) {
  (void)kind;
  if (lip == nullptr || voice <= 0) return false;
  int32_t archive = 0;
  char path[kAdvVoicePathSize];
  if (!advVoiceFile(voice, &archive, path)) return false;
  lip->mode = 0;
  MpVoiceLip& d = lip->voice;
  d.voice = advSound().voicePlayLoop(archive, path, slot);
  if (d.voice == nullptr) return false;
  if (lipId > 0 && pathVoiceEventLip(static_cast<uint32_t>(lipId), &archive, path, sizeof path))
    mpWorkLoadLipSync(&d, archive, path, kAdvVoiceLipPriority);
  d.lastShape = -1;
  d.repeat = 0;
  d.state = 2;
  return true;
}

bool advMpPlayClipVoice(MpWork* work, int32_t archive, const char* path, int32_t voice, int32_t slot) {
  if (work == nullptr || voice <= 0) return false;
  int32_t voiceArchive = 0;
  char voicePath[kAdvVoicePathSize];
  if (!advVoiceFile(voice, &voiceArchive, voicePath)) return false;
  advMpVoiceStop(work);  // the voice before, in either mode, and its data
  MpWorkLip* lip = &work->lip;
  MpClipLip& d = lip->clipLip;
  d.voice = advSound().voicePlayLoop(voiceArchive, voicePath, slot);
  if (d.voice == nullptr) return false;
  lip->mode = kMpWorkLipClip;
  if (path != nullptr && !mpWorkLoadBlock(&d.data, archive, path, kAdvVoiceLipPriority))
    QV_LOG_WARN("events: lip clip %s cannot be loaded; the mouth rests", path);
  d.started = 0;
  d.state = 2;
  return true;
}

void advMpVoiceStop(MpWork* work) {
  if (work == nullptr) return;
  MpVoiceLip& d = work->lip.voice;
  if (work->face != nullptr) mpWorkApplyLipShape(&d, work->face, kLipShapeSilence, kMpWorkLipLevelMax);
  advVoiceDrop(d.voice);
  mpWorkReleaseLipSync(&d);
  d.lastShape = -1;
  d.state = 0;
  MpClipLip& c = work->lip.clipLip;
  advVoiceDrop(c.voice);
  mpWorkReleaseClipLip(&c, work->face);
  c.state = 0;
  work->lip.mode = kMpWorkLipVoice;
}

void advMpClipVoiceStep(MpWork* work) {
  if (work == nullptr || work->face == nullptr) return;
  MpClipLip& d = work->lip.clipLip;
  switch (d.state) {
    case 2:
    case 3: {
      auto startTrack = [&] {
        if (d.data.block == nullptr) return;
        if (mpLipTrackInit(&work->lip.clip, d.data.block, d.data.size, kAdvClipLipGain)) {
          mpWorkStartClip(work->face, &work->lip.clip, 1, 1);
          d.started = 1;
        } else {
          QV_LOG_WARN("events: a lip clip of %u bytes holds no track; the mouth rests", d.data.size);
        }
      };
      if (!advLipOpen(d.state, d.voice, d.data.request != nullptr, startTrack)) advMpVoiceStop(work);
      break;
    }
    case 4:
      // The voice's handle is kept until it has ended too, so pausing the line still reaches it.
      if ((d.started != 0 && mpWorkIsClipActive(work->face)) || (d.voice != nullptr && advSound().isPlaying(d.voice)))
        break;
      d.state = 5;
      break;
    case 5:
      advMpVoiceStop(work);
      break;
    default:
      break;
  }
}

void advMpVoiceStep(MpWork* work) {
  if (work == nullptr || work->face == nullptr) return;
  if (work->lip.mode == kMpWorkLipClip) {
    advMpClipVoiceStep(work);
    return;
  }
  MpVoiceLip& d = work->lip.voice;
  switch (d.state) {
    case 2:
    case 3:
      if (!advLipOpen(d.state, d.voice, d.request != nullptr, [] {})) advMpVoiceStop(work);
      break;
    case 4:
      if (!mpWorkUpdateLipSync(&d, work->face)) d.state = 5;
      break;
    case 5:
      advMpVoiceStop(work);
      break;
    default:
      break;
  }
}
