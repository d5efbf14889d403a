#include "TextureWait.h"

#include <chrono>
#include <thread>

#include "graphics/texture/TexturePool.h"

namespace qvtest {

bool waitTextureReady(TextureRecord* t) {
  if (t == nullptr) return false;
  // The bound only keeps a lost set-up from hanging the run; the test's own time limit is far shorter.
  for (int i = 0; i < 600000 && texPoolGetState(t) != 2 && !gptIsLoadFailed(t); ++i) {
    gptUpdate();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return texPoolGetState(t) == 2;
}

}  // namespace qvtest
