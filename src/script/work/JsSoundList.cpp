/*
 * Keeps a hash table of playing sounds, keyed by handle, where each item remembers the work,
 * serial and owner that started it. The pause, stop and volume calls walk the table, pick items by
 * kind and origin, and pass the action to the sound layer through gOps. Adding a sound also files
 * it by cue in a per-frame duplicate list. JS_SoundListUpdate, run once a frame, evens out the
 * loudness of those duplicates, empties that list, drops ended sounds and moves the followers.
 */
#include "script/work/JsSoundList.h"

#include <cstring>

#include "base/Log.h"
#include "runtime/util/KeyHashTable.h"
#include "script/work/JsInternal.h"
#include "script/work/JsTransform.h"

namespace {

struct DuplicateGroup {
  const void* acb;
  int32_t cue;
  int32_t count;
  int32_t first;
  int32_t last;
};

// Nodes link by index into gNodes, and -1 ends a group's chain.
struct DuplicateNode {
  void* handle;
  int32_t next;
};

const JsSoundOps* gOps = JS_SoundLayerOps();
KeyHashTable gTable;
bool gCreated = false;
DuplicateGroup gGroups[kJsSoundGroupMax];
DuplicateNode gNodes[kJsSoundGroupMax];
int32_t gGroupCount = 0;
int32_t gNodeCount = 0;

// Handles are pointers; the table keys on 32 bits of them and the item keeps the whole handle.
uint32_t keyOf(const void* handle) {
  const auto v = reinterpret_cast<uintptr_t>(handle);
  // Folding in the high half lets handles that differ only there get different keys, yet two can
  // still collide: on 64 bits, 0x100000010 and 0x11 both give 0x11. Widening before the shift
  // keeps it defined where pointers have 32 bits.
  return static_cast<uint32_t>(v ^ (static_cast<uint64_t>(v) >> 32));
}

// A true result also means gOps is not null, which applyPause, stopItem and setVolumeOf rely on.
bool playing(void* handle) { return gOps != nullptr && gOps->isPlaying != nullptr && gOps->isPlaying(handle); }

// Works from both pause bits, so a sound paused by the global and the owner call resumes only when
// both bits are cleared.
void applyPause(JsSoundItem* item) {
  if (!playing(item->handle) || gOps->pause == nullptr) return;
  gOps->pause(item->handle, (item->flags & (kJsSoundPausedAll | kJsSoundPausedOwner)) != 0);
}

void moveToWork(const JsSoundItem* item) {
  if (gOps == nullptr || gOps->setPosition == nullptr) return;
  JsWork* w = JS_GetWork(item->work);
  // The serial differs once another work has taken the same index, so an old sound does not jump
  // to the newcomer.
  if (w == nullptr || w->state == 0 || w->serial != item->serial) return;
  float x, y, z;
  JS_WorkJointPosition(kJsEvalRoot, w, kJsJointCount - 1, &x, &y, &z);
  gOps->setPosition(item->handle, x, y, z);
}

// A null root never matches, and neither does a sound whose work has died or been replaced.
bool rootMatches(const JsSoundItem* item, const JsWorkRoot* root) {
  const JsWork* w = JS_GetWork(item->work);
  return w != nullptr && w->state != 0 && w->serial == item->serial && w->root == root && root != nullptr;
}

// Walks by slot number and hands the slot to the visitor, so JS_SoundListUpdate can remove the
// current item during the walk.
template <typename Visit>
void forEachItem(Visit visit) {
  if (!gCreated) return;
  const auto capacity = static_cast<int32_t>(gTable.GetCapacity());
  for (int32_t slot = 0; slot < capacity; ++slot) {
    if (auto* item = static_cast<JsSoundItem*>(gTable.GetAt(slot))) visit(item, slot);
  }
}

// The item stays listed; JS_SoundListUpdate removes it once the sound no longer reports playing.
void stopItem(JsSoundItem* item) {
  if (playing(item->handle) && gOps->stop != nullptr) gOps->stop(item->handle);
}

void setVolumeOf(void* handle, float volume, int32_t fade) {
  if (playing(handle) && gOps->setVolume != nullptr) gOps->setVolume(handle, volume, fade);
}

// Files the handle under its sound bank and cue. A sound without either is no error: it returns 0
// and takes no part in the loudness sharing.
int32_t addDuplicate(void* handle) {
  if (gOps == nullptr || gOps->getAcb == nullptr || gOps->getCueId == nullptr) return 0;
  const void* acb = gOps->getAcb(handle);
  const int32_t cue = gOps->getCueId(handle);
  if (acb == nullptr || cue == -1) return 0;
  if (gNodeCount >= kJsSoundGroupMax) return -1;
  DuplicateGroup* group = nullptr;
  for (int32_t i = 0; i < gGroupCount; ++i) {
    if (gGroups[i].acb == acb && gGroups[i].cue == cue) group = &gGroups[i];
  }
  const int32_t node = gNodeCount;
  if (group == nullptr) {
    if (gGroupCount >= kJsSoundGroupMax) return -1;
    group = &gGroups[gGroupCount++];
    *group = {acb, cue, 0, node, node};
  } else {
    // The old tail is linked to the new index before that node is filled in below; the group's
    // last index makes appending possible without walking the chain.
    gNodes[group->last].next = node;
    group->last = node;
  }
  gNodes[gNodeCount++] = {handle, -1};
  ++group->count;
  return 0;
}

}  // namespace

