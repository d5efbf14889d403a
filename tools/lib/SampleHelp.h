#pragma once
// The sample's help pages and the texts of the settings screen and the help browser.

#include <cstdint>

namespace qvtools {

class SampleArchive;
struct GstDocument;

// The help pictures "PICTURE/HELP/0001.tid" .. "0005.tid" (GAME).
void addSampleHelp(SampleArchive& archive);
// Row names, options, questions and notices of the settings screen and the help browser's heads, for
// the menu string file.
void addSampleSettingsStrings(int32_t file, GstDocument& doc);

}  // namespace qvtools
