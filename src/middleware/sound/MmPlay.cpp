/*
 * Starts, queues, fades and ends sounds on the core's fixed players, and carries 3D parameters to
 * the middleware. A play call picks a player, fills its record and starts it paused at volume 0;
 * mmUpdate later makes it audible, so nothing is heard unless mmUpdate runs regularly. Stopping is
 * also split: mmHandleStop only asks the middleware, and the update releases the record once the
 * status is 0. Voices and music can keep one waiting request per player, started after that
 * release. In each update voices go before music, because they yield the duck factor that music is
 * multiplied by. Movie records share the handle functions, which pass the work to a registered
 * table.
 */
#include "middleware/sound/MmPlay.h"

#include <algorithm>
#include <cstring>

#include "middleware/fileload/FileLoadManager.h"
#include "middleware/sound/Atom3d.h"
#include "middleware/sound/MmInternal.h"
#include "middleware/sound/SoundMiddleware.h"

namespace {

// Lowest priority a victim search starts from (2^27 - 1, not the largest 32-bit value).
constexpr int32_t kPriorityCeiling = 134217727;

// Null until a movie layer registers. Callers test both the table and the single entry, so a table
// may leave entries null.
const MmMovieHandleOps* gMovieOps = nullptr;

// Requests go through this accessor each time; no reference to the middleware is stored here.
const SoundMiddleware& mw() { return soundMiddleware(); }
MmCoreBlock* mmPlayCore() { return mmCore(); }

// Has to be tested before h->player is used, as the playback of a movie record is run through
// gMovieOps instead.
bool isMovie(const mmPlayHandle* h) { return h->playerClass == 1; }

// Moves the volume one update closer to the target. A full 0 to 1 fade takes fadeTime seconds:
// with 0.8 s at 30 updates per second the rate is 24, so the step is 1/24, about 0.042. The min
// and max land exactly on the target, which lets the equality test above end the fade. A fade time
// of 0 gives a step of 1.
void fadeStep(mmPlayHandle& h, float fps) {
  if (h.volume == h.target) return;
  const float rate = mmPlayCore()->fadeTime * std::max(fps, 1.0f);
  const float step = rate > 0.0f ? 1.0f / rate : 1.0f;
  if (h.volume < h.target)
    h.volume = std::min(h.volume + step, h.target);
  else
    h.volume = std::max(h.volume - step, h.target);
}

// Volume, 3D and a dirty source, after the state work of an update.
void reapply(mmPlayHandle& h) {
  // The source goes first so that changed 3D values are in place when the player's settings are
  // applied.
  mm3dFlushSource(&h);
  mw().applyVolume(h.player);
}

// Sound-effect choice ----------------------------------------------------------------------------------

MmSePlayer* freeSe() {
  // The test on active matters besides data: a player started from a sound-bank record has null
  // data while it sounds, and would otherwise be handed out again.
  for (MmSePlayer& p : mmPlayCore()->se)
    if (p.keep == 0 && p.data == nullptr && p.active != 1) return &p;
  return nullptr;
}

// Finds a sounding, non-kept player of this slot and cue. Slot -1 is refused at once because file
// players carry that same value.
MmSePlayer* sameCue(int32_t slot, int32_t cue) {
  if (slot < 0) return nullptr;
  for (MmSePlayer& p : mmPlayCore()->se)
    if (p.sourceKind == 0 && p.keep == 0 && p.data != nullptr && p.active != 0 && p.slot == slot && p.seCue == cue)
      return &p;
  return nullptr;
}

// Takes over the active, non-kept player of lowest priority, but only for a strictly higher
// request. With priorities 5, 3 and 3, a request of 4 takes the first 3, while a request of 3 gets
// null. The player is released at once instead of through mmHandleStop, since the caller starts a
// new sound on it within the same call.
MmSePlayer* victim(int32_t priority) {
  MmSePlayer* found = nullptr;
  int32_t lowest = kPriorityCeiling;
  for (MmSePlayer& p : mmPlayCore()->se) {
    if (p.active == 0 || p.keep != 0) continue;
    if (p.priority < lowest) {
      lowest = p.priority;
      found = &p;
    }
  }
  if (found == nullptr || found->priority >= priority) return nullptr;
  mmHandleRelease(found);
  return found;
}

// Plays the same cue (or file) again on the player; state and volumes stay.
void restart(mmPlayHandle& h) {
  // The pause state and the record are left alone, so the update carries on in the same state with
  // the same volume.
  mw().stop(h.player);
  if (h.sourceKind == 1) {
    // pathWork is still owned by the record here; it is freed only by mmHandleRelease. The binder
    // is fetched again for archive paths, while a direct path takes none.
    mw().setFile(h.player, h.pathKind == 0 ? fsoGetVolumeBinder(h.archive) : nullptr, h.pathWork);
  } else {
    mw().setCueId(h.player, h.acb, h.cueId);
  }
  mw().start(h.player);
}

// Starting ---------------------------------------------------------------------------------------------

bool startCommon(mmPlayHandle& h, float startVolume, float targetVolume, int32_t held) {
  // Claims an idle player and sets its fade values. It refuses a busy one, whose path block and 3D
  // source still belong to the running sound.
  if (h.active != 0 || h.data != nullptr) return false;
  // Pause and zero volume come before the caller's start, so the sound prepares silently until the
  // update sees status 2 and opens it at the right level.
  mw().pause(h.player, 1);
  mw().setVolume(h.player, 0.0f);
  // A held sound is also kept, so stop-all calls without alsoKept, same-cue restarts and victim
  // searches pass over it until mmHandleStartHeld decides.
  h.state = held != 0 ? kMmHeld : kMmStarting;
  h.keep = held != 0 ? 1 : 0;
  h.target = targetVolume;
  h.volume = startVolume;
  h.active = 1;
  return true;
}

// Starts a cue of a bank, or the whole data block when the type is no cue bank. The checks run
// before anything is written, so a refusal leaves the record as it was. The data may be null for a
// bank outside the slots; active alone then marks the player as busy.
bool startCue(mmPlayHandle& h, const void* data, int32_t type, AcbHandle* acb, int32_t cue, float startVolume,
              float targetVolume, int32_t held, int32_t word, int32_t flag3d) {
  if (h.active != 0 || h.data != nullptr || !mmDataTypeIsPlayable(type)) return false;
  if (!startCommon(h, startVolume, targetVolume, held)) return false;
  h.sourceKind = 0;
  h.pathKind = 2;
  h.archive = -1;
  h.data = data;
  h.typeCode = type;
  h.word = word;
  h.cueId = cue;
  h.acb = acb;
  if (mmDataTypeIsCueBank(type)) {
    // Clearing comes before attaching, because mm3dAttachSource makes the new link. Only the low
    // byte of flag3d counts, so 0x100 means no 3D. A failed attach is not an error: the cue plays
    // without a source.
    mw().clear3d(h.player);
    if ((flag3d & 0xFF) != 0) mm3dAttachSource(&h);
    mw().setCueId(h.player, acb, cue);
  } else {
    mw().setData(h.player, const_cast<void*>(data), 0);
  }
  mw().start(h.player);
  return true;
}

// Starts a file from its own copy of the path, so the caller's string need not outlive the call.
// The copy doubles as the record's data pointer, which marks the player as busy.
bool startFile(mmPlayHandle& h, int32_t archive, const char* path, int32_t pathKind, float startVolume,
               float targetVolume, int32_t held, int32_t word) {
  if (h.active != 0 || h.data != nullptr || path == nullptr) return false;
  // Only archive paths are checked for a size; a missing or empty file is refused here before any
  // block is allocated.
  if (pathKind == 0 && fsoGetFileSize(archive, path) == 0) return false;
  // At most 255 characters are kept, plus the terminator: a path of 300 characters is cut to 255.
  const size_t length = std::min<size_t>(std::strlen(path), kMmPathMax - 1);
  auto* work = static_cast<char*>(mmAllocInterface(length + 1, "mmHandleSoundPlayWork"));
  if (work == nullptr) return false;
  std::memcpy(work, path, length);
  work[length] = '\0';
  if (!startCommon(h, startVolume, targetVolume, held)) {
    // The record has not taken the block yet, so it must be freed here. After the assignment
    // below, mmHandleRelease owns that duty.
    mmFree(work);
    return false;
  }
  h.pathWork = work;
  h.data = work;
  h.typeCode = mmDataTypeOfPath(path);
  h.sourceKind = 1;
  h.pathKind = pathKind;
  h.archive = archive;
  h.word = word;
  h.cueId = -1;
  h.acb = nullptr;
  mw().clear3d(h.player);
  mw().setFile(h.player, pathKind == 0 ? fsoGetVolumeBinder(archive) : nullptr, work);
  mw().start(h.player);
  return true;
}

// Bounds, data and type are checked together. The out pointer is written only on true and points
// into the core's block, so it is good only while the core exists.
bool slotPlayable(int32_t slot, const mmBankSlot** out) {
  if (mmPlayCore() == nullptr || slot < 0 || slot >= kMmBankSlots) return false;
  const mmBankSlot& s = mmPlayCore()->banks[slot];
  if (s.data == nullptr || !mmDataTypeIsPlayable(s.type)) return false;
  *out = &s;
  return true;
}

// Accepts a null player, which is how a failed victim search arrives.
mmPlayHandle* playSeOn(MmSePlayer* p, int32_t slot, int32_t cue, int32_t priority, float startVolume,
                       float targetVolume, int32_t repeat, int32_t held, int32_t word, int32_t flag3d) {
  const mmBankSlot* s = nullptr;
  if (p == nullptr || !slotPlayable(slot, &s)) return nullptr;
  if (!startCue(*p, s->data, s->type, s->acb, cue, startVolume, targetVolume, held, word, flag3d)) return nullptr;
  // Written only after a successful start, so a refused request leaves the old slot, cue, priority
  // and repeat count untouched.
  p->slot = slot;
  p->seCue = cue;
  p->priority = priority;
  p->repeat = repeat;
  return p;
}

}  // namespace

