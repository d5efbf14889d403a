#pragma once
// The event layer's utilities: file loads that size a buffer to the file and queue the read, and the
// model operations of event scenes (load a model file into a model object, release it, unbind its
// motions, read a node's base transform). The tween lives in AdvTween.h.
//
// A load reads at most the bytes its buffer was sized for, and an empty or missing file is refused
// before anything is allocated.

#include <cstdint>

#include "game/event/AdvTween.h"

struct AdvIsmTransform;
struct FileLoadParams;
struct FileLoadRequest;
struct IsmObject;

// The largest file a load takes: its size must fit the 32-bit size word of the data.
constexpr uint64_t kAdvFileLoadMax = 0xFFFFFFFFull;

// Frees a plain-heap block unless null; returns 0.
int32_t advFree(void* block);
// Sizes a plain-heap buffer to the file and queues its read into it with the caller's parameters and
// priority (the request goes to `requestSlot`); the parameters' completion owns the buffer then.
// False, with nothing allocated, for a missing, empty or oversized file; false with the buffer freed
// when the read cannot be queued.
bool advFileLoadHeap(FileLoadRequest** requestSlot, const FileLoadParams* params, int32_t archive, const char* path,
                     int32_t priority);
// The same into a "memResource" block from the high end named by the path; the block, or null.
void* advFileLoadResource(FileLoadRequest** requestSlot, const FileLoadParams* params, int32_t archive,
                          const char* path, int32_t priority);
void* advFileLoadResourceLow(FileLoadRequest** requestSlot, const FileLoadParams* params, int32_t archive,
                             const char* path);

// Load tickets: a read's completion can come after its owner gave the read up (it had finished before
// the cancel took hold) or was freed, so it finds its owner through a ticket that the owner closes,
// never through a pointer it kept. Open gives -1 when every ticket is taken; take answers the owner
// once and closes the ticket, or null when the owner closed it.
int32_t advLoadTicketOpen(void* owner);
uint32_t advLoadTicketGeneration(int32_t ticket);
void* advLoadTicketTake(intptr_t ticket, uint32_t generation);
void advLoadTicketClose(const void* owner);

// Loads a model file and makes a model object of it into `*modelSlot` when the read completes
// (count motion slots and `flag` attachment slots; a negative count gives 32 and 1). The slot is the
// load's ticket owner: advLoadTicketClose(modelSlot) lets a late completion make nothing.
bool advIsmLoadModel(FileLoadRequest** requestSlot, int32_t archive, const char* path, int32_t priority,
                     IsmObject** modelSlot, int32_t count, int32_t flag);
bool advIsmLoadModelLow(FileLoadRequest** requestSlot, int32_t archive, const char* path, IsmObject** modelSlot,
                        int32_t count, int32_t flag);
// The completion of advIsmLoadModel (run by the file manager on the main thread).
int32_t advIsmModelLoaded(void* data, FileLoadRequest* request);
// Releases the slot's model object and frees its model file; the slot is cleared. A model whose
// release is refused (a motion still bound) hands back nothing and nothing is freed.
void advIsmObjFree(IsmObject** modelSlot);
void advIsmObjUnbindMotion(IsmObject* model, int32_t index);
void advIsmObjUnbindMotions(IsmObject* model, int32_t count);
// The named node's base translation, rotation and scale into a freshly initialised transform.
void advIsmGetNodeTransform(IsmObject* model, const char* node, AdvIsmTransform* transform);
