/*
 * Checks a CWD image and then reads its records in place, without a parsed copy. cwdCheck works in
 * stages that rely on each other: section bounds, key links, the ends of the key lists, then the
 * entries' tracks and event payloads. It hands out the filled CwdFile after the last stage, and
 * the readers use its counts and offsets to bound their indices. Names and event arguments remain
 * pointers into the image, so the image must outlive them.
 */
#include "script/cwd/CwdFile.h"

#include <cstring>
#include <vector>

#include "base/ByteReader.h"
#include "base/Log.h"

namespace {

uint32_t u32(const uint8_t* p) { return qv::loadU32(p, qv::Endian::Little); }
int32_t i32(const uint8_t* p) { return static_cast<int32_t>(u32(p)); }
// Copying the bytes permits any alignment; the value is taken in the host's byte order, so a
// little-endian host is assumed.
float f32(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// -1 is the end mark of a list and therefore valid.
bool validKey(const CwdFile& f, int32_t k) { return k == -1 || (k >= 0 && static_cast<uint32_t>(k) < f.keyCount); }

// Does no range check: n must already be a valid index, not -1.
const uint8_t* keyAt(const CwdFile& f, int32_t n) { return f.data + f.keyOffset + static_cast<size_t>(n) * kCwdKeySize; }

// Every next link leads to the end of its list: colour the key graph (each key has one successor), so
// the check costs one pass whatever the lists look like.
bool keyListsEnd(const CwdFile& f) {
  std::vector<uint8_t> state(f.keyCount, 0);  // 0 unseen, 1 on the current path, 2 reaches an end
  std::vector<int32_t> path;
  // For links 0 to 1 to 2 to -1, the first walk marks all three as 2 and the starts 1 and 2 are
  // skipped. A later key 3 that links to 1 stops there at once. The links must be range-checked
  // beforehand, since they index the state table.
  for (uint32_t start = 0; start < f.keyCount; ++start) {
    if (state[start] != 0) continue;
    path.clear();
    int32_t k = static_cast<int32_t>(start);
    while (k != -1 && state[static_cast<size_t>(k)] == 0) {
      state[static_cast<size_t>(k)] = 1;
      path.push_back(k);
      k = i32(keyAt(f, k) + 20);
    }
    // Meeting a key marked 1 means the walk has run into its own path, which is a circle.
    if (k != -1 && state[static_cast<size_t>(k)] == 1) return false;
    // The path is marked finished here; left at 1, a later list that joins it would be taken for a
    // circle.
    for (int32_t p : path) state[static_cast<size_t>(p)] = 2;
  }
  return true;
}

// Reads the count at 32 and the offset at 40 of descriptor n. The caller must have made sure that
// the descriptor itself lies in the image.
bool sectionInside(const uint8_t* data, size_t size, uint32_t n, uint32_t recordSize, uint32_t* count,
                   uint32_t* offset) {
  const uint8_t* d = data + kCwdHeaderSize + n * kCwdSectionSize;
  *count = u32(d + 32);
  *offset = u32(d + 40);
  // An empty section passes whatever its offset says, as no record of it is read.
  if (*count == 0) return true;
  // The product is formed in 64 bits, since a 32-bit count times the record size could wrap and
  // look small.
  return qv::rangeInside(*offset, static_cast<uint64_t>(*count) * recordSize, size);
}

}  // namespace

int32_t CwdEventArgs::i32(uint32_t at) const {
  if (data == nullptr || !qv::rangeInside(at, 4, size)) return 0;
  return static_cast<int32_t>(u32(data + at));
}

float CwdEventArgs::f32(uint32_t at) const {
  if (data == nullptr || !qv::rangeInside(at, 4, size)) return 0.0f;
  // The :: selects the file's helper; the plain name would find this member function.
  return ::f32(data + at);
}

void CwdEventArgs::setI32(uint32_t at, int32_t value) {
  if (data == nullptr || !qv::rangeInside(at, 4, size)) return;
  std::memcpy(data + at, &value, 4);
}

int32_t cwdCheckMagic(const void* data, size_t size) {
  if (data == nullptr || size < 4) return 1;
  const auto* d = static_cast<const uint8_t*>(data);
  if (std::memcmp(d, "CWD", 3) != 0) return 1;
  return d[3] == 'L' ? 0 : 2;
}

// Returns the reason of the first failed stage. The output is reset first and filled at the end,
// so after a failure it holds an empty image that the readers reject.
const char* cwdCheck(const void* data, size_t size, CwdFile* file) {
  *file = CwdFile{};
  const int32_t magic = cwdCheckMagic(data, size);
  if (magic == 2) return "the file is in the other byte order, which is not run";
  if (magic != 0) return "not a CWD file";
  // The minimum is 320 + 3 * 44 = 452 bytes, which covers the three descriptors read below.
  if (size < kCwdHeaderSize + kCwdSectionsUsed * kCwdSectionSize) return "shorter than its header";
  // Size and offsets are kept in 32 bits.
  if (size > 0xffffffffu) return "larger than 4 GiB";
  auto* d = static_cast<uint8_t*>(const_cast<void*>(data));
  CwdFile f;
  f.data = d;
  f.size = static_cast<uint32_t>(size);
  f.width = f32(d + 64);
  f.height = f32(d + 68);
  if (!sectionInside(d, size, 0, kCwdEntrySize, &f.entryCount, &f.entryOffset)) return "the entry section runs past the end";
  if (!sectionInside(d, size, 1, kCwdKeySize, &f.keyCount, &f.keyOffset)) return "the key section runs past the end";
  if (!sectionInside(d, size, 2, kCwdResourceSize, &f.resourceCount, &f.resourceOffset))
    return "the resource section runs past the end";
  // Keys, entries and resources are indexed with int32_t, and -1 is the end mark, so the counts
  // must fit the positive range.
  if (f.keyCount > 0x7fffffffu || f.entryCount > 0x7fffffffu || f.resourceCount > 0x7fffffffu)
    return "a section count is out of range";
  for (uint32_t k = 0; k < f.keyCount; ++k) {
    const uint8_t* key = keyAt(f, static_cast<int32_t>(k));
    // Both links are checked for range here, before keyListsEnd follows the next links. The
    // previous links get no further check.
    if (!validKey(f, i32(key + 20)) || !validKey(f, i32(key + 24))) return "a key links to a key that does not exist";
  }
  if (!keyListsEnd(f)) return "a key list runs in a circle";
  for (uint32_t e = 0; e < f.entryCount; ++e) {
    const uint8_t* entry = f.data + f.entryOffset + static_cast<size_t>(e) * kCwdEntrySize;
    for (int32_t t = 0; t < kCwdTrackCount; ++t) {
      if (!validKey(f, i32(entry + 112 + 4 * t))) return "an entry's track starts at a key that does not exist";
    }
    // Payload offsets matter on the event track alone, so just these keys have their payloads
    // checked.
    int32_t k = i32(entry + 112 + 4 * kCwdEventTrack);
    for (uint32_t walked = 0; k != -1 && walked < f.keyCount; ++walked) {
      uint32_t number = 0;
      CwdEventArgs args{};
      if (!cwdEventPayload(f, u32(keyAt(f, k) + 12), &number, &args)) return "an event key's payload lies outside the file";
      k = i32(keyAt(f, k) + 20);
    }
  }
  *file = f;
  return nullptr;
}

bool cwdOpen(CwdFile* file, void* data, size_t size) {
  const char* why = cwdCheck(data, size, file);
  if (why == nullptr) return true;
  QV_LOG_WARN("cwd: refused (%s)", why);
  return false;
}

// Returns a section descriptor, not an entry record; cwdReadEntry reads those.
const uint8_t* cwdGetEntry(const CwdFile& file, uint32_t n) {
  if (file.data == nullptr || !qv::rangeInside(kCwdHeaderSize + static_cast<uint64_t>(n) * kCwdSectionSize,
                                               kCwdSectionSize, file.size))
    return nullptr;
  return file.data + kCwdHeaderSize + static_cast<size_t>(n) * kCwdSectionSize;
}

const uint8_t* cwdGetSection(const CwdFile& file, uint32_t n) {
  const uint8_t* d = cwdGetEntry(file, n);
  if (d == nullptr) return nullptr;
  const uint32_t offset = u32(d + 40);
  // Tests that the section starts inside the image, not that its records fit; the caller has to
  // bound them by the count.
  return offset < file.size ? file.data + offset : nullptr;
}

// On failure out is left unwritten. The name points into the image and need not end in a zero byte
// when it fills its 64 bytes.
bool cwdReadEntry(const CwdFile& f, int32_t n, CwdEntry* out) {
  if (f.data == nullptr || n < 0 || static_cast<uint32_t>(n) >= f.entryCount) return false;
  const uint8_t* e = f.data + f.entryOffset + static_cast<size_t>(n) * kCwdEntrySize;
  out->kind = i32(e + 4);
  out->name = reinterpret_cast<const char*>(e + 8);
  out->flags = u32(e + 72);
  for (int32_t t = 0; t < kCwdTrackCount; ++t) out->firstKey[t] = i32(e + 112 + 4 * t);
  out->priority = i32(e + 240);
  out->layer = i32(e + 256);
  return true;
}

bool cwdReadKey(const CwdFile& f, int32_t n, CwdKey* out) {
  // Unlike cwdReadEntry, a failed read still fills out, with both links at -1, so a walk that
  // ignores the result ends here.
  if (f.data == nullptr || n < 0 || static_cast<uint32_t>(n) >= f.keyCount) {
    *out = CwdKey{0, 0, -1, -1, {0.0f, 0.0f, 0.0f}, 0};
    return false;
  }
  const uint8_t* k = keyAt(f, n);
  out->frame = i32(k + 4);
  out->payload = u32(k + 12);
  out->next = i32(k + 20);
  out->prev = i32(k + 24);
  out->values[0] = f32(k + 28);
  out->values[1] = f32(k + 32);
  out->values[2] = f32(k + 36);
  out->flags = u32(k + 44);
  // An unchecked image may name keys that are not there; such a link ends the list.
  if (!validKey(f, out->next)) out->next = -1;
  if (!validKey(f, out->prev)) out->prev = -1;
  return true;
}

bool cwdEntryNameIs(const CwdEntry& entry, const char* name) {
  if (name == nullptr) return false;
  // The length is limited to the field, and both lengths must agree, so "arm" does not match
  // "arm_l".
  const size_t length = strnlen(entry.name, kCwdNameSize);
  return length == std::strlen(name) && std::memcmp(entry.name, name, length) == 0;
}

int32_t cwdFindEntry(const CwdFile& file, const char* name) {
  CwdEntry entry;
  for (uint32_t n = 0; n < file.entryCount; ++n) {
    // The first match wins when names repeat.
    if (cwdReadEntry(file, static_cast<int32_t>(n), &entry) && cwdEntryNameIs(entry, name)) return static_cast<int32_t>(n);
  }
  return -1;
}

int32_t cwdEntryLayer(const CwdEntry& entry) { return (entry.flags & kCwdEntryLayer1) != 0 ? 1 : entry.layer; }

uint8_t* cwdResource(const CwdFile& f, int32_t n) {
  if (f.data == nullptr || n < 0 || static_cast<uint32_t>(n) >= f.resourceCount) return nullptr;
  return f.data + f.resourceOffset + static_cast<size_t>(n) * kCwdResourceSize;
}

// A payload is the event number, the argument size and then the arguments: offset 1000 with size
// 40 covers 1008 to 1047. The outputs are written after both range checks have passed.
bool cwdEventPayload(const CwdFile& f, uint32_t offset, uint32_t* number, CwdEventArgs* args) {
  if (f.data == nullptr || !qv::rangeInside(offset, 8, f.size)) return false;
  const uint32_t size = u32(f.data + offset + 4);
  // The sum is formed in 64 bits so that an offset near the top of the 32-bit range cannot wrap to
  // the start of the image.
  if (!qv::rangeInside(static_cast<uint64_t>(offset) + 8, size, f.size)) return false;
  *number = u32(f.data + offset);
  *args = CwdEventArgs{f.data + offset + 8, size};
  return true;
}

int32_t cwdTrackKeyCount(const CwdFile& file, int32_t firstKey) {
  int32_t n = 0;
  CwdKey key;
  // The count limit ends the walk even if the links run in a circle. A first key of -1 gives 0.
  for (int32_t k = firstKey; k != -1 && static_cast<uint32_t>(n) < file.keyCount && cwdReadKey(file, k, &key); k = key.next) ++n;
  return n;
}
