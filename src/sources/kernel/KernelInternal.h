#pragma once
// Shared between the kernel's own files only.

void kernelFreeAllMemBlocks();
// Joins the ended threads the table still holds and names the ones still running: whatever runs on
// past the kernel's end outlives the memory and objects it may still reach.
void kernelSweepThreads();
