/*
 * Checks an MA image and then reads it in place. Most readers here follow offsets from the image
 * without looking at its size, so mawDataValidate has to succeed first. Accessors then hand out
 * pointers into the image, with null for an index past a table. Motion playback keeps its changing
 * part in MawMotionState: mawMotionInit fills it, mawMotionSelect picks a motion, mawMotionAdvance
 * moves time and fade, and mawMotionSample reads a track at that time and remembers the result for
 * the next cross-fade.
 */
#include "anim2d/ma/MawData.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "base/ByteReader.h"
#include "base/Log.h"

static_assert(std::endian::native == std::endian::little, "MA images are read in place as little-endian words");

// Copies through memcpy, so the offset need not be aligned. No bound is checked here; the four
// bytes have to be known to lie inside the image.
uint32_t mawWord(const uint8_t* p, uint32_t offset) {
  uint32_t v;
  std::memcpy(&v, p + offset, 4);
  return v;
}

int32_t mawInt(const uint8_t* p, uint32_t offset) { return static_cast<int32_t>(mawWord(p, offset)); }

float mawFloat(const uint8_t* p, uint32_t offset) {
  float v;
  std::memcpy(&v, p + offset, 4);
  return v;
}

namespace {

// Records checked in all (keys, vertices, corners, frames, list entries); far above any real
// picture, it bounds the time a file whose tables share their records can cost.
constexpr uint64_t kCheckLimit = 1u << 26;

class Validator {
 public:
  Validator(const uint8_t* data, uint32_t size) : d_(data), size_(size) {}

  bool run();

 private:
  bool fail(const char* what, uint64_t a = 0) {
    QV_LOG_WARN("MA data refused: %s (%llu)", what, static_cast<unsigned long long>(a));
    return false;
  }
  // A table of no records is never read, so its offset may be anything.
  bool inside(uint64_t offset, uint64_t count, uint64_t each) const {
    // The count is held to the image size before multiplying, so count times record size cannot
    // wrap in 64 bits; a huge count from the file fails here and not in the loops.
    return count == 0 || (count <= size_ && qv::rangeInside(offset, count * each, size_));
  }
  // Narrows the offset to 32 bits, so `at` has to have passed a range check first.
  uint32_t w(uint64_t at) const { return mawWord(d_, static_cast<uint32_t>(at)); }
  int32_t i(uint64_t at) const { return mawInt(d_, static_cast<uint32_t>(at)); }

  // `layer`: the set of a layer, whose track 4 morphs `morphVertices` points and whose track 5 keys may
  // carry a texture pair. Bones and the global set read neither.
  bool motionSet(uint64_t set, bool layer, uint32_t morphVertices);
  bool layer(uint64_t at);
  bool indexList(uint64_t offset, uint32_t count, uint32_t vertices, const char* what);
  // Counts work rather than bytes: many layers may point at one table, and each visit is charged
  // again.
  bool spend(uint64_t count) {
    checks_ += count;
    return checks_ <= kCheckLimit || fail("too many records to check", checks_);
  }

