#pragma once
// The sample data's interface sheets: every texture the UI sprite table lays its pieces on, drawn in
// code to that layout so each piece is recognisable on screen (gauge fills and frames, bar caps and
// middles, panel corners and edges, blocky digits 0-9, icons as coloured shapes, the command labels,
// screen titles and battle result labels as words in the system font). Stored as 8-bit palette TIDs
// at twice the layout resolution, as the table expects.

#include <cstdint>
#include <string>
#include <vector>

#include "SampleDatabase.h"

namespace qvtools {

// The TID of one sheet by its number in the table's texture column (a global texture number, or
// kUiSpriteFrameTexture for the window frame art); empty for a number the table does not use.
std::vector<uint8_t> sampleInterfaceSheet(int32_t texture);

// The sheets a volume holds, with their archive paths: the party panel on GAME, the rest on SYSTEM.
SampleFiles sampleInterfaceSheets(const std::string& volume);

// What the sample draws in UI sprite cell n: what the piece shows ("label \"HP\"", "menu icon" ...),
// "drawn" for a piece drawn by its kind (digits, fills, frames, words), "numbered tile" for a plate that
// only carries the cell's number; empty above the table.
std::string sampleInterfaceCellArt(int32_t n);
// The archive path of a sheet by its number in the table's texture column (null for none).
const char* sampleInterfaceSheetPath(int32_t texture);

// Where the blocky 3 x 5 glyph of digit d lights a block: row 0 at the top, column 0 at the left.
bool sampleDigitBlock(int32_t d, int32_t column, int32_t row);

}  // namespace qvtools
