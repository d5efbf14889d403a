// ".at9" files: the container reader against writer-made files and damaged ones, the decoder set-up the
// codec accepts or refuses, and both decoders' answers to bad superframes and to clean files.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "At9Writer.h"
#include "ByteWriter.h"
#include "ScopedEnv.h"
#include "platform/audio/At9File.h"
#include "platform/audio/VoiceDecoder.h"

namespace {

using platform::audio::At9Info;
using platform::audio::DecodedPcm;
using platform::audio::DecoderBackend;
using qvtools::At9Draft;

// Passes the vector's own pointer and size, so an empty vector reaches parseAt9 as zero bytes and
// has to be refused there.
bool parse(const std::vector<uint8_t>& bytes, At9Info& info, std::string& why) {
  return platform::audio::parseAt9(bytes.data(), bytes.size(), info, why);
}

TEST(At9File, ReadsTheWrittenFormatLengthAndSuperframes) {
  At9Draft d;
  d.channels = 2;
  d.channelConfig = 2;
  d.sampleRate = 44100;
  d.sampleRateIndex = 6;
  d.frameBytes = 200;
  d.superframeIndex = 1;
  d.totalSamples = 5000;
  d.delaySamples = 256;
  d.blocks = 3;
  const std::vector<uint8_t> bytes = qvtools::writeAt9(d);
  At9Info info;
  std::string why;
  ASSERT_TRUE(parse(bytes, info, why)) << why;
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.sampleRate, 44100u);
  // The block size follows from the config: 200 bytes a frame, doubled once for superframe index
  // 1, gives 400.
  EXPECT_EQ(info.blockAlign, 400);
  EXPECT_EQ(info.blockCount, 3u);
  EXPECT_TRUE(info.hasFact);
  EXPECT_EQ(info.totalSamples, 5000u);
  EXPECT_EQ(info.delaySamples, 256u);
  // The data offset must point at the first superframe and the data must run to the end of the
  // file: 3 superframes of 400 bytes are 1200.
  EXPECT_EQ(bytes.size() - info.dataOffset, 3u * 400u);
  const platform::audio::At9Config c = platform::audio::at9UnpackConfig(info.config);
  EXPECT_EQ(c.sampleRateIndex, 6u);
  EXPECT_EQ(c.channelConfig, 2u);
  EXPECT_EQ(c.frameBytes, 200u);
  EXPECT_EQ(c.superframeIndex, 1u);

  uint8_t setup[platform::audio::kAt9CodecSetupSize];
  platform::audio::at9CodecSetup(info, setup);
  EXPECT_EQ(setup[0], 1);
  EXPECT_EQ(setup[4], 0xFE);
  uint8_t packed[4];
  // Packing the unpacked fields must give back the four config bytes, which sit at 4..7 of the
  // codec set-up. This holds pack and unpack to being inverses.
  platform::audio::at9PackConfig(c, packed);
  EXPECT_EQ(std::vector<uint8_t>(packed, packed + 4), std::vector<uint8_t>(setup + 4, setup + 8));

  // A partial superframe at the end is left out.
  d.data.assign(2 * 400 + 17, 0);
  // The data is now 817 bytes: two superframes take 800 and the 17 left over are not counted. The
  // explicit data wins over d.blocks, which still says 3.
  ASSERT_TRUE(parse(qvtools::writeAt9(d), info, why)) << why;
  EXPECT_EQ(info.blockCount, 2u);
}

