// The work system's records and pools: creation, linking and killing of works, the sub-work slots,
// run flags, child trees and the per-work update.

#include <cstdlib>
#include <cstring>

#include "base/Log.h"
#include "runtime/memory/ZeroFill.h"
#include "script/host/ScriptHost.h"
#include "script/work/JsInternal.h"
#include "script/work/JsSoundList.h"
#include "script/work/JsTransform.h"
#include "sources/kernel/ConsoleServices.h"

// Holds the pools, the free ring, the run flags and the camera for the functions below. Works and
// sub-works refer to one another by index into its arrays, with -1 for none. JS_SysInit has to
// fill it before a work can be made, and JS_SysTerm returns it to its initial state apart from the
// camera callbacks.
JsSystem gJs;

namespace {

// Blocks are freed through whatever pair is set at that moment, so the pair must stay the same
// from JS_SysInit to JS_SysTerm.
JsAllocFn gJsWorkAlloc = nullptr;
JsFreeFn gJsWorkFree = nullptr;

// Only the calloc path promises zeroed memory. JS_SysInit therefore gives all four arrays their
// starting contents itself.
void* jsAlloc(size_t bytes) {
  if (gJsWorkAlloc != nullptr) return gJsWorkAlloc(bytes);
  return std::calloc(1, bytes);
}

// Null is accepted so that a failed JS_SysInit can hand back all four blocks without knowing which
// of them were obtained.
void jsFree(void* block) {
  if (block == nullptr) return;
  if (gJsWorkFree != nullptr)
    gJsWorkFree(block);
  else
    std::free(block);
}

// The state a child-tree attachment keeps in its sub-work.
struct JsChildTree {
  // Embedded, not pointed to: the tree's works keep a pointer to this root, so they must be gone
  // before the sub-work that contains it is zeroed.
  JsWorkRoot root;
  CwFileWork* fileWork;
  int32_t ownerKey;
  JsChildTreeHook hook;
  intptr_t hookValue;
};

// Holds the system lock for a scope. Scopes nest on one thread, for example JS_WorkKillTree, then
// JS_WorkKill, then JS_SubWorkRelease, so the mutex has to let its holder lock it again.
class JsWorkSysLock {
 public:
  JsWorkSysLock() { JS_SysLock(); }
  ~JsWorkSysLock() { JS_SysUnlock(); }
  JsWorkSysLock(const JsWorkSysLock&) = delete;
  JsWorkSysLock& operator=(const JsWorkSysLock&) = delete;
};

// Clears a work, then sets the fields whose neutral value is not zero. It neither unlinks the work
// nor releases its sub-works; JS_WorkKill does both beforehand, because the links and slot indexes
// are lost here.
void resetWork(JsWork* w) {
  std::memset(static_cast<void*>(w), 0, sizeof *w);
  // The index comes from the distance to the pool's start, so gJs.works and gJs.created must both
  // be set before the first reset.
  gJs.created[w - gJs.works] = 0;
  w->parent = -1;
  w->parentJoint = 0;
  for (JsJoint& j : w->joints) JS_JointReset(&j);
  w->ownerKey = -1;
  w->prev = -1;
  w->next = -1;
  // Killing and creating both pass through here, so a slot that was reused while a callback ran
  // shows a different serial. JS_WorkUpdate relies on that.
  w->serial = ++gJs.serial;
  mtxIdentity(&w->world);
  w->colour = {1.0f, 1.0f, 1.0f};
  w->alpha = 1.0f;
}

int32_t workIndex(const JsWork* w) { return static_cast<int32_t>(w - gJs.works); }

// Closes the gap in the root's child list. With children 4, 7, 9, removing 7 joins 4 and 9, while
// removing 4 makes 7 the first child. A work without a root is left as it is.
void unlinkFromRoot(JsWork* w) {
  JsWorkRoot* root = w->root;
  if (root == nullptr) return;
  const int32_t n = workIndex(w);
  if (jsValidWork(w->prev))
    gJs.works[w->prev].next = w->next;
  if (jsValidWork(w->next))
    gJs.works[w->next].prev = w->prev;
  if (root->firstChild == n) root->firstChild = jsValidWork(w->next) ? w->next : -1;
  if (root->lastChild == n) root->lastChild = jsValidWork(w->prev) ? w->prev : -1;
  w->prev = w->next = -1;
  w->root = nullptr;
}

// Joint and slot are not checked here; callers pass values already in range. An empty slot gives
// null.
JsSubWork* slotSub(const JsWork* w, int32_t joint, int32_t slot) {
  const int32_t index = w->joints[joint].slots[slot];
  return jsValidSub(index) ? &gJs.subs[index] : nullptr;
}

// Takes null, so a result of slotSub can be passed straight in.
bool isObject(const JsSubWork* s) {
  return s != nullptr && (s->type == kJsSubObject3d || s->type == kJsSubObject2d) && s->object != nullptr;
}

// A root override of zero or more wins over the joint's own flags. A child tree's root receives
// the flags its parent joint was drawn with, so an override carries on down through nested trees.
int32_t renderFlagsFor(const JsWork* w, const JsJoint& j) {
  if (w->root != nullptr && w->root->renderOverride >= 0) return w->root->renderOverride;
  return j.renderFlags;
}

// A single bit has to be set both in the work's state and in the system flags, so either the work
// or the whole system can switch an activity off.
bool jsWorkBothHave(const JsWork* w, uint32_t bit) {
  return (static_cast<uint32_t>(w->state) & gJs.flags & bit) != 0;
}

int32_t attach(int32_t n, int32_t joint, int32_t slot, int32_t type, JsMotionFn motion, JsObjectFn object,
               int32_t argument) {
  if (!jsValidWork(n) || joint < 0 || joint >= kJsJointCount || slot < 0 || slot >= kJsSlotCount) return -1;
  JsWork* w = &gJs.works[n];
  if (!jsLive(w)) return -1;
  // The new sub-work is taken before the old one is released. When the pool is exhausted the call
  // fails and the slot keeps what it had.
  const int32_t index = JS_SubWorkAlloc();
  if (index < 0) return -1;
  JS_SubWorkRelease(n, joint, slot);
  // Attaching turns all run flags back on, which undoes an earlier hide or freeze of this work.
  w->state = -1;
  JsSubWork* s = &gJs.subs[index];
  std::memset(static_cast<void*>(s), 0, sizeof *s);
  s->type = type;
  s->motion = motion;
  s->object = object;
  s->argument = argument;
  ++gJs.inUse;
  w->joints[joint].slots[slot] = index;
  return index;
}

// Returns the index at the ring's release cursor. A consistent ring always has a taken entry there;
// should it not, the next taken entry receives the index so no free sub-work is overwritten.
void ringReturn(int32_t index) {
  int32_t i = gJs.releaseCursor;
  for (int32_t tries = 0; tries < gJs.subCount && gJs.ring[i] >= 0; ++tries) i = i + 1 >= gJs.subCount ? 0 : i + 1;
  if (gJs.ring[i] >= 0) {
    QV_LOG_ERROR("work: the sub-work ring has no room for %d", index);
    return;
  }
  // The cursor moves on by one and wraps: with 4 sub-works and the cursor at 3, the index goes
  // into entry 3 and the next release starts at entry 0.
  gJs.ring[i] = index;
  gJs.releaseCursor = i + 1 >= gJs.subCount ? 0 : i + 1;
}

// The object callback behind a child tree: it spawns the tree, passes on speed and placement, and
// kills it on release. A result of 1 tells the caller that the sub-work can go.
int32_t childTreeCallback(JsWork* work, JsSubWork* sub, int32_t command, void* argument, intptr_t) {
  auto* tree = jsSubWorkData<JsChildTree>(sub);
  switch (command) {
    case kJsCmdStart:
      jsSpawnTree(&tree->root, tree->fileWork, tree->ownerKey, work != nullptr ? work->unscaled : 0);
      // Start clears the hook, so a hook has to be set after JS_ChildTreeAttach, which issues this
      // command itself.
      tree->hook = nullptr;
      return 0;
    case kJsCmdSpeed:
      if (argument != nullptr) std::memcpy(&tree->root.speed, argument, sizeof(float));
      return 0;
    case kJsCmdRelease: {
      JsWorkSysLock lock;
      // Must run while the sub-work's data is intact, since the list being emptied starts in the
      // root stored there.
      JS_WorkKillTree(&tree->root);
      tree->hook = nullptr;
      return 0;
    }
    case kJsCmdPrepare: {
      auto* record = static_cast<JsDrawRecord*>(argument);
      if (record == nullptr) return 0;
      // A copy, so that the hook can move the tree through its second argument while the joint's
      // matrix, which later joints build on, stays as it is.
      Matrix44 placed = *record->matrix;
      if (tree->hook != nullptr) tree->hook(record, &placed, tree->hookValue);
      JS_WorkRootSetMatrix(&tree->root, placed);
      std::memcpy(&tree->root.colour, record->colour, 3 * sizeof(float));
      tree->root.alpha = *record->alpha;
      tree->root.texOffset[0] = record->texOffset[0];
      tree->root.texOffset[1] = record->texOffset[1];
      tree->root.renderOverride = record->renderFlags;
      // Once the last work of the tree has ended, the 1 makes JS_WorkUpdate release this sub-work
      // at the end of the joint's pass.
      return tree->root.firstChild < 0 ? 1 : 0;
    }
    default:
      return 0;
  }
}

}  // namespace

