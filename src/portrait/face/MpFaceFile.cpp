// The face data file: a sequence of 16-byte units in the byte order its magic shows. A scalar takes a
// unit; a record a fixed slot; an array of n bytes (n rounded down to a multiple of 16) + 16 bytes.
// Every section is read through the bounded reader and checked before the face keeps it.

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/ByteReader.h"
#include "portrait/face/MpFace.h"

namespace mp_face_file {

constexpr int32_t kUnit = kMpFaceUnit;
// One word for the point count, then two floats for each possible point; unused points take their
// place in the file too.
constexpr int32_t kFileSegmentWords = 1 + 2 * kMpSegmentPoints;
// The slot sizes follow the array rule. An expression is 130 words or 520 bytes, and 520 rounded
// down to 512 plus 16 gives 528. A size that is already a multiple of 16 still gains a full unit:
// the 448 bytes of effects take 464.
constexpr int32_t kExprSlot = 528;
constexpr int32_t kEffectSlot = 464;
constexpr int32_t kTexRectSlot = 64;
constexpr int32_t kSettingsSlot = 96;
constexpr int32_t kPartAnimSlot = 112;
constexpr int32_t kIndexSlot = 112;
constexpr int32_t kPresetTailSlot = 32;
constexpr int32_t kAnimRectSlot = 48;
// Scratch buffers never need more than the largest mesh a host can draw.
constexpr int32_t kMaxScratchUv = 8 * 65535;
constexpr int32_t kMaxScratchColor = 16 * 65535;

// Bytes an array of n bytes occupies.
uint64_t arrayBytes(uint64_t n) { return n / 16 * 16 + 16; }

// Copies the bit pattern, where a cast would convert the number: 0x3F800000 becomes 1.0.
float asFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Adds the current section number and refusals with a message to the bounded reader. The methods
// return false once they have reported a problem, so callers can chain them with || and return at
// once without reporting it again.
class FaceReader {
 public:
  FaceReader(const uint8_t* data, size_t size) : r_(data, size) {}

  qv::ByteReader& raw() { return r_; }
  // To be called before a section is read, since refuse puts the number in front of each message.
  void section(int32_t n) { section_ = n; }
  size_t tell() const { return r_.tell(); }
  size_t remaining() const { return r_.remaining(); }
  bool bigEndian() const { return r_.endian() == qv::Endian::Big; }

  // The format is argument 2 for the compiler's check because `this` counts as the first. The
  // result is false in every case, which lets callers write return refuse(...). Text beyond 127
  // characters is cut off.
  bool refuse(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    mpRefuseData("section %d: %s", section_, text);
    return false;
  }

  // Values the face is measured, moved or timed by: not-a-number or an infinity in them is damage.
  bool finite(const float* values, int64_t count, const char* what, int64_t owner = -1) {
    // An owner of 0 or more names the record in the message; the default of -1 selects the shorter
    // form.
    for (int64_t i = 0; i < count; ++i) {
      if (std::isfinite(values[i])) continue;
      if (owner < 0) return refuse("%s value %lld is not a finite number", what, static_cast<long long>(i));
      return refuse("%s %lld value %lld is not a finite number", what, static_cast<long long>(owner),
                    static_cast<long long>(i));
    }
    return true;
  }

  // Just tests and does not move the cursor. The subtraction in the message cannot wrap, as it is
  // reached only when bytes exceeds what remains.
  bool need(uint64_t bytes, const char* what) {
    if (bytes <= r_.remaining()) return true;
    return refuse("%s: %llu bytes past the end of the file", what,
                  static_cast<unsigned long long>(bytes - r_.remaining()));
  }

  bool unit(uint32_t& out, const char* what) {
    if (!need(kUnit, what)) return false;
    // The value sits in the first 4 bytes of the unit and the other 12 are passed over unread.
    r_.readU32(out);
    r_.skip(kUnit - 4);
    return true;
  }
  bool unitI32(int32_t& out, const char* what) {
    uint32_t v = 0;
    if (!unit(v, what)) return false;
    // Keeps the bits, so 0xFFFFFFFF becomes -1; count depends on this to notice negative numbers.
    out = static_cast<int32_t>(v);
    return true;
  }
  bool unitF32(float& out, const char* what) {
    uint32_t v = 0;
    if (!unit(v, what)) return false;
    out = asFloat(v);
    return true;
  }
  // A count in a unit, at least 0 and at most `limit`.
  bool count(int32_t& out, int32_t limit, const char* what) {
    // The value is stored before it is checked, so after a refusal the field holds the bad number
    // and the face must be given up.
    if (!unitI32(out, what)) return false;
    if (out < 0) return refuse("%s %d below 0", what, out);
    if (out > limit) return refuse("%s %d above %d", what, out, limit);
    return true;
  }
  // A record of `bytes` in a slot of `slot`: a reader over the record, the cursor past the slot.
  bool slot(size_t bytes, size_t slotBytes, qv::ByteReader& out, const char* what) {
    // The check covers the whole slot, padding included, while the view handed out ends with the
    // record. `bytes` must therefore not be larger than `slotBytes`.
    if (!need(slotBytes, what)) return false;
    r_.viewAt(r_.tell(), bytes, out);
    // The view has to be given the file's byte order, or the records of a big-endian file would be
    // read unswapped.
    out.setEndian(r_.endian());
    r_.skip(slotBytes);
    return true;
  }
  // An array of count elements of `size` bytes under the array rule.
  bool array(int64_t count, uint32_t size, qv::ByteReader& out, const char* what) {
    // The product is not used until the next line has refused negative counts and counts beyond
    // the file. Five floats are 20 bytes and occupy 32; an empty array still occupies 16.
    const uint64_t n = static_cast<uint64_t>(count) * size;
    if (count < 0 || (size != 0 && static_cast<uint64_t>(count) > r_.remaining() / size))
      return refuse("%s of %lld entries past the end of the file", what, static_cast<long long>(count));
    return slot(n, arrayBytes(n), out, what);
  }

