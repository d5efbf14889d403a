/*
 * Resets a configuration record to one complete set of defaults for the caller to adjust. Values
 * set before the call are lost, because the whole record is overwritten first.
 */
#include "runtime/system/EngineConfig.h"

namespace {

constexpr uint32_t kAllCores = 0x70000;

}  // namespace

EngineConfig* EngineConfigSetDefault(EngineConfig* config) {
  if (config == nullptr) return nullptr;
  EngineConfig& c = *config;
  // Clears what no line below names, such as the trophy pointers, the title id and the add-on
  // label.
  c = EngineConfig{};
  c.renderWidth = 960;
  c.renderHeight = 544;
  c.displayWidth = 960;
  c.displayHeight = 544;
  c.surfaceSize = 1024;
  c.interfaceHeapSize = 0x400000;
  c.interfaceHeapGranule = 256;
  c.resourceHeapSize = 0x8200000;
  c.resourceHeapGranule = 2048;
  c.reserved[0] = 2048;
  c.reserved[1] = 0xC00000;
  c.reserved[2] = 1024;
  c.reserved[3] = 16;
  c.reserved[4] = 32;
  c.windowFlag = 0;
  c.systemTextLanguage = 0;
  c.fileDoneThread = {172, kAllCores};
  c.fileServerThread = {159, kAllCores};
  c.dataPathThread1 = {161, kAllCores};
  c.dataPathThread2 = {168, kAllCores};
  c.compressThread = {164, kAllCores};
  c.batcherThread = {164, kAllCores};
  c.scriptLoaderThread = {180, kAllCores};
  c.dataPathThread3 = {184, kAllCores};
  c.trophyThread = {170, kAllCores};
  c.ultThread = {158, kAllCores};
  c.padMode = 2;
  c.padDeadZone = 32;
  c.fileFlags = 0;
  c.firstAddonVolume = -1;
  c.lastAddonVolume = -1;
  c.addonFolders = nullptr;
  c.addonFolderCount = 0;
  // A merely value-initialised record holds 0 here, which reads as a volume number; -1 is what
  // means none.
  c.overrideVolume = -1;
  return config;
}