// Sound effects -------------------------------------------------------------------------------------------

mmPlayHandle* mmSePlay(int32_t slot, int32_t cue, int32_t priority, int32_t restartFirst, float startVolume,
                       float targetVolume, int32_t repeat, int32_t held, int32_t word, int32_t flag3d) {
  // Null has two meanings for the caller: nothing could be played, or a sounding player was
  // restarted. In the second case the old handle stays the one to use.
  if (mmPlayCore() == nullptr) return nullptr;
  const mmBankSlot* s = nullptr;
  // Checked before any player is chosen, so a request for an empty slot does not cost another
  // sound its player.
  if (!slotPlayable(slot, &s)) return nullptr;
  MmSePlayer* p = nullptr;
  // With restartFirst set, a cue that already sounds is restarted and does not overlap itself.
  // Without it the same cue may sound on several players, and is restarted only when no player is
  // free.
  if (restartFirst != 0) {
    if (MmSePlayer* same = sameCue(slot, cue)) {
      restart(*same);
      return nullptr;
    }
    p = freeSe();
  } else {
    p = freeSe();
    if (p == nullptr) {
      if (MmSePlayer* same = sameCue(slot, cue)) {
        restart(*same);
        return nullptr;
      }
    }
  }
  // Last resort. A null result is passed on and refused in playSeOn.
  if (p == nullptr) p = victim(priority);
  return playSeOn(p, slot, cue, priority, startVolume, targetVolume, repeat, held, word, flag3d);
}

// Arguments come in another order than in mmSePlay: flag3d and repeat stand before priority. The
// start and target volumes are both 1, so there is no fade in.
mmPlayHandle* mmSePlaySimple(int32_t slot, int32_t cue, int32_t flag3d, int32_t repeat, int32_t priority) {
  return mmSePlay(slot, cue, priority, 0, 1.0f, 1.0f, repeat, 0, 0, flag3d);
}

// Priority 0, so when all players are busy it can displace only a sound of negative priority.
mmPlayHandle* mmSePlayUnique(int32_t slot, int32_t cue) { return mmSePlay(slot, cue, 0, 1, 1.0f, 1.0f, 0, 0, 0, 0); }

// Plays from a bank outside the slots. Such a sound is neither restarted nor matched by slot, so
// each call needs a free player or a victim of lower priority.
mmPlayHandle* mmSePlayAcb(mmAcbRecord* record, int32_t cue, int32_t priority, int32_t spare, float startVolume,
                          float targetVolume, int32_t repeat, int32_t held, int32_t word, int32_t flag3d) {
  (void)spare;
  if (mmPlayCore() == nullptr || record == nullptr || record->acb == nullptr) return nullptr;
  MmSePlayer* p = freeSe();
  if (p == nullptr) p = victim(priority);
  if (p == nullptr) return nullptr;
  // A sound-bank record's player has no data, so it is never found again or restarted.
  if (!startCue(*p, nullptr, record->type, record->acb, cue, startVolume, targetVolume, held, word, flag3d))
    return nullptr;
  // -1 keeps the record from matching any slot in sameCue and mmSeStop, even if the player served
  // a slot before.
  p->slot = -1;
  p->seCue = cue;
  p->priority = priority;
  p->repeat = repeat;
  return p;
}

