// qvtool's sound listing and the sample data's sound, read by the engine's own code.

#include <gtest/gtest.h>

#include <string>

#include "ByteWriter.h"
#include "RunQvtool.h"
#include "SampleSet.h"
#include "SampleSound.h"
#include "TempDataFolder.h"
#include "XactWriter.h"
#include "middleware/pack/PackFileSystem.h"
#include "middleware/sound/AtomLayer.h"
#include "middleware/sound/MmClip.h"
#include "runtime/memory/MlMemory.h"

namespace {

// The cue listing follows the bank's cue order, with the alias click_again straight after click,
// so hum gets index 2. The wave listing has two lines for three cues, because the alias shares its
// cue's wave.
TEST(SoundTool, ListsTheCuesOfASoundBankAndTheWavesOfAWaveBank) {
  qvtest::TempDir dir;
  qvtools::SoundProjectDocument doc;
  // The document keeps its default sample rate, so 0.25 s becomes 0.25 * 48000 = 12000 frames and
  // 1.5 s becomes 72000, the numbers the wave listing is checked for.
  doc.banks = {{"SE", {{"click", 1000.0f, 0.5f, 0.25f, 2, false, {"click_again"}}, {"hum", 50.0f, 0.1f, 1.5f, 1, false, {}}}}};
  for (const auto& f : qvtools::writeSoundProject(doc)) qvtools::writeFile(dir.file(f.first), f.second);

  qvtest::ToolResult r = qvtest::runQvtool("sound ls " + qvtest::quoted(dir.file("SE.xsb")), dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "0\tclick\n1\tclick_again\n2\thum\n");
  r = qvtest::runQvtool("sound ls " + qvtest::quoted(dir.file("SE.xwb")), dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "0\tPCM 16-bit, 2 channels, 48000 Hz\t0.250 s (12000 frames)\tclick\n"
            "1\tPCM 16-bit, 1 channel, 48000 Hz\t1.500 s (72000 frames)\thum\n");
  r = qvtest::runQvtool("sound ls " + qvtest::quoted(dir.file("SOUND.xgs")), dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("variable\t1\tVol\tcue\n"), std::string::npos) << r.out;

  std::vector<uint8_t> damaged = qvtools::writeSoundProject(doc)[2].second;  // SE.xsb
  // The cut falls in the cue names, so the expected message speaks of a cue name. The tool has to
  // report it both by its exit status and on its error output.
  damaged.resize(damaged.size() - 3);
  qvtools::writeFile(dir.file("bad.xsb"), damaged);
  r = qvtest::runQvtool("sound ls " + qvtest::quoted(dir.file("bad.xsb")), dir);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("cue name"), std::string::npos) << r.err;
}

TEST(SoundTool, TheSampleSoundPlaysThroughTheEngine) {
  qvtest::TempDataFolder data;
  ASSERT_TRUE(qvtest::copySampleSet(data.path()));
  ASSERT_TRUE(atomLayerStart());
  XactCore* core = XactCore::Instance();
  // This has to hold before the lookups below mean anything: a core that did not start answers
  // true to CueExists for every path.
  ASSERT_TRUE(core->IsInitialised());
  for (const char* path : {"/BGM/sample_bgm.wav", "/VOICE_EN/EVENT/sample_voice.wav",
                           "/VOICE/EVENT/sample_voice.wav", "/JINGLE/sample_jingle.wav"})
    EXPECT_TRUE(core->CueExists(path)) << path;

  // The system sound-effect bank in the SYSTEM archive resolves through the cue tables.
  PackFileSystem system;
  ASSERT_TRUE(system.Mount(data.file("data/SYSTEM").c_str()));
  std::unique_ptr<uint8_t[]> bytes;
  uint32_t size = 0;
  ASSERT_TRUE(system.LoadFile("sound/se/SystemSE.acb", bytes, size));
  AcbHandle* bank = criAtomExAcb_LoadAcbData(bytes.get(), static_cast<int32_t>(size), nullptr, nullptr, nullptr, 0);
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(bank->firstName, 0);
  AtomPlayer* player = criAtomExPlayer_Create(nullptr, nullptr, 0);
  for (int32_t cue : {1, 2, 3, 42, 43, 17}) {
    // Pointing the player at an id resolves it at once, so the cue index can be checked without
    // starting playback.
    criAtomExPlayer_SetCueId(player, bank, cue);
    EXPECT_NE(player->xact.cueIndex, kXactNoCue) << "cue " << cue;
  }
  criAtomExPlayer_Destroy(player);
  // The bank was loaded from `bytes`, which is filled again below, so it is released before that
  // buffer is reused.
  criAtomExAcb_Release(bank);
  atomLayerStop();

  // Its lip-sync text parses.
  PackFileSystem sound;
  ASSERT_TRUE(sound.Mount(data.file("data/SOUND").c_str()));
  ASSERT_TRUE(sound.LoadFile("VOICE_EN/EVENT/lip/sample_voice.lip", bytes, size));
  // The memory is set up before the clip is created and released only after the clip is destroyed.
  ASSERT_EQ(mlMemory::Setup(1 << 20, 256, 1 << 20, 256), 0);
  LipSyncData* clip = mmClipCreate(reinterpret_cast<const char*>(bytes.get()), size);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->frameCount, 90);
  EXPECT_EQ(mmClipGetShapeAtTime(clip, 0), 0);
  mmClipDestroy(clip);
  mlMemory::Release();
  system.Destroy();
  sound.Destroy();
}

}  // namespace
