#pragma once
// The local store: one folder that holds the settings file, the save files, the achievements file and
// the crash note. The folder is $XDG_DATA_HOME/quorvale (or ~/.local/share/quorvale), or the one set
// with storeSetFolder (the program's --store option). Files in it are named by plain relative names
// and replaced whole, atomically. All calls are safe from any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::store {

enum class StoreRead {
  Ok,
  Missing,     // no such file (or no store open)
  Unreadable,  // the file is there but could not be read; it must not be replaced blindly
  NotAFile,    // a folder, pipe or device is there: no retry will help, and nothing may replace it
};

// The folder to use from now on; an empty text goes back to the default. Takes effect at the next
// storeOpen (an open store is closed).
void storeSetFolder(const std::string& folder);
// The default folder for the given XDG_DATA_HOME and HOME values (either may be null or empty);
// empty when neither is usable.
std::string storeDefaultFolderFor(const char* xdgDataHome, const char* home);
// The folder storeOpen uses: the one set, else the default from the environment.
std::string storeChosenFolder();

// Creates the folder (mode 0700) when missing and checks that a file can be written in it. False, with
// a logged reason, when the store cannot be used; every file call then fails.
bool storeOpen();
// Why the last storeOpen failed, in a few words for the player.
std::string storeProblem();
// Removes the temporary files of writes that a kill cut short ("<name>.tmpXXXXXX") and stale write
// probes from the open folder; only the holder of the single-instance lock may call it. The count.
int32_t storeRemoveStaleTemporaries();
// True for an existing file whose owner write bit is off: the player keeps it as it is.
bool storeFileIsReadOnly(std::string_view name);
void storeClose();
bool storeIsOpen();
// The open folder, or empty.
std::string storeFolder();
// Changes whenever the store is opened, closed or moved, so callers can drop what they read from it.
uint32_t storeGeneration();

// A plain file name inside the folder: not empty, at most 255 bytes, no separators, no "..", no leading
// dot, and none of the store's own files.
bool storeIsValidName(std::string_view name);

// The whole file. An empty file reads as Ok with no bytes.
StoreRead storeReadFile(std::string_view name, std::vector<uint8_t>& out);
// The size of a readable regular file, or -1.
int64_t storeFileSize(std::string_view name);

// What stands at a name, the name itself looked at (a link is not followed).
enum class StoreEntry {
  None,   // nothing (or no store open, or a name the store refuses)
  File,   // a regular file
  Other,  // a folder, pipe, device, socket or symbolic link: the store never writes, replaces or removes it
};
StoreEntry storeEntryKind(std::string_view name);
// Replaces the whole file atomically (temporary file, sync, rename). A symbolic link at the name stays:
// the regular file it leads to is replaced (a link to anything else, or to nothing, is logged and left
// as it is, and the write fails).
bool storeWriteFile(std::string_view name, const void* data, size_t size);

// Results of the step-by-step writes below, which callers that keep several files in step use.
enum class StoreWrite {
  Ok,
  NoSpace,  // the disk or the user's quota is full, or a file-size limit was reached
  Failed,   // any other failure: a read-only or unwritable folder, a device error, no store open
};

// Writes the whole file in place (created, or emptied first) and syncs it to the disk. Not atomic: a
// crash mid-write leaves a short file, so it is for files whose content is checked before use. A
// failed write leaves no file behind. The calls below act on regular files only: whatever else stands
// at a name (StoreEntry::Other) is logged and left as it is, and the call fails without waiting on it.
StoreWrite storeWriteFileSynced(std::string_view name, const void* data, size_t size);
// Renames a file over another (atomically) and syncs the folder, so the new name survives a crash.
StoreWrite storeRenameFile(std::string_view from, std::string_view to);
// Removes a file and syncs the folder; true when no such file is left (also when there was none).
// False when something other than a regular file stands at the name.
bool storeRemoveFile(std::string_view name);

// Files the store keeps for itself (not reachable through the calls above).
StoreRead storeReadOwnFile(std::string_view name, std::vector<uint8_t>& out, size_t maxSize);
bool storeWriteOwnFile(std::string_view name, const void* data, size_t size);

// Largest file the store reads (larger ones are Unreadable).
constexpr int64_t kStoreMaxFileSize = 0x7fffffff;

}  // namespace platform::store
