#pragma once
// Console mount names and the file calls on them. Game code names files as "app0:/..." (the game's
// data folder), "addcont0:..." (add-on content: folders "DLC_JP", "DLC_EN" or "DLC_CN" inside the data
// folder, and the add-on packs mounted from them into twelve slots) and "savedata0:..." (the store
// folder). Paths without a mount name are relative to the data folder. A path that would leave its
// mount's folder ("..", an absolute path, a symbolic link out) is refused with a logged reason. Every
// call holds the kernel's file lock.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "sources/kernel/DataFolder.h"  // the folder "app0:" stands for

namespace platform::os {
class File;
struct FileOpenFlags;
}  // namespace platform::os

// Results of the file calls (as the console reports them, read as signed values).
constexpr int32_t kKernelErrNotFound = static_cast<int32_t>(0x80010002u);
constexpr int32_t kKernelErrReadWrite = static_cast<int32_t>(0x80010009u);
constexpr int32_t kKernelErrNoDirectory = static_cast<int32_t>(0x80010018u);

// Open flags.
constexpr int32_t kKernelOpenRead = 0x0001;
constexpr int32_t kKernelOpenWrite = 0x0002;
constexpr int32_t kKernelOpenAppend = 0x0100;
constexpr int32_t kKernelOpenCreate = 0x0200;
constexpr int32_t kKernelOpenTruncate = 0x0400;
constexpr int32_t kKernelOpenExclusive = 0x0800;

// Seek origins.
constexpr int32_t kKernelSeekSet = 0;
constexpr int32_t kKernelSeekCur = 1;
constexpr int32_t kKernelSeekEnd = 2;

constexpr int32_t kKernelFileSlots = 20;
constexpr int32_t kKernelDirectorySlots = 20;
constexpr int32_t kKernelAddonSlots = 12;

constexpr int32_t kKernelModeDirectory = 4096;
constexpr int32_t kKernelModeRegular = 8192;

// Only mode and size are written; other fields of a caller's record stay as they were.
struct KernelFileStat {
  int32_t mode;
  int64_t size;
};

struct KernelDirEntry {
  KernelFileStat stat;
  char name[256];
};

// The region code (0 Japan, 1 other, 2 Chinese-speaking, 3 Europe) that picks movie variants; the
// start-up registers the store's answer. 1 while nothing is registered.
using KernelRegionFn = int32_t (*)();
void kernelSetRegionSource(KernelRegionFn source);
KernelRegionFn kernelGetRegionSource();
int32_t kernelGetRegion();

// The path relative to its mount's folder, with language and region variants applied:
// app0:/data/GAME.CPK -> data/GAME.CPK (English), addcont0:X/a -> DLC_EN/X/a, savedata0:n -> n.
// False for another mount name. With `out` null it only tells whether the mount name is known.
bool kernelTranslatePath(const char* consolePath, std::string* out);
// The host path of a console path: under the data folder (letter case of existing names is matched
// without regard to case) or the store folder. False, with a logged reason, for an unknown mount name
// or a path that would leave its folder.
bool kernelHostPath(const char* consolePath, std::string& out);
// Names cross between the console's code page 932 and the host's UTF-8: console paths become host
// paths through kernelCp932ToHost, host names in listings come back through kernelHostToCp932. False
// (logged) for text that has no form in the other encoding; ASCII passes unchanged.
bool kernelCp932ToHost(const std::string& cp932, std::string& host);
bool kernelHostToCp932(const std::string& host, std::string& cp932);
constexpr size_t kKernelWideNameSize = 512;
// Wide text (one code point a character) to code page 932 in a buffer of kKernelWideNameSize bytes,
// cut after the last whole character that fits; an empty string when the text has no such form.
// Returns out.
char* kernelWideToCp932(char* out, const wchar_t* wideText);

