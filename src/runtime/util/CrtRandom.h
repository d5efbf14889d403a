#pragma once
// The Windows C library's rand()/srand(), written out so the numbers match on every platform
// (the C library here computes different ones). Process-wide state, safe to call from any thread.

#include <cstdint>

void crtSrand(uint32_t seed);
// 0..32767.
int32_t crtRand();
// While set, crtRand answers source(context) limited to 0..32767 instead of the sequence (tests script
// the numbers this way); nullptr restores the sequence, which the override does not advance.
using CrtRandSourceFn = int32_t (*)(void* context);
void crtSetSource(CrtRandSourceFn source, void* context);
