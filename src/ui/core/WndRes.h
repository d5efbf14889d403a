#pragma once
// The looks of windows: frame, text, shadow and line colours, borders, scroll-bar widths and content
// offsets per frame type, and the registry of window art the game fills at start-up (16 texture
// slots, 32 custom frames cut 9-slice from them, 513 icons, the rule texture and the list cursor
// sprite); also small colour and rectangle helpers. Setters refuse (false) an index out of range.

#include <cstdint>

#include "ui/core/WndTypes.h"

struct TextureRecord;

constexpr int32_t kWndResTextureSlots = 16;
constexpr int32_t kWndResFrames = 32;     // frame types 4 to 35
constexpr int32_t kWndResIcons = 513;     // icons 0 to 512
constexpr int32_t kWndFrameTypes = 37;    // per-frame-type tables, types 0 to 36
constexpr int32_t kWndFirstCustomFrame = 4;
constexpr int32_t kWndTextColours = 64;
constexpr int32_t kWndFrameColours = 32;

// Draws a list cursor bar; nonzero when it drew.
using WndCursorBarFn = uint8_t (*)(WndObject* win, float x, float y, float z, float w, float h, float alpha);

// A texture rectangle: left, top, right, bottom texture coordinates.
struct WndUv {
  float uL = 0.0f, vT = 0.0f, uR = 0.0f, vB = 0.0f;
};

struct WndScrollRes {
  TextureRecord* texture = nullptr;  // null: the built-in scroll bar
  // Upper cap, upper cap at the top, lower cap, lower cap at the bottom, track, thumb.
  WndUv rects[6];
  // Width, upper cap height, lower cap width, lower cap height, spare, height, x and y adjust.
  float metrics[8] = {};
};

struct WndFrameRes {
  TextureRecord* texture = nullptr;  // null: the frame draws nothing
  uint32_t tint = 0;          // nonzero: modulated by the window's frame colour
  uint32_t pattern = 0;       // nonzero: the scrolling pattern layer
  int32_t patternSlot = 0;    // registry texture slot of the pattern
  uint32_t borderOrder = 0;   // 0 border before the contents, 1 after, other none
  WndUv corners[4];           // top-left, top-right, bottom-right, bottom-left
  WndUv edges[4];             // left, top, right, bottom
  WndUv centre;
  float margins[4] = {};      // left, top, right, bottom: the 9-slice cut
  WndScrollRes scroll;
  TextureRecord* cursorTexture = nullptr;
  WndUv cursor;
  WndCursorBarFn cursorDraw = nullptr;
  uint32_t cursorParams[2] = {};
};

struct WndIconRes {
  TextureRecord* texture = nullptr;
  float uL = 0.0f, vT = 0.0f, uR = 0.0f, vB = 0.0f;
  float width = 0.0f, height = 0.0f;  // pixels
  uint32_t extra[2] = {};
};

// A piece to draw: size, texture and its rectangle.
struct WndResSprite {
  float width = 0.0f, height = 0.0f;
  TextureRecord* texture = nullptr;
  float uL = 0.0f, vT = 0.0f, uR = 0.0f, vB = 0.0f;
};

struct WndListCursorRes {
  TextureRecord* texture = nullptr;
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;  // pixel rectangle
  float offsetX = 0.0f, offsetY = 0.0f;
};

struct WndRegistry {
  TextureRecord* textures[kWndResTextureSlots] = {};
  WndFrameRes frames[kWndResFrames];
  WndIconRes icons[kWndResIcons];
  TextureRecord* rule = nullptr;
  WndListCursorRes listCursor;
};

// Textures ----------------------------------------------------------------------------------------------
// Requests the texture (priority 2) when the slot is empty; true when the slot holds a record.
bool wndResLoadTexture(int32_t slot, int32_t archive, const char* path);
bool wndResIsTextureLoaded(int32_t slot);
// The record when it is ready to draw, else null.
TextureRecord* wndResGetTexture(int32_t slot);
bool wndResSetRuleTexture(int32_t slot);
TextureRecord* wndResGetRuleTexture();
bool wndResSetListCursor(int32_t slot, float x, float y, float w, float h, float offsetX, float offsetY);
const WndListCursorRes* wndResGetListCursor();
void wndSetCursorBarDraw(WndCursorBarFn fn);
WndCursorBarFn wndGetCursorBarDraw();
// Releases every registry texture and forgets the rule and list cursor textures.
void wndResReleaseAll();

