// A unit's face animation with its look-at task, its voice with lip sync, and its three sound banks
// with the task that keeps their cues at the unit.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Log.h"
#include "database/paths/DbPaths.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaPreload.h"
#include "database/tables/DbTables.h"
#include "game/core/GameCore.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgServices.h"
#include "middleware/fileload/FileLoadManager.h"
#include "middleware/sound/MmCore.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTask.h"
#include "runtime/task/PruvTaskManager.h"

namespace {

constexpr int32_t kRuvPathMax = 128;
// Held from an accepted lip request until rpgUnitLipLoaded has run. While it is set, ruvLipTask
// does not start the voice.
constexpr uint32_t kRuvLipLoading = 0x1;
// Tells a voice that has not begun from one that has ended: ruvLipTask takes "not playing" as the
// end only once this bit is set.
constexpr uint32_t kRuvVoiceStarted = 0x8;

void ruvFree(void* p) {
  if (p != nullptr) mlMemory::FreeResource(p);
}

// Reads a whole file into a new block and hands the unit and the block to the completion as user
// values 0 and 1, with p0 and p1 as its parameters. A size of 0, or of 2 GiB and more, is refused
// before anything is allocated. On success the block is recorded in *buffer; the completions
// compare that field with their own pointer to see whether the unit still wants the file.
bool ruvRequest(FileLoadRequest** slot, void** buffer, int32_t volume, const char* path, FsoCompletionFn done,
                int32_t p0, int32_t p1, RpgUnit* unit, int32_t priority) {
  const RpgServices& s = rpgServices();
  const uint64_t size = s.fileSize(volume, path);
  if (size == 0 || size >= (1ull << 31)) return false;
  void* b = mlMemory::AllocResourceHigh(static_cast<size_t>(size), path);
  if (b == nullptr) return false;
  FileLoadParams p;
  p.params[0] = p0;
  p.params[1] = p1;
  p.user[0] = reinterpret_cast<intptr_t>(unit);
  p.user[1] = reinterpret_cast<intptr_t>(b);
  p.capacity = size;
  p.callback = done;
  // A refused load leaves the block with this function, so it is freed here. The slot is cleared
  // too, because the release functions cancel whatever request pointer they find.
  if (!s.load(slot, volume, path, b, &p, priority)) {
    ruvFree(b);
    *slot = nullptr;
    return false;
  }
  *buffer = b;
  return true;
}

void* ruvTaskWork(PruvTaskManager* m, PruvTask* task) { return m != nullptr ? m->GetTaskWork(task) : nullptr; }

// ---- Look-at ----

int ruvLookTask(PruvTaskManager* manager, int type, PruvTask* task) {
  if (type != kPruvTaskRun) return kPruvRunChildren;
  auto* face = static_cast<RpgUnitFace*>(ruvTaskWork(manager, task));
  if (face == nullptr || face->faceModel == nullptr || face->faceAnime == nullptr) return kPruvRunChildren;
  const RpgServices& s = rpgServices();
  float from[16];
  if (!s.nodeWorld(face->faceModel, "LookF", from)) return kPruvRunChildren;
  float target[16];
  float t[3];
  if (s.nodeWorld(face->faceModel, "LookT", target)) {
    t[0] = target[12];
    t[1] = target[13];
    t[2] = target[14];
  } else {
    gameCoreGetCameraEye(&t[0], &t[1], &t[2]);
  }
  float pos[3];
  float axis[3];
  s.nodeLocal(face->faceModel, "LookF", pos, axis);
  const float dx = t[0] - from[12];
  const float dy = t[1] - from[13];
  const float dz = t[2] - from[14];
  // Rotates the offset about the vertical axis into the frame in which LookF faces along z. With
  // axis (1, 0, 0) the angle is -90 degrees, and a target at (2, 0, 0) from the node becomes
  // sideways 0 and forward 2, which is straight ahead.
  const float a = -std::atan2(axis[0], axis[2]);
  float v[3] = {dx * std::cos(a) + dz * std::sin(a), dy - axis[1], -dx * std::sin(a) + dz * std::cos(a)};
  const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A zero length would divide by zero; the zero vector is passed on as it is and leaves the eyes
  // centred.
  if (len > 0.0f) {
    for (float& c : v) c /= len;
  }
  // After normalising, both values lie within -1 to 1. The forward part is dropped, and the
  // vertical one changes sign for the face.
  s.faceSetEye(face->faceAnime, v[0], -v[1]);
  return kPruvRunChildren;
}

// ---- Voice ----

int ruvLipTask(PruvTaskManager* manager, int type, PruvTask* task) {
  if (type != kPruvTaskRun) return kPruvRunChildren;
  auto* u = static_cast<RpgUnit*>(ruvTaskWork(manager, task));
  if (u == nullptr) return kPruvKill;
  const RpgServices& s = rpgServices();
  // Waiting here makes voice and lips begin together. A lip file that fails to load clears the bit
  // as well, so the voice then plays without mouth movement.
  if ((u->lipFlags & kRuvLipLoading) != 0) return kPruvRunChildren;
  if ((u->lipFlags & kRuvVoiceStarted) == 0) {
    if (!s.handleReady(u->voice)) return kPruvRunChildren;
    s.handleStart(u->voice);
    u->lipFlags |= kRuvVoiceStarted;
  }
  if (!s.handlePlaying(u->voice)) {
    // Cleared before the call because rpgUnitStopVoice kills the task it finds in u->lipTask,
    // which would be the one now running. Returning kPruvKill ends it instead.
    u->lipTask = nullptr;  // this task ends itself
    rpgUnitStopVoice(u);
    return kPruvKill;
  }
  void* face = rpgUnitGetFace(u, 2);
  if (face != nullptr && u->lipClip != nullptr) {
    // Shape and level come from the voice's own time, not from counted frames, so the mouth keeps
    // step with the sound after a slow frame or a pause.
    const int64_t ms = s.voiceTime(u->voice);
    s.faceSetLip(face, s.lipShape(u->lipClip, ms), s.lipLevel(u->lipClip, ms));
  }
  return kPruvRunChildren;
}

// Shared by event and battle voices, which differ in their path functions. An id of 0 or below
// leaves the current voice playing. Any other id stops it first, even if the new file then turns
// out to be missing and the result is false. The voice is only requested here; ruvLipTask starts
// it.
bool ruvPlayVoice(RpgUnit* u, bool battle, int32_t voiceId) {
  if (u == nullptr || voiceId <= 0) return false;
  rpgUnitStopVoice(u);
  const RpgServices& s = rpgServices();
  int32_t volume = 0;
  char path[kRuvPathMax];
  const bool formatted = battle ? pathVoiceBattleAt9(static_cast<uint32_t>(voiceId), &volume, path, kRuvPathMax)
                                : pathVoiceEventAt9(static_cast<uint32_t>(voiceId), &volume, path, kRuvPathMax);
  if (!formatted || s.fileSize(volume, path) == 0) return false;
  u->voice = s.voicePlay(volume, path);
  if (u->voice == nullptr) return false;
  char lip[kRuvPathMax];
  int32_t lipVolume = 0;
  const bool lipPath = battle ? pathVoiceBattleLip(static_cast<uint32_t>(voiceId), &lipVolume, lip, kRuvPathMax)
                              : pathVoiceEventLip(static_cast<uint32_t>(voiceId), &lipVolume, lip, kRuvPathMax);
  // Lip data is optional: without a path or a file the loading bit stays clear, and ruvLipTask
  // waits for the voice alone.
  if (lipPath && ruvRequest(&u->lipRequest, &u->lipBuffer, lipVolume, lip, rpgUnitLipLoaded, 0, 0, u, 2))
    u->lipFlags |= kRuvLipLoading;
  u->lipTask = gameCoreAddFaceAnmStartTask("rpgUnitVoiceLip", 1, ruvLipTask, u);
  return true;
}

// ---- Sound banks ----

void ruvServeBank(RpgUnit* u, RpgUnitSoundBank& bank, bool weapon) {
  const RpgServices& s = rpgServices();
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  rpgUnitGetPosition(u, &x, &y, &z);
  if (weapon) {
    // The body is the first of a set's five parts, at index 0 for set 0 and index 5 for set 1. Its
    // adjustment is added for weapon cues.
    const RpgUnitModelPart& body = u->parts[5 * (u->currentSet & 1u)];
    x += body.adjustX;
    y += body.adjustY;
    z += body.adjustZ;
  }
  for (int32_t c = 0; c < 4; ++c) {
    mmPlayHandle*& h = bank.cueHandles[c];
    if (h == nullptr) continue;
    if (bank.cueStarted[c] == 0) {
      if (!s.handleReady(h)) continue;
      s.handlePosition(h, x, y, z);
      s.handleStart(h);
      bank.cueStarted[c] = 1;
    } else if (s.handlePlaying(h)) {
      // Cues of the set banks follow the unit as it moves; a weapon cue stays where it was
      // started.
      if (!weapon) s.handlePosition(h, x, y, z);
    } else {
      // Clearing the handle and the started mark together frees the channel. A mark left at 1
      // would make a later cue look finished before it was started.
      s.handleRelease(h);
      h = nullptr;
      bank.cueStarted[c] = 0;
    }
  }
}

// Serves both set banks whichever of them holds the task pointer, so cues of the inactive set
// still play out and are released after a change of set.
int ruvSetSoundTask(PruvTaskManager* manager, int type, PruvTask* task) {
  auto* u = static_cast<RpgUnit*>(ruvTaskWork(manager, task));
  if (type != kPruvTaskRun || u == nullptr) return kPruvRunChildren;
  ruvServeBank(u, u->soundBank[0], false);
  ruvServeBank(u, u->soundBank[1], false);
  return kPruvRunChildren;
}

int ruvWeaponSoundTask(PruvTaskManager* manager, int type, PruvTask* task) {
  auto* u = static_cast<RpgUnit*>(ruvTaskWork(manager, task));
  if (type == kPruvTaskRun && u != nullptr) ruvServeBank(u, u->soundBank[2], true);
  return kPruvRunChildren;
}

}  // namespace

