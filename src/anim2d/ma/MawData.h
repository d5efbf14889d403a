#pragma once
// MA layered-animation data: textured triangle meshes (layers, owned by groups) bent by bones, morph
// keys and simple physics, and animated by keyed motion sets. The file image is checked once, whole,
// by mawDataValidate; afterwards every accessor here reads it in place without further checks, so
// only validated images may be handed to them. Nothing ever writes into the image: run-time state
// lives in the play work (MawPlay.h).
//
// All words are little-endian. Offsets are from the start of the file, except inside a motion set,
// where they are from the start of that set.

#include <cstdint>

#include "anim2d/ma/MawTextureEntries.h"

// Record sizes.
constexpr uint32_t kMawHeaderSize = 48;
constexpr uint32_t kMawGroupSize = 180;
constexpr uint32_t kMawLayerSize = 512;
constexpr uint32_t kMawVertexSize = 64;
constexpr uint32_t kMawQuadSize = 32;
constexpr uint32_t kMawEdgeSize = 12;
constexpr uint32_t kMawBoneSize = 592;
constexpr uint32_t kMawSequenceSize = 76;
constexpr uint32_t kMawSequenceChannelSize = 76;
constexpr uint32_t kMawSequenceFrameSize = 108;
constexpr uint32_t kMawHitEntrySize = 32;
constexpr uint32_t kMawMotionSize = 128;
constexpr uint32_t kMawTrackSize = 64;
constexpr uint32_t kMawKeySize = 64;
constexpr uint32_t kMawChannelStrideDefault = 256;
constexpr uint32_t kMawChannelMin = 40;  // flags, default and the two four-float groups
constexpr int32_t kMawChannelMax = 16;   // channels that keep a current and a saved value
constexpr int32_t kMawEvaluatorKinds = 6;
constexpr uint8_t kMawBoneEnd = 255;

// Limits of what one picture may ask of its play work; larger files are refused.
constexpr uint64_t kMawTotalVertexLimit = 1u << 20;
constexpr uint64_t kMawTotalQuadLimit = 1u << 20;
constexpr uint64_t kMawTotalEdgeLimit = 1u << 20;
constexpr uint64_t kMawLayerLimit = 1u << 16;

// Layer flags.
constexpr uint32_t kMawLayerUseZ = 0x1;
constexpr uint32_t kMawLayerScroll = 0x2;
constexpr uint32_t kMawLayerForces = 0x4;
constexpr uint32_t kMawLayerKeepSequence = 0x8;
constexpr uint32_t kMawLayerSprings3d = 0x10;
constexpr uint32_t kMawLayerRenormalise = 0x20;
constexpr uint32_t kMawLayerOffsetFade = 0x40;

// Bone flags.
constexpr uint8_t kMawBoneScaled = 0x1;
constexpr uint8_t kMawBoneSwing = 0x2;

// Motion flags.
constexpr uint32_t kMawMotionNoRestart = 0x1;
constexpr uint32_t kMawMotionSticky = 0x2;
constexpr uint32_t kMawMotionCrossFade = 0x4;
constexpr uint32_t kMawMotionHidden = 0x10;

// Key interpolation flags (of the segment that ends at the key).
constexpr uint32_t kMawKeyCurve = 0x1;
constexpr uint32_t kMawKeyStep = 0x2;

// Channel descriptor flag: fades from the previous motion's value.
constexpr uint8_t kMawChannelFades = 0x2;

// ---------------------------------------------------------------------------------------------------
// Whole-image check. True when the image is an 'L' MA file whose every table, record, offset, count
// and index lies inside `size` bytes; otherwise logs the first fault and returns false.
bool mawDataValidate(const uint8_t* data, uint32_t size);
// "MA" followed by 'L' or 'B' (a test of the magic only).
bool mawDataIsMagic(const uint8_t* data, uint32_t size);

// The records of a table that holds `count` of them, at `offset` from `base`; null for an empty table,
// whose offset is never checked and may point anywhere.
inline const uint8_t* mawTable(const uint8_t* base, uint32_t offset, uint32_t count) {
  return count != 0 ? base + offset : nullptr;
}

// Word and float at a byte position (no check: validated images only).
uint32_t mawWord(const uint8_t* p, uint32_t offset);
int32_t mawInt(const uint8_t* p, uint32_t offset);
float mawFloat(const uint8_t* p, uint32_t offset);

