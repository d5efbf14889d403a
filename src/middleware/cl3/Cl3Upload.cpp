/*
 * Turns a little-endian CL3 image into live objects, one entry per member, and owns them until the
 * handle is released. cl3UploadCreate works in two passes: the first matches members against kRows
 * and lets the registered handler's probe make an object, the second calls the upload functions,
 * which can then follow links to earlier and later members alike. Members of a type without a
 * handler are kept as byte copies. Links resolve only during creation, because the container view
 * and the name index are dropped before the handle is returned.
 */
#include "middleware/cl3/Cl3Upload.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/ByteReader.h"
#include "base/Log.h"
#include "middleware/cl3/Cl3.h"
#include "runtime/memory/LibDolf.h"
#include "runtime/memory/MlMemory.h"
#include "sources/kernel/ConsoleServices.h"

// Unique names given so far while a handle is made, and the next free suffix of each candidate.
struct Cl3NameIndex {
  std::unordered_set<std::string> names;
  // Keyed by the candidate without suffix. Remembering the next number spares a long run of equal
  // names from retrying every suffix from 1.
  std::unordered_map<std::string, int32_t> next;
};

// Head of a single allocation; the member entries follow it directly in the same block.
struct Cl3Upload {
  // Points just past this struct, so it is never freed on its own.
  Cl3UploadEntry* members = nullptr;
  const void* image = nullptr;
  // Member being probed or uploaded; cl3UploadAddName writes the name into this entry.
  uint32_t current = 0;
  uint32_t count = 0;
  // Stays -1 when no member got an object, for example when all of them were kept as bytes.
  int32_t mainIndex = -1;
  Cl3Image view;  // while the handle is made
  // Gates cl3UploadResolveLink, which needs view.
  bool creating = false;
  // Borrowed from a local of cl3UploadCreate, hence null once creation ends.
  Cl3NameIndex* names = nullptr;
  // Indexed by type, not by position in kRows.
  uint32_t keptCounts[kCl3TypeLimit] = {};
};

