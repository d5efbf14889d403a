// Asynchronous file commands: each opens its file on a thread of its own, then reads or writes on
// request until it is closed or abandoned.

#include <cstdio>
#include <mutex>

#include "base/Log.h"
#include "middleware/datapath/GdatInternal.h"
#include "sources/kernel/Kernel.h"

namespace {

// Guards the command states shared by the owners and the command threads.
std::recursive_mutex gCommandLock;

// Accepts pointers into the command table whose slot is claimed. Callers hold gCommandLock, so the
// slot cannot be freed between this test and their use of it.
bool isCommand(GdatFileCommand* c) {
  GdatSystemWork* w = gdatWork();
  return c != nullptr && w != nullptr && c >= w->commands && c < w->commands + kGdatCommandSlots &&
         c->kind.load() != kCmdKindFree;
}

// Moves the state back to idle (or to failed) after a transfer, unless the owner asked to end.
void settle(GdatFileCommand* c, bool failed) {
  std::lock_guard<std::recursive_mutex> lock(gCommandLock);
  // The owner may close or abandon during the transfer. Overwriting that state would lose the
  // request, and the thread would keep polling with nobody left to end it.
  const int32_t state = c->state.load();
  if (state != kCmdClose && state != kCmdAbandon) c->state.store(failed ? kCmdFailed : kCmdIdle);
}

// Runs one command from open to close. It opens the file, publishes the result, then polls the
// state for transfers until the owner ends the command, and frees the slot last.
int32_t commandThread(uint32_t argSize, void* argBlock) {
  (void)argSize;
  GdatFileCommand* c = *static_cast<GdatFileCommand**>(argBlock);
  int32_t file = -1;
  int32_t error = 0;
  if (c->kind.load() == kCmdKindAddon) {
    // The add-on is mounted before its file is opened. If the mount fails, `file` stays -1 and the
    // mount's own error is the one reported.
    error = gdatMountAddon(c->addonNumber);
    if (error == 0) file = kernelOpenFile(c->path, c->flags, 0);
  } else {
    file = kernelOpenFile(c->path, c->flags, (c->flags & kKernelOpenWrite) != 0 ? 0600 : 0);
  }
  // A failed open is reported as "not found", whatever code kernelOpenFile returned. The size is
  // then asked for only when a file is open.
  if (error == 0 && file < 0) error = kKernelErrNotFound;
  if (error == 0) error = kernelGetFileSize(file, &c->stat);
  {
    std::lock_guard<std::recursive_mutex> lock(gCommandLock);
    c->error = error;
    // The owner may have closed or abandoned the command while the file was opening; that state
    // must survive.
    if (c->state.load() == kCmdStarting) c->state.store(error != 0 ? kCmdFailed : kCmdIdle);
  }
  for (;;) {
    const int32_t state = c->state.load();
    if (state == kCmdClose || state == kCmdAbandon) break;
    if (state == kCmdRead || state == kCmdWrite) {
      // The transfer runs without the lock, so the owner can still poll or close meanwhile. 4096
      // bytes moved of 65536 asked for counts as a failure.
      const int32_t moved = state == kCmdRead ? kernelReadFile(file, c->buffer, c->count)
                                              : kernelWriteFile(file, c->buffer, c->count);
      // A short transfer leaves the owner's buffer partly filled: that is a failure, not data.
      const bool failed = moved < 0 || static_cast<uint32_t>(moved) != c->count;
      if (failed) {
        QV_LOG_WARN("gdat: %s of \"%s\" moved %d of %u bytes", state == kCmdRead ? "read" : "write", c->path,
                    moved, c->count);
        // Stored before settle publishes the failed state, so an owner who sees the failure also
        // finds its error.
        c->error = kKernelErrReadWrite;
      }
      settle(c, failed);
    }
    kernelDelayThread(1000);
  }
  if (file >= 0) kernelCloseFile(file);
  if (c->state.load() == kCmdAbandon) {
    // The file is closed by now, but the slot is held until gdatCloseFile, so the owner can still
    // read the abandoned status from its pointer.
    c->state.store(kCmdAbandoned);
    while (c->state.load() != kCmdClose) kernelDelayThread(1000);
  }
  std::lock_guard<std::recursive_mutex> lock(gCommandLock);
  // The thread's last use of the slot: from here gdatFileCommand may hand it to another owner.
  c->kind.store(kCmdKindFree);
  return 0;
}

}  // namespace

