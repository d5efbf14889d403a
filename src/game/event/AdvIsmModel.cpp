// Model holders: requests for a model file, its textures, motions, face animation and attachments,
// and their release.

#include "game/event/AdvIsmModel.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "anim2d/face/FaceAnime.h"
#include "base/Log.h"
#include "database/paths/DbPaths.h"
#include "game/event/AdvServices.h"
#include "game/event/AdvUtil.h"
#include "graphics/sprite/SpriteParam.h"
#include "middleware/cl3/Cl3.h"
#include "middleware/fileload/FileLoadManager.h"
#include "middleware/sound/MmClip.h"
#include "model/runtime/Ism2RuntimeDB.h"

namespace {

constexpr int32_t kAdvIsmPathSize = 256;
constexpr int32_t kAdvIsmNameSize = 64;
constexpr int32_t kAdvIsmTexturePriority = 2;
constexpr int32_t kAdvIsmAttachArchive = 14;
constexpr int32_t kAdvIsmFaceRest = 5;

// An empty slot counts as settled, so a model with fewer textures than the array has slots does
// not block the wait.
bool advIsmTextureSettled(const TextureRecord* t) {
  return t == nullptr || advServices().textureReady(t) != kTexReadyLoading;
}

// Copies a member of the container into a named resource block; null for an empty or missing one.
void* advIsmCopyMember(const Cl3Image& image, uint32_t index, const char* name, size_t* size) {
  *size = cl3GetFileSize(image, index);
  const uint8_t* src = cl3GetFileData(image, index);
  if (*size == 0 || src == nullptr) return nullptr;
  // A copy is needed because the completions free the whole container buffer once its members are
  // bound.
  void* block = advServices().resourceAllocHigh(*size, name);
  if (block != nullptr) std::memcpy(block, src, *size);
  return block;
}

// Binds a motion and its side data to the slot; whatever the slot held goes first. A refused bind
// gives both blocks back.
void advIsmBindPair(IsmObject* object, int32_t slot, void* motion, size_t motionSize, void* side, size_t sideSize) {
  advIsmObjUnbindMotion(object, slot);
  // Side data is of no use without its motion, so it is given back and the slot stays empty.
  if (motion == nullptr) {
    if (side != nullptr) advServices().resourceFree(side);
    return;
  }
  if (!ism2ObjBindMotion(object, slot, Ism2Image{static_cast<uint8_t*>(motion), motionSize}, side, sideSize)) {
    QV_LOG_WARN("event models: a motion could not be bound to slot %d", slot);
    advIsmObjUnbindMotion(object, slot);  // the side data may have been taken
    advServices().resourceFree(motion);
    if (side != nullptr && (object == nullptr || slot < 0 || slot >= object->record->motionSlotCount ||
                            object->motions[slot].sideData.data != side))
      advServices().resourceFree(side);
  }
}

// Queues a read whose completion finds `owner` by a ticket; the ticket goes again when nothing was
// queued.
bool advIsmTicketLoad(void* owner, FileLoadParams& p, FileLoadRequest** requestSlot, int32_t archive, const char* path,
                      int32_t priority) {
  const int32_t ticket = advLoadTicketOpen(owner);
  if (ticket < 0) {
    QV_LOG_WARN("event models: no load ticket is free for \"%s\"", path);
    return false;
  }
  // The request carries the ticket number and its generation, not the owner's address.
  // advIsmTicketOwner reads both back from the same two places, so their order must match there.
  p.user[0] = ticket;
  p.user[1] = static_cast<intptr_t>(advLoadTicketGeneration(ticket));
  if (advFileLoadHeap(requestSlot, &p, archive, path, priority)) return true;
  advLoadTicketTake(ticket, advLoadTicketGeneration(ticket));
  return false;
}

// Taking the ticket also uses it up, so a completion calls this once and keeps the result. The
// completions do it before looking at the data, so that a failed read gives its ticket back as
// well.
void* advIsmTicketOwner(FileLoadRequest* request) {
  return advLoadTicketTake(fsoGetUserData(request, 0), static_cast<uint32_t>(fsoGetUserData(request, 1)));
}

// Gives up a read; a completion that still comes finds no owner.
void advIsmCancel(FileLoadRequest** request, const void* owner) {
  // The ticket is closed before the cancel, and the request slot is emptied before it too: should
  // the cancel run the completion at once, that completion already finds no owner.
  advLoadTicketClose(owner);
  if (*request == nullptr) return;
  FileLoadRequest* r = *request;
  *request = nullptr;
  advServices().fileCancel(r);
}

void advIsmReleaseTexture(TextureRecord** slot) {
  if (*slot != nullptr) advServices().textureRelease(*slot);
  *slot = nullptr;
}

}  // namespace