namespace {

// Kelt flags of registry copies: fixed, from the high end, zero-filled.
constexpr uint32_t kCopyFlags = 0x1a;
constexpr size_t kTiEntrySize = kCl3TiEntrySize;
constexpr size_t kTiEntryNameOffset = kCl3TiEntryNameOffset;

bool startsWith(const uint8_t* data, uint32_t size, const char* magic) {
  const size_t n = std::strlen(magic);
  return data != nullptr && size >= n && std::memcmp(data, magic, n) == 0;
}

bool isCwd(const uint8_t* d, uint32_t n, std::string_view) { return startsWith(d, n, "CWDL"); }
bool isMgp2(const uint8_t* d, uint32_t n, std::string_view) { return startsWith(d, n, "MGP2"); }
bool isTi(const uint8_t* d, uint32_t n, std::string_view) { return startsWith(d, n, "TIB") || startsWith(d, n, "TIL"); }
bool isScript(const uint8_t* d, uint32_t n, std::string_view) { return startsWith(d, n, "STCM2"); }
bool isTid(const uint8_t* d, uint32_t n, std::string_view) { return startsWith(d, n, "TID"); }
bool isMa(const uint8_t* d, uint32_t n, std::string_view) { return startsWith(d, n, "MA"); }

// Sound banks are known by name: the extension, upper-cased, begins with "ACB".
bool isAcb(const uint8_t*, uint32_t, std::string_view path) {
  const std::string name(path);
  // A path without any dot comes back whole, so "acb_voice" is recognised as well as "voice.acb".
  const char* ext = cl3GetExtension(name.c_str());
  if (ext == nullptr || std::strlen(ext) < 3) return false;
  char upper[4] = {ext[0], ext[1], ext[2], 0};
  cl3ToUpper(upper);
  return std::strcmp(upper, "ACB") == 0;
}

struct Row {
  int32_t type;
  // Decides which member becomes the main entry; it has no effect on the order in which rows are
  // tried.
  int32_t priority;
  bool (*recognise)(const uint8_t* data, uint32_t size, std::string_view path);
  const char* name;
};

// Rows are tried from top to bottom. The ACB row goes by name, so a member called "x.acb" whose
// bytes begin with "TID" is taken as a texture, while one beginning with "MA" is taken as a sound
// bank.
constexpr Row kRows[] = {
    {kCl3TypeCwd, 8, isCwd, "CWD file"},         {kCl3TypeMgp2, 5, isMgp2, "MGP2 geometry"},
    {kCl3TypeTi, 5, isTi, "TIB/TIL table"},      {kCl3TypeScript, 9, isScript, "STCM2 script"},
    {kCl3TypeTid, 1, isTid, "TID texture"},      {kCl3TypeAcb, 1, isAcb, "ACB sound bank"},
    {kCl3TypeMa, 5, isMa, "MA animation"},
};

void* tiProbe(Cl3Upload* handle, Cl3UploadEntry*, const Cl3UploadMember& member);
void tiUpload(Cl3Upload* handle, Cl3UploadEntry* entry, uint32_t, uint32_t memberIndex);
void tiRelease(Cl3Upload*, Cl3UploadEntry* entry);
const Cl3UploadHandler kTiHandler = {tiProbe, tiUpload, tiRelease, nullptr};

// TIB/TIL tables are the middleware's own row; the others register from their subsystems.
const Cl3UploadHandler* gHandlers[kCl3TypeLimit] = {nullptr, nullptr, nullptr, &kTiHandler};

// Also serves as the range check for a type: callers index gHandlers only after a row was found.
const Row* rowOf(int32_t type) {
  for (const Row& row : kRows)
    if (row.type == type) return &row;
  return nullptr;
}

// A word outside the data reads as 0, so callers for whom 0 is a meaningful value must check the
// bounds themselves.
uint32_t wordAt(const uint8_t* data, uint32_t size, size_t offset, qv::Endian endian = qv::Endian::Little) {
  uint32_t v = 0;
  if (data != nullptr && offset + 4 <= size) v = qv::loadU32(data + offset, endian);
  return v;
}

// data + the offset word at `at`, when the offset lies inside the data.
const uint8_t* dataAt(const uint8_t* data, uint32_t size, size_t at) {
  if (data == nullptr || at + 4 > size) return nullptr;
  const uint32_t offset = wordAt(data, size, at);
  // Only the first byte at the result is known to be inside: with size 100, an offset of 99 is
  // accepted and 100 is not.
  return offset < size ? data + offset : nullptr;
}

const uint8_t* tableRecord(const uint8_t* data, uint32_t size, size_t offsetAt, size_t countAt, size_t recordSize,
                           uint32_t a) {
  if (data == nullptr || countAt + 4 > size || a >= wordAt(data, size, countAt)) return nullptr;
  // Computed in 64 bits so that a large offset or index cannot wrap back into the data; the whole
  // record must fit, not just its start.
  const uint64_t at = static_cast<uint64_t>(wordAt(data, size, offsetAt)) + static_cast<uint64_t>(a) * recordSize;
  return at + recordSize <= size ? data + at : nullptr;
}

std::string suffixed(const std::string& base, int32_t n) {
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "_(%d)", n);
  // The candidate is cut so the suffix always fits: names of any length get unique names.
  const size_t room = kCl3NameFieldSize - 1 - std::strlen(suffix);
  // "FACE.TID" with n 2 becomes "FACE.TID_(2)": the suffix goes after the extension.
  return base.substr(0, room) + suffix;
}

// Linear search used when no name index exists, that is, outside cl3UploadCreate. It looks only at
// members before the current one and skips unnamed ones.
bool takenBefore(const Cl3Upload* handle, const std::string& name) {
  for (uint32_t i = 0; i < handle->current && i < handle->count; ++i)
    if (handle->members[i].name[0] != '\0' && name == handle->members[i].name) return true;
  return false;
}

// TIB/TIL: the rows the middleware handles itself -------------------------------------------------------------

