#include "platform/os/Md5.h"

#include <gtest/gtest.h>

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

}  // namespace
