#pragma once
// Small services the portrait runtime shares: in-place byte-order conversion of face and motion
// records, the model-matrix state with its pivot-rotation builders, and a contour sampler that finds
// where a closed outline of the face crosses two heights.
//
// The byte-order routines work on word-aligned or unaligned bytes alike and are bounded by the size
// the caller gives: a count that would run past it converts nothing and answers false.

#include <cstddef>
#include <cstdint>

struct MpFace;

// The distance of the face plane in front of the orthographic camera.
constexpr float kMpCameraDistance = 9.021417f;

void mpSwap32(void* word);
void mpSwap16(void* half);
void mpSwap32Array(void* words, int32_t n);
void mpSwap32Array2(void* words, int32_t n);
void mpSwap16Array(void* halves, int32_t n);
void mpSwapPairArray(void* pairs, int32_t n);
// The count word (then read as converted; above 32 converts nothing more and answers false), its
// points, and the 11 words from word 49 of the 65-word segment; each word once.
bool mpSwapContour(void* segment);
void mpSwapSegment65(void* segment);
// The 5,264-byte character block: the 16 tail words, the two eye-fine contours, the 18 segments.
bool mpSwapCharaBlock(void* chara);
// The 8 words of the animation rectangle, then n expressions of 130 words.
void mpSwapExprRecords(void* rect, void* expressions, int32_t n);
void mpSwapExprEffects(void* effects, int32_t n);
void mpSwapWords20(void* record);
void mpSwapWords22(void* words);
void mpSwapQuads6(void* words);
void mpSwapHalfAndQuads(void* record);
// A motion track record of `size` bytes: header, pair array, two 16-bit arrays and, with a non-zero
// count, four 32-bit arrays (layout below). False when the counts run past the size.
//   0 count of pairs, 4 count of halves A, 8 count of halves B, 12 extra count, then the arrays.
bool mpSwapTrackRecord(void* record, size_t size);
// A key record of `size` bytes: 0 count of halves A, 4 count of halves B, the two 16-bit arrays, four
// words, then (count of the fourth word at least 1) five 32-bit arrays of that count.
bool mpSwapKeyRecord(void* record, size_t size);
// Per-segment buffers and three-segment blocks (not called by the runtime).
void mpSwapSegmentBuffer(void* buffer, int32_t vertices);
void mpSwapSegments3(void* segments);

// Model matrix (row-major, row vectors, translation in the last row).
void mpMatrixSave();
void mpMatrixRestore();
// Hands the model matrix to the host layer.
void mpMatrixToHost();
void mpMatrixGet(float out[16]);
void mpMatrixGet2(float out[16]);
// The model matrix = rotation by (ax, ay, az) degrees about the pivot p, then a move by
// (tx, ty, tz - the camera distance).
void mpMatrixSetPivotRotation(float px, float py, float pz, float ax, float ay, float az, float tx, float ty,
                              float tz);
// The same with the move (tx, ty, tz), multiplied in front of the model matrix.
void mpMatrixPreRotate(float px, float py, float pz, float ax, float ay, float az, float tx, float ty, float tz);
// out = b x a (out may alias a).
void mpMatrixMultiply(const float a[16], const float b[16], float out[16]);
// The pivot rotation into `out` without touching the state.
void mpMatrixPivotRotation(float px, float py, float pz, float ax, float ay, float az, float tx, float ty, float tz,
                           float out[16]);

// Samples a closed contour (count word, then points) with Catmull-Rom segments and records where it
// passes below yHigh (xD), then below yLow (xB), above yLow (xA) and above yHigh (xC). Outputs not
// reached keep their values. False (error 1) for a count of 0 or above 32.
bool mpContourCrossings(const void* contour, float yLow, float yHigh, float* xA, float* xB, float* xC, float* xD);
bool mpContourCrossings2(const void* contour, float yLow, float yHigh, float* xA, float* xB, float* xC, float* xD);

// The side of the face's square maps and the base depth map's byte at (x, y), limited to the map.
int32_t mpMapSize(const MpFace* face);
uint8_t mpBaseDepthAt(const MpFace* face, int32_t x, int32_t y);
