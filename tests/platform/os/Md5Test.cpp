#include "platform/os/Md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

std::string hex(const platform::os::Md5Digest& d) {
  std::string s;
  char b[3];
  for (uint8_t v : d) {
    std::snprintf(b, sizeof b, "%02x", v);
    s += b;
  }
  return s;
}

TEST(Md5, KnownDigestsWholeAndInPieces) {
  struct Case {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  platform::os::Md5Stream stream;
  for (const Case& c : cases) {
    std::string t = c.text;
    EXPECT_EQ(hex(platform::os::md5(t.data(), t.size())), c.digest) << t;
    // Split unevenly; a finished stream starts over.
    size_t half = t.size() / 3;
    stream.update(t.data(), half);
    stream.update(t.data() + half, t.size() - half);
    EXPECT_EQ(hex(stream.finish()), c.digest) << t;
  }
}

// Runs of 'a' whose padding falls on either side of the block edges, and one long enough to take many
// blocks, fed whole and in 1000-byte pieces that never line up with a block.
TEST(Md5, LengthsAroundTheBlockEdges) {
  struct Case {
    size_t length;
    const char* digest;
  } cases[] = {
      {55, "ef1772b6dff9a122358552954ad0df65"},  {56, "3b0c8ac703f828b04c6c197006d17218"},
      {63, "b06521f39153d618550606be297466d5"},  {64, "014842d480b571495a4a0363793f7367"},
      {65, "c743a45e0d2e6a95cb859adae0248435"},  {119, "8a7bd0732ed6a28ce75f6dabc90e1613"},
      {120, "5f61c0ccad4cac44c75ff505e1f1e537"}, {1000000, "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (const Case& c : cases) {
    const std::string t(c.length, 'a');
    EXPECT_EQ(hex(platform::os::md5(t.data(), t.size())), c.digest) << c.length;
    platform::os::Md5Stream stream;
    for (size_t at = 0; at < t.size(); at += 1000) stream.update(t.data() + at, std::min<size_t>(1000, t.size() - at));
    EXPECT_EQ(hex(stream.finish()), c.digest) << c.length;
  }
}

}  // namespace
