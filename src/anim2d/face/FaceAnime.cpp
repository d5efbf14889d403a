/*
 * Creates and releases faces, binds their patterns and edits the state that faceAnimeUpdate and
 * faceAnimeDraw work from. A pattern holds indices: each leads to a part or overlay record in the
 * face's tables, and that record's texture index leads to a handle stored by the caller. Slots
 * keep raw pointers to the records, so an edit through a slot changes the table entry itself.
 * Textures have to be stored before a pattern is bound for its slots to pick them up. Binding
 * marks slots dirty, while edits to a part's geometry do not and need faceAnimeInvalidateParts.
 */
#include "anim2d/face/FaceAnime.h"

#include <cstring>
#include <new>

#include "anim2d/face/FaceAnimeHost.h"
#include "base/Log.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/sound/MmClip.h"

namespace {

constexpr const char* kSurfaceName = "FaceAnimeSurface";
constexpr const char* kBlowSurfaceName = "FaceAnimeSurfaceBlow";
constexpr int32_t kTextureCountLimit = 4096;

bool slotIndexOk(int32_t i) { return i >= 0 && i < kFaceAnimeSlotCount; }
bool overlayIndexOk(int32_t j) { return j >= 0 && j < kFaceAnimeOverlaySlotCount; }

// Indices from the file are signed: a negative one is outside every table.
bool below(int32_t index, size_t count) { return index >= 0 && static_cast<size_t>(index) < count; }

// Null stands for a null face, a bad index and an empty slot alike, so the part accessors below
// need to test one pointer only.
FaceAnimePart* boundPart(const FaceAnime* face, int32_t i) {
  return face != nullptr && slotIndexOk(i) ? face->slots[i].part : nullptr;
}

// Gives null both for an index outside the table and for a name whose texture has not been stored
// yet. The face itself must not be null.
TextureRecord* handleAt(const FaceAnime* face, int32_t index) {
  return below(index, face->textures.size()) ? face->textures[static_cast<size_t>(index)] : nullptr;
}

// Assigning fresh slots also drops their record and texture pointers, so this has to run before
// anything is bound.
void initSlots(FaceAnime* face) {
  for (int32_t i = 0; i < kFaceAnimeSlotCount; ++i) {
    FaceAnimeSlot& s = face->slots[i];
    s = FaceAnimeSlot{};
    // The eyes blink from the first update on; the pupils follow the caller's look direction.
    if (i == 3 || i == 4) s.step = 0, s.timer = 0.0f;
    s.callerControl = (i == 1 || i == 2) ? 1 : 0;
  }
  for (FaceAnimeOverlaySlot& o : face->overlaySlots) o = FaceAnimeOverlaySlot{};
}

// Pattern 0 as the file gives it, without the checks of faceAnimeSetPattern: a slot whose index lies
// outside its table stays empty.
void bindFirstPattern(FaceAnime* face) {
  if (face->tables.patterns.empty()) return;
  const FaceAnimePattern& p = face->tables.patterns[0];
  // patternIndex stays -1 here, so a later faceAnimeSetPattern(face, 0) still does a full bind
  // once the textures have been stored.
  face->pattern = &p;
  for (int32_t i = 0; i < kFaceAnimeSlotCount; ++i) {
    FaceAnimeSlot& s = face->slots[i];
    if (!below(p.parts[i], face->tables.parts.size())) continue;
    s.part = &face->tables.parts[static_cast<size_t>(p.parts[i])];
    // The handles are all null while faceAnimeCreate runs this, so the slot gets its part now and
    // its texture from a later bind.
    s.texture = handleAt(face, s.part->textureIndex);
    s.dirty = 1;
  }
  for (int32_t j = 0; j < kFaceAnimeOverlaySlotCount; ++j) {
    FaceAnimeOverlaySlot& o = face->overlaySlots[j];
    if (!below(p.overlays[j], face->tables.overlays.size())) {
      o.enabled = 0;
      continue;
    }
    o.overlay = &face->tables.overlays[static_cast<size_t>(p.overlays[j])];
    o.texture = handleAt(face, o.overlay->textureIndex);
    o.dirty = 1;
    o.enabled = 1;
  }
}

}  // namespace