// ---- Face ----

bool rpgUnitLoadFace(RpgUnit* u, int32_t set, int32_t faceId, int32_t variant, int32_t priority) {
  if (u == nullptr) return false;
  set &= 1;
  RpgUnitFace& f = u->face[set];
  if ((f.flags & 0x1u) != 0 && f.faceId == faceId && f.variant == variant) return true;
  rpgUnitReleaseFace(u, set);
  int32_t volume = 0;
  char path[kRuvPathMax];
  if (faceId <= 0 || faceId >= kRpgFaceIdLimit ||
      !pathModelCharaFaceAnm(static_cast<uint32_t>(faceId), &volume, path, kRuvPathMax))
    return false;
  f.faceId = faceId;
  f.variant = variant;
  f.owner = u;
  f.set = set;
  f.flags = 0x3;
  // A failed request clears the flags; otherwise the next call for the same face would take the
  // early return and never try again.
  if (!ruvRequest(&f.request, &f.fileBuffer, volume, path, rpgUnitFaceLoaded, set, 0, u, priority)) {
    f.flags = 0;
    return false;
  }
  return true;
}

// Builds the face animation from the loaded file and starts its texture loads. On success the file
// buffer stays with the face until rpgUnitReleaseFace; on failure it is freed here and the flags
// are cleared.
int32_t rpgUnitFaceLoaded(void* data, FileLoadRequest* request) {
  const RpgServices& s = rpgServices();
  auto* u = reinterpret_cast<RpgUnit*>(s.user(request, 0));
  void* buffer = reinterpret_cast<void*>(s.user(request, 1));
  const int32_t set = s.param(request, 0) & 1;
  // The unit may have been released, or given another face, while the file was being read. Its
  // buffer field then no longer matches, and the block belongs to this completion alone.
  if (!rpgUnitIsLive(u) || u->face[set].fileBuffer != buffer) {
    ruvFree(buffer);
    return 1;
  }
  RpgUnitFace& f = u->face[set];
  f.request = nullptr;
  f.faceAnime = data != nullptr ? s.faceCreate(data, static_cast<size_t>(s.loadedSize(request))) : nullptr;
  if (f.faceAnime == nullptr) {
    if (data != nullptr) QV_LOG_WARN("rpg unit %d: face %d cannot be used", u->poolIndex, f.faceId);
    ruvFree(buffer);
    f.fileBuffer = nullptr;
    f.flags = 0;
    return 1;
  }
  const int32_t n = std::min(s.faceTextureCount(f.faceAnime), kRpgUnitTextureMax);
  for (int32_t i = 0; i < n; ++i) {
    const char* name = s.faceTextureName(f.faceAnime, i);
    // A refused name leaves a gap in the table. Index i stays the face's own texture index, so
    // later textures do not move up.
    if (!rpgIsSafeTextureName(name)) continue;
    int32_t volume = 0;
    char path[kRuvPathMax];
    if (pathModelCharaTexture(f.faceId, static_cast<uint32_t>(f.variant), name, &volume, path, kRuvPathMax))
      f.textures[i] = s.loadTexture(volume, path, 3);
  }
  f.textureCount = static_cast<uint32_t>(n);
  f.flags &= ~0x2u;
  QV_LOG_INFO("rpg unit %d: face %d loaded with %d textures", u->poolIndex, f.faceId, n);
  return 1;
}