// Each case carries one defect and a word that must appear in the reason, so a file refused for
// some other defect fails the test. The same bytes then go to both decoders, which must refuse
// them too.
TEST(At9File, DamagedAndTruncatedFilesAreRefusedWithAReason) {
  const std::vector<uint8_t> good = qvtools::writeAt9(At9Draft{});
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;  // a word of the reason
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, "data"});
  cases.push_back({"not RIFF", std::vector<uint8_t>(64, 0x20), "RIFF"});
  // The RIFF size still states the full length, so the cut shows as a file shorter than it claims.
  cases.push_back({"cut inside the header", std::vector<uint8_t>(good.begin(), good.begin() + 30), "shorter"});
  cases.push_back({"cut inside the data", std::vector<uint8_t>(good.begin(), good.end() - 5), "shorter"});
  {
    // A RIFF size that matches a cut file, so the data chunk itself runs past the end.
    std::vector<uint8_t> b(good.begin(), good.end() - 5);
    // A RIFF size leaves out its own tag and size field, hence the 8 taken off.
    qvtools::patchU32(b, qvtools::kAt9RiffSizeOffset, static_cast<uint32_t>(b.size() - 8));
    cases.push_back({"data chunk past the end", b, "past the end"});
  }
  {
    std::vector<uint8_t> b = good;
    b[qvtools::kAt9ConfigOffset] = 0xFD;
    cases.push_back({"bad magic", b, "magic"});
  }
  {
    std::vector<uint8_t> b = good;
    // The 8 skips the chunk's tag and size. Flipping every bit changes the byte whatever it held.
    b[qvtools::kAt9FmtOffset + 8 + 24] ^= 0xFF;  // first byte of the format GUID
    cases.push_back({"other codec", b, "ATRAC9"});
  }
  {
    std::vector<uint8_t> b = good;
    // Only the chunk's stated size changes; the longer body stays where it was. The reader has to
    // go by the stated size.
    qvtools::patchU32(b, qvtools::kAt9FmtOffset + 4, 16);  // a plain 16-byte format
    cases.push_back({"short format", b, "format"});
  }
  {
    At9Draft d;
    d.channels = 0;
    cases.push_back({"no channels", qvtools::writeAt9(d), "channel"});
  }
  {
    std::vector<uint8_t> b = good;
    // The config bytes are left alone, so the superframe size they give no longer matches the
    // block align field.
    b[qvtools::kAt9FmtOffset + 8 + 12] = 0x11;  // block align, low byte
    cases.push_back({"block size disagrees", b, "disagrees"});
  }
  {
    At9Draft d;
    // Three bytes are less than one superframe, which would leave a block count of zero.
    d.data = {1, 2, 3};
    cases.push_back({"no whole superframe", qvtools::writeAt9(d), "superframe"});
  }
  {
    // Only the RIFF header and a format chunk.
    std::vector<uint8_t> b(good.begin(), good.begin() + 12 + 8 + 52);
    // The kept part is 12 + 8 + 52 = 72 bytes, so the matching RIFF size is 64. Without this patch
    // the file would be refused as shorter than stated, before the lack of a data chunk could
    // show.
    qvtools::patchU32(b, qvtools::kAt9RiffSizeOffset, static_cast<uint32_t>(b.size() - 8));
    cases.push_back({"no data chunk", b, "no data"});
  }
  {
    // A length no superframe count could hold: the null decoder would allocate it as silence.
    At9Draft d;
    // That is 4294967040 samples stated for two superframes.
    d.totalSamples = 0xFFFFFF00u;
    d.blocks = 2;
    cases.push_back({"length beyond the data", qvtools::writeAt9(d), "more than the data"});
  }
  {
    std::vector<uint8_t> b = good;
    // The claim is nearly 4 GiB, so it must be compared with the real size and not be relied on
    // for reading.
    qvtools::patchU32(b, qvtools::kAt9RiffSizeOffset, 0xFFFFFFF0u);
    cases.push_back({"huge RIFF size", b, "shorter"});
  }
  auto ffmpeg = platform::audio::createVoiceDecoder(DecoderBackend::Ffmpeg);
  auto null = platform::audio::createVoiceDecoder(DecoderBackend::Null);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    At9Info info;
    std::string why;
    EXPECT_FALSE(parse(c.bytes, info, why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    // The null decoder needs no codec, yet it must apply the same checks. Each decoder gets a new
    // pcm, so an empty result shows that the refused call left no samples in it.
    for (auto* decoder : {ffmpeg.get(), null.get()}) {
      DecodedPcm pcm;
      EXPECT_FALSE(decoder->decodeAt9(c.bytes.data(), c.bytes.size(), pcm, why)) << decoder->backendName();
      EXPECT_TRUE(pcm.samples.empty());
    }
  }
}

