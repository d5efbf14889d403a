/*
 * Runs a tree of callback tasks kept in a fixed record array inside the caller's buffer. Creating
 * a task takes a free record, links it by falling priority and makes the create call; Run walks a
 * sibling list, calls the tasks and descends into children. A kill takes the children first, makes
 * the destroy call, unlinks the record and parks it on the dying list, which the outermost
 * top-level pass frees. So a pass can go on after callbacks kill, create or reorder tasks, and the
 * recursive lock lets those callbacks call the manager again.
 */
#include "runtime/task/PruvTaskManager.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "base/Log.h"

namespace {

constexpr size_t kBufferHeader = 32;  // room to align the record array inside the caller's buffer
// Each task costs one record and one name slot: with 8-byte pointers 80 + 32 = 112 bytes, so 512
// tasks need 32 + 512 * 112 = 57376 bytes.
constexpr size_t kTaskStride = sizeof(PruvTask) + kPruvTaskNameSize;
static_assert(alignof(PruvTask) < kBufferHeader, "the header must absorb the alignment slack");

constexpr const char kPruvTaskManagerVersionText[] = "KWD/Pruv-LIB Ver:1.20 Build:REL-WIN32(v120) Jul 14 2015 19:02:00";
constexpr size_t kVersionSkip = 4;
constexpr size_t kVersionChars = 60;
static_assert(sizeof(kPruvTaskManagerVersionText) - 1 - kVersionSkip >= kVersionChars, "version text too short");

constexpr const char kDefaultName[] = "noName";

PruvTask* previousSibling(const PruvTask* task) { return task->previous == task ? nullptr : task->previous; }

// Cuts the name to 31 characters; findIn cuts its search name the same way, so a longer name still
// matches the task created with it.
void copyName(char (&slot)[kPruvTaskNameSize], const char* name) {
  if (!name) name = kDefaultName;
  size_t n = strnlen(name, kPruvTaskNameSize - 1);
  std::memcpy(slot, name, n);
  slot[n] = '\0';
}

// CreateObjectTask installs this as the callback. A pass of type 3 or above does not reach the
// object's run, yet its children are still walked, since 0 means kPruvRunChildren.
int dispatchObject(PruvTaskManager* manager, int type, PruvTask* task) {
  PruvTaskObject* owner = task->owner;
  if (!owner) return 0;
  switch (type) {
    case kPruvTaskCreate:
      return owner->create(manager, task);
    case kPruvTaskDestroy:
      return owner->destroy(manager, task);
    case kPruvTaskRun:
      return owner->run(manager, task);
    default:
      return 0;
  }
}

}  // namespace

PruvTaskManager::~PruvTaskManager() { Destroy(); }

size_t PruvTaskManager::GetBufferSize(uint32_t n) {
  // A 32-bit count times the record stride cannot overflow a 64-bit size.
  static_assert(sizeof(size_t) >= 8, "buffer size arithmetic assumes a 64-bit size_t");
  if (n == 0) return 0;
  return kBufferHeader + kTaskStride * n;
}

uint32_t PruvTaskManager::Init(void* buffer, size_t bytes) {
  if (buffer_) {
    QV_LOG_ERROR("PruvTaskManager::Init: manager already holds a buffer");
    return 0;
  }
  if (!buffer || bytes < kBufferHeader + kTaskStride) {
    QV_LOG_ERROR("PruvTaskManager::Init: buffer of %zu bytes holds no task", buffer ? bytes : size_t{0});
    return 0;
  }
  size_t count = (bytes - kBufferHeader) / kTaskStride;
  count = std::min<size_t>(count, std::numeric_limits<int32_t>::max());

  std::memset(buffer, 0, bytes);
  void* aligned = buffer;
  size_t space = bytes;
  // Moves the start by less than alignof(PruvTask), which the 32-byte header pays for, so the last
  // name slot still ends inside the buffer.
  std::align(alignof(PruvTask), sizeof(PruvTask), aligned, space);
  tasks_ = static_cast<PruvTask*>(aligned);
  for (size_t i = 0; i < count; ++i) new (&tasks_[i]) PruvTask{};
  names_ = reinterpret_cast<char(*)[kPruvTaskNameSize]>(tasks_ + count);
  buffer_ = buffer;
  capacity_ = static_cast<uint32_t>(count);
  top_ = dying_ = current_ = nullptr;
  passDepth_ = 0;
  return capacity_;
}

