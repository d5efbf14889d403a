#pragma once
// The game's one random number generator: a 32-bit Mersenne Twister shared by all threads behind a
// lock. A process-wide source override lets tests script the numbers every draw sees.

#include <cstdint>

bool randInit(uint32_t seed);
void randTerm();
void randSeed(uint32_t seed);

uint32_t randGet();
// A value in the closed range between a and b, given in either order.
int32_t randGetRange(int32_t a, int32_t b);
// b when the fraction drawn is 0, approaching a as it grows: a itself is never returned unless a == b.
float randGetRangeF(float a, float b);
double randGetRangeD(double a, double b);

bool randChancePercent(int32_t percent);
bool randChanceF(float percent);
bool randChanceD(double percent);
// n chances out of d; false for d == 0.
bool randChanceOf(uint32_t n, uint32_t d);
bool randChanceOutOf(int32_t a, int32_t b);

// While set, every draw returns source(context) instead of the generator's next number. Seeding still
// runs the generator, so removing the override resumes its sequence. nullptr restores the generator.
using RandSourceFn = uint32_t (*)(void* context);
void randSetSource(RandSourceFn source, void* context);