// ---- Holders ----

void advIsmModelInit(AdvIsmModel* model) {
  if (model == nullptr) return;
  std::memset(static_cast<void*>(model), 0, sizeof *model);
  advIsmTransformInit(&model->transform);
  model->faceTexture = -1;
  model->motion = -1;
  model->motionSlots = 32;
  model->motionSpeed = 1.0f;
}

// The model id must be set beforehand. A true result means that the request was accepted, not that
// the object exists; callers poll model->object and model->request, as state 4 of the character
// loader does.
bool advIsmModelLoadChara(AdvIsmModel* model, int32_t priority, int32_t motionSlots, int32_t attachSlots) {
  if (model == nullptr || model->modelId < 0) return false;
  char path[kAdvIsmPathSize];
  int32_t archive = 0;
  if (!pathModelCharaIsm2(static_cast<uint32_t>(model->modelId), 1, &archive, path, sizeof path)) return false;
  model->motionSlots = motionSlots;
  return advIsmLoadModel(&model->request, archive, path, priority, &model->object, motionSlots, attachSlots);
}

// The result bounds the loops over textures[]: a count of 25 becomes 20, and a negative count
// becomes 0.
int32_t advIsmGetTextureCount(const AdvIsmModel* model) {
  if (model == nullptr) return 0;
  const int32_t n = ism2ObjGetTextureCount(model->object);
  return n < 0 ? 0 : n > kAdvIsmTextureMax ? kAdvIsmTextureMax : n;
}

// Compares the first six characters, with either case for the first letter alone: "face_c01" and
// "Face_c01" match, "FACE_C01" does not.
bool advIsmIsFaceTexture(const char* name) {
  return name != nullptr && (std::strncmp(name, "face_c", 6) == 0 || std::strncmp(name, "Face_c", 6) == 0);
}

// Requests the textures and returns at once; advIsmModelTexturesReady tells when they have
// settled. The face canvas is not loaded, its index is just noted, because the face animation is
// put on that slot later. faceTexture is not reset here, so it relies on the -1 from
// advIsmModelInit when there is no canvas.
void advIsmModelLoadTextures(AdvIsmModel* model) {
  if (model == nullptr) return;
  const int32_t n = advIsmGetTextureCount(model);
  char name[kAdvIsmNameSize];
  for (int32_t i = 0; i < n; ++i) {
    if (!ism2ObjGetTextureFileName(model->object, i, name, sizeof name, ".tid")) continue;
    if (advIsmIsFaceTexture(name)) {
      model->faceTexture = i;
      continue;
    }
    // Whatever an earlier call put in the slot is released first, or its record would be lost when
    // the slot is overwritten.
    advIsmReleaseTexture(&model->textures[i]);
    model->textures[i] = advIsmLoadTexture(model->object, i, model->modelId, model->textureSet, false);
  }
}

// The caller owns the returned record and has to release it. Null means that the slot has no file
// name, that a face canvas was skipped on request, or that no path could be built.
TextureRecord* advIsmLoadTexture(IsmObject* object, int32_t index, int32_t modelId, int32_t textureSet, bool skipFace) {
  char name[kAdvIsmNameSize];
  if (!ism2ObjGetTextureFileName(object, index, name, sizeof name, ".tid")) return nullptr;
  if (skipFace && advIsmIsFaceTexture(name)) return nullptr;
  char path[kAdvIsmPathSize];
  int32_t archive = 0;
  if (!pathModelCharaTexture(modelId, static_cast<uint32_t>(textureSet), name, &archive, path, sizeof path))
    return nullptr;
  return advServices().textureLoad(archive, path, kAdvIsmTexturePriority);
}

