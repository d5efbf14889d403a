/*
 * Sizes a buffer to an event file, queues the read into it, and turns finished reads of model
 * files into model objects. A model load opens a ticket for the caller's slot, sends the ticket
 * and its generation along in the request's user words, and redeems them in the completion. The
 * slot pointer therefore never travels with the read, and an owner that closed its ticket gets
 * nothing written. Plain-heap buffers hold model files only while they are read; the object is
 * built on a copy in resource memory, which is freed after the object is released. Motions must be
 * unbound before a model can be freed.
 */
#include "game/event/AdvUtil.h"

#include <cstring>

#include "base/Log.h"
#include "game/event/AdvServices.h"
#include "middleware/fileload/FileLoadManager.h"
#include "model/object/IsmObject.h"
#include "model/runtime/Ism2RuntimeDB.h"

namespace {

constexpr int32_t kAdvLowPriority = 2;
constexpr int32_t kAdvModelDefaultMotions = 32;
constexpr int32_t kAdvModelDefaultAttaches = 1;

// The file's size when a load may take it: present, not empty, and within what a load may read.
uint64_t advLoadableSize(int32_t archive, const char* path) {
  // Zero stands for every refusal, so callers test only for 0 and have allocated nothing by then.
  if (path == nullptr) return 0;
  const uint64_t size = advServices().fileSize(archive, path);
  if (size == 0) {
    QV_LOG_WARN("event files: \"%s\" is missing or empty; not loaded", path);
    return 0;
  }
  // The limit itself is accepted: 4294967295 bytes pass, 4294967296 are refused.
  if (size > kAdvFileLoadMax) {
    QV_LOG_WARN("event files: \"%s\" holds %llu bytes, more than a load takes; not loaded", path,
                static_cast<unsigned long long>(size));
    return 0;
  }
  return size;
}

// The caller's parameters with the read bounded by the buffer.
FileLoadParams advBounded(const FileLoadParams* params, uint64_t size) {
  // Works on a copy, so the caller's parameters stay as they were; null gives default parameters.
  FileLoadParams p = params != nullptr ? *params : FileLoadParams{};
  // Replaces whatever capacity the caller set, because the buffer was allocated for exactly this
  // many bytes.
  p.capacity = size;
  return p;
}

constexpr int32_t kAdvTicketCount = 1024;
// A null owner marks a free entry. The generation outlives the owner and tells successive uses of
// the same entry apart.
struct AdvTicket {
  void* owner;
  uint32_t generation;
};
// Zeroed at start, so every entry begins free with generation 0. There is no lock: opening, taking
// and closing belong on the one thread that also runs the completions.
AdvTicket g_advTickets[kAdvTicketCount];

}  // namespace

// Takes the first free entry and raises its generation. If entry 5 is opened, closed and opened
// again, its generation goes from 1 to 2, and a late completion still carrying (5, 1) cannot reach
// the new owner.
int32_t advLoadTicketOpen(void* owner) {
  if (owner == nullptr) return -1;
  for (int32_t i = 0; i < kAdvTicketCount; ++i) {
    if (g_advTickets[i].owner == nullptr) {
      g_advTickets[i].owner = owner;
      ++g_advTickets[i].generation;
      return i;
    }
  }
  return -1;
}

uint32_t advLoadTicketGeneration(int32_t ticket) {
  return ticket >= 0 && ticket < kAdvTicketCount ? g_advTickets[ticket].generation : 0;
}

// The ticket comes back from a request's user word, hence the wide type and the range check before
// it is used as an index. A match clears the owner, so a second take with the same pair gives
// null.
void* advLoadTicketTake(intptr_t ticket, uint32_t generation) {
  if (ticket < 0 || ticket >= kAdvTicketCount) return nullptr;
  AdvTicket& t = g_advTickets[ticket];
  if (t.owner == nullptr || t.generation != generation) return nullptr;
  void* owner = t.owner;
  t.owner = nullptr;
  return owner;
}

void advLoadTicketClose(const void* owner) {
  if (owner == nullptr) return;
  // Goes through the whole table without stopping at the first match, since one owner may have
  // several loads under way. Generations stay; the next open raises them.
  for (AdvTicket& t : g_advTickets) {
    if (t.owner == owner) t.owner = nullptr;
  }
}

