/*
 * Serialises the three kinds of sound project file and assembles a whole project from tone
 * descriptions. The writers emit a header with placeholder offsets, append the sections and patch
 * in each position as it becomes known, so the order of the code is the order in the file.
 * writeSoundProject has to write the settings first, because the curve offsets reported by
 * writeXgs are stored in the sounds that writeXsb writes. Waves and sounds are appended in step,
 * so one index serves for a wave, its sound and the cues that name it.
 */
#include "XactWriter.h"

#include <algorithm>
#include <cmath>

#include "ByteWriter.h"

namespace qvtools {
namespace {

constexpr uint16_t kContentVersion = 46;
constexpr uint16_t kSettingsTool = 42;
constexpr uint16_t kSoundBankTool = 43;
constexpr uint32_t kWaveBankHeader = 44;
constexpr uint8_t kSettingsPlatform = 3;
constexpr uint8_t kSoundBankPlatform = 1;
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint32_t kSector = 2048;

// Global settings header fields.
constexpr size_t kGsOffsets = 33;  // eleven section offsets
// Slot numbers in the offset table, not the order of the sections in the file: writeXgs places the
// curves ahead of the names, for example.
enum GsSection : size_t {
  kGsCategories,
  kGsVariables,
  kGsBlob1,
  kGsCategoryNameIndex,
  kGsBlob2,
  kGsVariableNameIndex,
  kGsCategoryNames,
  kGsVariableNames,
  kGsCurves,
  kGsDspPresets,
  kGsDspParameters,
};

// Sound bank header fields.
constexpr size_t kSbOffsets = 34;  // ten section offsets
// Slots for complex cues, variations, transitions, the cue hash and kSbUnused are not marked by
// writeXsb and so keep kNone.
enum SbSection : size_t {
  kSbSimpleCues,
  kSbComplexCues,
  kSbCueNames,
  kSbUnused,
  kSbVariations,
  kSbTransitions,
  kSbWaveBankNames,
  kSbCueHash,
  kSbCueNameIndex,
  kSbSounds,
};

// Stores the current end of the output in a section's slot, so it must be called right before the
// section's first byte. A section with no content gets the position of whatever follows it.
void mark(ByteWriter& w, size_t table, size_t section) {
  w.patchU32(table + 4 * section, static_cast<uint32_t>(w.size()));
}

// A name index: for each name its offset in the file and an empty hash chain.
void nameIndex(ByteWriter& w, const std::vector<uint32_t>& nameOffsets) {
  // An entry takes 6 bytes. Callers multiply by that size to place the names behind the index, so
  // the two must change together.
  for (uint32_t offset : nameOffsets) {
    w.u32(offset);
    w.u16(0xFFFF);
  }
}

}  // namespace

// Sections are appended in file order, and the counts in the header come from the document's
// vectors. The counts are 16-bit.
std::vector<uint8_t> writeXgs(const XgsDocument& doc, std::vector<uint32_t>* curveCodes) {
  ByteWriter w;
  w.bytes("XGSF", 4);
  w.u16(kContentVersion);
  w.u16(kSettingsTool);
  w.u16(0);  // checksum, not checked
  w.u64(0);  // build time
  w.u8(kSettingsPlatform);
  w.u16(static_cast<uint16_t>(doc.categories.size()));
  w.u16(static_cast<uint16_t>(doc.variables.size()));
  w.u16(0);  // category hash buckets
  w.u16(0);  // variable hash buckets
  w.u16(static_cast<uint16_t>(doc.curves.size()));
  w.u16(0);  // DSP presets
  w.u16(0);  // DSP parameters
  // The table begins at byte 33: 19 bytes up to and including the platform, then seven 16-bit
  // counts. Adding or widening a field above means changing kGsOffsets as well.
  for (int i = 0; i < 11; ++i) w.u32(0);

  mark(w, kGsOffsets, kGsCategories);
  for (const XgsCategory& c : doc.categories) {
    w.u8(c.instanceLimit);
    w.u16(c.fadeInMs);
    w.u16(c.fadeOutMs);
    w.u8(c.instanceFlags);
    w.u16(c.parent);
    w.u8(c.volume);
    w.u8(c.visibility);
  }
  mark(w, kGsOffsets, kGsVariables);
  for (const XgsVariable& v : doc.variables) {
    w.u8(v.access);
    w.f32(v.initial);
    w.f32(v.minimum);
    w.f32(v.maximum);
  }
  mark(w, kGsOffsets, kGsCurves);
  // Cleared so that a reused vector ends up with exactly one code per curve, in document order.
  if (curveCodes != nullptr) curveCodes->clear();
  for (const XgsCurve& c : doc.curves) {
    if (curveCodes != nullptr) curveCodes->push_back(static_cast<uint32_t>(w.size()));
    w.u16(c.variable);
    // The count is a single byte, so a curve can hold at most 255 points.
    w.u8(static_cast<uint8_t>(c.points.size()));
    w.u16(c.parameter);
    for (const XgsCurvePoint& p : c.points) {
      w.f32(p.x);
      w.f32(p.y);
      w.u8(p.shape);
    }
  }
  // The DSP sections and the first blob are empty, so these four marks store the same position,
  // and only the category name index has bytes there.
  mark(w, kGsOffsets, kGsDspPresets);
  mark(w, kGsOffsets, kGsDspParameters);
  mark(w, kGsOffsets, kGsBlob1);
  mark(w, kGsOffsets, kGsCategoryNameIndex);
  // Names follow their index, so their offsets are known from the sizes.
  std::vector<uint32_t> offsets;
  // With four categories the index takes 24 bytes. If it starts at 200, the first name is at 224,
  // and "Global" with its terminator fills 7 bytes, which puts the next name at 231.
  uint32_t at = static_cast<uint32_t>(w.size() + 6 * doc.categories.size());
  for (const XgsCategory& c : doc.categories) {
    offsets.push_back(at);
    at += static_cast<uint32_t>(c.name.size() + 1);
  }
  nameIndex(w, offsets);
  mark(w, kGsOffsets, kGsCategoryNames);
  for (const XgsCategory& c : doc.categories) w.cString(c.name);
  mark(w, kGsOffsets, kGsBlob2);
  mark(w, kGsOffsets, kGsVariableNameIndex);
  offsets.clear();
  // The same reckoning as for the categories, from the new end of the output.
  at = static_cast<uint32_t>(w.size() + 6 * doc.variables.size());
  for (const XgsVariable& v : doc.variables) {
    offsets.push_back(at);
    at += static_cast<uint32_t>(v.name.size() + 1);
  }
  nameIndex(w, offsets);
  mark(w, kGsOffsets, kGsVariableNames);
  for (const XgsVariable& v : doc.variables) w.cString(v.name);
  return w.take();
}

// Writes the header, then five segments: bank data, wave entries, seek tables, names and samples.
// Segments without content still get an offset, with length 0.
std::vector<uint8_t> writeXwb(const XwbDocument& doc) {
  const uint32_t alignment = doc.streaming ? kSector : 4;
  ByteWriter w;
  w.bytes("WBND", 4);
  w.u32(kContentVersion);
  w.u32(kWaveBankHeader);
  const size_t segments = w.size();
  for (int i = 0; i < 10; ++i) w.u32(0);
  // The ten zero words are five pairs of offset and length, so the pair of segment i starts 8 * i
  // bytes into the table.
  auto segment = [&](int index, size_t offset, size_t length) {
    w.patchU32(segments + 8 * index, static_cast<uint32_t>(offset));
    w.patchU32(segments + 8 * index + 4, static_cast<uint32_t>(length));
  };

  const size_t bankData = w.size();
  w.u32((doc.streaming ? 1u : 0u) | (doc.withNames ? 0x00010000u : 0u));
  w.u32(static_cast<uint32_t>(doc.waves.size()));
  w.fixedString(doc.bankName, 64);
  w.u32(24);  // entry size
  w.u32(64);  // name size
  w.u32(alignment);
  w.u32(0);  // compact format, unused
  w.u64(0);  // build time
  segment(0, bankData, w.size() - bankData);

  // Wave data offsets inside the data segment, each on the bank's alignment.
  std::vector<uint32_t> dataOffsets;
  uint32_t dataAt = 0;
  for (const XwbWave& wave : doc.waves) {
    dataOffsets.push_back(dataAt);
    dataAt += static_cast<uint32_t>(wave.samples.size() * 2);
    // Rounds up to the next boundary. 5000 samples are 10000 bytes, so in a streaming bank the
    // next wave starts at 10240, while with an alignment of 4 it starts at 10000.
    dataAt = (dataAt + alignment - 1) / alignment * alignment;
  }

  const size_t metadata = w.size();
  for (size_t i = 0; i < doc.waves.size(); ++i) {
    const XwbWave& wave = doc.waves[i];
    // A channel count of 0 is treated as 1, which keeps the division below defined.
    const uint32_t channels = std::max<uint32_t>(wave.channels, 1);
    const uint32_t frames = static_cast<uint32_t>(wave.samples.size() / channels);
    w.u32(frames << 4);  // no flags, duration in frames
    // Everything is packed into 32 bits, so channels are limited to 3 bits and the rate to 18.
    // Stereo at 48000 gives 0x82177008: 2 << 2, 48000 << 5, 4 << 23 and the top bit.
    const uint32_t format = 0u                                  // PCM
                            | ((channels & 0x7u) << 2)          // channels
                            | ((wave.sampleRate & 0x3FFFFu) << 5)  // frames per second
                            | (((channels * 2) & 0xFFu) << 23)  // bytes per frame
                            | (1u << 31);                       // 16-bit samples
    w.u32(format);
    w.u32(dataOffsets[i]);
    w.u32(static_cast<uint32_t>(wave.samples.size() * 2));
    w.u32(wave.loopStart);
    w.u32(wave.loopLength);
  }
  segment(1, metadata, w.size() - metadata);
  segment(2, w.size(), 0);  // no seek tables
  if (doc.withNames) {
    const size_t names = w.size();
    for (const XwbWave& wave : doc.waves) w.fixedString(wave.name, 64);
    segment(3, names, w.size() - names);
  } else {
    segment(3, w.size(), 0);
  }
  // The entries hold offsets relative to this segment, so its start must be aligned too for the
  // waves to land on the bank's boundaries.
  w.alignTo(alignment);
  const size_t data = w.size();
  for (size_t i = 0; i < doc.waves.size(); ++i) {
    // Fills the gap between the end of the previous wave and this one's offset. Both follow from
    // the same sample counts, so the difference cannot be negative.
    w.zeros(data + dataOffsets[i] - w.size());
    for (int16_t s : doc.waves[i].samples) w.i16(s);
  }
  // The length is taken before the final padding, so it ends with the last sample although the
  // file runs on to a boundary.
  segment(4, data, w.size() - data);
  w.alignTo(alignment);
  return w.take();
}

// Sounds are written ahead of the cues because a cue refers to its sound by file offset, which
// exists only once the sound has been placed.
std::vector<uint8_t> writeXsb(const XsbDocument& doc) {
  ByteWriter w;
  w.bytes("SDBK", 4);
  w.u16(kContentVersion);
  w.u16(kSoundBankTool);
  w.u16(0);  // checksum, not checked
  w.u64(0);  // build time
  w.u8(kSoundBankPlatform);
  w.u16(static_cast<uint16_t>(doc.cues.size()));  // simple cues
  w.u16(0);                                       // complex cues
  w.u16(0);
  w.u16(0);  // cue hash buckets
  w.u8(static_cast<uint8_t>(doc.waveBanks.size()));
  w.u16(static_cast<uint16_t>(doc.sounds.size()));
  // Counts the terminators as well, matching what the cue name section holds. The field is 16-bit,
  // which bounds the total.
  uint32_t nameBytes = 0;
  for (const XsbCue& c : doc.cues) nameBytes += static_cast<uint32_t>(c.name.size() + 1);
  w.u16(static_cast<uint16_t>(nameBytes));
  w.u16(0);
  for (int i = 0; i < 10; ++i) w.u32(kNone);
  w.fixedString(doc.bankName, 64);

  mark(w, kSbOffsets, kSbWaveBankNames);
  for (const std::string& name : doc.waveBanks) w.fixedString(name, 64);

  mark(w, kSbOffsets, kSbSounds);
  std::vector<uint32_t> soundCodes;
  for (const XsbSound& s : doc.sounds) {
    const size_t start = w.size();
    soundCodes.push_back(static_cast<uint32_t>(start));
    const bool complex = s.loopCount != 0;
    const bool curves = !s.curveCodes.empty();
    w.u8(static_cast<uint8_t>((complex ? 0x01 : 0x00) | (curves ? 0x02 : 0x00)));
    w.u16(s.category);
    w.u8(s.volume);
    w.i16(s.pitch);
    w.u8(s.priority);
    // Position of the sound's length field. It is patched when the sound is complete and counts
    // from the flags byte.
    const size_t length = w.size();
    w.u16(0);
    if (complex) {
      w.u8(1);  // one track
    } else {
      w.u16(s.wave);
      w.u8(s.waveBank);
    }
    if (curves) {
      // The block's length includes its own two bytes and the count byte, so one curve gives 7.
      w.u16(static_cast<uint16_t>(3 + 4 * s.curveCodes.size()));
      w.u8(static_cast<uint8_t>(s.curveCodes.size()));
      for (uint32_t code : s.curveCodes) w.u32(code);
    }
    if (complex) {
      w.u8(kXactUnityVolume);
      // The track stores the absolute file offset of its events. They begin after the filter
      // fields, 8 bytes on from this word.
      const size_t events = w.size();
      w.u32(0);
      w.u8(0);     // no filter
      w.u8(0);     // filter Q
      w.u16(0);    // filter frequency
      w.patchU32(events, static_cast<uint32_t>(w.size()));
      w.u8(1);     // one event: play the wave
      w.u32(1);    // event type 1 at time 0
      w.u16(0);    // random offset
      w.u8(0xFF);  // separator
      w.u8(0);     // flags
      w.u16(s.wave);
      w.u8(s.waveBank);
      w.u8(s.loopCount);
      w.u16(0);  // position
      w.u16(0);  // angle
    }
    w.patchU16(length, static_cast<uint16_t>(w.size() - start));
  }

  mark(w, kSbOffsets, kSbSimpleCues);
  for (const XsbCue& c : doc.cues) {
    w.u8(0x04);  // plays a sound directly
    // A cue whose sound index is out of range gets offset 0 instead of reading past the vector.
    w.u32(c.sound < soundCodes.size() ? soundCodes[c.sound] : 0);
  }
  mark(w, kSbOffsets, kSbCueNameIndex);
  std::vector<uint32_t> offsets;
  uint32_t at = static_cast<uint32_t>(w.size() + 6 * doc.cues.size());
  for (const XsbCue& c : doc.cues) {
    offsets.push_back(at);
    at += static_cast<uint32_t>(c.name.size() + 1);
  }
  nameIndex(w, offsets);
  mark(w, kSbOffsets, kSbCueNames);
  for (const XsbCue& c : doc.cues) w.cString(c.name);
  return w.take();
}

// Works out each frame from its index rather than by adding up a phase, so rounding errors do not
// accumulate. At 12000 Hz, rate 48000 and amplitude 0.5, the frames are 0, 16384, 0, -16384.
std::vector<int16_t> sineTone(float frequency, float amplitude, uint32_t sampleRate, uint32_t frames,
                              uint16_t channels) {
  std::vector<int16_t> out;
  out.reserve(static_cast<size_t>(frames) * channels);
  const double step = 2.0 * 3.14159265358979323846 * frequency / sampleRate;
  for (uint32_t i = 0; i < frames; ++i) {
    // An amplitude above 1 flattens the peaks here; without the clamp the value could leave the
    // 16-bit range.
    const double v = std::clamp(amplitude * std::sin(step * i), -1.0, 1.0);
    const auto s = static_cast<int16_t>(std::lround(v * 32767.0));
    for (uint16_t c = 0; c < channels; ++c) out.push_back(s);
  }
  return out;
}

// This order also decides the order of the bank files in writeSoundProject's result.
const std::vector<std::string>& soundProjectBankNames() {
  static const std::vector<std::string> names = {"SE",       "BGM",       "JINGLE",  "JP_BATTLE",
                                                 "JP_EVENT", "US_BATTLE", "US_EVENT"};
  return names;
}

// Goes through the fixed bank list rather than doc.banks, so a bank the document leaves out still
// gets its two files, without waves, and an unknown bank name is ignored.
std::vector<NamedFile> writeSoundProject(const SoundProjectDocument& doc) {
  XgsDocument settings;
  settings.categories = {{"Global"}, {"Default"}, {"Music"}, {"Voice"}};
  // The first category keeps kXactNoParent and is the root of the others.
  for (size_t i = 1; i < settings.categories.size(); ++i) settings.categories[i].parent = 0;
  settings.variables = {
      {"SpeedOfSound", kXactVarPublic, 343.5f, 0.0f, 1000000.0f},
      {"Vol", kXactVarPublic | kXactVarCue, 1.0f, 0.0f, 1.0f},
      {"Distance", kXactVarPublic | kXactVarCue, 0.0f, 0.0f, 1000000.0f},
      {"DopplerPitchScalar", kXactVarPublic | kXactVarCue, 1.0f, 0.0f, 4.0f},
      {"OrientationAngle", kXactVarPublic | kXactVarCue, 0.0f, -180.0f, 180.0f},
  };
  // Variable 1 is "Vol" by its place in the list above, so reordering the variables means changing
  // this index.
  settings.curves = {{1, kXactParamVolume, {{0.0f, -9600.0f, 0}, {1.0f, 0.0f, 0}}}};
  std::vector<uint32_t> curveCodes;
  std::vector<NamedFile> files;
  files.push_back({"SOUND.xgs", writeXgs(settings, &curveCodes)});

  for (const std::string& bank : soundProjectBankNames()) {
    const std::vector<SoundProjectTone>* tones = nullptr;
    // The search does not stop at a match, so if a name occurs twice the later entry is used.
    for (const auto& entry : doc.banks)
      if (entry.first == bank) tones = &entry.second;
    XwbDocument waves;
    waves.bankName = bank;
    waves.streaming = bank != "SE";
    XsbDocument sounds;
    sounds.bankName = bank;
    sounds.waveBanks = {bank};
    // Indexes the categories above: "SE" falls under "Default", the two music banks under "Music"
    // and the rest under "Voice".
    const uint16_t category = bank == "SE" ? 1 : (bank == "BGM" || bank == "JINGLE") ? 2 : 3;
    if (tones != nullptr) {
      for (const SoundProjectTone& t : *tones) {
        XwbWave wave;
        wave.name = t.cue;
        wave.channels = t.channels;
        wave.sampleRate = t.sampleRate != 0 ? t.sampleRate : doc.sampleRate;
        // Half a second at 22050 gives 11025 frames. The value matters only for sine tones, as a
        // recording brings its own length.
        const auto frames = static_cast<uint32_t>(std::lround(t.seconds * static_cast<float>(wave.sampleRate)));
        // Looked up by cue name alone, so a recording replaces that cue's tone in whichever bank
        // it appears.
        const auto own = doc.recorded.find(t.cue);
        wave.samples = own != doc.recorded.end() ? own->second
                                                 : sineTone(t.frequency, t.amplitude, wave.sampleRate, frames, t.channels);
        // Taken before the push, so it is the new wave's index. One sound is added per wave, which
        // makes it the sound's index too.
        const auto index = static_cast<uint16_t>(waves.waves.size());
        waves.waves.push_back(std::move(wave));
        XsbSound sound;
        sound.category = category;
        sound.wave = index;
        sound.curveCodes = curveCodes;
        sound.loopCount = t.loop ? 255 : 0;
        sounds.sounds.push_back(sound);
        sounds.cues.push_back({t.cue, index});
        // Extra names become cues of their own on the same sound, so no samples are duplicated.
        for (const std::string& extra : t.extraCues) sounds.cues.push_back({extra, index});
      }
    }
    files.push_back({bank + ".xwb", writeXwb(waves)});
    files.push_back({bank + ".xsb", writeXsb(sounds)});
  }
  return files;
}

}  // namespace qvtools
