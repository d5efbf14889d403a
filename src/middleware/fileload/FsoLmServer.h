#pragma once
// The load-request server: asynchronous open, read, write, seek and close on the kernel's file calls.
// A caller files a request into one of a fixed number of slots and gets a handle back; the server
// thread "fsoLmServer" carries requests out in steps of at most 1 MiB per pass (shared between the
// files being read); the caller polls or waits. Handles are (slot index + 1) + generation x 65,536,
// so a handle kept after its slot was closed and reused no longer matches.

#include <cstdint>

constexpr int32_t kLmServerDefaultSlots = 8;
constexpr uint32_t kLmServerPassBudget = 1048576;

// Slot states.
constexpr int32_t kLmStateFree = 0;
constexpr int32_t kLmStateDone = 1;
constexpr int32_t kLmStateFailed = -1;
constexpr int32_t kLmStateOpen = 2;
constexpr int32_t kLmStateSeek = 3;
constexpr int32_t kLmStateRead = 4;
constexpr int32_t kLmStateWrite = 5;
constexpr int32_t kLmStateClose = 6;

// Open flags: bits 0-1 access (1 read, 2 write, other values both); bit 3 creates the file, emptying
// it unless bit 2 asks to append.
constexpr int32_t kLmOpenRead = 1;
constexpr int32_t kLmOpenWrite = 2;
constexpr int32_t kLmOpenAppend = 4;
constexpr int32_t kLmOpenCreate = 8;

// Bytes of work for `slotCount` slots (8 when null or 0): count x 340 + 88.
uint32_t fsoLmServerGetWorkSize(const int32_t* slotCount);
// False when a server exists, the work is too small, or the thread cannot start.
bool fsoLmServerInit(void* work, uint32_t workSize, const int32_t* slotCount, int32_t priority,
                     int32_t affinity);
// Stops the thread and returns the work block for the caller to free.
void* fsoLmServerTerm();
bool fsoLmServerStop();
bool fsoLmServerRestart();
// One pass over the slots; the thread runs one every 10 ms (tests run them by hand after a stop).
void fsoLmServerRunPass();

// Requests. With a state pointer the call waits for the result and stores the final state.
uint32_t fsoLmServerOpen(const char* path, int32_t flags, int32_t callerWord, int32_t* stateOut);
uint32_t fsoLmServerOpenRead(const char* path, int32_t callerWord, int32_t* stateOut);
// `size`, or 0 when refused.
uint32_t fsoLmServerRead(uint32_t handle, void* buffer, uint32_t size, int32_t* stateOut);
uint32_t fsoLmServerWrite(uint32_t handle, const void* buffer, uint32_t size, int32_t* stateOut);
bool fsoLmServerSeek(uint32_t handle, uint64_t offset, int32_t origin, int32_t* stateOut);
bool fsoLmServerClose(uint32_t handle, int32_t* stateOut);

uint64_t fsoLmServerGetFileSizeByPath(const char* path);
uint64_t fsoLmServerGetSize(uint32_t handle);
// The slot's state, or -1 for an invalid handle.
int32_t fsoLmServerGetState(uint32_t handle);
int32_t fsoLmServerGetError(uint32_t handle);
uint64_t fsoLmServerGetPosition(uint32_t handle);
// Polls every millisecond until the request is done or failed; 0 for a free slot or stale handle.
int32_t fsoLmServerWait(uint32_t handle);

// The kernel can read the path's status.
bool fsoLmServerFileExists(const char* path);
// The same, tried twice a millisecond apart.
bool fsoLmServerExistsRetry(const char* path);
// The path has a mount part (up to and including its ':').
bool fsoLmServerHasMount(const char* path);
// Creates every missing folder on the way to the path's last component (mode 0700).
bool fsoLmServerMakeDirectories(const char* path);