void* tiProbe(Cl3Upload* handle, Cl3UploadEntry*, const Cl3UploadMember& member) {
  char candidate[kCl3NameFieldSize];
  cl3PathBaseNameUpperExtension(member.path, candidate, sizeof candidate);
  // The name is made unique first so that the registry copy is stored under the same name as the
  // entry.
  const char* name = cl3UploadAddName(handle, candidate);
  // One slot is reserved per table entry, so slot i belongs to table entry i; cl3TiEntry and
  // cl3TiBindByName depend on that.
  return cl3UploadCopyMember(member, name, handle->members[handle->current].ownerKey,
                             cl3TiEntryCount(member.data, member.size));
}

void tiUpload(Cl3Upload* handle, Cl3UploadEntry* entry, uint32_t, uint32_t memberIndex) {
  // Runs in the second pass, when the linked members have already been probed. The slots get their
  // objects, but their bound mark is left alone.
  cl3UploadFillSlots(handle, memberIndex, static_cast<Cl3MemberCopy*>(entry->object), false);
}

void tiRelease(Cl3Upload*, Cl3UploadEntry* entry) { cl3UploadFreeCopy(static_cast<Cl3MemberCopy*>(entry->object)); }

Cl3NameIndex* names(Cl3Upload* handle) { return handle->names; }

}  // namespace

// The table -----------------------------------------------------------------------------------------------------

bool cl3UploadRegisterHandler(int32_t type, const Cl3UploadHandler* handler) {
  if (rowOf(type) == nullptr) return false;
  // The pointer itself is stored, so the handler must outlive its use here. Null removes a
  // handler. Handles made earlier keep the handler recorded in their entries, so a change affects
  // only later creations.
  gHandlers[type] = handler;
  return true;
}

const Cl3UploadHandler* cl3UploadGetHandler(int32_t type) {
  return rowOf(type) != nullptr ? gHandlers[type] : nullptr;
}

int32_t cl3UploadTypePriority(int32_t type) {
  const Row* row = rowOf(type);
  return row != nullptr ? row->priority : 0;
}

const char* cl3UploadTypeName(int32_t type) {
  const Row* row = rowOf(type);
  return row != nullptr ? row->name : "unknown";
}

// Uses the same first-match order as cl3UploadCreate but ignores whether a handler exists. Null
// data can still be recognised as a sound bank through its path.
int32_t cl3UploadRecognise(const uint8_t* data, uint32_t size, std::string_view path) {
  for (const Row& row : kRows)
    if (row.recognise(data, size, path)) return row.type;
  return kCl3TypeNone;
}

const Cl3UploadHandler* cl3UploadTiHandler() { return &kTiHandler; }

// Handles ------------------------------------------------------------------------------------------------------

int32_t cl3UnpackFile(const void* image, size_t size, uint32_t ownerKey, void** firstScript, Cl3Upload** handle) {
  Cl3Upload* h = cl3UploadCreate(image, size, ownerKey, firstScript);
  if (h == nullptr) return -1;
  if (handle != nullptr)
    *handle = h;
  else
    cl3UploadRelease(h);  // nobody could release it later
  return 1;
}

