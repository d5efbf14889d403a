#pragma once
// The event script commands as data: opcode, handler name, what it does, the argument slots its
// handler reads and how many there are. The command module registers its handlers from it and a
// disassembler names event opcodes with it; it holds nothing but constants, so a tool can link it
// without the engine.

#include <cstdint>

struct AdvCommandInfo {
  uint32_t opcode;
  const char* handler;
  const char* role;
  const char* args;  // "a0 i part mode; a1 i ..."; empty for none
  int8_t argCount;   // slots the handler reads; a shorter instruction does nothing
};

// The 55 event commands in registration order, then the 23 dungeon-scene commands.
constexpr int32_t kAdvCommandCount = 55;
constexpr int32_t kAdvDungeonCommandCount = 23;
const AdvCommandInfo* advCommandTable();
const AdvCommandInfo* advDungeonCommandTable();
// The row of an event or dungeon-scene opcode; null for others.
const AdvCommandInfo* advCommandInfo(uint32_t opcode);