 private:
  qv::ByteReader r_;
  int32_t section_ = 1;
};

// Reports no failure: callers take a view of the right size first and then read no more words than
// it holds.
uint32_t word(qv::ByteReader& r) {
  uint32_t v = 0;
  r.readU32(v);
  return v;
}

// A word as the file holds it, without conversion (words a big-endian file leaves unswapped).
uint32_t rawWord(qv::ByteReader& r) {
  uint32_t v = 0;
  const uint8_t* p = r.pointerAt(r.tell(), 4);
  if (p != nullptr) std::memcpy(&v, p, 4);
  r.skip(4);
  return v;
}

// The index counts 4-byte words from the start of the record. Loops that use it rely on the
// structure having its members in the file's order without gaps.
void setWord(void* record, int32_t index, uint32_t value) {
  std::memcpy(static_cast<uint8_t*>(record) + 4 * index, &value, 4);
}

// Reads one segment from a view over a larger block. `index` is the segment's place in the
// character block, not its order in the file, and decides whether the eye-fine rules apply.
bool readSegment(FaceReader& f, qv::ByteReader& r, MpSegment& s, int32_t index) {
  const bool fine = index == kMpSegRightEyeFine || index == kMpSegLeftEyeFine;
  s.num = static_cast<int32_t>(word(r));
  // Must come before the values are read, because num sets how many words are converted and
  // checked below.
  if (s.num < 0 || s.num > kMpSegmentPoints)
    return f.refuse("segment %d num %d outside 0..%d", index, s.num, kMpSegmentPoints);
  for (int32_t w = 1; w < kFileSegmentWords; ++w) {
    // Eye-fine segments convert their contour and their eleven eye values; each word once.
    const bool converted =
        !fine || w <= 2 * s.num || (w >= kMpFineFirstValueWord && w < kMpFineFirstValueWord + kMpFineValueWords);
    // Both calls advance by one word, so the cursor stays in step whichever is taken. An eye-fine
    // segment with num 10 converts words 1 to 20 and its eye values and keeps the remaining words
    // as stored.
    const uint32_t v = converted ? word(r) : rawWord(r);
    s.v[w - 1] = asFloat(v);
  }
  // Points beyond num are not checked and may hold anything.
  if (!f.finite(s.v, 2 * s.num, "segment", index)) return false;
  // Word numbers start at the count in word 0 while v starts at word 1, hence the -1.
  return !fine || f.finite(s.v + kMpFineFirstValueWord - 1, kMpFineValueWords, "eye values of segment", index);
}

// Two independent groups: `values` is for files below version 20 and `early` for files below
// version 2. The early group is set later, from readParts.
void setFineDefaults(MpSegment& s, bool values, bool early) {
  if (values) {
    s.v[kMpFineTone] = 40.0f / 255.0f;
    s.v[kMpFineEyeColor] = 80.0f / 255.0f;
    s.v[kMpFineEyeColor + 1] = 40.0f / 255.0f;
    s.v[kMpFineEyeColor + 2] = 10.0f / 255.0f;
    s.v[kMpFinePupilScale] = 0.43f;
  }
  if (early) {
    s.v[kMpFineLidNear] = 0.2f;
    s.v[kMpFineLidFar] = 0.4f;
    s.v[kMpFineIrisColor] = 80.0f / 255.0f;
    s.v[kMpFineIrisColor + 1] = 40.0f / 255.0f;
    s.v[kMpFineIrisColor + 2] = 10.0f / 255.0f;
  }
}

// Reads the segments and then the eye and mouth places. From version 32 the segments stand in
// index order; older files have 16 of them followed by the two eye-fine segments.
bool readChara(FaceReader& f, MpFace* face) {
  const int32_t v = face->version;
  MpChara& c = face->chara;
  // The tail is 16 words from version 20 and 14 before, which makes the difference between 584 and
  // 576. The totals of 4744 and 4736 bytes both take a slot of 4752 under the array rule.
  const size_t bytes = v >= 32 ? sizeof(MpChara) : v >= 20 ? 4160 + 584 : 4160 + 576;
  const size_t slotBytes = v >= 32 ? 5280 : 4752;
  qv::ByteReader r;
  if (!f.slot(bytes, slotBytes, r, "character block")) return false;
  const int32_t segments = v >= 32 ? kMpCharaSegments : 16;
  for (int32_t i = 0; i < segments; ++i)
    if (!readSegment(f, r, c.segment[i], i)) return false;
  if (v < 32) {
    for (int32_t i : {kMpSegRightEyeFine, kMpSegLeftEyeFine})
      if (!readSegment(f, r, c.segment[i], i)) return false;
    // The older layout has no data for segments 16 and 17. Their points are placed at 0.5, and
    // segment 16 gets a count of one.
    c.segment[16].num = 1;
    for (int32_t i = 0; i < 2 * kMpSegmentPoints; ++i) c.segment[16].v[i] = c.segment[17].v[i] = 0.5f;
  }
  // Writes through rEyeCenter into the members after it. The eye and mouth places must therefore
  // stay next to each other in MpChara, 16 floats in file order.
  float* tail = c.rEyeCenter;
  const int32_t tailWords = v < 20 ? 14 : 16;
  for (int32_t i = 0; i < tailWords; ++i) tail[i] = asFloat(word(r));
  if (!f.finite(tail, tailWords, "eye and mouth places")) return false;
  // Has to run after the segments are read, since it replaces eye values that such files do not
  // supply. The mouth scales stand for the two words by which the tail is shorter.
  if (v < 20) {
    c.mouthScale[0] = c.mouthScale[1] = 1.0f;
    setFineDefaults(c.segment[kMpSegRightEyeFine], true, false);
    setFineDefaults(c.segment[kMpSegLeftEyeFine], true, false);
  }
  return true;
}

// Differs from the face animation text in one case: a mask such as 4 becomes 2 here and 0 there. 0
// stays 0, so an unused point remains unused.
int32_t remapEarlyMask(int32_t mask) {
  if (mask == 1) return 3;
  if (mask == 2) return 1;
  return mask != 0 ? 2 : 0;
}

// Sets numExpr, which the presets, masks, part animation check and displacement tables depend on,
// so it must run before them.
bool readExpressions(FaceReader& f, MpFace* face) {
  f.section(7);
  // The limit refuses just negative counts; the size of the file gives the real bound before the
  // expressions are allocated.
  if (!f.count(face->numExpr, INT32_MAX, "expression count")) return false;
  if (face->numExpr < kMpExprMin) return f.refuse("%d expressions, at least %d needed", face->numExpr, kMpExprMin);
  f.section(8);
  qv::ByteReader r;
  if (!f.slot(32, kAnimRectSlot, r, "animation rectangle")) return false;
  for (float& x : face->animRect) x = asFloat(word(r));
  if (!f.finite(face->animRect, 8, "animation rectangle")) return false;
  f.section(9);
  // Done before the allocation, so a wrong count cannot ask for a huge table. It also covers each
  // slot call in the loop, which is why their results are not looked at.
  if (static_cast<uint64_t>(face->numExpr) > f.remaining() / kExprSlot)
    return f.refuse("%d expressions past the end of the file", face->numExpr);
  face->expr = static_cast<MpExpr*>(mpAllocZero(face->numExpr, sizeof(MpExpr)));
  if (face->expr == nullptr) {
    mpSetError(MP_ERR_MEMORY);
    return false;
  }
  for (int32_t e = 0; e < face->numExpr; ++e) {
    f.slot(sizeof(MpExpr), kExprSlot, r, "expression");
    for (int32_t w = 0; w < 130; ++w) setWord(&face->expr[e], w, word(r));
    // The masks are renumbered before the check below, which goes by them.
    if (face->version < 2) {
      for (MpCtrlPoint& p : face->expr[e].ctrlPoint) p.mask = remapEarlyMask(p.mask);
    }
    if (!f.finite(&face->expr[e].factor, 1, "factor of expression", e)) return false;
    for (const MpCtrlPoint& p : face->expr[e].ctrlPoint) {
      const float values[] = {p.x, p.y, p.dx, p.dy, p.fx, p.fy, p.angle};
      // A point with mask 0 is not in use, so odd numbers in it do not make the file fail.
      if (p.mask != 0 && !f.finite(values, 7, "control point of expression", e)) return false;
    }
  }
  f.section(10);
  // One flat table for all expressions: effect k of expression e is at e * kMpEffectsPerExpr + k.
  face->exprEffect = static_cast<MpExprEffect*>(mpAllocZero(static_cast<int64_t>(face->numExpr) * kMpEffectsPerExpr,
                                                            sizeof(MpExprEffect)));
  if (face->exprEffect == nullptr) {
    mpSetError(MP_ERR_MEMORY);
    return false;
  }
  if (face->version > 15) {
    if (static_cast<uint64_t>(face->numExpr) > f.remaining() / kEffectSlot)
      return f.refuse("effects of %d expressions past the end of the file", face->numExpr);
    for (int32_t e = 0; e < face->numExpr; ++e) {
      // An effect is 14 words or 56 bytes, so the record of 448 bytes holds eight.
      f.slot(448, kEffectSlot, r, "effects");
      for (int32_t k = 0; k < kMpEffectsPerExpr; ++k) {
        MpExprEffect& x = face->exprEffect[e * kMpEffectsPerExpr + k];
        for (int32_t w = 0; w < 14; ++w) setWord(&x, w, word(r));
        const float values[] = {x.anchorX, x.anchorY, x.shiftX, x.shiftY, x.rotX, x.rotY, x.rotZ};
        if (!f.finite(values, 7, "effect of expression", e)) return false;
      }
    }
  } else {
    // Files up to version 15 carry no effects and get the same neutral ones that
    // mpLoadFaceAnimConfig writes. The first two kept words receive the bits of 1.0f, not the
    // integer 1.
    for (int32_t i = 0; i < face->numExpr * kMpEffectsPerExpr; ++i) {
      MpExprEffect& x = face->exprEffect[i];
      x = MpExprEffect{0, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0, {}};
      const float one = 1.0f;
      std::memcpy(&x.kept[0], &one, 4);
      std::memcpy(&x.kept[1], &one, 4);
    }
  }
  return true;
}

bool readParts(FaceReader& f, MpFace* face) {
  const int32_t v = face->version;
  // partNum stays 0 for these files, and mpAllocFaceBuffers then builds the fixed layers of a face
  // without parts.
  if (v < 2) {
    // Files before parts: eye defaults and the older mask numbering.
    setFineDefaults(face->chara.segment[kMpSegRightEyeFine], false, true);
    setFineDefaults(face->chara.segment[kMpSegLeftEyeFine], false, true);
    return true;
  }
  f.section(11);
  if (!f.count(face->partNum, kMpMaxParts, "part count")) return false;
  // The record has 15, 18 or 21 words depending on the version, and the slots of 64, 80 and 96
  // bytes follow from the array rule: 72 rounds down to 64, plus 16 is 80.
  const size_t bytes = v < 7 ? 60 : v < 37 ? 72 : 84;
  const size_t slotBytes = v < 7 ? 64 : v < 37 ? 80 : 96;
  if (static_cast<uint64_t>(face->partNum) > f.remaining() / slotBytes)
    return f.refuse("%d parts past the end of the file", face->partNum);
  // One spare record after the last.
  face->part = static_cast<MpPart*>(mpAllocZero(face->partNum + 1, sizeof(MpPart)));
  if (face->part == nullptr) {
    mpSetError(MP_ERR_MEMORY);
    return false;
  }
  for (int32_t i = 0; i < face->partNum; ++i) {
    qv::ByteReader r;
    f.slot(bytes, slotBytes, r, "part");
    MpPart& p = face->part[i];
    // The flag is a single byte at the start of the word. Reading it as a byte gives the same
    // result in both byte orders, and the seek passes over the other three.
    uint8_t enabled = 0;
    r.readU8(enabled);
    r.seek(4);
    p.enabled = enabled;
    for (int32_t w = 1; w <= 4; ++w) setWord(&p, w, word(r));
    if (v >= 37) {
      for (int32_t w = 5; w <= 20; ++w) setWord(&p, w, word(r));
    } else if (v >= 7) {
      // Versions 7 to 36 have four words where the structure has seven, so they are assigned by
      // name and the members without a word keep their zeros. Words 12 to 20 follow in structure
      // order again.
      p.weight = asFloat(word(r));
      p.markerAfter = static_cast<int32_t>(word(r));
      p.eyesAfter = static_cast<int32_t>(word(r));
      p.plateau = asFloat(word(r));
      for (int32_t w = 12; w <= 20; ++w) setWord(&p, w, word(r));
    } else {
      // The sixth word of the oldest records is dropped. It still has to be read, or the words for
      // 12 to 20 would be taken one place too early.
      word(r);
      for (int32_t w = 12; w <= 20; ++w) setWord(&p, w, word(r));
      // These records lack the fields, so the weight is full and just key 2 is followed by the
      // marker and the eyes.
      p.weight = 1.0f;
      p.markerAfter = p.eyesAfter = p.key == 2 ? 1 : 0;
    }
    if ((v < 7 || v >= 37) && p.key == 0) p.turn = 1.0f;
    const float measures[] = {p.weight, p.plateau, p.turn, p.centerX, p.centerY, p.width, p.height};
    if (!f.finite(measures, 7, "part", i)) return false;
    // The key becomes an index into the per-key tables of the face, so both bounds are needed
    // before the part is used.
    if (p.key < 0) return f.refuse("part %d key %d below 0", i, p.key);
    if (p.key >= kMpPartKeys) return f.refuse("part %d key %d above %d", i, p.key, kMpPartKeys - 1);
    if (p.depthMapIndex < 0 || p.depthMapIndex > 33) return f.refuse("part %d depth map %d outside 0..33", i, p.depthMapIndex);
    if (p.weightMapIndex < 0 || p.weightMapIndex > 32)
      return f.refuse("part %d weight map %d outside 0..32", i, p.weightMapIndex);
    if (p.maskBit < 0 || p.maskBit > 31) return f.refuse("part %d mask bit %d outside 0..31", i, p.maskBit);
    // No upper bound can be checked, because the grids come later in the file; gridOf sends a
    // number that is too high to grid 0.
    if (p.gridIndex < 0) return f.refuse("part %d grid %d below 0", i, p.gridIndex);
    // The highest key plus 1, not the number of records: keys 0, 2 and 5 give 6. The texture
    // rectangle and layer tables are sized by it.
    if (p.key + 1 > face->partCount) face->partCount = p.key + 1;
  }
  return true;
}

// Keeps up to three results: the records as the file lists them, a table indexed by id, and the
// variants with high ids in a list of their own. partCount must be final, so readParts has to run
// first.
bool readTexRects(FaceReader& f, MpFace* face) {
  const int32_t tableSize = face->partCount + 31;
  face->texRect = static_cast<MpTexRect*>(mpAllocZero(tableSize, sizeof(MpTexRect)));
  face->texMode = static_cast<int32_t*>(mpAllocZero(tableSize, 4));
  if (face->texRect == nullptr || face->texMode == nullptr) {
    mpSetError(MP_ERR_MEMORY);
    return false;
  }
  for (int32_t i = 0; i < tableSize; ++i)
    face->texRect[i] = MpTexRect{0, {0, 0, 1, 1}, {-1, -1, -1, -1}, {0, 0, 1, 1}};
  // Older files have no rectangles and keep the defaults above, in which the atlas rectangle of -1
  // means that there is none.
  if (face->version < 3) return true;
  f.section(12);
  if (!f.count(face->texRectNum, INT32_MAX, "texture rectangle count")) return false;
  if (static_cast<uint64_t>(face->texRectNum) > f.remaining() / kTexRectSlot)
    return f.refuse("%d texture rectangles past the end of the file", face->texRectNum);
  // Both passes start from here. The second ends where the first did, so the cursor is right for
  // the next section.
  const size_t start = f.tell();
  if (face->texRectNum > 0) {
    face->texRectFile = static_cast<MpTexRect*>(mpAllocZero(face->texRectNum, sizeof(MpTexRect)));
    if (face->texRectFile == nullptr) {
      mpSetError(MP_ERR_MEMORY);
      return false;
    }
  }
  // Variants first counted, then read in file order.
  for (int32_t pass = 0; pass < 2; ++pass) {
    f.raw().seek(start);
    int32_t variants = 0;
    for (int32_t i = 0; i < face->texRectNum; ++i) {
      qv::ByteReader r;
      f.slot(52, kTexRectSlot, r, "texture rectangle");
      MpTexRect t{};
      // The id grew from one byte to two with version 18. It must be read at its own width,
      // because in a big-endian file a wider read would put it in the wrong bytes; the seek then
      // goes on to word 1 in either case.
      if (face->version < 18) {
        uint8_t id = 0;
        r.readU8(id);
        t.id = id;
      } else {
        uint16_t id = 0;
        r.readU16(id);
        t.id = id;
      }
      r.seek(4);
      for (int32_t w = 1; w <= 12; ++w) setWord(&t, w, word(r));
      if (!f.finite(t.srcRect, 4, "texture rectangle", i) || !f.finite(t.atlasRect, 4, "texture rectangle", i) ||
          !f.finite(t.ownRect, 4, "texture rectangle", i))
        return false;
      // A portrait texture holds the bottom of its picture in its first row (v 0) and the file measures
      // atlas rectangles down from the picture's top: turned over here, once.
      if (t.atlasRect[0] != -1.0f) {
        // The two edges also change places, so the smaller value stays first: 0.1 to 0.4 becomes
        // 0.6 to 0.9. Each pass reads the record afresh, so the change is not applied twice.
        const float y0 = t.atlasRect[1];
        t.atlasRect[1] = 1.0f - t.atlasRect[3];
        t.atlasRect[3] = 1.0f - y0;
      }
      if (pass == 1) face->texRectFile[i] = t;
      // Ids from kMpVariantFirstId on do not index the table and are therefore exempt from the
      // size check below.
      if (t.id >= kMpVariantFirstId) {
        if (pass == 1) {
          face->variantRect[variants] = t;
          face->variantMode[variants] = 1;
        }
        ++variants;
      } else if (pass == 1) {
        if (t.id >= tableSize) return f.refuse("texture rectangle %d id %d above %d", i, t.id, tableSize - 1);
        // If an id occurs more than once, the last record in the file wins.
        face->texRect[t.id] = t;
      }
    }
    // The first pass has only counted. The variant tables get their exact size here, before the
    // second pass writes to them.
    if (pass == 0) {
      face->variantNum = variants;
      if (variants > 0) {
        face->variantRect = static_cast<MpTexRect*>(mpAllocZero(variants, sizeof(MpTexRect)));
        face->variantMode = static_cast<int32_t*>(mpAllocZero(variants, 4));
        if (face->variantRect == nullptr || face->variantMode == nullptr) {
          mpSetError(MP_ERR_MEMORY);
          return false;
        }
      }
    }
  }
  return true;
}

// The 22 words of the settings block, in file order.
MpSettings settingsOf(const uint32_t* w) {
  auto i = [w](int32_t n) { return static_cast<int32_t>(w[n]); };
  auto f = [w](int32_t n) { return asFloat(w[n]); };
  // The braces follow the member order of MpSettings, so a member that is moved or added there
  // must be matched here.
  return MpSettings{{i(0), i(1), i(2)}, {f(3), f(4), f(5)}, {f(6), f(7), f(8)}, i(9), f(10), {i(11), i(12), i(13)},
                    i(14), f(15), f(16), f(17), i(18), i(19), f(20), f(21)};
}

void setDefaultSettings(MpSettings& s) {
  s = MpSettings{{1, 1, 1}, {1, 1, 1}, {6, 6, 6}, 1, 1.0f, {5, 1, 1}, 1, 1.0f, 0.1f, 0.05f, 1, 1, 1.0f, 1.0f};
}

// Sections 13 to 19, each present from a certain version on. They are in file order and not in
// order of version (the look limits of version 19 come after the eye depth of version 39), so the
// blocks must not be rearranged.
bool readSettingsAndTables(FaceReader& f, MpFace* face) {
  const int32_t v = face->version;
  // Files up to version 4 have no count of their own. Four is enough for a face without parts,
  // which needs three.
  face->defaultTableNum = 4;
  if (v > 4) {
    f.section(13);
    if (!f.count(face->defaultTableNum, kMpLayerKeys, "displacement table count")) return false;
  }
  setDefaultSettings(face->settings);
  if (v > 5) {
    f.section(14);
    qv::ByteReader r;
    if (!f.slot(v < 36 ? 84 : 88, kSettingsSlot, r, "settings")) return false;
    uint32_t w[kMpSettingsCount] = {};
    // 21 words are the 84 bytes of the shorter block and 22 the 88 of the longer; both fit the
    // same slot. mpSettingsFromWords supplies the missing one.
    for (int32_t i = 0; i < (v < 36 ? 21 : kMpSettingsCount); ++i) w[i] = word(r);
    face->settings = mpSettingsFromWords(w, v < 36);
    const MpSettings& x = face->settings;
    const float values[] = {x.swayIntervalScale[0], x.swayIntervalScale[1], x.swayIntervalScale[2], x.swayAmplitude[0],
                            x.swayAmplitude[1], x.swayAmplitude[2], x.blinkIntervalScale, x.gazeIntervalScale,
                            x.gazeLimitX, x.gazeLimitY, x.idleSpeedDiv, x.idleBreathDiv};
    if (!f.finite(values, 12, "settings")) return false;
  }
  if (v > 7) {
    f.section(15);
    qv::ByteReader r;
    if (!f.slot(96, kPartAnimSlot, r, "part animation table")) return false;
    for (MpPartAnimEntry& e : face->partAnimTable) {
      for (int32_t w = 0; w < 4; ++w) setWord(&e, w, word(r));
      // Only the entries that name an expression are applied.
      const float values[] = {e.speed, e.amplitude};
      if (e.expr != 0 && e.expr != -1 && e.expr < face->numExpr && !f.finite(values, 2, "part animation of expression", e.expr))
        return false;
    }
  }
  if (v > 21) {
    f.section(16);
    if (!f.unitF32(face->fileDepthMax, "depth maximum") || !f.unitF32(face->fileDepthMin, "depth minimum") ||
        !f.finite(&face->fileDepthMax, 1, "depth maximum") || !f.finite(&face->fileDepthMin, 1, "depth minimum"))
      return false;
    // Tells applyDepthScale to use the file's range in place of one worked out from the distance
    // between the eyes.
    face->depthOn = 1;
  }
  if (v > 37) {
    f.section(17);
    if (!f.unitF32(face->mouthDepth, "mouth depth") || !f.finite(&face->mouthDepth, 1, "mouth depth")) return false;
  }
  if (v > 38) {
    f.section(18);
    if (!f.unitF32(face->fileEyeDepth, "eye depth") || !f.finite(&face->fileEyeDepth, 1, "eye depth")) return false;
  }
  if (v > 18) {
    f.section(19);
    for (float& x : face->lookLimit)
      if (!f.unitF32(x, "look limit")) return false;
    if (!f.finite(face->lookLimit, 4, "look limits")) return false;
    face->lookLimitOn = 1;
  }
  return true;
}

// Allocates a table and reads it element by element, with the width of T choosing the read so that
// each value is converted at its own size. With a count of 0 the pointer is left as it was, but
// the 16 bytes that an empty array occupies are still consumed.
template <typename T>
bool readValues(FaceReader& f, int64_t count, T*& out, const char* what) {
  qv::ByteReader r;
  if (!f.array(count, sizeof(T), r, what)) return false;
  if (count == 0) return true;
  out = static_cast<T*>(mpAllocZero(count, sizeof(T)));
  if (out == nullptr) {
    mpSetError(MP_ERR_MEMORY);
    return false;
  }
  for (int64_t i = 0; i < count; ++i) {
    if constexpr (sizeof(T) == 1) {
      uint8_t b = 0;
      r.readU8(b);
      out[i] = static_cast<T>(b);
    } else if constexpr (sizeof(T) == 2) {
      uint16_t h = 0;
      r.readU16(h);
      out[i] = static_cast<T>(h);
    } else {
      // The bits are copied, so the same branch serves floats and 32-bit integers.
      const uint32_t w = word(r);
      std::memcpy(&out[i], &w, 4);
    }
  }
  return true;
}

bool readPresets(FaceReader& f, MpFace* face) {
  if (face->version <= 20) return true;
  f.section(20);
  if (!f.count(face->presetNum, INT32_MAX, "preset count")) return false;
  // Each preset takes at least 11 units, six arrays and the tail slot.
  if (static_cast<uint64_t>(face->presetNum) > f.remaining() / (11 * kUnit + 6 * 16 + kPresetTailSlot))
    return f.refuse("%d presets past the end of the file", face->presetNum);
  if (face->presetNum == 0) return true;
  face->presetRow = static_cast<MpPreset*>(mpAllocZero(face->presetNum, sizeof(MpPreset)));
  if (face->presetRow == nullptr) {
    mpSetError(MP_ERR_MEMORY);
    return false;
  }
  for (int32_t i = 0; i < face->presetNum; ++i) {
    MpPreset& p = face->presetRow[i];
    // The first nine members each take a whole unit in the file but are packed as consecutive
    // words in the structure.
    for (int32_t w = 0; w < 9; ++w) {
      uint32_t x = 0;
      if (!f.unit(x, "preset")) return false;
      setWord(&p, w, x);
    }
    // The end weights come before the start weights in the file.
    if (!f.count(p.count, INT32_MAX, "preset count of weights") || !readValues(f, p.count, p.index, "preset indexes") ||
        !readValues(f, p.count, p.endWeights, "preset end weights") ||
        !readValues(f, p.count, p.startWeights, "preset start weights"))
      return false;
    // Each index selects an expression of this face, so readExpressions must have set numExpr
    // before the presets are read.
    for (int32_t k = 0; k < p.count; ++k)
      if (p.index[k] < 0 || p.index[k] >= face->numExpr)
        return f.refuse("preset %d expression %d outside 0..%d", i, p.index[k], face->numExpr - 1);
    const float weights[] = {p.weight, p.startWeight, p.endWeight};
    if (!f.finite(weights, 3, "weights of preset", i) || !f.finite(p.endWeights, p.count, "end weights of preset", i) ||
        !f.finite(p.startWeights, p.count, "start weights of preset", i))
      return false;
    if (!f.count(p.count2, INT32_MAX, "preset second count")) return false;
    for (uint32_t*& kept : p.kept2)
      if (!readValues(f, p.count2, kept, "preset second values")) return false;
    qv::ByteReader r;
    if (!f.slot(16, kPresetTailSlot, r, "preset tail")) return false;
    // Copied as bytes, so the tail keeps the file's byte order.
    r.readBytes(p.tail, 16);
  }
  return true;
}

// The entries are cell numbers along one axis, so `limit` is the number of columns or rows and the
// largest valid entry is one less.
bool readIndexTable(FaceReader& f, uint8_t*& out, int32_t limit, int32_t grid, const char* what) {
  qv::ByteReader r;
  if (!f.slot(kMpGridIndexEntries, kIndexSlot, r, what)) return false;
  out = static_cast<uint8_t*>(mpAllocZero(kMpGridIndexEntries, 1));
  if (out == nullptr) {
    mpSetError(MP_ERR_MEMORY);
    return false;
  }
  r.readBytes(out, kMpGridIndexEntries);
  for (int32_t i = 0; i < kMpGridIndexEntries; ++i)
    if (out[i] >= limit) return f.refuse("grid %d %s entry %d is %u, above %d", grid, what, i, out[i], limit - 1);
  return true;
}

// With a count of 0 `values` may be null, as it is not touched then.
bool checkIndices(FaceReader& f, const uint16_t* values, int32_t count, int32_t limit, const char* what, int32_t owner) {
  for (int32_t i = 0; i < count; ++i)
    if (values[i] >= limit) return f.refuse("%s %d entry %d is %u, above %d", what, owner, i, values[i], limit - 1);
  return true;
}

bool readGrid(FaceReader& f, MpGrid& g, int32_t index) {
  if (!f.unitI32(g.id, "grid") || !f.count(g.extraNum, INT32_MAX, "grid extra count") ||
      !f.unitI32(g.cols, "grid") || !f.unitI32(g.rows, "grid") || !f.unitI32(g.field[0], "grid") ||
      !f.unitI32(g.field[1], "grid") || !f.count(g.vertexNum, kMpGridMaxVertices, "grid vertex count"))
    return false;
  // Ties the cell counts to the vertex count: 4 x 5 cells need 5 x 6 = 30 vertices. Later index
  // calculations rely on this relation.
  if (g.cols < 1 || g.rows < 1 || static_cast<int64_t>(g.cols + 1) * (g.rows + 1) != g.vertexNum)
    return f.refuse("grid %d of %d x %d cells has %d vertices", index, g.cols, g.rows, g.vertexNum);
  if (!readValues(f, static_cast<int64_t>(g.vertexNum) * 2, g.pos, "grid positions") ||
      !f.finite(g.pos, static_cast<int64_t>(g.vertexNum) * 2, "positions of grid", index))
    return false;
  if (!f.count(g.listNum, INT32_MAX, "grid list count")) return false;
  // An empty list takes no space here, so it must not reach readValues, which would consume 16
  // bytes for it. The arrays of a preset differ: they are read even when empty.
  if (g.listNum > 0 && !readValues(f, g.listNum, g.list, "grid list")) return false;
  if (!checkIndices(f, g.list, g.listNum, g.vertexNum, "grid list of grid", index)) return false;
  if (!f.count(g.triNum, INT32_MAX, "grid triangle index count")) return false;
  if (g.triNum % 3 != 0) return f.refuse("grid %d has %d triangle indexes", index, g.triNum);
  if (g.triNum > 0 && !readValues(f, g.triNum, g.tri, "grid triangles")) return false;
  if (!checkIndices(f, g.tri, g.triNum, g.vertexNum, "triangles of grid", index)) return false;
  if (!f.unitI32(g.field2[0], "grid") || !f.unitI32(g.field2[1], "grid")) return false;
  // The number of extras stands at the head of the grid but their arrays come here, after the last
  // two fields.
  if (g.extraNum > 0) {
    for (int32_t*& extra : g.extra)
      if (!readValues(f, g.extraNum, extra, "grid extras")) return false;
  }
  return readIndexTable(f, g.colIndex, g.cols, index, "column table") &&
         readIndexTable(f, g.rowIndex, g.rows, index, "row table");
}

// The indexes work in two steps: a sub-mesh's triangles number its own vertex list, and that list
// numbers the vertices of grid 0. Each is therefore checked against a different limit.
bool readSubMesh(FaceReader& f, MpSubMesh& s, int32_t index, int32_t baseVertices) {
  if (!f.unitI32(s.cols, "sub-mesh") || !f.unitI32(s.rows, "sub-mesh") ||
      !f.count(s.vertexNum, kMpGridMaxVertices, "sub-mesh vertex count"))
    return false;
  if (s.vertexNum > 0 && !readValues(f, s.vertexNum, s.vertex, "sub-mesh vertices")) return false;
  if (!checkIndices(f, s.vertex, s.vertexNum, baseVertices, "vertices of sub-mesh", index)) return false;
  if (!f.count(s.triNum, INT32_MAX, "sub-mesh triangle index count")) return false;
  if (s.triNum % 3 != 0) return f.refuse("sub-mesh %d has %d triangle indexes", index, s.triNum);
  if (s.triNum > 0 && !readValues(f, s.triNum, s.tri, "sub-mesh triangles")) return false;
  if (!checkIndices(f, s.tri, s.triNum, s.vertexNum, "triangles of sub-mesh", index)) return false;
  for (int32_t& x : s.value)
    if (!f.unitI32(x, "sub-mesh")) return false;
  // The fifth of these words is the length of the extra arrays that follow.
  if (s.value[4] < 0) return f.refuse("sub-mesh %d extra count %d below 0", index, s.value[4]);
  if (s.value[4] > 0) {
    for (int32_t*& extra : s.extra)
      if (!readValues(f, s.value[4], extra, "sub-mesh extras")) return false;
  }
  return true;
}

bool readGrids(FaceReader& f, MpFace* face) {
  if (face->version <= 8) return true;
  f.section(22);
  int32_t unused = 0;
  if (!f.unitI32(unused, "grid section") || !f.count(face->gridNum, INT32_MAX, "grid count")) return false;
  // Each grid takes at least 10 units and its two index tables.
  if (static_cast<uint64_t>(face->gridNum) > f.remaining() / (10 * kUnit + 2 * kIndexSlot))
    return f.refuse("%d grids past the end of the file", face->gridNum);
  // A section without grids has no sub-meshes either, so reading stops here and mpCreateFace
  // builds the default grid.
  if (face->gridNum == 0) return true;
  face->grid = static_cast<MpGrid*>(mpAllocZero(face->gridNum, sizeof(MpGrid)));
  if (face->grid == nullptr) {
    mpSetError(MP_ERR_MEMORY);
    return false;
  }
  face->gridTableNum = face->gridNum;
  for (int32_t i = 0; i < face->gridNum; ++i)
    if (!readGrid(f, face->grid[i], i)) return false;
  for (int32_t i = 0; i < kMpSubMeshes; ++i)
    if (!readSubMesh(f, face->subMesh[i], i, face->grid[0].vertexNum)) return false;
  return true;
}

bool readMasks(FaceReader& f, MpFace* face) {
  if (face->version <= 16) return true;
  f.section(23);
  if (!f.count(face->exprMaskNum, INT32_MAX, "expression mask count")) return false;
  // Each mask is an array with one byte per expression, so 20 expressions take 32 bytes.
  if (static_cast<uint64_t>(face->exprMaskNum) > f.remaining() / arrayBytes(static_cast<uint64_t>(face->numExpr)))
    return f.refuse("%d expression masks past the end of the file", face->exprMaskNum);
  if (face->exprMaskNum == 0) return true;
  face->exprMask = static_cast<uint8_t**>(mpAllocZero(face->exprMaskNum, sizeof(uint8_t*)));
  if (face->exprMask == nullptr) {
    mpSetError(MP_ERR_MEMORY);
    return false;
  }
  for (int32_t i = 0; i < face->exprMaskNum; ++i)
    if (!readValues(f, face->numExpr, face->exprMask[i], "expression mask")) return false;
  return true;
}

// Everything after the header; the mesh block's offset in `meshBlock` (0 without one).
bool readBody(FaceReader& f, MpFace* face, size_t& meshBlock) {
  f.section(4);
  if (!f.unitI32(face->mode, "mode")) return false;
  if (face->version > 23) {
    f.section(5);
    if (!f.unitI32(face->simpleEye, "simple eye flag")) return false;
  }
  f.section(6);
  // The order is that of the file, and also that of need: the rectangles use partCount from the
  // parts, and the presets use numExpr.
  if (!readChara(f, face) || !readExpressions(f, face) || !readParts(f, face) || !readTexRects(f, face) ||
      !readSettingsAndTables(f, face) || !readPresets(f, face))
    return false;
  if (face->version >= 23) {
    f.section(21);
    if (!f.unitI32(face->texWidth, "texture size") || !f.unitI32(face->texHeight, "texture size")) return false;
    if (face->texWidth < 0 || face->texHeight < 0)
      return f.refuse("texture size %d x %d below 0", face->texWidth, face->texHeight);
  }
  if (!readGrids(f, face)) return false;
  if (!readMasks(f, face)) return false;
  meshBlock = 0;
  if (face->version > 3) {
    f.section(24);
    int32_t flag = 0;
    if (!f.unitI32(flag, "mesh flag")) return false;
    // The block starts right after the flag's unit. The offset cannot be 0, as the header precedes
    // it, so 0 is free to mean that there is no block.
    if (flag == 1) meshBlock = f.tell();
  }
  return true;
}

void applyDepthScale(MpFace* face) {
  // Without a range in the file the depth follows the distance between the eye centres: 0.38 /
  // 0.19 * 0.7 gives 1.4, and the range is -1.4 to 1.4. Before version 39 the eye depth is half
  // the maximum, 0.7 here.
  float x = (face->chara.rEyeCenter[0] - face->chara.lEyeCenter[0]) / 0.19f * 0.7f;
  float low = -x;
  if (face->depthOn != 0) {
    x = face->fileDepthMax;
    low = face->fileDepthMin;
  }
  face->depthMax = x;
  face->depthMin = low;
  if (face->version < 39) face->eyeDepth = x / 2.0f;
  else face->eyeDepth = face->fileEyeDepth;
  if (face->version < 38) face->mouthDepth = face->fileDepthMax;
}

// The sizes come from the file's memory figures and have been checked against the limits in
// mpCreateFace. A size of 0 leaves its pointer null without being an error.
bool allocScratch(MpFace* face) {
  if (face->memInfoOn == 0) return true;
  if (face->scratchUvSize > 0) {
    face->scratchUv = mpAllocZero(face->scratchUvSize, 1);
    face->scratchUv2 = mpAllocZero(face->scratchUvSize, 1);
    if (face->scratchUv == nullptr || face->scratchUv2 == nullptr) return false;
  }
  if (face->scratchColorSize > 0) {
    face->scratchColor = mpAllocZero(face->scratchColorSize, 1);
    if (face->scratchColor == nullptr) return false;
  }
  return true;
}

}  // namespace mp_face_file

