/*
 * Answers console calls that need no work here: each function ignores its arguments and returns 0,
 * so null pointers and zero sizes succeed as well.
 */
#include "sources/kernel/ConsoleServices.h"

int32_t sysModuleLoad(uint16_t module) {
  (void)module;
  return 0;
}

int32_t sysModuleUnload(uint16_t module) {
  (void)module;
  return 0;
}

int32_t sysGameStartHook() { return 0; }

int32_t commonDialogUpdate(const void* frameBufferRecord) {
  (void)frameBufferRecord;
  return 0;
}

// A caller that relies on default values must fill the record itself, since success here does not
// mean it was written.
int32_t commonDialogParamInit(void* record, int32_t value, uint32_t size) {
  (void)record;
  (void)value;
  (void)size;
  return 0;
}

int32_t displaySetFrameBuffer(const void* frameBuffer, int32_t when) {
  (void)frameBuffer;
  (void)when;
  return 0;
}

// Returns at once, so a loop that calls this gets no frame pacing from it.
int32_t displayWaitVblank() { return 0; }

int32_t displayWaitVblankMulti(uint32_t count) {
  (void)count;
  return 0;
}

int32_t gpuMapMemory(void* base, uint32_t size, uint32_t attributes) {
  (void)base;
  (void)size;
  (void)attributes;
  return 0;
}

int32_t gpuUnmapMemory(void* base) {
  (void)base;
  return 0;
}

int32_t kernelCreateLwMutex(void* work, const char* name, uint32_t attributes, int32_t count,
                            const void* options) {
  (void)work;
  (void)name;
  (void)attributes;
  (void)count;
  (void)options;
  return 0;
}

int32_t kernelDeleteLwMutex(void* work) {
  (void)work;
  return 0;
}

// No owner or count is recorded and timeout is not written, so locks and unlocks need not balance
// here.
int32_t kernelLockLwMutex(void* work, int32_t count, uint32_t* timeout) {
  (void)work;
  (void)count;
  (void)timeout;
  return 0;
}

int32_t kernelUnlockLwMutex(void* work, int32_t count) {
  (void)work;
  (void)count;
  return 0;
}

int32_t kernelThreadControlStub(int32_t threadId) {
  (void)threadId;
  return 0;
}

int32_t trophyHandleCreate(int32_t* handleOut) {
  (void)handleOut;
  return 0;
}

int32_t trophyHandleDestroy(int32_t handle) {
  (void)handle;
  return 0;
}

int32_t trophyHandleAbort(int32_t handle) {
  (void)handle;
  return 0;
}

int32_t kernelReportFatal(int32_t code) {
  (void)code;
  return 0;
}