void* PruvTaskManager::Destroy() {
  if (!buffer_) return nullptr;
  // Must come before the pointers are cleared, since destroy calls work on live records. The
  // parked records are not reaped; they go with the buffer.
  KillAll();
  void* buffer = buffer_;
  top_ = dying_ = tasks_ = current_ = nullptr;
  names_ = nullptr;
  buffer_ = nullptr;
  capacity_ = 0;
  passDepth_ = 0;
  return buffer;
}

bool PruvTaskManager::owns(const PruvTask* task) const {
  if (!task || !tasks_) return false;
  auto p = reinterpret_cast<uintptr_t>(task);
  auto first = reinterpret_cast<uintptr_t>(tasks_);
  // Takes only an address on a record boundary inside the array. A free record passes too, so
  // callers ask isFree separately.
  return p >= first && p < first + capacity_ * sizeof(PruvTask) && (p - first) % sizeof(PruvTask) == 0;
}

void PruvTaskManager::setName(PruvTask* task, const char* name) { copyName(names_[task - tasks_], name); }

// Inserts task after prev, or at the head for a null prev.
static void insertAfter(PruvTask** head, PruvTask* prev, PruvTask* task) {
  PruvTask* following = prev ? prev->next : *head;
  task->next = following;
  if (prev) {
    task->previous = prev;
    prev->next = task;
  } else {
    task->previous = task;
    *head = task;
  }
  if (following) following->previous = task;
}

// Keeps siblings sorted by falling priority, the order Run calls them in. With priorities 5, 3, 3,
// 1 a new 3 stops at the 1 and lands behind both old ones; with beforeEquals it stops at the first
// 3 and lands right behind the 5.
void PruvTaskManager::link(PruvTask* task, bool beforeEquals) {
  PruvTask** head = listHead(task->parent);
  PruvTask* prev = nullptr;
  for (PruvTask* s = *head; s; s = s->next) {
    if (beforeEquals ? s->priority <= task->priority : s->priority < task->priority) break;
    prev = s;
  }
  insertAfter(head, prev, task);
}

void PruvTaskManager::unlink(PruvTask* task) {
  PruvTask* following = task->next;
  PruvTask* prev = previousSibling(task);
  if (prev) {
    prev->next = following;
    if (following) following->previous = prev;
  } else {
    *listHead(task->parent) = following;
    if (following) following->previous = following;
  }
  task->next = nullptr;
  task->previous = task;  // stays reserved, not free
}

// Moves an unlinked task onto the dying list; its record is freed by reap().
static void pushDying(PruvTask** dying, PruvTask* task) {
  task->next = *dying;
  if (*dying) (*dying)->previous = task;
  task->previous = task;
  task->flags |= kPruvRetired;
  *dying = task;
}

// Looks from the first child again after each kill, because a destroy call may have killed, added
// or reordered siblings. Each kill unlinks its child, which is what moves the loop on.
void PruvTaskManager::killChildren(PruvTask* task, bool destroyCalls) {
  for (;;) {
    // A child already dying is inside its own destroy call further up the stack; it unlinks itself.
    PruvTask* child = task->firstChild;
    while (child && (child->flags & kPruvDying)) child = child->next;
    if (!child) return;
    if (child->callback) {
      killLive(child, destroyCalls);
    } else {
      retire(child, destroyCalls);
    }
  }
}

// Works bottom-up, so the task's own destroy call finds no live children. With destroyCalls false
// the whole subtree goes silently.
void PruvTaskManager::killLive(PruvTask* task, bool destroyCalls) {
  killChildren(task, destroyCalls);
  // A destroy call below may have killed this task already.
  if (!task->callback || (task->flags & kPruvDying)) return;
  // The flag and the null callback come before the destroy call: KillTask from inside it then
  // returns at once, and CreateTaskEx refuses new children under the task.
  task->flags |= kPruvDying;
  PruvTaskCallback callback = task->callback;
  task->callback = nullptr;
  if (destroyCalls && !(task->flags & kPruvNoDestroyCall)) callback(this, kPruvTaskDestroy, task);
  // The owner may have been given to a newer task, so only a pointer that still names this one is
  // cleared.
  if (task->owner && task->owner->task_ == task) task->owner->task_ = nullptr;
  unlink(task);
  pushDying(&dying_, task);
}

