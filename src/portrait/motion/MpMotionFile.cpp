// Loading, freeing and querying motions.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/ByteReader.h"
#include "portrait/motion/MpMotion.h"

namespace mp_motion_file {

// Rounds up to the next multiple of 4 in 64 bits, so the size sums of the loader cannot overflow
// here: 5 gives 8 and 8 stays 8.
int64_t roundUp4(int64_t n) { return (n + 3) & ~int64_t{3}; }

// Reinterprets the bits of the word as a float instead of converting the number; memcpy does this
// without breaking the aliasing rules.
float asFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// The header words every version has, and those later versions add.
struct Header {
  qv::Endian endian = qv::Endian::Little;
  int32_t version = 0;
  float rate = 0.0f;
  int32_t tracks = 0;
  // The two track counts below are the ones files too old to store them get: versions 0 and 1 keep
  // both, version 2 stores the expression count but keeps 35 parts.
  int32_t exprTracks = 32;
  int32_t partTracks = 35;
  int32_t frameNum = 0;
};

// On success the reader stands on the first word after the header, in the byte order found from
// the magic, and the loader goes on from there. On refusal the reason is already set, so the
// caller just returns null.
bool readHeader(qv::ByteReader& r, Header& h) {
  uint32_t magic = 0;
  if (!r.readU32(magic)) {
    mpRefuseData("motion: %zu bytes hold no header", r.size());
    return false;
  }
  // A magic that does not match in little-endian is read again from the start as big-endian; the
  // reader then keeps that order for the rest of the image.
  if (magic != kMpMotionMagic) {
    r.setEndian(qv::Endian::Big);
    r.seek(0);
    r.readU32(magic);
    if (magic != kMpMotionMagic) {
      mpRefuseData("motion: not a motion file (magic %08x)", magic);
      return false;
    }
  }
  h.endian = r.endian();
  r.readI32(h.version);
  r.readF32(h.rate);
  r.readI32(h.tracks);
  if (h.version >= 2) r.readI32(h.exprTracks);
  if (h.version >= 3) r.readI32(h.partTracks);
  r.readI32(h.frameNum);
  // One check after the last header word covers all the reads above; none of the values is used
  // before it.
  if (r.failed()) {
    mpRefuseData("motion: the header runs past the end of the file");
    return false;
  }
  if (h.version < 0 || h.version > kMpMotionVersionMax) {
    mpRefuseData("motion: version %d outside 0..%d", h.version, kMpMotionVersionMax);
    return false;
  }
  // A rate that is not a plain number would make every frame position undefined.
  if (!std::isfinite(h.rate) || h.rate < 0.0f) {
    mpRefuseData("motion: rate %g is not a frame rate", static_cast<double>(h.rate));
    return false;
  }
  if (h.exprTracks < 0 || h.partTracks < 0 || h.partTracks > kMpMotionPartMax) {
    mpRefuseData("motion: %d expression and %d part tracks (parts at most %d)", h.exprTracks, h.partTracks,
                 kMpMotionPartMax);
    return false;
  }
  // 12 face values, the expressions, the parts and 3 pose tracks are in every version; version 5
  // adds a fourth pose track, and version 2 added 10 variant and 4 mix tracks. With 32 expressions
  // and 35 parts, version 0 makes 82 tracks and version 5 makes 97. The sum is 64-bit because the
  // expression count has no upper limit yet.
  const int64_t expected = 12 + int64_t{h.exprTracks} + h.partTracks + 3 + (h.version >= 5 ? 1 : 0) +
                           (h.version >= 2 ? 14 : 0);
  if (h.tracks != expected) {
    mpRefuseData("motion: %d tracks where %d expression and %d part tracks make %lld", h.tracks, h.exprTracks,
                 h.partTracks, static_cast<long long>(expected));
    return false;
  }
  // Sampling blends a frame with the next one: a motion needs two.
  if (h.frameNum < 2) {
    mpRefuseData("motion: %d frames (at least 2)", h.frameNum);
    return false;
  }
  return true;
}

// Every value after the header: loop, settings, extras and the tracks must lie in the image.
bool checkSize(const qv::ByteReader& r, const Header& h) {
  // Runs before anything is allocated, so a small file cannot ask for a huge motion. The 3 words
  // are loop start, loop end and the settings flag; the settings block itself is not counted, as
  // its flag is still unread, and the loader checks again once it is. Two positive 32-bit counts
  // multiply to less than 2^62, so the unsigned byte count still fits in 64 bits.
  int64_t words = 0;
  if (h.version >= 2) words += 3;
  const int64_t tracks = int64_t{h.tracks} * h.frameNum;
  words += tracks;
  if (h.version >= 5) words += 4;
  if (static_cast<uint64_t>(words) * 4 > r.remaining()) {
    mpRefuseData("motion: %d tracks of %d frames run past the end of the file", h.tracks, h.frameNum);
    return false;
  }
  return true;
}

// Releases the arrays without touching the reported memory figure; mpFreeMotion takes that back
// itself. The loader also calls it for a motion it gives up half way, where the expression arrays
// not reached yet are null because the frames were allocated zeroed.
void freeFrames(MpMotion* m) {
  if (m->frame != nullptr) {
    for (int32_t i = 0; i < m->frameNum; ++i) mpFree(m->frame[i].expr);
    mpFree(m->frame);
  }
  mpFree(m);
}

// Returns null so that the loader can clean up, set the error and leave in one statement.
MpMotion* outOfMemory(MpMotion* m) {
  if (m != nullptr) freeFrames(m);
  mpSetError(MP_ERR_MEMORY);
  return nullptr;
}

// Leaves 0 <= loopStart <= loopEnd <= frameNum - 2 whatever the file holds; the sampler indexes
// frames by these without checking again. For 100 frames, a stored 10 and 50 become 10 and 49,
// while 150 and 300 become 0 and 98: a start beyond the motion makes the whole motion loop.
void storeLoop(MpMotion* m, int32_t start, int32_t end) {
  const int32_t last = m->frameNum - 2;
  // The stored end is one past the loop's last frame; the lowest value has nothing below it.
  end = end > INT32_MIN ? end - 1 : 0;
  if (start > end) start = end;
  if (start > last) start = 0;
  if (end > last) end = last;
  // Negative values would index before the first frame.
  if (end < 0) end = 0;
  if (start < 0) start = 0;
  if (start > end) start = end;
  m->loopStart = start;
  m->loopEnd = end;
}

bool readSettings(qv::ByteReader& r, MpMotion* m) {
  int32_t flag = 0;
  r.readI32(flag);
  m->hasSettings = flag != 0 ? 1 : 0;
  if (flag != 0) {
    // Versions before 4 store 21 words; the remaining ones stay zero and mpSettingsFromWords is
    // told that the block is the short one.
    const int32_t count = m->version < 4 ? 21 : kMpSettingsCount;
    uint32_t w[kMpSettingsCount] = {};
    for (int32_t i = 0; i < count; ++i) r.readU32(w[i]);
    if (r.failed()) {
      mpRefuseData("motion: the settings run past the end of the file");
      return false;
    }
    m->settings = mpSettingsFromWords(w, m->version < 4);
  }
  return true;
}

// Frame value of a track (-1 for a variant track, whose kind is track - first variant track).
int32_t trackTarget(const MpMotion* m, int32_t track, int32_t* expr, int32_t* variantKind) {
  // Peels the track groups off in file order, subtracting each group's size from the number left.
  // With 32 expressions and 35 parts, track 50 leaves 38 after the first 12 and 6 after the
  // expressions, so it fills value 13 + 6 = 19. A variant track returns 148 plus its kind and also
  // sets variantKind, which callers must test first.
  const int32_t e = m->exprTracks, p = m->partTracks;
  if (expr != nullptr) *expr = -1;
  if (variantKind != nullptr) *variantKind = -1;
  if (track < 0 || track >= m->trackNum) return -1;
  if (track < 12) return track;
  int32_t t = track - 12;
  if (t < e) {
    if (expr != nullptr) *expr = t;
    return 12;
  }
  t -= e;
  if (t < p) return kMpMvPart + t;
  t -= p;
  if (t < 3) return kMpMvPose + t;
  t -= 3;
  if (m->version >= 5) {
    if (t == 0) return kMpMvPose + 3;
    t -= 1;
  }
  if (t < kMpPartKinds) {
    if (variantKind != nullptr) *variantKind = t;
    return kMpMvVariant + t;
  }
  t -= kMpPartKinds;
  // The file orders the mixes as pose, eye, closure, expression, which differs from their order in
  // the frame.
  constexpr int32_t kMixes[4] = {kMpMvPoseMix, kMpMvEyeMix, kMpMvClosureMix, kMpMvExprMix};
  return t < 4 ? kMixes[t] : -1;
}

}  // namespace mp_motion_file

