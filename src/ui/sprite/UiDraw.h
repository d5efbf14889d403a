#pragma once
// Immediate 2D draw routines on the 960 x 544 logical screen (y down): UI sprites as quads, stretched,
// turned or zoomed; three-piece bars, the nine-piece panel and the slider bar; plain and fading
// rectangles, rule lines and the dotted strip; registered icons, party and character faces, the link
// line and the swinging marker; bar gauges, the sweep and the two dials; digit rows. Each call builds
// its quads on the stack and hands them to the primitive batcher at once. Blend, cull and vertex
// program choices stay selected in the batcher afterwards.

#include <cstdint>

#include "graphics/prim/Prim.h"
#include "graphics/sprite/SpriteParam.h"

struct TextureRecord;

// The batcher calls the routines make. The program uses the batcher's own; tests record instead.
struct UiPrimOps {
  bool (*draw)(int32_t type, const PrimVertex* vertices, int32_t count, TextureRecord* texture);
  bool (*drawEx)(int32_t type, const PrimVertexEx* vertices, int32_t count, TextureRecord* texture);
  int32_t (*drawSprite)(const PrimSprite* sprite, float x, float y, float z);
  void (*setBlendMode)(int32_t mode);
  void (*setCullMode)(int32_t mode);
  void (*setVertexVariant)(int32_t variant);
};
// Null restores the batcher's own.
void uiSetPrimOps(const UiPrimOps* ops);

// A quad of four vertices (the slot quad layout).
struct SpriteQuad {
  PrimVertex v[4];
};

// Primitives the caller built (`count` as for primDraw), drawn with a blend mode through the same
// path as the routines below.
bool uiDrawPrimitives(int32_t type, const PrimVertex* vertices, int32_t count, TextureRecord* texture, int32_t blend);

// Single sprites: false (nothing drawn) for a number outside 0..528.
bool uiDrawSprite(int32_t n, float x, float y, float z, float alpha, int32_t blend);
bool uiDrawSpriteA(int32_t n, float x, float y, float z, float alpha);
bool uiDrawSpriteColor(int32_t n, float x, float y, float z, float r, float g, float b, float alpha);
// Width x sx and height x sy from the top-left corner; the whole picture is stretched, not cut.
bool uiDrawSpritePart(int32_t n, float x, float y, float z, float sx, float sy, float alpha, int32_t blend);
bool uiDrawSpritePartA(int32_t n, float x, float y, float z, float sx, float sy, float alpha);
// A quarter turn anticlockwise: height x sx wide, width x sy high, from the top-left corner.
bool uiDrawSpriteTurned(int32_t n, float x, float y, float z, float sx, float sy, float alpha);
// Scaled about the quad's centre; culling off so that a negative zoom (a mirror) still shows.
bool uiDrawSpriteZoom(int32_t n, float x, float y, float z, float alpha, float zoom);
SpriteQuad* uiQuadZoom(SpriteQuad* quad, float zoom);

// A sprite record drawn through the same batcher as the routines here; 0 while its texture is not
// ready.
int32_t uiDrawPrimSprite(const PrimSprite* sprite, float x, float y, float z);

// Bars and panels.
bool uiDrawBar3(int32_t left, int32_t middle, int32_t right, float x, float y, float z, float alpha, float width);
bool uiDrawBar3B(float x, float y, float z, float alpha, float width);
bool uiDrawBar3Std(float x, float y, float z, float alpha, float width);
bool uiDrawBar3C(float x, float y, float z, float alpha, float width);
bool uiDrawBar3D(float x, float y, float z, float alpha, float width);
bool uiDrawBar3E(float x, float y, float z, float alpha, float width);
bool uiDrawBar3F(float x, float y, float z, float alpha, float width);
bool uiDrawBar3Thin(float x, float y, float z, float alpha, float width);
bool uiDrawFrame9(float x, float y, float z, float alpha, float width, float height);
// total, visible and first are item counts; a total below 1 draws the empty track.
bool uiDrawSliderBar(float width, float x, float y, float z, float alpha, int32_t total, int32_t visible,
                     int32_t first);

