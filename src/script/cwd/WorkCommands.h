#pragma once
// The work command set: the 53 script commands (opcodes 230 to 320) by which scripts drive works:
// sub-works and run flags, channel writes and reads, tree links, world queries, CWD scenes and their
// variables, attached effects, motions and sounds. Registered on the script host's VM with the work
// system (JS_Init). Commands never fail loudly: an out-of-range or free work, a missing
// registration or a full pool leaves the state alone and the thread advances (288 waits).

#include <cstdint>

struct Stcm2Vm;

void JS_RegisterWorkCommands(Stcm2Vm* vm);

// Sound handles as scripts hold them: a small number standing for a player of the sound layer.
int32_t workSoundHandleFor(void* player);
void* workSoundPlayer(int32_t handle);
