// The movie container read by the project's own demultiplexer: writer-made movies read back with their
// streams, counts, times and index; damaged headers are refused with a reason; a damaged packet is
// passed over; packets of several payloads, fragments and compressed payloads are put back together.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ByteWriter.h"
#include "MovieFixture.h"
#include "platform/movie/Asf.h"

namespace {

using namespace platform::movie;
using Bytes = std::vector<uint8_t>;

// GUIDs as they lie in a file.
const uint8_t kFilePropertiesGuid[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                         0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const uint8_t kStreamPropertiesGuid[16] = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                           0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};

// Fields of the file properties object, from its start.
constexpr size_t kPlayDuration = 24 + 16 + 8 * 3;
// Play duration is at 24 + 16 + 24 = 64, send duration follows at 72 and preroll at 80, each eight
// bytes long.
constexpr size_t kPreroll = kPlayDuration + 16;

// Writes low byte first, as the container stores its numbers; at + 8 must not pass the end of b.
void patchU64(Bytes& b, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Returns the first position that holds the GUID, or npos, which callers check before adding
// offsets to it. Inputs under 16 bytes skip the loop.
size_t find(const Bytes& bytes, const uint8_t (&guid)[16]) {
  for (size_t i = 0; i + 16 <= bytes.size(); ++i)
    if (std::memcmp(bytes.data() + i, guid, 16) == 0) return i;
  return std::string::npos;
}

TEST(Asf, AWriterMadeMovieReadsBackWithItsStreamsCountsTimesAndIndex) {
  const Bytes& movie = qvtest::movieBytes(qvtest::smallMovie());
  AsfFileInfo info;
  std::string why;
  ASSERT_TRUE(asfInspect(movie.data(), movie.size(), info, why)) << why;
  const AsfHeader& h = info.header;
  ASSERT_EQ(h.streams.size(), 2u);
  const AsfStreamInfo* video = h.firstOfKind(AsfStreamKind::Video);
  const AsfStreamInfo* audio = h.firstOfKind(AsfStreamKind::Audio);
  ASSERT_NE(video, nullptr);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(video->type.sub, SubType::Wmv2);
  EXPECT_EQ(asfCodecName(*video), "WMV2");
  EXPECT_EQ(video->width, 160u);
  EXPECT_EQ(video->height, 96u);
  EXPECT_FALSE(video->type.codecData.empty()) << "the decoder's set-up bytes after the bitmap header";
  EXPECT_EQ(audio->type.sub, SubType::Wma2);
  EXPECT_EQ(audio->type.audio.channels, 2);
  EXPECT_EQ(audio->type.audio.samplesPerSec, 22050u);
  EXPECT_GT(h.packetSize, 0u);
  EXPECT_NEAR(static_cast<double>(h.duration()) / kMovieUnitsPerSecond, 1.0, 0.1);
  EXPECT_EQ(info.badPackets, 0u);
  EXPECT_EQ(info.droppedObjects, 0u);
  EXPECT_TRUE(info.hasIndex);
  for (const auto& [number, stats] : info.stats) {
    if (number == video->number) {
      EXPECT_EQ(stats.objects, 30u);
      EXPECT_EQ(stats.keyFrames, 3u);
      // The writer shifts every stream by the sound encoder's delay (under 0.1 s).
      EXPECT_GE(stats.first, 0);
      EXPECT_LT(stats.first, kMovieUnitsPerSecond / 10);
      // Thirty frames at 30 a second span 29 intervals from the first start to the last, 29/30 s
      // or about 0.967 s. Measuring from the first frame cancels the shift.
      EXPECT_NEAR(static_cast<double>(stats.last - stats.first) / kMovieUnitsPerSecond, 29.0 / 30, 0.002);
    } else {
      EXPECT_GT(stats.objects, 5u);
    }
  }
  EXPECT_NEAR(info.frameRate(), 30.0, 0.1);
}

// The cases damage a good movie in one place or cut it short. Each looks for part of the expected
// reason, so a file refused for a different cause fails the test.
TEST(Asf, DamagedHeadersAreRefusedWithAReason) {
  const Bytes& movie = qvtest::movieBytes(qvtest::smallMovie());
  const size_t props = find(movie, kFilePropertiesGuid);
  const size_t stream = find(movie, kStreamPropertiesGuid);
  ASSERT_NE(props, std::string::npos);
  ASSERT_NE(stream, std::string::npos);
  uint64_t headerSize = 0;
  std::memcpy(&headerSize, movie.data() + 16, 8);
  struct Case {
    const char* name;
    Bytes bytes;
    const char* reason;
  };
  auto with = [&](auto change) {
    Bytes b = movie;
    change(b);
    return b;
  };
  // The packet-size case changes the minimum alone, so it no longer equals the maximum. The
  // stream-number case clears the low seven bits, which hold the number. In the last cut, ten
  // bytes follow the header, fewer than the 24 of an object header. A preroll of 1 << 32 ms would
  // fit the 100-ns units, but not 32-bit millisecond times.
  const Case cases[] = {
      {"empty", {}, "too short"},
      {"not ASF", with([](Bytes& b) { b[0] ^= 0xFF; }), "not an ASF movie"},
      {"header past the end", with([](Bytes& b) { qvtools::patchU32(b, 16, static_cast<uint32_t>(b.size() + 1)); }),
       "past the end"},
      {"header too small", with([](Bytes& b) { qvtools::patchU32(b, 16, 20); }), "too small"},
      {"packets of varying size",
       with([&](Bytes& b) { qvtools::patchU32(b, props + 24 + 16 + 8 * 6 + 4, 100); }), "varying size"},
      {"stream number 0", with([&](Bytes& b) { b[stream + 24 + 16 + 16 + 8 + 4 + 4] &= 0x80; }), "number 0"},
      {"child larger than the header", with([&](Bytes& b) { qvtools::patchU32(b, props + 16, 0x7FFFFFFF); }),
       "does not fit"},
      {"no data object", Bytes(movie.begin(), movie.begin() + static_cast<long>(headerSize) + 10), "no data object"},
      // Times that 100-ns units in signed 64 bits cannot hold (a preroll of ms is multiplied by 10,000).
      {"preroll past the units", with([&](Bytes& b) { patchU64(b, props + kPreroll, 4251398048237751324ull); }),
       "preroll of 4251398048237751324 ms cannot be represented"},
      {"preroll past 32-bit times", with([&](Bytes& b) { patchU64(b, props + kPreroll, 1ull << 32); }),
       "cannot be represented"},
      {"play duration past the units", with([&](Bytes& b) { patchU64(b, props + kPlayDuration, ~0ull); }),
       "cannot be represented"},
      {"send duration past the units", with([&](Bytes& b) { patchU64(b, props + kPlayDuration + 8, 1ull << 63); }),
       "cannot be represented"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AsfFileInfo info;
    std::string why;
    EXPECT_FALSE(asfInspect(c.bytes.data(), c.bytes.size(), info, why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
}

TEST(Asf, ADamagedPacketIsPassedOverAndTheRestIsRead) {
  Bytes movie = qvtest::movieBytes(qvtest::smallMovie());
  AsfFileInfo clean;
  std::string why;
  ASSERT_TRUE(asfInspect(movie.data(), movie.size(), clean, why));
  // Packet 1 is the second one, so three packets leave an undamaged one on either side of it.
  ASSERT_GE(clean.packetsRead, 3u);
  // Packet 1: the padding length runs past the packet.
  const size_t packet = clean.data.firstPacket + clean.header.packetSize;
  // Byte 0 announces two error correction bytes, 1 and 2, which puts the length flags at 3, the
  // property flags at 4 and the padding length at 5.
  movie[packet] = 0x80 | 0x02;  // error correction of two bytes
  movie[packet + 3] = 0x18;     // length flags: padding as a 32-bit value
  movie[packet + 4] = 0x5D;
  qvtools::patchU32(movie, packet + 5, 0xFFFFFF00);
  AsfFileInfo info;
  // The inspection succeeds, and why still carries the note about the bad packet. packetsRead
  // includes the damaged packet, so it equals the count of the intact movie.
  ASSERT_TRUE(asfInspect(movie.data(), movie.size(), info, why));
  EXPECT_EQ(info.badPackets, 1u);
  EXPECT_NE(why.find("packet 1"), std::string::npos) << why;
  EXPECT_EQ(info.packetsRead, clean.packetsRead);
}

// A packet of several payloads: 8 bytes of replicated data, 32-bit offsets, byte object numbers, word
// payload lengths, word padding; filled to `size` with padding.
class PacketBuilder {
 public:
  explicit PacketBuilder(uint32_t size) : size_(size) {}
  // Appends one payload holding a piece of an object. objectSize is the size of the whole object
  // and offset the place of this piece in it; size and time fill the 8 bytes of replicated data.
  // The payload takes 17 bytes plus its data.
  void fragment(uint8_t stream, bool key, uint8_t object, uint32_t offset, uint32_t objectSize, uint32_t ms,
                const Bytes& data) {
    payloads_.u8(static_cast<uint8_t>(stream | (key ? 0x80 : 0)));
    payloads_.u8(object);
    payloads_.u32(offset);
    payloads_.u8(8);
    payloads_.u32(objectSize);
    payloads_.u32(ms);
    payloads_.u16(static_cast<uint16_t>(data.size()));
    payloads_.bytes(data);
    ++count_;
  }
  // Appends several small objects as one payload. A replicated data length of 1 marks this form:
  // the time stands where the offset would be, and delta is the step in ms from one object to the
  // next.
  void compressed(uint8_t stream, uint8_t object, uint32_t ms, uint8_t delta, const std::vector<Bytes>& parts) {
    payloads_.u8(stream);
    payloads_.u8(object);
    payloads_.u32(ms);
    payloads_.u8(1);
    payloads_.u8(delta);
    // Each part has a length byte of its own: parts of 1, 2 and 3 bytes give 2 + 3 + 4 = 9.
    size_t total = 0;
    for (const Bytes& p : parts) total += 1 + p.size();
    payloads_.u16(static_cast<uint16_t>(total));
    for (const Bytes& p : parts) {
      payloads_.u8(static_cast<uint8_t>(p.size()));
      payloads_.bytes(p);
    }
    ++count_;
  }
  // head counts the 11 bytes written before the payloads. The payloads have to fit into size_ - 11
  // bytes, as the padding is an unsigned difference that fills the rest exactly.
  Bytes build() const {
    qvtools::ByteWriter w;
    const size_t head = 2 + 2 + 4 + 2 + 1;
    const size_t padding = size_ - head - payloads_.size();
    w.u8(0x11);  // several payloads, padding as a word
    // 0x5D sets the field widths that fragment writes: a byte for the replicated data length, 32
    // bits for the offset, and a byte each for object and stream number.
    w.u8(0x5D);
    w.u16(static_cast<uint16_t>(padding));
    w.u32(100);  // send time
    w.u16(0);
    w.u8(static_cast<uint8_t>(count_ | 0x80));
    w.bytes(payloads_.bytes());
    w.zeros(padding);
    return w.take();
  }

 private:
  uint32_t size_;
  qvtools::ByteWriter payloads_;
  uint32_t count_ = 0;
};

// Object 7 of stream 1 is split 6 + 4 bytes over two packets, while the compressed payload is
// complete in the first. Objects come out when they are complete, so the three of stream 2 precede
// it, at 3150, 3170 and 3190 ms.
TEST(Asf, FragmentsAndCompressedPayloadsComeBackAsWholeObjects) {
  PacketBuilder first(256), second(256);
  first.fragment(1, true, 7, 0, 10, 3100, {0, 1, 2, 3, 4, 5});
  first.compressed(2, 40, 3150, 20, {{0xA}, {0xB, 0xB}, {0xC, 0xC, 0xC}});
  second.fragment(1, true, 7, 6, 10, 3100, {6, 7, 8, 9});
  second.fragment(1, false, 8, 0, 3, 3133, {1, 1, 1});

  AsfObjectAssembler assembler;
  std::vector<std::pair<AsfObject, Bytes>> out;
  for (const Bytes& bytes : {first.build(), second.build()}) {
    AsfPacket packet;
    std::string why;
    ASSERT_TRUE(asfParsePacket(bytes.data(), 256, packet, why)) << why;
    EXPECT_EQ(packet.sendTimeMs, 100u);
    for (const AsfPayload& p : packet.payloads)
      assembler.push(p, [&](const AsfObject& o) {
        out.push_back({o, Bytes(o.data, o.data + o.length)});
        return true;
      });
  }
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0].first.stream, 2);
  EXPECT_EQ(out[0].second, Bytes({0xA}));
  EXPECT_EQ(out[1].first.presentationMs, 3170u);
  EXPECT_EQ(out[2].second, Bytes({0xC, 0xC, 0xC}));
  EXPECT_EQ(out[2].first.presentationMs, 3190u);
  EXPECT_EQ(out[3].first.stream, 1);
  EXPECT_TRUE(out[3].first.keyFrame);
  EXPECT_EQ(out[3].second, Bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(out[4].first.presentationMs, 3133u);
  EXPECT_FALSE(out[4].first.dataLoss);
}

// Bytes 0 to 3 and 8 to 11 of a 12-byte object arrive, so the second piece starts at 8 where 4 was
// due. Object 3 is dropped, and object 4 is delivered whole, with dataLoss set to say that
// something before it is missing.
TEST(Asf, ALostFragmentDropsItsObjectAndMarksTheNextOne) {
  PacketBuilder first(128), third(128);
  first.fragment(1, true, 3, 0, 12, 3100, {0, 1, 2, 3});
  // The packet with bytes 4..7 is lost.
  third.fragment(1, false, 3, 8, 12, 3100, {8, 9, 10, 11});
  third.fragment(1, false, 4, 0, 2, 3133, {5, 5});
  AsfObjectAssembler assembler;
  std::vector<AsfObject> out;
  for (const Bytes& bytes : {first.build(), third.build()}) {
    AsfPacket packet;
    std::string why;
    ASSERT_TRUE(asfParsePacket(bytes.data(), 128, packet, why)) << why;
    for (const AsfPayload& p : packet.payloads)
      assembler.push(p, [&](const AsfObject& o) {
        out.push_back(o);
        return true;
      });
  }
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].presentationMs, 3133u);
  EXPECT_TRUE(out[0].dataLoss);
  EXPECT_EQ(assembler.dropped(), 1u);

  // An object larger than all the data the file holds cannot be completed: its first fragment is
  // lost at once, with no room made for it, and the next object says so.
  PacketBuilder huge(128);
  huge.fragment(1, true, 5, 0, 60u << 20, 3200, {1, 2, 3, 4});
  huge.fragment(1, false, 6, 0, 2, 3233, {6, 6});
  AsfPacket packet;
  std::string why;
  const Bytes bytes = huge.build();
  ASSERT_TRUE(asfParsePacket(bytes.data(), 128, packet, why)) << why;
  AsfObjectAssembler bounded;
  // The object claims 60 << 20 = 62,914,560 bytes and the bound is 512, so it is given up on its
  // first fragment.
  bounded.setDataSize(128 * 4);
  out.clear();
  // The payloads are pushed one at a time to show that the drop is counted before the next object
  // arrives.
  bounded.push(packet.payloads[0], [&](const AsfObject& o) {
    out.push_back(o);
    return true;
  });
  EXPECT_EQ(bounded.dropped(), 1u);
  bounded.push(packet.payloads[1], [&](const AsfObject& o) {
    out.push_back(o);
    return true;
  });
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out[0].dataLoss);
}

TEST(Asf, PacketsWhosePayloadsRunPastThemAreRefused) {
  PacketBuilder good(64);
  good.fragment(1, true, 1, 0, 4, 3100, {1, 2, 3, 4});
  const Bytes base = good.build();
  struct Case {
    const char* name;
    size_t at;
    uint8_t value;
  };
  // The payload starts at byte 11, which puts its replicated data length at 17 and the low byte of
  // its payload length at 26. Lengths of 240 and 255 cannot fit in a packet of 64 bytes. 0xE2
  // announces error correction data with a nonzero length type.
  const Case cases[] = {
      {"payload length past the packet", 11 + 1 + 1 + 4 + 1 + 8, 0xFF},
      {"replicated data past the packet", 11 + 1 + 1 + 4, 0xF0},
      {"no payload lengths for several payloads", 0, 0x01},
      {"unknown error correction length type", 0, 0xE2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = base;
    b[c.at] = c.value;
    if (c.at == 0 && c.value == 0x01) b[10] = 0x01;  // payload flags without a length type
    AsfPacket packet;
    std::string why;
    EXPECT_FALSE(asfParsePacket(b.data(), 64, packet, why));
    EXPECT_FALSE(why.empty());
  }
}

}  // namespace
