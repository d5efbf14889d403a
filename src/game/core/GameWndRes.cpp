/*
 * Fills the window system's registry from constant tables with the frame looks, scroll bars,
 * icons, list cursor and text tags, and draws the selection bar and the two-colour gauge.
 * gameWndResLoadTextures requests the art, gameWndResTexturesSettled tells when there is nothing
 * left to wait for, and wndResRegister then fills the registry. That order matters to the extra
 * icons, since their registration looks at whether their texture slot is loaded at that moment.
 * The selection bar is reached through the cursor hook set along with the scroll bars, and draws
 * from the rule texture that wndResRegister sets.
 */
#include "game/core/GameWndRes.h"

#include <algorithm>
#include <cstdio>

#include "base/Log.h"
#include "graphics/prim/Prim.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/fileload/FileLoadManager.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndRes.h"
#include "ui/core/WndSystemWork.h"
#include "ui/sprite/UiDraw.h"
#include "ui/text/WndText.h"

namespace {

constexpr const char* kFrameSheetName = "wnd_res";
constexpr int32_t kExtraIconFirst = 150;
constexpr int32_t kExtraIconLast = 163;
constexpr int32_t kExtraIconSlotBase = 148;  // icon n shows slot n - 148
// By the n - 148 rule these slots serve icons 156 to 163. Icons 150 to 155 map to slots 2 to 7,
// which gameWndResLoadTextures does not request.
constexpr int32_t kDlcSlotFirst = 8;
constexpr int32_t kDlcSlotLast = 15;

struct Rect {
  float x, y, w, h;
};

// One row of values for registerFrame. `offset` is read only when `contentOffset` is set, and
// `edges` and `centre` only when `explicitEdges` is set, so the rows of frames 3 to 6 leave them
// zero or empty.
struct FrameLook {
  float margins[4];
  bool contentOffset;
  float offset[2];
  float raw[4];
  Rect corners[4];
  bool explicitEdges;  // frames 1 and 2 name their edges and centre; the others derive them
  Rect edges[4];
  Rect centre;
  float line[4];
};

// A corner without width or height. Frame 4 uses it four times but keeps the same margins as frame
// 3.
constexpr Rect kEmptyCorner{511, 0, 0, 0};

// Frames 1 to 6 (frame 0 has no texture and every value 0).
constexpr FrameLook kFrames[6] = {
    {{16, 10, 16, 10}, true, {20, 14}, {16, 16, 16, 16},
     {{0, 0, 16, 16}, {24, 0, 16, 16}, {24, 24, 16, 16}, {0, 24, 16, 16}}, true,
     {{0, 16, 16, 8}, {16, 0, 8, 16}, {24, 16, 16, 8}, {16, 24, 8, 16}}, {16, 16, 8, 8}, {0, 0, 0, 0}},
    {{16, 24, 16, 10}, true, {20, 36}, {16, 24, 16, 16},
     {{0, 89, 16, 24}, {8, 89, 16, 24}, {24, 24, 16, 16}, {0, 24, 16, 16}}, true,
     {{0, 16, 16, 8}, {9, 89, 8, 24}, {24, 16, 16, 8}, {16, 24, 8, 16}}, {16, 16, 8, 8}, {0, 0, 0, 0}},
    {{25, 11, 25, 11}, false, {0, 0}, {96, 32, 96, 32},
     {{0, 192, 96, 32}, {96, 192, 96, 32}, {96, 224, 96, 32}, {0, 224, 96, 32}}, false, {}, {}, {1, 1, 1, 0.4f}},
    {{25, 11, 25, 11}, false, {0, 0}, {96, 32, 96, 32}, {kEmptyCorner, kEmptyCorner, kEmptyCorner, kEmptyCorner},
     false, {}, {}, {1, 1, 1, 0.4f}},
    {{8, 2, 12, 4}, false, {0, 0}, {46, 20, 32, 20},
     {{41, 0, 46, 20}, {89, 0, 32, 20}, {89, 20, 32, 20}, {41, 20, 46, 20}}, false, {}, {}, {1, 1, 1, 0.4f}},
    {{120, 12, 120, 16}, false, {0, 0}, {136, 64, 136, 64},
     {{232, 0, 136, 64}, {376, 0, 136, 64}, {376, 64, 136, 64}, {232, 64, 136, 64}}, false, {}, {},
     {1, 1, 1, 0.4f}},
};

// Scroll-bar pieces of frames 0 to 2 on the frame sheet.
constexpr Rect kScrollUv[3][2] = {
    {{35, 56, 10, 8}, {51, 56, 10, 8}},
    {{35, 96, 10, 8}, {51, 65, 10, 8}},
    {{35, 64, 10, 32}, {51, 75, 10, 6}},
};
// One row per frame: the first two values go to wndResSetScrollPos2 and the last two to
// wndResSetScrollPos3.
constexpr float kScrollPos23[3][4] = {{0, 0, 0, 0}, {0, -2, -1, 1}, {0, -25, -1, 24}};

// The selection bar's pieces on the rule texture (the frame sheet): left cap, stretched body, right cap.
constexpr Rect kBarLeft{0, 256, 144, 32};
// The three pieces adjoin on the sheet: x 0 to 144, 144 to 160 and 160 to 192. The cap widths
// below must match kBarLeft and kBarRight, or the caps are drawn stretched.
constexpr Rect kBarMiddle{144, 256, 16, 32};
constexpr Rect kBarRight{160, 256, 32, 32};
constexpr float kBarLeftWidth = 144.0f;
constexpr float kBarRightWidth = 32.0f;
constexpr float kBarScrollRoom = 10.0f;

// Puts an icon into the text in place of the tag and returns `after` unchanged, so no further
// characters are consumed.
const char* trademarkTag(const char* after, WndObject* win, WndTextState* state) {
  wndAddIconLetter(win, state, kGameWndTrademarkIcon);
  return after;
}

const char* registeredTag(const char* after, WndObject* win, WndTextState* state) {
  wndAddIconLetter(win, state, kGameWndRegisteredIcon);
  return after;
}

void registerTags() {
  wndAddTextTag("(R)", registeredTag);
  wndAddTextTag("TM", trademarkTag);
  wndAddTextTag("_TM", trademarkTag);
}

void registerFrame0() {
  constexpr int32_t n = 0;
  wndResSetFrameMargins(n, 0, 0, 0, 0);
  wndResSetContentOffset(n, 0, 0);
  wndResSetFrameMarginsRaw(n, 0, 0, 0, 0);
  wndResSetFrameLineColour(n, 0, 0, 0, 0);
  wndResSetFrameParam1(n, 0);
  wndResSetFrameParam2(n, 0, 0);
  wndResSetBorderOrder(n, 0);
  // Frame 0 binds no texture, so the record's pointer is cleared directly; the record may be null.
  if (WndFrameRes* f = wndResFrameRec(n)) f->texture = nullptr;
}

void registerFrame(int32_t n, const FrameLook& look) {
  wndResSetFrameMargins(n, look.margins[0], look.margins[1], look.margins[2], look.margins[3]);
  if (look.contentOffset) wndResSetContentOffset(n, look.offset[0], look.offset[1]);
  wndResBindFrameTexture(n, kGameWndFrameSheet, kFrameSheetName);
  wndResSetFrameMarginsRaw(n, look.raw[0], look.raw[1], look.raw[2], look.raw[3]);
  wndResSetFrameLineColour(n, look.line[0], look.line[1], look.line[2], look.line[3]);
  wndResSetFrameParam1(n, 0);
  wndResSetFrameParam2(n, 0, 0);
  wndResSetBorderOrder(n, 0);
  for (int32_t k = 0; k < 4; ++k)
    wndResSetCornerUV(n, k, look.corners[k].x, look.corners[k].y, look.corners[k].w, look.corners[k].h);
  // The derive calls below get only the frame number, so they must come after the corners and
  // margins have been stored for that frame.
  if (look.explicitEdges) {
    for (int32_t k = 0; k < 4; ++k)
      wndResSetEdgeUV(n, k, look.edges[k].x, look.edges[k].y, look.edges[k].w, look.edges[k].h);
    wndResSetCentreUV(n, look.centre.x, look.centre.y, look.centre.w, look.centre.h);
  } else {
    wndResDeriveEdges(n);
    wndResDeriveCentre(n);
  }
}

void registerScrollBars() {
  for (int32_t n = 0; n < 3; ++n) {
    wndResBindScrollTexture(n, kGameWndFrameSheet, kFrameSheetName);
    for (int32_t k = 0; k < 2; ++k) {
      // The first index of kScrollUv picks the UV set, not the frame: the three frames share the
      // same pieces, and only the last two positions differ with n.
      const Rect* set = kScrollUv[0];
      wndResSetScrollUV0(n, k, set[k].x, set[k].y, set[k].w, set[k].h);
      set = kScrollUv[1];
      wndResSetScrollUV1(n, k, set[k].x, set[k].y, set[k].w, set[k].h);
      set = kScrollUv[2];
      wndResSetScrollUV2(n, k, set[k].x, set[k].y, set[k].w, set[k].h);
    }
    wndResSetScrollPos0(n, 10, 8);
    wndResSetScrollPos1(n, 10, 8);
    wndResSetScrollPos2(n, kScrollPos23[n][0], kScrollPos23[n][1]);
    wndResSetScrollPos3(n, kScrollPos23[n][2], kScrollPos23[n][3]);
    // No width of their own in the layout: these bars are drawn from the frame's scroll parts.
    wndResSetScrollBarWidth(n, 0.0f);
    wndResSetCursorDraw(n, gameWndSelectionBarDraw);
  }
}

// Draws one rectangle of the sheet, given as x, y, width and height, scaled to w by h. The white
// tint leaves the texture's own colours as they are, and only `alpha` varies.
void piece(TextureRecord* rule, const Rect& from, float x, float y, float w, float h, float alpha) {
  PrimSprite s{};
  s.width = w;
  s.height = h;
  s.scaleX = s.scaleY = 1.0f;
  s.r = s.g = s.b = 1.0f;
  s.a = alpha;
  s.texture = rule;
  s.texcoordMode = 2;
  s.halfSize = 1;  // the rectangles are layout pixels, as for every other piece of the frame sheet
  s.texcoord[0] = from.x;
  s.texcoord[1] = from.y;
  s.texcoord[2] = from.w;
  s.texcoord[3] = from.h;
  uiDrawPrimSprite(&s, x, y, 0.0f);
}

}  // namespace

