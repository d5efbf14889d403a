/*
 * Hands out integer handles for entries and takes them back. A handle packs the slot index in its
 * low ten bits and the slot's generation above them. Lookup and removal both go through slotOf,
 * which refuses a handle whose generation, kind or slot no longer matches. The table stores bare
 * pointers and never frees the entries.
 */
#include "model/object/IsmHandleTable.h"

namespace {
constexpr int32_t kIndexBits = 10;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32_t kGenerationMask = (1u << (31 - kIndexBits)) - 1;  // keeps handles positive
static_assert(IsmHandleTable::kMaxSlots == 1 << kIndexBits);
}  // namespace

IsmHandleTable::IsmHandleTable(int32_t capacity) {
  if (capacity < 1) capacity = 1;
  if (capacity > kMaxSlots) capacity = kMaxSlots;
  slots_.resize(static_cast<size_t>(capacity));
  for (Slot& s : slots_) s.generation = 1;
}

int32_t IsmHandleTable::add(IsmHandleKind kind, void* entry) {
  if (entry == nullptr || kind == IsmHandleKind::None) return -1;
  for (size_t i = 0; i < slots_.size(); ++i) {
    Slot& s = slots_[i];
    if (s.entry != nullptr) continue;
    s.entry = entry;
    s.kind = kind;
    ++live_;
    // Slot 3 in generation 1 gives 1 << 10 | 3 = 1027. As the generation is at least 1, handles
    // start at 1024.
    return static_cast<int32_t>((s.generation << kIndexBits) | static_cast<uint32_t>(i));
  }
  return -1;
}

const IsmHandleTable::Slot* IsmHandleTable::slotOf(int32_t handle, IsmHandleKind kind) const {
  if (handle <= 0) return nullptr;
  const uint32_t index = static_cast<uint32_t>(handle) & kIndexMask;
  const uint32_t generation = static_cast<uint32_t>(handle) >> kIndexBits;
  if (index >= slots_.size()) return nullptr;
  const Slot& s = slots_[index];
  if (s.entry == nullptr || s.generation != generation || s.kind != kind) return nullptr;
  return &s;
}

void* IsmHandleTable::find(int32_t handle, IsmHandleKind kind) const {
  const Slot* s = slotOf(handle, kind);
  return s != nullptr ? s->entry : nullptr;
}

void* IsmHandleTable::remove(int32_t handle, IsmHandleKind kind) {
  Slot* s = const_cast<Slot*>(slotOf(handle, kind));
  if (s == nullptr) return nullptr;
  void* entry = s->entry;
  s->entry = nullptr;
  s->kind = IsmHandleKind::None;
  // Handles to the old entry stop matching here. The wrap skips 0, keeping every handle positive.
  s->generation = (s->generation + 1) & kGenerationMask;
  if (s->generation == 0) s->generation = 1;
  --live_;
  return entry;
}
