#pragma once
// A memory barrier forced on every thread of the process at once. A lock whose owner orders its own
// accesses with a compiler barrier alone (cheap) pairs with another thread that calls
// processBarrier() (expensive, a system call) before it reads the owner's state.

namespace platform::os {

// True when the system offers the barrier; the first call registers the process for it.
bool processBarrierAvailable();
// Returns once every other running thread of the process has passed a full memory barrier. Only
// meaningful after processBarrierAvailable() said true.
void processBarrier();

}  // namespace platform::os