Cl3Upload* cl3UploadCreate(const void* image, size_t size, uint32_t ownerKey, void** firstScript) {
  // Stricter than cl3Open, which also takes big-endian images and other order bytes: here the
  // fourth byte must be "L".
  if (!cl3IsLittleEndian(image, size)) {
    QV_LOG_WARN("cl3: the upload takes little-endian containers only");
    return nullptr;
  }
  Cl3Image view;
  if (!cl3Open(view, image, size)) return nullptr;
  const uint32_t count = cl3GetFileCount(view);
  if (count == 0) {
    QV_LOG_WARN("cl3: a container without members has nothing to upload");
    return nullptr;
  }
  char blockName[40];
  std::snprintf(blockName, sizeof blockName, "CL3UpHand%llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(image)));
  // Head and entries share one block, so one free in cl3UploadRelease returns both.
  const size_t bytes = sizeof(Cl3Upload) + static_cast<size_t>(count) * sizeof(Cl3UploadEntry);
  void* block = mlMemory::AllocInterfaceHigh(bytes, blockName);
  if (block == nullptr) {
    QV_LOG_ERROR("cl3: no memory for the upload handle of %u members", count);
    return nullptr;
  }
  auto* handle = new (block) Cl3Upload();
  handle->members = reinterpret_cast<Cl3UploadEntry*>(static_cast<uint8_t*>(block) + sizeof(Cl3Upload));
  handle->image = image;
  handle->count = count;
  handle->view = view;
  handle->creating = true;
  Cl3NameIndex index;
  handle->names = &index;

  for (uint32_t i = 0; i < count; ++i) {
    // Must be set before the probe, because cl3UploadAddName names the entry at this index.
    handle->current = i;
    Cl3UploadEntry& entry = handle->members[i];
    // Also needed before the probe: the TIB/TIL handler reads the key from the entry.
    entry.ownerKey = ownerKey;
    Cl3FileEntry file;
    cl3GetFileEntry(view, i, &file);
    const Cl3UploadMember member = {cl3GetFileData(view, i), file.size, file.path, file.id, i};
    // A row whose handler has no probe, or whose probe returns null, does not end the search; the
    // next matching row gets its turn. If none succeeds the entry keeps no type.
    for (const Row& row : kRows) {
      if (!row.recognise(member.data, member.size, member.path)) continue;
      const Cl3UploadHandler* handler = gHandlers[row.type];
      if (handler == nullptr) {
        // Kept until the subsystem that owns the type registers its handler.
        char base[kCl3NameFieldSize];
        cl3GetBaseName(std::string(member.path).c_str(), base, sizeof base);
        // entry.type is not set here, so a kept member takes no part in the choice of the main
        // entry or in the upload pass.
        entry.keptType = row.type;
        entry.keptBytes = cl3UploadCopyMember(member, base, ownerKey, 0);
        ++handle->keptCounts[row.type];
        break;
      }
      if (handler->probe == nullptr) continue;
      void* object = handler->probe(handle, &entry, member);
      if (object == nullptr) continue;
      entry.type = row.type;
      entry.object = object;
      entry.handler = handler;
      // Only a null *firstScript is filled, so the caller must clear it beforehand. One variable
      // passed for several containers ends up with the earliest script found.
      if (row.type == kCl3TypeScript && firstScript != nullptr && *firstScript == nullptr) *firstScript = object;
      break;
    }
  }

  int32_t best = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const Cl3UploadEntry& entry = handle->members[i];
    if (entry.type == kCl3TypeNone) continue;
    const int32_t priority = cl3UploadTypePriority(entry.type);
    // The strict comparison gives ties to the lower index. For types with priorities 1, 5 and 5
    // the main entry is index 1; a later script, with priority 9, would replace it.
    if (handle->mainIndex < 0 || priority > best) {
      handle->mainIndex = static_cast<int32_t>(i);
      best = priority;
    }
  }

  // This has to be a separate pass: member 0 may link to member 3, whose object exists only after
  // the first loop is done.
  for (uint32_t i = 0; i < count; ++i) {
    Cl3UploadEntry& entry = handle->members[i];
    if (entry.handler == nullptr || entry.handler->upload == nullptr) continue;
    handle->current = i;
    kernelLogPrint("UCL3_UploadCL3 NO.%d pri %d\n", entry.type, cl3UploadTypePriority(entry.type));
    entry.handler->upload(handle, &entry, ownerKey, i);
  }
  for (const Row& row : kRows) {
    if (handle->keptCounts[row.type] != 0)
      QV_LOG_WARN("cl3: %u %s member(s) kept as bytes: no handler is registered for type %d",
                  handle->keptCounts[row.type], row.name, row.type);
  }
  // The index is a local that dies on return, and the view refers to the caller's image. Both are
  // dropped so that the finished handle does not depend on either.
  handle->names = nullptr;
  handle->creating = false;
  handle->view = Cl3Image();
  return handle;
}