// A placeholder cannot be killed on its own, but one inside a dying subtree (or under KillAll) must
// not outlive it: it would keep its record and its children forever and point at a reused parent. Its
// live children get destroy calls only when the kill that reached it makes them.
void PruvTaskManager::retire(PruvTask* task, bool destroyCalls) {
  killChildren(task, destroyCalls);
  // A child's destroy call may have called KillAll and retired this record already; a second
  // unlink would damage the dying list.
  if (task->flags & kPruvDying) return;
  task->flags |= kPruvDying;
  if (task->owner && task->owner->task_ == task) task->owner->task_ = nullptr;
  unlink(task);
  pushDying(&dying_, task);
}

// Clearing a record nulls its previous, which makes it free for CreateTaskEx, so pointers to
// killed tasks must not be used past this point. The next link is read first because clearing
// wipes it.
void PruvTaskManager::reap() {
  for (PruvTask* t = dying_; t;) {
    PruvTask* following = t->next;
    *t = PruvTask{};
    t = following;
  }
  dying_ = nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Creation

PruvTask* PruvTaskManager::CreateTaskEx(PruvTask* parent, uint32_t createFlags, const char* name, int32_t key,
                                        int32_t priority, PruvTaskCallback callback, void* work,
                                        PruvTaskObject* owner) {
  if (!tasks_) return nullptr;
  std::unique_lock<std::recursive_mutex> guard(lock_);
  if (parent && (!owns(parent) || isFree(parent) || (parent->flags & kPruvDying))) {
    // The child would be unreachable and would hold its record after the parent's is reused.
    QV_LOG_WARN("PruvTask \"%s\": parent is not a live task", name ? name : kDefaultName);
    return nullptr;
  }
  // The twin test skips object tasks: they share dispatchObject as callback, so two objects with
  // the same key, priority and name would look like twins. A null name matches a sibling of
  // whatever name.
  if ((createFlags & kPruvCreateUnique) && !owner &&
      findIn(parent ? parent->firstChild : top_, name, key, priority, callback)) {
    return nullptr;
  }
  PruvTask* task = nullptr;
  // Killed records are not free until reap, so many kills and creates within one pass can use up
  // the array.
  for (uint32_t i = 0; i < capacity_; ++i) {
    if (isFree(&tasks_[i])) {
      task = &tasks_[i];
      break;
    }
  }
  if (!task) {
    QV_LOG_WARN("PruvTask \"%s\": all %u task records in use", name ? name : kDefaultName, capacity_);
    return nullptr;
  }

  *task = PruvTask{};
  setName(task, name);
  task->manager = this;
  task->key = key;
  task->priority = priority;
  task->callback = callback;
  task->owner = owner;
  task->work = work;
  task->parent = parent;
  link(task, createFlags & kPruvCreateBeforeEquals);
  if (createFlags & kPruvCreateNoCreateCall) task->flags |= kPruvNoCreateCall;
  if (createFlags & kPruvCreateNoDestroyCall) task->flags |= kPruvNoDestroyCall;
  if (!(createFlags & kPruvCreateDisabled)) task->flags |= kPruvRunnable;
  if (!callback) return task;

  // Marked before the lock opens, so a pass in progress on another thread cannot pick it up.
  task->flags |= kPruvEntered;
  if (owner) owner->task_ = task;
  // Opened so that the create call does not hold up other threads. Inside a pass, Run on this
  // thread still holds the recursive lock.
  guard.unlock();
  if (!(task->flags & kPruvNoCreateCall)) {
    int result = callback(this, kPruvTaskCreate, task);
    if (result == kPruvKill) {
      guard.lock();
      KillTask(task);
      return nullptr;
    }
    // Killed by its own create call: the record is freed soon, so the caller must not keep it.
    if (task->flags & kPruvDying) return nullptr;
  }
  return task;
}

PruvTask* PruvTaskManager::CreateTask(PruvTask* parent, uint32_t createFlags, const char* name, int32_t key,
                                      int32_t priority, PruvTaskCallback callback, void* work) {
  return CreateTaskEx(parent, createFlags, name, key, priority, callback, work, nullptr);
}

PruvTask* PruvTaskManager::CreateRootTask(uint32_t createFlags, const char* name, int32_t key,
                                          int32_t priority, PruvTaskCallback callback, void* work) {
  return CreateTaskEx(nullptr, createFlags, name, key, priority, callback, work, nullptr);
}

PruvTask* PruvTaskManager::CreateObjectTask(PruvTask* parent, uint32_t createFlags, const char* name,
                                            int32_t key, int32_t priority, void* work,
                                            PruvTaskObject* owner) {
  if (!owner) {
    QV_LOG_WARN("PruvTask \"%s\": object task without an object", name ? name : kDefaultName);
    return nullptr;
  }
  return CreateTaskEx(parent, createFlags, name, key, priority, dispatchObject, work, owner);
}

PruvTask* PruvTaskManager::CreatePausedTask(PruvTask* parent, const char* name, int32_t key,
                                            int32_t priority) {
  return CreateTaskEx(parent, kPruvCreateDisabled, name, key, priority, nullptr, nullptr, nullptr);
}

PruvTask* PruvTaskManager::CreatePausedRootTask(const char* name, int32_t key, int32_t priority) {
  return CreatePausedTask(nullptr, name, key, priority);
}

// Turns a disabled placeholder into a running task in its old place in the list. A null callback
// instead ends a live task and its subtree without destroy calls.
void PruvTaskManager::StartTask(PruvTask* task, PruvTaskCallback callback) {
  if (!owns(task) || isFree(task) || (task->flags & kPruvDying)) return;
  if (!callback) {
    if (task->callback) killLive(task, false);
    return;
  }
  if ((task->flags & kPruvRunnable) || task->callback) return;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    task->callback = callback;
    task->flags |= kPruvRunnable | kPruvEntered;
    if (task->owner) task->owner->task_ = task;
  }
  if (!(task->flags & kPruvNoCreateCall) && callback(this, kPruvTaskCreate, task) == kPruvKill) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    KillTask(task);
  }
}

