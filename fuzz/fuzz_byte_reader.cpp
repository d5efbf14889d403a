// Drives the bounded reader with arbitrary bytes and an arbitrary run of reads, seeks, strings and
// sub-views. Besides the sanitizers' own checks, every step is checked against what the reader
// promises: it never leaves its bytes, a failed read moves nothing and sticks, a good one moves the
// cursor by exactly its size and returns what the bytes say.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/ByteReader.h"

namespace {

using qv::ByteReader;
using qv::Endian;

// Calls abort instead of assert, so the checks also run in builds that define NDEBUG. The
// condition is evaluated once, so it may hold a call with effects, and do/while makes the macro
// one statement that can follow an unbraced if.
#define FUZZ_CHECK(cond)                                                  \
  do {                                                                    \
    if (!(cond)) {                                                        \
      std::fprintf(stderr, "fuzz_byte_reader:%d: %s\n", __LINE__, #cond); \
      std::abort();                                                       \
    }                                                                     \
  } while (0)

// The bytes the readers may touch, in an allocation of exactly their size so that any overread
// lands on the address sanitizer's red zone.
struct Bytes {
  // Owns the memory that the readers point into without owning it, so it has to outlive every
  // slot.
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
};

// An empty range passes with whatever pointer it has, null included. The end is tested by
// subtraction so that a huge count cannot wrap: with 10 bytes, a start at 8 and a count of 3, 3 <=
// 2 is false.
bool inside(const uint8_t* p, size_t count, const Bytes& bytes) {
  if (count == 0) return true;
  if (p == nullptr) return false;
  const uintptr_t lo = reinterpret_cast<uintptr_t>(bytes.data.get());
  const uintptr_t at = reinterpret_cast<uintptr_t>(p);
  return at >= lo && at - lo <= bytes.size && count <= bytes.size - (at - lo);
}

// Counts and offsets: mostly near the reader's own size, sometimes absurd to hit the overflow paths.
size_t pickSize(FuzzedDataProvider& in, const ByteReader& r) {
  // With size 10 and the cursor at 4, case 1 gives 6 to 8 (an exact fit and just past it) and case
  // 2 gives 2 to 10; its min stops the subtraction going below zero on short readers. Case 3 gives
  // values that wrap when anything much is added to them.
  switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 0: return in.ConsumeIntegralInRange<size_t>(0, 16);
    case 1: return r.remaining() + in.ConsumeIntegralInRange<size_t>(0, 2);
    case 2: return r.size() - std::min(r.size(), in.ConsumeIntegralInRange<size_t>(0, 8));
    case 3: return std::numeric_limits<size_t>::max() - in.ConsumeIntegralInRange<size_t>(0, 8);
    default: return in.ConsumeIntegral<size_t>();
  }
}

// Runs one fixed-size read through `read` and decodes the same bytes a second way through `load`,
// so the two results can be compared. T sets both the width and the value expected after a
// refusal, which is zero.
template <typename T, typename Read, typename Load>
void checkRead(ByteReader& r, bool& expectFailed, Read read, Load load) {
  // The cursor and the fit are taken before the read, because a good read moves the cursor and
  // changes what remains.
  const size_t before = r.tell();
  const bool fits = r.remaining() >= sizeof(T);
  T value{};
  const bool ok = read(r, value);
  // Success depends on the fit alone, not on earlier failures: with 3 bytes left a refused readU32
  // sets the mark, yet a readU16 after it must still succeed.
  FUZZ_CHECK(ok == fits);
  if (ok) {
    FUZZ_CHECK(r.tell() == before + sizeof(T));
    FUZZ_CHECK(value == load(r.data() + before, r.endian()));
  } else {
    FUZZ_CHECK(r.tell() == before);
    FUZZ_CHECK(value == T{});
    // The expectation is only ever raised here; a later good read does not lower it, since the
    // mark sticks until clearFailure.
    expectFailed = true;
  }
}

// Also the capacity reserved for the slot vector. Raising the count of slots past that capacity
// would reallocate it and leave the references held in step dangling.
constexpr size_t kMaxReaders = 8;

// A reader paired with the failure mark it should be showing, tracked apart from the reader so
// that the two can be compared after each step.
struct Slot {
  ByteReader reader;
  bool expectFailed = false;
};

// Applies one randomly chosen operation to one randomly chosen reader, then checks the rules that
// hold after any operation. `slots` must not be empty, as the index range ends at size() - 1.
void step(FuzzedDataProvider& in, std::vector<Slot>& slots, const Bytes& bytes) {
  Slot& slot = slots[in.ConsumeIntegralInRange<size_t>(0, slots.size() - 1)];
  ByteReader& r = slot.reader;
  bool& expectFailed = slot.expectFailed;
  const size_t before = r.tell();

  switch (in.ConsumeIntegralInRange<int>(0, 21)) {
    case 0:
      checkRead<uint8_t>(r, expectFailed, [](ByteReader& x, uint8_t& v) { return x.readU8(v); },
                         [](const uint8_t* p, Endian) { return p[0]; });
      break;
    case 1:
      checkRead<uint16_t>(r, expectFailed, [](ByteReader& x, uint16_t& v) { return x.readU16(v); },
                          [](const uint8_t* p, Endian e) { return qv::loadU16(p, e); });
      break;
    case 2:
      checkRead<uint32_t>(r, expectFailed, [](ByteReader& x, uint32_t& v) { return x.readU32(v); },
                          [](const uint8_t* p, Endian e) { return qv::loadU32(p, e); });
      break;
    case 3:
      checkRead<uint64_t>(r, expectFailed, [](ByteReader& x, uint64_t& v) { return x.readU64(v); },
                          [](const uint8_t* p, Endian e) { return qv::loadU64(p, e); });
      break;
    case 4:
      // The signed reads are checked against the unsigned bytes converted to the signed type, so
      // 0xFF has to come back as -1.
      checkRead<int8_t>(r, expectFailed, [](ByteReader& x, int8_t& v) { return x.readI8(v); },
                        [](const uint8_t* p, Endian) { return static_cast<int8_t>(p[0]); });
      break;
    case 5:
      checkRead<int16_t>(r, expectFailed, [](ByteReader& x, int16_t& v) { return x.readI16(v); },
                         [](const uint8_t* p, Endian e) { return static_cast<int16_t>(qv::loadU16(p, e)); });
      break;
    case 6:
      checkRead<int32_t>(r, expectFailed, [](ByteReader& x, int32_t& v) { return x.readI32(v); },
                         [](const uint8_t* p, Endian e) { return static_cast<int32_t>(qv::loadU32(p, e)); });
      break;
    case 7:
      checkRead<int64_t>(r, expectFailed, [](ByteReader& x, int64_t& v) { return x.readI64(v); },
                         [](const uint8_t* p, Endian e) { return static_cast<int64_t>(qv::loadU64(p, e)); });
      break;
    case 8: {
      // Floats are compared by their bits: NaN payloads must come through unchanged.
      float f = 1.0f;
      const bool fits = r.remaining() >= 4;
      const bool ok = r.readF32(f);
      FUZZ_CHECK(ok == fits);
      uint32_t bits;
      std::memcpy(&bits, &f, sizeof bits);
      if (ok) {
        FUZZ_CHECK(bits == qv::loadU32(r.data() + before, r.endian()));
      } else {
        // f started at 1.0f, so zero bits show that the refused read overwrote it with 0.0f.
        FUZZ_CHECK(bits == 0);
        expectFailed = true;
      }
      break;
    }
    case 9: {
      double d = 1.0;
      const bool fits = r.remaining() >= 8;
      const bool ok = r.readF64(d);
      FUZZ_CHECK(ok == fits);
      if (ok) {
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        FUZZ_CHECK(bits == qv::loadU64(r.data() + before, r.endian()));
      } else {
        expectFailed = true;
      }
      break;
    }
    case 10: {
      const size_t count = pickSize(in, r);
      const bool fits = count <= r.remaining();
      // A count the reader must refuse gets a one-byte buffer: refusing has to leave it untouched.
      std::vector<uint8_t> out(fits ? count : 1, 0xA5);
      const bool ok = r.readBytes(out.data(), count);
      FUZZ_CHECK(ok == fits);
      if (ok) {
        // A count of zero skips memcmp, because the empty vector and the reader may both hold null
        // pointers.
        FUZZ_CHECK(count == 0 || std::memcmp(out.data(), r.data() + before, count) == 0);
      } else {
        FUZZ_CHECK(out[0] == 0xA5);
        expectFailed = true;
      }
      break;
    }
    case 11: {
      const size_t count = pickSize(in, r);
      std::string s = "stale";
      const bool ok = r.readFixedString(s, count);
      FUZZ_CHECK(ok == (count <= r.size() - before));
      if (ok) {
        FUZZ_CHECK(s.size() <= count && s.find('\0') == std::string::npos);
        FUZZ_CHECK(s.empty() || std::memcmp(s.data(), r.data() + before, s.size()) == 0);
        // The string ends at the first NUL or at the full count. For the bytes 'a', 'b', 0, 'c'
        // and a count of 4 it is "ab", shorter than 4, so the byte at before + 2 must be 0.
        FUZZ_CHECK(s.size() == count || r.data()[before + s.size()] == 0);
      } else {
        FUZZ_CHECK(s.empty());
        expectFailed = true;
      }
      break;
    }
    case 12: {
      std::string s = "stale";
      // The remaining() test comes first so that memchr is not handed the null data of an empty
      // reader.
      const bool hasNul = r.remaining() > 0 && std::memchr(r.data() + before, 0, r.remaining()) != nullptr;
      const bool ok = r.readCString(s);
      FUZZ_CHECK(ok == hasNul);
      if (ok) {
        FUZZ_CHECK(s.find('\0') == std::string::npos);
        // The cursor must also pass the terminator: "ab" read from offset 5 leaves it at 8.
        FUZZ_CHECK(r.tell() == before + s.size() + 1 && r.data()[before + s.size()] == 0);
      } else {
        FUZZ_CHECK(s.empty());
        expectFailed = true;
      }
      break;
    }
    case 13: {
      const size_t count = pickSize(in, r);
      static const uint8_t sentinel[1] = {};
      ByteReader sub(sentinel, sizeof sentinel);  // a refused readSub must empty it
      const bool ok = r.readSub(count, sub);
      FUZZ_CHECK(ok == (count <= r.size() - before));
      if (ok) {
        FUZZ_CHECK(sub.size() == count && sub.tell() == 0 && sub.endian() == r.endian() && sub.ok());
        FUZZ_CHECK(inside(sub.data(), sub.size(), bytes));
        // The new slot starts with no failure expected, even if its parent is marked as failed.
        // Once the slots are full the view is checked and dropped.
        if (slots.size() < kMaxReaders) slots.push_back({sub, false});
      } else {
        FUZZ_CHECK(sub.size() == 0);
        expectFailed = true;
      }
      break;
    }
    case 14: {
      const size_t offset = pickSize(in, r);
      const size_t count = pickSize(in, r);
      ByteReader view;
      const bool ok = r.viewAt(offset, count, view);
      FUZZ_CHECK(ok == r.contains(offset, count));
      // Restates contains() independently, in a form that cannot wrap; offset + count would turn a
      // huge offset and a small count into a small sum that looks in range.
      FUZZ_CHECK(ok == (offset <= r.size() && count <= r.size() - offset));
      if (ok) {
        FUZZ_CHECK(view.size() == count && inside(view.data(), view.size(), bytes));
        if (slots.size() < kMaxReaders) slots.push_back({view, false});
      }
      break;
    }
    case 15: {
      const size_t offset = pickSize(in, r);
      const bool ok = r.seek(offset);
      // Seeking to exactly size() is allowed and leaves nothing to read; one past it is refused.
      FUZZ_CHECK(ok == (offset <= r.size()));
      FUZZ_CHECK(r.tell() == (ok ? offset : before));
      if (!ok) expectFailed = true;
      break;
    }
    case 16: {
      const size_t count = pickSize(in, r);
      const bool ok = r.skip(count);
      FUZZ_CHECK(ok == (count <= r.size() - before));
      FUZZ_CHECK(r.tell() == (ok ? before + count : before));
      if (!ok) expectFailed = true;
      break;
    }
    case 17: {
      const size_t alignment = in.ConsumeIntegralInRange<size_t>(0, 64);
      const bool ok = r.align(alignment);
      if (ok) {
        // The zero test must come first, as it guards the modulo. From offset 5 an alignment of 4
        // gives 8, a move of 3; alignments that are not powers of two are tried as well.
        FUZZ_CHECK(alignment != 0 && r.tell() % alignment == 0 && r.tell() - before < alignment);
      } else {
        FUZZ_CHECK(r.tell() == before);
        expectFailed = true;
      }
      break;
    }
    case 18: {
      // Absolute reads: no cursor movement, no failure mark, values as the bytes say.
      const size_t offset = pickSize(in, r);
      const bool wasFailed = r.failed();
      uint8_t u8;
      uint16_t u16;
      uint32_t u32;
      uint64_t u64;
      int32_t i32;
      float f32;
      FUZZ_CHECK(r.u8At(offset, u8) == r.contains(offset, 1));
      FUZZ_CHECK(r.u16At(offset, u16) == r.contains(offset, 2));
      FUZZ_CHECK(r.u32At(offset, u32) == r.contains(offset, 4));
      FUZZ_CHECK(r.u64At(offset, u64) == r.contains(offset, 8));
      FUZZ_CHECK(r.i32At(offset, i32) == r.contains(offset, 4));
      FUZZ_CHECK(r.f32At(offset, f32) == r.contains(offset, 4));
      // Each width has its own bound: with 10 bytes and offset 6 the four-byte values exist while
      // the eight-byte one does not.
      if (r.contains(offset, 8)) FUZZ_CHECK(u64 == qv::loadU64(r.data() + offset, r.endian()));
      if (r.contains(offset, 4)) {
        FUZZ_CHECK(u32 == qv::loadU32(r.data() + offset, r.endian()) && static_cast<uint32_t>(i32) == u32);
      } else {
        // These variables were never initialised, so zero here means the refused calls wrote it.
        FUZZ_CHECK(u32 == 0 && i32 == 0);
      }
      FUZZ_CHECK(r.tell() == before && r.failed() == wasFailed);
      break;
    }
    case 19: {
      const size_t offset = pickSize(in, r);
      const size_t count = pickSize(in, r);
      const uint8_t* p = r.pointerAt(offset, count);
      // A reader over null data contains the empty range at 0 but has no address to give, hence
      // the second condition.
      FUZZ_CHECK((p != nullptr) == (r.contains(offset, count) && r.data() != nullptr));
      if (p != nullptr) FUZZ_CHECK(inside(p, count, bytes));
      std::string_view text;
      if (r.cStringAt(offset, text)) {
        // The extra byte brings the terminator into the range, so a string whose NUL lay outside
        // the bytes would be caught.
        FUZZ_CHECK(inside(reinterpret_cast<const uint8_t*>(text.data()), text.size() + 1, bytes));
        FUZZ_CHECK(text.data()[text.size()] == '\0' && text.find('\0') == std::string_view::npos);
      }
      break;
    }
    case 20:
      r.setEndian(in.ConsumeBool() ? Endian::Big : Endian::Little);
      break;
    default:
      r.clearFailure();
      expectFailed = false;
      break;
  }

  FUZZ_CHECK(r.tell() <= r.size());
  FUZZ_CHECK(r.remaining() == r.size() - r.tell());
  FUZZ_CHECK(inside(r.data(), r.size(), bytes));
  // Catches a mark that was not set and one set without cause: viewAt and the absolute lookups
  // leave expectFailed alone, so a refusal from them must not mark the reader.
  FUZZ_CHECK(r.failed() == expectFailed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // Step choices come from the end of the input, the readers' bytes from its front.
  Bytes bytes;
  bytes.size = in.ConsumeIntegralInRange<size_t>(0, in.remaining_bytes());
  bytes.data = std::make_unique<uint8_t[]>(bytes.size);
  const std::vector<uint8_t> front = in.ConsumeBytes<uint8_t>(bytes.size);
  // Drawing the size uses up input too, so ConsumeBytes can return fewer bytes than were asked
  // for; the readers are given the count really copied.
  bytes.size = front.size();
  if (!front.empty()) std::memcpy(bytes.data.get(), front.data(), front.size());

  // Room for every sub-view up front: the step holds a reference into this vector.
  std::vector<Slot> slots;
  slots.reserve(kMaxReaders);
  // An empty input is passed as null on purpose, since a zero-length array still has a non-null
  // address and the null paths would go untested.
  slots.push_back({ByteReader(bytes.size > 0 ? bytes.data.get() : nullptr, bytes.size,
                              in.ConsumeBool() ? Endian::Big : Endian::Little),
                   false});
  // The step limit bounds the time spent on one input, and the loop also ends once no bytes are
  // left to make choices from.
  for (int i = 0; i < 256 && in.remaining_bytes() > 0; ++i) step(in, slots, bytes);
  return 0;
}