bool advIsmModelTexturesReady(const AdvIsmModel* model) {
  // A model without an object is not ready, so a wait on this also covers the time before the
  // object exists.
  if (model == nullptr || model->object == nullptr) return false;
  for (const TextureRecord* t : model->textures)
    if (!advIsmTextureSettled(t)) return false;
  return true;
}

void advIsmModelBindTextures(AdvIsmModel* model) {
  if (model == nullptr || model->object == nullptr) return;
  // Index i in textures[] is the object's own texture index, so a texture that failed leaves a gap
  // and the others keep their places.
  for (int32_t i = 0; i < kAdvIsmTextureMax; ++i)
    if (model->textures[i] != nullptr && advServices().textureReady(model->textures[i]) == kTexReadyDone)
      ism2ObjSetTexture(model->object, i, model->textures[i]);
}

// The placement is read from the "adjust" node before it is applied to the object. The result of
// playing slot 1 is not passed on: this returns true even when that slot cannot play, and
// model->motion then keeps its old value.
bool advIsmModelSetup(AdvIsmModel* model) {
  if (model == nullptr || model->object == nullptr) return false;
  advIsmModelBindTextures(model);
  advIsmGetNodeTransform(model->object, "adjust", &model->transform);
  ism2ObjSetTransform(model->object, &model->transform);
  advIsmModelPlayMotion(model, 1, 1.0f);
  return true;
}

bool advIsmModelPlayMotion(AdvIsmModel* model, int32_t slot, float crossFade) {
  if (model == nullptr || model->object == nullptr) return false;
  ism2ObjSetMotionMode(model->object, 0);
  if (!ism2ObjPlayMotion(model->object, slot, 1.0f, crossFade)) return false;
  // Recorded after the play succeeded, so a refused slot leaves the previous motion on record.
  // advIsmCharaApplyTransform plays the recorded one again with each transform.
  model->motion = slot;
  model->motionSpeed = 1.0f;
  return true;
}

void advIsmModelUnbindMotion(AdvIsmModel* model, int32_t slot) {
  if (model != nullptr) advIsmObjUnbindMotion(model->object, slot);
}

void advIsmModelFree(AdvIsmModel* model) {
  if (model == nullptr) return;
  // For the model file the ticket's owner is the address of the object field, not that of the
  // model, so closing and cancelling both have to use it.
  advLoadTicketClose(&model->object);
  if (model->request != nullptr) {
    advIsmCancel(&model->request, &model->object);
    return;
  }
  // The count comes from the object's record, not from model->motionSlots. The motions go before
  // the object, since unbinding still needs it.
  if (model->object != nullptr) advIsmObjUnbindMotions(model->object, model->object->record->motionSlotCount);
  for (TextureRecord*& t : model->textures) advIsmReleaseTexture(&t);
  advIsmObjFree(&model->object);
  model->motion = -1;
}

void advIsmGetBounds(const IsmObject* object, const float scale[3], bool alternative, float min[3], float max[3]) {
  const CIsm2RuntimeDB* runtime = ism2ObjGetRuntime(object);
  if (runtime == nullptr || min == nullptr || max == nullptr) return;
  for (int i = 0; i < 3; ++i) {
    min[i] = 9999.0f;
    max[i] = 0.0f;
  }
  for (uint32_t g = runtime->GetGeometryCount(); g-- > 0;) {
    float lo[3];
    float hi[3];
    const bool ok = alternative ? runtime->GetGeometryBoundsAlt(g, lo, hi) : runtime->GetGeometryBounds(g, lo, hi);
    // A geometry without bounds is left out and the search goes on with the next.
    if (!ok) continue;
    for (int i = 0; i < 3; ++i) {
      if (lo[i] < min[i]) min[i] = lo[i];
      if (hi[i] > max[i]) max[i] = hi[i];
    }
  }
  const float one[3] = {1.0f, 1.0f, 1.0f};
  const float* s = scale != nullptr ? scale : one;
  for (int i = 0; i < 3; ++i) {
    min[i] *= s[i];
    max[i] *= s[i];
  }
}

// ---- Motions ----

