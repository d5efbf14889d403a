#pragma once
// Windows: creating, closing and destroying them, the one window list they are drawn from (head at
// the bottom, tail on top), messages to their procedures, and the accessors owners poll. Every
// accessor takes a null window and answers with a neutral value unless noted. Main thread only.

#include <cstddef>
#include <cstdint>

#include "ui/core/WndTypes.h"

class CLibKelt;

// Start-up and shutdown ---------------------------------------------------------------------------------
struct WndInitParams {
  void* block = nullptr;  // wndGetWorkSize() bytes, suitably aligned
  size_t size = 0;
  CLibKelt* interfaceHeap = nullptr;  // the font cache entries come from here
  CLibKelt* resourceHeap = nullptr;   // font files loaded by wndInstFontLoad
  float screenWidth = 960.0f;
  float screenHeight = 544.0f;
  uint8_t fontOption = 0;
};

size_t wndGetWorkSize();
// False when already initialised, or the block is null, too small or misaligned.
bool wndInit(const WndInitParams& params);
// Destroys every window, releases the registry textures and returns the block for the caller to
// free. Fonts are released separately (wndInstFontUnload, wndFontUninstall).
void* wndTerm();
bool wndIsInitialised();
float wndScaleScreenW(float f);
float wndScaleScreenH(float f);

// Creation and lifetime ---------------------------------------------------------------------------------
void wndDescInit(WndCreateDesc* desc);
// Null when the pool is full or the given object is linked already.
WndObject* wndCreate(const WndCreateDesc* desc);
// A window over the whole screen run by `proc`, without transition: what a screen's top window is.
WndObject* wndCreateScreen(const char* name, WndProc proc);
// A window of the style and frame type at (x, y), w by h, run by `proc` with the transition `trans`
// (null: the default one) and `user` as its user data when not null.
WndObject* wndCreateBox(const char* name, uint32_t style, int32_t frameType, float x, float y, float w, float h,
                        WndProc proc, WndTransProc trans, void* user);
// Pooled windows with a transition procedure start closing; others go at once. Returns null.
WndObject* wndClose(WndObject* win);
WndObject* wndDestroy(WndObject* win);
void wndCloseAll();
void wndDestroyAll();
bool wndIsAlive(const WndObject* win);
// Takes the window out of the list, drops its added lines and letters, sends message 13.
void wndUnlink(WndObject* win);

// The list ----------------------------------------------------------------------------------------------
void wndLinkLast(WndObject* win);
void wndLinkAfter(WndObject* win, WndObject* other);
void wndBringToFront(WndObject* win);
WndObject* wndPlaceAfter(WndObject* win, WndObject* other);
WndObject* wndSendToBack(WndObject* win);
void wndSetPriority(WndObject* win, int32_t priority);
int32_t wndGetPriority(const WndObject* win);
int32_t wndCountWindows();
WndObject* wndGetWindowAt(int32_t n);
WndObject* wndGetFirstWindow();
// Total, used and free windows, then total, used and free letters.
void wndGetPoolStats(int32_t out[6]);

// Messages and data -------------------------------------------------------------------------------------
int32_t wndSendMessage(WndObject* win, uint32_t msg, int32_t a, intptr_t b);  // 0 without procedure
int32_t wndSendCommand(WndObject* win, int32_t a, intptr_t b);
int32_t wndSendUserMessage(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t wndDescSendCommand(const WndCreateDesc* desc, int32_t a, intptr_t b);
int32_t wndDescSendUserMessage(const WndCreateDesc* desc, uint32_t msg, int32_t a, intptr_t b);
int32_t wndSetValue(WndObject* win, int32_t value);  // the old value
int32_t wndGetValue(const WndObject* win);
void* wndSetUserData(WndObject* win, void* data);  // the old pointer
void* wndGetUserData(const WndObject* win);
const char* wndGetName(const WndObject* win);
int32_t wndDefProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);

// State and style ---------------------------------------------------------------------------------------
uint32_t wndSetState(WndObject* win, uint32_t bits);
WndObject* wndClearState(WndObject* win, uint32_t bits);
uint32_t wndTestState(const WndObject* win, uint32_t bits);
bool wndIsTextSkipped(const WndObject* win);
bool wndIsFinished(const WndObject* win);
bool wndIsCursorMoved(const WndObject* win);
bool wndIsInputTaken(const WndObject* win);
WndObject* wndSetFinished(WndObject* win);
WndObject* wndInvalidate(WndObject* win);
WndObject* wndLockInput(WndObject* win);
WndObject* wndUnlockInput(WndObject* win);
bool wndIsInputUnlocked(const WndObject* win);
WndObject* wndSetNoCursorPos(WndObject* win);
WndObject* wndClearNoCursorPos(WndObject* win);
WndObject* wndHideCursor(WndObject* win);
WndObject* wndShowCursor(WndObject* win);
bool wndIsList(const WndObject* win);
bool wndIsPageMode(const WndObject* win);
bool wndIsSteady(const WndObject* win);
void wndSetOwnerWord(WndObject* win, uint32_t value);
void wndSetOwnerPair(WndObject* win, float f, float g);
void wndSetOwnerFlag(WndObject* win, uint32_t flag);
void wndSetParseHook(WndObject* win, WndParseHook hook);

