/*
 * Checks an .at9 image held in memory and turns its headers into an At9Info, without decoding any
 * sound. parseAt9 walks the RIFF chunks, hands the format chunk to readFmt, and works out the
 * superframe count only after the walk, because it needs both the format and the data chunk.
 * Failures go through fail, which stores the reason and supplies the false to return; the output
 * may then be partly filled. at9CodecSetup takes the version and configuration bytes from a filled
 * At9Info.
 */
#include "platform/audio/At9File.h"

#include <cstring>

#include "base/ByteReader.h"

namespace platform::audio {
namespace {

constexpr uint16_t kExtensibleTag = 0xFFFE;
constexpr uint16_t kExtensionSize = 34;  // 22 extensible bytes + version, configuration, reserved
constexpr size_t kFmtSize = 18 + kExtensionSize;
constexpr uint8_t kAt9Guid[16] = {0xD2, 0x42, 0xE1, 0x47, 0xBA, 0x36, 0x8D, 0x4D,
                                  0x88, 0xFC, 0x61, 0x65, 0x4F, 0x8C, 0x83, 0x6C};
constexpr uint32_t kMaxChannels = 8;
constexpr uint32_t kMaxSampleRate = 192000;
// Above what any superframe decodes to (at most four frames of at most 1,024 samples).
constexpr uint64_t kMaxSamplesPerSuperframe = 4096;

// Puts the first character in the lowest byte, so "RIFF" becomes 0x46464952 and compares equal to
// the id read from the file. The casts through uint8_t keep a negative char from spreading its
// sign into the higher bytes.
uint32_t tag(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) | static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}

bool fail(std::string& why, const char* reason) {
  why = reason;
  return false;
}

bool readFmt(qv::ByteReader& r, At9Info& out, std::string& why) {
  // 18 bytes of basic format plus 34 of extension make 52; a longer chunk is accepted and its tail
  // ignored. The reads below follow the chunk's byte order, so fields with no further use are
  // still read to step over them.
  if (r.size() < kFmtSize) return fail(why, "format chunk too short for an extensible format");
  uint16_t formatTag = 0, bits = 0, extension = 0, blockAlign = 0, channels = 0;
  uint32_t bytesPerSecond = 0;
  r.readU16(formatTag);
  r.readU16(channels);
  r.readU32(out.sampleRate);
  r.readU32(bytesPerSecond);
  r.readU16(blockAlign);
  r.readU16(bits);
  r.readU16(extension);
  if (formatTag != kExtensibleTag) return fail(why, "format is not an extensible wave format");
  if (extension < kExtensionSize) return fail(why, "format extension too short");
  r.readU16(out.samplesPerBlock);
  r.readU32(out.channelMask);
  uint8_t guid[16];
  r.readBytes(guid, sizeof guid);
  if (std::memcmp(guid, kAt9Guid, sizeof guid) != 0) return fail(why, "format is not ATRAC9");
  r.readU32(out.version);
  r.readBytes(out.config, sizeof out.config);
  if (!r.ok()) return fail(why, "format chunk cut short");
  if (channels == 0 || channels > kMaxChannels) return fail(why, "channel count out of range");
  if (out.sampleRate == 0 || out.sampleRate > kMaxSampleRate) return fail(why, "sample rate out of range");
  if (blockAlign == 0) return fail(why, "superframe size is zero");
  if (out.config[0] != kAt9ConfigMagic) return fail(why, "codec configuration has a bad magic byte");
  const At9Config c = at9UnpackConfig(out.config);
  // The block must hold exactly 1 << superframeIndex frames: 192-byte frames with index 1 need a
  // blockAlign of 384. The largest product, 2048 << 3 = 16384, still fits the 16-bit field.
  if ((c.frameBytes << c.superframeIndex) != blockAlign)
    return fail(why, "superframe size disagrees with the codec configuration");
  out.channels = channels;
  out.blockAlign = blockAlign;
  return true;
}

}  // namespace

void at9PackConfig(const At9Config& c, uint8_t out[4]) {
  // The size is stored minus one so that 11 bits cover 1 to 2048. Zero is stored like 1 and reads
  // back as 1. For rate index 7, channel configuration 2, 192 bytes and superframe index 1 the
  // word is 0x7417E800, written as FE 74 17 E8.
  const uint32_t frameField = c.frameBytes > 0 ? (c.frameBytes - 1) & 0x7FF : 0;
  const uint32_t bits = (c.sampleRateIndex & 0xF) << 28 | (c.channelConfig & 0x7) << 25 | frameField << 13 |
                        (c.superframeIndex & 0x3) << 11;
  out[0] = kAt9ConfigMagic;
  out[1] = static_cast<uint8_t>(bits >> 24);
  out[2] = static_cast<uint8_t>(bits >> 16);
  out[3] = static_cast<uint8_t>(bits >> 8);
}