// Only the frame sheet decides the result. A missing icon sheet is logged, and the answers for the
// extra pictures are dropped.
bool gameWndResLoadTextures() {
  const bool icons = wndResLoadTexture(kGameWndIconSheet, kFsoVolumeSystem, "/window/icon01.tid");
  const bool frames = wndResLoadTexture(kGameWndFrameSheet, kFsoVolumeSystem, "/window/frame01.tid");
  if (!icons) QV_LOG_WARN("window art: the icon sheet cannot be requested; icons stay empty");
  // The extra icon pictures belong to add-ons; most data sets have none of them.
  char path[64];
  for (int32_t slot = kDlcSlotFirst; slot <= kDlcSlotLast; ++slot) {
    // The file number runs one behind the slot: slot 8 asks for icon07.tid and slot 15 for
    // icon14.tid. The size check keeps absent files from being requested at all.
    std::snprintf(path, sizeof path, "/window/dlc/icon%02d.tid", slot - kDlcSlotFirst + 7);
    if (fsoGetFileSize(kFsoVolumeSystem, path) != 0) wndResLoadTexture(slot, kFsoVolumeSystem, path);
  }
  return frames;
}

bool gameWndResTexturesSettled() {
  WndSystemWork* w = wndGetWork();
  if (w == nullptr) return true;
  for (int32_t slot : {kGameWndIconSheet, kGameWndFrameSheet}) {
    const TextureRecord* t = w->registry.textures[slot];
    // An empty slot does not hold up the wait, nor does a failed load; otherwise a missing sheet
    // would keep the caller waiting forever. State 2 is also what the selection bar demands before
    // it draws.
    if (t != nullptr && texPoolGetState(t) != 2 && !gptIsLoadFailed(t)) return false;
  }
  return true;
}

