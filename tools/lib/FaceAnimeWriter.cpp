/*
 * Writes face animation files and supplies a small worked example with its textures. The writer
 * puts out patterns, parts, texture names and overlays in that order, each list behind its own
 * count. Patterns refer to parts and overlays by index, and those refer to textures by index into
 * the name list, so the order in which the example fills its lists matters. The example textures
 * are drawn texel by texel from simple shapes, and their cell layout has to match the columns,
 * rows and cell numbers in the example document.
 */
#include "FaceAnimeWriter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>

#include "ByteWriter.h"
#include "TidWriter.h"

namespace qvtools {

namespace {

// A part takes 57 bytes: 14 words and one byte, with no padding, so the next record starts
// unaligned. Only the rectangle is scaled; the factors and the angle go out as given.
void writePart(ByteWriter& w, const FaceAnimePart& p, float scale) {
  w.i32(p.textureIndex);
  w.i32(p.kind);
  w.u32(p.columns);
  w.i32(p.rows);
  w.i32(p.baseCell);
  w.f32(p.centerX * scale);
  w.f32(p.centerY * scale);
  w.f32(p.width * scale);
  w.f32(p.height * scale);
  w.f32(p.factorNegX);
  w.f32(p.factorPosX);
  w.f32(p.factorNegY);
  w.f32(p.factorPosY);
  w.f32(p.angle);
  w.u8(p.animated);
}

// An overlay takes 55 bytes, again without padding, and the loop byte leaves the floats after it
// unaligned. followY is written before followX.
void writeOverlay(ByteWriter& w, const FaceAnimeOverlay& o, float scale) {
  w.i32(o.textureIndex);
  w.i32(o.slotIndex);
  w.u32(o.columns);
  w.i32(o.rows);
  w.i32(o.firstCell);
  w.i32(o.lastCell);
  w.f32(o.frameTime);
  w.u8(o.loop);
  w.f32(o.x * scale);
  w.f32(o.y * scale);
  w.f32(o.width * scale);
  w.f32(o.height * scale);
  w.f32(o.angle);
  w.f32(o.fadeInTime);
  w.u8(o.followY);
  w.u8(o.followX);
}

// A set field replaces the count only; the list itself is still written in full, so the two can be
// made to disagree.
int32_t countOf(const std::optional<int32_t>& field, size_t size) {
  return field ? *field : static_cast<int32_t>(size);
}

using Shade = std::function<void(double x, double y, uint8_t out[4])>;

// A TID image of width x height RGBA texels; `shade` gets texel centres in 0..1.
std::vector<uint8_t> image(const std::string& name, uint32_t width, uint32_t height, const Shade& shade) {
  TidDocument doc;
  TidWriterImage im;
  im.name = name;
  im.width = width;
  im.height = height;
  im.data.resize(static_cast<size_t>(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* px = &im.data[(static_cast<size_t>(y) * width + x) * 4];
      // Starting from zero means a texel the shade function leaves alone is fully transparent.
      px[0] = px[1] = px[2] = px[3] = 0;
      // Half a texel is added so that samples fall on centres: with 64 texels the first is at
      // 0.0078 and the last at 0.9922. They never reach 1.0, which keeps the row and cell numbers
      // derived from them in range.
      shade((x + 0.5) / width, (y + 0.5) / height, px);
    }
  }
  doc.images.push_back(std::move(im));
  return writeTid(doc);
}

void set(uint8_t out[4], uint8_t r, uint8_t g, uint8_t b, uint8_t a) { out[0] = r, out[1] = g, out[2] = b, out[3] = a; }

// Inside the ellipse of half sizes (rx, ry) about (cx, cy).
bool inEllipse(double x, double y, double cx, double cy, double rx, double ry) {
  const double dx = (x - cx) / rx, dy = (y - cy) / ry;
  return dx * dx + dy * dy <= 1.0;
}

}  // namespace

std::vector<uint8_t> writeFaceAnime(const FaceAnimeDocument& d) {
  ByteWriter w(d.endian);
  // The console's files keep rectangles at twice the size.
  const float scale = d.endian == qv::Endian::Big ? 2.0f : 1.0f;
  // The bits of the version are kept and only put into the file's byte order.
  w.u32(std::bit_cast<uint32_t>(d.version));
  w.i32(countOf(d.patternCountField, d.patterns.size()));
  for (const FaceAnimePattern& p : d.patterns) {
    for (int32_t v : p.parts) w.i32(v);
    for (int32_t v : p.overlays) w.i32(v);
    for (int32_t v : p.mouthLow) w.i32(v);
    for (int32_t v : p.mouthHigh) w.i32(v);
    w.f32(p.blinkStepTime);
    w.f32(p.blinkInterval);
  }
  w.i32(countOf(d.partCountField, d.parts.size()));
  for (const FaceAnimePart& p : d.parts) writePart(w, p, scale);
  w.i32(countOf(d.nameCountField, d.textureNames.size()));
  // Cutting one byte short of the field leaves room for at least one NUL after a long name.
  for (const std::string& name : d.textureNames)
    w.fixedString(name.substr(0, kFaceAnimeNameBytes - 1), kFaceAnimeNameBytes);
  w.i32(countOf(d.overlayCountField, d.overlays.size()));
  for (const FaceAnimeOverlay& o : d.overlays) writeOverlay(w, o, scale);
  return w.take();
}

FaceAnimePattern faceAnimeEmptyPattern() {
  FaceAnimePattern p{};
  // 0 is a valid index, so an unused slot needs -1. The mouth cells stay 0 from the initialisation
  // above.
  for (int32_t& v : p.parts) v = -1;
  for (int32_t& v : p.overlays) v = -1;
  p.blinkStepTime = 3.0f;
  p.blinkInterval = 120.0f;
  return p;
}

FaceAnimeDocument faceAnimeExampleDocument() {
  FaceAnimeDocument d;
  d.textureNames = {"face_base", "face_eye", "face_parts"};
  const auto part = [](int32_t texture, int32_t kind, uint32_t columns, int32_t rows, int32_t base, float x, float y,
                       float w, float h) {
    FaceAnimePart p{};
    p.textureIndex = texture;
    p.kind = kind;
    p.columns = columns;
    p.rows = rows;
    p.baseCell = base;
    p.centerX = x, p.centerY = y, p.width = w, p.height = h;
    return p;
  };
  // The base texture's eye whites line up with the eye parts through this rectangle: it spans 24
  // to 232, so 0.654 across is 24 + 0.654 * 208 = 160 and 0.423 down is 112.
  d.parts.push_back(part(0, 0, 1, 1, 0, 128, 128, 208, 208));   // 0 head
  FaceAnimePart pupil = part(2, 1, 4, 4, 0, 160, 112, 22, 22);  // 1 right pupil, inside eye 3
  pupil.factorNegX = pupil.factorPosX = 12;
  pupil.factorNegY = pupil.factorPosY = 6;
  d.parts.push_back(pupil);
  pupil.kind = 2;  // 2 left pupil, inside eye 4
  pupil.centerX = 96;
  d.parts.push_back(pupil);
  // The sheet has two columns, so cell 1 starts the right-hand one and cell 0 the left-hand one;
  // each lower row is the next blink phase.
  FaceAnimePart eye = part(1, 0, 2, 4, 1, 160, 112, 48, 28);  // 3 right eye, blinking down the rows
  eye.animated = 1;
  d.parts.push_back(eye);
  eye.baseCell = 0;  // 4 left eye
  eye.centerX = 96;
  d.parts.push_back(eye);
  d.parts.push_back(part(2, 0, 4, 4, 1, 160, 84, 44, 12));   // 5 right brow
  d.parts.push_back(part(2, 0, 4, 4, 1, 96, 84, 44, 12));    // 6 left brow
  d.parts.push_back(part(2, 0, 4, 4, 4, 128, 172, 56, 32));  // 7 mouth, rest shape in cell 4
  // Index 5 relies on the order of the pushes above. This is a copy, so it stays valid when the
  // list grows.
  FaceAnimePart tilted = d.parts[5];                         // 8 a raised brow for the second pattern
  tilted.angle = 15.0f;
  tilted.centerY = 78;
  d.parts.push_back(tilted);

  FaceAnimeOverlay blush{};
  blush.textureIndex = 2;
  blush.slotIndex = 0;
  blush.columns = 4;
  blush.rows = 4;
  // Cells 12 and 13 are the same ellipse at alpha 120 and 170, so looping over them makes the
  // blush pulse.
  blush.firstCell = 12;
  blush.lastCell = 13;
  blush.frameTime = 20.0f;
  blush.loop = 1;
  blush.x = 128;
  blush.y = 142;
  blush.width = 150;
  blush.height = 30;
  blush.fadeInTime = 30.0f;
  d.overlays.push_back(blush);

  FaceAnimePattern p = faceAnimeEmptyPattern();
  // Slot i shows part i, which is why the parts were pushed in slot order; the raised brow at
  // index 8 is brought in by the second pattern.
  for (int32_t i = 0; i < kFaceAnimeSlotCount; ++i) p.parts[i] = i;
  const int32_t low[5] = {5, 6, 7, 8, 9};
  const int32_t high[5] = {9, 10, 11, 8, 5};
  // These are cells of face_parts. Shape 2, for example, takes cell 7 at low and cell 11 at high,
  // with half heights of 0.18 and 0.38 of a cell.
  for (int32_t k = 0; k < kFaceAnimeLipShapes; ++k) p.mouthLow[k] = low[k], p.mouthHigh[k] = high[k];
  d.patterns.push_back(p);
  // The second pattern starts as a copy of the first and changes just the right brow and the first
  // overlay.
  p.parts[5] = 8;
  p.overlays[0] = 0;
  d.patterns.push_back(p);
  return d;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> faceAnimeExampleTextures() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  // The head with the whites of both eyes; pupils and lids are drawn over it.
  out.emplace_back("face_base", image("face_base", 64, 64, [](double x, double y, uint8_t px[4]) {
                     // Later shapes paint over earlier ones, so the hair and the eye whites must
                     // follow the skin.
                     if (inEllipse(x, y, 0.5, 0.5, 0.48, 0.48)) set(px, 244, 206, 170, 255);
                     if (inEllipse(x, y, 0.5, 0.06, 0.42, 0.2)) set(px, 92, 54, 36, 255);  // hair
                     if (inEllipse(x, y, 0.654, 0.423, 0.1, 0.055) || inEllipse(x, y, 0.346, 0.423, 0.1, 0.055))
                       set(px, 255, 255, 255, 255);
                   }));
  // Two eyes side by side, one row per blink phase (open, half shut, shut, half shut): the rim, and
  // the lid coming down over the white.
  out.emplace_back("face_eye", image("face_eye", 64, 64, [](double x, double y, uint8_t px[4]) {
                     // Position within the current cell in 0..1: x = 0.75 is the middle of the
                     // right column.
                     const double cx = std::fmod(x, 0.5) / 0.5, cy = std::fmod(y, 0.25) / 0.25;
                     const int row = static_cast<int>(y * 4.0);
                     const double lid[4] = {0.0, 0.5, 1.0, 0.5};  // how far down the lid reaches
                     const bool inside = inEllipse(cx, cy, 0.5, 0.5, 0.44, 0.42);
                     if (!inside) return;
                     // Only the ring between the two ellipses is painted. In the open row the
                     // middle stays transparent, so what lies beneath shows through.
                     if (!inEllipse(cx, cy, 0.5, 0.5, 0.38, 0.34)) set(px, 40, 30, 30, 255);
                     if (cy < lid[row]) set(px, 236, 196, 160, 255);
                     // The lid's edge is drawn last, over skin and rim. For the shut row it is
                     // held at 0.86 instead of 1.0, so the line falls inside the ellipse, which
                     // ends at 0.92.
                     if (row != 0 && std::fabs(cy - std::min(lid[row], 0.86)) < 0.1) set(px, 40, 30, 30, 255);
                   }));
  // A 4 x 4 sheet: pupil (0), brow (1), mouth rest (4) and shapes (5..11), blush (12, 13).
  out.emplace_back("face_parts", image("face_parts", 64, 64, [](double x, double y, uint8_t px[4]) {
                     // Cells count along the rows: x = 0.3, y = 0.6 is row 2, column 1, so cell 9.
                     const int cell = static_cast<int>(y * 4.0) * 4 + static_cast<int>(x * 4.0);
                     const double cx = std::fmod(x, 0.25) / 0.25, cy = std::fmod(y, 0.25) / 0.25;
                     if (cell == 0 && inEllipse(cx, cy, 0.5, 0.5, 0.45, 0.45)) set(px, 50, 70, 140, 255);
                     if (cell == 1 && cy > 0.3 && cy < 0.7) set(px, 70, 44, 30, 255);
                     if (cell >= 4 && cell <= 11) {
                       // The mouth opens wider with each cell, from a half height of 0.08 in cell
                       // 5 to 0.38 in cell 11; the rest shape is a thin 0.06.
                       const double h = cell == 4 ? 0.06 : 0.08 + 0.05 * (cell - 5);
                       if (inEllipse(cx, cy, 0.5, 0.5, 0.4, h)) set(px, 160, 40, 50, 255);
                     }
                     if ((cell == 12 || cell == 13) && inEllipse(cx, cy, 0.5, 0.5, 0.45, 0.35))
                       set(px, 255, 120, 140, cell == 12 ? 120 : 170);
                   }));
  return out;
}

}  // namespace qvtools