// Releases objects through the handler that made them, then the kept byte copies. Null counts as
// success.
int32_t cl3UploadRelease(Cl3Upload* handle) {
  if (handle == nullptr) return 1;
  for (uint32_t i = 0; i < handle->count; ++i) {
    Cl3UploadEntry& entry = handle->members[i];
    if (entry.handler != nullptr && entry.handler->release != nullptr) entry.handler->release(handle, &entry);
    cl3UploadFreeCopy(static_cast<Cl3MemberCopy*>(entry.keptBytes));
    // Clearing at once means that a later member's release function finds no stale pointers in
    // earlier entries.
    entry = Cl3UploadEntry{};
  }
  // The handle was built with placement new, so its destructor is called by hand before the block
  // is freed.
  handle->~Cl3Upload();
  mlMemory::FreeInterface(handle);
  return 1;
}

Cl3UploadEntry* cl3UploadGetEntry(Cl3Upload* handle) {
  return handle != nullptr && handle->mainIndex >= 0 ? &handle->members[handle->mainIndex] : nullptr;
}

int32_t cl3UploadGetMainIndex(const Cl3Upload* handle) { return handle != nullptr ? handle->mainIndex : -1; }

uint32_t cl3UploadGetMemberCount(const Cl3Upload* handle) { return handle != nullptr ? handle->count : 0; }

Cl3UploadEntry* cl3UploadGetMember(Cl3Upload* handle, uint32_t index) {
  return handle != nullptr && index < handle->count ? &handle->members[index] : nullptr;
}

Cl3UploadEntry* cl3UploadGetNthOfType(Cl3Upload* handle, int32_t type, int32_t n) {
  if (handle == nullptr || n < 0) return nullptr;
  for (uint32_t i = 0; i < handle->count; ++i) {
    // n goes down only on entries of the wanted type, because && skips the decrement otherwise.
    // For types TID, MA, TID and n 1, the first entry lowers n to 0 and index 2 is returned.
    if (handle->members[i].type == type && n-- == 0) return &handle->members[i];
  }
  return nullptr;
}

uint32_t cl3UploadGetKeptCount(const Cl3Upload* handle) {
  uint32_t total = 0;
  if (handle != nullptr)
    for (uint32_t n : handle->keptCounts) total += n;
  return total;
}

uint32_t cl3UploadGetKeptCountOfType(const Cl3Upload* handle, int32_t type) {
  return handle != nullptr && type >= 0 && type < kCl3TypeLimit ? handle->keptCounts[type] : 0;
}

// False ends the caller's enumeration, so one bad target also stops the links after it. True does
// not promise an object: out->object is null when the target was kept as bytes or was not taken by
// a handler.
bool cl3UploadResolveLink(Cl3Upload* handle, uint32_t member, int32_t n, Cl3LinkTarget* out) {
  if (handle == nullptr || !handle->creating || member >= handle->count) return false;
  Cl3Link link;
  if (!cl3FindLink(handle->view, member, n, &link)) return false;
  if (link.target >= handle->count) {
    QV_LOG_WARN("cl3: member %u links to member %u of %u; its remaining links are not resolved", member,
                link.target, handle->count);
    return false;
  }
  if (out != nullptr) {
    Cl3UploadEntry* target = &handle->members[link.target];
    *out = {link.slot, target->object, target};
  }
  return true;
}

int32_t cl3UploadBindResource(Cl3Upload* handle, const char* name, void* object) {
  Cl3UploadEntry* main = cl3UploadGetEntry(handle);
  // Binding by name is passed on only when the main entry is a CWD file or a script; otherwise the
  // result is 0.
  if (main == nullptr || name == nullptr || (main->type != kCl3TypeCwd && main->type != kCl3TypeScript)) return 0;
  if (main->handler == nullptr || main->handler->bind == nullptr) return 0;
  return main->handler->bind(handle, main, name, object);
}

// For handlers ---------------------------------------------------------------------------------------------------

