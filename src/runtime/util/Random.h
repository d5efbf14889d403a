#pragma once
// The game's random number generator: a 32-bit Mersenne Twister shared by all threads behind a
// lock. A process-wide source override lets tests script the numbers every draw sees.

#include <cstdint>

bool randInit(uint32_t seed);
void randTerm();
void randSeed(uint32_t seed);
// Seeds and marks the seed as fixed for the whole run (a repeatable run asked for by the player or a
// test): what would otherwise stir the generator by the clock then leaves it alone.
void randFixSeed(uint32_t seed);
bool randSeedIsFixed();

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

// The look stream: numbers for what only changes how things look (blinks, shakes, jitter), drawn
// every frame or on timers. They come from a stream of their own, seeded with the game's, so how many
// frames a load takes never changes the numbers the game's rules draw. Same ranges as above.
uint32_t randLook();
int32_t randLookRange(int32_t a, int32_t b);
float randLookRangeF(float a, float b);

// While set, every draw returns source(context) instead of the generator's next number. Seeding still
// runs the generator, so removing the override resumes its sequence. nullptr restores the generator.
using RandSourceFn = uint32_t (*)(void* context);
void randSetSource(RandSourceFn source, void* context);
