#pragma once
// A sound project made by the project's own writers for the tests: the 14 files of the sound core,
// written into "data/SOUND.cpk" under "SND/" or loose under "data/SND/".

#include <string>
#include <vector>

#include "TempDataFolder.h"
#include "XactWriter.h"

namespace qvtest {

// SE: "tone" (440 Hz, amplitude 0.5, 1 s, stereo), "tone_long" (2 s, looping); BGM: "music" (looping);
// US_EVENT: "x"; JP_EVENT: "jp_voice"; JINGLE: "fanfare".
qvtools::SoundProjectDocument testSoundProject();

// The files with "SND/" in front of their names, for a pack.
PackFiles soundProjectPackFiles(const qvtools::SoundProjectDocument& doc = testSoundProject());

// Writes the project into the SOUND archive of the data folder (with any further files).
bool writeSoundArchive(TempDataFolder& data, const PackFiles& extra = {},
                       const qvtools::SoundProjectDocument& doc = testSoundProject());

// Replaces one file of a file list (by name, e.g. "SND/SE.xsb").
void replaceFile(PackFiles& files, const std::string& name, std::vector<uint8_t> bytes);

}  // namespace qvtest
