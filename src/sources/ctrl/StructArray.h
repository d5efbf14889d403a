#pragma once
// The growable arrays the input layer and the key assignment share: STRUCT_ARRAY holds 8-byte
// (type, code) binding records, ARRAY a named list of owned objects. Both grow their capacity to the
// larger of twice the old one and the count needed. When memory runs out the append fails with a
// logged reason and the array stays as it was.

#include <cstddef>
#include <cstdint>

struct KeyBinding {
  int32_t type;
  int32_t code;
  bool operator==(const KeyBinding&) const = default;
};
static_assert(sizeof(KeyBinding) == 8);

class STRUCT_ARRAY {
 public:
  STRUCT_ARRAY() = default;
  ~STRUCT_ARRAY();
  STRUCT_ARRAY(const STRUCT_ARRAY&) = delete;
  STRUCT_ARRAY& operator=(const STRUCT_ARRAY&) = delete;

  // The first of n new records at the end (their contents unset); null for n <= 0 or when memory ran
  // out.
  KeyBinding* Allocate(int32_t n);
  // Forgets the records, keeping the memory.
  void Clear() { count = 0; }

  int32_t count = 0;
  int32_t capacity = 0;
  KeyBinding* records = nullptr;
};

// Grows a block of `elementSize`-byte elements so that `needed` fit and returns it (the old block when
// it is large enough); null (logged with the array's name, the old block untouched) when memory ran
// out.
void* arrayReserve(void* block, int32_t& capacity, int32_t needed, size_t elementSize, const char* name);
void arrayRelease(void* block);
// Traces one removed slot.
void arrayTraceDelete(int32_t index);

template <class T>
class ARRAY {
 public:
  ARRAY() { SetName("NO NAME"); }
  ~ARRAY() {
    DeleteFrom(0, count);
    arrayRelease(items);
  }
  ARRAY(const ARRAY&) = delete;
  ARRAY& operator=(const ARRAY&) = delete;

  // Takes ownership; on failure the object is deleted and false returned.
  bool Append(T* item) {
    void* block = arrayReserve(items, capacity, count + 1, sizeof(T*), name);
    if (block == nullptr) {
      delete item;
      return false;
    }
    items = static_cast<T**>(block);
    items[count++] = item;
    return true;
  }

  // Null outside 0 .. count - 1.
  T* At(int32_t index) const { return index >= 0 && index < count ? items[index] : nullptr; }

  // Deletes the objects of n slots from `first` and closes the gap.
  void DeleteFrom(int32_t first, int32_t n) {
    if (first < 0 || n <= 0 || first >= count) return;
    if (n > count - first) n = count - first;
    for (int32_t i = first; i < first + n; ++i) {
      arrayTraceDelete(i);
      delete items[i];
    }
    for (int32_t i = first + n; i < count; ++i) items[i - n] = items[i];
    count -= n;
  }

  void Swap(int32_t a, int32_t b) {
    if (At(a) == nullptr || At(b) == nullptr) return;
    T* t = items[a];
    items[a] = items[b];
    items[b] = t;
  }

  int32_t IndexOf(const T* item) const {
    for (int32_t i = 0; i < count; ++i) {
      if (items[i] == item) return i;
    }
    return -1;
  }

  void SetName(const char* text) {
    size_t i = 0;
    for (; text != nullptr && text[i] != '\0' && i + 1 < sizeof name; ++i) name[i] = text[i];
    name[i] = '\0';
  }

  int32_t count = 0;
  int32_t capacity = 0;
  T** items = nullptr;
  char name[256];
};
