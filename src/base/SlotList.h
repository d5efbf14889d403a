#pragma once
// The intrusive lists a loader pool keeps its slots in (free, loading, ready, to release): each slot
// is in at most one list at a time and points back at it, so moving a slot is O(1). A slot type
// carries the members prev, next and list.

#include <cstdint>

namespace qv {

template <typename Slot>
struct SlotList {
  Slot* head = nullptr;
  Slot* tail = nullptr;
  int32_t count = 0;
};

template <typename Slot>
void slotUnlink(Slot* s) {
  SlotList<Slot>* list = s->list;
  if (list == nullptr) return;
  (s->prev != nullptr ? s->prev->next : list->head) = s->next;
  (s->next != nullptr ? s->next->prev : list->tail) = s->prev;
  s->prev = s->next = nullptr;
  s->list = nullptr;
  --list->count;
}

// Moves the slot to the end of list, out of whichever list held it.
template <typename Slot>
void slotAppend(SlotList<Slot>* list, Slot* s) {
  slotUnlink(s);
  s->prev = list->tail;
  s->next = nullptr;
  (list->tail != nullptr ? list->tail->next : list->head) = s;
  list->tail = s;
  s->list = list;
  ++list->count;
}

// The n-th slot from the head, or null.
template <typename Slot>
Slot* slotNth(const SlotList<Slot>& list, int32_t n) {
  if (n < 0) return nullptr;
  Slot* s = list.head;
  for (int32_t i = 0; s != nullptr && i < n; ++i) s = s->next;
  return s;
}

}  // namespace qv