GdatFileCommand* gdatFileCommand(int32_t number, int32_t flags, const char* path, const void* ignored) {
  (void)ignored;
  GdatSystemWork* w = gdatWork();
  if (w == nullptr || path == nullptr) return nullptr;
  GdatFileCommand* c = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(gCommandLock);
    for (GdatFileCommand& slot : w->commands) {
      if (slot.kind.load() != kCmdKindFree) continue;
      c = &slot;
      break;
    }
    if (c == nullptr) {
      QV_LOG_WARN("gdat: all %d file commands are in use; \"%s\" is not opened", kGdatCommandSlots, path);
      return nullptr;
    }
    // Claimed under the same lock as the search, so two callers cannot take one slot.
    c->kind.store(number != 0 ? kCmdKindAddon : kCmdKindDirect);
    std::snprintf(c->path, sizeof c->path, "%s", path);
    c->flags = flags;
    c->addonNumber = number;
    c->stat = KernelFileStat{};
    c->buffer = nullptr;
    c->count = 0;
    c->error = 0;
    c->state.store(kCmdStarting);
  }
  const char* name = number != 0 ? "AddonFileCommand" : "DirectFileOpen";
  const int32_t thread = kernelCreateThread(name, commandThread, w->threads.commandPriority, 0x8000, 0,
                                            w->threads.commandAffinity, nullptr);
  {
    std::lock_guard<std::recursive_mutex> lock(gCommandLock);
    // Stored before the thread starts, so that gdatCloseFile has an id to join.
    c->threadId = thread;
  }
  if (thread < 0 || kernelStartThread(thread, sizeof c, &c) != 0) {
    QV_LOG_WARN("gdat: no thread for the file command on \"%s\"", path);
    // A thread never started would hold its table slot for good.
    if (thread >= 0) kernelDeleteThread(thread);
    std::lock_guard<std::recursive_mutex> lock(gCommandLock);
    c->threadId = -1;
    // The thread never ran, so the slot it would have freed at its end is freed here.
    c->kind.store(kCmdKindFree);
    return nullptr;
  }
  return c;
}

GdatFileCommand* gdatOpenFile(int32_t number, const char* path, const void* ignored) {
  return gdatFileCommand(number, kKernelOpenRead, path, ignored);
}

namespace {

bool requestTransfer(GdatFileCommand* c, void* buffer, uint32_t size, int32_t state) {
  std::lock_guard<std::recursive_mutex> lock(gCommandLock);
  // Only an idle command takes a transfer, so one runs at a time, and a failed command refuses
  // more until it is closed and opened anew. The buffer must stay valid until the status is no
  // longer busy.
  if (!isCommand(c) || c->state.load() != kCmdIdle || buffer == nullptr || size == 0) return false;
  c->buffer = buffer;
  c->count = size;
  c->state.store(state);
  return true;
}

}  // namespace

bool gdatReadFile(GdatFileCommand* command, void* buffer, uint32_t size) {
  return requestTransfer(command, buffer, size, kCmdRead);
}

bool gdatWriteFile(GdatFileCommand* command, const void* buffer, uint32_t size) {
  // The cast lets both directions share one buffer field; for kCmdWrite the thread passes it to
  // kernelWriteFile.
  return requestTransfer(command, const_cast<void*>(buffer), size, kCmdWrite);
}

uint64_t gdatGetFileSize(GdatFileCommand* command) {
  std::lock_guard<std::recursive_mutex> lock(gCommandLock);
  if (!isCommand(command)) return 0;
  const int32_t state = command->state.load();
  // 0 therefore stands for an empty file as well as for a size not known yet or a failed command.
  if (state == kCmdStarting || state == kCmdFailed || command->stat.size < 0) return 0;
  return static_cast<uint64_t>(command->stat.size);
}

void gdatCloseFile(GdatFileCommand* command) {
  int32_t thread = -1;
  {
    std::lock_guard<std::recursive_mutex> lock(gCommandLock);
    if (!isCommand(command)) return;
    command->state.store(kCmdClose);
    thread = command->threadId;
    // Taken out of the slot under the lock, so a second close does not join the same thread again.
    command->threadId = -1;
  }
  // Joined here, outside the lock its thread ends under: once this returns the thread has let go of
  // the owner's buffer and of the file, and its table slot is free.
  if (thread >= 0) kernelJoinThread(thread, nullptr);
}

// Does not wait: a running transfer finishes first, and the status stays busy until the thread has
// closed the file. The slot is freed only by a later gdatCloseFile.
void gdatAbandonFile(GdatFileCommand* command) {
  std::lock_guard<std::recursive_mutex> lock(gCommandLock);
  if (isCommand(command)) command->state.store(kCmdAbandon);
}

int32_t gdatGetCommandStatus(GdatFileCommand* command) {
  std::lock_guard<std::recursive_mutex> lock(gCommandLock);
  if (!isCommand(command)) return kGdatStatusNone;
  switch (command->state.load()) {
    case kCmdIdle:
      return kGdatStatusReady;
    case kCmdFailed:
      return kGdatStatusFailed;
    case kCmdAbandoned:
      return kGdatStatusAbandoned;
    // Covers opening and transfers, and also a close or abandon the thread has not acted on yet.
    default:
      return kGdatStatusBusy;
  }
}

int32_t gdatGetCommandError(GdatFileCommand* command) {
  std::lock_guard<std::recursive_mutex> lock(gCommandLock);
  // An error is given only in the failed state; a command that was closed or abandoned after
  // failing reports 0.
  return isCommand(command) && command->state.load() == kCmdFailed ? command->error : 0;
}