// Custom frames (n = 0..31 is frame type n + 4) -------------------------------------------------------------
bool wndResBindFrameTexture(int32_t n, int32_t slot, const char* name);
bool wndResSetFrameMargins(int32_t n, float l, float t, float r, float b);
bool wndResSetFrameMarginsRaw(int32_t n, float l, float t, float r, float b);
bool wndResSetFrameLineColour(int32_t n, float r, float g, float b, float a);
bool wndResSetContentOffset(int32_t n, float x, float y);
bool wndResSetFrameParam1(int32_t n, uint32_t tint);
bool wndResSetFrameParam2(int32_t n, uint32_t pattern, int32_t slot);
bool wndResSetBorderOrder(int32_t n, uint32_t order);
// Texture rectangles from pixel rectangles; false while the texture they need is not bound or sized.
bool wndResSetCornerUV(int32_t n, int32_t k, float x, float y, float w, float h);
bool wndResSetCornerUVFlipped(int32_t n, int32_t k, float x, float y, float w, float h);
bool wndResSetEdgeUV(int32_t n, int32_t k, float x, float y, float w, float h);
bool wndResDeriveEdge(int32_t n, int32_t k);
bool wndResDeriveEdges(int32_t n);
bool wndResSetCentreUV(int32_t n, float x, float y, float w, float h);
bool wndResDeriveCentre(int32_t n);
bool wndResSetFrameGrid(int32_t n, float x, float y, float w, float h);
bool wndResBindScrollTexture(int32_t n, int32_t slot, const char* name);
bool wndResSetScrollUV0(int32_t n, int32_t k, float x, float y, float w, float h);
bool wndResSetScrollUV1(int32_t n, int32_t k, float x, float y, float w, float h);
bool wndResSetScrollUV2(int32_t n, int32_t k, float x, float y, float w, float h);
bool wndResSetScrollPos0(int32_t n, float a, float b);
bool wndResSetScrollPos1(int32_t n, float a, float b);
bool wndResSetScrollPos2(int32_t n, float a, float b);
bool wndResSetScrollPos3(int32_t n, float a, float b);
bool wndResSetScrollBarWidth(int32_t n, float w);
bool wndResBindCursorTexture(int32_t n, int32_t slot);
bool wndResSetCursorUV(int32_t n, float x, float y, float w, float h);
bool wndResSetCursorDraw(int32_t n, WndCursorBarFn fn);
bool wndResSetCursorParamA(int32_t n, uint32_t v);
bool wndResSetCursorParamB(int32_t n, uint32_t v);
WndFrameRes* wndResFrameRec(int32_t n);
WndScrollRes* wndResScrollRec(int32_t n);
// False for types 0 to 3 and out of range; else the six scroll-bar pieces.
bool wndResGetFrame(int32_t type, WndResSprite out[6]);

// Icons ---------------------------------------------------------------------------------------------------
bool wndResRegisterIcon(int32_t n, int32_t slot, float x, float y, float w, float h);
bool wndResGetIcon(int32_t n, WndResSprite* out);
WndIconRes* wndResIconRec(int32_t n);
// Which icons this run's screens drew (through wndResGetIcon and the text's icon tags), for checking a
// data set's art; wndResLogIconsUsed logs them as ranges.
void wndResNoteIconUsed(int32_t n);
bool wndResIconWasUsed(int32_t n);
void wndResLogIconsUsed();

// Colours, borders and widths ---------------------------------------------------------------------------
bool wndSetTextColourRGB(int32_t n, float r, float g, float b);
bool wndSetTextColourRGB8(int32_t n, int32_t r, int32_t g, int32_t b);
bool wndSetTextColourMain(int32_t n, float r, float g, float b);
bool wndSetTextColourSub(int32_t n, float r, float g, float b);
bool wndGetTextColourMain(int32_t n, float* r, float* g, float* b, float* a);
bool wndGetTextColourSub(int32_t n, float* r, float* g, float* b, float* a);
// Text colour n packed 0xAABBGGRR (main or second); 0 out of range.
uint32_t wndGetTextColourPacked(int32_t n, bool second);
void wndSetShadowColour(float r, float g, float b, float a);
bool wndGetShadowColour(float* r, float* g, float* b, float* a);
// Also turns entry n of table B back to the default grey.
bool wndSetColourA(int32_t n, float r, float g, float b, float a);
bool wndSetColourA8(int32_t n, int32_t r, int32_t g, int32_t b, int32_t a);
bool wndSetColourB(int32_t n, float r, float g, float b, float a);
bool wndSetColourB8(int32_t n, int32_t r, int32_t g, int32_t b, int32_t a);
bool wndGetColourA(int32_t n, float* r, float* g, float* b, float* a);
bool wndGetColourB(int32_t n, float* r, float* g, float* b, float* a);
bool wndSetLinePreset(int32_t n, float r, float g, float b, float a);
bool wndGetLinePreset(int32_t n, float* r, float* g, float* b, float* a);
bool wndSetFrameBorder(int32_t type, float l, float t, float r, float b);
bool wndSetFrameBorderV(int32_t type, const float values[4]);
bool wndGetFrameBorder(int32_t type, float out[4]);
bool wndSetScrollBarWidth(int32_t type, float w);
float wndGetScrollBarWidth(int32_t type);  // 0 out of range
bool wndGetContentOffset(int32_t type, float* x, float* y);

// Utilities -----------------------------------------------------------------------------------------------
struct WndIRect {
  int32_t x0, y0, x1, y1;
};
struct WndIPoint {
  int32_t x, y;
};
uint32_t wndColourToRGBA8(const float colour[4]);
void wndColourFromRGBA8(uint32_t word, float out[4]);
// Clips b to a: -1 apart, 1 a side of b moved, 0 b inside a.
int32_t wndRectClip(const WndIRect& a, WndIRect& b);
int32_t wndRectOutcode(const WndIRect& rect, const WndIPoint& point);
// Clips the segment p-q to the rectangle in place: 0 inside, 1 clipped, -1 outside.
int32_t wndClipLine(const WndIRect& rect, WndIPoint& p, WndIPoint& q);