bool advIsmLoadMotion(AdvIsmMotionHolder* holder, int32_t modelId, int32_t motionFile, int32_t priority, int32_t slot) {
  if (holder == nullptr || modelId < 0 || motionFile < 0) return false;
  char path[kAdvIsmPathSize];
  int32_t archive = 0;
  if (!pathModelCharaMotionCl3(static_cast<uint32_t>(modelId), static_cast<uint32_t>(motionFile), &archive, path,
                               sizeof path))
    return false;
  FileLoadParams p;
  // The target slot travels with the request; advIsmOnMotionLoaded reads it back as parameter 0.
  p.params[0] = slot;
  p.callback = advIsmOnMotionLoaded;
  return advIsmTicketLoad(holder, p, &holder->request, archive, path, priority);
}

int32_t advIsmOnMotionLoaded(void* data, FileLoadRequest* request) {
  auto* holder = static_cast<AdvIsmMotionHolder*>(advIsmTicketOwner(request));
  if (data == nullptr) {
    // A failed read passes no data, so the buffer is fetched from the request to be freed.
    advFree(fsoGetData(request));
    return 1;
  }
  // A load that was given up has no owner any more. The object then stays null, the binding is
  // skipped and the buffer is still freed below.
  IsmObject* object = holder != nullptr ? holder->object : nullptr;
  Cl3Image image;
  if (object != nullptr && object->runtime != nullptr &&
      cl3Open(image, data, static_cast<size_t>(fsoGetLoadedSize(request))) && image.hasFiles) {
    size_t motionSize = 0;
    size_t sideSize = 0;
    void* motion = advIsmCopyMember(image, 0, "ism2Motion", &motionSize);
    // When this member is empty or missing the motion is bound without side data.
    void* side = advIsmCopyMember(image, 1, "ism2Scope", &sideSize);
    advIsmBindPair(object, fsoGetParam(request, 0), motion, motionSize, side, sideSize);
  }
  advFree(data);
  return 1;
}

// The completion also writes through the holder's ids, up to idCount, so that array must outlive
// the read. With ids left null nothing is bound.
bool advIsmLoadAttachMotions(AdvIsmMotionHolder* holder, int32_t archive, const char* path, int32_t priority) {
  if (holder == nullptr || path == nullptr) return false;
  FileLoadParams p;
  p.callback = advIsmOnAttachMotionsLoaded;
  return advIsmTicketLoad(holder, p, &holder->request, archive, path, priority);
}

int32_t advIsmOnAttachMotionsLoaded(void* data, FileLoadRequest* request) {
  auto* holder = static_cast<AdvIsmMotionHolder*>(advIsmTicketOwner(request));
  if (data == nullptr) {
    advFree(fsoGetData(request));
    return 1;
  }
  IsmObject* object = holder != nullptr ? holder->object : nullptr;
  Cl3Image image;
  if (object != nullptr && holder->ids != nullptr && object->runtime != nullptr &&
      cl3Open(image, data, static_cast<size_t>(fsoGetLoadedSize(request)))) {
    // Six members give n = 3: member 0 pairs with 3, 1 with 4 and 2 with 5, for slots 1 to 3. With
    // seven members n is still 3 and the last one is ignored.
    const int32_t n = static_cast<int32_t>(cl3GetFileCount(image) / 2);
    // Slot 0 stays free; the ids and the slots are both bounded by what the holder and object hold.
    for (int32_t i = 0; i < n && i < holder->idCount && i + 1 < object->record->motionSlotCount; ++i) {
      size_t motionSize = 0;
      size_t sideSize = 0;
      void* motion = advIsmCopyMember(image, static_cast<uint32_t>(i), "ism2AttachMotion", &motionSize);
      void* side = advIsmCopyMember(image, static_cast<uint32_t>(i + n), "ism2AttachScope", &sideSize);
      // Ids count from 0 but slots from 1: the motion whose id stands at ids[i] plays from slot i
      // + 1.
      holder->ids[i] = cl3GetFileId(image, static_cast<uint32_t>(i));
      advIsmBindPair(object, i + 1, motion, motionSize, side, sideSize);
    }
  }
  advFree(data);
  return 1;
}

// ---- Face ----