// Undoes a load at whatever stage it has reached. The look task goes first because it holds a
// pointer to this record, then the face animation, its textures, and last the file buffer the
// animation was built from.
void rpgUnitReleaseFace(RpgUnit* u, int32_t set) {
  if (u == nullptr) return;
  const RpgServices& s = rpgServices();
  RpgUnitFace& f = u->face[set & 1];
  if (f.request != nullptr) {
    FileLoadRequest* r = f.request;
    f.fileBuffer = nullptr;  // its completion frees it
    f.request = nullptr;
    s.cancel(r);
  }
  if (f.lookTask != nullptr) gameCoreKillTask(f.lookTask);
  if (f.faceAnime != nullptr) {
    IsmObject* body = u->parts[5 * (set & 1)].model;
    // The body model is detached only if it still shows this very face, so that it does not keep a
    // released one and a face set since then is left alone.
    if (body != nullptr && s.getFace(body) == f.faceAnime) s.setFace(body, nullptr, 0);
    s.faceRelease(f.faceAnime);
  }
  for (TextureRecord*& t : f.textures) {
    if (t != nullptr) s.releaseTexture(t);
    t = nullptr;
  }
  ruvFree(f.fileBuffer);
  f = RpgUnitFace{};
}

// Set 2 stands for the unit's current set; other values are reduced to 0 or 1. The result is null
// until the face file has been loaded and accepted.
void* rpgUnitGetFace(const RpgUnit* u, int32_t set) {
  if (u == nullptr) return nullptr;
  set = set == 2 ? static_cast<int32_t>(u->currentSet & 1u) : set & 1;
  return u->face[set].faceAnime;
}

