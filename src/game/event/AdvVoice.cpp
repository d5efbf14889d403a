/*
 * Stops, pauses and releases line voices together with the mouth movement of their speakers. A
 * voice record either owns its play handle and releases it here, or borrows the speaker's, in
 * which case the speaker is looked up again and must still hold that same handle before anything
 * is done to it. Closing a mouth branches on the character's kind and, for portraits, ends in
 * releasing the lip record with its players and load slots. Portrait calls go through one shared
 * hook table, whose clip and expression entries are tested for null before use.
 */
#include "game/event/AdvVoice.h"

#include "anim2d/face/FaceAnime.h"
#include "game/event/AdvCharaManage.h"
#include "game/event/AdvManage.h"
#include "game/event/AdvResource.h"
#include "game/event/AdvSound.h"
#include "middleware/fileload/FileLoadManager.h"
#include "middleware/sound/MmClip.h"
#include "middleware/sound/MmPlay.h"
#include "portrait/control/MpControl.h"
#include "portrait/work/MpWork.h"
#include "runtime/memory/MlMemory.h"

namespace {

constexpr int32_t kAdvLipRestShape = 5;
constexpr int32_t kAdvLoadUserWords = 4;

// Adapts mpWorkSetExpression to the hook's signature, which wants an int result.
int32_t portraitSetExpression(MpFace* face, int32_t expression, float weight) {
  mpWorkSetExpression(face, expression, weight);
  return 1;
}

// The portrait runtime's own.
constexpr AdvPortraitHooks kAdvPortraitRuntime{portraitSetExpression, mpLipValueToWeight, mpPauseClip, mpResumeClip,
                                               mpStopClip};

// Starts as the runtime's own table, so the hooks work before advSetPortraitHooks is ever called.
AdvPortraitHooks g_advPortrait = kAdvPortraitRuntime;

// Takes the pointer by reference and clears it, so a repeated release does nothing.
void advVoiceReleaseHandle(mmPlayHandle*& handle) {
  if (handle != nullptr) advSound().release(handle);
  handle = nullptr;
}

void advVoiceCloseMouth(AdvCharacter* c) {
  // Null is an ordinary input: both the owner check and the search by id can come back without a
  // character.
  if (c == nullptr) return;
  switch (c->kind) {
    case kAdvCharaMa:
      advCharaMaVoiceStop(c);
      if (c->maMotion == 1) advMaStopLip(c);
      break;
    case kAdvCharaPortrait:
      advMpVoiceStop(&c->mp.work);
      advLipRelease(&c->mp.lip, c->mp.work.face);
      break;
    case kAdvCharaModel:
      c->ism.lipWord = 0;
      if (c->ism.face.face != nullptr) faceAnimeSetLipShape(c->ism.face.face, kAdvLipRestShape);
      break;
    default:
      break;
  }
}

// The speaker of a borrowed record while it still holds the record's player, else null.
AdvCharacter* advVoiceOwner(const AdvTalkVoice& v, AdvCharaManageWork* charas) {
  if (v.speakerOwned == 0 || v.handle == nullptr) return nullptr;
  // Without a manager the current resource work supplies one, so a borrowed voice can find its
  // speaker even when the caller passed null.
  if (charas == nullptr) charas = advResourceGetCharaWork();
  AdvCharacter* c = advCharaFindById(charas, v.charaId);
  // Comparing handles catches a speaker that has moved on: if the record borrowed player A and the
  // character now holds B, the result is null and B keeps playing.
  return c != nullptr && advCharaSpeakerVoice(c) == v.handle ? c : nullptr;
}

}  // namespace

// Copies the whole table, so the caller's struct need not outlive the call. Replacing one hook
// means supplying the others too.
void advSetPortraitHooks(const AdvPortraitHooks* hooks) { g_advPortrait = hooks != nullptr ? *hooks : kAdvPortraitRuntime; }

const AdvPortraitHooks& advPortraitHooks() { return g_advPortrait; }

void advVoiceSlotsReset(AdvTalkVoice* slots) {
  if (slots == nullptr) return;
  // Only overwrites the records: no handle is released and no sound stopped. Use advVoiceStopAll
  // for voices that are still playing.
  for (int32_t i = 0; i < kAdvVoiceSlots; ++i) slots[i] = AdvTalkVoice{-1, -1, nullptr, 0};
}


void advVoiceStopSlot(AdvTalkVoice* slots, int32_t index, AdvCharaManageWork* charas) {
  if (slots == nullptr || index < 0 || index >= kAdvVoiceSlots) return;
  AdvTalkVoice& v = slots[index];
  // A borrowed handle is not released here, since the speaker's own cleanup does that and a second
  // release would hit a player already given up.
  if (v.speakerOwned != 0) {
    // The speaker releases its own player; one it no longer holds may already sound for another voice.
    advVoiceCloseMouth(advVoiceOwner(v, charas));
    v = AdvTalkVoice{-1, -1, nullptr, 0};
    return;
  }
  advVoiceReleaseHandle(v.handle);
  // An owned record needs a voice slot for this part, and closes the mouth only when a manager was
  // passed; unlike the borrowed case there is no fallback to the resource work. The record is
  // emptied either way.
  if (v.slot >= 0) {
    if (v.slot < kAdvVoiceSlots) advSound().voiceStop(0, v.slot);
    if (charas != nullptr) advVoiceCloseMouth(advCharaFindById(charas, v.charaId));
  }
  v = AdvTalkVoice{-1, -1, nullptr, 0};
}

