#pragma once
// The CL3 upload: a loaded container becomes live objects. Each member is offered to a fixed table of
// type rows (CWD 4, MGP2 2, TIB/TIL 3, STCM2 script 5, TID texture 6, ACB sound bank 8, MA 7, in this
// order); the first row that recognises the member and whose handler makes an object claims it. The
// container's links then fill each member's reference slots with the objects of sibling members, and
// the member of the highest-priority type becomes the main member, into which callers later bind
// objects by name. The script and CWD loaders unpack their containers with cl3UnpackFile and release
// the handle with cl3UploadRelease.
//
// Handlers register by type, each from the subsystem that owns the type (textures and MGP2 geometry
// from graphics, scripts and works from the script engine, MA from the 2D animation, sound banks from
// sound). A member recognised by a row whose handler is not registered yet is kept as a copy of its
// bytes, takes no part in linking or binding, and is counted; the upload logs which handler is missing.
//
// The handle lives in "memInterface"; copies made by handlers are registered in "memResource"'s
// named-block registry under the member's unique name and the caller's owner key. The container image
// is needed only while the handle is created. One owner uses a handle at a time.

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr int32_t kCl3NameFieldSize = 128;
constexpr int32_t kCl3NameCandidateMax = 121;

enum Cl3UploadType : int32_t {
  kCl3TypeNone = 0,
  kCl3TypeMgp2 = 2,
  kCl3TypeTi = 3,  // TIB or TIL
  kCl3TypeCwd = 4,
  kCl3TypeScript = 5,
  kCl3TypeTid = 6,
  kCl3TypeMa = 7,
  kCl3TypeAcb = 8,
  kCl3TypeLimit = 9,
};

struct Cl3Upload;
struct Cl3UploadHandler;

struct Cl3UploadEntry {
  char name[kCl3NameFieldSize];  // unique name the member's object was registered under
  int32_t type;                  // of the handler that claimed it, 0 when none did
  void* object;                  // what the handler made
  const Cl3UploadHandler* handler;
  uint32_t ownerKey;
  int32_t keptType;  // recognised type whose handler is missing (the member is kept as bytes), else 0
  void* keptBytes;   // that copy (a Cl3MemberCopy)
};

// A member as a handler sees it.
struct Cl3UploadMember {
  const uint8_t* data;
  uint32_t size;
  std::string_view path;
  int32_t id;
  uint32_t index;
};

struct Cl3UploadHandler {
  // Makes the member's object (naming it through cl3UploadAddName when it registers one); null leaves
  // the member to the rows after it.
  void* (*probe)(Cl3Upload* handle, Cl3UploadEntry* entry, const Cl3UploadMember& member);
  // Fills the member's reference slots from its links (cl3UploadResolveLink); may be null.
  void (*upload)(Cl3Upload* handle, Cl3UploadEntry* entry, uint32_t ownerKey, uint32_t memberIndex);
  void (*release)(Cl3Upload* handle, Cl3UploadEntry* entry);
  // Binding by name into a main member of this type; null: the type takes no binding.
  int32_t (*bind)(Cl3Upload* handle, Cl3UploadEntry* main, const char* name, void* object);
};

// The table -------------------------------------------------------------------------------------------
// Registers (or, with null, removes) the handler of a type; false for a type outside the table. The
// handler record must outlive its registration.
bool cl3UploadRegisterHandler(int32_t type, const Cl3UploadHandler* handler);
const Cl3UploadHandler* cl3UploadGetHandler(int32_t type);
int32_t cl3UploadTypePriority(int32_t type);
const char* cl3UploadTypeName(int32_t type);
// The row that recognises the member's bytes or name (0 for none), whether or not a handler is there.
int32_t cl3UploadRecognise(const uint8_t* data, uint32_t size, std::string_view path);
// The middleware's own handler (TIB/TIL tables), registered from the start.
const Cl3UploadHandler* cl3UploadTiHandler();

// Handles ----------------------------------------------------------------------------------------------
// 1 with the handle stored, -1 when no handle could be made.
int32_t cl3UnpackFile(const void* image, size_t size, uint32_t ownerKey, void** firstScript, Cl3Upload** handle);
// Null for anything but a valid little-endian ("CL3L") container with members, or without memory.
// The first-script word receives the first script member's object when it is still null.
Cl3Upload* cl3UploadCreate(const void* image, size_t size, uint32_t ownerKey, void** firstScript);
// Releases every claimed member in member order, the kept copies, then the handle; 1 (also for null).
int32_t cl3UploadRelease(Cl3Upload* handle);
// The main member's record, null without one.
Cl3UploadEntry* cl3UploadGetEntry(Cl3Upload* handle);
int32_t cl3UploadGetMainIndex(const Cl3Upload* handle);
uint32_t cl3UploadGetMemberCount(const Cl3Upload* handle);
Cl3UploadEntry* cl3UploadGetMember(Cl3Upload* handle, uint32_t index);
// The n-th member (from 0, in member order) claimed by a type.
Cl3UploadEntry* cl3UploadGetNthOfType(Cl3Upload* handle, int32_t type, int32_t n);
// Members kept as bytes for want of a handler: all of them, or those of one type.
uint32_t cl3UploadGetKeptCount(const Cl3Upload* handle);
uint32_t cl3UploadGetKeptCountOfType(const Cl3Upload* handle, int32_t type);