void JS_SetAllocator(JsAllocFn alloc, JsFreeFn free) {
  gJsWorkAlloc = alloc;
  gJsWorkFree = free;
}

// Makes the pools once. A further call returns true and keeps the existing sizes, whatever it asks
// for; JS_SysTerm has to come first to change them.
bool JS_SysInit(int32_t workCount, int32_t subWorkCount) {
  if (gJs.works != nullptr) return true;
  if (workCount <= 0 || subWorkCount <= 0) {
    QV_LOG_ERROR("work: pools of %d works and %d sub-works cannot be made", workCount, subWorkCount);
    return false;
  }
  // The camera callbacks may be registered before the system starts, so they are carried over the
  // reset of gJs.
  const JsCameraQueryFn query = gJs.cameraQuery;
  const JsCameraSetFn set = gJs.cameraSet;
  gJs = JsSystem{};
  gJs.cameraQuery = query;
  gJs.cameraSet = set;
  auto* works = static_cast<JsWork*>(jsAlloc(sizeof(JsWork) * static_cast<size_t>(workCount)));
  auto* subs = static_cast<JsSubWork*>(jsAlloc(sizeof(JsSubWork) * static_cast<size_t>(subWorkCount)));
  auto* ring = static_cast<int32_t*>(jsAlloc(sizeof(int32_t) * static_cast<size_t>(subWorkCount)));
  auto* created = static_cast<uint8_t*>(jsAlloc(static_cast<size_t>(workCount)));
  // Nothing has been stored in gJs yet, so after a failure here gJs.works is still null and the
  // call can be repeated.
  if (works == nullptr || subs == nullptr || ring == nullptr || created == nullptr) {
    QV_LOG_ERROR("work: no memory for %d works and %d sub-works", workCount, subWorkCount);
    jsFree(works);
    jsFree(subs);
    jsFree(ring);
    jsFree(created);
    return false;
  }
  gJs.works = works;
  gJs.subs = subs;
  gJs.ring = ring;
  gJs.created = created;
  gJs.workCount = workCount;
  gJs.subCount = subWorkCount;
  UltMutex mutex = -1;
  if (ultMutexCreate(&mutex, "JS_SYS", nullptr, nullptr) != 0) {
    QV_LOG_ERROR("work: the JS_SYS lock cannot be created");
    // The pools already belong to gJs at this point, so JS_SysTerm frees them.
    JS_SysTerm();
    return false;
  }
  gJs.mutex = mutex;
  jsWorkersStart();  // says itself why when the workers cannot start
  gJs.ready = true;
  for (int32_t n = 0; n < workCount; ++n) resetWork(&works[n]);
  // Most sub-works are never used: those the allocator handed out untouched stay out of memory.
  qv::zeroFill(subs, sizeof(JsSubWork) * static_cast<size_t>(subWorkCount));
  // The resets above used up serials; starting again from 0 gives the first work created the
  // serial 1.
  gJs.serial = 0;
  gJs.flags = 0xffffffffu;
  gJs.allocCursor = gJs.releaseCursor = 0;
  // The ring starts full. Allocation and release each walk forward with their own cursor, so a
  // freed index goes to the back of the queue: with 4 sub-works, taking 0 and returning it makes 1
  // the next one handed out.
  for (int32_t i = 0; i < subWorkCount; ++i) ring[i] = i;
  return true;
}