  const uint8_t* d_;
  uint32_t size_;
  uint32_t bones_ = 0;
  uint64_t checks_ = 0;
  uint64_t vertices_ = 0, quads_ = 0, edges_ = 0, layers_ = 0;
};

// Indices are read signed, so a negative one is refused along with those at or above `vertices`.
bool Validator::indexList(uint64_t offset, uint32_t count, uint32_t vertices, const char* what) {
  if (!inside(offset, count, 4)) return fail(what, offset);
  if (!spend(count)) return false;
  for (uint32_t k = 0; k < count; ++k) {
    const int32_t v = i(offset + 4ull * k);
    if (v < 0 || static_cast<uint32_t>(v) >= vertices) return fail(what, static_cast<uint32_t>(v));
  }
  return true;
}

// Offsets within a set count from the set, not from the image: a set at 1000 whose first word is
// 64 has its motions at 1064. Sums are kept in 64 bits so that a large offset cannot wrap back
// inside.
bool Validator::motionSet(uint64_t set, bool layer, uint32_t morphVertices) {
  if (!inside(set, 1, 20)) return fail("motion set outside the data", set);
  const uint32_t motions = w(set + 4);
  const uint64_t motionTable = set + w(set);
  if (!inside(motionTable, motions, kMawMotionSize)) return fail("motion table outside the data", motionTable);
  const uint32_t channels = w(set + 12);
  const uint32_t stride = w(set + 16) == 0 ? kMawChannelStrideDefault : w(set + 16);
  if (channels > 0) {
    if (stride < kMawChannelMin) return fail("channel descriptors overlap", stride);
    const uint64_t channelTable = set + w(set + 8);
    // The last descriptor needs only its minimum size, not a full stride.
    if (channels > size_ || !qv::rangeInside(channelTable, uint64_t{channels - 1} * stride + kMawChannelMin, size_))
      return fail("channel descriptors outside the data", channelTable);
  }
  // Each motion is charged at least 1, so a long table of motions without tracks also runs into
  // the limit.
  for (uint32_t m = 0; m < motions; ++m) {
    const uint64_t motion = motionTable + uint64_t{m} * kMawMotionSize;
    const uint64_t trackTable = set + w(motion);
    const uint32_t tracks = w(motion + 4);
    if (!inside(trackTable, tracks, kMawTrackSize)) return fail("track table outside the data", m);
    // Every track is read (key totals, status, sampling); only the per-channel state stops at 16.
    if (!spend(uint64_t{tracks} + 1)) return false;
    for (uint32_t t = 0; t < tracks; ++t) {
      const uint64_t track = trackTable + uint64_t{t} * kMawTrackSize;
      const uint64_t keys = set + w(track);
      const uint32_t count = w(track + 4);
      if (!inside(keys, count, kMawKeySize)) return fail("keys outside the data", t);
      if (!layer || (t != 4 && t != 5)) continue;
      if (!spend(count)) return false;
      for (uint32_t k = 0; k < count; ++k) {
        const uint64_t key = keys + uint64_t{k} * kMawKeySize;
        // Computed for each key, but followed only when the track gives it a meaning; elsewhere
        // the word may hold anything.
        const uint64_t extra = set + w(key + 28);
        // Track 4 morphs: one point per vertex. Track 5 swaps a pair of textures.
        if (t == 4 && morphVertices > 0 && !inside(extra, morphVertices, 12))
          return fail("morph points outside the data", k);
        if (t == 5 && w(key + 24) != 0 && !inside(extra, 2, 4)) return fail("texture pair outside the data", k);
      }
    }
  }
  return true;
}

// The caller has checked the record itself, so its fixed fields can be read at once. Array offsets
// here count from the start of the image. `vertices` is the bound for the vertex numbers that
// follow: quad corners, edge ends and hit lists.
bool Validator::layer(uint64_t at) {
  const uint32_t kind = w(at + 40);
  (void)kind;  // kinds above 5 have no evaluator and are left alone
  const uint32_t vertices = w(at + 304);
  const uint64_t vertexArray = w(at + 300);
  if (!inside(vertexArray, vertices, kMawVertexSize)) return fail("vertices outside the data", vertexArray);
  // Totals run over all checked layers, since one play work holds them together.
  vertices_ += vertices;
  if (bones_ > 0 && !spend(vertices)) return false;
  for (uint32_t v = 0; v < vertices && bones_ > 0; ++v) {
    const uint64_t vertex = vertexArray + uint64_t{v} * kMawVertexSize;
    // Up to eight bone numbers, ended early by kMawBoneEnd; with all eight used there is no end
    // mark.
    for (uint32_t b = 0; b < 8; ++b) {
      const uint8_t bone = d_[vertex + 56 + b];
      if (bone == kMawBoneEnd) break;
      if (bone >= bones_) return fail("vertex names a bone beyond the table", bone);
    }
  }
  const uint32_t quads = w(at + 316);
  const uint64_t quadArray = w(at + 312);
  if (!inside(quadArray, quads, kMawQuadSize)) return fail("quads outside the data", quadArray);
  quads_ += quads;
  if (!spend(quads)) return false;
  for (uint32_t q = 0; q < quads; ++q)
    for (uint32_t c = 0; c < 4; ++c)
      if (w(quadArray + uint64_t{q} * kMawQuadSize + 4 * c) >= vertices) return fail("quad corner beyond the vertices", q);
  const uint32_t edges = w(at + 328);
  const uint64_t edgeArray = w(at + 324);
  if (!inside(edgeArray, edges, kMawEdgeSize)) return fail("edges outside the data", edgeArray);
  edges_ += edges;
  if (!spend(edges)) return false;
  for (uint32_t e = 0; e < edges; ++e)
    for (uint32_t c = 0; c < 2; ++c)
      if (w(edgeArray + uint64_t{e} * kMawEdgeSize + 4 * c) >= vertices) return fail("edge end beyond the vertices", e);
  if (vertices_ > kMawTotalVertexLimit || quads_ > kMawTotalQuadLimit || edges_ > kMawTotalEdgeLimit)
    return fail("more vertices, quads or edges than a play work takes", vertices_);

  const uint32_t sequences = w(at + 380);
  const uint64_t sequenceTable = w(at + 376);
  if (!inside(sequenceTable, sequences, kMawSequenceSize)) return fail("vertex sequences outside the data", sequenceTable);
  for (uint32_t s = 0; s < sequences; ++s) {
    const uint64_t sequence = sequenceTable + uint64_t{s} * kMawSequenceSize;
    const uint64_t channelTable = w(sequence);
    const uint32_t channels = w(sequence + 4);
    if (!inside(channelTable, channels, kMawSequenceChannelSize)) return fail("sequence channels outside the data", s);
    if (!spend(channels + 1)) return false;
    for (uint32_t c = 0; c < channels; ++c) {
      const uint64_t channel = channelTable + uint64_t{c} * kMawSequenceChannelSize;
      if (w(channel) > 2) return fail("sequence channel target", w(channel));
      const uint64_t frameArray = w(channel + 4);
      const uint32_t frames = w(channel + 8);
      if (!inside(frameArray, frames, kMawSequenceFrameSize)) return fail("sequence frames outside the data", c);
      if (!spend(frames)) return false;
      for (uint32_t f = 0; f < frames; ++f) {
        const int32_t next = i(frameArray + uint64_t{f} * kMawSequenceFrameSize + 8);
        // Accepts -1 or a frame of this channel: with 3 frames, 0 to 2 pass and 3 is refused.
        if (next < -1 || (next >= 0 && static_cast<uint32_t>(next) >= frames)) return fail("sequence next frame", f);
      }
    }
  }

  const uint32_t motionSetOffset = w(at + 392);
  if (motionSetOffset != 0 && !motionSet(motionSetOffset, true, vertices)) return false;

  const uint64_t hits = w(at + 400);
  if (hits != 0) {
    if (!inside(hits, 1, 20)) return fail("hit groups outside the data", hits);
    const uint32_t entries = w(hits);
    const uint64_t first = w(hits + 4);
    if (!inside(first, entries, kMawHitEntrySize)) return fail("hit-group entries outside the data", first);
    if (!spend(entries)) return false;
    for (uint32_t e = 0; e < entries; ++e) {
      const uint64_t entry = first + uint64_t{e} * kMawHitEntrySize;
      if (!indexList(w(entry + 4), w(entry + 8), vertices, "hit-group vertex list")) return false;
    }
    if (!indexList(w(hits + 16), w(hits + 12), vertices, "free vertex list")) return false;
  }
  return true;
}

// Goes from the header to the tables to the records inside them, so counts and offsets are read
// only after the record holding them was checked. Bones come before groups because the vertex
// check needs bones_.
bool Validator::run() {
  if (d_ == nullptr || size_ < kMawHeaderSize) return fail("shorter than the header", size_);
  if (d_[0] != 'M' || d_[1] != 'A') return fail("no MA magic");
  if (d_[2] != 'L') return fail("byte order is not little-endian", d_[2]);

  const uint32_t textures = w(20);
  if (!inside(w(16), textures, kMawTextureEntrySize)) return fail("texture table outside the data", w(16));
  for (uint32_t t = 0; t < textures; ++t) {
    const uint8_t* name = d_ + w(16) + uint64_t{t} * kMawTextureEntrySize + kMawTextureEntryNameOffset;
    // Later readers use the name as a C string, so its end has to lie within 128 bytes.
    if (std::memchr(name, 0, 128) == nullptr) return fail("texture name not terminated", t);
  }

  bones_ = w(36);
  const uint64_t boneTable = w(32);
  if (!inside(boneTable, bones_, kMawBoneSize)) return fail("bone table outside the data", boneTable);
  for (uint32_t b = 0; b < bones_; ++b) {
    const uint64_t bone = boneTable + uint64_t{b} * kMawBoneSize;
    // Bone 3 may hang on 0, 1 or 2, or on none with -1; this also rules out cycles.
    const int32_t parent = i(bone + 68);
    // Bones are evaluated in table order, so a parent has to come first.
    if (parent < -1 || (parent >= 0 && static_cast<uint32_t>(parent) >= b)) return fail("bone parent", b);
    if (w(bone + 32) != 0 && !motionSet(w(bone + 32), false, 0)) return false;
  }

  const uint32_t groups = w(28);
  const uint64_t groupTable = w(24);
  if (!inside(groupTable, groups, kMawGroupSize)) return fail("group table outside the data", groupTable);
  for (uint32_t g = 0; g < groups; ++g) {
    const uint64_t group = groupTable + uint64_t{g} * kMawGroupSize;
    // mawGroupGetLayer gives null for these groups, so their layers are not reached through it.
    if (w(group + 32) != 0) continue;
    const uint32_t layers = w(group + 44);
    const uint64_t layerArray = w(group + 40);
    if (!inside(layerArray, layers, kMawLayerSize)) return fail("layer array outside the data", g);
    layers_ += layers;
    if (layers_ > kMawLayerLimit) return fail("more layers than a play work takes", layers_);
    for (uint32_t l = 0; l < layers; ++l)
      if (!layer(layerArray + uint64_t{l} * kMawLayerSize)) return false;
  }

  if (w(44) != 0 && !motionSet(w(40), false, 0)) return false;
  return true;
}

// Saturating truncation: times can grow without bound in a free-running motion.
int32_t truncTime(float t) {
  // The negated test catches NaN, which becomes 0. Casting a float outside the int range is
  // undefined, so both ends are cut off; 2147483520 is the largest float below 2^31.
  if (!(t > -2147483520.0f)) return t != t ? 0 : INT32_MIN;
  if (t >= 2147483520.0f) return INT32_MAX;
  return static_cast<int32_t>(t);
}

const uint8_t* trackOf(const uint8_t* set, const uint8_t* motion, int32_t track) {
  if (track < 0 || static_cast<uint32_t>(track) >= mawWord(motion, 4)) return nullptr;
  return set + mawWord(motion, 0) + static_cast<uint32_t>(track) * kMawTrackSize;
}

void keyValue(const uint8_t* key, float out[4]) {
  for (int c = 0; c < 4; ++c) out[c] = mawFloat(key, 4 + 4 * c);
}

float keyFrame(const MawKeyHit& hit, int32_t k) {
  return static_cast<float>(mawInt(hit.keys, static_cast<uint32_t>(k) * kMawKeySize));
}

// The later key's flags shape the whole segment: step holds the first key, no curve flag mixes
// linearly, and the curve runs a polynomial through the neighbouring keys.
void interpolate(const MawKeyHit& hit, float t, float out[4]) {
  const uint8_t* first = hit.keys + static_cast<uint32_t>(hit.first) * kMawKeySize;
  if (hit.second < 0) return keyValue(first, out);
  const uint8_t* second = hit.keys + static_cast<uint32_t>(hit.second) * kMawKeySize;
  const uint32_t flags = mawWord(second, 20);
  if ((flags & kMawKeyStep) != 0) return keyValue(first, out);
  float a[4], b[4];
  keyValue(first, a);
  keyValue(second, b);
  if ((flags & kMawKeyCurve) == 0) {
    for (int c = 0; c < 4; ++c) out[c] = a[c] * (1.0f - hit.fraction) + b[c] * hit.fraction;
    return;
  }
  // One key before the segment and up to two after it: segment 3 to 4 of 10 keys uses keys 2 to 6,
  // the five the arrays can hold. At either end of the track the window shrinks.
  int32_t from = hit.first > 0 ? hit.first - 1 : hit.first;
  int32_t to = hit.second + 2 < hit.count ? hit.second + 2 : hit.count - 1;
  float xs[5], ys[5][4];
  int32_t n = 0;
  for (int32_t k = from; k <= to && n < 5; ++k, ++n) {
    xs[n] = keyFrame(hit, k);
    keyValue(hit.keys + static_cast<uint32_t>(k) * kMawKeySize, ys[n]);
  }
  for (int c = 0; c < 4; ++c) {
    float column[5];
    for (int32_t k = 0; k < n; ++k) column[k] = ys[k][c];
    out[c] = mawLagrangeEval(xs, column, n, t);
  }
}

}  // namespace

