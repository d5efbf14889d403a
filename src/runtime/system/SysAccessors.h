#pragma once
// What the rest of the program may ask of the system object: display size, title id, add-on folders,
// busy count and system flag, trophy-service identification, the engine's version text, and the texts
// of the built-in system text table. Meant for the object's life (SystemInitialize to
// SystemFinalize); outside it the queries answer 0, false or null.

#include <cstddef>
#include <cstdint>

// Display, identity and add-ons ------------------------------------------------------------------------
int32_t sysGetScreenWidth();
int32_t sysGetScreenHeight();
const char* sysGetTitleId();
// False (nothing stored) for a null array, a count of 0 or below, a null or empty name, or no memory.
bool sysSetAddonFolders(const char* const* names, int32_t count);
int32_t sysGetAddonFolderCount();
// Null for i outside 0..count-1.
const char* sysGetAddonFolder(int32_t i);
int32_t sysGetOverrideVolume();

// Busy count and system flag ------------------------------------------------------------------------------
// A non-zero low byte counts up (unless at 0xFFFFFFFF), otherwise down (unless at 0); false when
// nothing changed.
bool sysChangeBusyCount(uint32_t up);
bool sysIsBusy();
void sysSetSystemFlag(uint8_t flag);
uint8_t sysGetSystemFlag();

// Trophy-service identification (values of the configuration) -------------------------------------------
const void* sysGetTrophyServiceRecord();
const char* sysGetTrophySetId();
const void* sysGetTrophyPassphrase();
const void* sysGetTrophyBlob();

// The engine's version text without its "QZ:Lib/" head, terminated. False (nothing written) when the
// buffer does not hold more than the text.
bool sysGetEngineBanner(char* buffer, size_t size);

// Built-in system text ------------------------------------------------------------------------------------
// 82 records, ids 0 to 81; the language is picked by the id.
constexpr int32_t kSysTextCount = 82;
constexpr int32_t kSysTextReadErrorEn = 1;  // ja 2, ko 3
constexpr int32_t kSysTextSaveEn = 4;       // 23 save-data messages a language
constexpr int32_t kSysTextSaveJa = 27;
constexpr int32_t kSysTextSaveKo = 50;
constexpr int32_t kSysTextNetworkEn = 73;   // 3 network messages a language
constexpr int32_t kSysTextNetworkJa = 76;
constexpr int32_t kSysTextNetworkKo = 79;

// The save-data messages in the order of each language's group.
enum class SysSaveText : int32_t {
  ErrNoOwner,
  ErrOwner,
  ErrCreateSystemData,
  ErrOpenDeleteUi,
  ErrOpenDeleteUiQuit,
  SelFileDelete,
  SelGameQuit,
  SelGameStart,
  SelCreateSystemData,
  LoadingSystemData,
  CreateSystemData,
  CheckErrorBrokenFile,
  CheckError,
  CheckErrorRetry,
  TrophySetup,
  TrophySetupError,
  TrophyWait,
  TrophyWaitSel00,
  TrophyWaitSel01,
  ErrGameStartHddNoSpace,  // the four space notices take a number (sysFormatSaveText)
  ErrSystemDataNoFile,
  ErrSystemDataRead,
  ErrSystemDataHddNoSpace,
  Count
};

enum class SysNetworkText : int32_t { NotMatchUser, Disconnect, ParentalLockError, Count };

// Any record; null for an id outside 0..81 or while no table is open.
const char* sysGetSystemText(int32_t id);
// The message in the configured system text language: Japanese for 0, Korean for 3, else English.
const char* sysGetTextReadError();
const char* sysGetSaveText(SysSaveText which);
const char* sysGetNetworkText(SysNetworkText which);
const char* sysGetTextDeleteUtilityError();
const char* sysGetTextStartGame();
// A record with its one number conversion (%d, %u, %s...) replaced by the decimal value, cut to
// size - 1 characters and terminated. The characters written, or -1 when the text was cut or the
// record is missing.
int32_t sysFormatSystemText(char* buffer, size_t size, int32_t id, int32_t value);
int32_t sysFormatSaveText(char* buffer, size_t size, SysSaveText which, int32_t value);

// The reader the system text is opened with (the GST reader, registered by the program at start-up).
struct SysTextReader {
  void* (*open)(const void* image, size_t size) = nullptr;  // null on failure
  void (*close)(void* table) = nullptr;
  const char* (*find)(const void* table, int32_t id) = nullptr;  // null when absent
};
void sysSetTextReader(const SysTextReader& reader);
// The table's image, built into the program; must outlive the system object.
void sysSetSystemTextImage(const void* image, size_t size);
