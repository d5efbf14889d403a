/*
 * Checks the markup text that places two icons side by side, and how it is cut to a given size.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/util/TextFormat.h"

namespace {

TEST(TextFormatTest, IconPairSitsTwelvePixelsApart) {
  char buffer[128];
  // The second x is -4 + 12 = 8; the last id is above the signed 32-bit range, so it must be
  // printed as unsigned.
  EXPECT_TRUE(wndFormatIconPair(buffer, sizeof buffer, -4, 30, 7, 4000000000u));
  EXPECT_STREQ(buffer, "#FontPos[-4,30]#Icon[7]#FontPos[8,30]#Icon[4000000000]");
}

TEST(TextFormatTest, IconPairIsCutToTheBufferAndTerminated) {
  char buffer[24];
  std::memset(buffer, 'X', sizeof buffer);
  // Size 16 leaves 15 characters and the terminator.
  EXPECT_FALSE(wndFormatIconPair(buffer, 16, 1, 2, 3, 4));
  EXPECT_EQ(std::string(buffer), "#FontPos[1,2]#I");
  EXPECT_EQ(std::string(buffer + 16, 8), std::string(8, 'X')) << "wrote past the given size";
  EXPECT_FALSE(wndFormatIconPair(buffer, 0, 1, 2, 3, 4));
  EXPECT_EQ(buffer[0], '#');
}

}  // namespace