// The data is read into local tables before the face or its surfaces exist, so a refused file
// leaves nothing to undo. The caller owns the result and ends it with faceAnimeRelease.
FaceAnime* faceAnimeCreate(const void* data, size_t size) {
  FaceAnimeTables tables;
  if (data != nullptr && !faceAnimeReadData(data, size, &tables)) return nullptr;
  auto* face = new (std::nothrow) FaceAnime();
  if (face == nullptr) {
    QV_LOG_ERROR("face animation: no memory for a face");
    return nullptr;
  }
  initSlots(face);
  const FaceAnimeHost& host = faceAnimeHost();
  face->surface = host.createSurface(kSurfaceName, kFaceAnimeSurfaceSize);
  face->blowSurface = host.createSurface(kBlowSurfaceName, kFaceAnimeSurfaceSize);
  // A missing surface does not fail the call: the face still gets its tables, and faceAnimeRelease
  // tests each surface on its own.
  if (face->surface == nullptr || face->blowSurface == nullptr)
    QV_LOG_WARN("face animation: a render surface cannot be made; the face is not drawn");
  // With no data the pattern table is empty, so faceAnimeSetPattern refuses every number; slots
  // can still be filled one by one with faceAnimeSetSlotPart.
  if (data == nullptr) return face;
  // The tables move in before the bind, because the slots and the current pattern will point into
  // the face's own vectors.
  face->tables = std::move(tables);
  face->hasTables = true;
  face->textures.assign(face->tables.names.size(), nullptr);
  bindFirstPattern(face);
  // A rate of 60 advances time by 60 / 60, one frame.
  faceAnimeUpdate(face, 60.0f);
  return face;
}

// The surfaces go back to the host first, since their pointers are read from the face. Pointers
// got earlier from the table getters are dead after this.
bool faceAnimeRelease(FaceAnime* face) {
  if (face == nullptr) return false;
  const FaceAnimeHost& host = faceAnimeHost();
  if (face->surface != nullptr) host.releaseSurface(face->surface);
  if (face->blowSurface != nullptr) host.releaseSurface(face->blowSurface);
  delete face;
  return true;
}

size_t faceAnimeGetObjectSize() { return sizeof(FaceAnime); }

// Works in two passes, parts and then overlays. A bad index sets the result to 0 but the loops go
// on, so the remaining slots still bind. With three patterns in the table, n = 3 or n = -1 returns
// 0 at once and the current pattern stays.
uint8_t faceAnimeSetPattern(FaceAnime* face, int32_t n) {
  if (face == nullptr) return 0;
  FaceAnimeTables& t = face->tables;
  if (!below(n, t.patterns.size())) return 0;
  if (n == face->patternIndex) return 1;
  // The number is stored before any slot binds, so the same number after a partial bind returns 1
  // without another try until faceAnimeResetPattern is called.
  face->patternIndex = n;
  face->pattern = &t.patterns[static_cast<size_t>(n)];
  const FaceAnimePattern& p = *face->pattern;
  const bool tables = face->hasTables;
  uint8_t result = 1;
  for (int32_t i = 0; i < kFaceAnimeSlotCount; ++i) {
    FaceAnimeSlot& s = face->slots[i];
    if (!tables || !below(p.parts[i], t.parts.size())) {
      result = 0;
      continue;
    }
    // Kept for the base cell comparison below, as s.part is overwritten next.
    FaceAnimePart* old = s.part;
    s.part = &t.parts[static_cast<size_t>(p.parts[i])];
    if (!below(s.part->textureIndex, face->textures.size())) {
      result = 0;
      continue;
    }
    // A null or still loading texture is refused by this call; the slot then keeps its earlier
    // texture and the result is not lowered.
    faceAnimeBindSlotTexture(face, i, face->textures[static_cast<size_t>(s.part->textureIndex)]);
    // A part with another base cell starts its blink over; the same one keeps the phase.
    if (old == nullptr || old->baseCell != s.part->baseCell) s.step = 0, s.timer = 0.0f;
    s.dirty = 1;
  }
  for (int32_t j = 0; j < kFaceAnimeOverlaySlotCount; ++j) {
    FaceAnimeOverlaySlot& o = face->overlaySlots[j];
    // The playback state is cleared before the index is looked at, so an overlay fades in from
    // alpha 0 again even when the new pattern names the same record.
    o.alpha = 0;
    o.cellCounter = 0;
    o.timer = 0;
    o.shiftX = o.shiftY = 0;
    o.finishedPasses = 0;
    std::memset(o.quad, 0, sizeof o.quad);
    const int32_t index = p.overlays[j];
    // A negative index means that the pattern has no overlay here and is no error; an index past
    // the end of the table lowers the result instead.
    if (index < 0) {
      o.overlay = nullptr;
      o.texture = nullptr;
      o.dirty = 1;
      o.enabled = 0;
      continue;
    }
    if (!tables || !below(index, t.overlays.size())) {
      result = 0;
      continue;
    }
    o.overlay = &t.overlays[static_cast<size_t>(index)];
    if (!below(o.overlay->textureIndex, face->textures.size())) {
      result = 0;
      continue;
    }
    o.texture = face->textures[static_cast<size_t>(o.overlay->textureIndex)];
    o.dirty = 1;
    o.enabled = 1;
  }
  // Set even when the result is 0, since other slots may have been bound.
  face->changed = 1;
  return result;
}