bool advIsmFaceLoad(AdvIsmFace* face, int32_t modelId) {
  if (face == nullptr || modelId < 0) return false;
  char path[kAdvIsmPathSize];
  int32_t archive = 0;
  // Ids the builder refuses have no face file: the path it leaves is not one to load.
  if (!pathModelCharaFaceAnm(static_cast<uint32_t>(modelId), &archive, path, sizeof path)) return false;
  const int32_t ticket = advLoadTicketOpen(face);
  if (ticket < 0) {
    QV_LOG_WARN("event models: no load ticket is free for \"%s\"", path);
    return false;
  }
  FileLoadParams p;
  p.user[0] = ticket;
  p.user[1] = static_cast<intptr_t>(advLoadTicketGeneration(ticket));
  p.callback = advIsmFaceOnLoaded;
  // The destination block is known as soon as the read is queued and is stored at once, although
  // face->face is not built until the completion runs.
  face->data = advFileLoadResource(&face->request, &p, archive, path, 2);
  if (face->data == nullptr) advLoadTicketTake(ticket, advLoadTicketGeneration(ticket));
  return face->data != nullptr;
}

int32_t advIsmFaceOnLoaded(void* data, FileLoadRequest* request) {
  auto* face = static_cast<AdvIsmFace*>(advIsmTicketOwner(request));
  if (data == nullptr || face == nullptr) {
    // A failed read, or one its owner gave up: the block given with it is freed here.
    advServices().resourceFree(data != nullptr ? data : fsoGetData(request));
    return 1;
  }
  // The block is not freed after this: it stays in face->data, which advIsmModelRelease gives back
  // after the face. That also covers a face that could not be built.
  face->face = faceAnimeCreate(data, static_cast<size_t>(fsoGetLoadedSize(request)));
  if (face->face == nullptr) QV_LOG_WARN("event models: a face animation could not be built");
  return 1;
}

// Needs the built face for its texture names and does nothing without one, so the caller waits for
// advIsmFaceIsReady first.
void advIsmFaceLoadTextures(AdvIsmFace* face, int32_t modelId, int32_t textureSet) {
  if (face == nullptr || face->face == nullptr) return;
  int32_t n = faceAnimeGetTextureCount(face->face);
  if (n > kAdvIsmFaceTextureMax) n = kAdvIsmFaceTextureMax;
  for (int32_t i = 0; i < n; ++i) {
    advIsmReleaseTexture(&face->textures[i]);
    const char* name = faceAnimeGetTextureName(face->face, i);
    if (name == nullptr) continue;
    char file[kAdvIsmNameSize];
    // Copied into a local buffer of 64 bytes; a longer name is cut to 63 characters.
    std::snprintf(file, sizeof file, "%s", name);
    char path[kAdvIsmPathSize];
    int32_t archive = 0;
    if (pathModelCharaTexture(modelId, static_cast<uint32_t>(textureSet), file, &archive, path, sizeof path))
      face->textures[i] = advServices().textureLoad(archive, path, kAdvIsmTexturePriority);
  }
}

// Ready means that nothing is pending, not that a face exists: a character whose face file was
// refused is ready as well. Callers still have to test face->face.
bool advIsmFaceIsReady(const AdvIsmFace* face) {
  if (face == nullptr || face->request != nullptr) return false;
  for (const TextureRecord* t : face->textures)
    if (!advIsmTextureSettled(t)) return false;
  return true;
}

void advIsmFaceBindTextures(AdvIsmFace* face) {
  if (face == nullptr || face->face == nullptr) return;
  for (int32_t i = 0; i < kAdvIsmFaceTextureMax; ++i)
    if (face->textures[i] != nullptr && advServices().textureReady(face->textures[i]) == kTexReadyDone)
      faceAnimeSetTexture(face->face, i, face->textures[i]);
}

void advIsmFaceLipStep(AdvIsmFace* face) {
  if (face == nullptr || face->face == nullptr || face->lipTask == nullptr) return;
  // When the clip ends, the mouth is put to rest once and the task pointer is dropped, so later
  // steps return early and do not ask a finished clip.
  if (mmClipPlayIsDone(face->lipTask)) {
    faceAnimeSetLipShape(face->face, kAdvIsmFaceRest);
    faceAnimeSetLipValue(face->face, 0);
    face->lipTask = nullptr;
    return;
  }
  faceAnimeSetLipShape(face->face, mmClipPlayGetShape(face->lipTask));
  faceAnimeSetLipValue(face->face, mmClipPlayGetLevel(face->lipTask));
}