bool mawDataValidate(const uint8_t* data, uint32_t size) { return Validator(data, size).run(); }

// Recognises both byte orders, whereas mawDataValidate accepts only 'L'; a true result does not
// mean the image can be read.
bool mawDataIsMagic(const uint8_t* data, uint32_t size) {
  return data != nullptr && size >= 3 && data[0] == 'M' && data[1] == 'A' && (data[2] == 'L' || data[2] == 'B');
}

uint32_t mawDataGroupCount(const uint8_t* data) { return mawWord(data, 28); }

const uint8_t* mawDataGetGroup(const uint8_t* data, uint32_t i) {
  if (i >= mawDataGroupCount(data)) return nullptr;
  return data + mawWord(data, 24) + i * kMawGroupSize;
}

uint32_t mawDataBoneCount(const uint8_t* data) { return mawWord(data, 36); }

const uint8_t* mawDataGetBone(const uint8_t* data, uint32_t i) {
  if (i >= mawDataBoneCount(data)) return nullptr;
  return data + mawWord(data, 32) + i * kMawBoneSize;
}

const uint8_t* mawDataGlobalMotionSet(const uint8_t* data) {
  return mawWord(data, 44) != 0 ? data + mawWord(data, 40) : nullptr;
}

// Checks its own range, because the whole-image check looks at this place only as a single motion
// set, not as a table of entries.
const uint8_t* mawDataGetHeaderEntry(const uint8_t* data, uint32_t size, uint32_t i) {
  if (data == nullptr || size < kMawHeaderSize || i >= mawWord(data, 44)) return nullptr;
  const uint64_t at = mawWord(data, 40) + uint64_t{i} * kMawHeaderEntrySize;
  return qv::rangeInside(at, kMawHeaderEntrySize, size) ? data + at : nullptr;
}