// No valid number equals -1, so the repeat test in faceAnimeSetPattern cannot match. The slots and
// the current pattern record stay bound meanwhile.
bool faceAnimeResetPattern(FaceAnime* face) {
  if (face == nullptr) return false;
  face->patternIndex = -1;
  return true;
}

int32_t faceAnimeGetPatternCount(const FaceAnime* face) {
  return face != nullptr ? static_cast<int32_t>(face->tables.patterns.size()) : 0;
}

// Stores the pointer only; slots, patternIndex and the changed flag are untouched. The record must
// stay alive for as long as it is current.
bool faceAnimeSetCurrentPattern(FaceAnime* face, const FaceAnimePattern* pattern) {
  if (face == nullptr || pattern == nullptr) return false;
  face->pattern = pattern;
  return true;
}

int32_t faceAnimeGetTextureCount(const FaceAnime* face) {
  return face != nullptr ? static_cast<int32_t>(face->tables.names.size()) : 0;
}

// Do not hold the pointer across faceAnimeSetTextureCount, which may move the names.
const char* faceAnimeGetTextureName(const FaceAnime* face, int32_t i) {
  if (face == nullptr || !below(i, face->tables.names.size())) return nullptr;
  return face->tables.names[static_cast<size_t>(i)].text;
}

// Two limits apply: in a face with 20 names, i = 16 is refused although it has a name. Slots hold
// their own copy of the handle, so they do not see the new one at once.
bool faceAnimeSetTexture(FaceAnime* face, int32_t i, TextureRecord* texture) {
  if (face == nullptr || texture == nullptr || i >= kFaceAnimeMaxTextures || !below(i, face->textures.size()))
    return false;
  face->textures[static_cast<size_t>(i)] = texture;
  return true;
}

// Leaves dirty and changed alone; faceAnimeSetPattern sets both itself after calling this.
bool faceAnimeBindSlotTexture(FaceAnime* face, int32_t i, TextureRecord* texture) {
  if (face == nullptr || !slotIndexOk(i) || texture == nullptr) return false;
  // The name arrives with the pixels: a texture still loading is not bound.
  if (texture->texture.name[0] == '\0') return false;
  face->slots[i].texture = texture;
  return true;
}

// Names and handles must keep the same length, as index i means the same texture in both.
// Shrinking drops handles from the table but not the copies already held by slots.
bool faceAnimeSetTextureCount(FaceAnime* face, int32_t count) {
  if (face == nullptr || count < 0 || count > kTextureCountLimit) return false;
  face->tables.names.resize(static_cast<size_t>(count), FaceAnimeTextureName{});
  face->textures.resize(static_cast<size_t>(count), nullptr);
  return true;
}

bool faceAnimeSetPartControl(FaceAnime* face, int32_t i, bool on) {
  if (face == nullptr || !slotIndexOk(i)) return false;
  FaceAnimeSlot& s = face->slots[i];
  const uint8_t flag = on ? 1 : 0;
  // Repeating the current flag leaves early, so a caller may set it every frame without restarting
  // the step or losing the offset input.
  if (s.callerControl == flag) return true;
  s.callerControl = flag;
  s.step = i == 7 ? kFaceAnimeLipRest : 0;
  s.timer = 0.0f;
  s.inputX = s.inputY = 0.0f;
  return true;
}