using namespace mp_face_file;

// Checks the header, reports the memory figure, reads the body into a zeroed face and then builds
// what the file does not hold: the default grid, the depth scale and the work buffers. The mesh
// block comes last because it fills those buffers. After a failure the face is released and null
// is returned.
MpFace* mpCreateFace(const void* image, uint32_t size) {
  mpClearErrorReason();
  if (image == nullptr) {
    mpSetError(MP_ERR_ARGUMENT);
    return nullptr;
  }
  if (mpColumnPositions() == nullptr) {
    // Faces without grids of their own need the runtime's grid: the runtime must be open.
    mpSetError(MP_ERR_ARGUMENT);
    return nullptr;
  }
  FaceReader f(static_cast<const uint8_t*>(image), size);
  f.section(1);
  uint32_t magic = 0;
  if (!f.need(kUnit, "magic")) return nullptr;
  f.raw().u32At(0, magic);
  // The magic is tried in the reader's first byte order and then as big-endian. The order found
  // here applies to the views taken from this reader too.
  if (magic == kMpFaceMagic) {
    f.raw().setEndian(qv::Endian::Little);
  } else if (qv::loadU32(static_cast<const uint8_t*>(image), qv::Endian::Big) == kMpFaceMagic) {
    f.raw().setEndian(qv::Endian::Big);
  } else {
    f.refuse("magic %08X is not a face file's", magic);
    return nullptr;
  }
  f.raw().skip(kUnit);
  f.section(2);
  int32_t version = 0;
  if (!f.unitI32(version, "version")) return nullptr;
  if (version < 0 || version > kMpFaceVersionMax) {
    f.refuse("version %d outside 0..%d", version, kMpFaceVersionMax);
    return nullptr;
  }
  int32_t memory[4] = {};
  int32_t reported = 0;
  if (version > 24) {
    f.section(3);
    for (int32_t& m : memory)
      if (!f.unitI32(m, "memory figures")) return nullptr;
    if (memory[0] < 0 || memory[1] < 0) {
      f.refuse("memory figures %d, %d below 0", memory[0], memory[1]);
      return nullptr;
    }
    if (memory[2] < 0 || memory[2] > kMaxScratchUv || memory[3] < 0 || memory[3] > kMaxScratchColor) {
      f.refuse("scratch sizes %d, %d outside 0..%d, 0..%d", memory[2], memory[3], kMaxScratchUv, kMaxScratchColor);
      return nullptr;
    }
    // Computed in 64 bits because the sum may pass the 32-bit range. A base 200 below
    // kMpFaceMemBase turns a figure of 1000 into 1200.
    int64_t figure = memory[0];
    if (memory[0] != 0 && memory[1] != 0 && memory[1] < kMpFaceMemBase) figure += kMpFaceMemBase - memory[1];
    if (figure > INT32_MAX) {
      f.refuse("memory figure %lld above %d", static_cast<long long>(figure), INT32_MAX);
      return nullptr;
    }
    reported = static_cast<int32_t>(figure);
    // Once this has succeeded, each failure further down has to report the same amount as a
    // negative number, or the total would stay too high.
    if (mpReportMemory(reported) == -1) {
      mpSetError(MP_ERR_MEMORY);
      return nullptr;
    }
  }
  auto* face = static_cast<MpFace*>(mpAllocZero(1, sizeof(MpFace)));
  if (face == nullptr) {
    if (version > 24) mpReportMemory(-reported);
    mpSetError(MP_ERR_MEMORY);
    return nullptr;
  }
  face->version = version;
  face->bigEndian = f.bigEndian() ? 1 : 0;
  if (version > 24) {
    face->memInfoOn = 1;
    face->memSize = reported;
    face->memBase = memory[1];
    face->scratchUvSize = memory[2];
    face->scratchColorSize = memory[3];
  }
  // The first fade value of each key starts at 1, as the zeroed face would otherwise begin with 0.
  for (int32_t k = 0; k < kMpPartKeys; ++k) {
    face->fadeIn[k][0] = face->fadeOut[k][0] = 1.0f;
  }
  size_t meshBlock = 0;
  bool ok = readBody(f, face, meshBlock);
  // Has to come before the buffers are allocated, because their sizes are read from grid 0 even
  // when the file has no grids.
  if (ok && face->gridNum == 0) ok = mpBuildDefaultGrid(face);
  if (ok) {
    applyDepthScale(face);
    ok = mpAllocFaceBuffers(face);
    if (ok && !allocScratch(face)) {
      mpSetError(MP_ERR_MEMORY);
      ok = false;
    }
  }
  if (ok && meshBlock != 0) {
    const auto* base = static_cast<const uint8_t*>(image);
    ok = mpReadMeshBlock(face, base + meshBlock, size - meshBlock, face->bigEndian != 0);
    // Points into the caller's image and is no copy, so it is valid only as long as that image. It
    // is set after the block has been read; mpLoadFaceAnimConfig returns -1 for a face that has
    // it.
    if (ok) face->meshBlock = base + meshBlock;
  }
  if (!ok) {
    // memSize is the amount reported above, so this takes back exactly that. It must happen before
    // the face is released.
    if (face->memInfoOn != 0) mpReportMemory(-face->memSize);
    mpFreeFaceData(face);
    return nullptr;
  }
  return face;
}

// Brings both block lengths to the same 22 words. `words` must hold 21 entries for the short block
// and 22 otherwise.
MpSettings mpSettingsFromWords(const uint32_t* words, bool short84) {
  uint32_t w[kMpSettingsCount] = {};
  if (short84) {
    // The 84-byte block has no word of its own for the breath switch: it follows the idle switch.
    for (int32_t i = 0; i < 19; ++i) w[i] = words[i];
    w[19] = w[18];
    // The last two words move up by one place to make room for the copied switch: 19 goes to 20
    // and 20 to 21.
    w[20] = words[19];
    w[21] = words[20];
  } else {
    for (int32_t i = 0; i < kMpSettingsCount; ++i) w[i] = words[i];
  }
  return settingsOf(w);
}

void mpDefaultSettings(MpSettings* settings) {
  if (settings != nullptr) setDefaultSettings(*settings);
}