bool rpgUnitFaceQuery(RpgUnit* u, int32_t pattern) {
  IsmObject* body = rpgUnitGetModel(u, 2);
  return rpgUnitGetFace(u, 2) != nullptr && rpgServices().setFacePattern(body, pattern);
}

bool rpgUnitSetFaceChannels(RpgUnit* u, bool a, bool b) {
  void* face = rpgUnitGetFace(u, 2);
  if (face == nullptr) return false;
  rpgServices().faceSetPart(face, 3, a, 0);
  rpgServices().faceSetPart(face, 4, b, 0);
  return true;
}

// Maps the size of a level to a part state, ignoring its sign: 0.2 gives 0 and state 2, -0.5 gives
// 1 and state 1, 0.7 gives 2 and state 3. From 1.0 upwards the index is out of the table and the
// state is 0.
int32_t rpgUnitFaceLevelState(float level) {
  const int32_t n = std::abs(static_cast<int32_t>(level * 3.0f));
  static const int32_t kStates[3] = {2, 1, 3};
  return n < 3 ? kStates[n] : 0;
}

bool rpgUnitSetFaceLevels(RpgUnit* u, float x, float y) {
  void* face = rpgUnitGetFace(u, 2);
  if (face == nullptr) return false;
  rpgServices().faceSetPart(face, 3, true, rpgUnitFaceLevelState(x));
  rpgServices().faceSetPart(face, 4, true, rpgUnitFaceLevelState(y));
  return true;
}