const uint8_t* mawGroupGetLayer(const uint8_t* data, const uint8_t* group, uint32_t i) {
  if (group == nullptr || mawWord(group, 32) != 0 || i >= mawWord(group, 44)) return nullptr;
  return data + mawWord(group, 40) + i * kMawLayerSize;
}

// The first match in group and layer order wins; a group that mawGroupGetLayer gives no layers for
// ends the inner loop at once.
const uint8_t* mawDataFindLayer(const uint8_t* data, const char* name) {
  if (data == nullptr || name == nullptr) return nullptr;
  for (uint32_t g = 0; g < mawDataGroupCount(data); ++g) {
    const uint8_t* group = mawDataGetGroup(data, g);
    for (uint32_t l = 0; const uint8_t* layer = mawGroupGetLayer(data, group, l); ++l) {
      // Names fill at most the 32 bytes before the depth scale.
      if (std::strncmp(reinterpret_cast<const char*>(layer), name, 32) == 0 && std::strlen(name) < 32) return layer;
    }
  }
  return nullptr;
}

const uint8_t* mawLayerMotionSet(const uint8_t* data, const uint8_t* layer) {
  return mawWord(layer, 392) != 0 ? data + mawWord(layer, 392) : nullptr;
}

const uint8_t* mawBoneMotionSet(const uint8_t* data, const uint8_t* bone) {
  return mawWord(bone, 32) != 0 ? data + mawWord(bone, 32) : nullptr;
}