// The workers stop before the mutex and the pools go. No release command is sent from here, so
// objects that hold something of their own need their works killed beforehand.
void JS_SysTerm() {
  jsWorkersStop();
  if (gJs.mutex >= 0) {
    UltMutex mutex = gJs.mutex;
    ultMutexDestroy(&mutex);
  }
  jsFree(gJs.works);
  jsFree(gJs.subs);
  jsFree(gJs.ring);
  jsFree(gJs.created);
  const JsCameraQueryFn query = gJs.cameraQuery;
  const JsCameraSetFn set = gJs.cameraSet;
  gJs = JsSystem{};
  gJs.cameraQuery = query;
  gJs.cameraSet = set;
}

bool JS_IsReady() { return gJs.ready; }
int32_t JS_GetWorkCount() { return gJs.workCount; }
int32_t JS_GetSubWorkCount() { return gJs.subCount; }

// Does nothing while there is no mutex, so callers need not check whether the system is running.
void JS_SysLock() {
  if (gJs.mutex < 0) return;
  UltMutex mutex = gJs.mutex;
  ultMutexLock(&mutex);
}

void JS_SysUnlock() {
  if (gJs.mutex < 0) return;
  UltMutex mutex = gJs.mutex;
  ultMutexUnlock(&mutex);
}

// Camera ---------------------------------------------------------------------------------------------

void JS_SetUserCallbacks(JsCameraQueryFn query, JsCameraSetFn set) {
  gJs.cameraQuery = query;
  gJs.cameraSet = set;
}

// The stored camera changes only when the query succeeds; otherwise the last position and angles
// stay in force.
bool JS_QueryCamera() {
  if (gJs.cameraQuery == nullptr) return false;
  float eye[3] = {};
  float angles[3] = {};
  if (!gJs.cameraQuery(eye, angles)) return false;
  gJs.cameraPosition = {eye[0], eye[1], eye[2]};
  gJs.cameraAngles = {angles[0], angles[1], angles[2]};
  return true;
}

// Only forwards the values to the callback. The camera that JS_GetCameraPosition reports is
// changed by JS_SetCamera, which in turn notifies nobody.
void JS_NotifyCamera(const float position[3], const float angles[3], const float parameters[3]) {
  if (gJs.cameraSet != nullptr) gJs.cameraSet(position, angles, parameters);
}

void JS_SetCamera(const Vector3& position, const Vector3& angles) {
  gJs.cameraPosition = position;
  gJs.cameraAngles = angles;
}

const Vector3& JS_GetCameraPosition() { return gJs.cameraPosition; }
const Vector3& JS_GetCameraAngles() { return gJs.cameraAngles; }

// System flags -----------------------------------------------------------------------------------------

uint32_t JS_GetSystemFlags() { return gJs.flags; }
void JS_SetSystemFlags(uint32_t flags) { gJs.flags = flags; }

void JS_SetSystemFlag(bool drawOn) {
  if (drawOn)
    gJs.flags |= kJsFlagDraw;
  else
    gJs.flags &= ~kJsFlagDraw;
}

