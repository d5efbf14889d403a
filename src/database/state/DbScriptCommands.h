#pragma once
// The game-data script commands 1501..1560: event, battle and world-map scripts read and change the
// save image through them (variables and flags, play statistics, party and formation, money and
// items, missions, the save title, voice letters, dungeons and learned skills). Each handler is a
// thin bridge to one game-state call; it keeps no state, never waits and always advances.
//
// Every index a script passes is checked against the table or array the command names before it
// is used; an index outside it is logged with the command and refused (a read command then writes
// 0 to its output, except where -1 is the command's own answer for "none").

#include <cstdint>

struct Stcm2Vm;

// Registers every handler on the VM; an opcode already taken keeps its first handler. A null VM
// is logged and registers nothing. Returns the number of handlers newly registered.
int32_t dbRegisterScriptCommands(Stcm2Vm* vm);
// The same on the script host's VM (the database core calls this when its block is made).
void dbRegisterScriptCommandsOnHost();
