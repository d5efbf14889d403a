#pragma once
// The task scheduler: a fixed pool of task records arranged as a tree. Siblings stand in descending
// priority; one Run pass calls each runnable task and, when it asks for it, its children right after.
// Killed records stay reserved (and readable) until the end of the top-level pass that follows, so a
// callback may kill any task, including its neighbours, without invalidating the pass.

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "runtime/task/PruvTask.h"

class PruvTaskManager {
 public:
  PruvTaskManager() = default;
  ~PruvTaskManager();
  PruvTaskManager(const PruvTaskManager&) = delete;
  PruvTaskManager& operator=(const PruvTaskManager&) = delete;

  // Bytes of the caller's buffer for n tasks; 0 for n = 0 or a size that does not fit.
  static size_t GetBufferSize(uint32_t n);
  // Takes a zero-filled view of the buffer; returns the capacity, 0 on failure.
  uint32_t Init(void* buffer, size_t bytes);
  // Kills every task and hands the buffer back to the caller.
  void* Destroy();

  // Creation: each returns the task or null (pool full, twin under kPruvCreateUnique, dead parent,
  // or a create call that returned 1).
  PruvTask* CreateTaskEx(PruvTask* parent, uint32_t createFlags, const char* name, int32_t key,
                         int32_t priority, PruvTaskCallback callback, void* work, PruvTaskObject* owner);
  PruvTask* CreateTask(PruvTask* parent, uint32_t createFlags, const char* name, int32_t key,
                       int32_t priority, PruvTaskCallback callback, void* work);
  PruvTask* CreateRootTask(uint32_t createFlags, const char* name, int32_t key, int32_t priority,
                           PruvTaskCallback callback, void* work);
  PruvTask* CreateObjectTask(PruvTask* parent, uint32_t createFlags, const char* name, int32_t key,
                             int32_t priority, void* work, PruvTaskObject* owner);
  // A disabled task without callback that StartTask brings to life later.
  PruvTask* CreatePausedTask(PruvTask* parent, const char* name, int32_t key, int32_t priority);
  PruvTask* CreatePausedRootTask(const char* name, int32_t key, int32_t priority);
  // With a callback: starts a placeholder. With null: silently removes a live task and its subtree
  // (no destroy calls).
  void StartTask(PruvTask* task, PruvTaskCallback callback);

  // Removal. Records go to the dying list and become free at the end of the next top-level pass.
  void KillTask(PruvTask* task);
  void KillAll();
  void KillByKey(int32_t key);
  void KillByKeyRange(int32_t a, int32_t b);

  // One pass over the children of parent (or the top level for null). Types below 2 run nothing.
  bool Run(PruvTask* parent, int type);

  // Attributes and queries.
  PruvTask* EnableTask(PruvTask* task);
  PruvTask* DisableTask(PruvTask* task);
  bool RenameTask(PruvTask* task, const char* name);
  const char* GetTaskName(const PruvTask* task) const;
  bool SetTaskKey(PruvTask* task, int32_t key);
  int32_t GetTaskKey(const PruvTask* task) const;
  int32_t GetTaskPriority(const PruvTask* task) const;
  bool SetTaskPriority(PruvTask* task, int32_t priority);
  void* GetTaskWork(const PruvTask* task) const;
  PruvTask* SetTaskWork(PruvTask* task, void* work);
  // 0 no task, 1 free record, 2 disabled with a callback, 3 disabled without one, 4 runnable.
  int GetTaskState(const PruvTask* task) const;
  bool IsEnabled(const PruvTask* task) const;
  bool IsDead(const PruvTask* task) const;
  // The record is one of this manager's: a handle kept from before the framework went down is not.
  bool Owns(const PruvTask* task) const { return owns(task); }
  PruvTask* GetParent(const PruvTask* task) const;
  PruvTask* GetFirstChild(const PruvTask* task) const;  // top-level head for null
  PruvTask* GetNext(const PruvTask* task) const;
  int GetChildCount(const PruvTask* task) const;  // top level for null
  // The n-th child (from 0) or null when there are fewer; stepsOut gets the siblings walked over.
  PruvTask* GetChild(const PruvTask* task, int n, int* stepsOut = nullptr) const;
  bool ExistsKey(int32_t key);
  bool ExistsKeyRange(int32_t a, int32_t b);
  bool FindTask(const PruvTask* parent, const char* name, int32_t key, int32_t priority,
                PruvTaskCallback callback);
  bool FindRootTask(const char* name, int32_t key, int32_t priority, PruvTaskCallback callback);
  int CountRootTasks();
  PruvTask* GetRootTask(int n);
  // Records that are not free (dying ones count) and the capacity.
  void GetUsage(uint32_t* used, uint32_t* capacity);
  // The task whose callback is running, null outside a callback.
  PruvTask* GetCurrentTask() const { return current_; }
  // The library's version text, terminated; false when the buffer holds 60 characters or fewer.
  static bool GetVersion(char* buffer, size_t size);

  uint32_t capacity() const { return capacity_; }

 private:
  bool owns(const PruvTask* task) const;
  bool isFree(const PruvTask* task) const { return task->previous == nullptr; }
  PruvTask** listHead(PruvTask* parent) { return parent ? &parent->firstChild : &top_; }
  void link(PruvTask* task, bool beforeEquals);
  void unlink(PruvTask* task);
  void retire(PruvTask* task, bool destroyCalls);
  void killLive(PruvTask* task, bool destroyCalls);
  void killChildren(PruvTask* task, bool destroyCalls);
  template <typename Match>
  void killTopLevel(Match match, bool placeholdersToo);
  bool findIn(const PruvTask* head, const char* name, int32_t key, int32_t priority,
              PruvTaskCallback callback) const;
  void setName(PruvTask* task, const char* name);
  void reap();

  PruvTask* top_ = nullptr;
  PruvTask* dying_ = nullptr;
  PruvTask* tasks_ = nullptr;
  char (*names_)[kPruvTaskNameSize] = nullptr;
  void* buffer_ = nullptr;
  std::recursive_mutex lock_;
  uint32_t capacity_ = 0;
  PruvTask* current_ = nullptr;
  int passDepth_ = 0;          // nested Run calls; records are reaped only when the outermost ends
  uint32_t reorderCount_ = 0;  // bumped when a live list changes order, so a pass walks it again
};
