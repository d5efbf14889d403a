#pragma once
// Child processes and process limits, for tests and tools that must see how the program behaves when
// it is killed mid-way or runs out of room: a forked copy of the process that runs one function, a
// kill that nothing can catch, a file-size limit and a way to give up the super-user's rights.

#include <cstdint>

namespace platform::os {

// Starts a copy of this process that runs body(context) and ends with its result, without running
// exit handlers or flushing the parent's buffered output. Returns the child's id, or -1. The child
// starts with only the calling thread: the body must not rely on other threads or their locks.
int64_t processStartChild(int (*body)(void* context), void* context);
// Ends the child at once, as a power cut would end the program (SIGKILL).
bool processKillChild(int64_t child);
// Waits for the child to end: its exit status, or the negated signal number that ended it; -1000 when
// there is no such child.
int processWaitChild(int64_t child);
// Ends this process at once (SIGKILL to itself).
[[noreturn]] void processKillSelf();

// Replaces this process with the program of that file name in this executable's own folder, run with
// `argv` (null-terminated; argv[0] is its name as shown). Returns only when that fails (logged).
bool processExecSibling(const char* program, char* const argv[]);

// Limits the size of any file this process writes; a write past the limit then fails with an error
// (EFBIG) instead of ending the process.
bool processLimitFileSize(uint64_t bytes);
// True when this process has the super-user's rights, so file permissions do not bind it.
bool processIsPrivileged();
// Gives up those rights for good, running on as the unprivileged user "nobody"; true when the process
// is unprivileged afterwards.
bool processDropPrivileges();

}  // namespace platform::os
