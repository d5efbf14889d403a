#pragma once
// A character's face built from flat textured parts and painted into two 1024 by 1024 render
// surfaces: "FaceAnimeSurface", which a model samples in place of one of its textures, and
// "FaceAnimeSurfaceBlow", which holds the faint eye shading and the outlines of the offsettable parts.
// Eight part slots with fixed roles (0 base, 1 and 2 pupils, 3 and 4 eyes, 5 and 6 offsettable parts,
// 7 mouth) and four overlay slots take the parts and overlays of the current pattern (an expression).
//
// Use: faceAnimeCreate with the loaded file, store the textures the file names (faceAnimeSetTexture),
// bind a pattern (faceAnimeSetPattern, after faceAnimeResetPattern when the number is unchanged), then
// every frame faceAnimeUpdate with the measured frame rate and faceAnimeDraw before the model that
// samples the surfaces; faceAnimeRelease at the end. The textures stay the caller's.
//
// Every operation takes the face first and fails (false, 0 or null) for a null face. Slot indices run
// 0 to 7, overlay-slot indices 0 to 3; any other index fails. Main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "anim2d/face/FaceAnimeData.h"
#include "graphics/prim/Prim.h"

struct PruvTask;
struct TextureRecord;

constexpr int32_t kFaceAnimeSurfaceSize = 1024;
constexpr float kFaceAnimeUnitPixels = 4.0f;  // surface pixels per face unit
constexpr int32_t kFaceAnimeSkipCellMax = 8;
constexpr int32_t kFaceAnimeLipRest = 5;
constexpr int32_t kFaceAnimeLipHighLevel = 300;  // levels above this take the second mouth set

struct FaceAnimeSlot {
  FaceAnimePart* part = nullptr;  // null: skipped by update and draw
  float shiftX = 0, shiftY = 0;   // added to the part's centre, face units
  float inputX = 0, inputY = 0;   // the caller's offset request (a look direction for the pupils)
  float r = 1, g = 1, b = 1, a = 1;
  TextureRecord* texture = nullptr;
  int32_t doubleBlinkHold = 0;  // blink cycles to end before another double blink
  int32_t step = -1;            // row step of an animated part; the blink phase 0..3 of the eyes
  float timer = -1.0f;          // frames left in the step
  uint8_t callerControl = 0;    // the caller sets offsets and step
  int32_t cell = 0;
  PrimVertex quad[4] = {};
  uint8_t dirty = 1;
};

struct FaceAnimeOverlaySlot {
  FaceAnimeOverlay* overlay = nullptr;
  float alpha = 0;  // fade-in progress, the vertex alpha
  TextureRecord* texture = nullptr;
  float shiftX = 0, shiftY = 0;  // the followed slot's shift
  int32_t cellCounter = 0;
  float timer = 0;
  int32_t finishedPasses = 0;  // 1 once a non-looping overlay reached its last cell
  int32_t cell = 0;
  PrimVertex quad[4] = {};
  uint8_t dirty = 0;
  uint8_t enabled = 0;
};

struct FaceAnime {
  TextureRecord* surface = nullptr;
  TextureRecord* blowSurface = nullptr;
  FaceAnimeSlot slots[kFaceAnimeSlotCount];
  FaceAnimeOverlaySlot overlaySlots[kFaceAnimeOverlaySlotCount];
  const FaceAnimePattern* pattern = nullptr;  // in the pattern table, or the caller's
  int32_t patternIndex = -1;                  // -1 until faceAnimeSetPattern selects one
  bool hasTables = false;                     // made from a file (not empty)
  FaceAnimeTables tables;
  std::vector<TextureRecord*> textures;  // one per texture name; the caller's records
  int32_t lipShape = kFaceAnimeLipRest;
  int32_t lipLevel = 0;
  uint8_t freeze = 0;
  uint8_t changed = 0;  // a quad was rebuilt or a pattern bound since the last draw
  int32_t skipCells[kFaceAnimeSkipCellMax] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int32_t skipCellCount = 0;
};

