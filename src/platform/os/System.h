#pragma once
// Questions about the process and the machine.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::os {

// True when a debugger (any tracer) is attached to this process.
bool debuggerPresent();
// The tracer's process id from the text of /proc/<pid>/status; 0 when none or unreadable.
int64_t tracerPidFromStatus(std::string_view statusText);

// Memory the system can still give this process without swapping, in bytes; false when unknown.
bool availableMemoryBytes(uint64_t* bytesOut);

// The most resident memory this process has had so far (VmHWM), in KiB; -1 when unknown.
int64_t peakResidentKiB();
// The CPU time the calling thread has used so far, in microseconds; -1 when unknown.
int64_t threadCpuMicros();
// The memory this process has resident now (VmRSS), in KiB; -1 when unknown.
int64_t residentKiB();
// The peak figure from the text of /proc/<pid>/status; -1 when missing.
int64_t peakResidentFromStatus(std::string_view statusText);

// Blocks of at least `bytes` are mapped from the system on their own and unmapped when freed, for the
// whole process. Without this the C library raises that limit each time it unmaps a block, so freed
// texture uploads and file images land in its heap and stay resident. False when it cannot be set.
bool mapLargeBlocksFromSystem(size_t bytes);

// How the C library keeps its heaps, for the whole process; a zero field is left as the library has it.
struct HeapSettings {
  size_t mapFrom = 0;    // as mapLargeBlocksFromSystem
  size_t trimAbove = 0;  // free memory at the top of a heap goes back to the system only past this much
  size_t topPad = 0;     // each growth of a heap takes this much more than asked, and a trim keeps it
};
// Sets the non-zero fields; false when one cannot be set (those before it stay set).
bool setHeapSettings(const HeapSettings& settings);

// The size of a memory page in bytes.
size_t pageSize();
// Marks, for each of `count` pages from the one holding `start`, whether it may hold anything but
// zeros: 1 when resident or swapped out. A page of the C library's memory (private and anonymous)
// that is neither was never written since it was mapped, or was given back, and reads zero; memory
// mapped from a file gives no such promise. False when the system cannot tell.
bool pagesInUse(const void* start, size_t count, uint8_t* inUse);

}  // namespace platform::os
