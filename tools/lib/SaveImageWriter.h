#pragma once
// Builds game save images ("data%04d.sav", 878,576 bytes) field by field for fixtures: the header
// words, the save title, a few variables, roster records and the leader, and any list count, so tests can make sound and damaged
// images alike.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qvtools {

struct SaveImageSpec {
  uint16_t status = 0;
  uint16_t lastSlot = 0;
  uint32_t saveCount = 0;
  uint32_t sizeWord = 878576;
  int32_t sceneMode = 3;
  std::string title;  // at most 47 bytes are kept
  std::vector<std::pair<int32_t, int32_t>> gameVars;       // (index, value)
  std::vector<std::pair<uint32_t, uint32_t>> counts32;     // (image offset, u32 written there)
  int32_t inventoryCount = 0;                              // the u16 inventory count
  // Roster records from entry 0: character id, flag word (bit 2 player), name; and the leader id.
  struct RosterEntry {
    uint16_t id = 0;
    uint32_t flags = 4;
    std::string name;  // at most 33 bytes are kept
  };
  std::vector<RosterEntry> roster;
  uint32_t leader = 0;
  size_t size = 878576;                                    // bytes written
};

std::vector<uint8_t> writeSaveImage(const SaveImageSpec& spec);

}  // namespace qvtools
