#include "WindowSystemScope.h"

#include "ui/core/Wnd.h"

namespace qvtest {

WindowSystemScope::WindowSystemScope(float screenWidth, float screenHeight) {
  storage_.reset(new uint8_t[wndGetWorkSize() + 64]);
  WndInitParams params;
  params.block = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(storage_.get()) + 63) & ~uintptr_t{63});
  params.size = wndGetWorkSize();
  params.screenWidth = screenWidth;
  params.screenHeight = screenHeight;
  ok_ = wndInit(params);
}

WindowSystemScope::~WindowSystemScope() { term(); }

void WindowSystemScope::term() {
  if (ok_) wndTerm();
  ok_ = false;
}

}  // namespace qvtest
