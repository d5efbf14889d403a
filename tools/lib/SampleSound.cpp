#include "SampleSound.h"

#include <cstdio>

#include "SoundTableWriter.h"
#include "XactWriter.h"

namespace qvtools {
namespace {

// The game plays system sounds 1 (decide), 2 (cancel) and 3 (cursor) and the time-leap sounds 42 and
// 43 of the system bank; every other cue number sounds a plain click.
constexpr int kSystemSeCues = 44;
constexpr uint32_t kSampleRate = 24000;

std::string seName(int cue) {
  char name[16];
  std::snprintf(name, sizeof name, "sys_se_%02d", cue);
  return name;
}

SoundProjectDocument sampleProject() {
  SoundProjectDocument doc;
  doc.sampleRate = kSampleRate;
  SoundProjectTone click{seName(0), 1500.0f, 0.3f, 0.05f, 2, false, {}};
  for (int i = 4; i < kSystemSeCues; ++i)
    if (i != 42) click.extraCues.push_back(seName(i));
  std::vector<SoundProjectTone> se = {
      click,
      {seName(1), 1200.0f, 0.4f, 0.12f, 2, false, {}},
      {seName(2), 600.0f, 0.4f, 0.12f, 2, false, {}},
      {seName(3), 2000.0f, 0.25f, 0.04f, 2, false, {}},
      {seName(42), 300.0f, 0.4f, 0.6f, 2, false, {seName(43)}},
  };
  doc.banks = {
      {"SE", se},
      {"BGM", {{"sample_bgm", 240.0f, 0.2f, 2.0f, 2, true, {}}}},
      {"JINGLE", {{"sample_jingle", 480.0f, 0.25f, 0.8f, 2, false, {}}}},
      {"US_EVENT", {{"sample_voice", 200.0f, 0.3f, 1.5f, 2, false, {}}}},
      {"JP_EVENT", {{"sample_voice", 220.0f, 0.3f, 1.5f, 2, false, {}}}},
  };
  return doc;
}

std::vector<uint8_t> systemSeBank() { return writeStandInAcb("SystemSE", sampleSystemSeCues()); }

std::string sampleLipSync() {
  LipSyncDocument doc;
  doc.title = "sample_voice";
  doc.speaker = "sample";
  doc.note = "qvtool sample";
  // 1.5 s of a voice: the mouth opens through the five shapes and closes again.
  const LipShape cycle[] = {LipShape::A, LipShape::I, LipShape::U, LipShape::E, LipShape::O};
  for (int f = 0; f < 90; ++f) {
    LipSyncFrame frame;
    const bool open = f >= 6 && f < 84;
    frame.shape = open ? cycle[(f / 8) % 5] : LipShape::Silence;
    frame.level = open ? 400 + (f % 8) * 100 : 0;
    doc.frames.push_back(frame);
  }
  return writeLipSync(doc);
}

}  // namespace

const std::vector<std::string>& sampleSystemSeCues() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (int i = 0; i < kSystemSeCues; ++i) out.push_back(seName(i));
    return out;
  }();
  return names;
}

bool addSampleSoundFiles(const std::string& volume, const SampleFileSink& add) {
  if (volume == "SYSTEM") {
    const std::vector<uint8_t> bank = systemSeBank();
    const CueTableFiles tables = writeCueTables({{bank, sampleSystemSeCues()}});
    const std::string acf = "QVACF sample global settings of the sound middleware\n";
    return add("sound/se/SystemSE.acb", bank, "system sound-effect bank (stand-in)") &&
           add("sound/game.acf", std::vector<uint8_t>(acf.begin(), acf.end()), "sound middleware settings") &&
           add("SeHashIndex.dat", tables.hashIndex, "cue table: digest index") &&
           add("SeHashList.dat", tables.hashList, "cue table: bank digests") &&
           add("WavNameList.dat", tables.wavNameList, "cue table: cue names");
  }
  if (volume == "SOUND") {
    for (const NamedFile& f : writeSoundProject(sampleProject())) {
      const bool settings = f.first.size() > 4 && f.first.compare(f.first.size() - 4, 4, ".xgs") == 0;
      const bool waves = f.first.size() > 4 && f.first.compare(f.first.size() - 4, 4, ".xwb") == 0;
      if (!add("SND/" + f.first, f.second,
               settings ? "sound project: global settings" : waves ? "sound project: wave bank" : "sound project: sound bank"))
        return false;
    }
    const std::string lip = sampleLipSync();
    const std::vector<uint8_t> lipBytes(lip.begin(), lip.end());
    return add("VOICE_EN/EVENT/lip/sample_voice.lip", lipBytes, "lip-sync text") &&
           add("VOICE/EVENT/lip/sample_voice.lip", lipBytes, "lip-sync text");
  }
  return true;
}

}  // namespace qvtools
