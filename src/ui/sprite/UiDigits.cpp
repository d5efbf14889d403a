// Digit rows: one sprite record per decimal place, units first, placed left-aligned, right-aligned or
// centred.

#include <cstdint>

#include "graphics/texture/TexturePool.h"
#include "ui/sprite/UiDraw.h"
#include "ui/sprite/UiDrawInternal.h"
#include "ui/sprite/UiSprite.h"

namespace {

constexpr int32_t kMaxPlaces = 10;  // every non-negative 32-bit value

// The largest value count places can show; negative values show as 0, larger ones as all nines,
// so no digit index ever falls off the sheet.
int32_t clampToPlaces(int32_t value, int32_t count) {
  if (value < 0) return 0;
  // 64 bits, because ten places need 10000000000, which a 32-bit integer cannot hold.
  int64_t top = 1;
  for (int32_t i = 0; i < count; ++i) top *= 10;
  // With 3 places 1234 becomes 999. The narrowing fits, as this branch is taken only when the
  // limit is below a 32-bit value.
  return static_cast<int64_t>(value) > top - 1 ? static_cast<int32_t>(top - 1) : value;
}

// digits[i] for place i, and which places are blank.
void split(int32_t value, int32_t count, bool zeroPad, int32_t digits[kMaxPlaces], bool blank[kMaxPlaces]) {
  int32_t v = clampToPlaces(value, count);
  // Ends as the highest place with a nonzero digit. It starts at the units, so a value of 0 still
  // shows one 0.
  int32_t top = 0;
  for (int32_t i = 0; i < count; ++i) {
    digits[i] = v % 10;
    v /= 10;
    if (digits[i] != 0) top = i;
  }
  // Only zeros above the top digit are blanked. 105 in five places gives 5, 0, 1, 0, 0 from the
  // units up, with places 3 and 4 blank and the inner zero kept.
  for (int32_t i = 0; i < count; ++i) blank[i] = !zeroPad && i > top && digits[i] == 0;
}

// The null texture is what marks a blank place for uiDigitsDraw. The record keeps its size all the
// same, because two of the three alignments advance over blanks.
void fillRecord(SpriteDrawParam& s, TextureRecord* sheet, bool blank, float x, float y, float w, float h, float r,
                float g, float b, float alpha) {
  sprDrawParamInit(&s, w, h);
  s.r = r;
  s.g = g;
  s.b = b;
  s.a = alpha;
  s.texture = blank ? nullptr : sheet;
  s.texcoordMode = blank ? 0 : 2;
  s.texcoord[0] = x;
  s.texcoord[1] = y;
  s.texcoord[2] = w;
  s.texcoord[3] = h;
  s.blend = 1;
  s.halfSize = blank ? 0 : 1;
}

// The upper bound protects the fixed arrays of kMaxPlaces entries in the callers.
bool validCount(int32_t count) { return count >= 1 && count <= kMaxPlaces; }

}  // namespace

// The sheet holds the digits 0 to 9 in one row starting at x0, and gap is the space between them
// on the sheet, not on screen. With x0 586, w 17 and gap 1, digit 3 is cut at 586 + 3 * 18 = 640.
// The caller provides room for count records; record 0 is the units.
bool uiDigitsSetup(SpriteDrawParam* records, TextureRecord* sheet, int32_t count, int32_t value, float x0, float y0,
                   float w, float h, float gap, bool zeroPad, float r, float g, float b, float alpha) {
  if (records == nullptr || sheet == nullptr || !validCount(count)) return false;
  int32_t digits[kMaxPlaces];
  bool blank[kMaxPlaces];
  split(value, count, zeroPad, digits, blank);
  for (int32_t i = 0; i < count; ++i)
    fillRecord(records[i], sheet, blank[i], x0 + static_cast<float>(digits[i]) * (w + gap), y0, w, h, r, g, b,
               alpha);
  return true;
}

bool uiDigitsSetupPlain(SpriteDrawParam* records, TextureRecord* sheet, int32_t count, int32_t value, float x0,
                        float y0, float w, float h, bool zeroPad, float alpha) {
  return uiDigitsSetup(records, sheet, count, value, x0, y0, w, h, 0, zeroPad, 1, 1, 1, alpha);
}