bool JS_IsDrawEnabled() { return (gJs.flags & kJsFlagDraw) != 0; }

// Drawing keeps its flag, so paused works remain visible while motions and scripts stand still.
// The sounds are paused and resumed along with them.
void JS_SetPause(bool on) {
  if (on)
    gJs.flags &= ~(kJsFlagUpdate | kJsFlagScript);
  else
    gJs.flags |= kJsFlagUpdate | kJsFlagScript;
  JS_SoundListPauseAll(on, kJsSoundAllKinds);
}

void JS_TogglePause() { JS_SetPause(!JS_IsPaused()); }

// Paused means that both bits are off. With only one cleared through JS_SetSystemFlags this is
// false, and JS_TogglePause would then clear the other as well.
bool JS_IsPaused() { return (gJs.flags & (kJsFlagUpdate | kJsFlagScript)) == 0; }

// Works ------------------------------------------------------------------------------------------------

JsWork* JS_GetWork(int32_t n) { return jsValidWork(n) ? &gJs.works[n] : nullptr; }

bool JS_WorkIsLive(int32_t n) { return jsValidWork(n) && jsLive(&gJs.works[n]); }

// Gives 1 when a script thread is bound to the slot, 2 for a live work without one, and 0
// otherwise. The thread is tested first, so 1 does not say whether the work itself is live.
int32_t JS_WorkIsAlive(int32_t n) {
  if (!jsValidWork(n)) return 0;
  if (stcm2HostIsBound(stcm2HostGet(), n)) return 1;
  return gJs.created[n] != 0 && jsLive(&gJs.works[n]) ? 2 : 0;
}

// The number comes from the script host, so a work and its thread share one index. It is handed
// back if the work cannot be made.
int32_t JS_WorkCreate(int32_t ownerKey, JsWorkRoot* root) {
  const int32_t n = stcm2HostAllocThread(stcm2HostGet());
  if (n < 0) return -1;
  if (JS_WorkCreateAt(n, ownerKey, root) < 0) {
    stcm2HostReleaseSlot(stcm2HostGet(), n);
    return -1;
  }
  return n;
}

// Refuses a live slot, so an existing work is never overwritten. The new one has all run flags on
// and no parent.
int32_t JS_WorkCreateAt(int32_t n, int32_t ownerKey, JsWorkRoot* root) {
  if (!jsValidWork(n) || jsLive(&gJs.works[n])) return -1;
  JsWork* w = &gJs.works[n];
  resetWork(w);
  w->state = -1;
  gJs.created[n] = 1;
  w->root = root;
  w->ownerKey = ownerKey;
  if (root != nullptr) {
    // Appends at the tail. With children 4 and 7, a new work 9 gets 7 as its predecessor and
    // becomes the last child; the first child changes only if there was none.
    w->prev = jsValidWork(root->lastChild) ? root->lastChild : -1;
    w->next = -1;
    if (w->prev >= 0) gJs.works[w->prev].next = n;
    root->lastChild = n;
    if (!jsValidWork(root->firstChild)) root->firstChild = n;
  }
  return n;
}

void JS_WorkBindThread(int32_t n, int32_t ownerKey) {
  if (JS_WorkCreateAt(n, ownerKey, nullptr) < 0) {
    // A thread that starts on a slot whose work lives on takes the work over.
    if (!jsValidWork(n)) return;
    // Only the owner key and the run mode change here; joints, links and sub-works stay as the
    // earlier work left them.
    gJs.works[n].ownerKey = ownerKey;
  }
  gJs.works[n].runMode = kJsRunScript;
}

// Ends the work but leaves its host slot taken; JS_WorkKillAndRelease is the call that also frees
// the slot.
void JS_WorkKill(int32_t n) {
  if (!jsValidWork(n)) return;
  JsWork* w = &gJs.works[n];
  if (!jsLive(w)) return;
  JsWorkSysLock lock;
  // Release callbacks run here while the work is still live and linked, so they can still read its
  // fields.
  for (int32_t j = 0; j < kJsJointCount; ++j) JS_JointReleaseSubWorks(n, j);
  if (!jsLive(w)) return;  // a release callback ended it already
  // Has to precede the reset, which wipes the root, prev and next that unlinking needs.
  unlinkFromRoot(w);
  resetWork(w);
}

// With a bound thread the whole job is left to the host's kill. Only a slot without one is killed
// and released directly.
void JS_WorkKillAndRelease(int32_t n) {
  ScriptHost* host = stcm2HostGet();
  if (stcm2HostIsBound(host, n)) {
    stcm2HostKillThread(host, n);
    return;
  }
  JS_WorkKill(n);
  stcm2HostReleaseSlot(host, n);
}

void JS_WorkKillTree(JsWorkRoot* root) {
  if (root == nullptr || gJs.works == nullptr) return;
  JsWorkSysLock lock;
  // Each pass takes the current first child, because a kill may remove more than one work from the
  // list. The guard limits the passes to one more than the pool size should a kill leave its work
  // in place.
  for (int32_t guard = 0; guard <= gJs.workCount && root->firstChild >= 0; ++guard) {
    const int32_t n = root->firstChild;
    if (!jsValidWork(n) || !jsLive(&gJs.works[n]) || gJs.works[n].root != root) {
      QV_LOG_WARN("work: child list of a root names work %d that is not its own; list dropped", n);
      root->firstChild = root->lastChild = -1;
      break;
    }
    JS_WorkKillAndRelease(n);
  }
}