// Life ---------------------------------------------------------------------------------------------------
// A face from a whole file of `size` bytes; null data makes a face without tables. Null (with the
// reason logged) for a file the reader refuses. The surfaces are made through the draw host
// (FaceAnimeHost.h); one that cannot be made stays null and the face is not drawn. Pattern 0 is
// bound (slots whose indices lie outside their tables stay empty) and one update at 60 frames per
// second builds the quads.
FaceAnime* faceAnimeCreate(const void* data, size_t size);
// Releases the surfaces, the tables and the face; the caller's textures are not touched.
bool faceAnimeRelease(FaceAnime* face);
size_t faceAnimeGetObjectSize();

// Patterns -----------------------------------------------------------------------------------------------
// Binds pattern n: 1 when every slot and enabled overlay slot bound, 0 for a number outside the table or
// when any index or texture index lies outside its table (those slots keep what they had). The current
// pattern again returns 1 and changes nothing.
uint8_t faceAnimeSetPattern(FaceAnime* face, int32_t n);
// Makes the next faceAnimeSetPattern bind even for the current number (after new textures were stored).
bool faceAnimeResetPattern(FaceAnime* face);
int32_t faceAnimeGetPatternCount(const FaceAnime* face);
// Replaces the current pattern record (non-null) without binding it.
bool faceAnimeSetCurrentPattern(FaceAnime* face, const FaceAnimePattern* pattern);

// Textures -----------------------------------------------------------------------------------------------
int32_t faceAnimeGetTextureCount(const FaceAnime* face);
const char* faceAnimeGetTextureName(const FaceAnime* face, int32_t i);
// Stores a non-null texture for name i (below 16 and below the texture count); slots take it at the
// next pattern binding.
bool faceAnimeSetTexture(FaceAnime* face, int32_t i, TextureRecord* texture);
// Binds a texture to slot i once it has loaded (its name is filled in); false while it has none.
bool faceAnimeBindSlotTexture(FaceAnime* face, int32_t i, TextureRecord* texture);
// Resizes the texture names and handles together (new names empty, new handles null); 0 to 4096.
bool faceAnimeSetTextureCount(FaceAnime* face, int32_t count);

// Slot control -------------------------------------------------------------------------------------------
// Changing the flag resets the slot's step (slot 7: 5), timer and offset input.
bool faceAnimeSetPartControl(FaceAnime* face, int32_t i, bool on);
uint8_t faceAnimeGetPartControl(const FaceAnime* face, int32_t i);
// Stored only while the slot is under caller control; true for any valid index.
bool faceAnimeSetPartStep(FaceAnime* face, int32_t i, int32_t step);
bool faceAnimeSetPartOffset(FaceAnime* face, int32_t i, float x, float y);
// The look direction of both pupils, whatever their control flag.
bool faceAnimeSetEyeOffset(FaceAnime* face, float x, float y);

// Lip sync: shape 0..4 a mouth shape, 5 (or anything outside 0..4) rest; the level picks the mouth set.
bool faceAnimeSetLipShape(FaceAnime* face, int32_t shape);
bool faceAnimeSetLipValue(FaceAnime* face, int32_t level);
// Feeds both from a lip-sync play task (MmClip.h), or rest and level 0 once it is gone or done.
bool faceAnimeFollowLip(FaceAnime* face, PruvTask* clipTask);

// Other state --------------------------------------------------------------------------------------------
bool faceAnimeSetFreeze(FaceAnime* face, bool on);
uint8_t faceAnimeGetFreeze(const FaceAnime* face);
TextureRecord* faceAnimeGetSurface(const FaceAnime* face);
TextureRecord* faceAnimeGetBlowSurface(const FaceAnime* face);
// Cells of slots 5 and 6 that the second surface leaves out.
bool faceAnimeClearSkipCells(FaceAnime* face);
bool faceAnimeAddSkipCell(FaceAnime* face, int32_t cell);  // false when 8 are stored

// Editing (nothing is marked dirty unless said; faceAnimeInvalidateParts forces a rebuild) ------------------
// These edit the part bound to slot i; false when the slot has none.
bool faceAnimeSetPartRect(FaceAnime* face, int32_t i, float x, float y, float width, float height);
bool faceAnimeSetPartFactors(FaceAnime* face, int32_t i, float negX, float posX, float negY,
                             float posY);  // each when >= 0
