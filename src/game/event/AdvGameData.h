#pragma once
// The game-data command of event scripts: system flags, help entries, money, items, the party roster
// and formation, recovery, Bond, category, form, equipment, skills, combination slots and SP, each by
// a main and a sub-code (a0, a1) with operands a2..a5. Changes the player should notice can show an
// info line and wait until it is dismissed. In a replay every sub-code that writes the game state does
// nothing, so replays leave the save untouched; the read-outs still answer.
//
// Every operand is range-checked before it reaches the game data: ids without a record, counts and
// slots out of range make the sub-code do nothing, and the command still finishes (or waits for a
// line that is shown).

#include <cstdint>

struct AdvInfo;
struct Stcm2Vm;

// 1 (done) or 2 (again next frame), as every event command.
int advCmdGameData(Stcm2Vm* vm);
// One frame of the command with its replay flag and the info record its lines go to (none: no line).
int advGameDataCommand(Stcm2Vm* vm, bool replay, AdvInfo* info);

// Combination slots: the slot of a position code (0 or 10 -> 0, 2 or 11 -> 1, 1 or 12 -> 2, 13 -> 3;
// -1 for others) and the filter bit and group of a group code.
int32_t advGdComboPosition(int32_t code);
void advGdComboGroup(int32_t code, uint32_t* filterBit, int32_t* group);
