#pragma once
// Shared between the kernel's own files only.

void kernelFreeAllMemBlocks();
