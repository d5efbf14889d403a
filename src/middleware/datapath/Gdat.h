#pragma once
// The data-path layer: which add-on content is installed and where its files are. At start it lists
// every add-on, records every file inside them in a table of paths, and keeps add-on content mounted
// through a small cache. Loose add-on files are read by asynchronous file commands, each served by a
// thread of its own.

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint32_t kGdatWorkSize = 143056;
constexpr int32_t kGdatCommandSlots = 15;
constexpr int32_t kGdatMountCacheSlots = 15;
constexpr int32_t kGdatMaxAge = 10000;

struct GdatThreadParams {
  int32_t pathPriority = 161;  // "gdatGetPath"
  int32_t pathAffinity = 0x70000;
  int32_t commandPriority = 168;  // file commands
  int32_t commandAffinity = 0x70000;
  int32_t listPriority = 184;  // "GameDataListup"
  int32_t listAffinity = 0x70000;
};

// Start-up and shutdown -----------------------------------------------------------------------------
uint32_t gdatGetWorkSize();
// Lists and scans every add-on before it returns. False for a missing or small work block, a second
// start, or when the listing could not start.
bool gdatInit(void* work, uint32_t workSize, const char* titleId, const GdatThreadParams* params,
              const void* config, const char* second);
bool gdatIsReady();
// True from gdatInit to gdatTerm: a listing that was never started is never going to be ready.
bool gdatIsStarted();
// Stops the add-on list, empties the table, closes every command and returns the work block.
void* gdatTerm();

// Add-on file table -----------------------------------------------------------------------------------
// Paths are kept upper case and start with '/' below the add-on's root ("/DATABASE/ITEM.GBN").
struct GdatAddonEntry {
  std::string path;
  uint32_t size;
  uint16_t addonNumber;
  uint8_t length;
  uint8_t hash;
  std::string mountName;
};

// Sum of the bytes after upper-casing a to z, modulo 256.
uint8_t gdatPathHash(const char* path);
// The first entry with the same path, ignoring letter case; null for none or an empty path.
const GdatAddonEntry* gdatFindPath(const char* path);
// Registers every file below "addcont0:<mountName><relative>"; true when a file directly in that
// folder ends in ".CPK".
bool gdatScanAddons(const char* relative, int32_t number, const char* mountName);
// Registers one path; true when it ends in ".CPK".
bool gdatRegisterPath(const char* path, int32_t number, const char* mountName, uint32_t size);
void gdatClearTable();
size_t gdatTableCount();

// Mount cache ---------------------------------------------------------------------------------------
bool gdatMountCacheInit();
void gdatMountCacheTerm();
// Keeps add-on `number` mounted (unmounting the least recently used one when all slots are taken);
// 0 or the kernel's error.
int32_t gdatMountAddon(int32_t number);
// Age of the cache slot that holds `number`, or -1 (tests).
int32_t gdatMountCacheAge(int32_t number);

// File commands -------------------------------------------------------------------------------------
struct GdatFileCommand;

constexpr int32_t kGdatStatusNone = 0;
constexpr int32_t kGdatStatusReady = 1;
constexpr int32_t kGdatStatusFailed = 2;
constexpr int32_t kGdatStatusBusy = 3;
constexpr int32_t kGdatStatusAbandoned = 5;

// Opens `path` on a command thread: inside add-on `number` (mounted through the cache) when it is not
// 0, else as a plain console path. Null when no slot or no thread is free.
GdatFileCommand* gdatFileCommand(int32_t number, int32_t flags, const char* path, const void* ignored);
GdatFileCommand* gdatOpenFile(int32_t number, const char* path, const void* ignored);
// Asks for a read of `size` bytes; refused unless the command is open and idle. A read that moves
// fewer bytes fails the command.
bool gdatReadFile(GdatFileCommand* command, void* buffer, uint32_t size);
bool gdatWriteFile(GdatFileCommand* command, const void* buffer, uint32_t size);
// The opened file's size (0 while starting or failed).
uint64_t gdatGetFileSize(GdatFileCommand* command);
// Ends the command and waits for its thread (a transfer under way finishes first): the buffer, the
// file and the thread are let go of once it returns.
void gdatCloseFile(GdatFileCommand* command);
// Asks the thread to stop without waiting: once the status reads abandoned it has closed the file
// and let go of the buffer; gdatCloseFile then ends it.
void gdatAbandonFile(GdatFileCommand* command);
int32_t gdatGetCommandStatus(GdatFileCommand* command);
int32_t gdatGetCommandError(GdatFileCommand* command);