int32_t advFree(void* block) {
  if (block != nullptr) advServices().heapFree(block);
  return 0;
}

// On success the buffer's address is not handed back to the caller: the completion in the
// parameters has to free it, as advIsmModelLoaded does. Without such a completion the block would
// stay allocated.
bool advFileLoadHeap(FileLoadRequest** requestSlot, const FileLoadParams* params, int32_t archive, const char* path,
                     int32_t priority) {
  const uint64_t size = advLoadableSize(archive, path);
  if (size == 0) return false;
  void* buffer = advServices().heapAlloc(static_cast<size_t>(size));
  if (buffer == nullptr) {
    QV_LOG_WARN("event files: no memory for the %llu bytes of \"%s\"", static_cast<unsigned long long>(size), path);
    return false;
  }
  const FileLoadParams p = advBounded(params, size);
  if (!advServices().fileLoad(requestSlot, archive, path, buffer, &p, priority)) {
    // Nothing was queued, so no completion will free the buffer.
    advFree(buffer);
    return false;
  }
  return true;
}

// The block is returned as soon as the read is queued, so its contents must not be used until the
// request has completed. The caller owns it and frees it as resource memory, not with advFree.
void* advFileLoadResource(FileLoadRequest** requestSlot, const FileLoadParams* params, int32_t archive,
                          const char* path, int32_t priority) {
  const uint64_t size = advLoadableSize(archive, path);
  if (size == 0) return nullptr;
  void* block = advServices().resourceAllocHigh(static_cast<size_t>(size), path);
  if (block == nullptr) {
    QV_LOG_WARN("event files: no resource block for the %llu bytes of \"%s\"", static_cast<unsigned long long>(size),
                path);
    return nullptr;
  }
  const FileLoadParams p = advBounded(params, size);
  if (!advServices().fileLoad(requestSlot, archive, path, block, &p, priority)) {
    advServices().resourceFree(block);
    return nullptr;
  }
  return block;
}

void* advFileLoadResourceLow(FileLoadRequest** requestSlot, const FileLoadParams* params, int32_t archive,
                             const char* path) {
  return advFileLoadResource(requestSlot, params, archive, path, kAdvLowPriority);
}

bool advIsmLoadModel(FileLoadRequest** requestSlot, int32_t archive, const char* path, int32_t priority,
                     IsmObject** modelSlot, int32_t count, int32_t flag) {
  // Opened before the read is queued because the request has to carry the ticket. A null slot gets
  // -1 too, and ends in the same refusal as a full table.
  const int32_t ticket = advLoadTicketOpen(modelSlot);
  if (ticket < 0) {
    QV_LOG_WARN("event models: no load ticket is free for \"%s\"", path != nullptr ? path : "");
    return false;
  }
  FileLoadParams p;
  p.params[0] = count;
  p.params[1] = flag;
  p.user[0] = ticket;
  p.user[1] = static_cast<intptr_t>(advLoadTicketGeneration(ticket));
  p.callback = advIsmModelLoaded;
  if (advFileLoadHeap(requestSlot, &p, archive, path, priority)) return true;
  // No completion will come for a read that was not queued, so the ticket is taken back here;
  // otherwise its entry would stay occupied.
  advLoadTicketTake(ticket, advLoadTicketGeneration(ticket));
  return false;
}

bool advIsmLoadModelLow(FileLoadRequest** requestSlot, int32_t archive, const char* path, IsmObject** modelSlot,
                        int32_t count, int32_t flag) {
  return advIsmLoadModel(requestSlot, archive, path, kAdvLowPriority, modelSlot, count, flag);
}