// Takes each digit from a sprite of its own, with s[d] as the id for digit d, so the digits may
// differ in size and sheet.
bool uiDigitsSetupSlots(SpriteDrawParam* records, int32_t count, int32_t value, const int32_t s[10], bool zeroPad,
                        float alpha) {
  if (records == nullptr || s == nullptr || !validCount(count)) return false;
  int32_t digits[kMaxPlaces];
  bool blank[kMaxPlaces];
  split(value, count, zeroPad, digits, blank);
  for (int32_t i = 0; i < count; ++i) {
    const UiSpriteSlot* slot = uiGetSprite(s[digits[i]]);
    // Blank places look up the 0 sprite too, for its size, so that one must be loaded even without
    // zero padding. A failure may leave the lower places already filled.
    if (slot == nullptr || slot->texture == nullptr) return false;
    // Turns the slot's texture fractions into the half-size pixels the records use: on a texture
    // 512 wide, uMin 0.25 gives 256 * 0.25 = 64.
    const float halfW = static_cast<float>(slot->texture->texture.width) * 0.5f;
    const float halfH = static_cast<float>(slot->texture->texture.height) * 0.5f;
    fillRecord(records[i], slot->texture, blank[i], slot->uMin * halfW, slot->vMin * halfH, slot->width,
               slot->height, 1, 1, 1, alpha);
  }
  return true;
}

// drawer picks the alignment: 0 runs right from x, 1 runs left from x, 2 centres the visible
// digits.
bool uiDigitsDraw(const SpriteDrawParam* records, int32_t count, float x, float y, float z, float spacing,
                  int32_t drawer) {
  if (records == nullptr || count < 1 || drawer < 0 || drawer > 2) return false;
  const UiPrimOps& ops = uidraw::ops();
  if (drawer == 0) {
    for (int32_t i = count - 1; i >= 0; --i) {
      if (records[i].texture != nullptr) ops.drawSprite(&records[i], x, y, z);
      // Blanks advance as well, so leading blanks leave a hole and the units stay in the same
      // column whatever the value.
      x += records[i].width + spacing;
    }
    return true;
  }
  if (drawer == 1) {
    for (int32_t i = 0; i < count; ++i) {
      // Steps before drawing, so x is the right-hand limit of the row; the units come first and
      // blanks merely use up space on the left.
      x -= spacing + records[i].width;
      if (records[i].texture != nullptr) ops.drawSprite(&records[i], x, y, z);
    }
    return true;
  }
  int32_t shown = 0;
  float span = 0;
  for (int32_t i = 0; i < count; ++i) {
    // Blanks add nothing to the span, so a shorter number is centred by its visible digits.
    if (records[i].texture == nullptr) continue;
    ++shown;
    span += spacing + records[i].width;
  }
  // Starts with the units and walks left. Three digits 17 wide with spacing -2 span 45 and are
  // drawn at x + 22.5, x + 7.5 and x - 7.5.
  float position = x + span * 0.5f;
  for (int32_t i = 0; i < count && shown > 0; ++i) {
    if (records[i].texture == nullptr) continue;
    ops.drawSprite(&records[i], position, y, z);
    position -= spacing + records[i].width;
    --shown;
  }
  return true;
}

bool uiDigitsShow(TextureRecord* sheet, int32_t count, int32_t value, float x0, float y0, float w, float h, float x,
                  float y, float z, float spacing, int32_t drawer, bool zeroPad, float alpha) {
  SpriteDrawParam records[kMaxPlaces] = {};
  // The setup also rejects a count above the array size, so the draw below cannot run past the
  // records.
  if (!uiDigitsSetupPlain(records, sheet, count, value, x0, y0, w, h, zeroPad, alpha)) return false;
  return uiDigitsDraw(records, count, x, y, z, spacing, drawer);
}

// The digit width serves as the spacing too, so places stand two widths apart: 24 pixels for w 12.
bool uiDigitsShowW(TextureRecord* sheet, int32_t count, int32_t value, float x0, float y0, float w, float h,
                   float x, float y, float z, int32_t drawer, bool zeroPad, float alpha) {
  return uiDigitsShow(sheet, count, value, x0, y0, w, h, x, y, z, w, drawer, zeroPad, alpha);
}

bool uiDigitsShowSlots(int32_t count, int32_t value, const int32_t s[10], float x, float y, float z, float spacing,
                       int32_t drawer, bool zeroPad, float alpha) {
  SpriteDrawParam records[kMaxPlaces] = {};
  if (!uiDigitsSetupSlots(records, count, value, s, zeroPad, alpha)) return false;
  return uiDigitsDraw(records, count, x, y, z, spacing, drawer);
}

