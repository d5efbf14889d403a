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

// Accessors by name ----------------------------------------------------------------------------------------
// Each record has an accessor named after its label ("IDS_SLD_JA_SEL_GAME_START" -> sysGetTextSldJaSelGameStart),
// but the twelve space notices, which take a number (sysFormatText...). Each message has an accessor in
// the configured language (sysGetTextSelGameStart, sysGetTextNetworkDisconnect, sysFormatTextErrSystemdataRead).
#define QV_SYS_TEXT_PLAIN(X) \
  X(1, ErrorEnLoading) \
  X(2, ErrorJaLoading) \
  X(3, ErrorKoLoading) \
  X(4, SldEnErrNoowner) \
  X(5, SldEnErrOwner) \
  X(6, SldEnErrCreateSystemdata) \
  X(7, SldEnErrOpenDeleteUi) \
  X(8, SldEnErrOpenDeleteUiQuit) \
  X(9, SldEnSelFileDelete) \
  X(10, SldEnSelGameQuit) \
  X(11, SldEnSelGameStart) \
  X(12, SldEnSelCreateSystemdata) \
  X(13, SldEnLoadingSystemdata) \
  X(14, SldEnCreateSystemdata) \
  X(15, SldEnCheckErrorBrokenfile) \
  X(16, SldEnCheckError) \
  X(17, SldEnCheckErrorRetry) \
  X(18, SldEnTrophySetup) \
  X(19, SldEnTrophySetupError) \
  X(20, SldEnTrophyWait) \
  X(21, SldEnTrophyWaitSel00) \
  X(22, SldEnTrophyWaitSel01) \
  X(27, SldJaErrNoowner) \
  X(28, SldJaErrOwner) \
  X(29, SldJaErrCreateSystemdata) \
  X(30, SldJaErrOpenDeleteUi) \
  X(31, SldJaErrOpenDeleteUiQuit) \
  X(32, SldJaSelFileDelete) \
  X(33, SldJaSelGameQuit) \
  X(34, SldJaSelGameStart) \
  X(35, SldJaSelCreateSystemdata) \
  X(36, SldJaLoadingSystemdata) \
  X(37, SldJaCreateSystemdata) \
  X(38, SldJaCheckErrorBrokenfile) \
  X(39, SldJaCheckError) \
  X(40, SldJaCheckErrorRetry) \
  X(41, SldJaTrophySetup) \
  X(42, SldJaTrophySetupError) \
  X(43, SldJaTrophyWait) \
  X(44, SldJaTrophyWaitSel00) \
  X(45, SldJaTrophyWaitSel01) \
  X(50, SldKoErrNoowner) \
  X(51, SldKoErrOwner) \
  X(52, SldKoErrCreateSystemdata) \
  X(53, SldKoErrOpenDeleteUi) \
  X(54, SldKoErrOpenDeleteUiQuit) \
  X(55, SldKoSelFileDelete) \
  X(56, SldKoSelGameQuit) \
  X(57, SldKoSelGameStart) \
  X(58, SldKoSelCreateSystemdata) \
  X(59, SldKoLoadingSystemdata) \
  X(60, SldKoCreateSystemdata) \
  X(61, SldKoCheckErrorBrokenfile) \
  X(62, SldKoCheckError) \
  X(63, SldKoCheckErrorRetry) \
  X(64, SldKoTrophySetup) \
  X(65, SldKoTrophySetupError) \
  X(66, SldKoTrophyWait) \
  X(67, SldKoTrophyWaitSel00) \
  X(68, SldKoTrophyWaitSel01) \
  X(73, NetworkDefNotMatchUser) \
  X(74, NetworkDefDisconnect) \
  X(75, NetworkDefParentalLockError) \
  X(76, NetworkJaNotMatchUser) \
  X(77, NetworkJaDisconnect) \
  X(78, NetworkJaParentalLockError) \
  X(79, NetworkKoNotMatchUser) \
  X(80, NetworkKoDisconnect) \
  X(81, NetworkKoParentalLockError)

#define QV_SYS_TEXT_FORMATTED(X) \
  X(23, SldEnErrGameStartHddNospace) \
  X(24, SldEnErrSystemdataNofile) \
  X(25, SldEnErrSystemdataRead) \
  X(26, SldEnErrSystemdataHddNospace) \
  X(46, SldJaErrGameStartHddNospace) \
  X(47, SldJaErrSystemdataNofile) \
  X(48, SldJaErrSystemdataRead) \
  X(49, SldJaErrSystemdataHddNospace) \
  X(69, SldKoErrGameStartHddNospace) \
  X(70, SldKoErrSystemdataNofile) \
  X(71, SldKoErrSystemdataRead) \
  X(72, SldKoErrSystemdataHddNospace)