// Reverses at9PackConfig but does not look at the magic byte; readFmt tests that before calling.
At9Config at9UnpackConfig(const uint8_t config[4]) {
  const uint32_t bits = static_cast<uint32_t>(config[1]) << 24 | static_cast<uint32_t>(config[2]) << 16 |
                        static_cast<uint32_t>(config[3]) << 8;
  At9Config c;
  c.sampleRateIndex = bits >> 28 & 0xF;
  c.channelConfig = bits >> 25 & 0x7;
  c.frameBytes = (bits >> 13 & 0x7FF) + 1;
  c.superframeIndex = bits >> 11 & 0x3;
  return c;
}

bool parseAt9(const uint8_t* data, size_t size, At9Info& out, std::string& why) {
  out = At9Info{};
  if (data == nullptr) return fail(why, "no data");
  qv::ByteReader r(data, size);
  uint32_t riff = 0, riffSize = 0, wave = 0;
  r.readU32(riff);
  r.readU32(riffSize);
  r.readU32(wave);
  if (!r.ok() || riff != tag("RIFF") || wave != tag("WAVE")) return fail(why, "not a RIFF WAVE file");
  // A RIFF size past the end means the file was cut short; chunks are only looked for inside it.
  if (!r.contains(8, riffSize) || riffSize < 4) return fail(why, "file is shorter than its RIFF header says");
  qv::ByteReader body;
  // The RIFF size counts from offset 8 and so includes the four bytes of "WAVE"; the test for at
  // least 4 keeps this subtraction from wrapping.
  r.viewAt(12, riffSize - 4, body);

  bool haveFmt = false, haveData = false;
  size_t dataSize = 0;
  while (body.remaining() >= 8) {
    uint32_t id = 0, chunkSize = 0;
    body.readU32(id);
    body.readU32(chunkSize);
    const size_t at = body.tell();
    qv::ByteReader chunk;
    if (!body.readSub(chunkSize, chunk)) return fail(why, "a chunk runs past the end of the file");
    // Odd-sized chunks are followed by a pad byte that their size leaves out. The last chunk may
    // lack it, hence the test for remaining bytes.
    if (chunkSize % 2 != 0 && body.remaining() > 0) body.skip(1);
    if (id == tag("fmt ")) {
      if (haveFmt) return fail(why, "second format chunk");
      if (!readFmt(chunk, out, why)) return false;
      haveFmt = true;
    } else if (id == tag("fact")) {
      if (chunkSize >= 4) {
        chunk.u32At(0, out.totalSamples);
        out.hasFact = true;
      }
      if (chunkSize >= 12) chunk.u32At(8, out.delaySamples);
    } else if (id == tag("data")) {
      if (haveData) return fail(why, "second data chunk");
      haveData = true;
      // The position is relative to the body, which begins at file offset 12. With a 52-byte
      // format chunk first, the data payload is at 68 in the body and 80 in the file.
      out.dataOffset = 12 + at;
      dataSize = chunkSize;
    }
  }
  if (!haveFmt) return fail(why, "no format chunk");
  if (!haveData) return fail(why, "no data chunk");
  // readFmt has refused a zero blockAlign. A partial superframe at the end is dropped: 1000 bytes
  // at 384 each give 2.
  out.blockCount = dataSize / out.blockAlign;
  if (out.blockCount == 0) return fail(why, "data chunk holds no whole superframe");
  if (out.hasFact && out.totalSamples > out.blockCount * kMaxSamplesPerSuperframe)
    return fail(why, "stated length is more than the data holds");
  return true;
}

void at9CodecSetup(const At9Info& info, uint8_t out[kAt9CodecSetupSize]) {
  std::memset(out, 0, kAt9CodecSetupSize);
  // Shifting writes the low byte first whatever the host's byte order.
  out[0] = static_cast<uint8_t>(info.version);
  out[1] = static_cast<uint8_t>(info.version >> 8);
  out[2] = static_cast<uint8_t>(info.version >> 16);
  out[3] = static_cast<uint8_t>(info.version >> 24);
  std::memcpy(out + 4, info.config, sizeof info.config);
}

}  // namespace platform::audio
