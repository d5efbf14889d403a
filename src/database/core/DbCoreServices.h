#pragma once
// The file and texture services the database core loads through. By default they are the file load
// manager (with buffers from the resource heap) and the texture pool; tests put fakes in their place
// to hold completions back or make textures fail. Set them before dbCoreCreate; null restores the
// default. The record must outlive its use.

#include <cstdint>

struct FileLoadRequest;
struct TextureRecord;

// A read ends with `done` exactly once, on the main thread: the data (the buffer it was given) or
// null when it failed or was cancelled, and the three user words it was given.
using DbLoadDoneFn = void (*)(void* data, uint64_t size, const intptr_t user[3]);

struct DbCoreFiles {
  uint64_t (*fileSize)(int32_t volume, const char* path);  // 0 when absent
  // Queues the read; *handleSlot holds the request until it completes (the service clears it). False
  // when it cannot be queued (no `done` follows).
  bool (*load)(FileLoadRequest** handleSlot, int32_t volume, const char* path, void* buffer, uint64_t capacity,
               int32_t priority, DbLoadDoneFn done, const intptr_t user[3]);
  // Stops a read; its `done` still comes (at once or later) with null.
  void (*cancel)(FileLoadRequest* request);
  void* (*allocBuffer)(uint64_t size, const char* name);
  void (*freeBuffer)(void* buffer);
};
void dbSetCoreFiles(const DbCoreFiles* files);
const DbCoreFiles& dbCoreFiles();

struct DbCoreTextures {
  // Starts loading a TID texture; null at once when the file does not exist.
  TextureRecord* (*load)(int32_t volume, const char* path);
  void (*release)(TextureRecord* texture);
  bool (*isReady)(const TextureRecord* texture);
  bool (*isFailed)(const TextureRecord* texture);  // a load that will never finish
  int32_t (*width)(const TextureRecord* texture);
  int32_t (*height)(const TextureRecord* texture);
  void (*clampWrap)(TextureRecord* texture);
  // The 2048 by 2048 interface surface, made with a clear colour of 0 (the device's colour is kept).
  TextureRecord* (*createUiSurface)(const char* name, int32_t width, int32_t height);
};
void dbSetCoreTextures(const DbCoreTextures* textures);
const DbCoreTextures& dbCoreTextures();