const uint8_t* mawLayerHitTable(const uint8_t* data, const uint8_t* layer) {
  return mawWord(layer, 400) != 0 ? data + mawWord(layer, 400) : nullptr;
}

const uint8_t* mawHitEntry(const uint8_t* data, const uint8_t* table, uint32_t i) {
  if (table == nullptr || i >= mawWord(table, 0)) return nullptr;
  return data + mawWord(table, 4) + i * kMawHitEntrySize;
}

const uint8_t* mawHitEntryById(const uint8_t* data, const uint8_t* table, int32_t id) {
  for (uint32_t i = 0; const uint8_t* entry = mawHitEntry(data, table, i); ++i)
    if (mawInt(entry, 0) == id) return entry;
  return nullptr;
}

// Motion sets ----------------------------------------------------------------------------------------

uint32_t mawMotionCount(const uint8_t* set) { return set != nullptr ? mawWord(set, 4) : 0; }

const uint8_t* mawMotionGet(const uint8_t* set, int32_t n) {
  if (n < 0 || static_cast<uint32_t>(n) >= mawMotionCount(set)) return nullptr;
  return set + mawWord(set, 0) + static_cast<uint32_t>(n) * kMawMotionSize;
}

uint32_t mawChannelCount(const uint8_t* set) { return set != nullptr ? mawWord(set, 12) : 0; }