const char* cl3UploadAddName(Cl3Upload* handle, std::string_view candidate) {
  // Works on the current member, so it is meant to be called from within a handler. The same
  // candidate "A.TID" three times gives "A.TID", "A.TID_(1)" and "A.TID_(2)". The returned pointer
  // lies in the entry and goes stale when the handle is released.
  if (handle == nullptr || handle->current >= handle->count) return "";
  const std::string base(candidate.substr(0, std::min<size_t>(candidate.size(), kCl3NameCandidateMax)));
  std::string name = base;
  if (Cl3NameIndex* index = names(handle)) {
    if (index->names.count(name) != 0) {
      int32_t& next = index->next[base];
      if (next < 1) next = 1;
      // The loop is needed because a member may literally be called "A.TID_(1)", which occupies
      // that suffix before the counter reaches it.
      do name = suffixed(base, next++);
      while (index->names.count(name) != 0);
    }
    index->names.insert(name);
  } else {
    for (int32_t n = 1; takenBefore(handle, name); ++n) name = suffixed(base, n);
  }
  char* field = handle->members[handle->current].name;
  // Clearing the field and copying at most its size minus one guarantees the terminator.
  std::memset(field, 0, kCl3NameFieldSize);
  std::memcpy(field, name.data(), std::min<size_t>(name.size(), kCl3NameFieldSize - 1));
  return field;
}

Cl3MemberCopy* cl3UploadCopyMember(const Cl3UploadMember& member, const char* registryName, uint32_t ownerKey,
                                   uint32_t slotCount) {
  CLibDolfAm* registry = mlMemory::GetResourceRegistry();
  if (registry == nullptr) return nullptr;
  // One block holds the struct, the slots and the bytes. Both leading parts are rounded up to 16,
  // for example 40 to 48, so slots and bytes start at multiples of 16 from the block start.
  const size_t head = (sizeof(Cl3MemberCopy) + 15) / 16 * 16;
  const size_t slots = (static_cast<size_t>(slotCount) * sizeof(Cl3Slot) + 15) / 16 * 16;
  void* block = registry->Register(registryName != nullptr ? registryName : "", ownerKey, kCopyFlags,
                                   head + slots + member.size);
  if (block == nullptr) {
    QV_LOG_ERROR("cl3: no memory to copy member \"%.*s\" (%u bytes)", static_cast<int>(member.path.size()),
                 member.path.data(), member.size);
    return nullptr;
  }
  auto* base = static_cast<uint8_t*>(block);
  auto* copy = new (block) Cl3MemberCopy();
  // The slots are not constructed one by one; they rely on the registry handing out a zero-filled
  // block.
  copy->slots = reinterpret_cast<Cl3Slot*>(base + head);
  copy->slotCount = slotCount;
  copy->bytes = base + head + slots;
  copy->size = member.size;
  if (member.size != 0) std::memcpy(copy->bytes, member.data, member.size);
  return copy;
}

void cl3UploadFreeCopy(Cl3MemberCopy* copy) {
  if (copy == nullptr) return;
  // The copy sits at the very start of its block, so its address is the one the registry knows;
  // slots and bytes go with it.
  if (CLibDolfAm* registry = mlMemory::GetResourceRegistry()) registry->Free(copy);
}

// Walks the member's links until one fails to resolve. The result counts links, not slots: two
// links to the same slot count twice and the later object stays. A slot out of range is skipped
// without ending the walk.
int32_t cl3UploadFillSlots(Cl3Upload* handle, uint32_t member, Cl3MemberCopy* copy, bool markBound) {
  if (copy == nullptr) return 0;
  int32_t filled = 0;
  Cl3LinkTarget link;
  for (int32_t n = 0; cl3UploadResolveLink(handle, member, n, &link); ++n) {
    if (link.slot >= copy->slotCount) {
      QV_LOG_WARN("cl3: member %u links slot %u of %u; skipped", member, link.slot, copy->slotCount);
      continue;
    }
    // May store null, when the linked member has no object.
    copy->slots[link.slot].object = link.object;
    if (markBound) copy->slots[link.slot].bound = 1;
    ++filled;
  }
  return filled;
}