bool uiDigitsShowSlotsFlags(float x, float y, float z, float spacing, const int32_t s[10], int32_t count,
                            int32_t value, uint32_t flags, float alpha) {
  // Flag 2 wins over flag 4 when both are set; with neither the row is right-aligned. Flag 0x10
  // asks for leading zeros.
  const int32_t drawer = (flags & 2) != 0 ? 0 : ((flags & 4) != 0 ? 2 : 1);
  return uiDigitsShowSlots(count, value, s, x, y, z, spacing, drawer, (flags & 0x10) != 0, alpha);
}

// Writes digits instead of sprite records, units first, with -1 for an unused place, and returns
// how many places carry a digit. 105 in five places gives 5, 0, 1, -1, -1 and returns 3; with
// zeroPad the last two are 0 and it returns 5.
int32_t uiDigitsSplit(int32_t* out, int32_t value, int32_t n, int32_t min, int32_t max, bool zeroPad) {
  if (out == nullptr || n < 1) return 0;
  int32_t v = value > max ? max : value;
  // Applied after max, so min wins if the two cross.
  if (v < min) v = min;
  if (v < 0) v = 0;  // a negative place would index off the sheet
  int32_t carried = 0;
  int64_t p = 1;
  for (int32_t i = 0; i < n; ++i, p *= 10) {
    // A place is used while its power of ten does not exceed the value; the units are always used,
    // so 0 still gives one digit.
    if (i < kMaxPlaces && (p <= v || i == 0)) {
      out[i] = static_cast<int32_t>((v / p) % 10);
      ++carried;
    } else {
      out[i] = zeroPad ? 0 : -1;
      if (zeroPad) ++carried;
    }
    // The cap is already above every 32-bit value, so the places that follow stay unused however
    // large n is.
    if (p > INT32_MAX) p = static_cast<int64_t>(INT32_MAX) + 1;  // keeps p * 10 in range
  }
  return carried;
}

// Returns true whether or not anything was drawn; without the host hook or its texture the setup
// fails and the draw is skipped. The spacing of -2 lets neighbouring digits overlap by two pixels.
bool uiDrawDigits3(int32_t value, float x, float y, float z, float alpha) {
  const UiSpriteHost& host = uiSpriteGetHost();
  TextureRecord* sheet = host.globalTexture != nullptr ? host.globalTexture(235) : nullptr;
  SpriteDrawParam records[3] = {};
  if (uiDigitsSetup(records, sheet, 3, value, 586, 260, 17, 24, 1, false, 1, 1, 1, alpha))
    uiDigitsDraw(records, 3, x, y, z, -2, 2);
  return true;
}

bool uiDrawDigits3Big(TextureRecord* sheet, int32_t value, float x, float y, float z, float alpha) {
  SpriteDrawParam records[3] = {};
  if (!uiDigitsSetup(records, sheet, 3, value, 1, 203, 26, 40, 1, false, 1, 1, 1, alpha)) return true;
  // The sheet is the map frame's, whose pieces are cut in its own pixels, not at half size.
  for (SpriteDrawParam& r : records) r.halfSize = 0;
  uiDigitsDraw(records, 3, x, y, z, -2, 2);
  return true;
}

// False is returned for kind 0 alone; other kinds give true even when there is no plate to draw.
bool uiDrawLabelPlate(TextureRecord* sheet, int32_t kind, float x, float y, float z, float alpha) {
  if (kind == 0) return false;
  float px = 0, py = 0;
  if (kind == 3) {
    px = 1;
    py = 244;
  } else if (kind == 4) {
    const UiSpriteHost& host = uiSpriteGetHost();
    const int32_t area = host.currentAreaId != nullptr ? host.currentAreaId() : 0;
    // Without the areaExists hook areas 1 to 4 are all taken as present; without the area id hook
    // the area is 0 and nothing is drawn.
    if (area < 1 || area > 4 || (host.areaExists != nullptr && !host.areaExists(area))) return true;
    // Row on the sheet for each area, 41 pixels apart: area 1 uses row 1 at y 155, area 3 the
    // first row at 114.
    static constexpr int32_t kRows[4] = {1, 2, 0, 3};
    px = 290;
    py = 114.0f + 41.0f * static_cast<float>(kRows[area - 1]);
  } else {
    return true;
  }
  // One picture drawn as a row whose only digit is the 0: centred on x + 123.
  SpriteDrawParam records[3] = {};
  if (uiDigitsSetup(records, sheet, 3, 0, px, py, 248, 40, 1, false, 1, 1, 1, alpha))
    uiDigitsDraw(records, 3, x, y, z, -2, 2);
  return true;
}