// ---------------------------------------------------------------------------------------------------
// Removal

void PruvTaskManager::KillTask(PruvTask* task) {
  if (!owns(task) || isFree(task) || !task->callback) return;
  killLive(task, true);
}

// Restarts at the head after every kill: a destroy call may kill or create other top-level tasks.
template <typename Match>
void PruvTaskManager::killTopLevel(Match match, bool placeholdersToo) {
  PruvTask* r = top_;
  while (r) {
    // Only top-level keys are tested; a child's key plays no part, and the child dies with its
    // root.
    if (!(r->flags & kPruvDying) && match(r->key) && (r->callback || placeholdersToo)) {
      if (r->callback) {
        killLive(r, true);
      } else {
        retire(r, true);
      }
      r = top_;
    } else {
      r = r->next;
    }
  }
}

// Takes placeholders as well as live roots. Outside a pass the records still count as used until
// the next top-level Run reaps them.
void PruvTaskManager::KillAll() {
  if (!tasks_) return;
  killTopLevel([](int32_t) { return true; }, true);
}

void PruvTaskManager::KillByKey(int32_t key) {
  if (!tasks_) return;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  killTopLevel([key](int32_t k) { return k == key; }, false);
}

void PruvTaskManager::KillByKeyRange(int32_t a, int32_t b) {
  if (!tasks_) return;
  // The bounds may come in either order and both count: 9 and 3 match keys 3 to 9.
  int32_t lo = std::min(a, b);
  int32_t hi = std::max(a, b);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  killTopLevel([lo, hi](int32_t k) { return k >= lo && k <= hi; }, false);
}

// ---------------------------------------------------------------------------------------------------
// Run