// Geometry ------------------------------------------------------------------------------------------------
struct WndRect {
  float x0, y0, x1, y1;
};
WndObject* wndSetPos(WndObject* win, float x, float y, bool relative);
WndObject* wndSetSize(WndObject* win, float w, float h);
bool wndGetPos(const WndObject* win, float* x, float* y);
bool wndGetSize(const WndObject* win, float* w, float* h);
bool wndGetRect(const WndObject* win, WndRect* r);
bool wndGetClientRect(const WndObject* win, WndRect* r);
float wndGetClientX(const WndObject* win);
float wndGetClientY(const WndObject* win);
float wndGetClientW(const WndObject* win);
float wndGetClientH(const WndObject* win);
float wndGetContentX(const WndObject* win);
float wndGetContentY(const WndObject* win);
bool wndGetBorderSize(const WndObject* win, float* horizontal, float* vertical);
bool wndGetFrameBorderSize(int32_t type, float* horizontal, float* vertical);
float wndGetDrawDepth(const WndObject* win);

// Frame look ------------------------------------------------------------------------------------------------
WndObject* wndSetFrameType(WndObject* win, int32_t type);
int32_t wndGetFrameType(const WndObject* win);
bool wndIsPlainCustomFrame(const WndObject* win);
WndObject* wndSetColourIndex(WndObject* win, int32_t n);
WndObject* wndSetFrameColour(WndObject* win, float r, float g, float b, float a);
WndObject* wndSetLineColour(WndObject* win, float r, float g, float b, float a);
WndObject* wndSetLineColourPreset(WndObject* win, int32_t n);
WndObject* wndSetAlpha(WndObject* win, float a);
float wndGetAlpha(const WndObject* win);
WndFrameParams* wndGetFrameParams(WndObject* win);

// Text settings ---------------------------------------------------------------------------------------------
WndObject* wndSetFont(WndObject* win, int32_t slot, int32_t w, int32_t h);
WndObject* wndSetFontF(WndObject* win, int32_t slot, float w, float h);
WndObject* wndSetFontFit(WndObject* win, int32_t slot, float h);
bool wndGetFontCell(const WndObject* win, float* w, float* h);
bool wndGetFontSlotCell(int32_t slot, float* w, float* h);
WndObject* wndSetTextSpacing(WndObject* win, float letterGap, float lineGap);
const char* wndSetText(WndObject* win, const char* text, float x, float y, void* user);
WndObject* wndSetTextString(WndObject* win, const char* text);
WndObject* wndSetTextPos(WndObject* win, float x, float y);
WndObject* wndSetTextColour(WndObject* win, int32_t n);
WndObject* wndSetTextScale(WndObject* win, float scale);
WndObject* wndSetLetterInterval(WndObject* win, int32_t frames);
WndObject* wndSetLetterFade(WndObject* win, float gain);
WndObject* wndSetKerning(WndObject* win, bool on);
WndObject* wndSetShadow(WndObject* win, bool on);
WndObject* wndSetEdging(WndObject* win, bool on);
WndObject* wndSetWhiteEdging(WndObject* win, bool on);
WndObject* wndSetTextClip(WndObject* win, bool on);
// The text set-up screens and menus start from: font slot 0 at its own size, no kerning, edging or
// clipping, every letter at once.
WndObject* wndSetPlainText(WndObject* win);
int32_t wndLettersPending(const WndObject* win);

// Text lines ------------------------------------------------------------------------------------------------
using WndLineVisitFn = bool (*)(WndTextLine* line, int32_t n);
int32_t wndCountLines(const WndObject* win, WndLineVisitFn fn);
WndTextLine* wndGetLine(WndObject* win, int32_t n);
WndTextLine* wndLineNext(const WndTextLine* line);
void* wndGetLineUser(WndObject* win, int32_t n);
// Unlinks every added line, first to last, with message 24 for each; state 0x208.
void wndClearLines(WndObject* win);