// Tests each slot as it comes to it, since killing one work can end others through its child
// trees. Works that ended that way before their turn are not counted.
int32_t JS_WorkKillByOwner(int32_t key) {
  int32_t killed = 0;
  for (int32_t n = 0; n < gJs.workCount; ++n) {
    if (jsLive(&gJs.works[n]) && gJs.works[n].ownerKey == key) {
      JS_WorkKillAndRelease(n);
      ++killed;
    }
  }
  return killed;
}

int32_t JS_WorkSetRunFlags(int32_t n, bool hide, bool freeze, bool stopScript) {
  if (!JS_WorkIsLive(n)) return -1;
  JsWork* w = &gJs.works[n];
  // Starts from everything on, so the arguments describe the complete new state: passing false
  // three times shows and resumes the work.
  w->state = -1;
  if (hide) w->state &= ~static_cast<int32_t>(kJsFlagDraw);
  if (freeze) w->state &= ~static_cast<int32_t>(kJsFlagUpdate);
  if (stopScript) w->state &= ~static_cast<int32_t>(kJsFlagScript);
  return 1;
}

int32_t JS_WorkSetOwnerRunFlags(int32_t key, bool hide, bool freeze, bool stopScript) {
  int32_t count = 0;
  for (int32_t n = 0; n < gJs.workCount; ++n) {
    if (jsLive(&gJs.works[n]) && gJs.works[n].ownerKey == key) {
      JS_WorkSetRunFlags(n, hide, freeze, stopScript);
      ++count;
    }
  }
  return count;
}

int32_t JS_RootSetRunFlags(JsWorkRoot* root, bool hide, bool freeze) {
  if (root == nullptr) return 0;
  int32_t count = 0;
  // The count also bounds the walk, so a list that loops back on itself cannot hold it forever.
  for (int32_t n = root->firstChild; jsValidWork(n) && count <= gJs.workCount; n = gJs.works[n].next) {
    JsWork* w = &gJs.works[n];
    if (jsLive(w)) {
      w->state = -1;
      if (hide) w->state &= ~static_cast<int32_t>(kJsFlagDraw);
      // Freezing through a root stops the scripts too, whereas JS_WorkSetRunFlags has a separate
      // argument for them.
      if (freeze) w->state &= ~static_cast<int32_t>(kJsFlagUpdate | kJsFlagScript);
    }
    ++count;
  }
  return count;
}

// A negative parent detaches the work. The parent needs a valid index but need not be live; a free
// ancestor is dealt with when the base transform is evaluated.
bool JS_WorkSetParent(int32_t n, int32_t parent, int32_t joint) {
  if (!JS_WorkIsLive(n)) return false;
  JsWork* w = &gJs.works[n];
  if (parent < 0) {
    w->parent = -1;
    w->parentJoint = 0;
    return true;
  }
  if (!jsValidWork(parent) || parent == n || joint < 0 || joint >= kJsJointCount) return false;
  w->parent = parent;
  w->parentJoint = joint;
  return true;
}

bool JS_WorkSetRow(int32_t n, int32_t row) {
  if (!JS_WorkIsLive(n) || row < 0 || row > 6) return false;
  gJs.works[n].row = row;
  return true;
}

// These getters check the index, not whether the work is live. A free slot answers with its reset
// values: no owner, no root and no neighbours.
int32_t JS_WorkGetOwnerKey(int32_t n) { return jsValidWork(n) ? gJs.works[n].ownerKey : -1; }
uint32_t JS_WorkGetSerial(int32_t n) { return jsValidWork(n) ? gJs.works[n].serial : 0; }
JsWorkRoot* JS_WorkGetRoot(int32_t n) { return jsValidWork(n) ? gJs.works[n].root : nullptr; }
int32_t JS_WorkGetNext(int32_t n) { return jsValidWork(n) ? gJs.works[n].next : -1; }
int32_t JS_WorkGetPrev(int32_t n) { return jsValidWork(n) ? gJs.works[n].prev : -1; }
int32_t JS_RootFirstChild(const JsWorkRoot* root) { return root != nullptr ? root->firstChild : -1; }

// Joints -----------------------------------------------------------------------------------------------

JsJoint* JS_JointGet(int32_t n, int32_t joint) {
  if (!jsValidWork(n) || joint < 0 || joint >= kJsJointCount) return nullptr;
  return &gJs.works[n].joints[joint];
}

// Restores neutral values. Slot indexes are simply overwritten, so attached sub-works must be
// released first or they would never return to the ring.
void JS_JointReset(JsJoint* j) {
  std::memset(static_cast<void*>(j), 0, sizeof *j);
  j->renderFlags = kJsRenderFlagsDefault;
  j->axes = 7;
  // Zero is a valid sub-work index, so an empty slot has to be -1.
  for (int32_t& s : j->slots) s = -1;
  j->scale = {1.0f, 1.0f, 1.0f};
  j->colour = {1.0f, 1.0f, 1.0f};
  j->alpha = 1.0f;
}