mmPlayHandle* mmSePlayAcbSimple(mmAcbRecord* record, int32_t cue, int32_t flag3d, int32_t repeat, int32_t priority) {
  return mmSePlayAcb(record, cue, priority, 0, 1.0f, 1.0f, repeat, 0, 0, flag3d);
}

// Held, so it prepares in silence. Poll mmHandleIsHeldReady and let it sound with
// mmHandleStartHeld.
mmPlayHandle* mmSePlayAcbHeld(mmAcbRecord* record, int32_t cue, int32_t flag3d, int32_t repeat, int32_t priority) {
  return mmSePlayAcb(record, cue, priority, 0, 1.0f, 1.0f, repeat, 1, 0, flag3d);
}

mmPlayHandle* mmSePlayFile(int32_t archive, const char* path, int32_t priority, int32_t spare, float startVolume,
                           float targetVolume, int32_t repeat, int32_t held, int32_t word) {
  (void)spare;
  if (mmPlayCore() == nullptr) return nullptr;
  MmSePlayer* p = freeSe();
  if (p == nullptr) p = victim(priority);
  if (p == nullptr || !startFile(*p, archive, path, 0, startVolume, targetVolume, held, word)) return nullptr;
  // Overwrites what an earlier cue left behind, so slot searches do not take this file for that
  // cue.
  p->slot = -1;
  p->seCue = -1;
  p->priority = priority;
  p->repeat = repeat;
  return p;
}

// Cue 0 stands for the whole bank, as in the voice and music starts from a slot.
mmPlayHandle* mmSePlayBank(int32_t slot, int32_t held) { return mmSePlay(slot, 0, 0, 0, 1.0f, 1.0f, 0, held, 0, 0); }

mmPlayHandle* mmSePlayBankUnique(int32_t slot, int32_t word) {
  return mmSePlay(slot, 0, 0, 1, 1.0f, 1.0f, 0, 0, word, 0);
}

// The data test passes over players started from a sound-bank record; those are stopped through
// their handles.
void mmSeStopAll(int32_t alsoKept) {
  if (mmPlayCore() == nullptr) return;
  for (MmSePlayer& p : mmPlayCore()->se)
    if (p.active != 0 && p.data != nullptr && (p.keep == 0 || alsoKept != 0)) mmHandleStop(&p);
}

// Negative arguments widen the match: slot 5 with cue -1 stops each non-kept cue of slot 5, and
// slot -1 stops what mmSeStopAll(0) does, whatever the cue. With a real slot, kept sounds and
// files stay.
void mmSeStop(int32_t slot, int32_t cue) {
  if (mmPlayCore() == nullptr) return;
  if (slot < 0) {
    mmSeStopAll(0);
    return;
  }
  for (MmSePlayer& p : mmPlayCore()->se)
    if (p.active != 0 && p.data != nullptr && p.keep == 0 && p.sourceKind == 0 && p.slot == slot &&
        (cue < 0 || p.seCue == cue))
      mmHandleStop(&p);
}

// Negative arguments match anything here too. Kept and held players count, as do stopped ones
// until the update has released them.
int32_t mmSeCountPlaying(int32_t slot, int32_t cue) {
  if (mmPlayCore() == nullptr) return 0;
  int32_t n = 0;
  for (const MmSePlayer& p : mmPlayCore()->se)
    if (p.active != 0 && p.data != nullptr && (slot < 0 || p.slot == slot) && (cue < 0 || p.seCue == cue)) ++n;
  return n;
}

// Voices -------------------------------------------------------------------------------------------------

namespace {

// A negative index takes the first free player and never cuts a voice. A given index always means
// that player: if it is busy its sound is stopped, kept or not, and the request waits in its
// pending record.
MmVoicePlayer* chooseVoice(int32_t index, const MmPending& request, bool* queued) {
  *queued = false;
  if (index < 0) {
    for (MmVoicePlayer& p : mmPlayCore()->voice)
      if (p.keep == 0 && p.data == nullptr) return &p;
    return nullptr;
  }
  if (index >= kMmVoicePlayers) return nullptr;
  MmVoicePlayer& p = mmPlayCore()->voice[index];
  if (p.data != nullptr) {
    mmHandleStop(&p);
    // One request per player: a second one arriving before the old sound has ended replaces the
    // first.
    p.pending = request;
    p.pending.used = 1;
    *queued = true;
    return nullptr;
  }
  return &p;
}

// A pending request starts without a 3D source.
mmPlayHandle* startVoice(MmVoicePlayer& p, const MmPending& r, int32_t flag3d = 0) {
  bool ok = false;
  if (r.isBank != 0) {
    // The slot is looked up at start and not when the request was made, because the bank of a
    // queued request may have been released while it waited.
    const mmBankSlot* s = nullptr;
    ok = slotPlayable(r.slot, &s) && startCue(p, s->data, s->type, s->acb, 0, r.startVolume, r.targetVolume,
                                               r.held, r.word, flag3d);
  } else {
    ok = startFile(p, r.archive, r.path, r.pathKind, r.startVolume, r.targetVolume, r.held, r.word);
  }
  if (!ok) return nullptr;
  p.voiceKind = r.voiceKind;
  return &p;
}

// The handle returned for a queued request still shows the old sound's state until the update has
// released that one and started the new.
mmPlayHandle* voiceRequest(const MmPending& r, int32_t flag3d = 0) {
  if (mmPlayCore() == nullptr) return nullptr;
  bool queued = false;
  MmVoicePlayer* p = chooseVoice(r.index, r, &queued);
  // A request waiting for its player's sound to end plays on that player.
  if (p == nullptr) return queued ? &mmPlayCore()->voice[r.index] : nullptr;
  return startVoice(*p, r, flag3d);
}

// Copies the path into the request, since it may wait several updates before it is used. Paths are
// cut to 255 characters.
MmPending fileRequest(int32_t archive, const char* path, float start, float target, int32_t held, int32_t word) {
  MmPending r;
  r.isBank = 0;
  r.archive = archive;
  if (path != nullptr) mmCopyPath(r.path, kMmPathMax, path);
  r.startVolume = start;
  r.targetVolume = target;
  r.held = static_cast<uint8_t>(held != 0);
  r.word = word;
  r.pathKind = 0;
  return r;
}

}  // namespace

mmPlayHandle* mmVoicePlay(int32_t archive, const char* path, int32_t index, int32_t kind, int32_t word) {
  // Refused here because fileRequest would turn a null path into an empty one.
  if (path == nullptr) return nullptr;
  MmPending r = fileRequest(archive, path, 1.0f, 1.0f, 0, word);
  r.index = index;
  r.voiceKind = kind;
  return voiceRequest(r);
}

