// Lays arbitrary text out as window text: malformed tags, cut multi-byte characters, any styles.
// The first byte picks the window style, the encoding and the text options; the rest is the text.
// The window system lives for the whole run in a block of its own; letters are drawn into a sink
// that only checks the primitives it is given.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "graphics/prim/Prim.h"
#include "sources/kernel/Kernel.h"
#include "ui/core/Wnd.h"
#include "ui/text/WndText.h"

namespace {

void checkPrim(const WndTextPrim& p, void*) {
  if (p.vertices == nullptr || p.vertexCount < 2 || p.vertexCount > 4) std::abort();
  volatile float sum = 0;
  for (int32_t i = 0; i < p.vertexCount; ++i) sum = sum + p.vertices[i].x + p.vertices[i].a;
}

bool setUp() {
  static std::unique_ptr<uint8_t[]> storage(new uint8_t[wndGetWorkSize() + 64]);
  auto base = reinterpret_cast<uintptr_t>(storage.get());
  WndInitParams params;
  params.block = reinterpret_cast<void*>((base + 63) & ~uintptr_t{63});
  params.size = wndGetWorkSize();
  if (!wndInit(params)) return false;
  wndSetTextPrimSink(checkPrim, nullptr);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = setUp();
  if (!ready || size < 1) return 0;
  const uint8_t pick = data[0];
  const uint32_t styles[8] = {0,
                              kWndStyleWrapText,
                              kWndStyleCentreLines,
                              kWndStyleWrapText | kWndStyleRules,
                              kWndStylePage | kWndStyleScrollBar,
                              kWndStyleList,
                              kWndStyleAutoWidth | kWndStyleAutoHeight | kWndStyleMarquee,
                              kWndStyleRules | kWndStyleCentreLines};
  kernelSetLanguage((pick & 0x08) != 0 ? 2 : 1);
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);  // ends with a terminator

  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "fuzz";
  desc.style = styles[pick & 7];
  desc.frameType = (pick >> 6) & 3;
  desc.w = 120;
  desc.h = 60;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) return 0;
  wndSetFont(win, 0, 16 + (pick >> 4 & 3) * 4, 20);
  wndSetTextSpacing(win, (pick & 0x10) != 0 ? 2.0f : 0.0f, 1.0f);
  wndSetKerning(win, (pick & 0x20) != 0);
  wndSetShadow(win, true);
  wndSetTextClip(win, true);
  WndTextLine line;
  if ((desc.style & (kWndStylePage | kWndStyleList)) != 0) {
    win->list.itemCount = 1;
    win->list.visibleRows = 1;
    win->list.rowHeight = 20;
    wndAddLineText(win, &line, text.c_str(), 1, nullptr);
  }
  wndSetText(win, text.c_str(), 0, 0, nullptr);
  wndTextUpdate(win, 60.0f);
  wndTextUpdate(win, 30.0f);
  wndTextDraw(win);
  volatile float w = wndTextWidth(win, text.c_str()) + wndTextFitScale(win, 100.0f, text.c_str());
  (void)w;
  wndDestroy(win);
  return 0;
}
