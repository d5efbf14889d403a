/*
 * Creates, clones and releases model objects, and offers the calls that change or query them. An
 * object and its clones share one reference-counted record that holds the file image, while each
 * has its own runtime handle, motion slots, attachment records and draw settings. A call first
 * checks that the object still has its record, then either stores values in the object or passes
 * them to its runtime. Motions must be unbound before release, and the last release on a record
 * hands the file image back to the caller.
 */
#include "model/object/IsmObject.h"

#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "graphics/ribbon/WeaponAura.h"
#include "graphics/texture/TexturePool.h"
#include "model/file/Ism2Access.h"
#include "model/file/Ism2Prepare.h"
#include "model/object/IsmObjectInternal.h"
#include "model/render/Ism2Draw.h"
#include "model/render/Ism2DrawGpu.h"
#include "model/runtime/Ism2Runtime.h"
#include "model/runtime/Ism2RtMemory.h"
#include "model/runtime/Ism2RuntimeDB.h"

namespace {

constexpr uint32_t kAnimationLayers = 2;

// Rounds n up to the next multiple of a: 13 with alignment 8 gives (13 + 7) / 8 * 8 = 16.
size_t alignUp(size_t n, size_t a) { return (n + a - 1) / a * a; }

// The object, its motion slots and its attachment records lie in one allocation in that order.
// These two offsets are used both for the block's size and for the pointers into it, so they must
// stay in step with the layout.
size_t motionOffset() { return alignUp(sizeof(IsmObject), alignof(IsmMotionSlot)); }
size_t attachOffset(int32_t motions) {
  return alignUp(motionOffset() + sizeof(IsmMotionSlot) * static_cast<size_t>(motions), alignof(IsmAttachRecord));
}

void freeRuntime(CIsm2RuntimeDB*& handle) { Ism2ReleaseRuntimeDB(&handle); }

// A fresh object block on `record` with its own runtime handle; null (everything freed) on failure.
IsmObject* newObject(IsmDbRecord* record, bool ownAnimation, bool grid) {
  const int32_t motions = record->motionSlotCount;
  const int32_t attaches = record->attachSlotCount;
  CIsm2RuntimeDB* runtime = CIsm2Runtime::CreateRuntimeDB(record->file, kAnimationLayers, grid);
  if (runtime == nullptr) return nullptr;
  // A model without motion slots skips this step, so zero slots is a valid request rather than a
  // failure.
  if (motions > 0 && !runtime->CreateAnimations(static_cast<uint32_t>(motions), ownAnimation)) {
    freeRuntime(runtime);
    return nullptr;
  }
  char tag[32];
  std::snprintf(tag, sizeof tag, "IsmOBJ %x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(record->file.data)));
  const size_t bytes = attachOffset(motions) + sizeof(IsmAttachRecord) * static_cast<size_t>(attaches);
  auto* block = static_cast<uint8_t*>(ism2RtAlloc(bytes, tag));
  if (block == nullptr) {
    freeRuntime(runtime);
    return nullptr;
  }
  // The zero fill is what marks the motion slots as unbound, the attachment records as free and
  // the trail slots as without a ribbon. It also leaves the extra matrix and repeat array null,
  // which the release code tests before freeing them.
  std::memset(block, 0, bytes);
  auto* obj = reinterpret_cast<IsmObject*>(block);
  obj->record = record;
  obj->runtime = runtime;
  obj->motions = reinterpret_cast<IsmMotionSlot*>(block + motionOffset());
  obj->attaches = reinterpret_cast<IsmAttachRecord*>(block + attachOffset(motions));
  // One past the last slot stands for no current motion. With 4 slots the valid indices are 0 to 3
  // and the value 4 means none.
  obj->currentMotion = motions;
  obj->speed = 1.0f;
  for (float& w : obj->trails.setup) w = 1.0f;
  advIsmTransformInit(&obj->transform);
  obj->world.SetTranslation(Vector3{0.0f, 0.0f, 0.0f});
  obj->depthTest = 1;
  obj->depthFunc = kIsmDepthLess;
  obj->depthWrite = 1;
  obj->cullBack = 1;
  // Kept so that a clone can create its runtime with the same grid setting.
  obj->grid = grid ? 1 : 0;
  obj->cullRadius = -1.0f;
  runtime->SetScale(1.0f, 1.0f, 1.0f);
  return obj;
}

bool sameNode(const IsmAttachRecord& r, const char* node, size_t length) {
  // The partner test comes first because a cleared record has length 0 and would otherwise match
  // an empty name. Comparing lengths before bytes keeps "arm" from matching "arm_l".
  return r.partner != nullptr && static_cast<size_t>(r.nameLength) == length && std::memcmp(r.node, node, length) == 0;
}

void clearRecord(IsmAttachRecord& r) { std::memset(&r, 0, sizeof r); }

IsmAttachRecord* freeRecord(IsmObject* obj) {
  // A record is free exactly when it has no partner, so clearing one is enough to make it usable
  // again. Null means that all are taken.
  for (int32_t i = 0; i < obj->record->attachSlotCount; ++i)
    if (obj->attaches[i].partner == nullptr) return &obj->attaches[i];
  return nullptr;
}

void copyName(char* out, size_t capacity, const char* in) {
  // The buffer is zeroed and at most capacity - 1 characters are copied, so the result is
  // terminated even when the name is cut. A null name gives an empty string.
  std::memset(out, 0, capacity);
  if (in != nullptr) std::strncpy(out, in, capacity - 1);
}

void freeRibbons(IsmObject* obj) {
  // Each slot is reset after its ribbon goes back to the pool, so calling this again finds nothing
  // left to free. The trail colour and textures are not touched.
  for (IsmTrailSlot& s : obj->trails.slots) {
    if (s.ribbon != nullptr) weaponAuraFree(s.ribbon);
    s = IsmTrailSlot{};
  }
}

// Release clears the record pointer before it frees the object, so a call made on the object
// during the rest of its teardown is refused by this check.
bool ismObjectLive(const IsmObject* obj) { return obj != nullptr && obj->record != nullptr; }

}  // namespace

void advIsmTransformInit(AdvIsmTransform* t) {
  if (t == nullptr) return;
  *t = AdvIsmTransform{};
  // Ones leave the model unscaled and its colour factors at full, and newObject relies on them
  // since its block starts out zeroed.
  for (float& s : t->scale) s = 1.0f;
  for (float& c : t->color) c = 1.0f;
}

// ---- Life cycle ---------------------------------------------------------------------------------------

IsmObject* ism2ObjCreate(Ism2Image file, int32_t motionSlots, int32_t attachSlots, bool ownAnimation, bool grid) {
  // On failure the file image remains the caller's. On success the object keeps using it until the
  // last release on its record returns it.
  if (file.data == nullptr || motionSlots < 0 || attachSlots < 0) return nullptr;
  // Always through prepare: on an image already prepared it only checks, and a file read from disk
  // may claim the prepared state in its header without its words ever having been checked.
  if (!ism2FilePrepare(file)) return nullptr;
  char tag[32];
  std::snprintf(tag, sizeof tag, "IsmDB %x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(file.data)));
  auto* record = static_cast<IsmDbRecord*>(ism2RtAlloc(sizeof(IsmDbRecord), tag));
  if (record == nullptr) return nullptr;
  *record = IsmDbRecord{file, 1, motionSlots, attachSlots};
  IsmObject* obj = newObject(record, ownAnimation, grid);
  // newObject frees only what it made itself. It can't free the record, because for a clone that
  // record is already in use by the source, so the creator does it here.
  if (obj == nullptr) ism2RtFree(record);
  return obj;
}

IsmObject* ism2ObjClone(IsmObject* source) {
  if (!ismObjectLive(source)) return nullptr;
  // The clone gets the same slot counts, since they are read from the shared record, but no
  // motions, attachments or settings are copied from the source.
  IsmObject* obj = newObject(source->record, false, source->grid != 0);
  // Counted only after the clone exists, so a failed clone leaves the count as it was.
  if (obj != nullptr) ++source->record->refCount;
  return obj;
}

Ism2Image ism2ObjRelease(IsmObject* obj) {
  if (!ismObjectLive(obj)) return {};
  // A slot counts as bound when it holds either a motion or side data. Unbinding is what hands
  // both back to the caller, so the object won't go away while it still refers to them. The empty
  // image returned here looks the same as the one returned while other clones remain.
  for (int32_t i = 0; i < obj->record->motionSlotCount; ++i)
    if (obj->motions[i].motion.data != nullptr || obj->motions[i].sideData) {
      qv::logWrite(qv::LogLevel::Warn, "model object: release refused while motion slot %d is bound", i);
      return {};
    }
  // This must run while the record is still set, because detaching refuses an object without one.
  // It also clears the partners' records, which would otherwise keep pointing at freed memory.
  ism2ObjDetachAll(obj);
  // Ribbons left in trail slots would stay allocated in the shared pool for good.
  freeRibbons(obj);
  obj->trails.core = obj->trails.outer = nullptr;
  obj->eventFn = nullptr;
  obj->eventUser = 0;
  // The runtime was created over the file image, so it goes before that image can be handed back
  // below.
  freeRuntime(obj->runtime);
  obj->state |= kIsmObjReleased;
  IsmDbRecord* record = obj->record;
  obj->record = nullptr;
  Ism2Image file{};
  // With one object and two clones the count is 3: the first two releases return an empty image
  // and the third returns the file and frees the record.
  if (--record->refCount <= 0) {
    file = record->file;
    ism2RtFree(record);
  }
  ism2ObjKillTasks(obj);
  ism2ObjDropFace(obj);
  if (obj->extraMatrix != nullptr) ism2RtFree(obj->extraMatrix);
  if (obj->repeats != nullptr) ism2RtFree(obj->repeats);
  ism2RtFree(obj);
  return file;
}

// ---- Textures and geometry ----------------------------------------------------------------------------

int32_t ism2ObjGetTextureCount(const IsmObject* obj) {
  return ismObjectLive(obj) ? static_cast<int32_t>(ism2FileGetTextureCount(obj->record->file)) : 0;
}

// Copies the texture's name and optionally swaps its extension. "face.tga" with "dds" or ".dds"
// gives "face.dds", a null extension keeps the name as stored, and an empty one strips it. A
// buffer too small shortens the name but still returns true.
bool ism2FileGetTextureFileName(Ism2Image file, int32_t i, char* buffer, size_t length, const char* extension) {
  if (buffer == nullptr || length == 0 || i < 0 || static_cast<uint32_t>(i) >= ism2FileGetTextureCount(file))
    return false;
  const char* name = ism2FileGetTextureName(file, static_cast<uint32_t>(i));
  if (name == nullptr) return false;
  copyName(buffer, length, name);
  if (extension == nullptr) return true;
  if (*extension == '.') ++extension;
  // The last dot counts, so "a.b.tga" becomes "a.b.dds".
  char* dot = std::strrchr(buffer, '.');
  if (dot == nullptr) {
    // No dot: append one so the extension still replaces "nothing".
    const size_t used = std::strlen(buffer);
    // With nothing to append, or no space for a dot and the terminator, the bare name is already
    // the result.
    if (*extension == '\0' || used + 1 >= length) return true;
    buffer[used] = '.';
    dot = buffer + used;
  }
  // The space behind the dot, terminator included. For "face" in a buffer of 8 the dot sits at
  // index 4 and room is 8 - 5 = 3, so "dds" is cut to "dd".
  const size_t room = length - static_cast<size_t>(dot + 1 - buffer);
  std::memset(dot + 1, 0, room);
  // An empty extension removes the dot as well, turning "face." into "face".
  if (*extension == '\0') {
    *dot = '\0';
    return true;
  }
  std::strncpy(dot + 1, extension, room - 1);
  return true;
}

bool ism2ObjGetTextureFileName(const IsmObject* obj, int32_t i, char* buffer, size_t length, const char* extension) {
  return ismObjectLive(obj) && ism2FileGetTextureFileName(obj->record->file, i, buffer, length, extension);
}

bool ism2ObjSetTextureHandle(IsmObject* obj, int32_t i, uint32_t handle) {
  if (!ismObjectLive(obj) || i < 0 || static_cast<uint32_t>(i) >= ism2FileGetTextureCount(obj->record->file)) return false;
  const Ism2Block entry = ism2FileGetTexture(obj->record->file, static_cast<uint32_t>(i));
  const char* name = ism2FileGetTextureName(obj->record->file, static_cast<uint32_t>(i));
  // An entry without a name or data is nothing to set, and it counts as success so that a loop
  // over all textures isn't stopped by it.
  if (name == nullptr || entry.offset == 0) return true;
  ism2FileSetTextureHandle(entry, handle);
  // The hair texture is also kept in this object's own runtime instance. Clones share the file but
  // not the instance, so each of them needs its own call. The match is case-sensitive and on the
  // first four letters only, so "hair01" qualifies.
  if (std::strncmp(name, "hair", 4) == 0 && obj->runtime != nullptr) {
    ISM2RUNTIME* instance = obj->runtime->Lock();
    if (instance != nullptr) {
      instance->hairTexture = handle;
      obj->runtime->Unlock();
    }
  }
  return true;
}

bool ism2ObjSetTexture(IsmObject* obj, int32_t i, const TextureRecord* record) {
  if (record == nullptr) return false;
  // Going through the handle setter means that the hair case applies here too.
  return ism2ObjSetTextureHandle(obj, i, ism2TextureHandle(texPoolGetReadyTexture(record)));
}

Ism2Image ism2ObjGetFile(const IsmObject* obj) { return ismObjectLive(obj) ? obj->record->file : Ism2Image{}; }
CIsm2RuntimeDB* ism2ObjGetRuntime(const IsmObject* obj) { return ismObjectLive(obj) ? obj->runtime : nullptr; }

namespace {
bool ismObjBoxOver(const IsmObject* obj, bool alternate, float lo[3], float hi[3]) {
  // The box starts inside out, so the first mesh with bounds replaces both corners and later ones
  // can only widen it.
  for (int k = 0; k < 3; ++k) {
    lo[k] = 10000.0f;
    hi[k] = -10000.0f;
  }
  if (!ismObjectLive(obj) || obj->runtime == nullptr) return false;
  const uint32_t meshes = ism2FileGetMeshCount(obj->record->file);
  for (uint32_t g = 0; g < meshes; ++g) {
    float a[3], b[3];
    const bool ok = alternate ? obj->runtime->GetGeometryBoundsAlt(g, a, b) : obj->runtime->GetGeometryBounds(g, a, b);
    // A mesh whose bounds the runtime can't give is left out and doesn't fail the whole query.
    if (!ok) continue;
    for (int k = 0; k < 3; ++k) {
      if (a[k] < lo[k]) lo[k] = a[k];
      if (b[k] > hi[k]) hi[k] = b[k];
    }
  }
  // False when no mesh contributed, as the box is then still inside out, and also when the model
  // is flat on any axis, because equal sides don't pass. The corners hold their values either way.
  return hi[0] > lo[0] && hi[1] > lo[1] && hi[2] > lo[2];
}
}  // namespace

bool ism2ObjGetBounds(const IsmObject* obj, float* minX, float* minY, float* minZ, float* maxX, float* maxY,
                      float* maxZ) {
  if (!ismObjectLive(obj) || obj->runtime == nullptr) return false;
  float lo[3], hi[3];
  const bool ok = ismObjBoxOver(obj, false, lo, hi);
  float* outs[6] = {minX, minY, minZ, maxX, maxY, maxZ};
  // The first three outputs take the low corner and the last three the high one, so maxX at k = 3
  // reads hi[0]. Null outputs are skipped. They are written even when the result is false, so
  // callers should check it before using them.
  for (int k = 0; k < 6; ++k)
    if (outs[k] != nullptr) *outs[k] = k < 3 ? lo[k] : hi[k - 3];
  return ok;
}

bool ism2ObjGetAltBounds(const IsmObject* obj, float min[3], float max[3]) {
  if (min == nullptr || max == nullptr || !ismObjectLive(obj) || obj->runtime == nullptr) return false;
  return ismObjBoxOver(obj, true, min, max);
}

// ---- Attachments ---------------------------------------------------------------------------------------

bool ism2ObjAttach(IsmObject* obj, const char* node, IsmObject* partner, uint8_t flags, const char* partnerNode) {
  // A link is stored twice, once in each object, with the same node names and flags and only the
  // partner differing. That lets either side find and undo it. Attaching the same pair again takes
  // another pair of records.
  if (!ismObjectLive(obj) || !ismObjectLive(partner) || node == nullptr || obj == partner) return false;
  IsmAttachRecord* mine = freeRecord(obj);
  IsmAttachRecord* theirs = freeRecord(partner);
  // Both records are found before either is written, so a full table on one side leaves no
  // half-made link on the other.
  if (mine == nullptr || theirs == nullptr) return false;
  IsmAttachRecord r{};
  r.flags = flags;
  copyName(r.node, sizeof r.node, node);
  copyName(r.partnerNode, sizeof r.partnerNode, partnerNode);
  r.nameLength = static_cast<int32_t>(std::strlen(r.node));
  *mine = r;
  mine->partner = partner;
  *theirs = r;
  theirs->partner = obj;
  return true;
}

static bool changeFlags(IsmObject* obj, const char* node, uint8_t set, uint8_t clear) {
  if (!ismObjectLive(obj) || node == nullptr) return false;
  const size_t length = std::strlen(node);
  for (int32_t i = 0; i < obj->record->attachSlotCount; ++i) {
    IsmAttachRecord& r = obj->attaches[i];
    // Every record with this node name changes, but only on this object: the partner's copy of the
    // flags stays as it was. With flags 5, setting 2 gives 7, and clearing 4 from that gives 3.
    // The call succeeds even when no record matches.
    if (sameNode(r, node, length)) r.flags = static_cast<uint8_t>((r.flags | set) & ~clear);
  }
  return true;
}

bool ism2ObjSetAttachFlags(IsmObject* obj, const char* node, uint8_t bits) { return changeFlags(obj, node, bits, 0); }
bool ism2ObjClearAttachFlags(IsmObject* obj, const char* node, uint8_t bits) {
  return changeFlags(obj, node, 0, bits);
}

bool ism2ObjDetachByName(IsmObject* obj, const char* node) {
  if (!ismObjectLive(obj) || node == nullptr) return false;
  const size_t length = std::strlen(node);
  for (int32_t i = 0; i < obj->record->attachSlotCount; ++i) {
    IsmAttachRecord& r = obj->attaches[i];
    if (!sameNode(r, node, length)) continue;
    // Taken out first because the partner's side is cleared before this record, and clearing wipes
    // the pointer.
    IsmObject* partner = r.partner;
    if (ismObjectLive(partner))
      for (int32_t j = 0; j < partner->record->attachSlotCount; ++j) {
        IsmAttachRecord& p = partner->attaches[j];
        // Testing both the partner and the name leaves the partner's links to other objects, and
        // its links to this one on other nodes, in place.
        if (p.partner == obj && sameNode(p, node, length)) clearRecord(p);
      }
    clearRecord(r);
  }
  return true;
}

bool ism2ObjDetach(IsmObject* obj, IsmObject* partner) {
  if (!ismObjectLive(obj) || partner == nullptr) return false;
  // Removes every link between the two objects whatever the node, first here and then on the
  // partner's side.
  for (int32_t i = 0; i < obj->record->attachSlotCount; ++i)
    if (obj->attaches[i].partner == partner) clearRecord(obj->attaches[i]);
  if (ismObjectLive(partner))
    for (int32_t j = 0; j < partner->record->attachSlotCount; ++j)
      if (partner->attaches[j].partner == obj) clearRecord(partner->attaches[j]);
  return true;
}

bool ism2ObjDetachAll(IsmObject* obj) {
  if (!ismObjectLive(obj)) return false;
  for (int32_t i = 0; i < obj->record->attachSlotCount; ++i)
    if (obj->attaches[i].partner != nullptr) ism2ObjDetach(obj, obj->attaches[i].partner);
  return true;
}

// ---- Motions -------------------------------------------------------------------------------------------

bool ism2ObjBindMotion(IsmObject* obj, int32_t slot, Ism2Image motion, void* sideData, size_t sideSize) {
  // Binding over an occupied slot overwrites its motion and side data without handing them back,
  // so a caller that still needs them unbinds first.
  if (!ismObjectLive(obj) || motion.data == nullptr || slot < 0 || slot >= obj->record->motionSlotCount) return false;
  if (!ism2FilePrepare(motion)) return false;
  // The side data is taken even when the bind below fails.
  obj->motions[slot].sideData = sideData != nullptr ? ism2SdPrepare(sideData, sideSize) : Ism2SideData{};
  // If this fails, side data stored above stays in the slot, and the slot has to be unbound before
  // the object can be released.
  if (!obj->runtime->SetAnimation(static_cast<uint32_t>(slot), motion)) return false;
  obj->motions[slot].motion = motion;
  return true;
}

bool ism2ObjUnbindMotion(IsmObject* obj, int32_t slot, Ism2Image* outMotion, Ism2SideData* outSideData) {
  if (!ismObjectLive(obj) || slot < 0 || slot >= obj->record->motionSlotCount) return false;
  IsmMotionSlot& m = obj->motions[slot];
  // Side data alone is enough to count as bound, which lets a failed bind be cleaned up through
  // this call.
  if (m.motion.data == nullptr && !m.sideData) return false;
  obj->runtime->UnsetAnimation(static_cast<uint32_t>(slot));
  // Both are handed out before the slot is cleared, because the object keeps no other reference to
  // them.
  if (outMotion != nullptr) *outMotion = m.motion;
  if (outSideData != nullptr) *outSideData = m.sideData;
  m = IsmMotionSlot{};
  // Returns to the one-past-the-end value that means no current motion.
  if (obj->currentMotion == slot) obj->currentMotion = obj->record->motionSlotCount;
  return true;
}

// ---- Draw settings and transform -----------------------------------------------------------------------

bool ism2ObjSetDepthTest(IsmObject* obj, int32_t mode, uint8_t depthWrite) {
  if (!ismObjectLive(obj)) return false;
  obj->depthWrite = depthWrite;
  // Mode 0 turns the test off and keeps the stored function. Modes 1 to 8 choose a function in
  // steps of kIsmDepthLess: mode 1 stores 0, mode 2 stores kIsmDepthLess itself, which is also the
  // starting value, and mode 3 stores twice that. Any other mode turns the test on with the
  // function unchanged.
  obj->depthTest = mode == 0 ? 0 : 1;
  if (mode >= 1 && mode <= 8) obj->depthFunc = static_cast<uint32_t>(mode - 1) * kIsmDepthLess;
  return true;
}

bool ism2ObjSetCullFace(IsmObject* obj, bool on) {
  if (!ismObjectLive(obj)) return false;
  obj->cullBack = on ? 1 : 0;
  return true;
}
bool ism2ObjGetCullFace(const IsmObject* obj) { return ismObjectLive(obj) && obj->cullBack != 0; }

bool ism2ObjSetBlendOp(IsmObject* obj, uint32_t op) {
  if (!ismObjectLive(obj)) return false;
  obj->blendOp = op;
  return true;
}
bool ism2ObjSetKindFlag(IsmObject* obj, uint8_t kind) {
  if (!ismObjectLive(obj)) return false;
  obj->ownerKind = kind;
  return true;
}
bool ism2ObjSetCullRadius(IsmObject* obj, float radius) {
  if (!ismObjectLive(obj)) return false;
  obj->cullRadius = radius;
  return true;
}
bool ism2ObjSetNoLod(IsmObject* obj, bool on) {
  if (!ismObjectLive(obj)) return false;
  // The value lands in the highlight field, so code that reads highlight reacts to this call.
  obj->highlight = on ? 1 : 0;
  return true;
}

static bool set3(IsmObject* obj, float* out, float x, float y, float z) {
  if (!ismObjectLive(obj)) return false;
  out[0] = x;
  out[1] = y;
  out[2] = z;
  return true;
}
bool ism2ObjSetPos(IsmObject* obj, float x, float y, float z) {
  // The null test is needed here as well, because the argument already reaches into the object
  // before set3 can check it.
  return obj != nullptr && set3(obj, obj->transform.position, x, y, z);
}
bool ism2ObjSetRot(IsmObject* obj, float x, float y, float z) {
  return obj != nullptr && set3(obj, obj->transform.rotation, x, y, z);
}
bool ism2ObjSetScale(IsmObject* obj, float x, float y, float z) {
  return obj != nullptr && set3(obj, obj->transform.scale, x, y, z);
}
bool ism2ObjSetColor(IsmObject* obj, float r, float g, float b, float a) {
  if (!ismObjectLive(obj)) return false;
  float* c = obj->transform.color;
  c[0] = r;
  c[1] = g;
  c[2] = b;
  c[3] = a;
  return true;
}
bool ism2ObjSetTransform(IsmObject* obj, const AdvIsmTransform* t) {
  if (!ismObjectLive(obj) || t == nullptr) return false;
  // Replaces position, rotation, scale and colour together, so values set singly before this call
  // are lost.
  obj->transform = *t;
  return true;
}
bool ism2ObjCopyTransform(IsmObject* obj, const AdvIsmTransform* t) { return ism2ObjSetTransform(obj, t); }

bool ism2ObjSetExtraMatrix(IsmObject* obj, const Matrix44* m) {
  if (!ismObjectLive(obj)) return false;
  // A null matrix removes the extra matrix and frees its storage.
  if (m == nullptr) {
    ism2RtFree(obj->extraMatrix);
    obj->extraMatrix = nullptr;
    return true;
  }
  // Allocated on first use and reused afterwards, so changing the matrix every frame doesn't
  // allocate again.
  if (obj->extraMatrix == nullptr) obj->extraMatrix = ism2RtNewArray<Matrix44>(1, "pIsmObject->m_pExtraMatrix");
  if (obj->extraMatrix == nullptr) return false;
  *obj->extraMatrix = *m;
  return true;
}

bool ism2ObjSetRepeatDrawCount(IsmObject* obj, int32_t n) {
  if (!ismObjectLive(obj) || n <= 0) return false;
  // The old array goes first, so records set earlier are lost even when the count stays the same.
  // If the new allocation fails the count becomes 0, and setting a record is refused from then on.
  ism2RtFree(obj->repeats);
  obj->repeats = ism2RtNewArray<IsmRepeatDraw>(static_cast<size_t>(n), "pIsmObject->m_pRepeatDrawParam");
  obj->repeatCount = obj->repeats != nullptr ? n : 0;
  return obj->repeats != nullptr;
}

bool ism2ObjSetRepeatDrawMatrix(IsmObject* obj, int32_t i, const IsmRepeatDraw* record) {
  if (!ismObjectLive(obj) || record == nullptr || obj->repeats == nullptr || i < 0 || i >= obj->repeatCount) return false;
  obj->repeats[i] = *record;
  return true;
}

// ---- Weapon trails -------------------------------------------------------------------------------------

bool ism2ObjSetTrail(IsmObject* obj, float r, float g, float b, float a, TextureRecord* core, TextureRecord* outer) {
  if (!ismObjectLive(obj)) return false;
  const float words[4] = {r, g, b, a};
  // These values and the two texture records are only stored here. Ribbons already in the slots
  // are not changed.
  std::memcpy(obj->trails.setup, words, sizeof words);
  obj->trails.core = core;
  obj->trails.outer = outer;
  return true;
}

bool ism2ObjClearTrails(IsmObject* obj) {
  if (!ismObjectLive(obj)) return false;
  freeRibbons(obj);
  // Unlike ism2ObjReleaseTrails, this also forgets the textures. The records themselves are not
  // freed, since the object only refers to them.
  obj->trails.core = obj->trails.outer = nullptr;
  return true;
}

bool ism2ObjReleaseTrails(IsmObject* obj) {
  if (!ismObjectLive(obj)) return false;
  freeRibbons(obj);
  return true;
}

bool ism2ObjIsTrailActive(const IsmObject* obj, int32_t i) {
  return ismObjectLive(obj) && i >= 0 && i < kIsmTrailSlots && obj->trails.slots[i].ribbon != nullptr;
}

static const char* trailNode(const IsmObject* obj, int32_t i, char* buffer, size_t length, bool first) {
  if (!ismObjectLive(obj) || buffer == nullptr || length == 0 || i < 0 || i >= kIsmTrailSlots) return nullptr;
  const IsmTrailSlot& s = obj->trails.slots[i];
  // A trail slot leads to a motion slot and a key, and the key picks the entry in that motion's
  // side data. Each link is checked again on every call because the motion may have been unbound
  // while the ribbon lives on.
  if (s.ribbon == nullptr || s.motionSlot < 0 || s.motionSlot >= obj->record->motionSlotCount || s.key < 0)
    return nullptr;
  const Ism2SideData& sd = obj->motions[s.motionSlot].sideData;
  if (!sd || static_cast<uint32_t>(s.key) >= ism2SdGetTrailCount(sd)) return nullptr;
  // The stored names need not be terminated, so they are handed out as copies.
  const std::string_view name = first ? ism2SdGetTrailNodeA(sd, static_cast<uint32_t>(s.key))
                                      : ism2SdGetTrailNodeB(sd, static_cast<uint32_t>(s.key));
  // One byte is kept for the terminator: a 12-character name in a buffer of 8 is cut to 7.
  const size_t n = name.size() < length - 1 ? name.size() : length - 1;
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return buffer;
}

const char* ism2ObjGetTrailNodeA(const IsmObject* obj, int32_t i, char* buffer, size_t length) {
  return trailNode(obj, i, buffer, length, true);
}
const char* ism2ObjGetTrailNodeB(const IsmObject* obj, int32_t i, char* buffer, size_t length) {
  return trailNode(obj, i, buffer, length, false);
}

bool ism2ObjUpdateTrail(IsmObject* obj, int32_t i, float x1, float y1, float z1, float x2, float y2, float z2) {
  if (!ismObjectLive(obj) || i < 0 || i >= kIsmTrailSlots) return false;
  WeaponAuraRibbon* ribbon = obj->trails.slots[i].ribbon;
  if (ribbon == nullptr) return false;
  weaponAuraSetPoints(ribbon, x1, y1, z1, x2, y2, z2);
  return true;
}

// ---- Nodes ---------------------------------------------------------------------------------------------

static const Matrix44* withAxes(const Matrix44* m, float* x, float* y, float* z, float* dx, float* dy, float* dz) {
  if (m == nullptr) return nullptr;
  float* outs[6] = {x, y, z, dx, dy, dz};
  // Row 3 of the matrix is the translation and row 2 its z axis. The axis is handed out as stored,
  // without being normalised, so any scale in the matrix shows in its length.
  const float values[6] = {m->m[3][0], m->m[3][1], m->m[3][2], m->m[2][0], m->m[2][1], m->m[2][2]};
  // Each output is optional. When the node isn't found the function has already returned null and
  // the outputs keep their old values.
  for (int k = 0; k < 6; ++k)
    if (outs[k] != nullptr) *outs[k] = values[k];
  return m;
}

const Matrix44* ism2ObjFindNode(const IsmObject* obj, const char* name) {
  return ismObjectLive(obj) && name != nullptr && obj->runtime != nullptr ? obj->runtime->GetNodeMatrix(name) : nullptr;
}
const Matrix44* ism2ObjGetNodeLocalPos(const IsmObject* obj, const char* name, float* x, float* y, float* z,
                                       float* dx, float* dy, float* dz) {
  return withAxes(ism2ObjFindNode(obj, name), x, y, z, dx, dy, dz);
}
const Matrix44* ism2ObjGetNodeWorldMatrix(const IsmObject* obj, const char* name) {
  return ismObjectLive(obj) && name != nullptr && obj->runtime != nullptr ? obj->runtime->GetNodeWorldMatrix(name) : nullptr;
}
const Matrix44* ism2ObjGetNodeWorldPos(const IsmObject* obj, const char* name, float* x, float* y, float* z,
                                       float* dx, float* dy, float* dz) {
  return withAxes(ism2ObjGetNodeWorldMatrix(obj, name), x, y, z, dx, dy, dz);
}
bool ism2ObjGetNodeAnimTrans(const IsmObject* obj, const char* name, float out[3]) {
  return ismObjectLive(obj) && name != nullptr && out != nullptr && obj->runtime->GetNodeAnimTrans(name, out);
}
bool ism2ObjGetNodeAnimRot(const IsmObject* obj, const char* name, float out[3]) {
  return ismObjectLive(obj) && name != nullptr && out != nullptr && obj->runtime->GetNodeAnimRot(name, out);
}
bool ism2ObjGetNodeAnimScale(const IsmObject* obj, const char* name, float out[3]) {
  return ismObjectLive(obj) && name != nullptr && out != nullptr && obj->runtime->GetNodeAnimScale(name, out);
}
bool ism2ObjGetNodeAnimPose(const IsmObject* obj, const char* name, float translation[3], float rotation[3],
                            float scale[3]) {
  return ismObjectLive(obj) && name != nullptr && obj->runtime->GetNodeAnimPose(name, translation, rotation, scale);
}

// ---- Instance values -----------------------------------------------------------------------------------

template <typename Fn>
static bool withInstance(const IsmObject* obj, Fn&& fn) {
  if (!ismObjectLive(obj) || obj->runtime == nullptr) return false;
  // Writes to the instance happen only between Lock and Unlock. A return inside fn leaves just the
  // lambda, so the unlock still follows.
  ISM2RUNTIME* instance = obj->runtime->Lock();
  if (instance == nullptr) return false;
  fn(*instance);
  obj->runtime->Unlock();
  return true;
}

bool ism2ObjSetShadowPower(IsmObject* obj, float power) {
  // The instance holds the complement, so a power of 0.3 is stored as 0.7 and full power as 0. The
  // value isn't clamped.
  return withInstance(obj, [&](ISM2RUNTIME& r) { r.shadowPowerComplement = 1.0f - power; });
}
bool ism2ObjSetRenderStateWord(IsmObject* obj, uint32_t word) {
  return withInstance(obj, [&](ISM2RUNTIME& r) { r.renderState = word; });
}
bool ism2ObjSetStencilRef(IsmObject* obj, uint32_t ref) {
  return withInstance(obj, [&](ISM2RUNTIME& r) { r.stencilReference = ref; });
}
bool ism2ObjSetPowerupFx(IsmObject* obj, bool on) {
  return withInstance(obj, [&](ISM2RUNTIME& r) { r.powerUpOn = on ? 1 : 0; });
}
bool ism2ObjGetPowerupFx(const IsmObject* obj) {
  // Stays false when the instance can't be reached, so false means either off or not available.
  bool on = false;
  withInstance(obj, [&](ISM2RUNTIME& r) { on = r.powerUpOn != 0; });
  return on;
}
bool ism2ObjSetPowerupRimColor(IsmObject* obj, float r, float g, float b) {
  return withInstance(obj, [&](ISM2RUNTIME& i) { i.powerUpRimColour.Set(r, g, b); });
}
bool ism2ObjSetPowerupRimPower(IsmObject* obj, float a, float b, float c) {
  return withInstance(obj, [&](ISM2RUNTIME& i) { i.powerUpRimPower.Set(a, b, c); });
}
bool ism2ObjSetPowerupPhase(IsmObject* obj, float phase) {
  return withInstance(obj, [&](ISM2RUNTIME& r) { r.powerUpPhase = phase; });
}
bool ism2ObjSetRotOrder(IsmObject* obj, uint32_t order) {
  if (!ismObjectLive(obj) || obj->runtime == nullptr) return false;
  obj->runtime->SetRotationOrder(order);
  return true;
}

// ---- Triangle export -----------------------------------------------------------------------------------

int32_t ism2ObjGetMeshCount(const IsmObject* obj) {
  return ismObjectLive(obj) ? static_cast<int32_t>(ism2FileGetMeshCount(obj->record->file)) : 0;
}
int32_t ism2ObjGetSubmeshCount(const IsmObject* obj, int32_t mesh) {
  if (!ismObjectLive(obj) || mesh < 0) return 0;
  return static_cast<int32_t>(ism2FileGetMeshShapeCount(obj->record->file, static_cast<uint32_t>(mesh)));
}
int32_t ism2ObjGetIndexCount(const IsmObject* obj, int32_t mesh, int32_t submesh) {
  // Negative numbers are refused before the casts, which would turn them into huge unsigned
  // indices.
  if (!ismObjectLive(obj) || mesh < 0 || submesh < 0) return 0;
  return static_cast<int32_t>(
      ism2FileGetShapeIndexCount(obj->record->file, static_cast<uint32_t>(mesh), static_cast<uint32_t>(submesh)));
}

bool ism2ObjGetTriangle(const IsmObject* obj, int32_t mesh, int32_t submesh, int32_t k, float out[9]) {
  // Here k counts triangles within the submesh, not indices. The result is three corners of x, y
  // and z; the colour version below gives three corners of four components.
  return ismObjectLive(obj) && out != nullptr && mesh >= 0 && submesh >= 0 && k >= 0 &&
         ism2FileGetTrianglePositions(obj->record->file, static_cast<uint32_t>(mesh), static_cast<uint32_t>(submesh),
                                      static_cast<uint32_t>(k), out);
}
bool ism2ObjGetTriangleColor(const IsmObject* obj, int32_t mesh, int32_t submesh, int32_t k, float out[12]) {
  return ismObjectLive(obj) && out != nullptr && mesh >= 0 && submesh >= 0 && k >= 0 &&
         ism2FileGetTriangleColours(obj->record->file, static_cast<uint32_t>(mesh), static_cast<uint32_t>(submesh),
                                    static_cast<uint32_t>(k), out);
}

static int64_t indexTotal(const IsmObject* obj) {
  // Summed in 64 bits, so the byte sizes derived from it don't overflow on a large model.
  int64_t total = 0;
  const int32_t meshes = ism2ObjGetMeshCount(obj);
  for (int32_t m = 0; m < meshes; ++m) {
    const int32_t shapes = ism2ObjGetSubmeshCount(obj, m);
    for (int32_t s = 0; s < shapes; ++s) total += ism2ObjGetIndexCount(obj, m, s);
  }
  return total;
}

// Sizes are in bytes. Positions take 9 floats, or 36 bytes, per triangle and colours 16 bytes per
// index, so 12 indices need 12 / 3 * 36 = 144 bytes for positions and 12 * 16 = 192 for colours.
int64_t ism2ObjGetTriangleBufferSize(const IsmObject* obj) { return ismObjectLive(obj) ? indexTotal(obj) / 3 * 36 : 0; }
int64_t ism2ObjGetTriangleColorBufferSize(const IsmObject* obj) { return ismObjectLive(obj) ? indexTotal(obj) * 16 : 0; }

using TriangleReader = bool (*)(const IsmObject*, int32_t, int32_t, int32_t, float*);

static int32_t fillTriangles(const IsmObject* obj, float* out, int64_t capacity, int64_t needed, size_t floats,
                             TriangleReader read) {
  // A buffer that is too small is refused outright rather than partly filled. A capacity of -1
  // skips the size check, and the caller then has to make sure that the buffer is large enough.
  if (!ismObjectLive(obj) || out == nullptr || (capacity != -1 && capacity < needed)) return 0;
  int32_t written = 0;
  const int32_t meshes = ism2ObjGetMeshCount(obj);
  for (int32_t m = 0; m < meshes; ++m) {
    const int32_t shapes = ism2ObjGetSubmeshCount(obj, m);
    for (int32_t s = 0; s < shapes; ++s) {
      // Leftover indices are dropped per submesh, so the output never exceeds the computed size:
      // submeshes of 4 and 5 indices write 1 + 1 triangles into space for 9 / 3 = 3.
      const int32_t triangles = ism2ObjGetIndexCount(obj, m, s) / 3;
      for (int32_t k = 0; k < triangles; ++k) {
        // Triangles are packed without gaps across submeshes and meshes; with 9 floats each, the
        // third starts at float 18. The first one that can't be read ends the export, and the
        // count returned covers those before it.
        if (!read(obj, m, s, k, out + static_cast<size_t>(written) * floats)) return written;
        ++written;
      }
    }
  }
  return written;
}

int32_t ism2ObjGetTriangles(const IsmObject* obj, float* out, int64_t capacity) {
  // The 9 floats here must agree with the 36 bytes per triangle in the size function. The capacity
  // is in bytes, but the result is a number of triangles.
  return fillTriangles(obj, out, capacity, ism2ObjGetTriangleBufferSize(obj), 9, ism2ObjGetTriangle);
}
int32_t ism2ObjGetTriangleColors(const IsmObject* obj, float* out, int64_t capacity) {
  return fillTriangles(obj, out, capacity, ism2ObjGetTriangleColorBufferSize(obj), 12, ism2ObjGetTriangleColor);
}
