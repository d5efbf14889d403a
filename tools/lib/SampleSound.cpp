#include "SampleSound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "SoundTableWriter.h"
#include "XactWriter.h"

namespace qvtools {
namespace {

// The game plays system sounds 1 (decide), 2 (cancel) and 3 (cursor) and the time-leap sounds 42 and
// 43 of the system bank; every other cue number sounds a plain click.
constexpr int kSystemSeCues = 44;
constexpr uint32_t kSampleRate = 24000;

// The title call: every sample hero has variant 1 of its menu voice of slot 89, the three that can
// transform also the transformed one (voice set 1).
constexpr int kSampleHeroes = 4;
constexpr uint32_t kTitleCallSlot = 89;
constexpr float kCallSeconds = 0.8f;

std::string voiceCue(uint32_t set, uint32_t base, uint32_t slot, uint32_t variant) {
  char name[16];
  std::snprintf(name, sizeof name, "%08u", ((set * 1000u + base) * 100u + slot) * 100u + variant);
  return name;
}

float resonance(float frequency, float centre) {
  const float d = (frequency - centre) / 140.0f;
  return 1.0f / (1.0f + d * d);
}

// A short two-syllable call: a buzz of harmonics on a gliding pitch shaped by two vowel resonances
// per syllable, so the title greets with something like a voice rather than a beep. Mono.
std::vector<int16_t> synthCall(float pitch, const float (&vowels)[2][2]) {
  constexpr double kPi = 3.14159265358979323846;
  const auto frames = static_cast<uint32_t>(kCallSeconds * kSampleRate);
  std::vector<float> wave(frames, 0.0f);
  double phase = 0.0;
  float peak = 0.0f;
  for (uint32_t i = 0; i < frames; ++i) {
    const float t = static_cast<float>(i) / kSampleRate;
    const int syllable = t < 0.38f ? 0 : 1;
    const float from = syllable == 0 ? 0.04f : 0.42f, to = syllable == 0 ? 0.34f : 0.76f;
    if (t < from || t > to) continue;
    const float k = (t - from) / (to - from);
    const float envelope = static_cast<float>(std::sin(kPi * k));
    const float f0 = pitch * (syllable == 0 ? 1.0f + 0.2f * k : 1.25f - 0.35f * k);
    phase += 2.0 * kPi * f0 / kSampleRate;
    float v = 0.0f;
    for (int h = 1; h * f0 < 4000.0f; ++h) {
      const float f = static_cast<float>(h) * f0;
      const float gain = resonance(f, vowels[syllable][0]) + 0.6f * resonance(f, vowels[syllable][1]) + 0.02f;
      v += gain * static_cast<float>(std::sin(phase * h)) / static_cast<float>(h);
    }
    wave[i] = v * envelope;
    peak = std::max(peak, std::fabs(wave[i]));
  }
  std::vector<int16_t> out(frames);
  const float scale = peak > 0.0f ? 0.45f * 32767.0f / peak : 0.0f;
  for (uint32_t i = 0; i < frames; ++i) out[i] = static_cast<int16_t>(std::lround(wave[i] * scale));
  return out;
}

// The title calls of the heroes for one voice bank, with their recorded samples added to the project.
std::vector<SoundProjectTone> titleCalls(SoundProjectDocument& doc) {
  static const float kVowels[2][2][2] = {{{750.0f, 1200.0f}, {400.0f, 2100.0f}}, {{550.0f, 900.0f}, {750.0f, 1300.0f}}};
  static const float kPitch[kSampleHeroes] = {135.0f, 225.0f, 255.0f, 170.0f};
  std::vector<SoundProjectTone> calls;
  for (int hero = 1; hero <= kSampleHeroes; ++hero) {
    const uint32_t base = sampleCharaVoiceBase(hero);
    for (uint32_t set = 0; set <= (hero >= 2 ? 1u : 0u); ++set) {
      SoundProjectTone call{voiceCue(set, base, kTitleCallSlot, 1), 0.0f, 0.0f, kCallSeconds, 1, false, {}};
      doc.recorded[call.cue] = synthCall(kPitch[hero - 1] * (set == 1 ? 0.8f : 1.0f), kVowels[set]);
      calls.push_back(call);
    }
  }
  return calls;
}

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
  const std::vector<SoundProjectTone> calls = titleCalls(doc);
  doc.banks.push_back({"JP_BATTLE", calls});
  doc.banks.push_back({"US_BATTLE", calls});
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

uint32_t sampleCharaVoiceBase(int32_t charaId) { return charaId >= 1 && charaId <= kSampleHeroes ? static_cast<uint32_t>(charaId) : 0u; }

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
