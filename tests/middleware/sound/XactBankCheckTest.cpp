// The checks that stand between the sound project files and the engine: what the writers make reads
// back, the parts of the format the writers do not make are walked as the engine walks them, and
// every reference the engine would follow blindly is refused when it leads nowhere.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ByteWriter.h"
#include "XactWriter.h"
#include "middleware/sound/XactBankCheck.h"
#include "platform/audio/Audio.h"

namespace {

using qvtools::ByteWriter;

// Gives back a copy of the named file's bytes. An unknown name gives an empty vector, which the
// checks refuse, so a misspelt name shows up as a failed check.
std::vector<uint8_t> fileOf(const std::vector<qvtools::NamedFile>& files, const std::string& name) {
  for (const auto& f : files)
    if (f.first == name) return f.second;
  return {};
}

// Writes a project with one in-memory bank and one streaming bank, reads each kind of file back
// through its check, then joins the results in the link check, which needs all of them.
TEST(XactBankCheck, WriterFilesReadBack) {
  qvtools::SoundProjectDocument doc;
  doc.banks = {{"SE", {{"a", 440.0f, 0.5f, 0.25f, 2, false, {"a_too"}}, {"b", 220.0f, 0.5f, 0.5f, 1, true, {}}}},
               {"BGM", {{"m", 300.0f, 0.2f, 0.1f, 2, true, {}}}}};
  doc.sampleRate = 32000;
  const auto files = qvtools::writeSoundProject(doc);
  ASSERT_EQ(files.size(), 15u);
  std::string why;

  XactSettingsInfo gs;
  const std::vector<uint8_t> xgs = fileOf(files, "SOUND.xgs");
  ASSERT_TRUE(xactCheckSettings(xgs.data(), xgs.size(), gs, why)) << why;
  EXPECT_EQ(gs.categories, (std::vector<std::string>{"Global", "Default", "Music", "Voice"}));
  ASSERT_EQ(gs.variables.size(), 5u);
  EXPECT_EQ(gs.variables[1], "Vol");
  // Vol has to be a variable of the cue instance, so that setting it on one cue leaves the others
  // alone.
  EXPECT_EQ(gs.variableAccess[1] & qvtools::kXactVarCue, qvtools::kXactVarCue);
  EXPECT_EQ(gs.curveCodes.size(), 1u);

  XactWaveBankInfo se, bgm;
  const std::vector<uint8_t> seBytes = fileOf(files, "SE.xwb"), bgmBytes = fileOf(files, "BGM.xwb");
  // The second argument is the number of bytes at hand and the third the size of the whole file.
  // They are equal here and differ when just the head of a bank is read.
  ASSERT_TRUE(xactCheckWaveBank(seBytes.data(), seBytes.size(), seBytes.size(), se, why)) << why;
  EXPECT_FALSE(se.streaming);
  ASSERT_EQ(se.waves.size(), 2u);
  EXPECT_EQ(se.waves[0].name, "a");
  EXPECT_EQ(se.waves[0].channels, 2);
  EXPECT_EQ(se.waves[1].channels, 1);
  EXPECT_EQ(se.waves[0].sampleRate, 32000u);
  EXPECT_EQ(se.waves[0].bitsPerSample, 16);
  // 0.25 s at 32000 Hz is 8000 frames, and a frame of two 16-bit channels takes 4 bytes, hence the
  // length of 32000 bytes below.
  EXPECT_EQ(se.waves[0].durationFrames, 8000u);
  EXPECT_EQ(se.waves[0].length, 8000u * 4);
  ASSERT_TRUE(xactCheckWaveBank(bgmBytes.data(), bgmBytes.size(), bgmBytes.size(), bgm, why)) << why;
  EXPECT_TRUE(bgm.streaming);
  // Streamed wave data has to start on a 2048-byte boundary, because the engine reads it from the
  // file in whole sectors.
  EXPECT_EQ(bgm.dataOffset % 2048, 0u);
  // A streaming bank is checked from its leading bytes.
  const uint64_t head = xactWaveBankHeaderBytes(bgmBytes.data(), bgmBytes.size());
  // The head must be shorter than the file, otherwise the check after it would show nothing about
  // working without the audio data.
  EXPECT_LT(head, bgmBytes.size());
  ASSERT_TRUE(xactCheckWaveBank(bgmBytes.data(), head, bgmBytes.size(), bgm, why)) << why;

  XactSoundBankInfo sb;
  const std::vector<uint8_t> xsb = fileOf(files, "SE.xsb");
  ASSERT_TRUE(xactCheckSoundBank(xsb.data(), xsb.size(), sb, why)) << why;
  // An alias takes an index of its own right after its cue, which moves b to index 2.
  EXPECT_EQ(sb.cues, (std::vector<std::string>{"a", "a_too", "b"}));
  EXPECT_EQ(sb.waveBanks, std::vector<std::string>{"SE"});
  EXPECT_TRUE(xactCheckSoundBankLinks(sb, gs, {&se, &bgm}, why)) << why;
}

// A sound bank with what the writers leave out: a complex sound with several kinds of track events,
// a complex cue through a variation table, an interactive variation and a transition table.
std::vector<uint8_t> richSoundBank(uint8_t badEvent = 0, uint32_t variationSound = 0xFFFFFFFF) {
  // Parts are written one after another, and offsets that point forward are written as
  // placeholders and patched once the target's position is known. A nonzero badEvent replaces the
  // type of the first event and leaves its body alone. The variationSound default of 0xFFFFFFFF
  // stands for sound 1; another value is written as the second variation's sound offset.
  ByteWriter w;
  w.bytes("SDBK", 4);
  w.u16(46);
  w.u16(43);
  w.u16(0);
  w.u64(0);
  w.u8(1);
  w.u16(1);  // simple cues
  w.u16(2);  // complex cues
  w.u16(0);
  w.u16(4);  // cue hash buckets
  w.u8(1);   // wave banks
  w.u16(2);  // sounds
  w.u16(0);
  w.u16(0);
  // Ten 32-bit slots, patched below by byte distance: 0 simple cues, 4 complex cues, 8 cue names,
  // 16 variation tables, 20 transition tables, 28 hash buckets, 32 the name index. Slots 12, 24
  // and 36 stay zero, and the bank is accepted all the same.
  const size_t offsets = w.size();
  for (int i = 0; i < 10; ++i) w.u32(0);
  w.fixedString("RICH", 64);
  w.fixedString("SE", 64);

  // Sound 0: simple, wave 1.
  const uint32_t sound0 = static_cast<uint32_t>(w.size());
  w.u8(0x00);
  w.u16(0);
  w.u8(180);
  w.i16(0);
  w.u8(0);
  // The entry's own length, counted from its flag byte: 1 + 2 + 1 + 2 + 1 + 2 + 2 + 1 = 12.
  w.u16(12);
  w.u16(1);
  w.u8(0);
  // Sound 1: complex, two tracks, a DSP preset list, events of several kinds.
  const uint32_t sound1 = static_cast<uint32_t>(w.size());
  w.u8(0x01 | 0x10);
  w.u16(1);
  w.u8(180);
  w.i16(0);
  w.u8(0);
  // The length stays 0 although this entry is longer, and the bank still passes, so the walk has
  // to find the end from the contents.
  w.u16(0);
  w.u8(2);  // tracks
  w.u16(7);
  w.u8(0);  // no DSP presets
  // Each track record takes 9 bytes and has its event offset after the first byte, so the offsets
  // to patch are at codes + 1 and codes + 9 + 1.
  const size_t codes = w.size();
  for (int t = 0; t < 2; ++t) {
    w.u8(180);
    w.u32(0);
    w.u8(0);
    w.u8(0);
    w.u16(0);
  }
  // The 7 bytes that open each event. The type decides how many bytes follow, so an unknown type
  // leaves no way to find the next event.
  auto eventHead = [&](uint32_t type) {
    w.u32(type);
    w.u16(0);
    w.u8(0xFF);
  };
  w.patchU32(codes + 1, static_cast<uint32_t>(w.size()));
  w.u8(3);
  eventHead(badEvent != 0 ? badEvent : 1);  // play wave 0
  w.u8(0);
  w.u16(0);
  w.u8(0);
  w.u8(0);
  w.u16(0);
  w.u16(0);
  eventHead(8);  // volume ramp
  w.u8(1);
  w.f32(0);
  w.f32(0);
  w.f32(0);
  w.u16(0);
  eventHead(18);  // repeating marker
  w.u32(5);
  w.u16(1);
  w.u16(2);
  w.patchU32(codes + 9 + 1, static_cast<uint32_t>(w.size()));
  w.u8(1);
  eventHead(3);  // one of two waves
  w.u8(0);
  w.u8(0);
  w.u16(0);
  w.u16(0);
  // The number of waves, which must match the loop below. Each wave entry takes 5 bytes: wave
  // index, bank index, and the lower and upper weight.
  w.u16(2);
  w.u16(0);
  w.u32(0);
  for (uint16_t wave : {0, 1}) {
    w.u16(wave);
    w.u8(0);
    w.u8(0);
    w.u8(255);
  }

  w.patchU32(offsets + 0, static_cast<uint32_t>(w.size()));
  // With flag 0x04 the cue points straight at a sound. The complex cues below have 0x00 and point
  // at a variation table instead.
  w.u8(0x04);
  w.u32(sound0);
  w.patchU32(offsets + 4, static_cast<uint32_t>(w.size()));
  // A complex cue takes 1 + 4 + 4 + 1 + 2 + 2 + 1 = 15 bytes. Its variation offset follows the
  // flag byte and its transition offset comes at byte 5; these positions have to change along with
  // the loop below.
  const size_t cueVariation[2] = {w.size() + 1, w.size() + 15 + 1};
  const size_t cueTransition = w.size() + 5;
  for (int c = 0; c < 2; ++c) {
    w.u8(0x00);
    w.u32(0);
    // 0xFFFFFFFF means no transition table. The first complex cue gets a real offset patched in
    // later, the second keeps this value.
    w.u32(0xFFFFFFFF);
    w.u8(0xFF);
    w.u16(0);
    w.u16(0);
    w.u8(0);
  }
  w.patchU32(offsets + 16, static_cast<uint32_t>(w.size()));
  w.patchU32(cueVariation[0], static_cast<uint32_t>(w.size()));
  w.u16(2);
  // The table's kind sits above the low three bits of this field, hence the shift. The kind
  // decides the entry size: 6 bytes here, 16 in the interactive table below.
  w.u16(1 << 3);  // sounds, byte weights
  w.u16(0);
  w.u16(0xFFFF);
  for (uint32_t s : {sound0, variationSound != 0xFFFFFFFF ? variationSound : sound1}) {
    w.u32(s);
    w.u8(0);
    w.u8(255);
  }
  w.patchU32(cueVariation[1], static_cast<uint32_t>(w.size()));
  w.u16(1);
  w.u16(3 << 3);  // interactive, on variable 1
  w.u16(0);
  w.u16(1);
  w.u32(sound1);
  w.f32(0);
  w.f32(1);
  w.u32(0);
  w.patchU32(offsets + 20, static_cast<uint32_t>(w.size()));
  w.patchU32(cueTransition, static_cast<uint32_t>(w.size()));
  w.u32(1);
  w.i32(-1);
  for (int i = 0; i < 4; ++i) w.u32(0);
  w.u16(0);
  w.u16(0);
  w.u16(0);
  w.patchU32(offsets + 28, static_cast<uint32_t>(w.size()));
  // One 16-bit value for each of the 4 hash buckets declared in the header; the index after it has
  // 6 bytes for each of the 3 cues.
  w.zeros(4 * 2);
  w.patchU32(offsets + 32, static_cast<uint32_t>(w.size()));
  w.zeros(3 * 6);
  // The names come last, simple cues before complex ones, in index order. Because they end the
  // bank, even a cut of one byte takes the terminator off the last name.
  w.patchU32(offsets + 8, static_cast<uint32_t>(w.size()));
  w.cString("simple");
  w.cString("varied");
  w.cString("interactive");
  return w.take();
}

TEST(XactBankCheck, TheWholeSoundBankWalkIsFollowed) {
  std::string why;
  XactSoundBankInfo info;
  const std::vector<uint8_t> bank = richSoundBank();
  ASSERT_TRUE(xactCheckSoundBank(bank.data(), bank.size(), info, why)) << why;
  EXPECT_EQ(info.cues, (std::vector<std::string>{"simple", "varied", "interactive"}));
  // One wave from sound 0, one from the play event of sound 1 and two from its choice of waves
  // make 4; repeated waves are counted again.
  EXPECT_EQ(info.waves.size(), 4u);
  EXPECT_EQ(info.variables, std::vector<uint16_t>{1});

  const std::vector<uint8_t> unknownEvent = richSoundBank(2);
  EXPECT_FALSE(xactCheckSoundBank(unknownEvent.data(), unknownEvent.size(), info, why));
  EXPECT_NE(why.find("unknown type 2"), std::string::npos) << why;
  // 12345 lies far past the end of this bank of about 500 bytes, so it cannot be the start of a
  // sound.
  const std::vector<uint8_t> strayVariation = richSoundBank(0, 12345);
  EXPECT_FALSE(xactCheckSoundBank(strayVariation.data(), strayVariation.size(), info, why));
  EXPECT_NE(why.find("variation table 0"), std::string::npos) << why;
  // Every cut of the bank is refused, never read past.
  for (size_t n = 0; n < bank.size(); ++n)
    EXPECT_FALSE(xactCheckSoundBank(bank.data(), n, info, why)) << "cut at " << n;

  // The links: two waves of a one-wave bank, and a variable the settings lack.
  XactSettingsInfo settings;
  settings.categories = {"Global", "Default"};
  settings.variables = {"SpeedOfSound", "Vol"};
  XactWaveBankInfo waves;
  waves.name = "SE";
  waves.waves.resize(2);
  // The refused cuts above wrote to the same `info`, so the whole bank is read again before its
  // links are checked.
  ASSERT_TRUE(xactCheckSoundBank(bank.data(), bank.size(), info, why));
  EXPECT_TRUE(xactCheckSoundBankLinks(info, settings, {&waves}, why)) << why;
  // The bank refers to waves 0 and 1, so with a single wave the second reference leads nowhere.
  waves.waves.resize(1);
  EXPECT_FALSE(xactCheckSoundBankLinks(info, settings, {&waves}, why));
  settings.variables.resize(1);
  // The second wave is put back so that the lacking variable 1, used by the interactive cue, is
  // the one thing left to refuse.
  waves.waves.resize(2);
  EXPECT_FALSE(xactCheckSoundBankLinks(info, settings, {&waves}, why));
}

TEST(XactBankCheck, TheEngineWalksTheRichBankTheSameWay) {
  // The engine finds the cue names only when every part before them was read as the check reads it.
  qvtools::XgsDocument doc;
  doc.categories = {{"Global"}, {"Default"}};
  // The interactive variation depends on variable 1, so the settings need at least two variables.
  doc.variables = {{"SpeedOfSound", qvtools::kXactVarPublic, 343.5f, 0, 1e6f}, {"Vol", 5, 1, 0, 1}};
  const std::vector<uint8_t> gs = qvtools::writeXgs(doc);
  std::unique_ptr<platform::audio::SoundEngine> engine =
      platform::audio::createSoundEngine(platform::audio::Backend::Faudio);
  platform::audio::EngineParams params;
  params.settings = gs.data();
  params.settingsSize = static_cast<uint32_t>(gs.size());
  ASSERT_TRUE(engine->initialize(params));
  const std::vector<uint8_t> bank = richSoundBank();
  platform::audio::SoundBank* sb = engine->createSoundBank(bank.data(), static_cast<uint32_t>(bank.size()));
  ASSERT_NE(sb, nullptr);
  EXPECT_EQ(engine->cueIndex(sb, "simple"), 0);
  EXPECT_EQ(engine->cueIndex(sb, "interactive"), 2);
  engine->shutDown();
}

TEST(XactBankCheck, SettingsWithLoopsOrStrayCurvesAreRefused) {
  std::string why;
  XactSettingsInfo info;
  qvtools::XgsDocument doc;
  doc.categories = {{"Global"}, {"A"}, {"B"}};
  // Categories 1 and 2 name each other as parent, so a walk upwards would circle between them and
  // never reach the root.
  doc.categories[1].parent = 2;
  doc.categories[2].parent = 1;
  std::vector<uint8_t> bytes = qvtools::writeXgs(doc);
  EXPECT_FALSE(xactCheckSettings(bytes.data(), bytes.size(), info, why));
  EXPECT_NE(why.find("own ancestor"), std::string::npos) << why;

  // Both parents go back to the root, which leaves the curve as the only reason for the next
  // refusal.
  doc.categories[1].parent = 0;
  doc.categories[2].parent = 0;
  doc.variables = {{"Vol", 5, 1, 0, 1}};
  doc.curves = {{3, 0, {{0, 0, 0}}}};  // a curve on a variable that is not there
  bytes = qvtools::writeXgs(doc);
  EXPECT_FALSE(xactCheckSettings(bytes.data(), bytes.size(), info, why));
  doc.curves = {{0, 0, {}}};  // a curve without points
  bytes = qvtools::writeXgs(doc);
  EXPECT_FALSE(xactCheckSettings(bytes.data(), bytes.size(), info, why));
  // A sound curve: Vol from 0 to 1 gives -9600 to 0 in hundredths of a decibel, that is -96 dB to
  // full level.
  doc.curves = {{0, 0, {{0, -9600, 0}, {1, 0, 0}}}};
  bytes = qvtools::writeXgs(doc);
  ASSERT_TRUE(xactCheckSettings(bytes.data(), bytes.size(), info, why)) << why;
  for (size_t n = 0; n < bytes.size(); ++n)
    EXPECT_FALSE(xactCheckSettings(bytes.data(), n, info, why)) << "cut at " << n;
}

TEST(XactBankCheck, WaveBanksOutsideWhatTheEngineCanPlayAreRefused) {
  qvtools::XwbDocument doc;
  doc.bankName = "SE";
  doc.waves.push_back({"w", 2, 48000, qvtools::sineTone(440, 0.5f, 48000, 100, 2), 0, 0});
  const std::vector<uint8_t> good = qvtools::writeXwb(doc);
  std::string why;
  XactWaveBankInfo info;
  ASSERT_TRUE(xactCheckWaveBank(good.data(), good.size(), good.size(), info, why)) << why;

  // The first wave entry follows the 52-byte header and the 96 bytes of bank data, at 148. Within
  // it the format is at +4, the data offset at +8, the length at +12, the loop start at +16 and
  // the loop length at +20.
  constexpr size_t kEntry = 52 + 96;
  struct Case {
    const char* what;
    size_t offset;
    uint32_t value;
    const char* reason;
  };
  // Packed from the low bit up: 2 bits of format tag, 3 of channels, 18 of sample rate, 8 of bytes
  // per frame, and the top bit for 16-bit samples. Two 16-bit channels make 4 bytes per frame,
  // which is why a 3 there is refused.
  const uint32_t pcm = 0u | (2u << 2) | (48000u << 5) | (4u << 23) | (1u << 31);
  const Case cases[] = {
      {"xWMA", kEntry + 4, pcm | 3u, "xWMA"},
      {"XMA", kEntry + 4, pcm | 1u, "XMA"},
      {"no channels", kEntry + 4, pcm & ~(7u << 2), "no channels"},
      {"bad frame size", kEntry + 4, (pcm & ~(0xFFu << 23)) | (3u << 23), "frame size"},
      {"data past the bank", kEntry + 8, 4, "outside the wave data"},
      {"loop past the data", kEntry + 16, 90, "loops outside"},
      {"entries of another size", 52 + 72, 20, "20 bytes"},
      {"too many waves", 52 + 4, 0x10000, "more than"},
      {"compact", 52, 0x00020000, "compact"},
      {"seek tables", 52, 0x00080000 | 0x00010000, "seek tables"},
      {"old version", 4, 40, "version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from the good bank, so the patched field is its only fault, and the reason
    // is compared to make sure the refusal came from that fault.
    std::vector<uint8_t> bad = good;
    qvtools::patchU32(bad, c.offset, c.value);
    // A loop needs a length as well as a start: 90 + 20 = 110 runs past the wave's 100 frames.
    if (std::string(c.what) == "loop past the data") qvtools::patchU32(bad, kEntry + 20, 20);
    EXPECT_FALSE(xactCheckWaveBank(bad.data(), bad.size(), bad.size(), info, why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
  std::vector<uint8_t> unterminated = good;
  // Fills the 64 bytes of the bank name, so no terminator is left within the field.
  for (size_t i = 0; i < 64; ++i) unterminated[52 + 8 + i] = 'x';
  EXPECT_FALSE(xactCheckWaveBank(unterminated.data(), unterminated.size(), unterminated.size(), info, why));
  // The limit adds up the header, the bank data, one 24-byte entry and a 64-byte name. The full
  // file size is still passed, as when too little of a large bank has been read.
  for (size_t n = 0; n < 52 + 96 + 24 + 64; n += 7) {
    EXPECT_FALSE(xactCheckWaveBank(good.data(), n, good.size(), info, why)) << n;
  }
}

}  // namespace