mmPlayHandle* mmVoicePlayHeld(int32_t archive, const char* path, int32_t index, int32_t kind, int32_t word) {
  if (path == nullptr) return nullptr;
  MmPending r = fileRequest(archive, path, 1.0f, 1.0f, 1, word);
  r.index = index;
  r.voiceKind = kind;
  return voiceRequest(r);
}

// Nothing here makes the sound repeat: it is a held voice, which mmHandleEndLoop later lets go.
mmPlayHandle* mmVoicePlayLoop(int32_t archive, const char* path, int32_t index, int32_t kind, int32_t word) {
  return mmVoicePlayHeld(archive, path, index, kind, word);
}

mmPlayHandle* mmVoicePlayBank(int32_t slot, int32_t flag3d, int32_t index, int32_t kind, int32_t word) {
  MmPending r;
  r.isBank = 1;
  r.slot = slot;
  r.startVolume = 1.0f;
  r.targetVolume = 1.0f;
  r.word = word;
  r.index = index;
  r.voiceKind = kind;
  // flag3d is not part of the pending record, so it counts only when the voice can start at once.
  return voiceRequest(r, flag3d);
}

// Pending requests are not cleared; one waiting on a stopped player starts after its release.
void mmVoiceStopAll(int32_t alsoKept) {
  if (mmPlayCore() == nullptr) return;
  for (MmVoicePlayer& p : mmPlayCore()->voice)
    if (p.data != nullptr && (p.keep == 0 || alsoKept != 0)) mmHandleStop(&p);
}

// A given index reaches a kept voice too, while a negative index stops the non-kept ones. With a
// fade only the state and target change, and updateVoices stops the player when its volume has
// reached 0.
void mmVoiceStop(int32_t fade, int32_t index) {
  if (mmPlayCore() == nullptr || index >= kMmVoicePlayers) return;
  auto one = [fade](MmVoicePlayer& p) {
    if (p.data == nullptr) return;
    if (fade != 0) {
      p.state = kMmFadingOut;
      p.target = 0.0f;
    } else {
      mmHandleStop(&p);
    }
  };
  if (index >= 0) {
    one(mmPlayCore()->voice[index]);
    return;
  }
  for (MmVoicePlayer& p : mmPlayCore()->voice)
    if (p.keep == 0) one(p);
}

// With a negative index the result is a count, so four busy voices give 4 and not 1. Held and
// fading voices are included.
int32_t mmVoiceIsPlaying(int32_t index) {
  if (mmPlayCore() == nullptr || index >= kMmVoicePlayers) return 0;
  if (index >= 0) return mmPlayCore()->voice[index].data != nullptr ? 1 : 0;
  int32_t n = 0;
  for (const MmVoicePlayer& p : mmPlayCore()->voice) n += p.data != nullptr ? 1 : 0;
  return n;
}

// Works for any active sound handle, not just voices. 0 also stands for an idle or movie handle.
int64_t mmVoiceGetTime(const mmPlayHandle* handle) {
  if (handle == nullptr || handle->active == 0 || isMovie(handle)) return 0;
  return mw().timeMs(handle->player);
}

// Music ---------------------------------------------------------------------------------------------------

namespace {

// As with voices, the slot is checked again at start. The type is stored only on success, so a
// failed start does not change how the player is ducked.
mmPlayHandle* startBgm(MmBgmPlayer& p, const MmPending& r, int32_t flag3d = 0) {
  bool ok = false;
  if (r.isBank != 0) {
    const mmBankSlot* s = nullptr;
    ok = slotPlayable(r.slot, &s) &&
         startCue(p, s->data, s->type, s->acb, 0, r.startVolume, r.targetVolume, r.held, r.word, flag3d);
  } else {
    ok = startFile(p, r.archive, r.path, 0, r.startVolume, r.targetVolume, r.held, r.word);
  }
  if (!ok) return nullptr;
  p.bgmType = r.bgmType;
  return &p;
}

// Uses a free player, or stops one and queues the request on it. Returns null in the queued case
// as well, unlike voiceRequest.
mmPlayHandle* bgmRequest(const MmPending& r, int32_t flag3d) {
  MmCoreBlock* c = mmPlayCore();
  if (c == nullptr) return nullptr;
  for (MmBgmPlayer& p : c->bgm) {
    if (p.keep == 0 && p.data == nullptr) return startBgm(p, r, flag3d);
  }
  // The choice goes first to music that is already fading out, then to one of non-zero type. If
  // player 0 fades out and player 1 plays normally, player 0 is cut. If both play normal music and
  // neither fades, the request is refused.
  MmBgmPlayer* cut = nullptr;
  for (MmBgmPlayer& p : c->bgm)
    if (cut == nullptr && p.keep == 0 && p.data != nullptr && p.state == kMmFadingOut) cut = &p;
  for (MmBgmPlayer& p : c->bgm)
    if (cut == nullptr && p.keep == 0 && p.data != nullptr && p.bgmType != 0) cut = &p;
  if (cut == nullptr) return nullptr;
  mmHandleStop(cut);
  // The chosen music has been stopped by now, even when queueing is off and the request is
  // dropped.
  if (c->queueAllowed == 0) return nullptr;
  cut->pending = r;
  cut->pending.used = 1;
  return nullptr;
}

// The flag is a yes or no choice: types 1 and 2 both match any non-zero flag.
bool typeMatches(const MmBgmPlayer& p, int32_t typeFlag) { return typeFlag != 0 ? p.bgmType != 0 : p.bgmType == 0; }

}  // namespace

mmPlayHandle* mmBgmPlay(int32_t archive, const char* path, int32_t bgmType, int32_t word) {
  return mmBgmPlayFile(archive, path, bgmType, 1.0f, 1.0f, 0, 0, word);
}

mmPlayHandle* mmBgmPlayFile(int32_t archive, const char* path, int32_t bgmType, float startVolume,
                            float targetVolume, int32_t spare, int32_t held, int32_t word) {
  if (path == nullptr) return nullptr;
  MmPending r = fileRequest(archive, path, startVolume, targetVolume, held, word);
  r.spare = spare;
  r.bgmType = bgmType;
  return bgmRequest(r, 0);
}

mmPlayHandle* mmBgmPlayBank(int32_t slot, int32_t bgmType, float startVolume, float targetVolume, int32_t spare,
                            int32_t held, int32_t word, int32_t flag3d) {
  MmPending r;
  r.isBank = 1;
  r.slot = slot;
  r.startVolume = startVolume;
  r.targetVolume = targetVolume;
  r.spare = spare;
  r.held = static_cast<uint8_t>(held != 0);
  r.word = word;
  r.bgmType = bgmType;
  return bgmRequest(r, flag3d);
}

