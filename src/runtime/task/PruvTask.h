#pragma once
// One node of the task tree. Records live in a fixed array owned by a PruvTaskManager; game code
// never touches the fields directly but goes through the manager's accessors.

#include <cstdint>

class PruvTaskManager;
struct PruvTask;

// type 0 create, 1 destroy, 2 and above run. A run result of 0 also runs the children, 1 kills the
// task, anything else skips the children for this pass. A create result of 1 kills the task at once.
using PruvTaskCallback = int (*)(PruvTaskManager* manager, int type, PruvTask* task);

enum PruvTaskType : int {
  kPruvTaskCreate = 0,
  kPruvTaskDestroy = 1,
  kPruvTaskRun = 2,
};

enum PruvTaskResult : int {
  kPruvRunChildren = 0,
  kPruvKill = 1,
  kPruvSkipChildren = 2,
};

// Flags accepted by the create calls.
enum PruvCreateFlags : uint32_t {
  kPruvCreateDisabled = 0x01,
  kPruvCreateUnique = 0x02,        // refuse a twin (same list, callback, key, priority, name)
  kPruvCreateBeforeEquals = 0x04,  // go before siblings of equal priority instead of after them
  kPruvCreateNoCreateCall = 0x08,
  kPruvCreateNoDestroyCall = 0x10,
};

// Record flags.
enum PruvTaskFlags : uint32_t {
  kPruvRunnable = 0x01,
  kPruvEntered = 0x02,          // the callback was called (or must not be) in the current pass
  kPruvChildrenVisited = 0x04,  // the children were run in the current pass
  kPruvDying = 0x08,
  kPruvNoCreateCall = 0x10,
  kPruvNoDestroyCall = 0x20,
  kPruvRetired = 0x80,  // unlinked from the tree and waiting on the dying list
};

// An owner object serves as the callback of an object task: create, destroy and run each get the
// manager and the task. The scheduler keeps task() pointing at the task while it lives.
class PruvTaskObject {
 public:
  virtual ~PruvTaskObject() = default;
  virtual int create(PruvTaskManager* manager, PruvTask* task) = 0;
  virtual int destroy(PruvTaskManager* manager, PruvTask* task) = 0;
  virtual int run(PruvTaskManager* manager, PruvTask* task) = 0;

  PruvTask* task() const { return task_; }

 private:
  friend class PruvTaskManager;
  PruvTask* task_ = nullptr;
};

struct PruvTask {
  PruvTaskManager* manager;
  PruvTask* previous;  // the head of a list points to itself; null marks a free record
  PruvTask* next;
  PruvTask* parent;
  PruvTask* firstChild;
  uint32_t flags;
  int32_t key;
  int32_t priority;
  PruvTaskCallback callback;  // null for a placeholder and once the task was killed
  void* work;
  PruvTaskObject* owner;
};

constexpr int kPruvTaskNameSize = 32;  // 31 characters and a terminator
