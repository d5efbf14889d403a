#pragma once
// The window system on a block of its own for tests of screens and battle interface windows: made
// with the scope, torn down with it (the game core's set-up needs it too).

#include <cstdint>
#include <memory>

class CLibKelt;

namespace qvtest {

class WindowSystemScope {
 public:
  explicit WindowSystemScope(float screenWidth = 960.0f, float screenHeight = 544.0f);
  // With the heaps that font cache entries and loaded font files come from (tests that install fonts).
  WindowSystemScope(CLibKelt* interfaceHeap, CLibKelt* resourceHeap, float screenWidth = 960.0f,
                    float screenHeight = 544.0f);
  ~WindowSystemScope();
  WindowSystemScope(const WindowSystemScope&) = delete;
  WindowSystemScope& operator=(const WindowSystemScope&) = delete;
  bool ok() const { return ok_; }
  // Tears the window system down before the scope ends, while the heaps that windows' data live in
  // still stand (a fixture whose world frees them first).
  void term();

 private:
  std::unique_ptr<uint8_t[]> storage_;
  bool ok_ = false;
};

}  // namespace qvtest