void JS_SetSoundOps(const JsSoundOps* ops) { gOps = ops != nullptr ? ops : JS_SoundLayerOps(); }
const JsSoundOps* JS_GetSoundOps() { return gOps; }

int32_t JS_SoundListCreate(uint32_t capacity) {
  // An existing list is dropped first, so creating again forgets the sounds listed so far without
  // stopping them.
  JS_SoundListDestroy();
  if (gTable.Create(sizeof(JsSoundItem), capacity) != 0) {
    QV_LOG_ERROR("work: the sound list of %u slots cannot be made", capacity);
    return -1;
  }
  gCreated = true;
  gGroupCount = gNodeCount = 0;
  return 0;
}

void JS_SoundListDestroy() {
  if (gCreated) gTable.Free();
  gCreated = false;
  gGroupCount = gNodeCount = 0;
}

int32_t JS_SoundListAdd(uint32_t kind, int32_t work, int32_t ownerKey, void* handle) {
  if (!gCreated || handle == nullptr) return -1;
  const uint32_t key = keyOf(handle);
  if (auto* listed = static_cast<JsSoundItem*>(gTable.Find(key))) {
    // Equal keys do not prove equal handles, so the whole pointer is compared before the sound
    // counts as listed.
    if (listed->handle == handle) return 1;
    QV_LOG_WARN("work: sound handle %p shares its key with a listed one; not listed", handle);
    return -1;
  }
  // The mask strips position and pause bits from the caller's kind, so a new item starts unpaused
  // and unplaced. The serial is taken now and ties the sound to this life of the work.
  const JsSoundItem item = {kind & kJsSoundAllKinds, JS_WorkGetSerial(work), work, ownerKey, handle};
  const int32_t inserted = gTable.Insert(key, &item);
  if (inserted != 0) return inserted;
  if (gTable.Find(key) == nullptr) return -1;
  return addDuplicate(handle);
}

void JS_SoundListSetPositioned(void* handle, int32_t work, bool follow) {
  JsSoundItem* item = JS_SoundListFind(handle);
  if (item == nullptr) return;
  item->flags |= kJsSoundPositioned;
  if (follow) item->flags |= kJsSoundFollows;
  // The copy places the sound at the given work without changing the item; later following uses
  // the work stored when the sound was added.
  JsSoundItem at = *item;
  at.work = work;
  at.serial = JS_WorkGetSerial(work);
  moveToWork(&at);
}

void JS_SoundListPauseAll(bool pause, uint32_t kindMask) {
  forEachItem([&](JsSoundItem* item, int32_t) {
    if ((item->flags & kindMask & kJsSoundAllKinds) == 0) return;
    if (pause)
      item->flags |= kJsSoundPausedAll;
    else
      item->flags &= ~kJsSoundPausedAll;
    applyPause(item);
  });
}

void JS_SoundListPauseOwner(int32_t ownerKey, bool pause, uint32_t kindMask) {
  forEachItem([&](JsSoundItem* item, int32_t) {
    if ((item->flags & kindMask & kJsSoundAllKinds) == 0 || item->ownerKey != ownerKey) return;
    if (pause)
      item->flags |= kJsSoundPausedOwner;
    else
      item->flags &= ~kJsSoundPausedOwner;
    applyPause(item);
  });
}

// Shares the owner pause bit with JS_SoundListPauseOwner and JS_WorkPauseSounds, so a resume
// through one of them undoes a pause made through another.
void JS_SoundListPauseRoot(const JsWorkRoot* root, bool pause, uint32_t kindMask) {
  forEachItem([&](JsSoundItem* item, int32_t) {
    if ((item->flags & kindMask & kJsSoundAllKinds) == 0 || !rootMatches(item, root)) return;
    if (pause)
      item->flags |= kJsSoundPausedOwner;
    else
      item->flags &= ~kJsSoundPausedOwner;
    applyPause(item);
  });
}

void JS_SoundListStopOwner(int32_t ownerKey, uint32_t kindMask) {
  forEachItem([&](JsSoundItem* item, int32_t) {
    if ((item->flags & kindMask & kJsSoundAllKinds) != 0 && item->ownerKey == ownerKey) stopItem(item);
  });
}

void JS_SoundListStopRoot(const JsWorkRoot* root, uint32_t kindMask) {
  forEachItem([&](JsSoundItem* item, int32_t) {
    if ((item->flags & kindMask & kJsSoundAllKinds) != 0 && rootMatches(item, root)) stopItem(item);
  });
}

