#pragma once
// Face-animation files: a version word, then four counted tables one after the other without gaps
// (patterns of 96 bytes, parts of 57, texture names of 32, overlays of 55; the part and overlay
// records are unaligned). Rectangles are in face units, four surface pixels each. Files made for the
// big-endian console store everything byte-swapped and their rectangles at twice the size; they are
// recognised by a pattern count that reads above 1000 and read in their own order, halved.
//
// The reader checks the whole file against the size it was given before anything uses it and hands
// out owned copies of the tables; the loaded bytes are never written.

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int32_t kFaceAnimeSlotCount = 8;
constexpr int32_t kFaceAnimeOverlaySlotCount = 4;
constexpr int32_t kFaceAnimeLipShapes = 5;
// Event scenes load sixteen textures for one face, other callers eight.
constexpr int32_t kFaceAnimeMaxTextures = 16;

constexpr uint32_t kFaceAnimePatternBytes = 96;
constexpr uint32_t kFaceAnimePartBytes = 57;
constexpr uint32_t kFaceAnimeNameBytes = 32;
constexpr uint32_t kFaceAnimeOverlayBytes = 55;
constexpr uint32_t kFaceAnimeVersionBits = 0x3FA66666u;  // 1.3 in single precision
// A pattern count above this, read little-endian, marks a big-endian file.
constexpr int32_t kFaceAnimeSwapThreshold = 1000;

struct FaceAnimePattern {
  int32_t parts[kFaceAnimeSlotCount];            // part index of each slot
  int32_t overlays[kFaceAnimeOverlaySlotCount];  // overlay index of each overlay slot; negative: none
  int32_t mouthLow[kFaceAnimeLipShapes];         // mouth cells while the lip level is 300 or less
  int32_t mouthHigh[kFaceAnimeLipShapes];        // and above 300
  float blinkStepTime;                           // frames of each closing, closed and opening step
  float blinkInterval;                           // frames the eyes stay open between blinks
};

// Part kinds: 0 writes colour and alpha; 1 and 2 are clipped to the part of slot 3 or slot 4 and,
// like every non-zero kind, keep the surface's alpha.
struct FaceAnimePart {
  int32_t textureIndex;
  int32_t kind;
  uint32_t columns;  // cell grid over the whole texture, at least 1 each
  int32_t rows;
  int32_t baseCell;
  float centerX, centerY, width, height;                 // face units
  float factorNegX, factorPosX, factorNegY, factorPosY;  // offset input scales by sign
  float angle;                                           // degrees
  uint8_t animated;                                      // the step walks the cell down the grid
};

struct FaceAnimeOverlay {
  int32_t textureIndex;
  int32_t slotIndex;  // drawn after this part slot and may follow its shift; 8 or more: drawn after none
  uint32_t columns;
  int32_t rows;
  int32_t firstCell;
  int32_t lastCell;
  float frameTime;  // frames per cell
  uint8_t loop;
  float x, y, width, height;  // centre offset and size, face units
  float angle;                // degrees
  float fadeInTime;           // frames; 0 opaque at once
  uint8_t followY;
  uint8_t followX;
};

struct FaceAnimeTextureName {
  char text[kFaceAnimeNameBytes];  // always NUL-terminated
};

struct FaceAnimeTables {
  std::vector<FaceAnimePattern> patterns;
  std::vector<FaceAnimePart> parts;
  std::vector<FaceAnimeTextureName> names;
  std::vector<FaceAnimeOverlay> overlays;
  bool bigEndian = false;
};

// Reads and checks a whole file. False, with the reason logged (and in `reason` when given), for a
// file that is cut short, has another version, a negative count, a table that does not fit or a cell
// grid with fewer than one column or row.
bool faceAnimeReadData(const void* data, size_t size, FaceAnimeTables* out, const char** reason = nullptr);

// True when the file's pattern count marks it big-endian (at least 8 bytes needed).
bool faceAnimeIsBigEndian(const void* data, size_t size);
