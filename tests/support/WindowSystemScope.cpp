/*
 * Starts the window system in a work block that the scope owns, and ends it at most once, through
 * term() or the destructor.
 */
#include "WindowSystemScope.h"

#include "ui/core/Wnd.h"

namespace qvtest {

namespace {

bool initOn(std::unique_ptr<uint8_t[]>& storage, WndInitParams params) {
  storage.reset(new uint8_t[wndGetWorkSize() + 64]);
  // Rounds the start up to a multiple of 64, for which the storage has 64 spare bytes: 0x1010
  // becomes 0x1040, an aligned address stays, and the full work size still fits behind it.
  params.block = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(storage.get()) + 63) & ~uintptr_t{63});
  params.size = wndGetWorkSize();
  return wndInit(params);
}

}  // namespace

WindowSystemScope::WindowSystemScope(float screenWidth, float screenHeight) {
  WndInitParams params;
  params.screenWidth = screenWidth;
  params.screenHeight = screenHeight;
  ok_ = initOn(storage_, params);
}

WindowSystemScope::WindowSystemScope(CLibKelt* interfaceHeap, CLibKelt* resourceHeap, float screenWidth,
                                     float screenHeight) {
  WndInitParams params;
  params.screenWidth = screenWidth;
  params.screenHeight = screenHeight;
  params.interfaceHeap = interfaceHeap;
  params.resourceHeap = resourceHeap;
  ok_ = initOn(storage_, params);
}

WindowSystemScope::~WindowSystemScope() { term(); }

void WindowSystemScope::term() {
  if (ok_) wndTerm();
  ok_ = false;
}

}  // namespace qvtest