uint8_t faceAnimeGetPartControl(const FaceAnime* face, int32_t i) {
  return face != nullptr && slotIndexOk(i) ? face->slots[i].callerControl : 0;
}

bool faceAnimeSetPartStep(FaceAnime* face, int32_t i, int32_t step) {
  if (face == nullptr || !slotIndexOk(i)) return false;
  if (face->slots[i].callerControl != 0) face->slots[i].step = step;
  return true;
}

bool faceAnimeSetPartOffset(FaceAnime* face, int32_t i, float x, float y) {
  if (face == nullptr || !slotIndexOk(i)) return false;
  FaceAnimeSlot& s = face->slots[i];
  if (s.callerControl != 0) s.inputX = x, s.inputY = y;
  return true;
}

// Writes slots 1 and 2 directly, because faceAnimeSetPartOffset would drop the values while
// callerControl is 0.
bool faceAnimeSetEyeOffset(FaceAnime* face, float x, float y) {
  if (face == nullptr) return false;
  for (int32_t i : {1, 2}) face->slots[i].inputX = x, face->slots[i].inputY = y;
  return true;
}

bool faceAnimeSetLipShape(FaceAnime* face, int32_t shape) {
  if (face == nullptr) return false;
  face->lipShape = shape;
  return true;
}

bool faceAnimeSetLipValue(FaceAnime* face, int32_t level) {
  if (face == nullptr) return false;
  face->lipLevel = level;
  return true;
}

// Shape and level are set together on both paths, so the last mouth of a finished clip does not
// linger. Call it each frame before faceAnimeUpdate, as the values are copied and not followed.
bool faceAnimeFollowLip(FaceAnime* face, PruvTask* clipTask) {
  if (face == nullptr) return false;
  if (clipTask == nullptr || mmClipPlayIsDone(clipTask)) {
    face->lipShape = kFaceAnimeLipRest;
    face->lipLevel = 0;
    return true;
  }
  face->lipShape = mmClipPlayGetShape(clipTask);
  face->lipLevel = mmClipPlayGetLevel(clipTask);
  return true;
}

bool faceAnimeSetFreeze(FaceAnime* face, bool on) {
  if (face == nullptr) return false;
  face->freeze = on ? 1 : 0;
  return true;
}

uint8_t faceAnimeGetFreeze(const FaceAnime* face) { return face != nullptr ? face->freeze : 0; }
TextureRecord* faceAnimeGetSurface(const FaceAnime* face) { return face != nullptr ? face->surface : nullptr; }
TextureRecord* faceAnimeGetBlowSurface(const FaceAnime* face) { return face != nullptr ? face->blowSurface : nullptr; }

// Puts the entries back to -1 and the count to 0, the state a new face starts in.
bool faceAnimeClearSkipCells(FaceAnime* face) {
  if (face == nullptr) return false;
  for (int32_t& c : face->skipCells) c = -1;
  face->skipCellCount = 0;
  return true;
}

// skipCellCount is both the length of the list and the next free index. Duplicates are not
// filtered, so adding a cell twice uses two of the eight places.
bool faceAnimeAddSkipCell(FaceAnime* face, int32_t cell) {
  if (face == nullptr || face->skipCellCount >= kFaceAnimeSkipCellMax) return false;
  face->skipCells[face->skipCellCount++] = cell;
  return true;
}

// Stores all four values as given, unlike faceAnimePartSetRect, which skips a negative size. The
// edit stays in the record when another pattern is bound and is there again when this part
// returns.
bool faceAnimeSetPartRect(FaceAnime* face, int32_t i, float x, float y, float width, float height) {
  FaceAnimePart* p = boundPart(face, i);
  if (p == nullptr) return false;
  p->centerX = x, p->centerY = y, p->width = width, p->height = height;
  return true;
}

// A negative argument keeps the current factor: (-1, 8, -1, -1) changes factorPosX alone.
bool faceAnimeSetPartFactors(FaceAnime* face, int32_t i, float negX, float posX, float negY, float posY) {
  FaceAnimePart* p = boundPart(face, i);
  if (p == nullptr) return false;
  faceAnimePartSetFactors(p, negX, posX, negY, posY);
  return true;
}

