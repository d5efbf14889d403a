#pragma once
// Builds save slot files ("data%04d.savslot") and their 844 bytes of slot information field by field,
// for fixtures: any version (0 gives the old digest over the first 40 information bytes), and the
// save images that tests and tools put beside them.

#include <cstdint>
#include <string>
#include <vector>

namespace qvtools {

struct SlotInfoSpec {
  uint32_t status = 0;
  std::string title = "Quorvale";
  std::string subtitle;
  std::vector<uint8_t> detail;  // up to 512 bytes: the save summary as the game stores it
  std::string iconPath = "app0:/data/icon.png";
  uint16_t year = 2024, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  uint32_t microsecond = 0;
};

// The 844 bytes of slot information.
std::vector<uint8_t> writeSlotInfo(const SlotInfoSpec& spec);

// A slot file for the information and the data file's bytes, with correct digests for its version.
std::vector<uint8_t> writeSlotFile(const std::vector<uint8_t>& info, const std::vector<uint8_t>& data,
                                   int version = 1);

// A save image whose bytes all follow from its sequence number and size, so a reader can tell a
// complete image of one save from any mix of two: the number (4 bytes), the size (4 bytes), then a
// pattern.
std::vector<uint8_t> writeSequencedImage(uint32_t sequence, size_t size);
// The sequence number of such an image, or false when it is not one, complete.
bool readSequencedImage(const std::vector<uint8_t>& image, uint32_t* sequenceOut);

}  // namespace qvtools