mmPlayHandle* mmBgmPlayBankSimple(int32_t slot, int32_t flag3d, int32_t bgmType, int32_t word) {
  return mmBgmPlayBank(slot, bgmType, 1.0f, 1.0f, 0, 0, word, flag3d);
}

void mmBgmStopAll(int32_t alsoKept) {
  if (mmPlayCore() == nullptr) return;
  for (MmBgmPlayer& p : mmPlayCore()->bgm)
    if (p.data != nullptr && (p.keep == 0 || alsoKept != 0)) mmHandleStop(&p);
}

// Kept music and the other type group are left alone. With a fade, updateBgm stops the player once
// the volume has reached 0.
void mmBgmStop(int32_t fade, int32_t typeFlag) {
  if (mmPlayCore() == nullptr) return;
  for (MmBgmPlayer& p : mmPlayCore()->bgm) {
    if (p.keep != 0 || p.data == nullptr || !typeMatches(p, typeFlag)) continue;
    if (fade != 0) {
      p.state = kMmFadingOut;
      p.target = 0.0f;
    } else {
      mmHandleStop(&p);
    }
  }
}

// Music that has been started but is still silent counts too, and updateBgm relies on this when it
// begins a fade in.
int32_t mmBgmCountPlaying() {
  if (mmPlayCore() == nullptr) return 0;
  int32_t n = 0;
  for (const MmBgmPlayer& p : mmPlayCore()->bgm)
    if (p.keep == 0 && p.data != nullptr && p.bgmType == 0 && p.state != kMmFadingOut) ++n;
  return n;
}

int32_t mmBgmCountQueued() {
  if (mmPlayCore() == nullptr) return 0;
  int32_t n = 0;
  for (const MmBgmPlayer& p : mmPlayCore()->bgm)
    if (p.pending.used != 0 && p.pending.bgmType == 0) ++n;
  return n;
}

bool mmBgmIsNormalPlaying() { return mmBgmCountPlaying() != 0; }

// With fade 0 both values are set, so fadeStep finds nothing to do. Otherwise the volume moves to
// the target over the next updates. The value is not clamped here.
void mmBgmSetVolume(float volume, int32_t fade, int32_t typeFlag) {
  if (mmPlayCore() == nullptr) return;
  for (MmBgmPlayer& p : mmPlayCore()->bgm) {
    if (p.data == nullptr || !typeMatches(p, typeFlag)) continue;
    p.target = volume;
    if (fade == 0) p.volume = volume;
  }
}

// Goes straight to the middleware and leaves the record's state alone. Kept music is paused as
// well.
void mmBgmPause(int32_t flag, int32_t typeFlag) {
  if (mmPlayCore() == nullptr) return;
  for (MmBgmPlayer& p : mmPlayCore()->bgm)
    if (p.data != nullptr && typeMatches(p, typeFlag)) mmHandlePause(&p, flag);
}

// Handles -------------------------------------------------------------------------------------------------

void mmHandleRelease(mmPlayHandle* h) {
  // Returns a record to idle while its middleware player lives on for the next sound. Pending
  // requests survive, which the updates need: they release first and start the waiting request
  // afterwards.
  if (h == nullptr) return;
  if (isMovie(h)) {
    if (gMovieOps != nullptr && gMovieOps->release != nullptr) gMovieOps->release(h);
    return;
  }
  // The player must be halted before its 3D source and path block go away below, as it may still
  // be using them.
  if (h->player != nullptr && mw().status(h->player) != 0) mw().stopNow(h->player);
  if (h->source3d != nullptr) {
    mw().sourceDestroy(h->source3d);
    h->source3d = nullptr;
  }
  mmFree(h->sourceWork);
  h->sourceWork = nullptr;
  h->source = Mm3dSourceParams{};
  mmFree(h->pathWork);
  h->pathWork = nullptr;
  h->data = nullptr;
  h->volume = 0.0f;
  h->target = 0.0f;
  // kMmFadingOut is also the idle value, so the state means a fade only while active is set.
  h->state = kMmFadingOut;
  h->keep = 0;
  h->active = 0;
}

// Asks for the stop only. The record stays active with its data until an update finds status 0, so
// the player is not free right after this call.
void mmHandleStop(mmPlayHandle* h) {
  if (h == nullptr) return;
  if (isMovie(h)) {
    if (gMovieOps != nullptr && gMovieOps->stop != nullptr) gMovieOps->stop(h);
    return;
  }
  mw().stop(h->player);
}

void mmHandlePause(mmPlayHandle* h, int32_t flag) {
  if (h == nullptr) return;
  if (isMovie(h)) {
    if (gMovieOps != nullptr && gMovieOps->pause != nullptr) gMovieOps->pause(h, flag);
    return;
  }
  mw().pause(h->player, flag);
}

bool mmHandleIsPlaying(mmPlayHandle* h) {
  if (h == nullptr) return false;
  if (isMovie(h)) return gMovieOps != nullptr && gMovieOps->isPlaying != nullptr && gMovieOps->isPlaying(h);
  // Status 1 and 2 both count, so a started sound that is still paused and silent is reported as
  // playing.
  const int32_t s = mw().status(h->player);
  return s == 1 || s == 2;
}

// 1 is seen only between the end of the sound and the update that releases the record; from then
// on the answer is -1, the same as for a null handle.
int32_t mmHandleIsStopped(mmPlayHandle* h) {
  if (h == nullptr || h->active == 0) return -1;
  if (isMovie(h)) return gMovieOps != nullptr && gMovieOps->isStopped != nullptr && gMovieOps->isStopped(h) ? 1 : 0;
  return mw().status(h->player) == 0 ? 1 : 0;
}

// Three answers: -1 when the handle holds no held sound, 0 while it is still preparing, 1 once it
// can be let go.
int32_t mmHandleIsHeldReady(mmPlayHandle* h) {
  if (h == nullptr || h->active == 0 || h->state != kMmHeld || isMovie(h)) return -1;
  return mw().status(h->player) == 2 ? 1 : 0;
}

// Only the state changes here; the next update sets the volume and lifts the pause, unless the
// class is paused. With keep 0 the sound becomes an ordinary one that stop-all calls reach.
bool mmHandleStartHeld(mmPlayHandle* h, int32_t keep) {
  if (mmHandleIsHeldReady(h) != 1) return false;
  h->state = kMmStarting;
  h->keep = static_cast<uint8_t>(keep != 0);
  return true;
}

void mmHandleClearKeep(mmPlayHandle* h) {
  if (h != nullptr) h->keep = 0;
}

int32_t mmHandleIsLoopPlaying(mmPlayHandle* h) { return mmHandleIsHeldReady(h); }