// Unknown groups read the position. Alpha fills all three outputs, while the texture offset writes
// two and leaves the third untouched.
void JS_JointGetChannel(const JsJoint* j, int32_t group, float out[3]) {
  switch (group) {
    case kJsChannelRotation:
      out[0] = j->rotation.x, out[1] = j->rotation.y, out[2] = j->rotation.z;
      return;
    case kJsChannelScale:
      out[0] = j->scale.x, out[1] = j->scale.y, out[2] = j->scale.z;
      return;
    case kJsChannelColour:
      out[0] = j->colour.x, out[1] = j->colour.y, out[2] = j->colour.z;
      return;
    case kJsChannelAlpha:
      out[0] = out[1] = out[2] = j->alpha;
      return;
    case kJsChannelTexOffset:
      out[0] = j->texOffset[0], out[1] = j->texOffset[1];
      return;
    default:
      out[0] = j->position.x, out[1] = j->position.y, out[2] = j->position.z;
      return;
  }
}

// Goes through the setters so that the marks are recorded. Alpha takes only the first value and
// the texture offset the first two, which matches what JS_JointGetChannel gives back.
void JS_JointSetChannel(JsJoint* j, int32_t group, const float v[3]) {
  switch (group) {
    case kJsChannelRotation:
      JS_JointSetRotation(j, v[0], v[1], v[2]);
      return;
    case kJsChannelScale:
      JS_JointSetScale(j, v[0], v[1], v[2]);
      return;
    case kJsChannelColour:
      JS_JointSetColour(j, v[0], v[1], v[2]);
      return;
    case kJsChannelAlpha:
      JS_JointSetAlpha(j, v[0]);
      return;
    case kJsChannelTexOffset:
      JS_JointSetTexOffset(j, v[0], v[1]);
      return;
    default:
      JS_JointSetPosition(j, v[0], v[1], v[2]);
      return;
  }
}

// Marks only accumulate in these setters. Writing the field directly would change the value
// without recording that it was written.
void JS_JointSetPosition(JsJoint* j, float x, float y, float z) {
  j->position = {x, y, z};
  j->marks |= kJsMarkWritten | kJsMarkPosition;
}

void JS_JointSetRotation(JsJoint* j, float x, float y, float z) {
  j->rotation = {x, y, z};
  j->marks |= kJsMarkWritten | kJsMarkRotation;
}

void JS_JointSetScale(JsJoint* j, float x, float y, float z) {
  j->scale = {x, y, z};
  j->marks |= kJsMarkWritten | kJsMarkScale;
}

void JS_JointSetColour(JsJoint* j, float r, float g, float b) {
  j->colour = {r, g, b};
  j->marks |= kJsMarkWritten | kJsMarkColour;
}

// Alpha and texture offset share one mark, so the mark alone does not tell which of them was
// written.
void JS_JointSetAlpha(JsJoint* j, float a) {
  j->alpha = a;
  j->marks |= kJsMarkWritten | kJsMarkAlphaOrTex;
}

void JS_JointSetTexOffset(JsJoint* j, float u, float v) {
  j->texOffset[0] = u;
  j->texOffset[1] = v;
  j->marks |= kJsMarkWritten | kJsMarkAlphaOrTex;
}

bool JS_JointSetMode(int32_t n, int32_t joint, int32_t mode, uint32_t axes) {
  JsJoint* j = JS_JointGet(n, joint);
  if (j == nullptr) return false;
  j->mode = mode;
  j->axes = axes & 7u;
  return true;
}

// Sub-works --------------------------------------------------------------------------------------------

int32_t JS_SubWorkAlloc() {
  // Scans forward from the cursor for at most one full turn. With ring 0, -1, 2, -1 and the cursor
  // at 3, it skips entry 3, wraps, returns sub-work 0 and leaves the cursor at 1; lastScan is then
  // 2.
  gJs.lastScan = 0;
  if (gJs.ring == nullptr) return -1;
  int32_t i = gJs.allocCursor;
  for (int32_t scanned = 0; scanned < gJs.subCount; ++scanned) {
    ++gJs.lastScan;
    const int32_t index = gJs.ring[i];
    const int32_t next = i + 1 >= gJs.subCount ? 0 : i + 1;
    if (jsValidSub(index) && gJs.subs[index].type == kJsSubFree) {
      // The index leaves the ring here, but the sub-work still reads as free and is not yet
      // counted in use. The caller, attach, sets the type and the count.
      gJs.ring[i] = -1;
      gJs.allocCursor = next;
      return index;
    }
    i = next;
  }
  return -1;
}

int32_t JS_SubWorkLastScan() { return gJs.lastScan; }

// Slot 0 is kept for the joint's object, so motions start at slot 1, as does the motion loop in
// JS_WorkUpdate.
int32_t JS_SubWorkAttachMotion(int32_t n, int32_t joint, int32_t slot, JsMotionFn fn, int32_t argument) {
  if (slot < 1) return -1;
  return attach(n, joint, slot, kJsSubMotion, fn, nullptr, argument);
}

// A joint has one object, in slot 0; attaching another replaces it.
int32_t JS_SubWorkAttachObject(int32_t n, int32_t joint, int32_t type, JsObjectFn fn, int32_t argument) {
  if (type != kJsSubObject3d && type != kJsSubObject2d) return -1;
  return attach(n, joint, 0, type, nullptr, fn, argument);
}