#define QV_SYS_SAVE_MESSAGES(X) \
  X(0, ErrNoowner) \
  X(1, ErrOwner) \
  X(2, ErrCreateSystemdata) \
  X(3, ErrOpenDeleteUi) \
  X(4, ErrOpenDeleteUiQuit) \
  X(5, SelFileDelete) \
  X(6, SelGameQuit) \
  X(7, SelGameStart) \
  X(8, SelCreateSystemdata) \
  X(9, LoadingSystemdata) \
  X(10, CreateSystemdata) \
  X(11, CheckErrorBrokenfile) \
  X(12, CheckError) \
  X(13, CheckErrorRetry) \
  X(14, TrophySetup) \
  X(15, TrophySetupError) \
  X(16, TrophyWait) \
  X(17, TrophyWaitSel00) \
  X(18, TrophyWaitSel01)

#define QV_SYS_SAVE_NOTICES(X) \
  X(19, ErrGameStartHddNospace) \
  X(20, ErrSystemdataNofile) \
  X(21, ErrSystemdataRead) \
  X(22, ErrSystemdataHddNospace)

#define QV_SYS_NETWORK_MESSAGES(X) \
  X(0, NotMatchUser) \
  X(1, Disconnect) \
  X(2, ParentalLockError)

#define QV_SYS_DECLARE_PLAIN(id, name) const char* sysGetText##name();
#define QV_SYS_DECLARE_FORMATTED(id, name) int32_t sysFormatText##name(char* buffer, size_t size, int32_t value);
#define QV_SYS_DECLARE_NETWORK(k, name) const char* sysGetTextNetwork##name();
QV_SYS_TEXT_PLAIN(QV_SYS_DECLARE_PLAIN)
QV_SYS_TEXT_FORMATTED(QV_SYS_DECLARE_FORMATTED)
QV_SYS_SAVE_MESSAGES(QV_SYS_DECLARE_PLAIN)
QV_SYS_SAVE_NOTICES(QV_SYS_DECLARE_FORMATTED)
QV_SYS_NETWORK_MESSAGES(QV_SYS_DECLARE_NETWORK)
#undef QV_SYS_DECLARE_PLAIN
#undef QV_SYS_DECLARE_FORMATTED
#undef QV_SYS_DECLARE_NETWORK

// Application utility: the save-data service's start-up and shutdown (0, or the service's negative
// result, which stops system start-up), and the frame-buffer record of the console's common dialogs.
int32_t sysAppUtilStart();
int32_t sysAppUtilShutdown();
int32_t sysAppUtilCommonDialogUpdate(const void* displayBuffer, const void* sync);

// Small helpers ------------------------------------------------------------------------------------------
// A chain of records linked through their second word.
struct SysChainLink {
  uintptr_t value;
  SysChainLink* next;
};
// The n-th record (0 is head itself); null when the chain ends first or n is negative.
SysChainLink* sysChainNth(SysChainLink* head, int32_t n);
void sysFlagClear(uint32_t* word, uint32_t bits);
void sysFlagSet(uint32_t* word, uint32_t bits);
bool sysFlagTest(uint32_t word, uint32_t bits);
bool sysIsTrue(int32_t value);
// The system object's clock has nothing to report here: false.
bool sysQueryClock();
bool sysIsPathSeparator(char c);
// A left-handed perspective projection (row vectors): m00 = 1 / tan(fov / 2), m11 = 1 / tan(fov * k / 2),
// m22 = far / (far - near), m23 = 1, m32 = -near * far / (far - near), all else 0. False (all zero) when
// far equals near or a tangent is 0.
bool sysBuildPerspective(float* m16, float fov, float k, float nearZ, float farZ);

// The reader the system text is opened with (the GST reader, registered by the program at start-up).
struct SysTextReader {
  void* (*open)(const void* image, size_t size) = nullptr;  // null on failure
  void (*close)(void* table) = nullptr;
  const char* (*find)(const void* table, int32_t id) = nullptr;  // null when absent
};
void sysSetTextReader(const SysTextReader& reader);
// The table's image, built into the program; must outlive the system object.
void sysSetSystemTextImage(const void* image, size_t size);
