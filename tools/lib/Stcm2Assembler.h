#pragma once
// STCM2 assembler and disassembler: a small text syntax of the project's own for writing compiled
// scripts by hand (test fixtures, sample data, mods) and for reading them back. The disassembler's
// output assembles to the same bytes; regions it cannot express in the structured syntax come out
// as raw bytes. The syntax is described by stcm2AssemblerSyntax().

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qvtools {

// Assembles `text`. False with "line N: what" in `error`.
bool stcm2Assemble(const std::string& text, std::vector<uint8_t>& out, std::string& error);

// Disassembles an image that the engine's reader accepts. False with the reader's reason otherwise.
bool stcm2Disassemble(const std::vector<uint8_t>& image, std::string& out, std::string& error);

// The syntax, for the tool's help.
const char* stcm2AssemblerSyntax();

// The mnemonic of a command or arithmetic opcode ("cmd" when it has none) and back (-1 unknown).
const char* stcm2Mnemonic(uint32_t opcode);
int64_t stcm2OpcodeOf(const std::string& mnemonic);

}  // namespace qvtools