// The task is created on first use and afterwards only enabled or disabled. It receives the face
// record itself, which lies inside the unit and so keeps its address.
bool rpgUnitSetLookAuto(RpgUnit* u, bool on, int32_t set) {
  if (u == nullptr) return false;
  set = set == 2 ? static_cast<int32_t>(u->currentSet & 1u) : set & 1;
  RpgUnitFace& f = u->face[set];
  if (f.faceAnime == nullptr) return false;
  PruvTaskManager* m = gtfGetManager();
  if (on) {
    if (f.lookTask != nullptr && m != nullptr) m->EnableTask(f.lookTask);
    else f.lookTask = gameCoreAddIsmAnmEndTask("LookAuto", 0, ruvLookTask, &f);
  } else {
    if (f.lookTask != nullptr && m != nullptr) m->DisableTask(f.lookTask);
    // Centres the eyes, which would otherwise stay where the task last turned them.
    rpgServices().faceSetEye(f.faceAnime, 0.0f, 0.0f);
  }
  return true;
}

// ---- Voice ----

bool rpgUnitPlayEventVoice(RpgUnit* u, int32_t voiceId) { return ruvPlayVoice(u, false, voiceId); }

bool rpgUnitPlayBattleVoice(RpgUnit* u, int32_t kind) {
  const stChara* r = rpgUnitGetRecord(u);
  return r != nullptr && ruvPlayVoice(u, true, dbCharaPickBattleVoice(r, kind));
}

bool rpgUnitPlayBattleVoiceAlt(RpgUnit* u, int32_t kind, int32_t variant) {
  const stChara* r = rpgUnitGetRecord(u);
  return r != nullptr && ruvPlayVoice(u, true, dbCharaGetBattleVoice(r, kind, variant));
}

// The lip task is held together with the voice, so while paused it neither moves the mouth nor
// checks whether the voice has ended.
bool rpgUnitPauseVoice(RpgUnit* u, bool on) {
  if (u == nullptr || u->voice == nullptr) return false;
  rpgServices().handlePause(u->voice, on);
  PruvTaskManager* m = gtfGetManager();
  if (u->lipTask != nullptr && m != nullptr) {
    if (on) m->DisableTask(u->lipTask);
    else m->EnableTask(u->lipTask);
  }
  return true;
}

// Returns the voice fields to their empty state from any stage; repeated calls do no harm. The
// task is killed before the voice and the clip it reads are released.
void rpgUnitStopVoice(RpgUnit* u) {
  if (u == nullptr) return;
  const RpgServices& s = rpgServices();
  if (u->lipRequest != nullptr) {
    FileLoadRequest* r = u->lipRequest;
    u->lipBuffer = nullptr;  // its completion frees it
    u->lipRequest = nullptr;
    s.cancel(r);
  }
  u->lipRequest = nullptr;
  void* face = rpgUnitGetFace(u, 2);
  if (face != nullptr) s.faceSetLip(face, 5, 0);
  if (u->lipTask != nullptr) gameCoreKillTask(u->lipTask);
  u->lipTask = nullptr;
  if (u->voice != nullptr) s.handleRelease(u->voice);
  u->voice = nullptr;
  if (u->lipClip != nullptr) s.lipDestroy(u->lipClip);
  u->lipClip = nullptr;
  ruvFree(u->lipBuffer);
  u->lipBuffer = nullptr;
  u->lipFlags = 0;
}

bool rpgUnitIsVoicePlaying(const RpgUnit* u) {
  return u != nullptr && u->voice != nullptr && rpgServices().handlePlaying(u->voice);
}