const uint8_t* mawChannelGet(const uint8_t* set, int32_t n) {
  if (n < 0 || static_cast<uint32_t>(n) >= mawChannelCount(set)) return nullptr;
  const uint32_t stride = mawWord(set, 16) == 0 ? kMawChannelStrideDefault : mawWord(set, 16);
  return set + mawWord(set, 8) + static_cast<uint32_t>(n) * stride;
}

// Fills both outputs in either case, with zeros when the channel does not exist, so a caller may
// ignore the -1.
int32_t mawChannelGetGroups(const uint8_t* set, int32_t n, float first[4], float second[4]) {
  const uint8_t* channel = mawChannelGet(set, n);
  for (int c = 0; c < 4; ++c) {
    first[c] = channel != nullptr ? mawFloat(channel, 8 + 4 * c) : 0.0f;
    second[c] = channel != nullptr ? mawFloat(channel, 24 + 4 * c) : 0.0f;
  }
  return channel != nullptr ? 0 : -1;
}

static float channelDefault(const uint8_t* set, int32_t n) {
  const uint8_t* channel = mawChannelGet(set, n);
  return channel != nullptr ? mawFloat(channel, 4) : 0.0f;
}

// Starts the channels at their defaults in both arrays, so a fade begun before the first sample
// blends from those defaults.
void mawMotionInit(const uint8_t* set, MawMotionState* state) {
  *state = MawMotionState{};
  for (int32_t c = 0; c < kMawChannelMax; ++c) {
    const float v = channelDefault(set, c);
    for (int k = 0; k < 4; ++k) state->current[c][k] = state->saved[c][k] = v;
  }
}

void mawMotionSetRate(MawMotionState* state, float rate) { state->rate = rate; }

static bool motionHasKeys(const uint8_t* set, const uint8_t* motion) {
  for (int32_t t = 0; const uint8_t* track = trackOf(set, motion, t); ++t)
    if (mawWord(track, 4) != 0) return true;
  return false;
}

// Keeps the values last sampled as the start of the fade. The flag is read from state->motion, so
// the new motion has to be set before the call.
static void capture(const uint8_t* set, MawMotionState* state) {
  const uint8_t* motion = mawMotionGet(set, state->motion);
  if (motion == nullptr || (mawWord(motion, 16) & kMawMotionCrossFade) == 0) return;
  std::memcpy(state->saved, state->current, sizeof(state->saved));
  state->fade = 1.0f;
}