// 0 says only that the handle was not null. A sound that is not ready stays held, so the call has
// to be repeated later.
int32_t mmHandleEndLoop(mmPlayHandle* h, int32_t flag) {
  if (h == nullptr) return -1;
  if (mmHandleIsLoopPlaying(h) > 0) mmHandleStartHeld(h, flag);
  return 0;
}

void mmHandleClearLoop(mmPlayHandle* h) { mmHandleClearKeep(h); }

// The record alone is changed; the middleware gets the value from the next update that plays or
// fades the sound.
int32_t mmHandleSetVolume(mmPlayHandle* h, float volume, int32_t fade) {
  if (h == nullptr) return -1;
  h->target = volume;
  if (fade == 0) h->volume = volume;
  return 1;
}

// 2.0 marks an idle player, to tell it from an active one at volume 0.
float mmHandleGetVolume(const mmPlayHandle* h) {
  if (h == nullptr) return 0.0f;
  return h->active != 0 ? h->volume : 2.0f;
}

// No test on active: a release does not reset the bank, cue or archive, so these getters go on
// reporting the last sound.
AcbHandle* mmHandleGetAcb(const mmPlayHandle* h) { return h != nullptr ? h->acb : nullptr; }
int32_t mmHandleGetCueId(const mmPlayHandle* h) { return h != nullptr ? h->cueId : -1; }
int32_t mmHandleGetState(const mmPlayHandle* h) { return h != nullptr && h->active != 0 ? h->state : kMmFadingOut; }
uint16_t mmHandleGetSourceKind(const mmPlayHandle* h) { return h != nullptr && h->active != 0 ? h->sourceKind : 0xFFFF; }
// Points at the record's own block, which is freed on release; copy the text if it is needed
// longer.
const char* mmHandleGetPath(const mmPlayHandle* h) { return h != nullptr ? h->pathWork : nullptr; }
bool mmHandleIsActive(const mmPlayHandle* h) { return h != nullptr && h->active != 0; }
int32_t mmHandleGetArchive(const mmPlayHandle* h) { return h != nullptr ? h->archive : -1; }
int32_t mmHandleGetClass(const mmPlayHandle* h) { return h == nullptr ? 2 : h->playerClass; }
bool mmHandleHas3d(const mmPlayHandle* h) { return h != nullptr && h->sourceWork != nullptr; }

// Always terminates the output when there is room for at least one byte. A size of 256 takes up to
// 255 characters, and a null path gives an empty string.
void mmCopyPath(char* out, int32_t size, const char* path) {
  if (out == nullptr || size <= 0) return;
  const size_t n = path != nullptr ? std::min<size_t>(std::strlen(path), static_cast<size_t>(size - 1)) : 0;
  if (n > 0) std::memcpy(out, path, n);
  out[n] = '\0';
}

// The table is not copied, so it must outlive its registration. Null unregisters it.
void mmSetMovieHandleOps(const MmMovieHandleOps* ops) { gMovieOps = ops; }

// Without a movie layer the answer is idle, so a wait for all players to end is not held up by it.
bool mmMovieLayerIdle() { return gMovieOps == nullptr || gMovieOps->isIdle == nullptr || gMovieOps->isIdle(); }
void mmMovieStopAll() {
  if (gMovieOps != nullptr && gMovieOps->stopAll != nullptr) gMovieOps->stopAll();
}
void mmMovieUpdateStep(float fps) {
  if (gMovieOps != nullptr && gMovieOps->update != nullptr) gMovieOps->update(fps);
}
// A movie layer that is not registered counts as started, so sound works without one.
bool mmMovieLayerStart() { return gMovieOps == nullptr || gMovieOps->layerStart == nullptr || gMovieOps->layerStart(); }
void mmMovieLayerStop() {
  if (gMovieOps != nullptr && gMovieOps->layerStop != nullptr) gMovieOps->layerStop();
}

// The update -------------------------------------------------------------------------------------------