uint32_t cl3TiEntryCount(const uint8_t* data, uint32_t size) {
  // The offset of the entries is the word at 16, so 20 bytes are the least that can hold it.
  if (data == nullptr || size < 20) return 0;
  const qv::Endian endian = std::memcmp(data, "TIB", 3) == 0 ? qv::Endian::Big : qv::Endian::Little;
  const uint32_t offset = wordAt(data, size, 16, endian);
  // An incomplete entry at the end is not counted, and an offset equal to size gives 0.
  return offset <= size ? static_cast<uint32_t>((size - offset) / kTiEntrySize) : 0;
}

uint8_t* cl3TiEntry(Cl3MemberCopy* copy, uint32_t i) {
  // The size test covers the three magic bytes compared next.
  if (copy == nullptr || copy->bytes == nullptr || copy->size < 3 || i >= copy->slotCount) return nullptr;
  const qv::Endian endian = std::memcmp(copy->bytes, "TIB", 3) == 0 ? qv::Endian::Big : qv::Endian::Little;
  const uint64_t at = wordAt(copy->bytes, copy->size, 16, endian) + static_cast<uint64_t>(i) * kTiEntrySize;
  return at + kTiEntrySize <= copy->size ? copy->bytes + at : nullptr;
}

// Compares the file name inside each entry, without folder and extension and with case respected:
// an entry "tex/face.tga" matches "face" but not "Face". Every matching slot gets the object, and
// the result is their number.
int32_t cl3TiBindByName(Cl3MemberCopy* copy, const char* name, void* object) {
  if (copy == nullptr || name == nullptr) return 0;
  int32_t bound = 0;
  for (uint32_t i = 0; i < copy->slotCount; ++i) {
    const uint8_t* entry = cl3TiEntry(copy, i);
    // Entries lie in rising order, so once one falls outside the data the rest do too.
    if (entry == nullptr) break;
    const auto* text = reinterpret_cast<const char*>(entry + kTiEntryNameOffset);
    // The search stops at the end of the entry, since a name may fill its field without a
    // terminator.
    const void* nul = std::memchr(text, 0, kTiEntrySize - kTiEntryNameOffset);
    const size_t length = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - text)
                                         : kTiEntrySize - kTiEntryNameOffset;
    char entryName[512];
    cl3PathToName(std::string_view(text, length), entryName, sizeof entryName);
    if (std::strcmp(entryName, name) != 0) continue;
    copy->slots[i].object = object;
    ++bound;
  }
  return bound;
}

// Name utilities --------------------------------------------------------------------------------------------------

void cl3UploadAcb(char* buffer, size_t size, const char* name) {
  if (buffer == nullptr || size == 0) return;
  std::snprintf(buffer, size, "mmMemAcbPlayWork_%s", name != nullptr ? name : "");
}

// "bg/sky.tid" gives "bg/sky" and returns 6, the new length. Without a dot it returns -1, yet the
// buffer still holds the copied path. The path is cut to the buffer before the search, so a dot
// beyond that is not found.
int32_t cl3StripExtension(const char* path, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return -1;
  buffer[0] = '\0';
  if (path == nullptr) return -1;
  const size_t n = std::min(std::strlen(path), size - 1);
  std::memcpy(buffer, path, n);
  buffer[n] = '\0';
  char* dot = std::strrchr(buffer, '.');
  if (dot == nullptr) return -1;
  *dot = '\0';
  return static_cast<int32_t>(dot - buffer);
}

void cl3GetBaseName(const char* path, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return;
  buffer[0] = '\0';
  if (path == nullptr) return;
  const char* start = path;
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '/' || *p == '\\') start = p + 1;
  const size_t n = std::min(std::strlen(start), size - 1);
  std::memcpy(buffer, start, n);
  buffer[n] = '\0';
}

// Returns a pointer into name. A name without a dot is returned whole, while one that is shorter
// than two characters or ends in a dot gives null.
const char* cl3GetExtension(const char* name) {
  if (name == nullptr) return nullptr;
  const size_t n = std::strlen(name);
  if (n < 2 || name[n - 1] == '.') return nullptr;
  const char* dot = std::strrchr(name, '.');
  return dot != nullptr ? dot + 1 : name;
}

