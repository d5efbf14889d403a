#pragma once
// "ssa" cut-out animations in memory: a tree of parts, each a textured quad cut from a texture, whose
// position, rotation, scale, opacity, visibility, flips, priority, colour, corner offsets and source
// rectangle change along key tracks. The parser turns a file image into an SsaAnimData (all memory
// from the runtime context, SsaSystem.h); the same record holds an evaluated frame (SsaEval.h), in
// which every track has exactly one sample.
//
// Key values and curve parameters are fixed point: the real value times the animation's value scale.
// Positions are in logical screen pixels, angles in radians, scales and opacity are factors.

#include <cstddef>
#include <cstdint>

constexpr uint32_t kSsaMagic = 0x44415353;  // "SSAD"
constexpr uint32_t kSsaVersionMin = 0x00031500;
constexpr uint32_t kSsaVersionMax = 0x0003FFFF;
constexpr uint32_t kSsaHeaderSize = 32;
constexpr uint32_t kSsaFrameCountLimit = 9999;  // frame counts stay below
constexpr uint32_t kSsaPartCountMax = 999;
constexpr uint32_t kSsaFpsMax = 1000;
constexpr uint32_t kSsaScaleMax = 65536;
constexpr int32_t kSsaKeyCountMax = 9999;
constexpr int32_t kSsaChildCountMax = 999;
constexpr int32_t kSsaNameSize = 32;
constexpr int32_t kSsaUserTextSize = 256;

// Parser status.
constexpr int32_t kSsaStatusValid = 1;
constexpr int32_t kSsaStatusInvalid = 0;
constexpr int32_t kSsaStatusOutdated = -1;

enum SsaPartType : int32_t { kSsaPartPlain = 0, kSsaPartRoot = 1, kSsaPartGroup = 2, kSsaPartTop = 3 };

// Track order inside a part.
enum SsaTrackId : int32_t {
  kSsaPrio = 0,
  kSsaPosX,
  kSsaPosY,
  kSsaAngl,
  kSsaScaX,
  kSsaScaY,
  kSsaTran,
  kSsaHide,
  kSsaFlph,
  kSsaFlpv,
  kSsaUdat,
  kSsaPcol,
  kSsaPalt,
  kSsaVert,
  kSsaImgX,
  kSsaImgY,
  kSsaImgW,
  kSsaImgH,
  kSsaOrfX,
  kSsaOrfY,
  kSsaTrackCount
};
// PRIO to FLPV: the tracks whose inherit flag and rate an ancestor can lend (inheritance mode 0).
constexpr int32_t kSsaInheritedTracks = kSsaFlpv + 1;

enum SsaInterpolation : int32_t { kSsaHold = 0, kSsaLinear = 1, kSsaHermite = 2, kSsaBezier = 3 };

struct SsaValueKey {
  int32_t frame;
  int32_t value;
  int32_t interpolation;  // to the next key
  int32_t p[4];           // curve parameters, scaled like values
};

struct SsaFlagKey {
  int32_t frame;
  int32_t value;
};

// Colour words: red bits 0-7, green 8-15, blue 16-23, the operation's strength 24-31.
struct SsaColorKey {
  int32_t frame;
  int32_t kind;       // 0 none, 1 one colour, 2 one per corner
  int32_t operation;  // 0 mix, 1 multiply, 2 add, 3 subtract
  int32_t interpolation;
  int32_t p[4];
  uint32_t colors[4];  // top-left, top-right, bottom-right, bottom-left
};

// A palette sample also holds the next key's values and the weight (times the scale); a parsed key
// keeps those zero.
struct SsaPaletteKey {
  int32_t frame;
  int32_t interpolation;
  int32_t p[4];
  int32_t a, b, c;
  int32_t nextA, nextB, nextC;
  int32_t weight;
};

struct SsaVertexKey {
  int32_t frame;
  int32_t offsets[8];  // dx, dy of top-left, top-right, bottom-right, bottom-left
  int32_t interpolation;
  int32_t p[4];
};

struct SsaUserKey {
  int32_t frame;
  int32_t number;
  int32_t rect[4];
  int32_t point[2];
  char text[kSsaUserTextSize];  // always NUL-terminated
};

static_assert(sizeof(SsaValueKey) == 28 && sizeof(SsaFlagKey) == 8 && sizeof(SsaColorKey) == 48);
static_assert(sizeof(SsaVertexKey) == 56 && sizeof(SsaUserKey) == 288 && sizeof(SsaPaletteKey) == 52);