bool faceAnimeSetPartAngle(FaceAnime* face, int32_t i, float degrees) {
  FaceAnimePart* p = boundPart(face, i);
  if (p == nullptr) return false;
  p->angle = degrees;
  return true;
}

// The slot goes on with its present texture. The new index is tested and looked up at the next
// pattern bind, which needs faceAnimeResetPattern first when the number is unchanged.
bool faceAnimeSetPartTexIndex(FaceAnime* face, int32_t i, int32_t index) {
  FaceAnimePart* p = boundPart(face, i);
  if (p == nullptr) return false;
  p->textureIndex = index;
  return true;
}

int32_t faceAnimeGetPartTexIndex(const FaceAnime* face, int32_t i) {
  const FaceAnimePart* p = boundPart(face, i);
  return p != nullptr ? p->textureIndex : 0;
}

bool faceAnimeSetPartGrid(FaceAnime* face, int32_t i, int32_t columns, int32_t rows, int32_t baseCell) {
  FaceAnimePart* p = boundPart(face, i);
  if (p == nullptr) return false;
  if (columns > 0) p->columns = static_cast<uint32_t>(columns);
  if (rows > 0) p->rows = rows;
  // Covers a record that already held 0: asking a 0 by 2 record for 0 columns and 3 rows gives 1
  // by 3.
  if (p->columns < 1) p->columns = 1;
  if (p->rows < 1) p->rows = 1;
  if (baseCell >= 0) p->baseCell = baseCell;
  return true;
}

uint32_t faceAnimeGetPartColumns(const FaceAnime* face, int32_t i) {
  const FaceAnimePart* p = boundPart(face, i);
  return p != nullptr ? p->columns : 1;
}

int32_t faceAnimeGetPartRows(const FaceAnime* face, int32_t i) {
  const FaceAnimePart* p = boundPart(face, i);
  return p != nullptr ? p->rows : 1;
}

int32_t faceAnimeGetPartBaseCell(const FaceAnime* face, int32_t i) {
  const FaceAnimePart* p = boundPart(face, i);
  return p != nullptr ? p->baseCell : 0;
}

bool faceAnimeSetPartAnimated(FaceAnime* face, int32_t i, bool on) {
  FaceAnimePart* p = boundPart(face, i);
  if (p == nullptr) return false;
  p->animated = on ? 1 : 0;
  return true;
}

uint8_t faceAnimeGetPartAnimated(const FaceAnime* face, int32_t i) {
  const FaceAnimePart* p = boundPart(face, i);
  return p != nullptr ? p->animated : 0;
}

// Reads the record and the slot as they are now, so an edit shows here before the quad is rebuilt.
float faceAnimeGetPartValue(const FaceAnime* face, int32_t i, FacePartValue value) {
  const FaceAnimePart* p = boundPart(face, i);
  if (p == nullptr) return 0.0f;
  switch (value) {
    case FacePartValue::CenterX:
      return p->centerX;
    case FacePartValue::CenterY:
      return p->centerY;
    case FacePartValue::Width:
      return p->width;
    case FacePartValue::Height:
      return p->height;
    // The index needs no second test for the slot's shift, because boundPart returns a part only
    // for a valid one.
    case FacePartValue::ShiftedX:
      return p->centerX + face->slots[i].shiftX;
    case FacePartValue::ShiftedY:
      return p->centerY + face->slots[i].shiftY;
    case FacePartValue::FactorNegX:
      return p->factorNegX;
    case FacePartValue::FactorPosX:
      return p->factorPosX;
    case FacePartValue::FactorNegY:
      return p->factorNegY;
    case FacePartValue::FactorPosY:
      return p->factorPosY;
    case FacePartValue::Angle:
      return p->angle;
  }
  // Reached when a number cast to FacePartValue matches no case.
  return 0.0f;
}

// The colour belongs to the slot and not to the part, so it can be read from an empty slot and
// survives a pattern change.
bool faceAnimeGetPartColor(const FaceAnime* face, int32_t i, float* r, float* g, float* b) {
  if (face == nullptr || !slotIndexOk(i)) return false;
  const FaceAnimeSlot& s = face->slots[i];
  if (r != nullptr) *r = s.r;
  if (g != nullptr) *g = s.g;
  if (b != nullptr) *b = s.b;
  return true;
}