int32_t advIsmModelLoaded(void* data, FileLoadRequest* request) {
  // Redeemed before anything else, so the entry is freed on the failure path as well. A null slot
  // means that the owner closed the ticket: the data is then only freed.
  auto** slot = static_cast<IsmObject**>(
      advLoadTicketTake(fsoGetUserData(request, 0), static_cast<uint32_t>(fsoGetUserData(request, 1))));
  if (data == nullptr) {
    // A failed or stopped read: the buffer given with it is still ours.
    advFree(fsoGetData(request));
    return 1;
  }
  const uint64_t size = fsoGetLoadedSize(request);
  if (slot != nullptr && size > 0) {
    char name[kFsoPathMax + 1];
    fsoGetPath(request, name, sizeof name);
    // The object needs memory that outlasts the read buffer, so the file moves to a resource block
    // of the size really loaded.
    void* copy = advServices().resourceAllocHigh(static_cast<size_t>(size), name);
    if (copy != nullptr) {
      std::memcpy(copy, data, static_cast<size_t>(size));
      int32_t motions = fsoGetParam(request, 0);
      int32_t attaches = fsoGetParam(request, 1);
      // A negative motion count replaces both numbers: (-1, 5) becomes (32, 1), while (0, 5) is
      // passed on unchanged.
      if (motions < 0) {
        motions = kAdvModelDefaultMotions;
        attaches = kAdvModelDefaultAttaches;
      }
      IsmObject* obj = ism2ObjCreate(Ism2Image{static_cast<uint8_t*>(copy), static_cast<size_t>(size)}, motions,
                                     attaches, false, false);
      if (obj != nullptr) {
        *slot = obj;
      } else {
        QV_LOG_WARN("event models: \"%s\" is no model that can be used", name);
        // No object took over the copy, so it is freed here and the slot keeps its former value.
        advServices().resourceFree(copy);
      }
    }
  }
  // Reached whether or not a model was made: the read buffer was only a stopover.
  advFree(data);
  return 1;
}

void advIsmObjFree(IsmObject** modelSlot) {
  if (modelSlot == nullptr || *modelSlot == nullptr) return;
  // Attachments go first, then the motion slots are checked, and only then is the object released.
  // Call advIsmObjUnbindMotions beforehand, or the model stays in its slot.
  ism2ObjDetachAll(*modelSlot);
  for (int32_t i = 0; i < (*modelSlot)->record->motionSlotCount; ++i) {
    const IsmMotionSlot& m = (*modelSlot)->motions[i];
    if (m.motion.data != nullptr || m.sideData) {
      // The release would be refused: the object stays where its owner can free it once the
      // motions are unbound, instead of being lost with its model file.
      QV_LOG_WARN("event models: a model with motion slot %d still bound is kept", i);
      return;
    }
  }
  const Ism2Image file = ism2ObjRelease(*modelSlot);
  // Freed only after the release, which gives back the file image the object was built on.
  if (file.data != nullptr) advServices().resourceFree(file.data);
  *modelSlot = nullptr;
}

void advIsmObjUnbindMotion(IsmObject* model, int32_t index) {
  if (model == nullptr) return;
  Ism2Image motion{};
  Ism2SideData side{};
  // On success the motion and its side data pass to this function, which frees them as resource
  // blocks. On refusal nothing is freed.
  if (!ism2ObjUnbindMotion(model, index, &motion, &side)) return;
  if (motion.data != nullptr) advServices().resourceFree(motion.data);
  if (side.data != nullptr) advServices().resourceFree(side.data);
}

void advIsmObjUnbindMotions(IsmObject* model, int32_t count) {
  for (int32_t i = 0; i < count; ++i) advIsmObjUnbindMotion(model, i);
}

void advIsmGetNodeTransform(IsmObject* model, const char* node, AdvIsmTransform* transform) {
  if (transform == nullptr) return;
  // Defaults go in first, so a missing runtime or node still leaves a usable transform.
  advIsmTransformInit(transform);
  const CIsm2RuntimeDB* runtime = ism2ObjGetRuntime(model);
  if (runtime == nullptr || node == nullptr) return;
  float v[3];
  // Each part is copied only if its lookup succeeds; a failed one keeps its default without
  // affecting the other two.
  if (runtime->GetNodeBaseTrans(node, v)) std::memcpy(transform->position, v, sizeof v);
  if (runtime->GetNodeBaseRot(node, v)) std::memcpy(transform->rotation, v, sizeof v);
  if (runtime->GetNodeBaseScale(node, v)) std::memcpy(transform->scale, v, sizeof v);
}
