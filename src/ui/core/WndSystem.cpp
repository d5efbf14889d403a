// The window-system block: built by wndInit in memory the start-up allocated, with the defaults of
// the colour and per-frame-type tables, and taken down by wndTerm.

#include <cstring>
#include <new>

#include "base/Log.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndLetterList.h"
#include "ui/core/WndSystemWork.h"
#include "ui/core/WndTransition.h"
#include "ui/font/WndFont.h"
#include "ui/text/WndText.h"

namespace {

WndSystemWork* g_work = nullptr;

constexpr float kOpenSeconds = 0.15f;
constexpr float kCloseSeconds = 0.2f;

void setRgba(float out[4], float r, float g, float b, float a) {
  out[0] = r;
  out[1] = g;
  out[2] = b;
  out[3] = a;
}

// Writes only the entries that differ from zero. Text colours 7 to 63, borders of types other than
// 2 and 3, and scroll-bar widths from type 4 up stay zero until a setter fills them.
void setDefaults(WndSystemWork& w) {
  const float grey = 0.87f;
  setRgba(w.textColours[0][0], grey, grey, grey, 1.0f);
  setRgba(w.textColours[0][1], grey, grey, grey, 1.0f);
  setRgba(w.textColours[1][0], 0.5f, 0.5f, 0.6f, 1.0f);
  setRgba(w.textColours[1][1], 0.23f, 0.23f, 0.23f, 1.0f);
  for (int k = 0; k < 2; ++k) {
    setRgba(w.textColours[2][k], 0.87f, 0.7f, 0.0f, 1.0f);
    setRgba(w.textColours[3][k], 0.9f, 0.2f, 0.2f, 1.0f);
    for (int n = 4; n <= 6; ++n) setRgba(w.textColours[n][k], 0.11f, 0.11f, 0.11f, 1.0f);
  }
  setRgba(w.shadowColour, 0.1f, 0.1f, 0.1f, 0.8f);
  setRgba(w.colourA[0], 0.49f, 0.47f, 0.54f, 1.0f);
  setRgba(w.colourB[0], grey, grey, grey, 1.0f);
  // The four values go in as left, top, right and bottom, so type 3 is inset by 8 above and below
  // but not at the sides.
  setRgba(w.borders[2], 8.0f, 8.0f, 8.0f, 8.0f);
  setRgba(w.borders[3], 0.0f, 8.0f, 0.0f, 8.0f);
  for (int t = 0; t <= 3; ++t) {
    w.scrollBarWidths[t] = 16.0f;
    setRgba(w.linePresets[t], grey, grey, grey, 1.0f);
  }
}

}  // namespace

WndSystemWork* wndGetWork() { return g_work; }

size_t wndGetWorkSize() { return sizeof(WndSystemWork); }

bool wndIsInitialised() { return g_work != nullptr; }

bool wndInit(const WndInitParams& params) {
  if (g_work != nullptr) {
    QV_LOG_ERROR("window: already initialised");
    return false;
  }
  // Placement new needs storage that is big enough and aligned for the type, so this is checked
  // before the block is touched.
  if (params.block == nullptr || params.size < sizeof(WndSystemWork) ||
      reinterpret_cast<uintptr_t>(params.block) % alignof(WndSystemWork) != 0) {
    QV_LOG_ERROR("window: the work block (%zu bytes) is missing, smaller than %zu bytes or misaligned", params.size,
                 sizeof(WndSystemWork));
    return false;
  }
  // Clearing must come before construction, which then writes the non-zero member defaults, such
  // as a text scale of 1.
  std::memset(params.block, 0, sizeof(WndSystemWork));
  auto* w = new (params.block) WndSystemWork();
  wndLetterListClear(&w->freeLetters);
  // Every letter starts on the free list, with its links cleared before it is appended.
  for (WndLetter& letter : w->letters) {
    wndLetterClearLinks(&letter);
    wndLetterListAppend(&w->freeLetters, &letter);
  }
  w->interfaceHeap = params.interfaceHeap;
  w->resourceHeap = params.resourceHeap;
  w->screenWidth = params.screenWidth;
  w->screenHeight = params.screenHeight;
  // Maps a colour byte to 0..1: 51 gives 0.2 and 255 gives 1.
  for (int i = 0; i < 256; ++i) w->byteToFloat[i] = static_cast<float>(i) / 255.0f;
  setDefaults(*w);
  w->fontOption = params.fontOption;
  w->openTime = kOpenSeconds;
  // 0.15 s becomes 9 frames at 60 per second; the closing time of 0.2 s becomes 12.
  w->openFrames = kOpenSeconds * 60.0f;
  w->closeTime = kCloseSeconds;
  w->closeFrames = kCloseSeconds * 60.0f;
  // Published before the next call, because wndDepthRange does nothing while wndGetWork returns
  // null.
  g_work = w;
  wndDepthRange(0.5f, 0.2f);
  wndInitTextTags();
  return true;
}

// Hands the storage back to the caller without freeing it, or null when there is no block.
void* wndTerm() {
  WndSystemWork* w = g_work;
  if (w == nullptr) return nullptr;
  // Whatever an owner did to the state bits, everything on the list goes.
  while (WndObject* first = w->head) {
    first->state |= kWndStateLinked;
    wndDestroy(first);
  }
  wndResReleaseAll();
  // Fonts are normally unloaded before; what is left would otherwise keep its textures for good.
  for (int32_t slot = 0; slot < kWndFontSlots; ++slot) {
    if (wndFontIsInstalled(slot) || wndFontIsLoading(slot)) {
      QV_LOG_WARN("window: font slot %d still in use at shutdown; released", slot);
      wndInstFontUnload(slot);
    }
  }
  // Cleared only after windows, art and fonts are released, so code reaching the block through
  // wndGetWork still finds it, and before the destructor, so nobody is handed a destroyed block.
  g_work = nullptr;
  w->~WndSystemWork();
  return w;
}

float wndScaleScreenW(float f) { return g_work != nullptr ? f * g_work->screenWidth : 0.0f; }
float wndScaleScreenH(float f) { return g_work != nullptr ? f * g_work->screenHeight : 0.0f; }