bool faceAnimeSetPartColor(FaceAnime* face, int32_t i, float r, float g, float b) {
  if (face == nullptr || !slotIndexOk(i)) return false;
  FaceAnimeSlot& s = face->slots[i];
  s.r = r, s.g = g, s.b = b;
  s.dirty = 1;
  return true;
}

// Texture and dirty flag stay as they were, so follow with faceAnimeBindSlotTexture and
// faceAnimeInvalidateParts as needed. A later pattern bind with a valid index for this slot
// replaces the record.
bool faceAnimeSetSlotPart(FaceAnime* face, FaceAnimePart* part, int32_t i) {
  if (face == nullptr || part == nullptr || !slotIndexOk(i)) return false;
  face->slots[i].part = part;
  return true;
}

// The texture, the enabled flag and the playback state are left alone and have their own calls.
bool faceAnimeSetOverlayRecord(FaceAnime* face, FaceAnimeOverlay* overlay, int32_t j) {
  if (face == nullptr || !overlayIndexOk(j)) return false;
  face->overlaySlots[j].overlay = overlay;
  return true;
}

bool faceAnimeSetOverlayTexture(FaceAnime* face, int32_t j, TextureRecord* texture) {
  if (face == nullptr || texture == nullptr || !overlayIndexOk(j)) return false;
  face->overlaySlots[j].texture = texture;
  return true;
}

bool faceAnimeSetOverlayEnable(FaceAnime* face, int32_t j, bool on) {
  if (face == nullptr || !overlayIndexOk(j)) return false;
  face->overlaySlots[j].enabled = on ? 1 : 0;
  return true;
}

int32_t faceAnimeGetOverlayCell(const FaceAnime* face, int32_t j) {
  return face != nullptr && overlayIndexOk(j) ? face->overlaySlots[j].cell : 0;
}

// Rewinds the cells but leaves alpha, so the fade-in progress is kept, whereas a pattern bind
// clears that too. finishedPasses has to go back to 0 because it marks a non-looping overlay as
// ended.
bool faceAnimeRestartOverlay(FaceAnime* face, int32_t j) {
  if (face == nullptr || !overlayIndexOk(j)) return false;
  FaceAnimeOverlaySlot& o = face->overlaySlots[j];
  o.cellCounter = 0;
  o.timer = 0;
  o.cell = 0;
  o.finishedPasses = 0;
  return true;
}

// Needed after edits that change a record without marking its slot, such as faceAnimeSetPartRect
// or writes through faceAnimeGetPartTable.
bool faceAnimeInvalidateParts(FaceAnime* face) {
  if (face == nullptr) return false;
  for (FaceAnimeSlot& s : face->slots) s.dirty = 1;
  return true;
}

bool faceAnimeInvalidateOverlays(FaceAnime* face) {
  if (face == nullptr) return false;
  for (FaceAnimeOverlaySlot& o : face->overlaySlots) o.dirty = 1;
  return true;
}

int32_t faceAnimeGetPartCount(const FaceAnime* face) {
  return face != nullptr ? static_cast<int32_t>(face->tables.parts.size()) : 0;
}

// The array belongs to the face and holds the very records the slots point to, so writes through
// it take effect without a new bind but set no dirty flag.
FaceAnimePart* faceAnimeGetPartTable(FaceAnime* face) {
  return face != nullptr && face->hasTables ? face->tables.parts.data() : nullptr;
}

int32_t faceAnimeGetOverlayCount(const FaceAnime* face) {
  return face != nullptr ? static_cast<int32_t>(face->tables.overlays.size()) : 0;
}

FaceAnimeOverlay* faceAnimeGetOverlayTable(FaceAnime* face) {
  // The empty table has its own test because data() of an empty vector need not be null.
  if (face == nullptr || !face->hasTables || face->tables.overlays.empty()) return nullptr;
  return face->tables.overlays.data();
}

FaceAnimePattern* faceAnimeGetPatternTable(FaceAnime* face) {
  return face != nullptr && face->hasTables ? face->tables.patterns.data() : nullptr;
}

