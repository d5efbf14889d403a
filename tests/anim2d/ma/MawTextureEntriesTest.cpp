/*
 * Checks how a texture table in MA data is found when its header words are right and when they
 * claim too much. One builder lays out a small buffer in memory, and the single test asks the
 * count and entry lookups about it, expecting null or a lower count for whatever falls outside the
 * bytes given.
 */
#include "anim2d/ma/MawTextureEntries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ByteWriter.h"

namespace {

// MA data with a texture table of `entries` at offset 32 whose count word says `count`.
std::vector<uint8_t> maData(uint32_t entries, uint32_t count) {
  // The header is 32 bytes: 2 of tag, 14 of zeros, the table offset at byte 16, the count at byte
  // 20 and 8 more zeros, so the first entry starts where the offset word points.
  qvtools::ByteWriter w;
  w.bytes("MA", 2);
  w.zeros(14);
  w.u32(32);
  w.u32(count);
  w.zeros(8);
  for (uint32_t i = 0; i < entries; ++i) {
    w.zeros(kMawTextureEntryNameOffset);
    w.fixedString("tex" + std::to_string(i) + ".tid", kMawTextureEntrySize - kMawTextureEntryNameOffset);
  }
  return w.take();
}

TEST(MawTextureEntries, EntriesLieInsideTheDataAndBelowTheCount) {
  const std::vector<uint8_t> data = maData(3, 3);
  const auto size = static_cast<uint32_t>(data.size());
  EXPECT_EQ(mawDataGetTextureCount(data.data(), size), 3u);
  const uint8_t* second = mawDataGetTextureEntry(data.data(), size, 1);
  ASSERT_EQ(second, data.data() + 32 + kMawTextureEntrySize);
  EXPECT_STREQ(reinterpret_cast<const char*>(second + kMawTextureEntryNameOffset), "tex1.tid");
  EXPECT_EQ(mawDataGetTextureEntry(data.data(), size, 3), nullptr);

  // A count past the table's bytes is cut to the entries that are there.
  const std::vector<uint8_t> claimsMore = maData(2, 50);
  EXPECT_EQ(mawDataGetTextureCount(claimsMore.data(), static_cast<uint32_t>(claimsMore.size())), 2u);
  EXPECT_EQ(mawDataGetTextureEntry(claimsMore.data(), static_cast<uint32_t>(claimsMore.size()), 2), nullptr);
  std::vector<uint8_t> farOffset = maData(1, 1);
  // Byte 16 is the table offset, so the table now starts far past the end of the data although the
  // count still says 1.
  qvtools::patchU32(farOffset, 16, 0x7FFFFFFF);
  EXPECT_EQ(mawDataGetTextureEntry(farOffset.data(), static_cast<uint32_t>(farOffset.size()), 0), nullptr);
  EXPECT_EQ(mawDataGetTextureEntry(nullptr, 0, 0), nullptr);
  // Ten bytes end before the count word at byte 20, so there is no count to read.
  EXPECT_EQ(mawDataGetTextureCount(data.data(), 10), 0u);
}

}  // namespace