struct SsaTrack {
  int32_t count;
  int32_t inherit;  // non-zero: combined with the parent's
  int32_t rate;     // 1/10000 of the parent's change
  void* keys;       // of the track's key layout; a parsed array has room for one key more
};

struct SsaPart {
  int32_t type;
  char name[kSsaNameSize];
  int32_t area[4];  // source rectangle left, top, right, bottom in units of two texels
  int32_t originX;
  int32_t originY;
  int32_t id;
  int32_t parentId;  // -1: under the root
  int32_t childCount;
  int32_t* children;
  int32_t texture;      // index into the player's texture table
  int32_t inheritMode;  // 1 own inherit settings, 0 an ancestor's
  int32_t blendType;
  void* keyBlock;  // one block holding every array of a copied or evaluated part; null when parsed
  SsaTrack tracks[kSsaTrackCount];
};

struct SsaAnimData {
  uint32_t partCount;
  int32_t scale;
  uint32_t fps;
  uint32_t frameCount;  // the last playable frame; 0 in an evaluated frame
  int32_t loopEnd;      // both 0 without a loop range
  int32_t loopStart;
  int32_t frameNumber;  // the frame an evaluated frame was taken at
  SsaPart* parts;
};

// Bytes of one key of a track in memory.
size_t ssaKeySize(int32_t track);
// Four-letter tag of a track ("POSX"), as in the file.
const char* ssaTrackTag(int32_t track);

inline SsaValueKey* ssaValueKeys(const SsaTrack& t) { return static_cast<SsaValueKey*>(t.keys); }
inline SsaFlagKey* ssaFlagKeys(const SsaTrack& t) { return static_cast<SsaFlagKey*>(t.keys); }
inline SsaColorKey* ssaColorKeys(const SsaTrack& t) { return static_cast<SsaColorKey*>(t.keys); }
inline SsaPaletteKey* ssaPaletteKeys(const SsaTrack& t) { return static_cast<SsaPaletteKey*>(t.keys); }
inline SsaVertexKey* ssaVertexKeys(const SsaTrack& t) { return static_cast<SsaVertexKey*>(t.keys); }
inline SsaUserKey* ssaUserKeys(const SsaTrack& t) { return static_cast<SsaUserKey*>(t.keys); }

// Where the chunk walk of a parse ended. A chunk that cannot be read (shorter than its field, a count
// out of range, no memory, the data ending inside it) ends the walk; the animation is still accepted
// with the parts read so far, and the parts after stay zeroed.
struct SsaParseEnd {
  bool stopped = false;  // a chunk ended the walk
  int32_t part = -1;     // the part that chunk belongs to
  char tag[5] = {};      // its tag
  uint32_t offset = 0;   // of its header
  const char* reason = nullptr;
  uint32_t partsRead = 0;  // "PART" chunks read, at most the part count
};

// Parses a file image (which stays the caller's). Status: 1 the header is valid (also when the body
// then fails and null is returned), 0 an invalid header, a null pointer or size 0, -1 an outdated
// version. `end`, when given, says where the chunk walk ended. Needs the runtime context.
SsaAnimData* ssaDataCreate(const void* data, uint32_t size, int32_t* status, SsaParseEnd* end = nullptr);
// A deep copy, or null (null source or no memory).
SsaAnimData* ssaDataClone(const SsaAnimData* source);
// Frees the object and every array it owns; null is ignored.
void ssaDataRelease(SsaAnimData* data);
// The first part whose name begins with `name`, part 0 for a null name; null when none matches or the
// animation has no parts or a frame count of 0.
SsaPart* ssaDataFindPart(const SsaAnimData* data, const char* name);

// Stops at the first call that returns true.
using SsaUserKeyFn = bool (*)(const SsaUserKey* key, void* user);
constexpr int32_t kSsaScanStopped = 1;
constexpr int32_t kSsaScanFinished = 2;
// kSsaScanStopped when a call returned true, kSsaScanFinished after all keys, 0 for a null part or
// callback.
int32_t ssaPartForEachUserKey(const SsaPart* part, SsaUserKeyFn callback, void* user);
// The loop marker: a key text holding "#frame-jump[" followed by a number sets the loop range of the
// SsaAnimData given as `user` (the key's frame and the number, in order); true when it did.
bool ssaFrameJumpCallback(const SsaUserKey* key, void* user);

// Parts' inherit settings: part i with mode 0 takes the PRIO to FLPV inherit flags and rates of the
// nearest ancestor (by parent id + 1) with mode 1. A chain through an id outside the table, or one
// that does not reach such an ancestor within part-count steps (a cycle), leaves the part's own.
void ssaDataApplyInheritance(SsaAnimData* data);
