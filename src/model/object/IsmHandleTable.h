#pragma once
// Script words cannot hold pointers safely: scripts name live model objects and loaded files by a
// handle into this table instead. A handle carries its slot and the slot's generation, so one that
// outlived its entry, or was made up, is refused rather than followed.

#include <cstddef>
#include <cstdint>
#include <vector>

enum class IsmHandleKind : uint8_t { None = 0, Object = 1, File = 2 };

class IsmHandleTable {
 public:
  static constexpr int32_t kMaxSlots = 1024;

  // capacity is clamped to 1..kMaxSlots.
  explicit IsmHandleTable(int32_t capacity);

  // A positive handle, or -1 when the table is full or the entry is null.
  int32_t add(IsmHandleKind kind, void* entry);
  // The entry of a live handle of that kind; null for anything else.
  void* find(int32_t handle, IsmHandleKind kind) const;
  // Frees the slot and gives its entry back; null (nothing changes) for a handle find would refuse.
  void* remove(int32_t handle, IsmHandleKind kind);
  int32_t liveCount() const { return live_; }
  int32_t capacity() const { return static_cast<int32_t>(slots_.size()); }

 private:
  struct Slot {
    void* entry = nullptr;
    uint32_t generation = 0;  // bumped at every removal; never 0 in a handle
    IsmHandleKind kind = IsmHandleKind::None;
  };
  const Slot* slotOf(int32_t handle, IsmHandleKind kind) const;

  std::vector<Slot> slots_;
  int32_t live_ = 0;
};
