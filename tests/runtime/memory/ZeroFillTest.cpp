#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Sanitizers.h"
#include "platform/os/System.h"
#include "runtime/memory/ZeroFill.h"

namespace {

constexpr size_t kPage = 4096;

// Where the fill starts and how long it is, relative to a page-aligned buffer whose pages are fresh
// unless written, and which bytes of the range are dirty before it.
struct FillCase {
  const char* name;
  size_t offset;
  size_t length;
  enum Dirt { Everywhere, LastByteOfEachPage, OnePageOnly, EdgesOnly, Nothing } dirt;
};

TEST(ZeroFill, ClearsExactlyTheRangeWhateverItHeld) {
  std::vector<FillCase> cases;
  cases.push_back({"tiny", 5, 17, FillCase::Everywhere});
  cases.push_back({"small, spanning a page boundary", kPage - 8, 2 * kPage, FillCase::Everywhere});
  cases.push_back({"whole aligned pages", 0, 24 * kPage, FillCase::Everywhere});
  cases.push_back({"partial pages at both ends", 100, 30 * kPage + 200, FillCase::Everywhere});
  cases.push_back({"dirt hidden in each page's last byte", 0, 20 * kPage, FillCase::LastByteOfEachPage});
  cases.push_back({"one dirty page among fresh ones", kPage, 40 * kPage, FillCase::OnePageOnly});
  cases.push_back({"dirt only in the partial ends", 1, 40 * kPage - 2, FillCase::EdgesOnly});
  cases.push_back({"fresh pages only", 7, 40 * kPage, FillCase::Nothing});
  cases.push_back({"empty", 3, 0, FillCase::Everywhere});

  constexpr size_t kBuffer = 48 * kPage;
  for (const FillCase& c : cases) {
    auto* buffer = static_cast<uint8_t*>(std::calloc(1, kBuffer + kPage));
    ASSERT_NE(buffer, nullptr);
    uint8_t* base = buffer + (kPage - reinterpret_cast<uintptr_t>(buffer) % kPage) % kPage;
    // The bytes outside the range must keep this.
    std::memset(base, 0xA5, c.offset);
    std::memset(base + c.offset + c.length, 0xA5, kBuffer - c.offset - c.length);
    uint8_t* p = base + c.offset;
    for (size_t i = 0; i < c.length; ++i) {
      const size_t at = c.offset + i;
      bool dirty = false;
      switch (c.dirt) {
        case FillCase::Everywhere: dirty = true; break;
        case FillCase::LastByteOfEachPage: dirty = at % kPage == kPage - 1; break;
        case FillCase::OnePageOnly: dirty = at / kPage == 17; break;
        case FillCase::EdgesOnly: dirty = i == 0 || i == c.length - 1; break;
        case FillCase::Nothing: break;
      }
      if (dirty) p[i] = static_cast<uint8_t>(1 + i % 251);
    }
    qv::zeroFill(p, c.length);
    size_t wrongInside = 0, wrongOutside = 0;
    for (size_t at = 0; at < kBuffer; ++at) {
      const bool inside = at >= c.offset && at < c.offset + c.length;
      if (inside && base[at] != 0) ++wrongInside;
      if (!inside && base[at] != 0xA5) ++wrongOutside;
    }
    EXPECT_EQ(wrongInside, 0u) << c.name;
    EXPECT_EQ(wrongOutside, 0u) << c.name;
    std::free(buffer);
  }
}

// Zeroing a large block of fresh memory clears what was written but makes nothing else resident.
TEST(ZeroFill, LeavesFreshPagesUntouched) {
  if (qvtest::kAddressSanitizer || qvtest::kThreadSanitizer)
    GTEST_SKIP() << "the sanitizer owns calloc and may touch what it hands out";
  // Far above the library's largest mapping threshold: calloc maps it fresh and does not write it.
  constexpr size_t kBytes = 64 << 20;
  auto* block = static_cast<uint8_t*>(std::calloc(1, kBytes));
  ASSERT_NE(block, nullptr);
  uint8_t probe = 0;
  if (!platform::os::pagesInUse(block, 1, &probe)) {
    std::free(block);
    GTEST_SKIP() << "the system does not tell which pages are in use; the fill is a plain memset";
  }
  const size_t dirty[] = {0, 5 * kPage + 3, kBytes / 2, kBytes - 1};
  for (size_t at : dirty) block[at] = 0x77;
  const int64_t before = platform::os::residentKiB();
  qv::zeroFill(block + 1, kBytes - 1);
  const int64_t grown = platform::os::residentKiB() - before;
  // A plain memset would add the whole 65536 KiB.
  EXPECT_LT(grown, 1024) << "KiB made resident by zeroing fresh memory";
  EXPECT_EQ(block[0], 0x77);
  for (size_t i = 1; i < std::size(dirty); ++i) EXPECT_EQ(block[dirty[i]], 0) << dirty[i];
  std::free(block);
}

}  // namespace