// Header lookups of a validated image (null outside the tables).
uint32_t mawDataGroupCount(const uint8_t* data);
const uint8_t* mawDataGetGroup(const uint8_t* data, uint32_t i);
uint32_t mawDataBoneCount(const uint8_t* data);
const uint8_t* mawDataGetBone(const uint8_t* data, uint32_t i);
// The global motion set, null when the header says there is none.
const uint8_t* mawDataGlobalMotionSet(const uint8_t* data);
// Layer i of a group (any kind); null outside its count.
const uint8_t* mawGroupGetLayer(const uint8_t* data, const uint8_t* group, uint32_t i);
// Entry i of the table of 512-byte records at the offset in header word 40, whose count is header
// word 44 (the words of the global motion set); null when i is not below the count or the record does
// not lie inside `size` bytes. Checked here, so any image may be given.
constexpr uint32_t kMawHeaderEntrySize = 512;
const uint8_t* mawDataGetHeaderEntry(const uint8_t* data, uint32_t size, uint32_t i);
// The first layer with exactly that name among groups of kind 0; null when none.
const uint8_t* mawDataFindLayer(const uint8_t* data, const char* name);
// The motion set of a layer or of a bone; null when it has none.
const uint8_t* mawLayerMotionSet(const uint8_t* data, const uint8_t* layer);
const uint8_t* mawBoneMotionSet(const uint8_t* data, const uint8_t* bone);
// The hit-group table of a layer and its entries (by position or by identifier); null when none.
const uint8_t* mawLayerHitTable(const uint8_t* data, const uint8_t* layer);
const uint8_t* mawHitEntry(const uint8_t* data, const uint8_t* table, uint32_t i);
const uint8_t* mawHitEntryById(const uint8_t* data, const uint8_t* table, int32_t id);

// ---------------------------------------------------------------------------------------------------
// Motion sets. A set is given by its first byte inside a validated image; every call accepts null.

struct MawMotionState {
  float time = 0;
  int32_t motion = -1;
  float fade = -1;
  float rate = 1;
  float fadeStep = 0;
  float current[kMawChannelMax][4] = {};
  float saved[kMawChannelMax][4] = {};
};

// The keys around a time in one track: the segment first .. second (second -1 for a single key) of
// the track's `count` keys, and the fraction between them.
struct MawKeyHit {
  const uint8_t* keys = nullptr;
  int32_t count = 0;
  int32_t first = -1;
  int32_t second = -1;
  float fraction = 0;
};

void mawMotionInit(const uint8_t* set, MawMotionState* state);
// 1 when motion n starts, -1 otherwise.
int32_t mawMotionSelect(const uint8_t* set, MawMotionState* state, int32_t n);
void mawMotionSetRate(MawMotionState* state, float rate);
// Time and fade once; the new time truncated, or -1 when nothing plays.
int32_t mawMotionAdvance(const uint8_t* set, MawMotionState* state);
// Channel c of the playing motion at the state's time into out; the key found, or null after writing
// the channel's default.
const uint8_t* mawMotionSample(const uint8_t* set, MawMotionState* state, int32_t channel, float out[4]);
// 0 no valid motion, 1 before the last key of some track, 2 looping or holding, 3 past every last key.
int32_t mawMotionStatus(const uint8_t* set, const MawMotionState* state);
// The keys around the state's time in track `track` of the playing motion; false when it has none.
// Tracks from 16 on are never read.
bool mawMotionFindKeys(const uint8_t* set, const MawMotionState* state, int32_t track, MawKeyHit* hit);

uint32_t mawMotionCount(const uint8_t* set);
const uint8_t* mawMotionGet(const uint8_t* set, int32_t n);
uint32_t mawChannelCount(const uint8_t* set);
const uint8_t* mawChannelGet(const uint8_t* set, int32_t n);
// The two four-float groups of channel n (-1 and zeros when out of range).
int32_t mawChannelGetGroups(const uint8_t* set, int32_t n, float first[4], float second[4]);

float mawLagrangeEval(const float* xs, const float* ys, int32_t n, float x);

// Rotation matrix (3x3, row vectors) from Euler angles.
void mawRotationFromEuler(float x, float y, float z, float out[9]);