namespace {

// Drives each active effect by its middleware status. Held sounds match none of the state branches
// and so stay paused.
void updateSe(float fps) {
  MmCoreBlock* c = mmPlayCore();
  for (MmSePlayer& p : c->se) {
    if (p.active == 0) continue;
    switch (mw().status(p.player)) {
      case 4:
        mmHandleStop(&p);
        break;
      case 0:
        mmHandleRelease(&p);
        // Skips reapply below, since the 3D source and the sound are gone after the release.
        continue;
      case 3:
        if (p.keep == 0) {
          if (p.repeat != 0) {
            // The count is of extra plays: with repeat 2 the first end leaves 1, the second leaves
            // 0, and the third stops, three plays in all. -1 is never lowered, so it goes on
            // without end.
            if (p.repeat != -1) --p.repeat;
            restart(p);
          } else {
            mmHandleStop(&p);
          }
        }
        break;
      case 2:
        if (p.state == kMmStarting) {
          // While effects are paused the sound waits in kMmStarting, fully prepared, and opens in
          // the first update after the flag is cleared.
          if ((c->pauseFlags & kMmPauseSe) == 0) {
            mw().setVolume(p.player, p.volume * c->seVolume);
            mw().pause(p.player, 0);
            p.state = kMmPlaying;
          }
        } else if (p.state == kMmPlaying) {
          fadeStep(p, fps);
          mw().setVolume(p.player, p.volume * c->seVolume);
        } else if (p.state == kMmFadingOut) {
          // A kept effect that has faded to silence is not stopped, so its player stays taken
          // until keep is cleared.
          if (p.volume <= 0.0f && p.keep == 0) {
            mmHandleStop(&p);
          } else {
            fadeStep(p, fps);
            mw().setVolume(p.player, p.volume * c->seVolume);
          }
        }
        break;
      default:
        break;
    }
    reapply(p);
  }
}

// Counts a priority voice from the moment its data is set, even before it is audible.
bool priorityVoiceSounds(const MmVoicePlayer& self) {
  for (const MmVoicePlayer& p : mmPlayCore()->voice)
    if (&p != &self && p.data != nullptr && p.voiceKind != 0) return true;
  return false;
}

// Updates the voices and returns the factor for normal music. The target is 1 unless some voice in
// this pass asks for the duck level; voices still in kMmStarting do not ask for it.
float updateVoices(float fps) {
  MmCoreBlock* c = mmPlayCore();
  float duckTarget = 1.0f;
  for (MmVoicePlayer& p : c->voice) {
    if (p.active == 0) {
      // A request queued on an idle player (its sound ended before the update saw it).
      if (p.pending.used != 0 && p.data == nullptr) {
        // A copy is needed because the pending record is cleared before the start. Clearing first
        // also means that a request which fails is dropped and not tried again in each update.
        const MmPending r = p.pending;
        p.pending = MmPending{};
        startVoice(p, r);
      }
      continue;
    }
    const int32_t status = mw().status(p.player);
    if (status == 4) {
      duckTarget = c->duckLevel;
      mmHandleStop(&p);
    } else if (status == 0) {
      mmHandleRelease(&p);
      if (p.pending.used != 0) {
        const MmPending r = p.pending;
        p.pending = MmPending{};
        startVoice(p, r);
      } else {
        duckTarget = c->duckLevel;
      }
      continue;
    } else if (status == 1 || status == 2) {
      // An ordinary voice is lowered at once, without a fade, while a priority voice is present:
      // volume 1, duck level 0.5 and class volume 0.8 give 0.4.
      const float own = p.voiceKind == 0 && priorityVoiceSounds(p) ? c->duckLevel : 1.0f;
      if (p.state == kMmStarting) {
        if ((c->pauseFlags & kMmPauseVoice) == 0 && status == 2) {
          mw().setVolume(p.player, p.volume * c->voiceVolume);
          mw().pause(p.player, 0);
          p.state = kMmPlaying;
        }
      } else if (p.state == kMmPlaying) {
        duckTarget = c->duckLevel;
        fadeStep(p, fps);
        mw().setVolume(p.player, p.volume * own * c->voiceVolume);
      } else if (p.state == kMmFadingOut) {
        duckTarget = c->duckLevel;
        // A kept voice remains at silence and is not stopped until its keep mark is cleared.
        if (p.volume <= 0.0f && p.keep == 0) {
          mmHandleStop(&p);
        } else {
          fadeStep(p, fps);
          mw().setVolume(p.player, p.volume * own * c->voiceVolume);
        }
      }
    }
    reapply(p);
  }
  // Music ducks quickly and returns slowly. With a fade time of 0.8 s at 30 updates per second it
  // falls by 1/24 per update, about 12 updates from 1 to 0.5, and rises by 1/75, about 38 updates
  // back. While music is paused the factor stands still.
  float factor = c->duckFactor;
  if ((c->pauseFlags & kMmPauseBgm) == 0) {
    const float f = std::max(fps, 1.0f);
    if (factor > duckTarget)
      factor = std::max(factor - 1.0f / (c->fadeTime * f), duckTarget);
    else if (factor < duckTarget)
      factor = std::min(factor + 1.0f / ((c->fadeTime + 1.7f) * f), duckTarget);
    c->duckFactor = factor;
  }
  return factor;
}

void updateBgm(float fps, float duck) {
  MmCoreBlock* c = mmPlayCore();
  for (int i = 0; i < kMmBgmPlayers; ++i) {
    MmBgmPlayer& p = c->bgm[i];
    if (p.active == 0) {
      // A waiting request is kept, not dropped, while queueing is off, and starts once it is
      // allowed again.
      if (p.pending.used != 0 && p.data == nullptr && c->queueAllowed != 0) {
        const MmPending r = p.pending;
        p.pending = MmPending{};
        startBgm(p, r);
      }
      continue;
    }
    const int32_t status = mw().status(p.player);
    if (status == 4) {
      mmHandleStop(&p);
    } else if (status == 0) {
      mmHandleRelease(&p);
      if (p.pending.used != 0 && c->queueAllowed != 0) {
        const MmPending r = p.pending;
        p.pending = MmPending{};
        startBgm(p, r);
      }
      continue;
    } else if (status == 1 || status == 2) {
      // Only normal music follows the voices; other types keep their full level.
      const float own = p.bgmType == 0 ? duck : 1.0f;
      if (p.state == kMmStarting) {
        if ((c->pauseFlags & kMmPauseBgm) == 0 && status == 2) {
          // The count below includes this player itself, still in kMmStarting, unless it is kept.
          // A non-kept start therefore begins at 0 whatever start volume was asked for, and
          // fadeStep raises it to the target.
          if (p.bgmType == 0) {
            // Normal music always fades in from silence, and the other music fades out.
            if (mmBgmCountPlaying() != 0) p.volume = 0.0f;
            mw().setVolume(p.player, p.volume * duck * c->bgmVolume);
            // Works only with exactly two music players: with a third, index 2 would give 1 - 2 =
            // -1. The other player is faded whatever its type or keep mark.
            MmBgmPlayer& other = c->bgm[1 - i];
            if (other.active != 0) {
              other.state = kMmFadingOut;
              other.target = 0.0f;
            }
          } else {
            mw().setVolume(p.player, p.volume * c->bgmVolume);
          }
          mw().pause(p.player, 0);
          p.state = kMmPlaying;
        }
      } else if (p.state == kMmPlaying) {
        fadeStep(p, fps);
        mw().setVolume(p.player, p.volume * own * c->bgmVolume);
      } else if (p.state == kMmFadingOut) {
        // Unlike effects and voices, faded music is stopped even when it is kept.
        if (p.volume <= 0.0f) {
          mmHandleStop(&p);
        } else {
          fadeStep(p, fps);
          mw().setVolume(p.player, p.volume * own * c->bgmVolume);
        }
      }
    }
    mw().applyVolume(p.player);
  }
}

}  // namespace

// fps is the number of updates per second, from which the fades take their step. Called more often
// than that, they run too fast. Values below 1 are treated as 1.
void mmUpdate(float fps) {
  if (mmPlayCore() == nullptr) return;
  mm3dFlushListener();
  const float duck = updateVoices(fps);
  updateBgm(fps, duck);
  updateSe(fps);
}

void mmPlayersTerm() {
  MmCoreBlock* c = mmPlayCore();
  if (c == nullptr) return;
  // The release needs the player, so it comes before the destroy. The pointer is nulled
  // afterwards, so a second pass skips the record. Movie players are not handled here.
  auto end = [](mmPlayHandle& h) {
    if (h.player == nullptr) return;
    mmHandleRelease(&h);
    mw().playerDestroy(h.player);
    h.player = nullptr;
  };
  for (MmSePlayer& p : c->se) end(p);
  for (MmBgmPlayer& p : c->bgm) end(p);
  for (MmVoicePlayer& p : c->voice) end(p);
}

// 3D -------------------------------------------------------------------------------------------------------

namespace {

constexpr uint32_t kDirty = 0x80000000u;

// There is a single listener: any index but 0, or a missing core, gives null, and the setters then
// do nothing.
mm3dListener* listener0(int32_t index) { return mmPlayCore() != nullptr && index == 0 ? &mmPlayCore()->listener : nullptr; }

void set3(float* dst, float x, float y, float z) {
  dst[0] = x;
  dst[1] = y;
  dst[2] = z;
}

Atom3dVector vec(const float* v) { return {v[0], v[1], v[2]}; }

// Bit 31 is what the flush tests first; a parameter bit without it would never be sent.
void markSource(mmPlayHandle* h, uint32_t bit) { h->source.dirty |= kDirty | bit; }

}  // namespace