// A prepared three-piece bar that a screen fills once and draws every frame.
struct Bar3Piece {
  TextureRecord* texture = nullptr;
  int32_t type = -1;  // -1: absent (a middle of no length)
  SpriteQuad quad{};
};
struct Bar3Record {
  Bar3Piece pieces[3];
};
// Flags: 1 centre the bar on x, 2 centre each piece vertically on y, 4 the length includes the left
// cap, 8 it includes the right cap.
constexpr uint32_t kBar3CentreX = 1, kBar3CentreY = 2, kBar3WithLeft = 4, kBar3WithRight = 8;
bool uiBar3Setup(Bar3Record* record, int32_t left, int32_t middle, int32_t right, float x, float y, float length,
                 float r, float g, float b, float alpha, uint32_t flags);
bool uiBar3SetupNatural(Bar3Record* record, int32_t left, int32_t middle, int32_t right, float x, float y, float r,
                        float g, float b, float alpha, uint32_t flags);
bool uiBar3PieceInit(Bar3Piece* piece, int32_t n, float x, float y, float r, float g, float b, float alpha,
                     uint32_t flags);
bool uiBar3PieceInitWide(Bar3Piece* piece, int32_t n, float x, float y, float width, float r, float g, float b,
                         float alpha, uint32_t flags);
bool uiBar3PieceDraw(const Bar3Piece* piece);
bool uiBar3Draw(const Bar3Record* record);

// Rectangles, lines and strips.
bool uiDrawRect(float x, float y, float z, float w, float h, float r, float g, float b, float alpha);
// Untextured, with one colour along the top edge and another along the bottom.
bool uiDrawGradientRect(float x, float y, float z, float w, float h, const float top[4], const float bottom[4]);
// Four corners the caller placed and coloured (fan order), untextured, in blend mode 0.
bool uiDrawColourQuad(const SpriteQuad& quad);
// The rectangle in blend mode 0 (the batcher keeps it selected).
bool uiDrawRectBlended(float x, float y, float z, float w, float h, float r, float g, float b, float alpha);
bool uiDrawFadeRect(float x, float y, float z, float w, float h, float r, float g, float b, float alpha);
bool uiDrawFadeRectTinted(float x, float y, float z, float w, float h, float alpha);
bool uiDrawRuleLine(float length, float x, float y, float z, float alpha);
bool uiDrawRuleLines(float length, int32_t count, float spacing, float x, float y, float z, float alpha);
bool uiDrawStrip8(float x, float y, float ignored, float alpha, float width);

// Pictures.
bool uiDrawIcon(int32_t n, float x, float y, float z, float alpha, float scale);
bool uiDrawPartyFace(int32_t c, float x, float y, float z, float r, float g, float b, float alpha);
bool uiDrawLinkLine(float x0, float y0, float x1, float y1, float ignored, float alpha);
// kind 0 mini face, 1 alternative mini face, 2 and 3 the face overlays 233 and 234.
bool uiDrawCharaFace(float x, float y, float z, float alpha, const void* chara, int32_t kind, float scale, float r,
                     float g, float b);
bool uiDrawCharaFaceFramed(float x, float y, float z, float alpha, const void* chara, uint32_t flags);
bool uiDrawCharaFaceStrip(float x, float y, float z, float alpha, const void* chara, float r, float g, float b,
                          float scale);
bool uiDrawIconPlate(int32_t icon, int32_t label, bool marker, float zoom, float x, float y, float z, float alpha);

// The marker that swings sideways (phase in radians, kept in -pi..pi).
struct BobMarker {
  float phase = 0, x = 0, y = 0, alpha = 0;
};
void uiBobMarkerInit(BobMarker* marker);
void uiBobMarkerUpdate(BobMarker* marker);
bool uiBobMarkerDraw(const BobMarker* marker);