void cl3CopyExtension(const char* name, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return;
  buffer[0] = '\0';
  const char* ext = cl3GetExtension(name);
  if (ext == nullptr) return;
  const size_t n = std::min(std::strlen(ext), size - 1);
  std::memcpy(buffer, ext, n);
  buffer[n] = '\0';
}

void cl3ToUpper(char* text) {
  if (text == nullptr) return;
  for (; *text != '\0'; ++text)
    if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}

void cl3PathBaseNameUpperExtension(std::string_view path, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return;
  const size_t slash = path.find_last_of("/\\");
  const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t n = std::min(base.size(), size - 1);
  std::memcpy(buffer, base.data(), n);
  buffer[n] = '\0';
  // Only the part after the last dot changes: "tex/Face.tid" becomes "Face.TID".
  if (char* dot = std::strrchr(buffer, '.')) cl3ToUpper(dot + 1);
}

void cl3PathToName(std::string_view path, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return;
  const size_t slash = path.find_last_of("/\\");
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Searching after the folder is removed keeps dots in folder names out of play; only the last
  // extension goes, so "a/b.c.tid" gives "b.c".
  const size_t dot = base.find_last_of('.');
  if (dot != std::string_view::npos) base = base.substr(0, dot);
  const size_t n = std::min(base.size(), size - 1);
  std::memcpy(buffer, base.data(), n);
  buffer[n] = '\0';
}

// The negative answer is -1, which is true in a condition, so compare the result with 1.
int32_t cl3IsTiFormat(const void* data, size_t size) {
  const auto* d = static_cast<const uint8_t*>(data);
  // Clamped rather than cast, because a size of exactly 4 GiB would otherwise become 0.
  const uint32_t n = static_cast<uint32_t>(std::min<size_t>(size, 0xFFFFFFFFu));
  return startsWith(d, n, "TIL") || startsWith(d, n, "TIB") ? 1 : -1;
}

int32_t cl3TiFormatKind(const void* data, size_t size) {
  const auto* d = static_cast<const uint8_t*>(data);
  const uint32_t n = static_cast<uint32_t>(std::min<size_t>(size, 0xFFFFFFFFu));
  // 0 stands for "TIL", 2 for "TIB" and 1 for anything else, including null.
  return startsWith(d, n, "TIL") ? 0 : startsWith(d, n, "TIB") ? 2 : 1;
}

const uint8_t* cl3GetDataAt16(const uint8_t* data, uint32_t size) { return dataAt(data, size, 16); }
const uint8_t* cl3GetDataAt24(const uint8_t* data, uint32_t size) { return dataAt(data, size, 24); }
const uint8_t* cl3GetDataAt32(const uint8_t* data, uint32_t size) { return dataAt(data, size, 32); }

// The table offset is the word at 24 and the count the word at 28. With offset 64 and a 2 the
// record starts at 64 + 2 * 148 = 360, so size must be at least 508.
const uint8_t* cl3GetRecord148(const uint8_t* data, uint32_t size, uint32_t a) {
  return tableRecord(data, size, 24, 28, 148, a);
}

const uint8_t* cl3GetRecord208(const uint8_t* data, uint32_t size, uint32_t a) {
  return tableRecord(data, size, 32, 36, 208, a);
}

const uint8_t* cl3GetRecord208Data(const uint8_t* data, uint32_t size, uint32_t a) {
  const uint8_t* record = cl3GetRecord208(data, size, a);
  if (record == nullptr) return nullptr;
  const size_t at = static_cast<size_t>(record - data);
  // A zero word at 112 in the record means it has no data. The offset at 108 counts from the start
  // of data, not from the record.
  if (wordAt(data, size, at + 112) == 0) return nullptr;
  const uint32_t offset = wordAt(data, size, at + 108);
  return offset < size ? data + offset : nullptr;
}
