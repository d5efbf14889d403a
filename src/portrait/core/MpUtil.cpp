/*
 * Converts the byte order of face and motion records in place, holds one shared model matrix,
 * samples a closed contour for the places where it crosses two heights, and reads depth bytes from
 * a face's map. The swap routines build on one another, from single words up to whole records.
 * Where a record carries its own counts, these are converted first and then steer the rest, so a
 * record must go through exactly once; a second pass would read counts in the wrong order. The
 * matrix calls work on static state: set or pre-rotate the model, then read it or hand it to the
 * host.
 */
#include "portrait/core/MpUtil.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "portrait/core/MpCore.h"
#include "portrait/face/MpFace.h"
#include "portrait/host/MpHost.h"

namespace mp_util {

constexpr float kRotationPi = 3.1415927f;
constexpr int32_t kContourMax = 32;
constexpr int32_t kSwapSegmentWords = 65;

uint8_t* bytes(void* p) { return static_cast<uint8_t*>(p); }

// Copying through memcpy lets the word sit at an unaligned address.
uint32_t loadWord(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

struct MatrixState {
  float model[16];
  float saved[16];
  float scratch[16];
  MatrixState() {
    mpHostMatrixIdentity(model);
    mpHostMatrixIdentity(saved);
    mpHostMatrixIdentity(scratch);
  }
};

// Built on first use, so the host's identity routine runs at the first matrix call and not at
// program start.
MatrixState& matrices() {
  static MatrixState state;
  return state;
}

// Words [first, first + count) of a record of `size` bytes; false when they run past it.
bool swapWords(void* record, size_t size, size_t first, uint64_t count) {
  // Subtracting from the size instead of adding to first keeps a huge count from wrapping round
  // and passing the test.
  if (first > size / 4 || count > size / 4 - first) return false;
  mpSwap32Array(bytes(record) + first * 4, static_cast<int32_t>(count));
  return true;
}

bool swapHalves(void* record, size_t size, size_t firstByte, uint64_t count) {
  if (firstByte > size || count > (size - firstByte) / 2) return false;
  mpSwap16Array(bytes(record) + firstByte, static_cast<int32_t>(count));
  return true;
}

int32_t wordAt(const void* record, size_t index) { return static_cast<int32_t>(loadWord(bytes(const_cast<void*>(record)) + index * 4)); }

// Walks the outline once from point 0 as a four-step machine, each step waiting for the next
// crossing in a fixed order. True means only that the contour was usable: a caller that must know
// which crossings were found has to preset the outputs.
bool crossings(const void* contour, float yLow, float yHigh, float* xA, float* xB, float* xC, float* xD) {
  if (contour == nullptr) return false;
  const int32_t n = static_cast<int32_t>(loadWord(contour));
  // The bound also protects the fixed array p below, which has room for 32 points.
  if (n < 1 || n > kContourMax) {
    mpSetError(MP_ERR_ARGUMENT);
    return false;
  }
  float p[kContourMax][2];
  std::memcpy(p, static_cast<const uint8_t*>(contour) + 4, static_cast<size_t>(n) * 8);
  int32_t step = 0;
  for (int32_t i = 0; i < n && step < 4; ++i) {
    // The segment runs from b to c, with a and d as outer neighbours. Indexes wrap, so the last
    // segment returns to point 0; adding n keeps i - 1 from going negative.
    const float* a = p[(i - 1 + n) % n];
    const float* b = p[i];
    const float* c = p[(i + 1) % n];
    const float* d = p[(i + 2) % n];
    // s stops at 0.99 because s = 1 is the first sample of the next segment.
    for (int32_t j = 0; j < 100 && step < 4; ++j) {
      const float s = static_cast<float>(j) / 100.0f;
      const float s2 = s * s, s3 = s2 * s;
      // Hermite weights, with half the distance between a point's neighbours as its tangent. At s
      // = 0.5 they are 0.5, 0.5, 0.125 and -0.125, which gives 0.5625 * (b + c) - 0.0625 * (a +
      // d).
      const float h00 = 2 * s3 - 3 * s2 + 1, h01 = -2 * s3 + 3 * s2, h10 = s3 - 2 * s2 + s, h11 = s3 - s2;
      float at[2];
      for (int k = 0; k < 2; ++k)
        at[k] = h00 * b[k] + h01 * c[k] + h10 * (c[k] - a[k]) / 2.0f + h11 * (d[k] - b[k]) / 2.0f;
      const float x = at[0], y = at[1];
      // One sample advances at most one step, so a drop below both heights at once sets xD here
      // and xB on the following sample.
      if (step == 0 && y < yHigh) {
        if (xD != nullptr) *xD = x;
        step = 1;
      } else if (step == 1 && y < yLow) {
        if (xB != nullptr) *xB = x;
        step = 2;
      } else if (step == 2 && y > yLow) {
        if (xA != nullptr) *xA = x;
        step = 3;
      } else if (step == 3 && y > yHigh) {
        if (xC != nullptr) *xC = x;
        step = 4;
      }
    }
  }
  return true;
}

}  // namespace mp_util

using namespace mp_util;

void mpSwap32(void* word) {
  uint8_t* b = bytes(word);
  std::swap(b[0], b[3]);
  std::swap(b[1], b[2]);
}

void mpSwap16(void* half) {
  uint8_t* b = bytes(half);
  std::swap(b[0], b[1]);
}

void mpSwap32Array(void* words, int32_t n) {
  for (int32_t i = 0; i < n; ++i) mpSwap32(bytes(words) + 4 * i);
}

void mpSwap32Array2(void* words, int32_t n) { mpSwap32Array(words, n); }

void mpSwap16Array(void* halves, int32_t n) {
  for (int32_t i = 0; i < n; ++i) mpSwap16(bytes(halves) + 2 * i);
}

void mpSwapPairArray(void* pairs, int32_t n) { mpSwap32Array(pairs, 2 * n); }

bool mpSwapContour(void* segment) {
  mpSwap32(segment);
  // The count can be read only after the swap above has put it in the machine's byte order.
  const int32_t n = static_cast<int32_t>(loadWord(segment));
  if (n < 0 || n > kContourMax) {
    mpSetError(MP_ERR_DATA);
    return false;
  }
  // Points fill words 1 to 2n. With 24 points they end at word 48 and all 11 eye values are still
  // to do; with 26 they reach word 52, so the loop below converts just 53 to 59. Swapping a word
  // twice would undo it.
  mpSwapPairArray(bytes(segment) + 4, n);
  // The eye values from word 49 on, except words the contour already covered.
  for (int32_t w = kMpFineFirstValueWord; w < kMpFineFirstValueWord + kMpFineValueWords; ++w)
    if (w > 2 * n) mpSwap32(bytes(segment) + 4 * w);
  return true;
}

void mpSwapSegment65(void* segment) { mpSwap32Array(segment, kSwapSegmentWords); }

bool mpSwapCharaBlock(void* chara) {
  uint8_t* c = bytes(chara);
  constexpr size_t kSegmentBytes = 4 * kSwapSegmentWords;
  // The tail follows 20 segments of 260 bytes, at byte 5200.
  mpSwap32Array(c + kMpCharaSegments * kSegmentBytes, 16);
  // Both eyes are converted before the results are combined, so a bad count in one does not leave
  // the other or the plain segments unconverted.
  const bool right = mpSwapContour(c + kMpSegRightEyeFine * kSegmentBytes);
  const bool left = mpSwapContour(c + kMpSegLeftEyeFine * kSegmentBytes);
  for (int32_t s = 0; s < 18; ++s) mpSwapSegment65(c + static_cast<size_t>(s) * kSegmentBytes);
  return right && left;
}

void mpSwapExprRecords(void* rect, void* expressions, int32_t n) {
  mpSwap32Array(rect, 8);
  mpSwap32Array(expressions, 130 * n);
}

void mpSwapExprEffects(void* effects, int32_t n) { mpSwap32Array(effects, n * kMpEffectsPerExpr * 14); }
void mpSwapWords20(void* record) { mpSwap32Array(bytes(record) + 4, 20); }
void mpSwapWords22(void* words) { mpSwap32Array(words, 22); }
void mpSwapQuads6(void* words) { mpSwap32Array(words, 24); }

// Bytes 2 and 3 lie between the 16-bit value and the words and stay as they are.
void mpSwapHalfAndQuads(void* record) {
  mpSwap16(record);
  mpSwap32Array(bytes(record) + 4, 12);
}

// Each part is checked just before it is converted, so a false answer can leave the earlier parts
// already swapped.
bool mpSwapTrackRecord(void* record, size_t size) {
  if (!swapWords(record, size, 0, 4)) return false;
  const int32_t pairs = wordAt(record, 0), halvesA = wordAt(record, 1), halvesB = wordAt(record, 2),
                extra = wordAt(record, 3);
  if (pairs < 0 || halvesA < 0 || halvesB < 0 || extra < 0) return false;
  size_t at = 16;
  if (!swapWords(record, size, at / 4, 2ull * static_cast<uint64_t>(pairs))) return false;
  at += 8ull * static_cast<uint64_t>(pairs);
  if (!swapHalves(record, size, at, static_cast<uint64_t>(halvesA) + static_cast<uint64_t>(halvesB))) return false;
  // Rounds the 16-bit data up to a whole word. With 2 pairs and 3 + 2 halves, the halves start at
  // byte 32 and take 10 bytes, rounded to 12, so the extra arrays start at byte 44.
  at += (2ull * (static_cast<uint64_t>(halvesA) + static_cast<uint64_t>(halvesB)) + 3) / 4 * 4;
  // Testing for zero first accepts a record that ends right after an odd number of halves, without
  // padding.
  return extra == 0 || swapWords(record, size, at / 4, 4ull * static_cast<uint64_t>(extra));
}

bool mpSwapKeyRecord(void* record, size_t size) {
  if (!swapWords(record, size, 0, 2)) return false;
  const int32_t halvesA = wordAt(record, 0), halvesB = wordAt(record, 1);
  if (halvesA < 0 || halvesB < 0) return false;
  size_t at = 8;
  if (!swapHalves(record, size, at, static_cast<uint64_t>(halvesA) + static_cast<uint64_t>(halvesB))) return false;
  at += (2ull * (static_cast<uint64_t>(halvesA) + static_cast<uint64_t>(halvesB)) + 3) / 4 * 4;
  if (!swapWords(record, size, at / 4, 4)) return false;
  // The fourth of the words just converted is the count. With 1 + 2 halves, the 6 bytes from byte
  // 8 round up to 8, the four words start at byte 16 and the count is at byte 28.
  const int32_t count = wordAt(record, at / 4 + 3);
  if (count < 0) return false;
  at += 16;
  return count < 1 || swapWords(record, size, at / 4, 5ull * static_cast<uint64_t>(count));
}

void mpSwapSegmentBuffer(void* buffer, int32_t vertices) { mpSwap32Array(buffer, 3 * vertices); }
void mpSwapSegments3(void* segments) { mpSwap32Array(segments, 3 * kSwapSegmentWords); }

// There is a single saved copy, not a stack: a second save replaces the first. Restoring before
// any save gives the identity.
void mpMatrixSave() { std::memcpy(matrices().saved, matrices().model, 64); }
void mpMatrixRestore() { std::memcpy(matrices().model, matrices().saved, 64); }
void mpMatrixToHost() { mpHostSetMatrix(mpHost(), matrices().model); }
void mpMatrixGet(float out[16]) { std::memcpy(out, matrices().model, 64); }
void mpMatrixGet2(float out[16]) { mpMatrixGet(out); }

// Angles are in degrees. A row vector is turned about x first, then y, then z; with az = 90, (1,
// 0, 0) turns to (0, -1, 0).
void mpMatrixPivotRotation(float px, float py, float pz, float ax, float ay, float az, float tx, float ty, float tz,
                           float out[16]) {
  const float rx = ax * kRotationPi / 180.0f, ry = ay * kRotationPi / 180.0f, rz = az * kRotationPi / 180.0f;
  const float sx = ax != 0.0f ? std::sin(rx) : 0.0f;
  const float sy = ay != 0.0f ? std::sin(ry) : 0.0f;
  const float sz = az != 0.0f ? std::sin(rz) : 0.0f;
  const float cx = std::cos(rx), cy = std::cos(ry), cz = std::cos(rz);
  float* m = out;
  m[0] = cy * cz;
  m[1] = -sz * cy;
  m[2] = sy;
  m[3] = 0.0f;
  m[4] = cz * sx * sy + sz * cx;
  m[5] = -sz * sx * sy + cz * cx;
  m[6] = -sx * cy;
  m[7] = 0.0f;
  m[8] = -cz * sy * cx + sx * sz;
  m[9] = sz * sy * cx + sx * cz;
  m[10] = cy * cx;
  m[11] = 0.0f;
  // The last row is p + t minus the rotated pivot, so p itself lands on p + t whatever the angles
  // are.
  m[12] = px + tx - (px * m[0] + py * m[4] + pz * m[8]);
  m[13] = py + ty - (px * m[1] + py * m[5] + pz * m[9]);
  m[14] = pz + tz - (px * m[2] + py * m[6] + pz * m[10]);
  m[15] = 1.0f;
}

void mpMatrixSetPivotRotation(float px, float py, float pz, float ax, float ay, float az, float tx, float ty,
                              float tz) {
  // Replaces the model matrix and does not build on the previous one. With zero angles and tz = 0
  // the z translation is -9.021417.
  mpMatrixPivotRotation(px, py, pz, ax, ay, az, tx, ty, tz - kMpCameraDistance, matrices().model);
}

void mpMatrixPreRotate(float px, float py, float pz, float ax, float ay, float az, float tx, float ty, float tz) {
  MatrixState& s = matrices();
  mpMatrixPivotRotation(px, py, pz, ax, ay, az, tx, ty, tz, s.scratch);
  // The new rotation is built in scratch because the old model is still an input here. Standing in
  // front, it acts on row vectors before the old model does.
  mpMatrixMultiply(s.model, s.scratch, s.model);
}

// The operands go to the host in reverse order, which gives b x a.
void mpMatrixMultiply(const float a[16], const float b[16], float out[16]) { mpHostMatrixMultiply(b, a, out); }

bool mpContourCrossings(const void* contour, float yLow, float yHigh, float* xA, float* xB, float* xC, float* xD) {
  return crossings(contour, yLow, yHigh, xA, xB, xC, xD);
}

bool mpContourCrossings2(const void* contour, float yLow, float yHigh, float* xA, float* xB, float* xC, float* xD) {
  return crossings(contour, yLow, yHigh, xA, xB, xC, xD);
}

int32_t mpMapSize(const MpFace* face) { return face != nullptr ? face->mapWidth : 0; }

uint8_t mpBaseDepthAt(const MpFace* face, int32_t x, int32_t y) {
  if (face == nullptr || face->depthMap[0] == nullptr || face->mapWidth < 1 || face->mapHeight < 1) return 0;
  // Coordinates outside the map take the nearest edge: on a map 4 wide and 2 high, (9, -1) reads
  // (3, 0).
  x = x < 0 ? 0 : x >= face->mapWidth ? face->mapWidth - 1 : x;
  // Limited by the map's own height, so a map that is not square is never read past its end.
  y = y < 0 ? 0 : y >= face->mapHeight ? face->mapHeight - 1 : y;
  return face->depthMap[0][static_cast<size_t>(y) * static_cast<size_t>(face->mapWidth) + static_cast<size_t>(x)];
}