// The clip is built from the text, and the buffer is freed on every path, unlike the face and
// sound files, which stay with their records.
int32_t rpgUnitLipLoaded(void* data, FileLoadRequest* request) {
  const RpgServices& s = rpgServices();
  auto* u = reinterpret_cast<RpgUnit*>(s.user(request, 0));
  void* buffer = reinterpret_cast<void*>(s.user(request, 1));
  if (rpgUnitIsLive(u) && u->lipBuffer == buffer) {
    u->lipRequest = nullptr;
    if (data != nullptr)
      u->lipClip = s.lipCreate(static_cast<const char*>(data), static_cast<size_t>(s.loadedSize(request)));
    // Cleared even when there is no data, since ruvLipTask holds the voice back until then.
    u->lipFlags &= ~kRuvLipLoading;
    if (u->lipBuffer == buffer) u->lipBuffer = nullptr;
  }
  ruvFree(buffer);
  return 1;
}

// ---- Sound ----

bool rpgUnitLoadSoundBank(RpgUnit* u, int32_t bank, int32_t modelId, int32_t priority) {
  if (u == nullptr || bank < 0 || bank > 2) return false;
  const RpgServices& s = rpgServices();
  RpgUnitSoundBank& b = u->soundBank[bank];
  int32_t volume = 0;
  char path[kRuvPathMax];
  int32_t soundId = modelId;
  const int32_t dungeon = rpgCoreGetOpenDungeonId();
  if (bank == 2) {
    const stChara* r = rpgUnitGetRecord(u);
    const stItem* weapon = r != nullptr ? dbCharaGetEquipItem(r, 0) : nullptr;
    soundId = weapon != nullptr ? dbItemGetModelId(weapon) : 0;
    if (soundId <= 0 || !pathModelWeaponSe001Acb(static_cast<uint32_t>(soundId), &volume, path, kRuvPathMax))
      return false;
  } else {
    if (modelId <= 0 || !pathModelCharaSoundAcb(static_cast<uint32_t>(modelId), static_cast<uint32_t>(dungeon),
                                                &volume, path, kRuvPathMax))
      return false;
    // Without a sound file for this dungeon, the one of a dungeon with the same two group values
    // is used.
    if (s.fileSize(volume, path) == 0) {
      const stDungeon* d = rpgCoreGetDungeonRecord();
      const stDungeon* other = d != nullptr ? dbSearchDungeonByGroup(dbDungeonGetGroupA(d), dbDungeonGetGroupB(d)) : nullptr;
      if (other == nullptr) return false;
      pathModelCharaSoundAcb(static_cast<uint32_t>(modelId), dbDungeonGetId(other), &volume, path, kRuvPathMax);
    }
  }
  if ((b.flags & 0x1u) != 0 && b.soundId == soundId && b.dungeonId == dungeon) return true;
  rpgUnitReleaseSoundBank(u, bank);
  b.soundId = soundId;
  // Keeps the open dungeon's id even when the file came from another one of its group, so that the
  // same request matches the check above next time.
  b.dungeonId = dungeon;
  b.flags = 0x3;
  if (!ruvRequest(&b.request, &b.fileBuffer, volume, path, rpgUnitSoundLoaded, bank, 0, u, priority)) {
    b.flags = 0;
    return false;
  }
  return true;
}

// Makes the cue bank from the loaded file, which must stay in memory as long as the bank and is
// therefore kept in fileBuffer. Without data, memory or a valid bank, everything is freed and the
// bank reads as empty.
int32_t rpgUnitSoundLoaded(void* data, FileLoadRequest* request) {
  const RpgServices& s = rpgServices();
  auto* u = reinterpret_cast<RpgUnit*>(s.user(request, 0));
  void* buffer = reinterpret_cast<void*>(s.user(request, 1));
  const int32_t bank = s.param(request, 0);
  if (!rpgUnitIsLive(u) || bank < 0 || bank > 2 || u->soundBank[bank].fileBuffer != buffer) {
    ruvFree(buffer);
    return 1;
  }
  RpgUnitSoundBank& b = u->soundBank[bank];
  b.request = nullptr;
  auto* record = static_cast<mmAcbRecord*>(mlMemory::AllocResource(sizeof(mmAcbRecord), "rpgUnitSound"));
  if (data == nullptr || record == nullptr ||
      !s.bankCreate(record, data, static_cast<uint32_t>(s.loadedSize(request)))) {
    if (record != nullptr) mlMemory::FreeResource(record);
    ruvFree(buffer);
    b.fileBuffer = nullptr;
    b.flags = 0;
    return 1;
  }
  b.cueBank = record;
  std::memset(b.cueHandles, 0, sizeof b.cueHandles);
  std::memset(b.cueStarted, 0, sizeof b.cueStarted);
  // One task serves both set banks; the weapon bank has its own.
  if (bank == 2)
    b.task = gameCoreAddFaceAnmStartTask("rpgUnitSound", 1, ruvWeaponSoundTask, u);
  else if (u->soundBank[bank ^ 1].task == nullptr)
    b.task = gameCoreAddFaceAnmStartTask("rpgUnitSound", 1, ruvSetSoundTask, u);
  b.flags &= ~0x2u;
  return 1;
}