TEST(At9Decoder, TheCodecTakesTheSetUpAndRefusesWhatItCannotDecode) {
  auto decoder = platform::audio::createVoiceDecoder(DecoderBackend::Ffmpeg);
  EXPECT_STREQ(decoder->backendName(), "ffmpeg");
  struct Case {
    uint16_t channels;
    uint32_t channelConfig;
    uint32_t rateIndex;
    bool accepted;
  };
  // All three files parse; the reader does not judge whether the codec can handle a channel
  // config. Config 7 is turned down only when acceptsAt9 puts the set-up to the codec.
  for (const Case& c : {Case{1, 0, 7, true}, Case{2, 2, 7, true}, Case{2, 7, 7, false}}) {
    SCOPED_TRACE(c.channelConfig);
    At9Draft d;
    d.channels = c.channels;
    d.channelConfig = c.channelConfig;
    d.sampleRateIndex = c.rateIndex;
    const std::vector<uint8_t> bytes = qvtools::writeAt9(d);
    At9Info info;
    std::string why;
    ASSERT_TRUE(parse(bytes, info, why)) << why;
    EXPECT_EQ(decoder->acceptsAt9(info, why), c.accepted) << why;
  }

  // Superframes of zeros are not a valid bit stream: a clear error, no samples.
  At9Draft d;
  d.totalSamples = 2048;
  d.blocks = 2;
  const std::vector<uint8_t> bytes = qvtools::writeAt9(d);
  DecodedPcm pcm;
  std::string why;
  EXPECT_FALSE(decoder->decodeAt9(bytes.data(), bytes.size(), pcm, why));
  // The error names the superframe by its index from zero, so decoding has to stop at the first
  // one.
  EXPECT_NE(why.find("superframe 0"), std::string::npos) << why;
  EXPECT_TRUE(pcm.samples.empty());
}

TEST(At9Decoder, TheNullDecoderGivesSilenceOfTheStatedLength) {
  auto decoder = platform::audio::createVoiceDecoder(DecoderBackend::Null);
  At9Draft d;
  d.channels = 2;
  d.channelConfig = 2;
  d.totalSamples = 4800;
  std::vector<uint8_t> bytes = qvtools::writeAt9(d);
  DecodedPcm pcm;
  std::string why;
  ASSERT_TRUE(decoder->decodeAt9(bytes.data(), bytes.size(), pcm, why)) << why;
  EXPECT_EQ(pcm.sampleRate, 48000u);
  EXPECT_EQ(pcm.channels, 2u);
  // The stated length counts samples per channel, so 4800 with two channels gives 4800 frames, not
  // 2400.
  EXPECT_EQ(pcm.frames(), 4800u);

  // Without the fact chunk no length is stated, and the null decoder refuses instead of working
  // one out from the data.
  d.writeFact = false;
  bytes = qvtools::writeAt9(d);
  EXPECT_FALSE(decoder->decodeAt9(bytes.data(), bytes.size(), pcm, why));
  EXPECT_NE(why.find("fact"), std::string::npos) << why;
}

// The scale is 32767 with rounding: 0.5 gives 16383.5, which becomes 16384, and -1.0 gives -32767.
// Clamping comes after scaling, so -3.0 can still reach -32768, one below what -1.0 gives. NaN
// fails every ordered comparison and would slip through a plain clamp, so it has to be turned into
// 0.
TEST(At9Decoder, FloatSamplesAreScaledAndClamped) {
  EXPECT_EQ(platform::audio::pcmFromFloat(0.0f), 0);
  EXPECT_EQ(platform::audio::pcmFromFloat(0.5f), 16384);
  EXPECT_EQ(platform::audio::pcmFromFloat(-1.0f), -32767);
  EXPECT_EQ(platform::audio::pcmFromFloat(3.0f), 32767);
  EXPECT_EQ(platform::audio::pcmFromFloat(-3.0f), -32768);
  EXPECT_EQ(platform::audio::pcmFromFloat(std::numeric_limits<float>::quiet_NaN()), 0);
}

}  // namespace

namespace {

// The variable has to be read at each call: the answer changes from one pass to the next within a
// single process, so a value cached at first use would fail the second case.
TEST(At9Decoder, TheGameDecodesWithTheCodecUnlessTheNullDecoderIsChosen) {
  struct Case {
    const char* value;
    DecoderBackend backend;
  };
  // A null value means the variable is unset, which must choose the codec.
  for (const Case& c : {Case{nullptr, DecoderBackend::Ffmpeg}, Case{"null", DecoderBackend::Null},
                        Case{"ffmpeg", DecoderBackend::Ffmpeg}, Case{"", DecoderBackend::Ffmpeg}}) {
    qvtest::ScopedEnv env("QV_VOICE_DECODER", c.value);
    EXPECT_EQ(platform::audio::gameVoiceDecoderBackend(), c.backend) << (c.value != nullptr ? c.value : "unset");
  }
}

}  // namespace