void advVoiceStopAll(AdvTalkVoice* slots, AdvCharaManageWork* charas) {
  for (int32_t i = 0; i < kAdvVoiceSlots; ++i) advVoiceStopSlot(slots, i, charas);
}

void advVoiceSetPaused(AdvTalkVoice* slots, bool pause, AdvCharaManageWork* charas) {
  if (slots == nullptr) return;
  for (int32_t i = 0; i < kAdvVoiceSlots; ++i) {
    AdvTalkVoice& v = slots[i];
    if (v.handle == nullptr) {
      // A voice played without a handle cannot be held: it stops, and a resume leaves it stopped.
      if (pause && v.slot >= 0) advVoiceStopSlot(slots, i, charas);
      continue;
    }
    AdvCharacter* c = nullptr;
    if (v.speakerOwned != 0) {
      c = advVoiceOwner(v, charas);
      if (c == nullptr) continue;  // the speaker let that player go
    } else if (charas != nullptr) {
      c = advCharaFindById(charas, v.charaId);
    }
    if (c != nullptr && c->kind == kAdvCharaPortrait) {
      const AdvPortraitHooks& h = g_advPortrait;
      if (c->mp.work.face != nullptr) {
        if (pause && h.pauseClip != nullptr) h.pauseClip(c->mp.work.face);
        if (!pause && h.resumeClip != nullptr) h.resumeClip(c->mp.work.face);
      }
    }
    // Reached for owned handles and for borrowed ones whose speaker still holds them. A portrait's
    // clip was paused or resumed just before, so mouth and sound change together.
    advSound().pause(v.handle, pause ? 1 : 0);
  }
}

void advLoadSlotRelease(AdvLoadSlot* slot) {
  if (slot == nullptr) return;
  if (slot->request != nullptr) {
    // Cleared ahead of the release, so whatever reads the request's user words from here on finds
    // zeros and not what the load stored there.
    for (int32_t w = 0; w < kAdvLoadUserWords; ++w) fsoSetUserData(slot->request, w, 0);
    fsoRelease(slot->request, true);
  }
  // The order is request, parsed track, data block: the block goes last because the read fills it
  // and the track was parsed from it.
  if (slot->track != nullptr) mmClipDestroy(slot->track);
  if (slot->data != nullptr) mlMemory::FreeResource(slot->data);
  *slot = AdvLoadSlot{};
}

void advLipTrackRelease(AdvLipTrack* track) {
  if (track == nullptr) return;
  advVoiceReleaseHandle(track->voice);
  advLoadSlotRelease(&track->slot);
  track->previousValue = 0;
  track->value = 0;
  // -1 matches no mouth shape, so the next voice starts without a remembered one. The expression
  // ids are left alone for it.
  track->lastShape = -1;
  track->counter = 0;
  track->further = 0;
}

void advLipClipRelease(AdvLipClip* clip, MpFace* face) {
  if (clip == nullptr) return;
  advVoiceReleaseHandle(clip->voice);
  advLoadSlotRelease(&clip->slot);
  // A null face skips only the clip stop; the voice, load slot and values are reset regardless.
  if (face != nullptr && g_advPortrait.stopClip != nullptr) g_advPortrait.stopClip(face);
  for (float& f : clip->values) f = 0.0f;
  clip->word = 0;
  clip->flag = 0;
}

// Both halves are released whatever the kind, so leftovers of an earlier kind go too. The kind
// decides only what reaches the face: a track sets the closed mouth, a clip is stopped.
MpFace* advLipRelease(AdvLipRecord* lip, MpFace* face) {
  if (lip == nullptr) return face;
  if (lip->kind == kAdvLipTrackKind) mpLipSetRest(&lip->track, face);
  advLipTrackRelease(&lip->track);
  advLipClipRelease(&lip->clip, lip->kind == kAdvLipClipKind ? face : nullptr);
  lip->kind = kAdvLipTrackKind;
  return face;
}

int32_t mpLipSetRest(AdvLipTrack* track, MpFace* face) {
  const AdvPortraitHooks& h = g_advPortrait;
  // 0 means that nothing was set; otherwise the hook's result is returned, which is 1 for the
  // runtime's own. The track is only checked for null, not read.
  if (track == nullptr || face == nullptr || h.setExpression == nullptr) return 0;
  return h.setExpression(face, 0, h.lipValueToWeight != nullptr ? h.lipValueToWeight(kAdvLipSilent) : 0.0f);
}