// Gauges: the fraction is clamped to 0..1; sx and sy stretch each piece from its own left or top.
bool uiDrawGauge(int32_t kind, float x, float y, float z, float alpha, float fraction, float sx, float ignored,
                 bool capLeft);
bool uiDrawGauge58(float x, float y, float z, float alpha, float fraction, float sx);
bool uiDrawGaugeWide(float x, float y, float z, float alpha, float fraction, float sx, float sy);
bool uiDrawGauge32(float x, float y, float z, float alpha, float fraction);
bool uiDrawGauge87(float x, float y, float z, float alpha, float fraction);
// A gauge's frame and fill without its label cap, for a panel that writes the gauge's name beside it:
// kind 0 (HP) and 1 (SP) of the standard gauge, 2 the 58-pixel gauge.
bool uiDrawGaugeBar(int32_t kind, float x, float y, float z, float alpha, float fraction);
// The part of a circular texture that its own alpha reveals at coordinates turned by
// (1 - fraction) x pi about the centre: the extended vertex program 2.
bool uiDrawSweep(TextureRecord* texture, float x, float y, float z, float r, float g, float b, float alpha,
                 float fraction);
bool uiDrawApDial(float x, float y, float ignored, float alpha, float current, float previewA, float previewB);
bool uiDrawFeverDial(float x, float y, float z, float alpha, int32_t value, uint8_t look);

// Digit rows: records[0] is the units digit. Values are clamped to 0 .. 10^count - 1.
bool uiDigitsSetup(SpriteDrawParam* records, TextureRecord* sheet, int32_t count, int32_t value, float x0, float y0,
                   float w, float h, float gap, bool zeroPad, float r, float g, float b, float alpha);
bool uiDigitsSetupPlain(SpriteDrawParam* records, TextureRecord* sheet, int32_t count, int32_t value, float x0,
                        float y0, float w, float h, bool zeroPad, float alpha);
// Digit d is UI sprite s[d].
bool uiDigitsSetupSlots(SpriteDrawParam* records, int32_t count, int32_t value, const int32_t s[10], bool zeroPad,
                        float alpha);
// Drawer 0 left to right over a fixed field, 1 right-aligned ending at x, 2 centred on x.
bool uiDigitsDraw(const SpriteDrawParam* records, int32_t count, float x, float y, float z, float spacing,
                  int32_t drawer);
bool uiDigitsShow(TextureRecord* sheet, int32_t count, int32_t value, float x0, float y0, float w, float h, float x,
                  float y, float z, float spacing, int32_t drawer, bool zeroPad, float alpha);
bool uiDigitsShowW(TextureRecord* sheet, int32_t count, int32_t value, float x0, float y0, float w, float h,
                   float x, float y, float z, int32_t drawer, bool zeroPad, float alpha);
bool uiDigitsShowSlots(int32_t count, int32_t value, const int32_t s[10], float x, float y, float z, float spacing,
                       int32_t drawer, bool zeroPad, float alpha);
// Drawer 0 for flags bit 1, 2 for bit 2, 1 otherwise; leading zeros for bit 4.
bool uiDigitsShowSlotsFlags(float x, float y, float z, float spacing, const int32_t s[10], int32_t count,
                            int32_t value, uint32_t flags, float alpha);
// The n places of value (clamped to max, then to min), units first: a digit, or -1 above the highest
// (0 with zeroPad). Returns how many places carry a digit.
int32_t uiDigitsSplit(int32_t* out, int32_t value, int32_t n, int32_t min, int32_t max, bool zeroPad);
bool uiDrawDigits3(int32_t value, float x, float y, float z, float alpha);
bool uiDrawDigits3Big(TextureRecord* sheet, int32_t value, float x, float y, float z, float alpha);
bool uiDrawLabelPlate(TextureRecord* sheet, int32_t kind, float x, float y, float z, float alpha);