struct Cl3LinkTarget {
  uint32_t slot;
  void* object;             // the target member's object (null for unclaimed and kept members)
  Cl3UploadEntry* target;
};
// A member's n-th link; false past its links and for a link whose target is not a member, which ends
// the walk. Only while the handle is being created (the container image is still there).
bool cl3UploadResolveLink(Cl3Upload* handle, uint32_t member, int32_t n, Cl3LinkTarget* out);
// Binds an object into the main member's references of that name; the number bound, 0 without a main
// member or when its type takes no binding.
int32_t cl3UploadBindResource(Cl3Upload* handle, const char* name, void* object);

// For handlers -------------------------------------------------------------------------------------------
// The unique-name rule: the candidate (cut to 121 characters) becomes the current member's name; while
// an earlier member has that name it is replaced by "<candidate>_(n)" with n = 1, 2, ..., the
// candidate cut so the result fits the 128-byte field. Returns the field.
const char* cl3UploadAddName(Cl3Upload* handle, std::string_view candidate);

struct Cl3Slot {
  void* object;
  uint32_t bound;
};

// A member copy: the member's bytes and one object slot per reference its type has, in one block of
// "memResource" registered under a name and the owner key (zero-filled, from the high end).
struct Cl3MemberCopy {
  uint8_t* bytes;
  uint32_t size;
  uint32_t slotCount;
  Cl3Slot* slots;
  void* extra;  // the handler's own record (MGP2 geometry)
};
Cl3MemberCopy* cl3UploadCopyMember(const Cl3UploadMember& member, const char* registryName, uint32_t ownerKey,
                                   uint32_t slotCount);
void cl3UploadFreeCopy(Cl3MemberCopy* copy);
// Puts each link's target object into the copy's slots, skipping slots past the copy's count; returns
// the slots filled. `bound` is set on every filled slot when `markBound`.
int32_t cl3UploadFillSlots(Cl3Upload* handle, uint32_t member, Cl3MemberCopy* copy, bool markBound);

// TIB/TIL copies: entry i of the 780-byte table (at the offset in word 16) is slot i. The object of
// every entry whose name (at 512) names `name` is set; the number set.
constexpr uint32_t kCl3TiEntrySize = 780;
constexpr uint32_t kCl3TiEntryNameOffset = 512;
int32_t cl3TiBindByName(Cl3MemberCopy* copy, const char* name, void* object);
uint32_t cl3TiEntryCount(const uint8_t* data, uint32_t size);
// Entry i of a copy's table, null when it is not a slot of the copy or lies outside its data.
uint8_t* cl3TiEntry(Cl3MemberCopy* copy, uint32_t i);

// Name utilities ----------------------------------------------------------------------------------------
// "mmMemAcbPlayWork_<name>" into the buffer (at most size - 1 characters).
void cl3UploadAcb(char* buffer, size_t size, const char* name);
// Copies the path (cut to size - 1) and cuts it at its last '.'; the dot's position, or -1 without one.
int32_t cl3StripExtension(const char* path, char* buffer, size_t size);
// The part behind the last '\' or '/' (cut to size - 1).
void cl3GetBaseName(const char* path, char* buffer, size_t size);
// Behind the last '.': none (null) for names under two characters or ending in '.', the whole name
// without a '.'.
const char* cl3GetExtension(const char* name);
void cl3CopyExtension(const char* name, char* buffer, size_t size);
void cl3ToUpper(char* text);
// The base name with the letters after its last '.' upper-cased (the name of CWD, MGP2 and TIB/TIL
// members).
void cl3PathBaseNameUpperExtension(std::string_view path, char* buffer, size_t size);
// The base name without its extension: how binding matches paths to names.
void cl3PathToName(std::string_view path, char* buffer, size_t size);
// 1 for data starting "TIL" or "TIB", -1 otherwise; and 0 for "TIL", 2 for "TIB", 1 otherwise.
int32_t cl3IsTiFormat(const void* data, size_t size);
int32_t cl3TiFormatKind(const void* data, size_t size);

// Offset words of member data: data + the word at 16, 24 or 32, or null when that lies outside the
// data (or the data is null).
const uint8_t* cl3GetDataAt16(const uint8_t* data, uint32_t size);
const uint8_t* cl3GetDataAt24(const uint8_t* data, uint32_t size);
const uint8_t* cl3GetDataAt32(const uint8_t* data, uint32_t size);
// Record a of the 148-byte table at the word at 24 (count at 28), of the 208-byte table at the word at
// 32 (count at 36), and data + the word at 108 of that 208-byte record when its word at 112 is not
// zero. Null for an index not below the count or a record outside the data.
const uint8_t* cl3GetRecord148(const uint8_t* data, uint32_t size, uint32_t a);
const uint8_t* cl3GetRecord208(const uint8_t* data, uint32_t size, uint32_t a);
const uint8_t* cl3GetRecord208Data(const uint8_t* data, uint32_t size, uint32_t a);
