#pragma once
// One font slot of the window-system block (internal to the window system).

#include <cstddef>
#include <cstdint>

#include "ui/font/FuzFont.h"

struct FileLoadRequest;
struct TextureRecord;

struct WndFontSlot {
  CFuzFont font;
  const uint8_t* file = nullptr;  // null: the slot is empty
  size_t fileSize = 0;
  TextureRecord* textures[kFuzMaxAtlases] = {};  // the atlases, then the half-width texture
  int32_t atlasCount = 0;
  int32_t halfHeight = 0;
  FuzCacheEntry* entries = nullptr;  // from the interface heap
  FileLoadRequest* loading = nullptr;  // a wndInstFontLoad on its way
  void* loadedBlock = nullptr;         // the file, when wndInstFontLoad loaded it (resource heap)
};