using namespace mp_motion_file;

// Builds the motion in file order: header, loop, settings, extras, then the tracks. Each failure
// after the first allocation must free what was built so far. The caller owns the result and gives
// it back with mpFreeMotion.
MpMotion* mpLoadMotion(const void* image, size_t size) {
  mpClearErrorReason();
  if (image == nullptr) {
    mpSetError(MP_ERR_ARGUMENT);
    return nullptr;
  }
  qv::ByteReader r(image, size, qv::Endian::Little);
  Header h;
  if (!readHeader(r, h) || !checkSize(r, h)) return nullptr;

  const int64_t frames = h.frameNum;
  mpReportMemory(static_cast<int32_t>(std::min<int64_t>(
      INT32_MAX, 152 + roundUp4(648 * frames) + roundUp4(int64_t{4} * h.exprTracks * frames))));
  MpMotion* m = static_cast<MpMotion*>(mpAllocZero(1, sizeof(MpMotion)));
  if (m == nullptr) return outOfMemory(nullptr);
  m->rate = h.rate;
  m->frameNum = h.frameNum;
  m->exprTracks = h.exprTracks;
  m->partTracks = h.partTracks;
  m->version = h.version;
  m->trackNum = h.tracks;
  m->bigEndian = h.endian == qv::Endian::Big ? 1 : 0;
  // These hold for versions before 5; later ones overwrite all four extras from the file.
  m->extra[2] = m->extra[3] = 0.5f;
  m->memSize = static_cast<int32_t>(std::min<int64_t>(
      INT32_MAX, 152 + roundUp4(648 * frames) + roundUp4(int64_t{4} * h.exprTracks * frames)));
  m->frame = static_cast<MpMotionFrame*>(mpAllocZero(frames, sizeof(MpMotionFrame)));
  if (m->frame == nullptr) return outOfMemory(m);
  for (int32_t i = 0; i < h.frameNum; ++i) {
    // At least one element is requested, so a null result means lack of memory even for a motion
    // without expression tracks.
    m->frame[i].expr = static_cast<float*>(mpAllocZero(h.exprTracks > 0 ? h.exprTracks : 1, 4));
    if (m->frame[i].expr == nullptr) return outOfMemory(m);
  }

  if (h.version >= 2) {
    int32_t start = 0, end = 0;
    r.readI32(start);
    r.readI32(end);
    storeLoop(m, start, end);
    if (!readSettings(r, m)) {
      freeFrames(m);
      return nullptr;
    }
  } else {
    // Files without a loop section loop over everything the sampler can blend, up to the last
    // frame but one.
    m->loopStart = 0;
    m->loopEnd = h.frameNum - 2;
    mpDefaultSettings(&m->settings);
  }
  // The three sway switches are turned on whatever the settings block said.
  m->settings.swayEnabled[0] = m->settings.swayEnabled[1] = m->settings.swayEnabled[2] = 1;
  if (h.version >= 5)
    for (float& x : m->extra) r.readF32(x);
  // The settings block is only now known; the tracks must still fit.
  if (r.failed() || static_cast<uint64_t>(int64_t{h.tracks} * frames) * 4 > r.remaining()) {
    mpRefuseData("motion: %d tracks of %d frames run past the end of the file", h.tracks, h.frameNum);
    freeFrames(m);
    return nullptr;
  }

  // The tracks are read straight into the frames; the temporary tables they once needed are still
  // reported, so memory figures stay comparable.
  const int32_t temporary = static_cast<int32_t>(
      std::min<int64_t>(INT32_MAX, int64_t{8} * h.tracks + int64_t{4} * h.tracks * frames));
  mpReportMemory(temporary);
  // The file holds one track after the other, each with all its frames, while memory holds one
  // frame after the other, so the outer loop must run over tracks to read the words in sequence.
  for (int32_t t = 0; t < h.tracks; ++t) {
    int32_t expr = -1, kind = -1;
    const int32_t target = trackTarget(m, t, &expr, &kind);
    const bool mix = target >= kMpMvEyeMix;
    for (int32_t f = 0; f < h.frameNum; ++f) {
      uint32_t word = 0;
      r.readU32(word);
      MpMotionFrame& fr = m->frame[f];
      // The kind comes first because a variant track also has a target of 0 or more; its word is
      // an integer and must not pass through a float.
      if (kind >= 0) {
        fr.variant[kind] = static_cast<int32_t>(word);
      } else if (expr >= 0) {
        fr.expr[expr] = asFloat(word);
      } else if (target >= 0) {
        float v = asFloat(word);
        // The mixes scale the controllers' output, so they are held to 0..1 and a NaN counts as 0;
        // the other values are stored as they are.
        if (mix) v = std::isnan(v) ? 0.0f : std::fmin(1.0f, std::fmax(0.0f, v));
        fr.value[target] = v;
      }
    }
  }
  mpReportMemory(-temporary);
  return m;
}

int32_t mpFreeMotion(MpMotion* motion) {
  if (motion == nullptr) return 0;
  // Takes back exactly the amount the loader reported and kept in memSize.
  mpReportMemory(-motion->memSize);
  freeFrames(motion);
  return 1;
}

int32_t mpGetMotionInfo(const MpMotion* motion, int32_t type) {
  if (motion == nullptr) {
    mpSetError(MP_ERR_ARGUMENT);
    return -1;
  }
  switch (type) {
    case 0: return motion->frameNum;
    case 1: return motion->loopStart;
    case 2: {
      // A section of more than one frame ends two past loopEnd, limited to the frame count: loop
      // 10..49 gives 51, and loopEnd 98 of 100 frames gives 100. A section of one frame gives
      // loopEnd itself.
      const int32_t end = motion->loopStart != motion->loopEnd ? motion->loopEnd + 2 : motion->loopEnd;
      return end < motion->frameNum ? end : motion->frameNum;
    }
    default: mpSetError(MP_ERR_ARGUMENT); return -1;
  }
}

int32_t mpMotionTrackValue(const MpMotion* motion, int32_t track, int32_t* expr) {
  if (motion == nullptr) return -1;
  return trackTarget(motion, track, expr, nullptr);
}
