#pragma once
// Builds game save images ("data%04d.sav", 878,576 bytes) field by field for fixtures: the header
// words, the save title, a few variables and any list count, so tests can make sound and damaged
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
  size_t size = 878576;                                    // bytes written
};

std::vector<uint8_t> writeSaveImage(const SaveImageSpec& spec);

}  // namespace qvtools