bool PruvTaskManager::Run(PruvTask* parent, int type) {
  if (!tasks_) return false;
  if (parent) {
    if (!owns(parent)) return false;
    // The flag lets a callback run its own children early with Run(task, type): when it then
    // returns kPruvRunChildren, the second call stops here and no child runs twice. The flag is
    // cleared at the end of the pass over the parent's own list.
    if (parent->flags & kPruvChildrenVisited) return true;
    parent->flags |= kPruvChildrenVisited;
    if (!parent->firstChild) return false;
  }
  if (type < kPruvTaskRun) return false;

  // Held for the whole pass, callbacks included; calls from other threads that take the lock wait
  // until the pass ends.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  ++passDepth_;
  PruvTask** head = listHead(parent);
  PruvTask* r = *head;
  while (r) {
    if (r->flags & kPruvDying) {
      // A task unlinked during a callback leads into the dying list: walk this list again from the
      // head; the tasks already called carry kPruvEntered and are passed over.
      r = (r->flags & kPruvRetired) ? *head : r->next;
      continue;
    }
    // A disabled task is passed over with its subtree. A task with a callback created outside a
    // pass still carries kPruvEntered from CreateTaskEx, so the next pass over its list only
    // clears the mark and the one after makes its first run.
    if (!(r->flags & kPruvRunnable) || (r->flags & kPruvEntered)) {
      r = r->next;
      continue;
    }
    PruvTask* next = r->next;
    if (r->callback) {
      r->flags |= kPruvEntered;
      PruvTask* saved = current_;
      current_ = r;
      uint32_t order = reorderCount_;
      int result = r->callback(this, type, r);
      if (result == kPruvRunChildren) {
        Run(r, type);
      } else if (result == kPruvKill && !(r->flags & kPruvDying)) {
        // Read again because the callback may have changed the siblings, and before killLive,
        // after which r->next leads into the dying list.
        next = r->next;
        killLive(r, true);
      }
      current_ = saved;
      // A re-prioritised sibling may now stand before `next`; walking on would skip it this pass.
      if (reorderCount_ != order) next = *head;
    }
    r = next;
  }
  for (PruvTask* t = *head; t; t = t->next) t->flags &= ~(kPruvEntered | kPruvChildrenVisited);
  // Only the outermost pass frees records: an outer pass may still hold pointers to dying ones.
  if (--passDepth_ == 0 && !parent) reap();
  return true;
}

// ---------------------------------------------------------------------------------------------------
// Attributes and queries

PruvTask* PruvTaskManager::EnableTask(PruvTask* task) {
  if (task) task->flags |= kPruvRunnable;
  return task;
}

PruvTask* PruvTaskManager::DisableTask(PruvTask* task) {
  // Only the flag changes, so callback, place and children are kept, and EnableTask resumes the
  // task with no create call.
  if (task) task->flags &= ~kPruvRunnable;
  return task;
}

bool PruvTaskManager::RenameTask(PruvTask* task, const char* name) {
  if (!owns(task)) return false;
  setName(task, name);
  return true;
}

const char* PruvTaskManager::GetTaskName(const PruvTask* task) const {
  return owns(task) ? names_[task - tasks_] : nullptr;
}

bool PruvTaskManager::SetTaskKey(PruvTask* task, int32_t key) {
  if (!task) return false;
  task->key = key;
  return true;
}

int32_t PruvTaskManager::GetTaskKey(const PruvTask* task) const { return task ? task->key : 0; }

int32_t PruvTaskManager::GetTaskPriority(const PruvTask* task) const { return task ? task->priority : 0; }

// Moves the task at once, even during a pass. In A5 B3 C3 D1, raising D to 3 gives A5 D3 B3 C3,
// while lowering A to 3 instead gives B3 C3 A3 D1.
bool PruvTaskManager::SetTaskPriority(PruvTask* task, int32_t priority) {
  // A free or dying record has no sibling list to move in (a dying one may sit on the dying list).
  if (!owns(task) || isFree(task) || (task->flags & kPruvDying)) return false;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (priority == task->priority) return true;
  bool raised = priority > task->priority;
  task->priority = priority;
  PruvTask** head = listHead(task->parent);
  if (raised) {
    // Ahead of every preceding sibling of lower or equal priority: first among its new equals.
    PruvTask* target = nullptr;
    for (PruvTask* s = previousSibling(task); s && s->priority <= priority; s = previousSibling(s))
      target = s;
    if (!target) return true;
    unlink(task);
    insertAfter(head, previousSibling(target), task);
  } else {
    // Behind every following sibling of greater or equal priority: last among its new equals.
    PruvTask* after = nullptr;
    for (PruvTask* s = task->next; s && s->priority >= priority; s = s->next) after = s;
    if (!after) return true;
    unlink(task);
    insertAfter(head, after, task);
  }
  // Run compares this count before and after each callback; the early returns above moved nothing
  // and leave it alone, so they cost no second walk.
  ++reorderCount_;
  return true;
}

void* PruvTaskManager::GetTaskWork(const PruvTask* task) const { return task ? task->work : nullptr; }

PruvTask* PruvTaskManager::SetTaskWork(PruvTask* task, void* work) {
  if (task) task->work = work;
  return task;
}