bool gameWndRegisterIcon(int32_t n, const GameWndIconPlace& place) {
  if (n >= kExtraIconFirst && n <= kExtraIconLast) {
    // Icon 156 looks at slot 8, for example. When the slot is not loaded, control falls through to
    // the place on the icon sheet, so the number still gets a picture.
    const int32_t slot = n - kExtraIconSlotBase;
    // An extra picture is one whole 32 x 32 icon.
    if (wndResIsTextureLoaded(slot)) return wndResRegisterIcon(n, slot, 0.0f, 0.0f, 32.0f, 32.0f);
  }
  return wndResRegisterIcon(n, place.slot, place.x, place.y, place.w, place.h);
}

bool wndResRegister() {
  registerTags();
  registerFrame0();
  // Frame 0 has no row in the table, so frame n reads row n - 1.
  for (int32_t n = 1; n <= 6; ++n) registerFrame(n, kFrames[n - 1]);
  registerScrollBars();
  wndResSetRuleTexture(kGameWndFrameSheet);
  wndResSetListCursor(kGameWndFrameSheet, 0, 56, 32, 32, -40, -10);
  int32_t registered = 0;
  // The layout has no place for 164 to 171, 214 and 215. Those numbers are skipped and not
  // counted, so the log shows 343 at most.
  for (int32_t n = 1; n <= kGameWndIconCount; ++n) {
    GameWndIconPlace place;
    if (gameWndIconPlace(n, &place) && gameWndRegisterIcon(n, place)) ++registered;
  }
  QV_LOG_INFO("window art: frames, list cursor, %d icons and the trademark tags registered", registered);
  return true;
}

