/*
 * Loads a character body with its face and motions, plus the models it wears, without blocking:
 * reads are queued, and state machines advanced by equipUnitBodyUpdate and equipUnitGearUpdate
 * poll for the results. A completion stores its result in the record that asked and clears that
 * record's request pointer, so a null request with no model means the load failed or was never
 * made. The gear borrows the body's model through equipUnitGearSetBody, loads its slots, then
 * attaches them together once none is still loading. Releases run from the dependent parts inward:
 * attachments, motions and face need the model they were bound to.
 */
#include "game/menu/EquipUnitModel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "database/paths/DbLookups.h"
#include "database/paths/DbPaths.h"
#include "database/state/DbChara.h"
#include "database/tables/DbRecords.h"
#include "game/event/AdvIsmModel.h"
#include "game/event/AdvServices.h"
#include "game/event/AdvUtil.h"
#include "game/rpg/RpgServices.h"
#include "game/rpg/RpgUnit.h"
#include "graphics/sprite/SpriteParam.h"
#include "middleware/fileload/FileLoadManager.h"
#include "runtime/memory/MlMemory.h"

namespace {

constexpr int32_t kEumPathMax = 256;
constexpr int32_t kEumPriority = 2;
constexpr float kEumBlend = 8.0f;
// Counted in calls of equipUnitBodyUpdate, and only in calls where none of the body's model or
// motion reads is pending.
constexpr int32_t kEumReleaseDelay = 5;
constexpr int32_t kEumBodyAttachSlots = 20;
constexpr int32_t kEumSlotAttachSlots = 1;

struct EumSlotDef {
  const char* bone;
  int32_t equipSlot;
};
// Row i describes gear slot kEumFirstBoneSlot + i. Several bones can share one equipment slot:
// equipment slot 10 covers rows 7 to 10, so a single item there fills gear slots 11 to 14.
constexpr EumSlotDef kEumBoneSlots[kEquipUnitBoneSlotCount] = {
    {"head", 6},       {"EQUIP_02_L", 8}, {"EQUIP_02_R", 8}, {"EQUIP_03_L", 9}, {"EQUIP_03_R", 9}, {"EQUIP_04_L", 7},
    {"EQUIP_04_R", 7}, {"L_foot_01", 10}, {"R_foot_01", 10}, {"L_leg_02", 10},  {"R_leg_02", 10}};
constexpr int32_t kEumWeaponSlots[] = {0, 1};
constexpr int32_t kEumHeadSlots[] = {2, 3};
constexpr int32_t kEumFirstBoneSlot = 4;

// Sizes of zero and of 2 GiB or more give null, which eumRequest handles like a failed allocation.
void* eumAlloc(uint64_t size, const char* tag) {
  return size > 0 && size < (1ull << 31) ? mlMemory::AllocResourceHigh(static_cast<size_t>(size), tag) : nullptr;
}
void eumFree(void* p) {
  if (p != nullptr) mlMemory::FreeResource(p);
}

// Queues a read of the whole file for `owner`; false, with a logged reason, when the file is absent or
// the read cannot be queued.
bool eumRequest(void* owner, FileLoadRequest** slot, int32_t volume, const char* path, FsoCompletionFn done,
                int32_t param0 = 0, int32_t param1 = 0) {
  const AdvServices& s = advServices();
  const uint64_t size = s.fileSize(volume, path);
  if (size == 0) {
    QV_LOG_WARN("unit preview: no file \"%s\"", path);
    return false;
  }
  // From here the buffer belongs to the read. Both failure paths below free it; otherwise it
  // travels in user[2] until eumTake passes it to the completion or frees it.
  void* buffer = eumAlloc(size, "EquipUnitFile");
  // The completion finds its owner through the event loads' tickets (a completion can come after the
  // owner was released or freed).
  const int32_t ticket = buffer != nullptr ? advLoadTicketOpen(owner) : -1;
  // One test covers two failures, because a null buffer never opens a ticket and leaves it at -1.
  // eumFree accepts the null buffer.
  if (ticket < 0) {
    QV_LOG_WARN("unit preview: no room to read \"%s\"", path);
    eumFree(buffer);
    return false;
  }
  FileLoadParams p;
  p.params[0] = param0;
  p.params[1] = param1;
  p.user[0] = ticket;
  p.user[1] = static_cast<intptr_t>(advLoadTicketGeneration(ticket));
  p.user[2] = reinterpret_cast<intptr_t>(buffer);
  p.capacity = size;
  p.callback = done;
  if (!s.fileLoad(slot, volume, path, buffer, &p, kEumPriority)) {
    QV_LOG_WARN("unit preview: \"%s\" cannot be read", path);
    // The ticket is closed and the slot nulled because no completion will do it. The update
    // functions read a non-null request as still pending and would wait on it forever.
    advLoadTicketTake(ticket, advLoadTicketGeneration(ticket));
    eumFree(buffer);
    *slot = nullptr;
    return false;
  }
  return true;
}

// The owner of a finished read, its ticket closed; null (the buffer freed) when it was given up.
void* eumTake(FileLoadRequest* request, void** buffer) {
  *buffer = reinterpret_cast<void*>(fsoGetUserData(request, 2));
  void* owner = advLoadTicketTake(fsoGetUserData(request, 0), static_cast<uint32_t>(fsoGetUserData(request, 1)));
  if (owner == nullptr) {
    eumFree(*buffer);
    *buffer = nullptr;
  }
  return owner;
}

// Closes the owner's ticket before cancelling, so a completion that still arrives finds no owner
// and just frees its buffer. The pointer is nulled before the cancel call for the same reason: the
// record already looks idle by then.
void eumCancel(FileLoadRequest** request, const void* owner) {
  advLoadTicketClose(owner);
  if (*request == nullptr) return;
  FileLoadRequest* r = *request;
  *request = nullptr;
  advServices().fileCancel(r);
}

bool eumStartsWith(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// Longer names are cut to kEquipUnitNameSize - 1 characters; the result is terminated either way.
void eumCopyName(char* out, const char* name) { std::snprintf(out, kEquipUnitNameSize, "%s", name); }

// ---- Completions ----

int32_t eumModelLoaded(void* data, FileLoadRequest* request) {
  // On success the file buffer stays with the model as holder->data, since the object was created
  // from it. On failure it is freed here and model stays null, which the waiting state machines
  // take as "nothing to show" instead of waiting on.
  void* buffer = nullptr;
  auto* holder = static_cast<EquipUnitModel*>(eumTake(request, &buffer));
  if (holder == nullptr) return 1;
  const RpgServices& s = rpgServices();
  holder->request = nullptr;
  if (data != nullptr)
    holder->model = s.create(data, static_cast<size_t>(fsoGetLoadedSize(request)), fsoGetParam(request, 0),
                             fsoGetParam(request, 1), false, 0);
  if (holder->model == nullptr) {
    QV_LOG_WARN("unit preview: a model did not load");
    eumFree(buffer);
    return 1;
  }
  holder->data = buffer;
  // The same count the object was created with. equipUnitModelRelease unbinds entries 0 to
  // motionCount - 1, so the two must agree.
  holder->motionCount = fsoGetParam(request, 0);
  return 1;
}

// Splits the file into a motion block and a scope block that the entry owns separately, so the
// file buffer is freed on success and failure alike. A failed entry ends with bound 0 and no
// request, so equipUnitBodyLoadMotion may ask for it again.
int32_t eumMotionLoaded(void* data, FileLoadRequest* request) {
  void* buffer = nullptr;
  auto* entry = static_cast<EquipUnitMotionEntry*>(eumTake(request, &buffer));
  if (entry == nullptr) return 1;
  const RpgServices& s = rpgServices();
  entry->request = nullptr;
  uint8_t* motion = nullptr;
  uint8_t* scope = nullptr;
  uint32_t motionSize = 0;
  uint32_t scopeSize = 0;
  if (data != nullptr && entry->model != nullptr &&
      rpgSplitMotionFile(static_cast<const uint8_t*>(data), static_cast<size_t>(fsoGetLoadedSize(request)), &motion,
                         &motionSize, &scope, &scopeSize)) {
    // The blocks are stored in the entry only once the model has accepted them. If it refuses,
    // they are freed here, as the entry would hold no pointer to release them by.
    if (s.bindMotion(entry->model, fsoGetParam(request, 0), motion, motionSize, scope, scopeSize)) {
      entry->motion = motion;
      entry->scope = scope;
      entry->bound = 1;
    } else {
      eumFree(motion);
      eumFree(scope);
    }
  }
  if (entry->bound == 0) QV_LOG_WARN("unit preview: motion entry %d did not load", fsoGetParam(request, 0));
  eumFree(buffer);
  return 1;
}

// As with the model, the file buffer is kept while the face exists; equipUnitBodyReleaseFace frees
// it after the face itself. A null face sends the body on without one.
int32_t eumFaceLoaded(void* data, FileLoadRequest* request) {
  void* buffer = nullptr;
  auto* face = static_cast<EquipUnitFace*>(eumTake(request, &buffer));
  if (face == nullptr) return 1;
  const RpgServices& s = rpgServices();
  face->request = nullptr;
  face->face = data != nullptr ? s.faceCreate(data, static_cast<size_t>(fsoGetLoadedSize(request))) : nullptr;
  if (face->face == nullptr) {
    QV_LOG_WARN("unit preview: the face of model %d did not load", face->modelId);
    eumFree(buffer);
    return 1;
  }
  face->data = buffer;
  return 1;
}

// Binds the motions of a weapon file to the slot's own model. keys[k] belongs to model entry k +
// 1, a pairing that eumSlotMotionEvent and eumBankRelease rely on.
int32_t eumBankLoaded(void* data, FileLoadRequest* request) {
  void* buffer = nullptr;
  auto* bank = static_cast<EquipUnitMotionBank*>(eumTake(request, &buffer));
  if (bank == nullptr) return 1;
  const RpgServices& s = rpgServices();
  bank->request = nullptr;
  RpgUnitModelPart part{};
  if (data != nullptr &&
      rpgFillAttachMotions(&part, static_cast<const uint8_t*>(data), static_cast<size_t>(fsoGetLoadedSize(request)))) {
    const int32_t n = std::min(static_cast<int32_t>(part.attachMotionCount), kEquipUnitBankMotionMax);
    for (int32_t i = 0; i < n; ++i) {
      const RpgAttachMotion& a = part.attachMotions[i];
      EquipUnitBankMotion& m = bank->motions[bank->count];
      // The count moves only on success, so a refused motion leaves no gap: if the second of three
      // is refused, the first and third become entries 1 and 2, with keys 0 and 1.
      if (bank->model == nullptr || !s.bindMotion(bank->model, bank->count + 1, a.motion, a.motionSize, a.scope,
                                                   a.scopeSize)) {
        eumFree(a.motion);
        continue;
      }
      // Here motion and scope share one block, so the scope is kept as an offset and freeing the
      // block frees both. Body motion entries differ: their scope is a block of its own.
      m.block = a.motion;
      m.motionSize = a.motionSize;
      m.scopeOffset = static_cast<uint32_t>(a.scope - a.motion);
      m.scopeSize = a.scopeSize;
      bank->keys[bank->count] = a.key;
      ++bank->count;
    }
  } else {
    QV_LOG_WARN("unit preview: a weapon motion bank did not load");
  }
  eumFree(buffer);
  return 1;
}

// ---- Holder and body helpers ----

void eumReleaseTextures(TextureRecord** textures, int32_t count) {
  // Released entries are nulled, so running this twice on one array releases nothing twice.
  const AdvServices& s = advServices();
  for (int32_t i = 0; i < count; ++i) {
    if (textures[i] != nullptr) s.textureRelease(textures[i]);
    textures[i] = nullptr;
  }
}

// A failed texture counts as ready: it is skipped, never waited on.
bool eumTexturesReady(TextureRecord* const* textures, int32_t count) {
  const AdvServices& s = advServices();
  for (int32_t i = 0; i < count; ++i) {
    if (textures[i] != nullptr && s.textureReady(textures[i]) == kTexReadyLoading) return false;
  }
  return true;
}

// Stricter than eumTexturesReady: a failed texture ends the waiting there but is not bound here,
// so the model goes on without it.
bool eumTextureDrawable(const TextureRecord* texture) {
  return texture != nullptr && advServices().textureReady(texture) == kTexReadyDone;
}

// Index i is the model's own texture number, which is why eumLoadTextures leaves null gaps for
// skipped names instead of packing the array.
void eumBindTextures(EquipUnitModel* holder) {
  const RpgServices& s = rpgServices();
  for (int32_t i = 0; i < kEquipUnitTextureMax; ++i) {
    if (eumTextureDrawable(holder->textures[i])) s.setTexture(holder->model, i, holder->textures[i]);
  }
}

enum class EumFolder { Chara, Weapon, Accessory, Processor };

bool eumTexturePath(EumFolder folder, int32_t modelId, int32_t textureId, const char* name, int32_t* volume,
                    char* path) {
  const auto m = static_cast<uint32_t>(modelId);
  const auto t = static_cast<uint32_t>(textureId);
  switch (folder) {
    case EumFolder::Chara:
      return pathModelCharaTexture(modelId, t, name, volume, path, kEumPathMax);
    case EumFolder::Weapon:
      return pathModelWeaponTexture(m, t, name, volume, path, kEumPathMax);
    case EumFolder::Accessory:
      return pathModelAccessoryTexture(m, t, name, volume, path, kEumPathMax);
    case EumFolder::Processor:
      return pathModelProcessorTexture(m, t, name, volume, path, kEumPathMax);
  }
  return false;
}

// Requests up to 20 textures of the holder's model; whether the model names any.
bool eumLoadTextures(EquipUnitModel* holder, EumFolder folder, int32_t modelId, int32_t textureId, bool skipFace) {
  // The result tells whether the model names textures at all, not whether they loaded: it is true
  // even if each name was skipped or refused.
  const RpgServices& s = rpgServices();
  eumReleaseTextures(holder->textures, kEquipUnitTextureMax);
  const int32_t count = s.textureCount(holder->model);
  const int32_t n = std::min(count, kEquipUnitTextureMax);
  for (int32_t i = 0; i < n; ++i) {
    char name[kEquipUnitNameSize];
    if (!s.textureFileName(holder->model, i, name, sizeof name)) continue;
    // A body's face texture is left out because the face record brings its own textures, bound in
    // states 6 and 7 of equipUnitBodyUpdate.
    if (skipFace && advIsmIsFaceTexture(name)) continue;
    // The name comes out of the model file and becomes part of a path, so it is checked before
    // use. A refused name costs only that one texture.
    if (!rpgIsSafeTextureName(name)) {
      QV_LOG_WARN("unit preview: texture name \"%s\" of model %d refused", name, modelId);
      continue;
    }
    int32_t volume = 0;
    char path[kEumPathMax];
    if (eumTexturePath(folder, modelId, textureId, name, &volume, path))
      holder->textures[i] = advServices().textureLoad(volume, path, kEumPriority);
  }
  return count > 0;
}

bool eumModelPending(const EquipUnitModel* h) { return h->request != nullptr; }

bool eumBodyMotionsPending(const EquipUnitBody* body) {
  for (const EquipUnitMotionEntry& e : body->motions) {
    if (e.request != nullptr) return true;
  }
  return false;
}

// Pushes the body's scale, motion and transform to the model. The ready state calls it on each
// update, so a change to body->scale, pan results or h.motion needs no further call to show. A
// motion of -1 leaves the model's motion alone.
void eumBodyApply(EquipUnitBody* body) {
  EquipUnitModel& h = body->holder;
  if (h.model == nullptr) return;
  const RpgServices& s = rpgServices();
  for (int32_t k = 0; k < 3; ++k) h.transform.scale[k] = body->baseScale[k] * body->scale;
  if (h.motion >= 0) s.playMotion(h.model, h.motion, h.motionSpeed, kEumBlend);
  // The half-height shift is made on a copy. With a y scale of 2 the model is placed 1.0 above the
  // stored position; written back to h.transform, that would lift the body by another 1.0 on every
  // update.
  AdvIsmTransform t = h.transform;
  t.offset[0] = 0.0f;
  t.offset[1] = -0.5f;
  t.offset[2] = 0.0f;
  t.position[1] += t.scale[1] * 0.5f;
  s.setTransform(h.model, &t);
}

// The ranges are inclusive: 125 and 215 give 1, 245 gives 2. For 0 eumBodyFinish does not touch
// the model's render state.
uint32_t eumRenderStateWord(int32_t modelId) {
  if ((modelId >= 121 && modelId <= 130) || (modelId >= 211 && modelId <= 220)) return 1;
  if (modelId >= 241 && modelId <= 250) return 2;
  return 0;
}

// Finishes a loaded body: textures, the adjust node, bounds, culling and the standing motion.
void eumBodyFinish(EquipUnitBody* body) {
  const RpgServices& s = rpgServices();
  EquipUnitModel& h = body->holder;
  eumBindTextures(&h);
  // The node's scale becomes the body's base scale and its rotation is kept in the holder. Its
  // position is not copied: equipUnitBodyRebuild derives the position from centre, offset and pan.
  AdvIsmTransform adjust;
  s.nodeTransform(h.model, "adjust", &adjust);
  s.setTransform(h.model, &adjust);
  body->scale = 1.0f;
  for (int32_t k = 0; k < 3; ++k) {
    body->offset[k] = 0.0f;
    body->baseScale[k] = adjust.scale[k];
    h.transform.rotation[k] = adjust.rotation[k];
  }
  body->centre[1] = 0.0f;
  // Must come before the measuring, which multiplies the bounds by the transform's scale that this
  // call writes.
  equipUnitBodyRebuild(body);
  equipUnitBodyMeasure(body, false);
  float pos[3];
  float axis[3];
  // A node named "cullFaceOff" in the model switches culling off. Only its presence counts; pos
  // and axis are filled because the call demands them.
  s.setCullFace(h.model, !s.nodeLocal(h.model, "cullFaceOff", pos, axis));
  s.setMotionMode(h.model, 0);
  s.playMotion(h.model, 9, 0.0f, kEumBlend);
  h.motion = 9;
  h.motionSpeed = 1.0f;
  s.setShadowPower(h.model, 0.0f);
  const uint32_t word = eumRenderStateWord(body->modelId);
  if (word != 0) s.setRenderStateWord(h.model, word);
  eumBodyApply(body);
  // Set after the apply, so this update still ends with the zero colour from state 8. The ones
  // reach the model with the first update in the ready state.
  for (float& c : h.transform.color) c = 1.0f;
}

bool eumBodyStartLoad(EquipUnitBody* body) {
  int32_t volume = 0;
  char path[kEumPathMax];
  if (body->modelId <= 0 || !pathModelCharaIsm2(static_cast<uint32_t>(body->modelId), 2, &volume, path, kEumPathMax))
    return false;
  // Travels as parameter 0 of the read and comes back in eumModelLoaded as the number of motion
  // entries to create. A motionParam of 0 or less selects the default.
  const int32_t motions = body->motionParam > 0 ? body->motionParam : kEquipUnitModelMotionSlots;
  return eumRequest(&body->holder, &body->holder.request, volume, path, eumModelLoaded, motions,
                    kEumBodyAttachSlots);
}

void eumFaceRequestTextures(EquipUnitFace* f) {
  const RpgServices& s = rpgServices();
  const int32_t n = std::min(s.faceTextureCount(f->face), kEquipUnitFaceTextureMax);
  for (int32_t i = 0; i < n; ++i) {
    const char* name = s.faceTextureName(f->face, i);
    if (!rpgIsSafeTextureName(name)) continue;
    int32_t volume = 0;
    char path[kEumPathMax];
    if (pathModelCharaTexture(f->modelId, static_cast<uint32_t>(f->textureId), name, &volume, path, kEumPathMax))
      f->textures[i] = advServices().textureLoad(volume, path, kEumPriority);
  }
}

// Also true for a face that was never requested, so a body without one passes state 3 at once.
bool eumFaceIdle(const EquipUnitFace* f) {
  return f->request == nullptr && eumTexturesReady(f->textures, kEquipUnitFaceTextureMax);
}

// ---- Gear helpers ----

bool eumSlotStartLoad(EquipUnitGearSlot* slot) {
  // Equipment slot 0 is a weapon, 4 an accessory, 6 to 10 a processor; another value has no path.
  // The bone name is part of the file lookup, so a slot that eumGearBind has not named cannot
  // load. False makes the slot settle without a model.
  int32_t volume = 0;
  char path[kEumPathMax];
  const auto id = static_cast<uint32_t>(slot->modelId);
  bool ok = false;
  if (slot->equipSlot == 0)
    ok = pathModelWeaponIsm2(id, slot->bone, &volume, path, kEumPathMax);
  else if (slot->equipSlot == 4)
    ok = pathModelAccessoryIsm2(id, slot->bone, &volume, path, kEumPathMax);
  else if (slot->equipSlot >= 6 && slot->equipSlot <= 10)
    ok = pathModelProcessorIsm2(id, slot->bone, &volume, path, kEumPathMax);
  if (!ok || slot->bone[0] == '\0') return false;
  return eumRequest(&slot->holder, &slot->holder.request, volume, path, eumModelLoaded, kEquipUnitModelMotionSlots,
                    kEumSlotAttachSlots);
}

EumFolder eumSlotFolder(const EquipUnitGearSlot* slot) {
  if (slot->equipSlot == 0) return EumFolder::Weapon;
  if (slot->equipSlot == 4) return EumFolder::Accessory;
  return EumFolder::Processor;
}

// Entry numbers are i + 1, as bound in eumBankLoaded. Each is unbound before its block is freed,
// since the model was given pointers into that block. The final clear also drops the model
// pointer.
void eumBankRelease(EquipUnitMotionBank* bank) {
  eumCancel(&bank->request, bank);
  const RpgServices& s = rpgServices();
  for (int32_t i = 0; i < bank->count; ++i) {
    if (bank->model != nullptr) s.unbindMotion(bank->model, i + 1);
    eumFree(bank->motions[i].block);
  }
  std::memset(bank, 0, sizeof *bank);
}

// The order matters: the detach needs both models, and the motion bank must be unbound before the
// holder lets go of the slot's model. The ids and bone names survive, so the next eumGearBind can
// load the same item again.
void eumSlotRelease(EquipUnitGearSlot* slot, IsmObject* bodyModel, bool detach) {
  if (detach && bodyModel != nullptr && slot->holder.model != nullptr)
    rpgServices().detach(bodyModel, slot->holder.model);
  eumBankRelease(&slot->motionBank);
  equipUnitModelRelease(&slot->holder);
  slot->state = kEquipUnitSlotIdle;
}

void eumSlotClear(EquipUnitGearSlot* slot) {
  std::memset(slot, 0, sizeof *slot);
  equipUnitModelInit(&slot->holder);
  for (float& v : slot->baseScale) v = 1.0f;
}

// Takes at most one step per call: 1 drops an old model, 2 queues the read, 3 waits for it and
// asks for weapon motions, 4 requests textures, 5 waits for those and prepares the model. A failed
// load jumps to ready with a null model.
void eumSlotUpdate(EquipUnitGear* gear, EquipUnitGearSlot* slot) {
  const RpgServices& s = rpgServices();
  EquipUnitModel& h = slot->holder;
  switch (slot->state) {
    case 1:
      if (eumModelPending(&h)) break;
      if (h.model != nullptr) equipUnitModelRelease(&h);
      slot->state = 2;
      break;
    case 2:
      slot->state = 3;
      if (h.model == nullptr && !eumSlotStartLoad(slot)) slot->state = kEquipUnitSlotReady;
      break;
    case 3:
      if (eumModelPending(&h)) break;
      if (h.model == nullptr) {
        // Nothing to attach: the slot settles so the gear does not wait on it.
        slot->state = kEquipUnitSlotReady;
        break;
      }
      if (slot->motionBone[0] != '\0') {
        int32_t volume = 0;
        char path[kEumPathMax];
        // Must be set before the request, because eumBankLoaded binds the motions to this model.
        // The request's result is not checked: without a bank the weapon is still shown, only with
        // no motions of its own.
        slot->motionBank.model = h.model;
        if (pathModelWeaponCl3(static_cast<uint32_t>(slot->modelId), slot->motionBone, &volume, path, kEumPathMax))
          eumRequest(&slot->motionBank, &slot->motionBank.request, volume, path, eumBankLoaded);
      }
      slot->state = 4;
      break;
    case 4:
      if (h.model != nullptr)
        slot->hasTextureNames = eumLoadTextures(&h, eumSlotFolder(slot), slot->modelId, slot->textureId, false) ? 1 : 0;
      slot->state = 5;
      break;
    case 5:
      if (!equipUnitModelIsReady(&h) || slot->motionBank.request != nullptr) break;
      eumBindTextures(&h);
      s.setShadowPower(h.model, 0.0f);
      advIsmTransformInit(&h.transform);
      for (int32_t k = 0; k < 3; ++k) slot->baseScale[k] = h.transform.scale[k];
      equipUnitModelApplyTransform(&h);
      slot->state = kEquipUnitSlotReady;
      break;
    default:
      break;
  }
  (void)gear;
}

// Lets a weapon follow the body: an event in the body's current motion, asked for by hand, selects
// the weapon motion with the same key. With no event the current weapon motion is simply driven
// on.
void eumSlotMotionEvent(const EquipUnitGear* gear, EquipUnitGearSlot* slot) {
  IsmObject* model = slot->holder.model;
  if (gear->bodyModel == nullptr || slot->motionBone[0] == '\0' || model == nullptr) return;
  const RpgServices& s = rpgServices();
  int32_t key = 0;
  float speed = 0.0f;
  if (s.motionEvent(gear->bodyModel, slot->right != 0 ? 1 : 0, &key, &speed)) {
    for (int32_t k = 0; k < slot->motionBank.count; ++k) {
      // With keys {3, 7} an event of key 7 matches k = 1 and plays entry 2. An event whose key is
      // not in the bank plays nothing in this update.
      if (slot->motionBank.keys[k] != key) continue;
      s.setMotionMode(model, 2);
      s.playMotion(model, k + 1, 0.0f, kEumBlend);
      slot->holder.motion = k + 1;
      slot->holder.motionSpeed = speed;
      return;
    }
    return;
  }
  if (slot->holder.motion >= 0) s.playMotion(model, slot->holder.motion, slot->holder.motionSpeed, kEumBlend);
}

bool eumSlotIdleOrReady(const EquipUnitGearSlot& slot) {
  return slot.state == kEquipUnitSlotIdle || slot.state == kEquipUnitSlotReady;
}

void eumGearBind(EquipUnitGear* gear) {
  const RpgServices& s = rpgServices();
  for (int32_t w = 0; w < 2; ++w) {
    EquipUnitGearSlot& slot = gear->slots[kEumWeaponSlots[w]];
    eumCopyName(slot.bone, w == 0 ? "R_weapon" : "L_weapon");
    eumCopyName(slot.motionBone, w == 0 ? "R_Motion" : "L_Motion");
    slot.right = w == 0 ? 1 : 0;
    slot.equipSlot = 0;
  }
  // The two forms use different slots: a transformed unit wears processors on gear slots 4 and up,
  // any other wears accessories on slots 2 and 3.
  if (gear->transformed != 0) {
    for (int32_t i = 0; i < kEquipUnitBoneSlotCount; ++i) {
      EquipUnitGearSlot& slot = gear->slots[kEumFirstBoneSlot + i];
      eumCopyName(slot.bone, kEumBoneSlots[i].bone);
      slot.equipSlot = kEumBoneSlots[i].equipSlot;
    }
  } else {
    eumCopyName(gear->slots[2].bone, "head");
    eumCopyName(gear->slots[3].bone, "EQUIP_06");
    gear->slots[2].equipSlot = 4;
    gear->slots[3].equipSlot = 4;
  }
  for (EquipUnitGearSlot& slot : gear->slots) {
    // Ready slots are passed over, so binding again keeps models that are already loaded. Only an
    // idle slot with a model id starts.
    if (slot.state != kEquipUnitSlotIdle || slot.modelId == 0) continue;
    float pos[3];
    float axis[3];
    // A slot whose bone the body lacks stays idle and does not hold up the gear. With no body
    // model yet there is nothing to check against, so loading starts regardless.
    if (gear->bodyModel == nullptr || (slot.bone[0] != '\0' && s.nodeLocal(gear->bodyModel, slot.bone, pos, axis)))
      slot.state = 1;
  }
}

void eumGearAttach(EquipUnitGear* gear) {
  const RpgServices& s = rpgServices();
  char code[8] = "";
  const bool hasCode = gear->bodyModelId >= 0 &&
                       dbFormatModelCode(static_cast<uint32_t>(gear->bodyModelId), code, sizeof code);
  int32_t attached = 0;
  for (EquipUnitGearSlot& slot : gear->slots) {
    IsmObject* model = slot.holder.model;
    if (model == nullptr || gear->bodyModel == nullptr) continue;
    // Detaching first lets this run again after one slot changed, without attaching the unchanged
    // models a second time.
    s.detach(gear->bodyModel, model);
    if (s.attach(gear->bodyModel, slot.bone, model, hasCode ? code : nullptr)) ++attached;
    s.setAttachFlags(model, slot.bone, 1, true);
  }
  if (gear->bodyModel != nullptr)
    QV_LOG_INFO("unit preview: body model %d wears %d attachments", gear->bodyModelId, attached);
  // Comes last because it sets the hidden flag on the weapon attachments made just above.
  equipUnitApplyWeaponSwitch(gear->bodyModel);
}

// The item in an equipment slot; null for an empty slot (which reads as the empty item, id 0).
const stItem* eumUnitItem(const stChara* unit, int32_t equipSlot) {
  const stItem* item = unit != nullptr ? dbCharaGetEquipItem(unit, equipSlot) : nullptr;
  return item != nullptr && dbItemGetId(item) != 0 ? item : nullptr;
}

// The first of the per-character pairs 0..7 with both ids.
void eumItemCharaIds(const stItem* item, int32_t* model, int32_t* texture) {
  *model = 0;
  *texture = 0;
  // Half-filled pairs are passed over: (50, 0) followed by (51, 2) gives 51 and 2. With no full
  // pair both results stay 0, which replaces whatever ids the caller had put there.
  for (int32_t c = 0; c < 8; ++c) {
    const int32_t m = dbItemGetCharaModelId(item, c);
    const int32_t t = dbItemGetCharaTextureId(item, c);
    if (m != 0 && t != 0) {
      *model = m;
      *texture = t;
      return;
    }
  }
}

}  // namespace

// ---- Tables ----

const char* equipUnitBoneName(int32_t index) {
  return index >= 0 && index < kEquipUnitBoneSlotCount ? kEumBoneSlots[index].bone : "";
}

int32_t equipUnitBoneEquipSlot(int32_t index) {
  return index >= 0 && index < kEquipUnitBoneSlotCount ? kEumBoneSlots[index].equipSlot : 11;
}

// The ranges are inclusive and have gaps: 95 gives 2, 318 gives 1, while 25 and 305 fall through
// to 0.
int32_t equipUnitFacePattern(int32_t id) {
  auto in = [id](int32_t a, int32_t b) { return id >= a && id <= b; };
  if (in(1, 20) || in(31, 90) || in(101, 110) || in(121, 170) || in(241, 304) || in(307, 316) || id == 318) return 1;
  if (in(91, 100) || in(111, 120) || in(171, 180) || in(201, 230)) return 2;
  return 0;
}

// Folds 284 motion indices onto 184 entries: 0 to 183 map to themselves, 184 to 283 map to 1 to
// 100. Index 184 therefore shares entry 1 with index 1.
int32_t equipUnitMotionEntry(int32_t index) {
  if (index < 0 || index > 283) return -1;
  return index >= 184 ? index - 183 : index;
}

// ---- Holder ----

void equipUnitModelInit(EquipUnitModel* h) {
  // Overwrites all pointers without releasing them, so it is meant for a new or already released
  // record. -1 stands for no texture index and no motion.
  if (h == nullptr) return;
  std::memset(h, 0, sizeof *h);
  advIsmTransformInit(&h->transform);
  h->faceTexture = -1;
  h->bodyTexture = -1;
  h->motion = -1;
  h->motionSpeed = 1.0f;
}

// The read is cancelled first so that no completion can fill the holder afterwards. The file is
// freed only through the pointer that release returns; h->data is merely forgotten, as another
// user of the object may still need it. Transform and motion choice are kept.
void equipUnitModelRelease(EquipUnitModel* h) {
  if (h == nullptr) return;
  eumCancel(&h->request, h);
  const RpgServices& s = rpgServices();
  if (h->model != nullptr) {
    s.detachAll(h->model);
    for (int32_t i = 0; i < h->motionCount; ++i) s.unbindMotion(h->model, i);
    void* data = s.release(h->model);
    // The layer hands the file back when the object was its last user.
    if (data != nullptr) eumFree(data);
  }
  h->model = nullptr;
  h->data = nullptr;
  eumReleaseTextures(h->textures, kEquipUnitTextureMax);
}

void equipUnitModelHoldMotion(EquipUnitModel* h) {
  if (h != nullptr && h->model != nullptr) rpgServices().rewindMotion(h->model, 0.0f);
}

void equipUnitModelApplyTransform(EquipUnitModel* h) {
  if (h != nullptr && h->model != nullptr) rpgServices().setTransform(h->model, &h->transform);
}

// Ready means nothing is pending, not that a model exists: it is also true after a failed load, so
// callers that need the model test it separately.
bool equipUnitModelIsReady(const EquipUnitModel* h) {
  return h != nullptr && h->request == nullptr && eumTexturesReady(h->textures, kEquipUnitTextureMax);
}

// ---- Body ----

void equipUnitBodyInit(EquipUnitBody* body) {
  if (body == nullptr) return;
  std::memset(body, 0, sizeof *body);
  equipUnitModelInit(&body->holder);
  for (int32_t k = 0; k < 3; ++k) body->baseScale[k] = 1.0f;
  body->scale = 1.0f;
}

// Has to run while the holder's model still exists, because each bound entry is unbound from it.
// Unbinding precedes freeing, and the loop index is the entry number the motion was bound under.
void equipUnitBodyReleaseMotions(EquipUnitBody* body) {
  if (body == nullptr) return;
  const RpgServices& s = rpgServices();
  for (int32_t i = 0; i < kEquipUnitMotionEntries; ++i) {
    EquipUnitMotionEntry& e = body->motions[i];
    eumCancel(&e.request, &e);
    if (e.bound != 0 && e.model != nullptr) s.unbindMotion(e.model, i);
    eumFree(e.motion);
    eumFree(e.scope);
    std::memset(&e, 0, sizeof e);
  }
}

void equipUnitBodyReleaseFace(EquipUnitBody* body) {
  if (body == nullptr) return;
  EquipUnitFace& f = body->face;
  const RpgServices& s = rpgServices();
  eumCancel(&f.request, &f);
  if (f.face != nullptr) {
    IsmObject* model = body->holder.model;
    // The model must stop using the face before it is released, but only if it is wearing this
    // one.
    if (model != nullptr && s.getFace(model) == f.face) s.setFace(model, nullptr, 0);
    s.faceRelease(f.face);
  }
  eumFree(f.data);
  eumReleaseTextures(f.textures, kEquipUnitFaceTextureMax);
  std::memset(&f, 0, sizeof f);
}

// Motions and face go before the holder because both still reach into its model.
void equipUnitBodyRelease(EquipUnitBody* body) {
  if (body == nullptr) return;
  equipUnitBodyReleaseMotions(body);
  equipUnitBodyReleaseFace(body);
  equipUnitModelRelease(&body->holder);
  body->state = kEquipUnitBodyIdle;
}

// Drops the old body at once; the new one is loaded by later calls of equipUnitBodyUpdate. A gear
// still holding the old model's pointer needs the new one through equipUnitGearSetBody.
void equipUnitBodySetIds(EquipUnitBody* body, int32_t modelId, int32_t textureId, int32_t charaId) {
  if (body == nullptr) return;
  equipUnitBodyReleaseMotions(body);
  equipUnitBodyReleaseFace(body);
  equipUnitModelRelease(&body->holder);
  body->modelId = modelId;
  body->textureId = textureId;
  body->charaId = charaId;
  body->delay = 0;
  body->state = kEquipUnitBodyRelease;
}

int32_t equipUnitBodySetItem(EquipUnitBody* body, const stItem* item, bool perChara) {
  if (body == nullptr || item == nullptr) return -1;
  int32_t model = dbItemGetModelId(item);
  int32_t texture = dbItemGetTextureId(item);
  if (perChara) eumItemCharaIds(item, &model, &texture);
  // The same ids return 0 without a reload, so setting the same item repeatedly does not make the
  // body disappear and come back.
  if (model == body->modelId && texture == body->textureId) return 0;
  equipUnitBodySetIds(body, model, texture, dbItemGetId(item));
  return 1;
}

int32_t equipUnitBodyLoadMotion(EquipUnitBody* body, int32_t index) {
  const int32_t entry = equipUnitMotionEntry(index);
  if (body == nullptr || entry < 0 || body->holder.model == nullptr) return -1;
  EquipUnitMotionEntry& e = body->motions[entry];
  // An entry that is loading or bound is not read again. Since indices can share an entry, asking
  // for 184 while 1 is bound returns entry 1 with motion 1 still in it, until
  // equipUnitBodyReleaseMotions clears it.
  if (e.request != nullptr || e.bound != 0) return entry;
  int32_t volume = 0;
  char path[kEumPathMax];
  // The file is chosen by the original index, not by the folded entry, so 1 and 184 are looked up
  // separately.
  if (!pathModelCharaMotionCl3(static_cast<uint32_t>(body->modelId), static_cast<uint32_t>(dbGetMotionFileNo(index)),
                               &volume, path, kEumPathMax))
    return -1;
  e.model = body->holder.model;
  return eumRequest(&e, &e.request, volume, path, eumMotionLoaded, entry) ? entry : -1;
}

// Handles one state per call. States 1 to 3 replace the model, 4 and 5 bring its textures, 6 and 7
// the optional face, 8 and 9 start it up. It returns 1 only in the done state, so 0 says nothing
// about readiness; equipUnitBodyIsBusy answers that.
int32_t equipUnitBodyUpdate(EquipUnitBody* body) {
  if (body == nullptr) return 0;
  const RpgServices& s = rpgServices();
  EquipUnitModel& h = body->holder;
  switch (body->state) {
    case 1:
      if (eumBodyMotionsPending(body) || eumModelPending(&h)) break;
      if (h.model != nullptr) equipUnitModelRelease(&h);
      // The counter reaches 5 on the fifth call with nothing pending, so the new read is queued on
      // the sixth at the earliest.
      if (++body->delay >= kEumReleaseDelay) {
        body->delay = 0;
        body->state = 2;
      }
      break;
    case 2:
      if (h.model == nullptr && !eumBodyStartLoad(body)) {
        body->state = kEquipUnitBodyIdle;
        break;
      }
      body->state = 3;
      break;
    case 3:
      if (!equipUnitModelIsReady(&h) || !eumFaceIdle(&body->face)) break;
      if (h.model == nullptr) {
        // A body that did not load shows nothing; its owner must not wait on it.
        QV_LOG_WARN("unit preview: body model %d is not shown", body->modelId);
        body->state = kEquipUnitBodyIdle;
        break;
      }
      // These are the two entries that state 8 and eumBodyFinish play. The results are ignored: a
      // missing motion does not keep the body from being shown.
      equipUnitBodyLoadMotion(body, 1);
      equipUnitBodyLoadMotion(body, 9);
      body->state = 4;
      break;
    case 4:
      body->hasTextureNames = eumLoadTextures(&h, EumFolder::Chara, body->modelId, body->textureId, true) ? 1 : 0;
      body->state = 5;
      break;
    case 5: {
      if (!equipUnitModelIsReady(&h) || eumBodyMotionsPending(body)) break;
      h.faceTexture = -1;
      h.bodyTexture = -1;
      const int32_t n = std::min(s.textureCount(h.model), kEquipUnitTextureMax);
      for (int32_t i = 0; i < n; ++i) {
        char name[kEquipUnitNameSize];
        if (!s.textureFileName(h.model, i, name, sizeof name)) continue;
        // The first match wins for both indices. Face names were skipped when textures were
        // requested, so the index is taken from the model's names, not from the loaded textures.
        if (h.faceTexture < 0 && advIsmIsFaceTexture(name)) h.faceTexture = i;
        if (h.bodyTexture < 0 && eumStartsWith(name, "body_c")) h.bodyTexture = i;
      }
      // The face is optional, so state 8 is the default and only a read that was really queued
      // changes it to 6.
      body->state = 8;
      int32_t volume = 0;
      char path[kEumPathMax];
      if (h.faceTexture >= 0 &&
          pathModelCharaFaceAnm(static_cast<uint32_t>(body->modelId), &volume, path, kEumPathMax)) {
        body->face.modelId = body->modelId;
        body->face.textureId = body->textureId;
        if (eumRequest(&body->face, &body->face.request, volume, path, eumFaceLoaded)) body->state = 6;
      }
      break;
    }
    case 6:
      if (!eumFaceIdle(&body->face)) break;
      if (body->face.face != nullptr) {
        eumFaceRequestTextures(&body->face);
        body->state = 7;
      } else {
        body->state = 8;
      }
      break;
    case 7:
      if (!eumFaceIdle(&body->face)) break;
      for (int32_t i = 0; i < kEquipUnitFaceTextureMax; ++i) {
        if (eumTextureDrawable(body->face.textures[i])) s.faceSetTexture(body->face.face, i, body->face.textures[i]);
      }
      s.setFace(h.model, body->face.face, h.faceTexture);
      s.setFacePattern(h.model, equipUnitFacePattern(body->modelId));
      body->state = 8;
      break;
    case 8:
      if (!equipUnitModelIsReady(&h)) break;
      s.setMotionMode(h.model, 0);
      s.playMotion(h.model, 1, 0.0f, kEumBlend);
      // The body is set up with all colour components at zero; eumBodyFinish raises them once
      // scale, bounds and standing motion are in place.
      for (float& c : h.transform.color) c = 0.0f;
      eumBodyApply(body);
      body->state = 9;
      break;
    case 9:
      eumBodyFinish(body);
      body->state = kEquipUnitBodyReady;
      break;
    case kEquipUnitBodyReady:
      eumBodyApply(body);
      break;
    case kEquipUnitBodyDone:
      return 1;
    default:
      break;
  }
  return 0;
}

// If the bounds cannot be had, the previous ones stay. They are scaled by the current transform: a
// height of 0 to 1.5 at a y scale of 2 is stored as 0 to 3, so call this again after a scale
// change.
void equipUnitBodyMeasure(EquipUnitBody* body, bool alternate) {
  if (body == nullptr) return;
  float mn[3] = {0, 0, 0};
  float mx[3] = {0, 0, 0};
  const RpgServices& s = rpgServices();
  const auto measure = alternate ? s.altBounds : s.bounds;
  if (measure == nullptr || !measure(body->holder.model, mn, mx)) return;
  for (int32_t k = 0; k < 3; ++k) {
    body->boundsMin[k] = mn[k] * body->holder.transform.scale[k];
    body->boundsMax[k] = mx[k] * body->holder.transform.scale[k];
  }
}

// Computes the position afresh from its parts, so repeated calls do not drift: centre 0, offset
// 0.1 and pan 0.3 give 0.4 each time. Depth comes from the offset alone. The model itself is not
// touched until the transform is applied.
void equipUnitBodyRebuild(EquipUnitBody* body) {
  if (body == nullptr) return;
  AdvIsmTransform& t = body->holder.transform;
  t.position[0] = body->centre[0] + body->offset[0] + body->pan[0];
  t.position[1] = body->centre[1] + body->offset[1] + body->pan[1];
  t.position[2] = body->offset[2];
  for (int32_t k = 0; k < 3; ++k) t.scale[k] = body->baseScale[k] * body->scale;
}

bool equipUnitBodyIsBusy(const EquipUnitBody* body) {
  return body != nullptr && body->state != kEquipUnitBodyIdle && body->state != kEquipUnitBodyReady;
}

void equipUnitApplyWeaponSwitch(IsmObject* bodyModel) {
  if (bodyModel == nullptr) return;
  const RpgServices& s = rpgServices();
  bool on = false;
  // A motion without a weapon switch leaves the weapons as they are. Otherwise the hidden flag is
  // the inverse of the switch, for both hands alike.
  if (!s.motionSwitch(bodyModel, &on)) return;
  for (const char* bone : {"R_weapon", "L_weapon"}) s.setAttachFlags(bodyModel, bone, kIsmAttachHidden, !on);
}

// ---- Gear ----

void equipUnitGearInit(EquipUnitGear* gear) {
  if (gear == nullptr) return;
  std::memset(gear, 0, sizeof *gear);
  for (EquipUnitGearSlot& slot : gear->slots) eumSlotClear(&slot);
}

void equipUnitGearReleaseHead(EquipUnitGear* gear, IsmObject* bodyModel) {
  if (gear == nullptr) return;
  for (int32_t i : kEumHeadSlots) {
    eumSlotRelease(&gear->slots[i], bodyModel, true);
    // Clearing the ids keeps the next eumGearBind from loading the same item again.
    gear->slots[i].modelId = 0;
    gear->slots[i].textureId = 0;
  }
}

void equipUnitGearReleaseBones(EquipUnitGear* gear, IsmObject* bodyModel) {
  if (gear == nullptr) return;
  for (int32_t i = kEumFirstBoneSlot; i < kEquipUnitGearSlotCount; ++i) {
    eumSlotRelease(&gear->slots[i], bodyModel, true);
    gear->slots[i].modelId = 0;
    gear->slots[i].textureId = 0;
  }
}

void equipUnitGearRelease(EquipUnitGear* gear) {
  if (gear == nullptr) return;
  // Passes no body, so nothing is detached from it here, and the ids stay in the slots.
  for (EquipUnitGearSlot& slot : gear->slots) eumSlotRelease(&slot, nullptr, false);
}

void equipUnitGearSetSlotIds(EquipUnitGear* gear, int32_t i, int32_t modelId, int32_t textureId) {
  if (gear == nullptr || i < 0 || i >= kEquipUnitGearSlotCount) return;
  EquipUnitGearSlot& slot = gear->slots[i];
  // Unchanged ids keep the loaded model. Otherwise the slot becomes idle, but it loads only after
  // the gear enters its bind state, which the callers set.
  if (slot.modelId == modelId && slot.textureId == textureId) return;
  eumSlotRelease(&slot, gear->bodyModel, true);
  slot.modelId = modelId;
  slot.textureId = textureId;
}

bool equipUnitGearSetWeapon(EquipUnitGear* gear, const stItem* item) {
  if (gear == nullptr || item == nullptr) return false;
  // Both hands get the same ids; the bone name given by eumGearBind decides which file each one
  // reads.
  for (int32_t i : kEumWeaponSlots) equipUnitGearSetSlotIds(gear, i, dbItemGetModelId(item), dbItemGetTextureId(item));
  gear->state = kEquipUnitGearBind;
  return true;
}

bool equipUnitGearSetUnitWeapon(EquipUnitGear* gear, const stChara* unit) {
  const stItem* item = eumUnitItem(unit, 0);
  if (gear == nullptr || item == nullptr) return false;
  int32_t model = dbItemGetModelId(item);
  int32_t texture = dbItemGetTextureId(item);
  if (gear->transformed != 0) dbCharaGetItemModel(unit, item, &model, &texture);
  for (int32_t i : kEumWeaponSlots) equipUnitGearSetSlotIds(gear, i, model, texture);
  gear->state = kEquipUnitGearBind;
  return true;
}

bool equipUnitGearSetHead(EquipUnitGear* gear, const stItem* item) {
  if (gear == nullptr || item == nullptr) return false;
  for (int32_t i : kEumHeadSlots) equipUnitGearSetSlotIds(gear, i, dbItemGetModelId(item), dbItemGetTextureId(item));
  gear->state = kEquipUnitGearBind;
  return true;
}

bool equipUnitGearSetUnitHead(EquipUnitGear* gear, const stChara* unit) {
  return equipUnitGearSetHead(gear, eumUnitItem(unit, 4));
}

bool equipUnitGearSetItem(EquipUnitGear* gear, const stItem* item) {
  if (gear == nullptr || item == nullptr) return false;
  int32_t model = 0;
  int32_t texture = 0;
  // An item with no complete pair gives 0 and 0, which empties the matching slots.
  eumItemCharaIds(item, &model, &texture);
  const auto kind = static_cast<int32_t>(dbItemGetSlotKind(item));
  for (int32_t i = 0; i < kEquipUnitBoneSlotCount; ++i) {
    if (kEumBoneSlots[i].equipSlot == kind) equipUnitGearSetSlotIds(gear, kEumFirstBoneSlot + i, model, texture);
  }
  gear->state = kEquipUnitGearBind;
  return true;
}

bool equipUnitGearSetUnitBones(EquipUnitGear* gear, const stChara* unit) {
  if (gear == nullptr || unit == nullptr) return false;
  for (int32_t i = 0; i < kEquipUnitBoneSlotCount; ++i) {
    const stItem* item = eumUnitItem(unit, kEumBoneSlots[i].equipSlot);
    // An empty equipment slot leaves its bones wearing what they had; equipUnitGearReleaseBones is
    // the call that strips them.
    if (item == nullptr) continue;
    int32_t model = 0;
    int32_t texture = 0;
    dbCharaGetItemModel(unit, item, &model, &texture);
    equipUnitGearSetSlotIds(gear, kEumFirstBoneSlot + i, model, texture);
  }
  gear->state = kEquipUnitGearBind;
  return true;
}

// The gear only borrows the model and does not detach from the former one. A null model is stored
// without a bind; a non-null one makes the gear attach its slots again.
void equipUnitGearSetBody(EquipUnitGear* gear, IsmObject* bodyModel, int32_t bodyModelId) {
  if (gear == nullptr) return;
  gear->bodyModel = bodyModel;
  gear->bodyModelId = bodyModelId;
  if (bodyModel != nullptr) gear->state = kEquipUnitGearBind;
}

int32_t equipUnitGearUpdate(EquipUnitGear* gear) {
  if (gear == nullptr) return 0;
  switch (gear->state) {
    case kEquipUnitGearBind:
      eumGearBind(gear);
      gear->state = kEquipUnitGearWait;
      break;
    case kEquipUnitGearWait: {
      bool idle = true;
      // Tested before the slots are stepped below, so a slot that becomes ready in this call is
      // attached in the next one. Idle slots count as settled, otherwise an empty hand would block
      // the rest.
      for (const EquipUnitGearSlot& slot : gear->slots) idle = idle && eumSlotIdleOrReady(slot);
      if (!idle) break;
      eumGearAttach(gear);
      gear->state = kEquipUnitGearAttached;
      break;
    }
    case kEquipUnitGearRelease:
      for (EquipUnitGearSlot& slot : gear->slots) eumSlotRelease(&slot, gear->bodyModel, true);
      return 1;
    default:
      break;
  }
  for (EquipUnitGearSlot& slot : gear->slots) {
    eumSlotUpdate(gear, &slot);
    eumSlotMotionEvent(gear, &slot);
  }
  return 0;
}

bool equipUnitGearIsBusy(const EquipUnitGear* gear) {
  if (gear == nullptr) return false;
  for (const EquipUnitGearSlot& slot : gear->slots) {
    if (!eumSlotIdleOrReady(slot)) return true;
  }
  // Also busy in the bind and wait states, even with all slots settled, because the attaching is
  // still to come.
  return gear->state == kEquipUnitGearBind || gear->state == kEquipUnitGearWait;
}
