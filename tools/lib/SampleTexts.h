#pragma once
// The sample's interface texts: the words of the first rows of each text table, the key-guide labels,
// the camp menu's help lines and the world map's questions, so every screen of the sample reads as a
// game rather than as numbered stand-ins.

#include <cstdint>
#include <string>

#include "GstWriter.h"

namespace qvtools {

// The text of row id (0 to 7) of a text table, or null where the sample has none of its own.
const char* sampleRowText(int32_t file, int32_t id);

// Adds the interface texts of one text table (by its file number) to its document.
void addSampleInterfaceTexts(int32_t file, GstDocument& doc);

// The name of element 0 to 4 (system text 48 + element), or null outside them.
const char* sampleElementName(int32_t element);

// The label of key-guide item `help` (0 to 89; system text 350 + help), or null outside the table.
const char* sampleKeyGuideLabel(int32_t help);

// Whether a text reads as a stand-in, "<TABLE> text N", as the writer once filled rows with.
bool sampleTextIsPlaceholder(const std::string& text);

}  // namespace qvtools