// The bar ends one pixel inside the row: x 10 and width 200 give 209, or 199 when room is left for
// a scroll bar. A null window gets the full width.
float gameWndSelectionBarRight(const WndObject* win, float x, float width) {
  float right = x + 1.0f + width - 2.0f;
  if (win == nullptr) return right;
  // The scroll bar style is tested on `win` in both cases: either `win` is itself a list, or it is
  // linked to one.
  const bool ownBar = (win->style & kWndStyleList) != 0 && (win->style & kWndStyleScrollBar) != 0;
  const WndObject* list = win->frame.linkedList;
  const bool listBar =
      (win->style & kWndStyleScrollBar) != 0 && list != nullptr && (list->style & kWndStyleList) != 0;
  if (ownBar || listBar) right -= kBarScrollRoom;
  return right;
}

// The depth and row height passed in are ignored: the bar is drawn at depth 0 and is 32 high.
// Returns 0 without drawing until the rule texture is in state 2.
uint8_t gameWndSelectionBarDraw(WndObject* win, float x, float y, float, float w, float, float alpha) {
  TextureRecord* rule = wndResGetRuleTexture();
  if (rule == nullptr || texPoolGetState(rule) != 2) return 0;
  const float top = y - 4.0f;
  const float height = 32.0f;  // rows y - 4 to y + 28
  const float left = x + 1.0f;
  const float right = gameWndSelectionBarRight(win, x, w);
  const float rightStart = right - kBarRightWidth;
  // In a narrow row the left cap shrinks so that it does not run under the right one. At x 0,
  // width 300 gives a left cap from 1 to 145, a middle to 267 and a right cap to 299. Width 100
  // squeezes the left cap into 1 to 67 and leaves no middle.
  const float leftEnd = std::min(left + kBarLeftWidth, rightStart);
  piece(rule, kBarLeft, left, top, leftEnd - left, height, alpha);
  if (rightStart > leftEnd) piece(rule, kBarMiddle, leftEnd, top, rightStart - leftEnd, height, alpha);
  piece(rule, kBarRight, rightStart, top, kBarRightWidth, height, alpha);
  return 1;
}

bool gameWndGaugeDraw(float x, float y, float z, float width, float height, float fraction, const GameWndColour& full,
                      const GameWndColour& empty, float alpha) {
  // Written as negated comparisons so that a not-a-number size is refused too.
  if (!(width > 0.0f) || !(height > 0.0f)) return false;
  // Not-a-number counts as empty, so a gauge of a value not yet known shows only its track.
  const float filled = (fraction > 0.0f ? std::min(fraction, 1.0f) : 0.0f) * width;
  bool drawn = uiDrawRect(x, y, z, width, height, empty.r, empty.g, empty.b, empty.a * alpha);
  // The call stands before `drawn`, so the fill is tried even if the track failed, while the
  // result needs both. A fraction of 0.25 over width 200 fills 50.
  if (filled > 0.0f) drawn = uiDrawRect(x, y, z, filled, height, full.r, full.g, full.b, full.a * alpha) && drawn;
  return drawn;
}

void gameWndNop(WndObject*) {}
void gameWndNop2(WndObject*, int32_t) {}
int32_t gameWndReturn0(WndObject*) { return 0; }
int32_t gameWndReturn1(WndObject*) { return 1; }
// This and the two functions below do act, unlike the ones above; a null counter or word is
// ignored.
void gameWndCount(int32_t* counter) {
  if (counter != nullptr) ++*counter;
}
void gameWndClearWord(int32_t* word) {
  if (word != nullptr) *word = 0;
}
WndObject* gameWndCloseForward(WndObject* win) { return wndClose(win); }
