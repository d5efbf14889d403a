/*
 * Exercises a bounds-checked reader that walks a block of bytes in either byte order. Sequential
 * reads move a cursor and record any failure until it is cleared, while reads at an absolute
 * offset touch neither. The tests feed it small arrays, or the output of ByteWriter, and then look
 * at the value, the cursor and the failure state together. The limits get the closest attention:
 * sizes that would overflow, views inside a parent, strings without a terminator and empty input.
 */
#include "base/ByteReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "ByteWriter.h"

namespace {

using qv::ByteReader;
using qv::Endian;

TEST(ByteReader, ReadsBothByteOrders) {
  const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  ByteReader le(bytes, sizeof bytes, Endian::Little);
  ByteReader be(bytes, sizeof bytes, Endian::Big);
  uint16_t a16, b16;
  uint32_t a32, b32;
  EXPECT_TRUE(le.readU16(a16));
  EXPECT_TRUE(be.readU16(b16));
  EXPECT_EQ(a16, 0x0201);
  EXPECT_EQ(b16, 0x0102);
  // The cursor stands at 2 after the 16-bit read, so this takes bytes 03 to 06 from an unaligned
  // position.
  EXPECT_TRUE(le.readU32(a32));
  EXPECT_TRUE(be.readU32(b32));
  EXPECT_EQ(a32, 0x06050403u);
  EXPECT_EQ(b32, 0x03040506u);
  le.seek(0);
  be.seek(0);
  uint64_t a64, b64;
  EXPECT_TRUE(le.readU64(a64));
  EXPECT_TRUE(be.readU64(b64));
  EXPECT_EQ(a64, 0x0807060504030201ull);
  EXPECT_EQ(b64, 0x0102030405060708ull);
  EXPECT_TRUE(le.atEnd());
}

TEST(ByteReader, RoundTripsEveryTypeWithTheWriter) {
  for (Endian e : {Endian::Little, Endian::Big}) {
    qvtools::ByteWriter w(e);
    w.u8(0xFE);
    w.i16(-2);
    w.i32(-123456);
    w.i64(std::numeric_limits<int64_t>::min());
    // 1.5 and -0.25 have exact binary forms, so they can be compared for equality after the round
    // trip.
    w.f32(1.5f);
    w.f64(-0.25);
    // Pads the three letters to a field of six bytes; the reader has to consume all six but return
    // only the text before the padding.
    w.fixedString("abc", 6);
    w.cString("hello");
    const auto bytes = w.take();
    ByteReader r(bytes.data(), bytes.size(), e);
    uint8_t u8;
    int16_t i16;
    int32_t i32;
    int64_t i64;
    float f;
    double d;
    std::string fixed, text;
    // The reads must follow the order of the writes, and && guarantees that order and stops at the
    // first failure.
    ASSERT_TRUE(r.readU8(u8) && r.readI16(i16) && r.readI32(i32) && r.readI64(i64) && r.readF32(f) &&
                r.readF64(d) && r.readFixedString(fixed, 6) && r.readCString(text));
    EXPECT_EQ(u8, 0xFE);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(i32, -123456);
    EXPECT_EQ(i64, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, -0.25);
    EXPECT_EQ(fixed, "abc");
    EXPECT_EQ(text, "hello");
    EXPECT_TRUE(r.atEnd());
    EXPECT_TRUE(r.ok());
  }
}

TEST(ByteReader, FailedReadLeavesCursorZeroesOutputAndSticks) {
  const uint8_t bytes[] = {1, 2, 3};
  ByteReader r(bytes, sizeof bytes);
  // A nonzero start value shows that the failed read clears its output instead of leaving it
  // alone.
  uint32_t v = 77;
  EXPECT_FALSE(r.readU32(v));
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(r.tell(), 0u);
  EXPECT_TRUE(r.failed());
  uint16_t w;
  EXPECT_TRUE(r.readU16(w));  // later reads that fit still work
  EXPECT_TRUE(r.failed());    // but the failure is remembered
  // Only one byte is left after the 16-bit read. Seeking to 3, the size itself, is allowed and
  // means the end; 4 is not.
  EXPECT_FALSE(r.skip(2));
  EXPECT_FALSE(r.seek(4));
  EXPECT_TRUE(r.seek(3));
  EXPECT_TRUE(r.atEnd());
}

TEST(ByteReader, HugeCountsAndOffsetsDoNotWrap) {
  const uint8_t bytes[16] = {};
  ByteReader r(bytes, sizeof bytes);
  // With the cursor at 8, adding the largest size_t wraps round to 7, which a check on the sum
  // would accept. The limit has to be compared with the bytes remaining.
  ASSERT_TRUE(r.skip(8));
  EXPECT_FALSE(r.skip(std::numeric_limits<size_t>::max()));
  uint8_t sink[4];
  EXPECT_FALSE(r.readBytes(sink, std::numeric_limits<size_t>::max()));
  EXPECT_EQ(r.pointerAt(std::numeric_limits<size_t>::max() - 1, 4), nullptr);
  EXPECT_EQ(r.pointerAt(12, std::numeric_limits<size_t>::max()), nullptr);
  // With a 64-bit size the sum wraps to 0x10, exactly the size of the data, so a naive check would
  // pass.
  EXPECT_FALSE(r.contains(0xFFFFFFFFFFFFFFF0ull, 0x20));
  ByteReader sub;
  EXPECT_FALSE(r.viewAt(10, 7, sub));
  EXPECT_TRUE(r.viewAt(10, 6, sub));
  EXPECT_EQ(sub.size(), 6u);
  // An empty view starting exactly at the end is valid.
  EXPECT_TRUE(r.viewAt(16, 0, sub));
}

TEST(ByteReader, SubReaderIsBoundedToItsMember) {
  const uint8_t bytes[] = {0xAA, 0x01, 0x02, 0x03, 0x04, 0xBB};
  ByteReader r(bytes, sizeof bytes, Endian::Big);
  r.skip(1);
  ByteReader member;
  // The member takes over the parent's byte order, and the parent's cursor moves past all four
  // bytes at once, whatever is later read from the member.
  ASSERT_TRUE(r.readSub(4, member));
  EXPECT_EQ(member.endian(), Endian::Big);
  uint32_t v;
  EXPECT_TRUE(member.readU32(v));
  EXPECT_EQ(v, 0x01020304u);
  uint8_t past;
  EXPECT_FALSE(member.readU8(past));  // 0xBB belongs to the parent, not the member
  EXPECT_EQ(r.tell(), 5u);
}

TEST(ByteReader, StringsNeedTheirTerminatorInside) {
  const char text[] = {'a', 'b', 0, 'c', 'd'};
  ByteReader r(text, sizeof text);
  std::string_view view;
  EXPECT_TRUE(r.cStringAt(0, view));
  EXPECT_EQ(view, "ab");
  // Offset 2 is the terminator itself, which makes a valid empty string.
  EXPECT_TRUE(r.cStringAt(2, view));
  EXPECT_EQ(view, "");
  EXPECT_FALSE(r.cStringAt(3, view));  // "cd" runs off the end
  EXPECT_FALSE(r.cStringAt(5, view));
  std::string s;
  EXPECT_TRUE(r.readCString(s));
  // Two letters and the terminator are consumed. The failed read after it leaves the cursor here.
  EXPECT_EQ(r.tell(), 3u);
  EXPECT_FALSE(r.readCString(s));
  EXPECT_EQ(r.tell(), 3u);
  r.clearFailure();
  EXPECT_TRUE(r.readFixedString(s, 2));  // a fixed field without a NUL keeps all of its bytes
  EXPECT_EQ(s, "cd");
}

TEST(ByteReader, AbsoluteReadsDoNotMoveOrFail) {
  const uint8_t bytes[] = {0x00, 0x00, 0x80, 0x3F, 0x01};
  ByteReader r(bytes, sizeof bytes);
  float f;
  // The little-endian word is 0x3F800000, which is 1.0 as a float.
  EXPECT_TRUE(r.f32At(0, f));
  EXPECT_EQ(f, 1.0f);
  uint32_t v = 5;
  EXPECT_FALSE(r.u32At(2, v));
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(r.tell(), 0u);
  EXPECT_TRUE(r.ok());
  EXPECT_TRUE(r.align(4) && r.tell() == 0);
  r.skip(1);
  EXPECT_TRUE(r.align(4));
  EXPECT_EQ(r.tell(), 4u);
  // Offset 4 is already aligned, so the first call succeeds. After the skip the cursor is at 5,
  // and the next multiple, 8, lies outside the five bytes.
  EXPECT_FALSE(r.align(4) && r.skip(1) && r.align(4));
}

TEST(ByteReader, EmptyAndNullViewsAreSafe) {
  ByteReader empty;
  uint8_t v;
  EXPECT_FALSE(empty.readU8(v));
  EXPECT_EQ(empty.pointerAt(0, 0), nullptr);
  // A null pointer overrides the stated length of 100, so no read can follow it.
  ByteReader nullData(nullptr, 100);
  EXPECT_EQ(nullData.size(), 0u);
  EXPECT_FALSE(nullData.readU8(v));
}

}  // namespace
