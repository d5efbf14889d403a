#pragma once
// The three cue tables that name the cues of every known sound bank: "SeHashIndex.dat" (first record
// to search, by the first two bytes of a bank's MD5 digest), "SeHashList.dat" (digest and first-name
// index per bank) and "WavNameList.dat" (64-byte cue names). Read once at start-up from the SYSTEM
// archive; a missing table leaves its count at 0, so no bank is found or no cue named.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct CueTables {
  std::vector<uint16_t> hashIndex;
  std::vector<uint8_t> hashList;  // 18-byte records
  std::vector<std::string> names;

  size_t listCount() const { return hashList.size() / 18; }
  // The first-name index of the bank with this digest, or -1. The scan starts at the record the
  // prefix names and runs to the end of the list.
  int32_t find(const uint8_t digest[16]) const;
  // Null when the index is not below the name count.
  const char* name(int64_t index) const;
};

// Builds tables from the three files' bytes; any may be empty. Trailing bytes that do not fill a
// record are left out.
CueTables cueTablesFromBytes(const uint8_t* index, size_t indexSize, const uint8_t* list, size_t listSize,
                             const uint8_t* names, size_t namesSize);

// The process's tables.
const CueTables& soundCueTables();
void soundSetCueTables(CueTables tables);
// Mounts "app0:/data/SYSTEM" with a pack of its own and reads the three files whole; true when all
// three were read (the ones found are kept either way).
bool soundLoadCueTables();
void soundFreeCueTables();