// Runnable is tested before the callback, so 4 also covers an enabled placeholder and a killed
// record that was enabled and not yet reaped. 2 is a task paused with its callback, 3 a disabled
// record without one.
int PruvTaskManager::GetTaskState(const PruvTask* task) const {
  if (!task) return 0;
  if (isFree(task)) return 1;
  if (task->flags & kPruvRunnable) return 4;
  return task->callback ? 2 : 3;
}

bool PruvTaskManager::IsEnabled(const PruvTask* task) const { return task && (task->flags & kPruvRunnable); }

bool PruvTaskManager::IsDead(const PruvTask* task) const { return !task || !task->callback; }

PruvTask* PruvTaskManager::GetParent(const PruvTask* task) const { return task ? task->parent : nullptr; }

// Null stands for the top of the tree, which is how GetChildCount and GetChild also serve the root
// queries.
PruvTask* PruvTaskManager::GetFirstChild(const PruvTask* task) const {
  return task ? task->firstChild : top_;
}

PruvTask* PruvTaskManager::GetNext(const PruvTask* task) const { return task ? task->next : nullptr; }

int PruvTaskManager::GetChildCount(const PruvTask* task) const {
  int count = 0;
  for (const PruvTask* c = GetFirstChild(task); c; c = c->next) ++count;
  return count;
}

// stepsOut tells how far the walk got: with 3 children, n = 5 gives null and 3 steps, n = 2 the
// last child and 2 steps, a negative n null and 0.
PruvTask* PruvTaskManager::GetChild(const PruvTask* task, int n, int* stepsOut) const {
  int steps = 0;
  PruvTask* c = GetFirstChild(task);
  if (n < 0) c = nullptr;
  while (c && steps < n) {
    c = c->next;
    ++steps;
  }
  if (stepsOut) *stepsOut = steps;
  return c;
}

bool PruvTaskManager::ExistsKey(int32_t key) { return ExistsKeyRange(key, key); }

bool PruvTaskManager::ExistsKeyRange(int32_t a, int32_t b) {
  int32_t lo = std::min(a, b);
  int32_t hi = std::max(a, b);
  // Sees only the top-level list. A root inside its own destroy call is still linked and so still
  // counts.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (const PruvTask* t = top_; t; t = t->next) {
    if (t->key >= lo && t->key <= hi) return true;
  }
  return false;
}

bool PruvTaskManager::findIn(const PruvTask* head, const char* name, int32_t key, int32_t priority,
                             PruvTaskCallback callback) const {
  char wanted[kPruvTaskNameSize];
  if (name) copyName(wanted, name);
  for (const PruvTask* t = head; t; t = t->next) {
    // A killed task has a null callback and no longer matches a search for its old one, so a
    // destroy call may create a unique task of the same kind anew.
    if (t->callback != callback || t->key != key || t->priority != priority) continue;
    if (name && std::strcmp(names_[t - tasks_], wanted) != 0) continue;
    return true;
  }
  return false;
}

bool PruvTaskManager::FindTask(const PruvTask* parent, const char* name, int32_t key, int32_t priority,
                               PruvTaskCallback callback) {
  if (!tasks_ || (parent && !owns(parent))) return false;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return findIn(parent ? parent->firstChild : top_, name, key, priority, callback);
}

bool PruvTaskManager::FindRootTask(const char* name, int32_t key, int32_t priority,
                                   PruvTaskCallback callback) {
  return FindTask(nullptr, name, key, priority, callback);
}

int PruvTaskManager::CountRootTasks() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return GetChildCount(nullptr);
}

PruvTask* PruvTaskManager::GetRootTask(int n) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return GetChild(nullptr, n);
}

void PruvTaskManager::GetUsage(uint32_t* used, uint32_t* capacity) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  uint32_t count = 0;
  for (uint32_t i = 0; i < capacity_; ++i) count += isFree(&tasks_[i]) ? 0 : 1;
  if (used) *used = count;
  if (capacity) *capacity = capacity_;
}

bool PruvTaskManager::GetVersion(char* buffer, size_t size) {
  // The copy writes 60 characters and a terminator, so 61 bytes is the smallest buffer accepted.
  if (!buffer || size <= kVersionChars) return false;
  std::memcpy(buffer, kPruvTaskManagerVersionText + kVersionSkip, kVersionChars);
  buffer[kVersionChars] = '\0';  // callers print it; the buffer always has room for the terminator
  return true;
}