// Returns 1 only when a motion starts. A hidden motion, or the playing one when marked against
// restart, leaves everything as it is. A motion without keys, or a number past the table, stops
// the current one unless that is sticky. A negative n stops at once, without looking at flags.
int32_t mawMotionSelect(const uint8_t* set, MawMotionState* state, int32_t n) {
  if (n < 0) {
    state->motion = -1;
    state->time = 0;
    return -1;
  }
  if (set == nullptr) return -1;
  const uint8_t* wanted = mawMotionGet(set, n);
  if (wanted != nullptr && (mawWord(wanted, 16) & kMawMotionHidden) != 0) return -1;
  const int32_t playing = state->motion;
  const uint8_t* current = mawMotionGet(set, playing);
  if (current != nullptr && (mawWord(current, 16) & kMawMotionNoRestart) != 0 && playing == n) return -1;
  if (wanted != nullptr && motionHasKeys(set, wanted)) {
    state->time = 0;
    state->motion = n;
    if (playing >= 0) capture(set, state);
    return 1;
  }
  if (current != nullptr && (mawWord(current, 16) & kMawMotionSticky) != 0) return -1;
  state->motion = -1;
  state->time = 0;
  capture(set, state);
  return -1;
}

// Steps the fade, then the time, and returns the time cut to whole frames, or -1 with the time
// unmoved when no motion plays or the rate is nearly 0.
int32_t mawMotionAdvance(const uint8_t* set, MawMotionState* state) {
  if (state->fade >= 0) {
    state->fade -= std::fabs(state->rate) * state->fadeStep;
    // The value -1 marks no fade; exactly 0 still counts as running.
    if (state->fade < 0) state->fade = -1;
  }
  const uint8_t* motion = mawMotionGet(set, state->motion);
  if (motion == nullptr || std::fabs(state->rate) <= 0.001f) return -1;
  const int32_t loopEnd = mawInt(motion, 8);
  const float e = static_cast<float>(loopEnd);
  const float s = static_cast<float>(mawInt(motion, 12));
  float rate = state->rate;
  float& time = state->time;
  // An end of -1 means no loop, and time runs on past the last key.
  if (loopEnd == -1) {
    time += rate;
  } else if (rate > 0) {
    // The wrap restarts at the loop start with the part of the step that reached the end, not the
    // overshoot; tuned data expects exactly that.
    for (;;) {
      if (!(time <= e && time + rate >= e)) {
        time += rate;
        break;
      }
      if (s == e) break;
      // With start 0, end 10, time 9 and rate 3, over is 2, time goes to 0 and 1 of the rate is
      // left, so the step ends at 1. Reaching 10 exactly gives 0.
      const float over = time + rate - e;
      time = s;
      if (over <= 0) break;
      rate -= over;
      if (rate <= 0) break;
    }
  } else {
    // Backwards, reaching the start jumps to the end and the rest of the step is dropped: time 1
    // with rate -2 in a loop of 0 to 10 gives 10.
    if (time + rate <= s && time >= s) {
      if (e != s) {
        time = e;
      }
    } else {
      time += rate;
    }
  }
  return truncTime(time);
}

// Finds the keys around the current time. Up to the first key and from the last one on, a single
// key is held, with second at -1. Keys at 0, 10 and 20 with time 12.5 give first 1, second 2 and
// fraction 0.25. The search compares whole frames, while the fraction uses the exact time.
bool mawMotionFindKeys(const uint8_t* set, const MawMotionState* state, int32_t track, MawKeyHit* hit) {
  const uint8_t* motion = mawMotionGet(set, state->motion);
  if (motion == nullptr) return false;
  const uint8_t* t = trackOf(set, motion, track);
  if (t == nullptr || mawWord(t, 4) == 0) return false;
  hit->keys = set + mawWord(t, 0);
  hit->count = static_cast<int32_t>(mawWord(t, 4));
  hit->second = -1;
  hit->fraction = 0;
  const int32_t f = truncTime(state->time);
  if (f <= mawInt(hit->keys, 0)) {
    hit->first = 0;
    return true;
  }
  for (int32_t k = 1; k < hit->count; ++k) {
    const int32_t frame = mawInt(hit->keys, static_cast<uint32_t>(k) * kMawKeySize);
    if (frame <= f) continue;
    const int32_t start = mawInt(hit->keys, static_cast<uint32_t>(k - 1) * kMawKeySize);
    hit->first = k - 1;
    hit->second = k;
    // Frames of unsorted keys may lie the whole int range apart: the span is taken wide.
    const int64_t span = int64_t{frame} - start;
    hit->fraction = span > 0 ? (state->time - static_cast<float>(start)) / static_cast<float>(span) : 1.0f;
    return true;
  }
  hit->first = hit->count - 1;
  return true;
}

