#pragma once
// Writers for the sound tables the game reads beside its sound banks: the three cue tables
// ("SeHashIndex.dat", "SeHashList.dat", "WavNameList.dat") that map a sound bank, known by the MD5
// digest of its bytes, to the names of its cues; the lip-sync texts (".lip") that give a mouth shape
// and level for every 1/60 s of a voice; and small stand-in sound bank images (".acb") whose only
// purpose is a digest of their own.

#include <cstdint>
#include <string>
#include <vector>

namespace qvtools {

struct CueTableBank {
  std::vector<uint8_t> bytes;          // the bank image as the game loads it
  std::vector<std::string> cueNames;   // cue n of the bank plays the sound core's cue of this name
};

struct CueTableFiles {
  std::vector<uint8_t> hashIndex;    // "SeHashIndex.dat": 65536 first-record numbers, one per prefix
  std::vector<uint8_t> hashList;     // "SeHashList.dat": 18-byte records, digest and first name
  std::vector<uint8_t> wavNameList;  // "WavNameList.dat": 64-byte names
};

// Records are grouped by the first two digest bytes so each index entry names the first record of
// its prefix. Names longer than 63 bytes are cut.
CueTableFiles writeCueTables(const std::vector<CueTableBank>& banks);

// A stand-in sound bank image: a short header, the bank's name and its cue names. The game never
// looks inside; it only takes the digest.
std::vector<uint8_t> writeStandInAcb(const std::string& bankName, const std::vector<std::string>& cueNames);

// Mouth shapes as the lip-sync text spells them.
enum class LipShape : uint8_t { A = 0, I = 1, U = 2, E = 3, O = 4, Silence = 5 };

struct LipSyncFrame {
  LipShape shape = LipShape::Silence;
  int32_t level = 0;
  // A text written in place of the shape's spelling (three characters), for damaged-input fixtures.
  std::string shapeText;
};

struct LipSyncDocument {
  std::string title;
  std::string speaker;
  float rate = 60.0f;
  int32_t startTime[3] = {0, 0, 0};
  std::string note;
  std::vector<LipSyncFrame> frames;
  int32_t declaredCount = -1;  // the count written on the sixth line; -1 writes frames.size()
};

// Six header lines ("value;") and one fixed-column line per frame, each ending in a line feed.
std::string writeLipSync(const LipSyncDocument& document);

}  // namespace qvtools
