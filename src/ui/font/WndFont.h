#pragma once
// The window system's three font slots: a ".ffu" font installed into a slot gets its glyph atlases
// ("TexFullFont") and half-width texture ("TexHalfFont") from the texture pool and its cache entries
// from the interface heap; fonts are loaded from the archives asynchronously and installed when the
// file arrives. The system font goes into slot 0, the event font into slot 2. Main thread only.

#include <cstddef>
#include <cstdint>

class CFuzFont;
struct FileLoadRequest;
struct TextureRecord;

constexpr int32_t kWndFontMaxAtlases = 7;  // the half-width texture takes the eighth handle
constexpr int32_t kWndFontDefaultAtlasSide = 512;
constexpr int32_t kWndFontDefaultAtlasCount = 3;
constexpr uint32_t kWndFontFullMemoryKind = 0x0C208060;
constexpr uint32_t kWndFontHalfMemoryKind = 0x09408060;
constexpr const char* kWndSystemFontPath = "/window/font/sysfont.ffu";
constexpr const char* kWndEventFontPath = "/window/font/advfont.ffu";

// Installs `size` bytes of font file into an empty slot; 0 for width, height or count takes 512, 512,
// 3, and the count is kept within 1..7. False (the slot stays empty, the data stays the caller's) for
// a bad slot, an installed one, a file the reader refuses, or textures or cache memory that cannot be
// had. The data must outlive the installation.
bool wndFontInstall(int32_t slot, const uint8_t* data, size_t size, int32_t width, int32_t height, int32_t count);
// Releases the slot's textures and cache; returns the font file for the caller to free (null when
// the slot was empty).
const uint8_t* wndFontUninstall(int32_t slot);
bool wndFontIsInstalled(int32_t slot);
// The slot's glyph cache; null when the slot is empty.
CFuzFont* wndFontGet(int32_t slot);
// Texture k of the slot (k = the atlas count gives the half-width texture); null when absent.
TextureRecord* wndFontGetAtlas(int32_t slot, int32_t k);
int32_t wndFontGetAtlasCount(int32_t slot);
int32_t wndFontGetHalfHeight(int32_t slot);
// Start of the window draw pass: atlases written this frame are unmapped (the glyphs reach the GPU).
void wndFontBeginAll();
// End of the draw pass: every cache entry ages by one.
void wndFontFlushAll();

// Loading from the archives ------------------------------------------------------------------------------
// Queues a load of the file into memory from the resource heap; wndFontLoadDone installs it with
// (p1, p2, p3) as atlas width, height and count. False for a missing file, no memory, a slot that is
// installed or already loading, or a request that cannot be queued.
bool wndInstFontLoad(int32_t slot, int32_t p1, int32_t p2, int32_t p3, int32_t archive, const char* path);
// The completion callback (main thread): installs the data, or frees it and logs why not.
int32_t wndFontLoadDone(void* data, FileLoadRequest* request);
bool wndFontIsLoading(int32_t slot);
// Cancels a pending load of the slot, uninstalls it and frees a file that wndInstFontLoad loaded;
// true when a file was freed.
bool wndInstFontUnload(int32_t slot);