// Without keys the channel's default comes back in all four components, with a null result.
// Otherwise the result is the key that the segment starts at, for the caller to read its other
// words.
const uint8_t* mawMotionSample(const uint8_t* set, MawMotionState* state, int32_t channel, float out[4]) {
  MawKeyHit hit;
  if (!mawMotionFindKeys(set, state, channel, &hit)) {
    const float v = channelDefault(set, channel);
    for (int c = 0; c < 4; ++c) out[c] = v;
    return nullptr;
  }
  interpolate(hit, state->time, out);
  if (channel >= 0 && channel < kMawChannelMax) {
    // The fade runs from 1 down to 0, so at 0.25 the output is three quarters new motion and one
    // quarter saved.
    const uint8_t* descriptor = mawChannelGet(set, channel);
    if (descriptor != nullptr && (descriptor[0] & kMawChannelFades) != 0 && state->fade >= 0)
      for (int c = 0; c < 4; ++c) out[c] = out[c] * (1.0f - state->fade) + state->saved[channel][c] * state->fade;
    // Stored after blending, so a fade that starts during another one begins at what was last put
    // out.
    for (int c = 0; c < 4; ++c) state->current[channel][c] = out[c];
  }
  return hit.keys + static_cast<uint32_t>(hit.first) * kMawKeySize;
}

// Gives 0 for no motion, 1 while time is short of some track's last key, 2 for a looping motion
// and 3 once all last keys are reached. A motion whose tracks hold no keys counts as 3.
int32_t mawMotionStatus(const uint8_t* set, const MawMotionState* state) {
  const uint8_t* motion = mawMotionGet(set, state->motion);
  if (motion == nullptr) return 0;
  if (mawInt(motion, 8) != -1) return 2;
  for (int32_t t = 0; const uint8_t* track = trackOf(set, motion, t); ++t) {
    const uint32_t count = mawWord(track, 4);
    if (count == 0) continue;
    const int32_t last = mawInt(set + mawWord(track, 0), (count - 1) * kMawKeySize);
    if (state->time < static_cast<float>(last)) return 1;
  }
  return 3;
}

// Evaluates the Lagrange polynomial through n points. Pairs with equal x are skipped, which avoids
// dividing by 0 for keys on the same frame. Points (0, 0), (1, 1) and (2, 4) at x = 3 give 0 - 3 +
// 12 = 9.
float mawLagrangeEval(const float* xs, const float* ys, int32_t n, float x) {
  float sum = 0;
  for (int32_t i = 0; i < n; ++i) {
    float term = ys[i];
    for (int32_t j = 0; j < n; ++j) {
      const float denominator = xs[i] - xs[j];
      if (j == i || denominator == 0.0f) continue;
      term *= (x - xs[j]) / denominator;
    }
    sum += term;
  }
  return sum;
}

// Angles are in radians and applied about x, then y, then z. The nine values are three columns of
// three for column vectors: with z a quarter turn and the others 0, the first is (0, 1, 0), so the
// x axis turns to y.
void mawRotationFromEuler(float x, float y, float z, float out[9]) {
  const float cx = std::cos(x), sx = std::sin(x), cy = std::cos(y), sy = std::sin(y), cz = std::cos(z),
              sz = std::sin(z);
  const float m[9] = {cz * cy,
                      sz * cy,
                      -sy,
                      cz * sy * sx - sz * cx,
                      sz * sy * sx + cz * cx,
                      cy * sx,
                      cz * sy * cx + sz * sx,
                      sz * sy * cx - cz * sx,
                      cy * cx};
  std::memcpy(out, m, sizeof(m));
}
