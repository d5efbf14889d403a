#pragma once
// Shared between the hit passes and the results of the calculation; not for other folders.

#include <cstdint>

struct RbCalcWork;

RbCalcWork* rbCalcWorkOrNull();
// The value of a carried-out plan (0 while it is not).
int32_t rbCalcPlanValue(int32_t id);
// a + b held at 999,999,999.
uint32_t rbCalcCapSum(uint64_t a, uint64_t b);