// Expects the lock to be held and joint and slot to be in range. An empty slot counts as success.
int32_t jsSubWorkReleaseLocked(JsWork* w, int32_t joint, int32_t slot) {
  int32_t& slotWord = w->joints[joint].slots[slot];
  const int32_t index = slotWord;
  if (index < 0) return 1;
  slotWord = -1;  // out of the slot first: a release callback may release this joint again
  if (!jsValidSub(index)) return 1;
  JsSubWork* s = &gJs.subs[index];
  if (isObject(s)) s->object(w, s, kJsCmdRelease, nullptr, 0);
  // Zeroed only after the callback, which still needs its data. The zeroed type is what lets
  // JS_SubWorkAlloc hand the entry out again, so this also comes before the index returns to the
  // ring.
  std::memset(static_cast<void*>(s), 0, sizeof *s);
  --gJs.inUse;
  ringReturn(index);
  return 1;
}

int32_t JS_SubWorkRelease(int32_t n, int32_t joint, int32_t slot) {
  if (!JS_WorkIsLive(n)) return -1;
  if (joint < 0 || joint >= kJsJointCount || slot < 0 || slot >= kJsSlotCount) return -1;
  if (gJs.works[n].joints[joint].slots[slot] < 0) return 1;  // empty: nothing to lock for
  JsWorkSysLock lock;
  return jsSubWorkReleaseLocked(&gJs.works[n], joint, slot);
}

// The object in slot 0 goes first, then the motions. If its callback ends the work, the remaining
// calls find it no longer live and do nothing.
void JS_JointReleaseSubWorks(int32_t n, int32_t joint) {
  for (int32_t slot = 0; slot < kJsSlotCount; ++slot) JS_SubWorkRelease(n, joint, slot);
}

int32_t JS_SubWorkCommand(int32_t n, int32_t joint, int32_t slot, int32_t command, void* argument, intptr_t extra) {
  if (!JS_WorkIsLive(n) || joint < 0 || joint >= kJsJointCount || slot < 0 || slot >= kJsSlotCount) return -1;
  JsWork* w = &gJs.works[n];
  JsSubWork* s = slotSub(w, joint, slot);
  if (!isObject(s)) return -1;
  const int32_t result = s->object(w, s, command, argument, extra);
  // A result of 1 releases the whole joint, motions included, not just the object that answered.
  if (result == 1) JS_JointReleaseSubWorks(n, joint);
  return result;
}

void JS_SubWorkBroadcast(int32_t n, int32_t command, void* argument, intptr_t extra) {
  if (!JS_WorkIsLive(n)) return;
  JsWork* w = &gJs.works[n];
  // A callback may kill the work or release further slots, so liveness is tested again and each
  // slot is looked up afresh at every step.
  for (int32_t j = 0; j < kJsJointCount && jsLive(w); ++j) {
    for (int32_t slot = 0; slot < kJsSlotCount && jsLive(w); ++slot) {
      JsSubWork* s = slotSub(w, j, slot);
      if (isObject(s) && s->object(w, s, command, argument, extra) == 1) JS_JointReleaseSubWorks(n, j);
    }
  }
}

JsSubWork* JS_SubWorkGet(int32_t n, int32_t joint, int32_t slot) {
  if (!jsValidWork(n) || joint < 0 || joint >= kJsJointCount || slot < 0 || slot >= kJsSlotCount) return nullptr;
  return slotSub(&gJs.works[n], joint, slot);
}

JsSubWork* JS_SubWorkAt(int32_t index) { return jsValidSub(index) ? &gJs.subs[index] : nullptr; }
bool JS_SubWorkIsFree(int32_t index) { return jsValidSub(index) && gJs.subs[index].type == kJsSubFree; }
int32_t JS_SubWorkInUse() { return gJs.inUse; }
int32_t JS_SubWorkAllocCursor() { return gJs.allocCursor; }
int32_t JS_SubWorkReleaseCursor() { return gJs.releaseCursor; }

// Child trees ------------------------------------------------------------------------------------------

int32_t JS_ChildTreeAttach(int32_t n, int32_t joint, CwFileWork* fileWork, int32_t ownerKey) {
  const int32_t index = JS_SubWorkAttachObject(n, joint, kJsSubObject3d, childTreeCallback, 0);
  if (index < 0) return -1;
  JsWork* w = &gJs.works[n];
  w->row = 0;
  auto* tree = jsSubWorkData<JsChildTree>(&gJs.subs[index]);
  JS_WorkRootInit(&tree->root);
  // Ties the tree to the joint it hangs under. This and the two fields below must be set before
  // the start command, which spawns the works from them.
  tree->root.inheritWork = w;
  tree->root.inheritJoint = joint;
  tree->fileWork = fileWork;
  tree->ownerKey = ownerKey;
  childTreeCallback(w, &gJs.subs[index], kJsCmdStart, nullptr, 0);
  return 1;
}

JsWorkRoot* JS_ChildTreeRoot(int32_t n, int32_t joint) {
  JsSubWork* s = JS_SubWorkGet(n, joint, 0);
  // The callback pointer identifies a child tree; the data of other objects has a different layout
  // and must not be read as one.
  if (s == nullptr || s->object != childTreeCallback) return nullptr;
  return &jsSubWorkData<JsChildTree>(s)->root;
}

