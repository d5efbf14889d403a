#pragma once
// The sample data's sound: a small project of tones for the sound core (under "SND/" in the SOUND
// archive), a voice with its lip-sync text, and in the SYSTEM archive the system sound-effect bank,
// the middleware's global settings file and the cue tables that name the bank's cues.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qvtools {

// Receives one file for an archive: its path inside the archive, its bytes and what it is. False
// stops the writing.
using SampleFileSink =
    std::function<bool(const std::string& path, const std::vector<uint8_t>& bytes, const std::string& what)>;

// The files of the named volume ("SYSTEM", "SOUND"; the others have none). False when the sink refused
// one.
bool addSampleSoundFiles(const std::string& volume, const SampleFileSink& add);

// The voice number of a sample character (0: none); its battle and menu voices are cues of the battle
// voice banks named after the voice files.
uint32_t sampleCharaVoiceBase(int32_t charaId);

// Cue names of the sample's system sound-effect bank, in cue order.
const std::vector<std::string>& sampleSystemSeCues();

}  // namespace qvtools
