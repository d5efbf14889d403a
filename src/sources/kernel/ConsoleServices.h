#pragma once
// The smaller console services beside the kernel: the real-time clock, code-page conversion, the
// user-level thread runtime with its queues and mutexes, touch panels and gesture recognisers, the
// trace sink, and the calls that have nothing to do on this platform (they succeed at once).

#include <cstdint>

// Clock ---------------------------------------------------------------------------------------------

// The console's date-time record (also stored in save slot files).
struct KernelDateTime {
  uint16_t year;
  uint16_t month;
  uint16_t day;
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  uint32_t microsecond;
};

// The local date and time; microsecond = milliseconds x 1000.
int32_t kernelGetLocalDateTime(KernelDateTime* out);
// The local wall-clock time read as a calendar time, in microseconds since 1970-01-01.
uint64_t kernelGetLocalTime();

// The record's fields read as a calendar time (seconds since 1970-01-01, no time zone applied), and back.
int64_t kernelDateTimeToCalendarTime(const KernelDateTime& dateTime);
KernelDateTime kernelCalendarTimeToDateTime(int64_t seconds);

// Ticks: microseconds of local wall-clock time since 0001-01-01 00:00.
uint32_t rtcGetTickResolution();
int32_t sceRtcGetTick(uint64_t* tickOut);
int32_t sceRtcGetLastAdjustedTick(uint64_t* tickOut);
// -1 for a tick past the end of the year 9999.
int32_t sceRtcSetTick(KernelDateTime* out, const uint64_t* tick);

// Code pages ----------------------------------------------------------------------------------------
// The console's multi-byte code page is 932 here. Sources are read up to their terminator or
// sourceSize bytes. A destination gets at most destinationSize - 1 bytes of whole characters and a
// terminator; *lengthOut is the count before the terminator.

constexpr int32_t kCesOk = 0;
constexpr int32_t kCesSizeOnly = 1;      // no destination: *lengthOut is the size needed, terminator included
constexpr int32_t kCesInvalidText = -1;  // not valid in its code page, or no form in the other one
constexpr int32_t kCesTruncated = -2;    // the destination held only the leading characters
constexpr int32_t kCesNoConverter = -3;  // the system lacks code page 932

// Returns the buffer itself as the profile; nothing needs setting up.
void* sceCesUcsProfileInitSJis1997Cp932(void* profileBuffer);
// Made before each conversion; nothing to do.
int32_t cesUcsContextInit(void* context);
int32_t cesMbcsUcsContextInit(void* context, void* profile);

int32_t cesMbcsStrToUtf8Str(void* context, const char* source, uint32_t sourceSize, char* destination,
                            uint32_t destinationSize, uint32_t* lengthOut);
// A source that is not valid UTF-8 as a whole counts as already converted and is copied.
int32_t sceCesUtf8StrToMbcsStr(void* context, const char* source, uint32_t sourceSize, char* destination,
                               uint32_t destinationSize, uint32_t* lengthOut);

// User-level threads --------------------------------------------------------------------------------
// A user-level thread runs to its end inside ultThreadCreate, on the caller's thread, so code
// written for cooperative threads runs in turn.

using UltThreadEntryFn = int32_t (*)(void* argument);

struct UltThread {
  int32_t exitCode = 0;
  uint8_t finished = 0;
};

int32_t ultThreadCreate(UltThread* thread, const char* name, UltThreadEntryFn entry, void* argument,
                        void* context, uint32_t contextSize, void* runtime, const void* options);
// The thread finished at creation: joining returns at once with its exit code.
int32_t ultThreadJoin(UltThread* thread, int32_t* exitStatusOut);
int32_t ultThreadTryJoin(UltThread* thread, int32_t* exitStatusOut);
int32_t ultThreadControlStub(UltThread* thread);

// A byte queue of fixed-size elements, taken out last in, first out.
struct UltQueueData;
struct UltQueue {
  UltQueueData* data = nullptr;
  uint32_t reserved = 0;
};

int32_t ultQueueCreate(UltQueue* queue, const char* name, int32_t elementSize, void* pool,
                       const void* options);
int32_t ultQueuePush(UltQueue* queue, const void* element);
int32_t ultQueuePushB(UltQueue* queue, const void* element);
// Removes the most recently pushed element. -1, leaving elementOut untouched, when the queue is empty.
int32_t ultQueuePop(UltQueue* queue, void* elementOut);
int32_t ultQueueDestroy(UltQueue* queue);

// A user-level mutex is a kernel mutex id; the calls pass on the kernel's result.
using UltMutex = int32_t;
int32_t ultMutexOptionsInit(void* options, uint32_t version);
int32_t ultMutexCreate(UltMutex* mutexOut, const char* name, void* pool, const void* options);
int32_t ultMutexLock(UltMutex* mutex);
int32_t ultMutexUnlock(UltMutex* mutex);
int32_t ultMutexDestroy(UltMutex* mutex);

// Runtimes and resource pools need nothing; their work areas are one byte.
int32_t _sceUltUlthreadRuntimeOptParamInitialize(void* optionParam, uint32_t buildVersion);
uint32_t sceUltUlthreadRuntimeGetWorkAreaSize(uint32_t threads, uint32_t workers);
int32_t _sceUltUlthreadRuntimeCreate(void* runtime, const char* name, uint32_t threads, uint32_t workers,
                                     void* workArea, const void* options, uint32_t buildVersion);
