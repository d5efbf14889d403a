#pragma once
// The file load manager: every asset is loaded through it. Game code asks for a path under an
// archive type (the volume id: 0 SYSTEM, 1 GAME, 2 GAME2, 3 SOUND, 4 MOVIE, 5 to 12 add-on archives,
// 13 PATCH); the manager finds where the file really lies (add-on archives, loose add-on files, the
// European overlay in region 3, the archive itself), queues a request, reads up to three files at a
// time (smaller priority values first, equal ones in arrival order) and, on a later frame, runs the
// owner's completion callback on the main thread inside fsoUpdate. A callback gets a null buffer
// exactly once when its load was stopped, released, could not start or failed to read.

#include <cstddef>
#include <cstdint>

#include "middleware/cri/CriFs.h"

struct FileLoadRequest;
struct FileVolumeSlot;

// Returns non-zero when done with the data; 0 asks to be called again on the next frame.
using FsoCompletionFn = int32_t (*)(void* buffer, FileLoadRequest* request);
using FsoAllocateFn = void* (*)(uint32_t size);
using FsoFreeFn = void (*)(void* buffer);

constexpr int32_t kFsoVolumeSlots = 32;
constexpr int32_t kFsoLoaderSlots = 3;
constexpr int32_t kFsoRequestCount = 1024;
constexpr int32_t kFsoDefaultPriority = 2;
constexpr int32_t kFsoPathMax = 128;
constexpr int32_t kFsoCallbackOnThread = 1;  // callback flag: run the callback on a thread of its own

enum FsoVolume : int32_t {
  kFsoVolumeSystem = 0,
  kFsoVolumeGame = 1,
  kFsoVolumeGame2 = 2,
  kFsoVolumeSound = 3,
  kFsoVolumeMovie = 4,
  kFsoVolumeAddonFirst = 5,
  kFsoVolumeAddonLast = 12,
  kFsoVolumePatch = 13,
};

// What a caller passes with a load. The parameter words are the caller's own (a size, a bank index,
// a slot number...) and are handed back untouched; the manager never reads meaning into them. A
// caller that gives its own buffer sizes it with fsoGetFileSize; one that wants a bound says so in
// `capacity` (the bytes its buffer holds; 0 trusts the resolved size). user[0] is the owning object.
struct FileLoadParams {
  int32_t params[4] = {};
  intptr_t user[4] = {};
  uint64_t capacity = 0;
  FsoCompletionFn callback = nullptr;
  int32_t callbackFlags = 0;
};

struct FsoThreadParams {
  int32_t callbackPriority = 172;
  int32_t callbackAffinity = 0x70000;
  int32_t serverPriority = 159;
  int32_t serverAffinity = 0x70000;
};

// Set-up and frame ----------------------------------------------------------------------------------
// Starts the file layer when nobody did. False when the manager exists or a part cannot start.
bool fsoInit(const FsoThreadParams* params, uint32_t flags);
// Ends every queued and active request (callbacks with a null buffer), unbinds every volume.
bool fsoTerm();
// Once per frame on the main thread: starts queued reads and runs the completions.
bool fsoUpdate();
void fsoGetFsConfig(const int32_t* counts, int32_t* out);
bool fsoSetAddonLabel(const char* label, int32_t firstVolume, int32_t lastVolume);
bool fsoIsBusy();
bool fsoIsLoading(int32_t priority);
// Set by a failed archive bind or a read error; never cleared.
bool fsoGetStateFlag();
void fsoSetError();
void fsoLock();
void fsoUnlock();

// Archives --------------------------------------------------------------------------------------------
bool fsoBindArchive(int32_t volumeId, const char* path, int32_t ignored, int32_t workSize, int32_t extraSize);
bool fsoUnbindArchive(int32_t volumeId);
void fsoUnbindAll();
FileVolumeSlot* fsoFindVolume(int32_t volumeId);
FileVolumeSlot* fsoFindFreeVolume();
bool fsoIsVolumeBound(int32_t volumeId);
// Binds the archive unless the volume is already bound, and only when the data folder holds it (for
// services that run before the boot binds the game's archives).
enum class FsoBindResult { AlreadyBound, Bound, Absent, Failed };
FsoBindResult fsoBindArchiveIfUnbound(int32_t volumeId, const char* consolePath);
// "SYSTEM" for an archive bound from ".../SYSTEM.CPK"; null when not bound.
const char* fsoGetVolumeName(int32_t volumeId);
CriFsBinderHn fsoGetVolumeBinder(int32_t volumeId);
void fsoFormatVolumeName(int32_t volumeId, char* buffer, size_t size);
uint64_t fsoGetFileSizeInVolume(int32_t volumeId, const char* path);

// Loads -----------------------------------------------------------------------------------------------
// The size a load of this path would read after resolution; 0 when absent.
uint64_t fsoGetFileSize(int32_t archive, const char* path);
bool fsoLoad(FileLoadRequest** handleSlot, int32_t archive, const char* path, void* buffer,
             const FileLoadParams* params, int32_t priority);
// Without buffer: allocate(size) gives one at dispatch, free(buffer) takes it back right after the
// completion (or before the null-buffer callback of a stopped load).
bool fsoLoadWithAllocator(FileLoadRequest** handleSlot, int32_t archive, const char* path,
                          FsoAllocateFn allocate, FsoFreeFn free, const FileLoadParams* params,
                          int32_t priority);
FileLoadRequest* fsoCreateRequest(int32_t archive, const char* path, void* buffer,
                                  const FileLoadParams* params, int32_t priority);
// Ends or detaches a request: a queued one ends at once (callback with null); a loading one is stopped
// (null callback on the next update) and null is returned; one whose callback runs or ran is returned
// and finished by the next update.
FileLoadRequest* fsoRelease(FileLoadRequest* request, bool keepData);

void* fsoGetData(const FileLoadRequest* request);
uint64_t fsoGetLoadedSize(const FileLoadRequest* request);
// '/' and then at most n - 1 characters of the stored path (always terminated).
void fsoGetPath(const FileLoadRequest* request, char* out, size_t n);
int32_t fsoGetParam(const FileLoadRequest* request, int32_t index);
intptr_t fsoGetUserData(const FileLoadRequest* request, int32_t index);
bool fsoSetUserData(FileLoadRequest* request, int32_t index, intptr_t value);
int32_t fsoGetPriority(const FileLoadRequest* request);  // 2 for null
bool fsoSetPriority(FileLoadRequest* request, int32_t priority);
// The volume the file is read from (the archive type asked for when it came from elsewhere).
int32_t fsoGetArchive(const FileLoadRequest* request);
int32_t fsoGetQueuedCount();

void fsoPrefetch(int32_t archive, const char* path, int32_t flags, void* callback, void* context,
                 int32_t extra);
// The add-on's mount name: the label's first 14 characters and the number as "%02d".
void fsoGetAddonMountName(char* buffer, size_t size, int32_t number);
// Path aliases of the sound manager: none.
bool fsoMapPath(char* out, size_t size, const char* path, int32_t flags);

// Path helpers (a code-page 932 double-byte character counts as one) ----------------------------------
void fsoPathToSlash(char* path);
// The part after the last '/' or '\'.
const char* fsoPathFileName(const char* path);
// The file name without its last extension, at most size - 1 characters.
void fsoPathBaseName(const char* path, char* out, size_t size);