bool faceAnimeSetPartAngle(FaceAnime* face, int32_t i, float degrees);
bool faceAnimeSetPartTexIndex(FaceAnime* face, int32_t i, int32_t index);
int32_t faceAnimeGetPartTexIndex(const FaceAnime* face, int32_t i);
// Columns or rows that are not positive keep the current ones; a negative base cell keeps the current one.
bool faceAnimeSetPartGrid(FaceAnime* face, int32_t i, int32_t columns, int32_t rows, int32_t baseCell);
uint32_t faceAnimeGetPartColumns(const FaceAnime* face, int32_t i);  // 1 when unbound
int32_t faceAnimeGetPartRows(const FaceAnime* face, int32_t i);      // 1 when unbound
int32_t faceAnimeGetPartBaseCell(const FaceAnime* face, int32_t i);  // 0 when unbound
bool faceAnimeSetPartAnimated(FaceAnime* face, int32_t i, bool on);
uint8_t faceAnimeGetPartAnimated(const FaceAnime* face, int32_t i);

enum class FacePartValue : int32_t {
  CenterX,
  CenterY,
  Width,
  Height,
  ShiftedX,  // centre plus the slot's shift
  ShiftedY,
  FactorNegX,
  FactorPosX,
  FactorNegY,
  FactorPosY,
  Angle,
};
// 0 for a bad index or an unbound slot.
float faceAnimeGetPartValue(const FaceAnime* face, int32_t i, FacePartValue value);
// Outputs may be null.
bool faceAnimeGetPartColor(const FaceAnime* face, int32_t i, float* r, float* g, float* b);
// Alpha unchanged; marks the slot dirty.
bool faceAnimeSetPartColor(FaceAnime* face, int32_t i, float r, float g, float b);

// Binds a caller-owned part record (non-null) or overlay record (null allowed) that outlives the face.
bool faceAnimeSetSlotPart(FaceAnime* face, FaceAnimePart* part, int32_t i);
bool faceAnimeSetOverlayRecord(FaceAnime* face, FaceAnimeOverlay* overlay, int32_t j);
bool faceAnimeSetOverlayTexture(FaceAnime* face, int32_t j, TextureRecord* texture);  // non-null
bool faceAnimeSetOverlayEnable(FaceAnime* face, int32_t j, bool on);
int32_t faceAnimeGetOverlayCell(const FaceAnime* face, int32_t j);
bool faceAnimeRestartOverlay(FaceAnime* face, int32_t j);
bool faceAnimeInvalidateParts(FaceAnime* face);
bool faceAnimeInvalidateOverlays(FaceAnime* face);

// The tables (the pattern and overlay tables are null until a file gave a part table).
int32_t faceAnimeGetPartCount(const FaceAnime* face);
FaceAnimePart* faceAnimeGetPartTable(FaceAnime* face);
int32_t faceAnimeGetOverlayCount(const FaceAnime* face);
FaceAnimeOverlay* faceAnimeGetOverlayTable(FaceAnime* face);
FaceAnimePattern* faceAnimeGetPatternTable(FaceAnime* face);

// Records, for tools that build faces in memory ------------------------------------------------------------
void faceAnimePartSetRect(FaceAnimePart* part, float x, float y, float width, float height);        // size when >= 0
void faceAnimePartSetGrid(FaceAnimePart* part, int32_t columns, int32_t rows);                      // below 2: 1
void faceAnimePartSetFactors(FaceAnimePart* part, float negX, float posX, float negY, float posY);  // each when >= 0
// Kinds 0 to 7 fill the record with the layout of that role (texture 0); other kinds leave it.
void faceAnimePartPreset(FaceAnimePart* part, int32_t kind);
void faceAnimeOverlaySetRect(FaceAnimeOverlay* overlay, float x, float y, float width, float height);
// Slots 0 to 3: a 64-unit single-cell overlay of that slot, 30 frames a cell.
void faceAnimeOverlayPreset(FaceAnimeOverlay* overlay, int32_t slot);

// Update and drawing ----------------------------------------------------------------------------------------
// Advances blinks, offsets, mouth and overlays by 60 / rate frames (none for a rate that is not positive)
// and rebuilds the quads that changed; nothing while frozen.
bool faceAnimeUpdate(FaceAnime* face, float frameRate);
// Repaints both surfaces when something changed since the last draw; leaves the batcher in its screen
// state (colour-write mask 0, program set 0, the screen viewport and y-down projection).
bool faceAnimeDraw(FaceAnime* face);