// Opens a file for the data layer (archives, their data files, loose files): a regular file only,
// never waiting on open, and, for a path inside the data folder, only when the opened file really
// lies inside its folder (an add-on folder "DLC_xx" for paths in one, else the data folder), so a
// link leading out is refused however it got there. False with a logged reason.
bool kernelOpenDataFile(const std::string& hostPath, const platform::os::FileOpenFlags& flags,
                        platform::os::File& file);

// The add-on pack slot (0 to 11) of "addcont0:KORVALDUSTADLCnn...", else -1.
int32_t kernelParseAddonPath(const char* consolePath);

int32_t kernelGetFileStat(const char* consolePath, KernelFileStat* status);
// A file slot (0 to 19) or -1. The mode is not used.
int32_t kernelOpenFile(const char* consolePath, int32_t flags, int32_t mode);
int32_t kernelGetFileSize(int32_t file, KernelFileStat* status);
// Bytes read, or kKernelErrReadWrite.
int32_t kernelReadFile(int32_t file, void* buffer, uint32_t count);
// Bytes written, kKernelErrReadWrite, or 0 for a file inside an add-on pack.
int32_t kernelWriteFile(int32_t file, const void* buffer, uint32_t count);
// The new position, or kKernelErrReadWrite for a bad file, origin or position. Store files have no
// position: only a seek to their start is accepted.
int64_t kernelSeekFile(int32_t file, int64_t offset, int32_t whence);
int32_t kernelCloseFile(int32_t file);
// One folder, created with the given permission bits; 0 or kKernelErrNoDirectory.
int32_t kernelMakeDirectory(const char* consolePath, int32_t mode);

// A directory slot (0 to 19) or -1.
int32_t kernelOpenDirectory(const char* consolePath);
// 1 with the next entry, 0 at the end (or for a bad slot). Hidden names and "." and ".." are skipped.
int32_t kernelReadDirectory(int32_t directory, KernelDirEntry* entry);
int32_t kernelCloseDirectory(int32_t directory);

// Add-on packs. `label` is the 16-character add-on label whose characters from the 15th on give the
// add-on number ("KORVALDUSTADLC05"). Mounting needs the folder DLC_xx/<label> and mounts the pack
// DLC_xx/<label>/<label>.cpk into the number's slot; 0, or -1 when the number is not 0..11, the mount
// point is given, the folder is missing or the pack does not mount (the slot then stays free).
int32_t kernelMountAddonContent(const char* label, const void* mountPoint);
int32_t kernelUnmountAddonContent(const char* label, const void* mountPoint);
bool kernelIsAddonSlotMounted(int32_t slot);
// Empties every add-on slot; the start-up puts it into KernelHooks::addonSlotsClear.
void kernelClearAddonSlots();

// One mounted add-on pack as the kernel sees it. The pack file system registers the mount function.
struct KernelPackEntry {
  bool directory;
  uint32_t size;
  char name[256];
};

class KernelAddonPack {
 public:
  virtual ~KernelAddonPack() = default;
  virtual bool open(const char* path, int32_t& handle) = 0;
  virtual bool read(int32_t handle, void* buffer, uint32_t length, uint32_t& bytesRead) = 0;
  virtual bool seek(int32_t handle, uint32_t position) = 0;
  virtual bool tell(int32_t handle, uint32_t& position) = 0;
  virtual bool size(int32_t handle, uint32_t& size) = 0;
  virtual bool close(int32_t handle) = 0;
  virtual bool openDirectory(const char* path, int32_t& listing) = 0;
  virtual bool readDirectory(int32_t listing, KernelPackEntry& entry) = 0;
  virtual bool closeDirectory(int32_t listing) = 0;
};

// Mounts "<basePath>.cpk"; null (with a logged reason) when the pack cannot be used.
using KernelAddonPackMountFn = std::unique_ptr<KernelAddonPack> (*)(const std::string& basePath);
void kernelSetAddonPackMount(KernelAddonPackMountFn mount);
