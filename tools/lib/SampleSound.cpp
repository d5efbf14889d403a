#include "SampleSound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <utility>

#include "SampleEvent.h"
#include "SoundTableWriter.h"
#include "XactWriter.h"

namespace qvtools {
namespace {

// The game plays system sounds 1 (decide), 2 (cancel) and 3 (cursor) and the time-leap sounds 42 and
// 43 of the system bank; every other cue number sounds a plain click.
constexpr int kSystemSeCues = 44;
constexpr uint32_t kSampleRate = 24000;
// Music and voices are kept at lower rates: their highest harmonics stay well below half of each.
constexpr uint32_t kMusicRate = 11025;
constexpr uint32_t kVoiceRate = 16000;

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

// Music: a short loop per track, a lead over a bass and a soft chord, each note with its own rise and
// fall, so that the title, the events, the map and the cave have tunes of their own. Mono.
struct Note {
  int8_t pitch;  // semitones above A3 (220 Hz); -128 a rest
  uint8_t beats;
};
constexpr int8_t kRest = -128;

struct Tune {
  const char* cue;
  float tempo;  // beats a minute
  const Note* lead;
  size_t leadCount;
  const int8_t* roots;  // one bass root (semitones above A3) every four beats
  size_t rootCount;
  bool minor;
  float brightness;  // the lead's upper harmonics, 0 to 1
  bool loop;
};

float noteHz(int32_t pitch) { return 220.0f * std::pow(2.0f, static_cast<float>(pitch) / 12.0f); }

// Adds one note: a few harmonics under an attack and release envelope.
void addNote(std::vector<float>& out, uint32_t start, uint32_t length, float hz, float gain, float brightness) {
  constexpr double kPi = 3.14159265358979323846;
  const uint32_t attack = kMusicRate / 100, release = std::min<uint32_t>(length / 3, kMusicRate / 5);
  for (uint32_t i = 0; i < length && start + i < out.size(); ++i) {
    const float env = i < attack ? static_cast<float>(i) / attack
                                 : i + release > length ? static_cast<float>(length - i) / release : 1.0f;
    const double t = static_cast<double>(i) / kMusicRate;
    float v = 0.0f;
    for (int h = 1; h <= 4; ++h)
      v += static_cast<float>(std::sin(2.0 * kPi * hz * h * t)) * (h == 1 ? 1.0f : brightness / static_cast<float>(h));
    out[start + i] += v * env * gain;
  }
}

std::vector<int16_t> synthTune(const Tune& tune) {
  const float beat = 60.0f / tune.tempo;
  uint32_t beats = 0;
  for (size_t i = 0; i < tune.leadCount; ++i) beats += tune.lead[i].beats;
  const auto frames = static_cast<uint32_t>(beats * beat * kMusicRate);
  std::vector<float> mix(frames, 0.0f);
  uint32_t at = 0;
  for (size_t i = 0; i < tune.leadCount; ++i) {
    const auto length = static_cast<uint32_t>(tune.lead[i].beats * beat * kMusicRate);
    if (tune.lead[i].pitch != kRest) addNote(mix, at, length, noteHz(tune.lead[i].pitch), 0.35f, tune.brightness);
    at += length;
  }
  // Bass on each bar's root, and the chord above it held under the bar.
  const auto bar = static_cast<uint32_t>(4 * beat * kMusicRate);
  for (uint32_t b = 0; b * bar < frames; ++b) {
    const int32_t root = tune.roots[b % tune.rootCount];
    addNote(mix, b * bar, bar / 2, noteHz(root - 24), 0.3f, 0.3f);
    addNote(mix, b * bar + bar / 2, bar / 2, noteHz(root - 12), 0.22f, 0.3f);
    for (int32_t step : {0, tune.minor ? 3 : 4, 7}) addNote(mix, b * bar, bar, noteHz(root + step - 12), 0.07f, 0.1f);
  }
  float peak = 0.0f;
  for (float v : mix) peak = std::max(peak, std::fabs(v));
  std::vector<int16_t> out(frames);
  const float scale = peak > 0.0f ? 0.5f * 32767.0f / peak : 0.0f;
  for (uint32_t i = 0; i < frames; ++i) out[i] = static_cast<int16_t>(std::lround(mix[i] * scale));
  return out;
}

// The tracks the sample plays: 0 the battles (the sample's battle settings name track 0), 1 the title
// and the opening event, 2 game over, 3 the area base, 10 the battle's fever, 11 the world map and the
// first cave, 12 the second cave's hall; jingles 1 victory, 2 to 4 the battle's other ends.
constexpr Note kTitleLead[] = {{12, 2}, {16, 1}, {19, 1}, {21, 3}, {19, 1}, {16, 2}, {14, 2}, {12, 4}};
constexpr int8_t kTitleRoots[] = {12, 5, 12, 7};
constexpr Note kOverLead[] = {{12, 2}, {11, 2}, {8, 2}, {7, 4}, {3, 2}, {5, 2}, {0, 2}};
constexpr int8_t kOverRoots[] = {0, 8, 5, 0};
constexpr Note kAreaLead[] = {{7, 1}, {9, 1}, {11, 1}, {14, 1}, {12, 2}, {11, 2}, {9, 2}, {7, 2}, {4, 4}};
constexpr int8_t kAreaRoots[] = {7, 0, 2, 7};
constexpr Note kFeverLead[] = {{12, 1}, {12, 1}, {19, 1}, {19, 1}, {21, 1}, {19, 1}, {16, 2},
                               {17, 1}, {17, 1}, {16, 1}, {16, 1}, {14, 1}, {14, 1}, {12, 2}};
constexpr int8_t kFeverRoots[] = {12, 5, 7, 12};
constexpr Note kMapLead[] = {{3, 3}, {7, 1}, {10, 2}, {8, 2}, {7, 3}, {5, 1}, {3, 4}};
constexpr int8_t kMapRoots[] = {3, 8, 10, 3};
// The hall: slow and low, a falling line that waits between its phrases.
constexpr Note kHallLead[] = {{0, 3},  {3, 1},  {2, 2},  {-2, 2}, {0, 4},  {kRest, 4},
                              {-5, 2}, {-4, 2}, {-2, 2}, {-5, 2}, {-7, 4}, {kRest, 4}};
constexpr int8_t kHallRoots[] = {0, 5, 8, 7};
constexpr Note kBattleLead[] = {{9, 1}, {12, 1}, {16, 1}, {12, 1}, {14, 1}, {12, 1}, {11, 2},
                                {9, 1}, {11, 1}, {12, 1}, {14, 1}, {16, 2}, {kRest, 2}};
constexpr int8_t kBattleRoots[] = {9, 5, 7, 4};
constexpr Note kWinLead[] = {{12, 1}, {16, 1}, {19, 1}, {24, 5}, {kRest, 1}};
constexpr int8_t kWinRoots[] = {12, 12};
constexpr Note kEndLead[] = {{12, 1}, {7, 1}, {4, 2}, {0, 3}, {kRest, 1}};
constexpr int8_t kEndRoots[] = {0, 0};

#define QV_TUNE(cue, tempo, lead, roots, minor, bright, loop) \
  Tune { cue, tempo, lead, std::size(lead), roots, std::size(roots), minor, bright, loop }
const Tune kTunes[] = {
    QV_TUNE("001", 96.0f, kTitleLead, kTitleRoots, false, 0.5f, true),
    QV_TUNE("002", 80.0f, kOverLead, kOverRoots, true, 0.2f, true),
    QV_TUNE("003", 120.0f, kAreaLead, kAreaRoots, false, 0.6f, true),
    QV_TUNE("010", 160.0f, kFeverLead, kFeverRoots, false, 0.9f, true),
    QV_TUNE("011", 88.0f, kMapLead, kMapRoots, true, 0.4f, true),
    QV_TUNE("012", 64.0f, kHallLead, kHallRoots, true, 0.25f, true),
    QV_TUNE("000", 150.0f, kBattleLead, kBattleRoots, true, 0.8f, true),
};
const Tune kJingles[] = {
    QV_TUNE("00001", 140.0f, kWinLead, kWinRoots, false, 0.7f, false),
    QV_TUNE("00002", 100.0f, kEndLead, kEndRoots, true, 0.3f, false),
    QV_TUNE("00003", 100.0f, kEndLead, kEndRoots, false, 0.3f, false),
    QV_TUNE("00004", 100.0f, kEndLead, kEndRoots, true, 0.3f, false),
};
#undef QV_TUNE

std::vector<SoundProjectTone> tunes(SoundProjectDocument& doc, const Tune* list, size_t count) {
  std::vector<SoundProjectTone> out;
  for (size_t i = 0; i < count; ++i) {
    std::vector<int16_t> samples = synthTune(list[i]);
    const float seconds = static_cast<float>(samples.size()) / kMusicRate;
    out.push_back({list[i].cue, 0.0f, 0.0f, seconds, 1, list[i].loop, {}, kMusicRate});
    doc.recorded[list[i].cue] = std::move(samples);
  }
  return out;
}

// A spoken line: syllables of the voice buzz, one per lip shape of the line's lip-sync text, so the
// mouth and the sound move together.
std::vector<int16_t> synthLine(float pitch, float seconds, const std::vector<std::pair<float, float>>& syllables) {
  constexpr double kPi = 3.14159265358979323846;
  static const float kFormants[5][2] = {{750, 1200}, {300, 2300}, {350, 900}, {500, 1800}, {450, 800}};
  const auto frames = static_cast<uint32_t>(seconds * kVoiceRate);
  std::vector<float> wave(frames, 0.0f);
  double phase = 0.0;
  float peak = 0.0f;
  for (size_t k = 0; k < syllables.size(); ++k) {
    const auto [from, to] = syllables[k];
    const float* f = kFormants[k % 5];
    for (auto i = static_cast<uint32_t>(from * kVoiceRate); i < static_cast<uint32_t>(to * kVoiceRate) && i < frames; ++i) {
      const float u = (static_cast<float>(i) / kVoiceRate - from) / (to - from);
      const float f0 = pitch * (1.1f - 0.2f * u);
      phase += 2.0 * kPi * f0 / kVoiceRate;
      float v = 0.0f;
      for (int h = 1; h * f0 < 4000.0f; ++h) {
        const float hz = static_cast<float>(h) * f0;
        v += (resonance(hz, f[0]) + 0.6f * resonance(hz, f[1]) + 0.02f) * static_cast<float>(std::sin(phase * h)) / h;
      }
      wave[i] = v * static_cast<float>(std::sin(kPi * u));
      peak = std::max(peak, std::fabs(wave[i]));
    }
  }
  std::vector<int16_t> out(frames);
  const float scale = peak > 0.0f ? 0.45f * 32767.0f / peak : 0.0f;
  for (uint32_t i = 0; i < frames; ++i) out[i] = static_cast<int16_t>(std::lround(wave[i] * scale));
  return out;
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
  std::vector<SoundProjectTone> music = tunes(doc, kTunes, std::size(kTunes));
  music.push_back({"sample_bgm", 240.0f, 0.2f, 2.0f, 2, true, {}});
  std::vector<SoundProjectTone> jingles = tunes(doc, kJingles, std::size(kJingles));
  jingles.push_back({"sample_jingle", 480.0f, 0.25f, 0.8f, 2, false, {}});
  // Event voice 2, Bren's line of the opening event: its syllables follow its lip-sync text (a long
  // vowel, a rest, eight quick syllables).
  const auto eventSeconds = static_cast<float>(kSampleEventVoiceSeconds);
  const std::vector<std::pair<float, float>> line = {{0.1f, 0.6f},   {1.1f, 1.2f},   {1.2f, 1.38f},
                                                     {1.38f, 1.5f},  {1.52f, 1.7f},  {1.72f, 1.82f},
                                                     {1.82f, 1.92f}, {1.92f, 2.0f}};
  const std::string eventVoice = "00000002";
  doc.recorded[eventVoice] = synthLine(150.0f, eventSeconds, line);
  const SoundProjectTone eventTone{eventVoice, 0.0f, 0.0f, eventSeconds, 1, false, {}, kVoiceRate};
  doc.banks = {
      {"SE", se},
      {"BGM", music},
      {"JINGLE", jingles},
      {"US_EVENT", {{"sample_voice", 200.0f, 0.3f, 1.5f, 2, false, {}}, eventTone}},
      {"JP_EVENT", {{"sample_voice", 220.0f, 0.3f, 1.5f, 2, false, {}}, eventTone}},
  };
  std::vector<SoundProjectTone> calls = titleCalls(doc);
  // The heroes' shouts at the battle's end: variant 1 of kinds 65 (a hard win), 66 (an easy one), 67
  // (against a leading enemy) and 69 (a level-up).
  static const float kPitch[kSampleHeroes] = {135.0f, 225.0f, 255.0f, 170.0f};
  for (int hero = 1; hero <= kSampleHeroes; ++hero)
    for (uint32_t kind : {65u, 66u, 67u, 69u}) {
      const std::string cue = voiceCue(0, sampleCharaVoiceBase(hero), kind, 1);
      doc.recorded[cue] = synthLine(kPitch[hero - 1] * (kind == 69 ? 1.15f : 1.0f), 0.6f, {{0.02f, 0.22f}, {0.26f, 0.56f}});
      calls.push_back({cue, 0.0f, 0.0f, 0.6f, 1, false, {}, kVoiceRate});
    }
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