// Stops the cues, then the task that serves them, then releases the bank and last the file under
// it. If the other set's bank is still loading, it needs no takeover here: its own completion
// finds no task and adds one.
void rpgUnitReleaseSoundBank(RpgUnit* u, int32_t bank) {
  if (u == nullptr || bank < 0 || bank > 2) return;
  const RpgServices& s = rpgServices();
  RpgUnitSoundBank& b = u->soundBank[bank];
  if (b.request != nullptr) {
    FileLoadRequest* r = b.request;
    b.fileBuffer = nullptr;  // its completion frees it
    b.request = nullptr;
    s.cancel(r);
  }
  for (mmPlayHandle*& h : b.cueHandles) {
    if (h != nullptr) s.handleRelease(h);
    h = nullptr;
  }
  if (b.task != nullptr) {
    gameCoreKillTask(b.task);
    // The set banks share one task: the other set's bank takes it over.
    if (bank < 2 && u->soundBank[bank ^ 1].cueBank != nullptr && u->soundBank[bank ^ 1].task == nullptr)
      u->soundBank[bank ^ 1].task = gameCoreAddFaceAnmStartTask("rpgUnitSound", 1, ruvSetSoundTask, u);
  }
  if (b.cueBank != nullptr) {
    s.bankRelease(b.cueBank);
    mlMemory::FreeResource(b.cueBank);
  }
  ruvFree(b.fileBuffer);
  b = RpgUnitSoundBank{};
}

// Turns tenths into cue numbers: 0.1 gives 1.1 and cue 1, 0.3 gives cue 3, 0.4 gives 4 and so 0.
// The added 0.01 keeps a value just below a tenth, such as 0.295, from being cut down to the cue
// before.
int32_t rpgUnitCueFromValue(float x) {
  const int32_t n = static_cast<int32_t>((x + 0.01f) * 10.0f);
  return n >= 1 && n <= 3 ? n : 0;
}

// Channel 3 plays from the weapon bank, the others from the current set's bank. A new request
// replaces the channel's old cue, and one without a matching id, such as cue 0 on channel 0, just
// stops it. A bank that is not loaded counts as success, so missing sounds do not hold up the
// caller.
bool rpgUnitPlaySound(RpgUnit* u, int32_t channel, int32_t cue) {
  if (u == nullptr || channel < 0 || channel > 3) return false;
  RpgUnitSoundBank& b = channel == 3 ? u->soundBank[2] : u->soundBank[u->currentSet & 1u];
  if (b.cueBank == nullptr) return true;
  const RpgServices& s = rpgServices();
  if (b.cueHandles[channel] != nullptr) s.handleRelease(b.cueHandles[channel]);
  b.cueHandles[channel] = nullptr;
  int32_t id = -1;
  // Channels 2 and 3 have fixed ids and ignore the cue. On channels 0 and 1, cues 1 to 3 become
  // ids 0 to 2, and anything higher is held at 2.
  if (channel == 2) id = 3;
  else if (channel == 3) id = 0;
  else if (cue >= 1 && cue <= 3) id = cue - 1;
  else if (cue >= 4) id = 2;
  if (id < 0) return true;
  b.cueHandles[channel] = s.cuePlay(b.cueBank, id);
  // The cue is not started here; the bank's task does that once the handle is ready and has its
  // position.
  b.cueStarted[channel] = 0;
  return true;
}