// Compares the stored serial alone, so it still reaches the sounds of a work that has since died,
// which the root form cannot.
void JS_SoundListStopSerial(uint32_t serial, uint32_t kindMask) {
  forEachItem([&](JsSoundItem* item, int32_t) {
    if ((item->flags & kindMask & kJsSoundAllKinds) != 0 && item->serial == serial) stopItem(item);
  });
}

void JS_SoundListSetVolumeSerial(uint32_t serial, float volume, int32_t fade, uint32_t kindMask) {
  forEachItem([&](JsSoundItem* item, int32_t) {
    if ((item->flags & kindMask & kJsSoundAllKinds) != 0 && item->serial == serial) setVolumeOf(item->handle, volume, fade);
  });
}

// A dead work is refused here, though its sounds can still be reached by serial.
void JS_SoundListSetWorkVolume(int32_t work, float volume, int32_t fade, uint32_t kindMask) {
  if (!JS_WorkIsLive(work)) return;
  JS_SoundListSetVolumeSerial(JS_WorkGetSerial(work), volume, fade, kindMask);
}

void JS_SoundListSetVolume(void* handle, float volume, int32_t fade) {
  if (JS_SoundListFind(handle) != nullptr) setVolumeOf(handle, volume, fade);
}

void JS_WorkPauseSounds(int32_t work, bool pause, uint32_t kindMask) {
  if (!JS_WorkIsLive(work)) return;
  const uint32_t serial = JS_WorkGetSerial(work);
  forEachItem([&](JsSoundItem* item, int32_t) {
    // The index alone could match sounds left by an earlier work in the same slot, so the serial
    // must agree too.
    if ((item->flags & kindMask & kJsSoundAllKinds) == 0 || item->work != work || item->serial != serial) return;
    if (pause)
      item->flags |= kJsSoundPausedOwner;
    else
      item->flags &= ~kJsSoundPausedOwner;
    applyPause(item);
  });
}

void JS_WorkTreeStopSounds(JsWorkRoot* root) { JS_SoundListStopRoot(root, kJsSoundAllKinds); }

void JS_WorkTreeStopSoundsAndKill(JsWorkRoot* root) {
  JS_WorkTreeStopSounds(root);
  JS_WorkKillTree(root);
}

void JS_SoundListUpdate() {
  for (int32_t g = 0; g < gGroupCount; ++g) {
    const int32_t n = gGroups[g].count;
    if (n < 2) continue;
    const float share = 1.0f / static_cast<float>(n);
    // Each of n duplicates gets 1.3 / n: two play at 0.65, four at 0.325. A lone sound keeps its
    // own volume.
    const float volume = share * 0.3f + share;
    int32_t guard = 0;
    for (int32_t node = gGroups[g].first; node >= 0 && guard < kJsSoundGroupMax; node = gNodes[node].next, ++guard)
      setVolumeOf(gNodes[node].handle, volume, 0);
  }
  // Groups last one frame, so the same cue started in the next frame opens a new group. They are
  // emptied even when no volume had to change.
  gGroupCount = gNodeCount = 0;
  forEachItem([&](JsSoundItem* item, int32_t slot) {
    if (!playing(item->handle)) {
      gTable.RemoveAt(slot);
      return;
    }
    // A sound placed without follow has only the first bit and stays where
    // JS_SoundListSetPositioned put it.
    if ((item->flags & (kJsSoundPositioned | kJsSoundFollows)) == (kJsSoundPositioned | kJsSoundFollows)) moveToWork(item);
  });
}

int32_t JS_SoundListSlotCount() { return gCreated ? static_cast<int32_t>(gTable.GetCapacity()) : 0; }
int32_t JS_SoundListItemCount() { return gCreated ? static_cast<int32_t>(gTable.GetCount()) : 0; }
bool JS_SoundListSlotUsed(int32_t slot) { return gCreated && gTable.IsUsedAt(slot); }
JsSoundItem* JS_SoundListItemAt(int32_t slot) { return gCreated ? static_cast<JsSoundItem*>(gTable.GetAt(slot)) : nullptr; }
void JS_SoundListRemoveAt(int32_t slot) {
  if (gCreated) gTable.RemoveAt(slot);
}

// Returns null when another handle with the same key holds the entry, so callers never act on the
// wrong sound.
JsSoundItem* JS_SoundListFind(void* handle) {
  if (!gCreated || handle == nullptr) return nullptr;
  auto* item = static_cast<JsSoundItem*>(gTable.Find(keyOf(handle)));
  return item != nullptr && item->handle == handle ? item : nullptr;
}

JsSoundItem* JS_SoundListNth(int32_t n) {
  // The sign is tested before the cast, which would turn -1 into a huge index.
  return gCreated && n >= 0 ? static_cast<JsSoundItem*>(gTable.GetNth(static_cast<uint32_t>(n))) : nullptr;
}

int32_t JS_SoundListGroupCount() { return gGroupCount; }
