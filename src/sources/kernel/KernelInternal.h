#pragma once
// Shared between the kernel's own files only.

#include <atomic>

void kernelFreeAllMemBlocks();
// Joins the ended threads the table still holds and names the ones still running: whatever runs on
// past the kernel's end outlives the memory and objects it may still reach.
void kernelSweepThreads();
// Set by the first thread made; the kernel's end calls it. Tools that make no thread then link none of
// the thread code (nor what it brings: crash stacks, message boxes, the display library).
extern std::atomic<void (*)()> gKernelThreadSweep;
