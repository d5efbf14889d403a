#pragma once
// The texture pool: every picture the game shows is a reference-counted record of one fixed array.
// Records come from TID files loaded asynchronously through the file manager, from TID images in
// memory (CL3 members), as blank RGBA or DXT textures the program fills itself, over caller memory,
// or as render targets backed by a render surface. Palette images are expanded on worker threads;
// the per-frame step (gptUpdate) turns finished work into ready textures and destroys released
// records, never at once. A record is on exactly one list: free, loading, ready or release.
//
// Owners poll a loading record: texPoolGetState is 2 once it can be drawn; gptIsLoadFailed tells a
// load that will never finish (missing data or a broken image), which the owner still releases.
// Main thread, except the set-up threads that own their record's pixels while flag bit 0 is set and
// gptSetupTidFromMemory and gptRelease, which loader threads may call.

#include <atomic>
#include <cstdint>

#include "graphics/texture/TextureObject.h"
#include "runtime/util/NodeList.h"

class CSurface;
struct FileLoadRequest;
struct ThreadPair;

constexpr uint32_t kGptFlagSetupThread = 0x1;  // a set-up thread works on the record
constexpr uint32_t kGptFlagBuildPending = 0x2;  // an image handed in off the main thread, built by gptUpdate
constexpr uint32_t kGptFlagLinear = 0x4;       // linear filtering chosen by texPoolSetLinearFilter
constexpr uint32_t kGptFlagLoadFailed = 0x8;   // the data never came, or it is not a usable TID image
constexpr int32_t kGptRecordCount = 1024;
constexpr int32_t kGptRenderTargetDepth = 4;

enum class GptList : int32_t { Free = 0, Ready = 1, Loading = 2, Release = 3 };

struct TextureRecord : ListNode {
  TextureObject texture;
  std::atomic<uint32_t> flags{0};
  FileLoadRequest* request = nullptr;  // the file request while the TID file loads
  int32_t refCount = 0;                // extra references beyond the creator's
  CSurface* surface = nullptr;         // render-target records
  int32_t surfaceIndex = 0;            // the colour buffer drawn from a render-target record
  uint32_t serial = 0;                 // changes whenever the record is released
  void* imageCopy = nullptr;           // the TID copy a set-up thread expands (or gptUpdate builds)
  uint32_t pendingSize = 0;            // its size while it waits for gptUpdate
  int32_t setupThread = -1;            // the kernel thread that expanded it, until joined
};

// Set-up and the frame ---------------------------------------------------------------------------------
// False when a pool exists or memory cannot be had. `threads` (priority, affinity) is copied for the
// set-up threads; null takes defaults.
bool gptInit(int32_t recordCount, const ThreadPair* threads);
// Waits for running set-up threads, stops outstanding file loads, releases every record's texture
// and surface and frees the pool; false without a pool.
bool gptTerm();
// Once per frame on the main thread: finished loads become ready, released records are destroyed.
bool gptUpdate();
int32_t gptGetReadyCount();
int32_t gptGetCapacity();
TextureRecord* gptGetReadyAt(int32_t n);
int32_t gptGetListCount(GptList list);

// Creation (null when no record is free or the texture cannot be made) ---------------------------------
// Starts loading a TID file; the record is on the loading list. Null at once for a file the file
// manager does not find. `name` (its file part, when under 32 bytes) names the record; without one
// the record takes the image's name when it arrives. `forceThread` expands on a set-up thread even
// for images that need no expansion; `mode` is handed to the file manager's callback flags (bit 1);
// `bufferMemory` chooses buffer-kind texel memory.
TextureRecord* gptLoadTid(int32_t volume, const char* path, const char* name, int32_t priority, bool forceThread,
                          bool mode, bool bufferMemory);
TextureRecord* gptLoad(int32_t volume, const char* path, const char* name, int32_t priority, bool forceThread,
                       bool bufferMemory);
// From a TID image in memory (copied for palette images, which expand on a set-up thread). The
// record takes the image's own name; `name` is not used. Called on another thread than the one that
// made the pool (a loader's upload thread), it copies the image and leaves the GPU work to the next
// gptUpdate; the record is loading until then.
TextureRecord* gptSetupTidFromMemory(const char* name, const void* image, uint32_t size);
TextureRecord* gptCreateRaw(const char* name, int32_t width, int32_t height, int32_t unused, uint32_t memoryKind);
// DXT1 (3) or DXT5 (7); null for a side that is not a power of two or another format.
TextureRecord* gptCreateCompressed(const char* name, int32_t width, int32_t height, int32_t format,
                                   const void* data);
// Over caller-owned RGBA memory.
TextureRecord* gptCreateTarget(const char* name, int32_t width, int32_t height, void* memory);
// A render surface (CSurface::Create with these values); null when it cannot be made.
TextureRecord* gptCreateRenderTarget(const char* name, uint8_t colorFormat, uint8_t surfaceType, uint8_t layout,
                                     uint8_t depthMode, int32_t width, int32_t height, int32_t count);

// References -------------------------------------------------------------------------------------------------
// The first loading, then ready record of exactly that name, with a reference added; null when none.
TextureRecord* gptFind(const char* name);
// A reference added to a loading or ready record that (when a name is given) still has that name.
TextureRecord* gptAddRef(TextureRecord* record, const char* name);
// Drops a reference; the last one stops its file load and moves it to the release list (drawable
// until the next gptUpdate). False for null and for a record that is free already.
bool gptRelease(TextureRecord* record);

// The work of a set-up thread (expansion, freeing the image copy, clearing flag bit 0) on the calling
// thread, for a prepared record that no thread works on.
void gptSetupTidNow(TextureRecord* record);

// Called by every set-up thread before it expands, with its record; null (the default) calls nothing.
// Lets a caller hold the thread at a known point, e.g. to release a record while it runs.
using GptSetupThreadHook = void (*)(TextureRecord* record);
void gptSetSetupThreadHook(GptSetupThreadHook hook);

// Use -------------------------------------------------------------------------------------------------------
bool gptCopyPixels(TextureRecord* record, uint32_t bytes, const void* source);
// The drawable texture: a render surface's colour buffer, or the loaded texture; null while the record
// loads, failed or is free.
GpuTexture* texPoolGetReadyTexture(const TextureRecord* record);
// 2 when drawable (a render surface, or a texture loaded without error and nothing pending), else 1.
int32_t texPoolGetState(const TextureRecord* record);
bool gptIsLoadFailed(const TextureRecord* record);
bool gptIsRenderSurface(const TextureRecord* record);
// Linear (or nearest) filtering for the record's texture or its surface's first colour buffer, kept
// for a texture still loading. 0, or 1 when the texture does not exist yet.
int32_t texPoolSetLinearFilter(TextureRecord* record, bool linear);
int32_t gptSetLinearFilter(TextureRecord* record, bool linear);
// Width and height in texels (render targets: the surface's).
int32_t gptGetWidth(const TextureRecord* record);
int32_t gptGetHeight(const TextureRecord* record);

// Nested off-screen drawing, four deep. Push flushes the batcher and binds the record's surface;
// null for a record without surface or a full stack. Pop flushes and binds what was bound before;
// false without a push.
TextureRecord* gptPushRenderTarget(TextureRecord* record, int32_t colorBufferIndex, bool clear, uint32_t clearMask);
bool gptPopRenderTarget();
int32_t gptGetRenderTargetDepth();

// The allocator pair handed to the file manager: 128-byte-aligned blocks.
void* gptAllocImage(uint32_t size);
void gptFreeImage(void* block);
