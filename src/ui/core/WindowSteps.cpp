/*
 * Starts and stops the window system as two engine steps. The start step takes one block from
 * resource memory, hands it to wndInit with the heaps and screen size, and gives it back if that
 * fails. The stop step logs what was used, unloads the fonts and frees the block that wndTerm
 * returns.
 */
#include "ui/core/WindowSteps.h"

#include "base/Log.h"
#include "database/tables/DbTables.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/system/EngineConfig.h"
#include "runtime/system/SystemSteps.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndRes.h"
#include "ui/core/WndTypes.h"
#include "ui/font/WndFont.h"
#include "ui/sprite/UiSprite.h"
#include "ui/text/WndText.h"

namespace {

bool windowStart(const EngineConfig& config) {
  const size_t size = wndGetWorkSize();
  void* block = mlMemory::AllocResource(size, "wndSystemWork");
  if (block == nullptr) {
    QV_LOG_ERROR("window: no room for the window system (%zu bytes) in memResource", size);
    return false;
  }
  WndInitParams params;
  params.block = block;
  params.size = size;
  params.interfaceHeap = mlGetInterfaceHeap();
  params.resourceHeap = mlGetResourceHeap();
  params.fontOption = config.windowFlag;
  // Both sizes must be positive; otherwise both keep the defaults of WndInitParams.
  if (config.displayWidth > 0 && config.displayHeight > 0) {
    params.screenWidth = static_cast<float>(config.displayWidth);
    params.screenHeight = static_cast<float>(config.displayHeight);
  }
  if (!wndInit(params)) {
    mlMemory::FreeResource(block);
    return false;
  }
  wndTextUseBatcher();
  QV_LOG_INFO("window: system ready: %d windows, %d letters, %d font slots, screen %.0f x %.0f, %zu bytes",
              kWndPoolSize, kWndLetterPoolSize, kWndFontSlots, params.screenWidth, params.screenHeight, size);
  return true;
}

bool windowStop(const EngineConfig&) {
  // A system that never started counts as stopped, so this step succeeds after a failed start.
  if (!wndIsInitialised()) return true;
  // What the run's screens showed of the data's interface art and texts, for checking a data set.
  uiSpriteLogUsed();
  wndResLogIconsUsed();
  dbLogStrUsed();
  for (int32_t slot = 0; slot < kWndFontSlots; ++slot) wndInstFontUnload(slot);
  // Counted before wndTerm, because the count walks the list held in the system's work block.
  const int32_t open = wndCountWindows();
  void* block = wndTerm();
  mlMemory::FreeResource(block);
  QV_LOG_INFO("window: system stopped (%d windows were still open)", open);
  return true;
}

}  // namespace

void windowRegisterSteps() {
  sysSetStep(SysStep::WindowSystemInit, windowStart);
  sysSetStep(SysStep::WindowSystemTerm, windowStop);
}