// Setters store the value and mark it. The middleware receives it in the next mmUpdate, so several
// calls within one update cost a single transfer.
void mm3dListenerSetPosition(float x, float y, float z, int32_t index) {
  if (mm3dListener* l = listener0(index)) {
    set3(l->position, x, y, z);
    l->dirty |= kDirty | 0x1;
  }
}
void mm3dListenerSetVelocity(float x, float y, float z, int32_t index) {
  if (mm3dListener* l = listener0(index)) {
    set3(l->velocity, x, y, z);
    l->dirty |= kDirty | 0x2;
  }
}
void mm3dListenerSetFront(float x, float y, float z, int32_t index) {
  if (mm3dListener* l = listener0(index)) {
    set3(l->front, x, y, z);
    l->dirty |= kDirty | 0x4;
  }
}
// Shares the bit with the front vector, so the two are always sent as a pair even if one alone was
// set.
void mm3dListenerSetTop(float x, float y, float z, int32_t index) {
  if (mm3dListener* l = listener0(index)) {
    set3(l->top, x, y, z);
    l->dirty |= kDirty | 0x4;
  }
}
void mm3dListenerSetFactor(float value, int32_t index) {
  if (mm3dListener* l = listener0(index)) {
    l->factor = value;
    l->dirty |= kDirty | 0x8;
  }
}
// Gives the stored position, which may not have been sent yet. Null outputs are skipped.
bool mm3dListenerGetPosition(float* x, float* y, float* z, int32_t index) {
  const mm3dListener* l = listener0(index);
  if (l == nullptr) return false;
  if (x != nullptr) *x = l->position[0];
  if (y != nullptr) *y = l->position[1];
  if (z != nullptr) *z = l->position[2];
  return true;
}

// Gives a sound player its own 3D source and links it to the listener. Returns 0 on success and -1
// on failure, which includes a player that already has one. mmHandleRelease destroys the source
// and frees the block.
int32_t mm3dAttachSource(mmPlayHandle* h) {
  if (h == nullptr || mmPlayCore() == nullptr || h->sourceWork != nullptr || h->source3d != nullptr) return -1;
  // One byte is enough: the block is used only as a mark, tested here and in mmHandleHas3d.
  h->sourceWork = mmAllocInterface(1, "mm3dSourceHandleWork");
  if (h->sourceWork == nullptr) return -1;
  h->source3d = mw().sourceCreate();
  if (h->source3d == nullptr) {
    mmFree(h->sourceWork);
    h->sourceWork = nullptr;
    return -1;
  }
  // Values set before the attach are lost here, so positions have to be set on the handle that the
  // play call returned.
  h->source = Mm3dSourceParams{};
  mw().link3d(h->player, mmPlayCore()->listener.object, h->source3d);
  return 0;
}

// Accepted for a player without a source too, but then nothing is sent.
void mm3dSourceSetPosition(mmPlayHandle* h, float x, float y, float z) {
  if (h == nullptr) return;
  set3(h->source.position, x, y, z);
  markSource(h, 0x1);
}
void mm3dSourceSetVelocity(mmPlayHandle* h, float x, float y, float z) {
  if (h == nullptr) return;
  set3(h->source.velocity, x, y, z);
  markSource(h, 0x2);
}
void mm3dSourceSetConeOrientation(mmPlayHandle* h, float x, float y, float z) {
  if (h == nullptr) return;
  set3(h->source.coneOrientation, x, y, z);
  markSource(h, 0x4);
}
void mm3dSourceSetCone(mmPlayHandle* h, float inner, float outer, float outsideVolume) {
  if (h == nullptr) return;
  set3(h->source.cone, inner, outer, outsideVolume);
  markSource(h, 0x8);
}
void mm3dSourceSetDistances(mmPlayHandle* h, float minimum, float maximum) {
  if (h == nullptr) return;
  h->source.distances[0] = minimum;
  h->source.distances[1] = maximum;
  markSource(h, 0x10);
}
void mm3dSourceSetValue5(mmPlayHandle* h, float value) {
  if (h == nullptr) return;
  h->source.value5 = value;
  markSource(h, 0x20);
}
void mm3dSourceSetValue6(mmPlayHandle* h, float value) {
  if (h == nullptr) return;
  h->source.value6 = value;
  markSource(h, 0x40);
}

// Copies the marked groups into the middleware's listener and sends them with one update call. The
// marks stay if the object does not exist yet.
void mm3dFlushListener() {
  mm3dListener* l = listener0(0);
  if (l == nullptr || (l->dirty & kDirty) == 0 || l->object == nullptr) return;
  Atom3dListener* o = l->object;
  if ((l->dirty & 0x1) != 0) o->position = vec(l->position);
  if ((l->dirty & 0x2) != 0) o->velocity = vec(l->velocity);
  if ((l->dirty & 0x4) != 0) {
    o->front = vec(l->front);
    o->top = vec(l->top);
  }
  if ((l->dirty & 0x8) != 0) o->factor = l->factor;
  mw().listenerUpdate(o);
  l->dirty = 0;
}

// Like the listener's flush, but for each player, called from reapply after the state work of
// effects and voices. Groups that are not marked keep the values the source object already has.
void mm3dFlushSource(mmPlayHandle* h) {
  if (h == nullptr || h->source3d == nullptr || (h->source.dirty & kDirty) == 0) return;
  Atom3dSource* o = h->source3d;
  const Mm3dSourceParams& s = h->source;
  if ((s.dirty & 0x1) != 0) o->position = vec(s.position);
  if ((s.dirty & 0x2) != 0) o->velocity = vec(s.velocity);
  if ((s.dirty & 0x4) != 0) o->coneOrientation = vec(s.coneOrientation);
  if ((s.dirty & 0x8) != 0) {
    o->coneInner = s.cone[0];
    o->coneOuter = s.cone[1];
    o->coneOutsideVolume = s.cone[2];
  }
  if ((s.dirty & 0x10) != 0) {
    o->minDistance = s.distances[0];
    o->maxDistance = s.distances[1];
  }
  if ((s.dirty & 0x20) != 0) o->value5 = s.value5;
  if ((s.dirty & 0x40) != 0) o->value6 = s.value6;
  mw().sourceUpdate(o);
  // Cleared only after the transfer, because s refers to this same record and its bits are tested
  // above.
  h->source.dirty = 0;
}