int32_t sceUltUlthreadRuntimeDestroy(void* runtime);
uint32_t sceUltWaitingQueueResourcePoolGetWorkAreaSize(uint32_t threads, uint32_t syncObjects);
int32_t _sceUltWaitingQueueResourcePoolCreate(void* pool, const char* name, uint32_t threads,
                                              uint32_t syncObjects, void* workArea, const void* options,
                                              uint32_t buildVersion);
int32_t sceUltWaitingQueueResourcePoolDestroy(void* pool);
uint32_t sceUltQueueDataResourcePoolGetWorkAreaSize(uint32_t threads, uint32_t elementSize, uint32_t queues);
int32_t _sceUltQueueDataResourcePoolCreate(void* pool, const char* name, uint32_t threads,
                                           uint32_t elementSize, uint32_t queues, void* waitingQueuePool,
                                           void* workArea, const void* options, uint32_t buildVersion);
int32_t sceUltQueueDataResourcePoolDestroy(void* pool);

// Touch panels and gestures -------------------------------------------------------------------------
// Both panels (0 front, 1 back) cover the 960 x 544 logical screen; the middle mouse button is the
// finger, and no gesture is ever recognised.

struct TouchPanelInfo {
  uint16_t minActiveX;
  uint16_t minActiveY;
  uint16_t maxActiveX;
  uint16_t maxActiveY;
  uint16_t minDisplayX;
  uint16_t minDisplayY;
  uint16_t maxDisplayX;
  uint16_t maxDisplayY;
  uint8_t minForce;
  uint8_t maxForce;
};

struct TouchReport {
  uint8_t id;
  uint8_t force;
  int16_t x;
  int16_t y;
  uint8_t reserved[8];
  uint16_t info;
};

constexpr int kTouchMaxReports = 8;

struct TouchData {
  uint64_t timeStamp;
  uint32_t status;
  uint32_t reportCount;
  TouchReport report[kTouchMaxReports];
};

int32_t sceTouchGetPanelInfo(uint32_t port, TouchPanelInfo* info);
// Fills the first buffer and returns 1 (0 when there is no buffer).
int32_t touchReadPanel(uint32_t port, TouchData* buffers, uint32_t count);
int32_t sceTouchSetSamplingState(uint32_t port, uint32_t state);
int32_t sceTouchEnableTouchForce(uint32_t port);

int32_t sceSystemGestureInitializePrimitiveTouchRecognizer(const void* parameter);
int32_t sceSystemGestureCreateTouchRecognizer(void* recognizer, uint32_t kind, uint8_t port,
                                              const void* rectangle, const void* parameter);
int32_t gestureFeedTouchReads(const TouchData* front, const TouchData* back);
int32_t gestureUpdateRecognizer(void* recognizer);
// The number of events; always 0.
int32_t gestureCountEvents(const void* recognizer);
int32_t gestureGetEvent(const void* recognizer, uint32_t index, void* eventOut);
int32_t gestureReleaseEvent(void* event);

// Calls with nothing to do ---------------------------------------------------------------------------

int32_t sysModuleLoad(uint16_t module);
int32_t sysModuleUnload(uint16_t module);
int32_t sysGameStartHook();
int32_t commonDialogUpdate(const void* frameBufferRecord);
// The record is left as it is.
int32_t commonDialogParamInit(void* record, int32_t value, uint32_t size);
int32_t displaySetFrameBuffer(const void* frameBuffer, int32_t when);
int32_t displayWaitVblank();
int32_t displayWaitVblankMulti(uint32_t count);
int32_t gpuMapMemory(void* base, uint32_t size, uint32_t attributes);
int32_t gpuUnmapMemory(void* base);
// Lightweight mutexes that never block.
int32_t kernelCreateLwMutex(void* work, const char* name, uint32_t attributes, int32_t count,
                            const void* options);
int32_t kernelDeleteLwMutex(void* work);
int32_t kernelLockLwMutex(void* work, int32_t count, uint32_t* timeout);
int32_t kernelUnlockLwMutex(void* work, int32_t count);
int32_t kernelThreadControlStub(int32_t threadId);
// The handle stays as the caller set it.
int32_t trophyHandleCreate(int32_t* handleOut);
int32_t trophyHandleDestroy(int32_t handle);
int32_t trophyHandleAbort(int32_t handle);
// Records nothing; the caller goes on.
int32_t kernelReportFatal(int32_t code);

// Trace and log --------------------------------------------------------------------------------------

// The trace sink of the emulated calls: discards everything.
void kernelLogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

struct KernelLogSwitches {
  int32_t allDisable;
  int32_t debugViewDisable;
  int32_t fileWriteDisable;
  int32_t dosWindowDisable;
  int32_t consoleLogDisable;
  int32_t detail;
};

// Reads a whole number from the settings file; registered by the settings layer.
using KernelIniGetLongFn = int32_t (*)(const char* section, const char* key, int32_t defaultValue);
void kernelSetIniGetLong(KernelIniGetLongFn getter);

// Once per process: reads the six switches from section "SYSTEM" (0 when no reader is registered)
// and names the log file after the local time. Nothing writes the log, so the switches change nothing.
void kernelLogInit();
KernelLogSwitches kernelGetLogSwitches();
// "LOG/LOGyyyymmddhhmmss.txt"; empty before kernelLogInit.
const char* kernelGetLogFileName();