// Releases a face, not a model. A finished load is taken apart in order: the animation goes before
// the block it was built from, then the textures. The pointers are cleared on the way, so a second
// call finds nothing left to free.
void advIsmModelRelease(AdvIsmFace* face) {
  if (face == nullptr) return;
  if (face->request != nullptr) {
    advIsmCancel(&face->request, face);
    face->data = nullptr;  // the cancelled load's completion frees its block
  }
  advLoadTicketClose(face);
  if (face->face != nullptr) faceAnimeRelease(face->face);
  face->face = nullptr;
  if (face->data != nullptr) advServices().resourceFree(face->data);
  face->data = nullptr;
  for (TextureRecord*& t : face->textures) advIsmReleaseTexture(&t);
}

// ---- Attachments ----

bool advIsmAttachLoadModel(AdvIsmAttach* attach) {
  if (attach == nullptr || attach->model.modelId < 0) return false;
  char path[kAdvIsmPathSize];
  const int n = std::snprintf(path, sizeof path, "/EVENT/ATTACH/%03u/%s.ism2",
                              static_cast<uint32_t>(attach->model.modelId), attach->name);
  // A path that did not fit is refused, as a cut one would name another file. Model 7 with the
  // name "cup" gives "/EVENT/ATTACH/007/cup.ism2".
  if (n <= 0 || n >= static_cast<int>(sizeof path)) return false;
  attach->model.motionSlots = 1;
  return advIsmLoadModel(&attach->model.request, kAdvIsmAttachArchive, path, 2, &attach->model.object, 1, 1);
}

void advIsmAttachLoadTextures(AdvIsmAttach* attach, int32_t textureId, int32_t textureSet) {
  if (attach == nullptr) return;
  const int32_t n = advIsmGetTextureCount(&attach->model);
  char name[kAdvIsmNameSize];
  char path[kAdvIsmPathSize];
  for (int32_t i = 0; i < n; ++i) {
    // A filled slot is kept, unlike in advIsmModelLoadTextures, which releases and loads again.
    if (attach->model.textures[i] != nullptr) continue;
    if (!ism2ObjGetTextureFileName(attach->model.object, i, name, sizeof name, ".tid")) continue;
    const int w = std::snprintf(path, sizeof path, "/EVENT/ATTACH/%03u/TEXTURE/%03u/%s",
                                static_cast<uint32_t>(textureId), static_cast<uint32_t>(textureSet), name);
    if (w <= 0 || w >= static_cast<int>(sizeof path)) continue;
    attach->model.textures[i] = advServices().textureLoad(kAdvIsmAttachArchive, path, kAdvIsmTexturePriority);
  }
}

// Moves at most one state per call. States 0 and 5 are resting points; setting 1 starts a load,
// and a failure falls back to 0.
void advIsmAttachStep(AdvIsmAttach* attach) {
  if (attach == nullptr) return;
  switch (attach->state) {
    case 1:
      attach->state = 2;
      break;
    case 2:
      // An object or a request that is already there is used as it is, so no second load is queued
      // on top of it.
      if (attach->model.object == nullptr && attach->model.request == nullptr && !advIsmAttachLoadModel(attach)) {
        QV_LOG_WARN("event models: attachment \"%s\" cannot be requested", attach->name);
        attach->state = 0;
        break;
      }
      attach->state = 3;
      break;
    case 3:
      if (attach->model.object == nullptr) {
        // A finished read that made no object will never make one.
        if (attach->model.request == nullptr) {
          QV_LOG_WARN("event models: attachment \"%s\" is no model that can be used", attach->name);
          attach->state = 0;
        }
        break;
      }
      advIsmAttachLoadTextures(attach, attach->model.textureId, attach->model.textureSet);
      attach->state = 4;
      break;
    case 4:
      // A texture that failed counts as settled, so the attachment still reaches state 5 without
      // it.
      if (!advIsmModelTexturesReady(&attach->model)) break;
      advIsmModelBindTextures(&attach->model);
      ism2ObjCopyTransform(attach->model.object, &attach->model.transform);
      attach->state = 5;
      break;
    default:
      break;
  }
}