// The hook runs at each prepare command, before the root gets its matrix; null switches it off. It
// is lost when the tree is released.
bool JS_SubWorkSetCallback(int32_t n, int32_t joint, JsChildTreeHook hook, intptr_t value) {
  JsSubWork* s = JS_SubWorkGet(n, joint, 0);
  if (s == nullptr || s->object != childTreeCallback) return false;
  auto* tree = jsSubWorkData<JsChildTree>(s);
  tree->hook = hook;
  tree->hookValue = value;
  return true;
}

// Either output may be null. When the result is false, neither has been written.
bool JS_SubWorkGetCallback(int32_t n, int32_t joint, JsChildTreeHook* hook, intptr_t* value) {
  if (!jsValidWork(n) || !jsLive(&gJs.works[n])) return false;
  JsSubWork* s = JS_SubWorkGet(n, joint, 0);
  if (s == nullptr || s->type == kJsSubFree || s->object != childTreeCallback) return false;
  const auto* tree = jsSubWorkData<JsChildTree>(s);
  if (hook != nullptr) *hook = tree->hook;
  if (value != nullptr) *value = tree->hookValue;
  return true;
}

// The per-work update ------------------------------------------------------------------------------------

int32_t JS_WorkUpdate(int32_t n) {
  // Runs the joints in order, carrying matrix, colour, alpha and texture offset from each to the
  // next. For each joint the motions run first, then its transform is applied, then its object is
  // served. Returns 1 when complete, 2 when the work ended on the way and -1 if it was not live.
  if (!JS_WorkIsLive(n)) return -1;
  JsWork* w = &gJs.works[n];
  Matrix44 m;
  float colour[3];
  float alpha;
  float tex[2];
  JS_WorkBaseTransform((w->flags & kJsWorkIgnoreRoot) != 0 ? 0 : kJsEvalRoot, w, &m, colour, &alpha, tex);
  const uint32_t serial = w->serial;
  // A callback can kill this work and let another take the slot, which would look live again. Each
  // reset raises the serial, so the comparison catches that, and nothing more is touched.
  auto ended = [&] { return !jsLive(w) || w->serial != serial; };
  for (int32_t i = 0; i < kJsJointCount; ++i) {
    JsJoint& joint = w->joints[i];
    for (int32_t slot = 1; slot < kJsSlotCount; ++slot) {
      // Tested for each slot, because a motion may freeze its own work or pause the system.
      if (!jsWorkBothHave(w, kJsFlagUpdate)) break;
      JsSubWork* s = slotSub(w, i, slot);
      if (s == nullptr || s->type != kJsSubMotion || s->motion == nullptr) continue;
      // The motion sees the matrix before this joint is applied, and what it writes to the joint
      // takes effect in the same update.
      const int32_t result = s->motion(slot, s, &m, &joint);
      if (ended()) return 2;
      if (result == 1) {
        JS_SubWorkRelease(n, i, slot);
      } else if (result == 2) {
        JS_WorkKillAndRelease(n);
        return 2;
      }
    }
    JS_JointLocalApply(w, i, &m, &m, 0);
    const float jc[3] = {joint.colour.x, joint.colour.y, joint.colour.z};
    for (int c = 0; c < 3; ++c) {
      // A factor of exactly 1 leaves the carried colour unclamped: 1.5 stays 1.5, while a factor
      // of 0.8 gives 1.2, which is cut to 1. Alpha is not clamped at all.
      if (jc[c] == 1.0f) continue;
      const float v = colour[c] * jc[c];
      colour[c] = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    }
    alpha *= joint.alpha;
    tex[0] += joint.texOffset[0];
    tex[1] += joint.texOffset[1];

    JsSubWork* s = slotSub(w, i, 0);
    if (!isObject(s)) continue;
    // The record points at locals of this update, so a callback must not keep it. Anything written
    // through it is also inherited by the joints that follow.
    JsDrawRecord record = {&m, colour, &alpha, tex, w, i, renderFlagsFor(w, joint)};
    int32_t sum = 0;
    if (jsWorkBothHave(w, kJsFlagUpdate)) sum += s->object(w, s, kJsCmdPrepare, &record, 0);
    if (ended()) return 2;
    // Prepare may have released or replaced the object, so drawing requires the slot to hold the
    // same sub-work still.
    if (jsWorkBothHave(w, kJsFlagDraw) && slotSub(w, i, 0) == s) sum += s->object(w, s, kJsCmdDraw, &record, w->priority);
    if (ended()) return 2;
    if (jsWorkBothHave(w, kJsFlagUpdate) && slotSub(w, i, 0) == s) {
      int32_t one = 1;
      sum += s->object(w, s, kJsCmdAdvance, &one, reinterpret_cast<intptr_t>(&m));
    }
    if (ended()) return 2;
    // Released only after drawing and advancing, so an object that reports its end in prepare
    // still gets both when the flags allow. The results are added up, so a negative one can cancel
    // a 1. Motions on the joint stay.
    if (sum > 0) JS_SubWorkRelease(n, i, 0);
  }
  // Keeps the state after the last joint. The early returns skip this, so a slot that has been
  // reused is not overwritten with the old work's values.
  w->world = m;
  w->colour = {colour[0], colour[1], colour[2]};
  w->alpha = alpha;
  w->texOffset[0] = tex[0];
  w->texOffset[1] = tex[1];
  return 1;
}