// A centre may be negative and is stored as given, while a negative size means keep: width -1 with
// height 64 changes only the height. A size of 0 is stored.
void faceAnimePartSetRect(FaceAnimePart* part, float x, float y, float width, float height) {
  if (part == nullptr) return;
  part->centerX = x, part->centerY = y;
  if (width >= 0) part->width = width;
  if (height >= 0) part->height = height;
}

// Replaces both counts, where faceAnimeSetPartGrid would keep the old one for 0: here 0 columns
// becomes 1. The test on the signed value comes before the cast, so a negative count cannot turn
// into a huge unsigned one.
void faceAnimePartSetGrid(FaceAnimePart* part, int32_t columns, int32_t rows) {
  if (part == nullptr) return;
  part->columns = columns < 2 ? 1u : static_cast<uint32_t>(columns);
  part->rows = rows < 2 ? 1 : rows;
}

void faceAnimePartSetFactors(FaceAnimePart* part, float negX, float posX, float negY, float posY) {
  if (part == nullptr) return;
  if (negX >= 0) part->factorNegX = negX;
  if (posX >= 0) part->factorPosX = posX;
  if (negY >= 0) part->factorNegY = negY;
  if (posY >= 0) part->factorPosY = posY;
}

// Resets the record and then copies one table row into it, so fields the table does not list
// return to their defaults. Kind 1 gives a 4 by 1 grid with base cell 1, centred at (350, 248) and
// 192 units square, with horizontal factors 5 and 10; kind 2 swaps those two factors.
void faceAnimePartPreset(FaceAnimePart* part, int32_t kind) {
  struct Preset {
    uint32_t columns;
    int32_t rows, baseCell;
    float x, y, w, h, negX, posX, negY, posY;
    uint8_t animated;
  };
  // The layout of each role on a 512-unit face.
  static constexpr Preset kPresets[8] = {
      {1, 1, 0, 256, 256, 512, 512, 0, 0, 0, 0, 0},  {4, 1, 1, 350, 248, 192, 192, 5, 10, 5, 6, 0},
      {4, 1, 0, 163, 248, 192, 192, 10, 5, 5, 6, 0}, {2, 4, 1, 384, 222, 256, 192, 0, 0, 0, 0, 1},
      {2, 4, 0, 128, 222, 256, 192, 0, 0, 0, 0, 1},  {2, 1, 1, 357, 145, 192, 128, 0, 0, 0, 0, 0},
      {2, 1, 0, 155, 145, 192, 128, 0, 0, 0, 0, 0},  {4, 2, 5, 256, 384, 128, 128, 0, 0, 0, 0, 0},
  };
  // The upper bound must match the eight rows of the table, since kind is used as the index.
  if (part == nullptr || kind < 0 || kind > 7) return;
  const Preset& p = kPresets[kind];
  *part = FaceAnimePart{};
  part->textureIndex = 0;
  part->kind = kind;
  part->columns = p.columns;
  part->rows = p.rows;
  part->baseCell = p.baseCell;
  part->centerX = p.x, part->centerY = p.y, part->width = p.w, part->height = p.h;
  part->factorNegX = p.negX, part->factorPosX = p.posX, part->factorNegY = p.negY, part->factorPosY = p.posY;
  part->animated = p.animated;
}

// Follows the rule of faceAnimePartSetRect: the position is stored as given, a size only when it
// is not negative.
void faceAnimeOverlaySetRect(FaceAnimeOverlay* overlay, float x, float y, float width, float height) {
  if (overlay == nullptr) return;
  overlay->x = x, overlay->y = y;
  if (width >= 0) overlay->width = width;
  if (height >= 0) overlay->height = height;
}

// The record is not cleared first, so fields that are not set here keep their values. Cells 0 to 0
// match the 1 by 1 grid; after widening the grid, set lastCell as well to use the added cells.
void faceAnimeOverlayPreset(FaceAnimeOverlay* overlay, int32_t slot) {
  if (overlay == nullptr || slot < 0 || slot > 3) return;
  overlay->slotIndex = slot;
  overlay->textureIndex = 0;
  overlay->x = overlay->y = 0;
  overlay->width = overlay->height = 64;
  overlay->columns = 1;
  overlay->rows = 1;
  overlay->firstCell = overlay->lastCell = 0;
  overlay->frameTime = 30;
  overlay->angle = 0;
}
