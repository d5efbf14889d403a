#pragma once
// CWD work files: a scene of animated nodes for the work system. A file holds entries (3D node,
// 2D node, 3D camera, 2D view), each with 32 keyframe tracks whose keys form doubly linked lists in
// one shared key table, an event track whose keys point at event payloads, and resource records
// (effect models, sprite sheets, sound banks) that the container upload links.
//
// cwdOpen checks every section, key link and event payload against the bytes before anything reads
// them; afterwards the accessors read fields in place (little-endian, any alignment). Key walks are
// still bounded by the key count, so even an unchecked image cannot make them loop.

#include <cstddef>
#include <cstdint>

constexpr uint32_t kCwdHeaderSize = 320;
constexpr uint32_t kCwdSectionSize = 44;
constexpr uint32_t kCwdSectionsUsed = 3;
constexpr uint32_t kCwdEntrySize = 316;
constexpr uint32_t kCwdKeySize = 76;
constexpr uint32_t kCwdResourceSize = 848;
constexpr uint32_t kCwdNameSize = 64;
constexpr uint32_t kCwdResourceNameAt = 68;
constexpr uint32_t kCwdResourceNameSize = 512;
constexpr int32_t kCwdTrackCount = 32;
constexpr int32_t kCwdEventTrack = 8;
constexpr int32_t kCwdEventCount = 64;

// Entry kinds.
constexpr int32_t kCwdKind3d = 0;
constexpr int32_t kCwdKind2d = 1;
constexpr int32_t kCwdKindCamera = 2;
constexpr int32_t kCwdKindView = 3;

// Entry flags.
constexpr uint32_t kCwdEntryStartUp = 0x1;
constexpr uint32_t kCwdEntryEndWithAnimation = 0x8;
constexpr uint32_t kCwdEntryBillboard = 0x10;
constexpr uint32_t kCwdEntryUpright = 0x20;
constexpr uint32_t kCwdEntryLayer1 = 0x40;
constexpr uint32_t kCwdEntryFaceCamera = 0x80;
constexpr uint32_t kCwdEntryIgnoreRoot = 0x400;
constexpr uint32_t kCwdEntryNoAxisX = 0x800;
constexpr uint32_t kCwdEntryNoAxisY = 0x1000;
constexpr uint32_t kCwdEntryNoAxisZ = 0x2000;

// Key flags.
constexpr uint32_t kCwdKeySpline = 0x1;
constexpr uint32_t kCwdKeyHold = 0x2;

// Resource kinds written into the records at upload.
constexpr uint32_t kCwdResourceKindAt = 584;
constexpr uint32_t kCwdResourceModel = 1;
constexpr uint32_t kCwdResourceSheet = 5;
constexpr uint32_t kCwdResourceTexture = 6;
constexpr uint32_t kCwdResourceSound = 8;

// A checked image. `data` is writable: resource names are normalised and one event rewrites its own
// arguments in place.
struct CwdFile {
  uint8_t* data = nullptr;
  uint32_t size = 0;
  float width = 0.0f;
  float height = 0.0f;
  uint32_t entryCount = 0, entryOffset = 0;
  uint32_t keyCount = 0, keyOffset = 0;
  uint32_t resourceCount = 0, resourceOffset = 0;
};

struct CwdEntry {
  int32_t kind;
  const char* name;  // at most 64 bytes; compare with cwdEntryNameIs
  uint32_t flags;
  int32_t firstKey[kCwdTrackCount];
  int32_t priority;
  int32_t layer;
};

struct CwdKey {
  int32_t frame;
  uint32_t payload;  // event keys: offset of the payload
  int32_t next;
  int32_t prev;
  float values[3];
  uint32_t flags;
};

// The arguments of one event, bounded by the size the payload states. Reads past the end give 0 and
// writes past it are dropped.
struct CwdEventArgs {
  uint8_t* data;
  uint32_t size;
  int32_t i32(uint32_t at) const;
  float f32(uint32_t at) const;
  void setI32(uint32_t at, int32_t value);
};

// 0 "CWD" + 'L'; 2 "CWD" with another byte-order mark; 1 anything else.
int32_t cwdCheckMagic(const void* data, size_t size);
// Checks the image and fills `file`; false with a logged reason (nothing of `file` is usable then).
bool cwdOpen(CwdFile* file, void* data, size_t size);
// The same check without logging: null when the image is sound, else the reason.
const char* cwdCheck(const void* data, size_t size, CwdFile* file);

// Section descriptor n (44 bytes from 320) and the first record of section n; null outside the image.
const uint8_t* cwdGetEntry(const CwdFile& file, uint32_t n);
const uint8_t* cwdGetSection(const CwdFile& file, uint32_t n);

bool cwdReadEntry(const CwdFile& file, int32_t n, CwdEntry* out);
bool cwdReadKey(const CwdFile& file, int32_t n, CwdKey* out);
bool cwdEntryNameIs(const CwdEntry& entry, const char* name);
// Entry index by whole name, -1 when none.
int32_t cwdFindEntry(const CwdFile& file, const char* name);
// 1 when flag 0x40 is set, else the entry's layer word.
int32_t cwdEntryLayer(const CwdEntry& entry);
// Record n of section 2, null out of range.
uint8_t* cwdResource(const CwdFile& file, int32_t n);
// Event number and arguments of an event key's payload; false when the payload does not lie inside.
bool cwdEventPayload(const CwdFile& file, uint32_t offset, uint32_t* number, CwdEventArgs* args);
// Keys a track of an entry holds (walk bounded by the key count).
int32_t cwdTrackKeyCount(const CwdFile& file, int32_t firstKey);
