/*
 * Walks the raw bytes of XACT wave banks, global settings and sound banks and turns them into the
 * Info structs, or returns false with a reason in `why`. Each check first resets its output, then
 * reads the sections in file order, so a refused file can leave `out` partly filled. Curves, DSP
 * presets, sounds and tables are known by the file offset at which the walk meets them, and those
 * offsets serve as their codes. xactCheckSoundBankLinks comes last: it compares what a passed
 * sound bank collected with the results of the settings and wave bank checks.
 */
#include "middleware/sound/XactBankCheck.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "base/ByteReader.h"

namespace {

// Versions the sound engine accepts.
bool contentVersionOk(uint32_t v) { return v >= 43 && v <= 46; }

// An offset field with this value says that the section or table is absent.
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr size_t kWaveBankHeader = 52;       // signature, two versions, five segments
constexpr size_t kWaveBankData = 96;         // what the engine reads of the bank data segment
constexpr uint32_t kWaveEntrySize = 24;
constexpr uint32_t kWaveNameSize = 64;
constexpr uint32_t kFlagStreaming = 0x00000001;
constexpr uint32_t kFlagNames = 0x00010000;
constexpr uint32_t kFlagCompact = 0x00020000;
constexpr uint32_t kFlagSeekTables = 0x00080000;
constexpr uint32_t kMaxWaves = 0xFFFF;  // waves are addressed by 16-bit indices

// The attribute lets the compiler match the arguments against the format: parameter 2 is the
// format, the values start at 3.
bool fail(std::string& why, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The result is false on every path, so a check can leave with `return fail(...)`. A reason longer
// than 255 characters is cut.
bool fail(std::string& why, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  why = text;
  return false;
}

// The terminator must be found inside the field before `assign`, which reads up to the first zero
// byte. The reader then moves over the whole field, however short the name is.
bool fixedName(qv::ByteReader& r, size_t size, std::string& out) {
  const uint8_t* p = r.pointerAt(r.tell(), size);
  if (p == nullptr || std::memchr(p, 0, size) == nullptr) return false;
  out.assign(reinterpret_cast<const char*>(p));
  return r.skip(size);
}

// Segment i has its offset at 12 + 8 * i and its length four bytes later; index 4 reads bytes 44
// to 51, the last of the 52-byte header. Nothing is bounds-checked here, so callers first make
// sure of those 52 bytes.
bool segment(const uint8_t* data, int index, uint32_t& offset, uint32_t& length) {
  offset = qv::loadU32(data + 12 + 8 * index, qv::Endian::Little);
  length = qv::loadU32(data + 16 + 8 * index, qv::Endian::Little);
  return true;
}

}  // namespace

const char* xactWaveFormatName(XactWaveFormat format) {
  switch (format) {
    case XactWaveFormat::Pcm: return "PCM";
    case XactWaveFormat::Xma: return "XMA";
    case XactWaveFormat::Adpcm: return "ADPCM";
    case XactWaveFormat::Wma: return "xWMA";
  }
  return "?";
}

// Wave banks -------------------------------------------------------------------------------------------

uint64_t xactWaveBankHeaderBytes(const uint8_t* data, size_t size) {
  // With too few bytes to read the segment table, the answer is the header size itself, which
  // tells the caller what to fetch first.
  if (data == nullptr || size < kWaveBankHeader) return kWaveBankHeader;
  uint64_t end = kWaveBankHeader;
  // Only segments 0 to 3 count; segment 4 is the wave data, which a streaming bank leaves on disk.
  // With bank data at 52 (96 bytes) and ten entries at 148 (240 bytes), the result is 388. Offset
  // and length are added in 64 bits, so a huge pair cannot wrap to a small end.
  for (int i = 0; i < 4; ++i) {
    uint32_t offset = 0, length = 0;
    segment(data, i, offset, length);
    end = std::max<uint64_t>(end, uint64_t(offset) + length);
  }
  uint32_t bankData = 0, bankLength = 0;
  segment(data, 0, bankData, bankLength);
  // The bank data counts with at least 96 bytes even if its segment states less, because
  // xactCheckWaveBank asks for that many.
  end = std::max<uint64_t>(end, uint64_t(bankData) + kWaveBankData);
  return end;
}

// Two limits apply: the tables must lie in the `size` bytes at hand, the wave data only in the
// `fileSize` bytes of the whole file. For a bank held in memory the caller passes the same number
// twice.
bool xactCheckWaveBank(const uint8_t* data, size_t size, uint64_t fileSize, XactWaveBankInfo& out,
                       std::string& why) {
  out = XactWaveBankInfo{};
  if (data == nullptr || size < kWaveBankHeader) return fail(why, "shorter than a wave bank header");
  if (std::memcmp(data, "WBND", 4) != 0) return fail(why, "not a wave bank (no \"WBND\")");
  qv::ByteReader r(data, size);
  uint32_t content = 0, header = 0;
  r.u32At(4, content);
  r.u32At(8, header);
  if (!contentVersionOk(content) || header < 42 || header > 44)
    return fail(why, "wave bank version %u/%u is not supported", content, header);
  uint32_t off[5], len[5];
  for (int i = 0; i < 5; ++i) segment(data, i, off[i], len[i]);

  // This one test covers the fixed fields read below (84 of the 96 bytes), which is why their
  // reads are not checked one by one.
  if (!r.contains(off[0], kWaveBankData)) return fail(why, "the bank data lies outside the file");
  r.seek(off[0]);
  uint32_t flags = 0, count = 0, entrySize = 0, nameSize = 0, alignment = 0;
  r.readU32(flags);
  r.readU32(count);
  if (!fixedName(r, 64, out.name)) return fail(why, "the bank name is not terminated");
  r.readU32(entrySize);
  r.readU32(nameSize);
  r.readU32(alignment);
  if ((flags & kFlagCompact) != 0) return fail(why, "compact wave banks are not supported");
  if ((flags & kFlagSeekTables) != 0) return fail(why, "wave banks with seek tables are not supported");
  // The cap also bounds the table sizes computed from `count` further down.
  if (count > kMaxWaves) return fail(why, "%u waves are more than a bank can address", count);
  if (entrySize != kWaveEntrySize) return fail(why, "wave entries of %u bytes are not supported", entrySize);
  out.streaming = (flags & kFlagStreaming) != 0;
  out.alignment = alignment;
  out.dataOffset = off[4];
  out.dataLength = len[4];
  if (!qv::rangeInside(off[4], len[4], fileSize)) return fail(why, "the wave data lies outside the file");
  // The entries must be present before `waves` is resized, so a false count cannot ask for memory
  // that the file does not back up. 65535 entries would need 1572840 bytes.
  if (!r.contains(off[1], uint64_t(count) * kWaveEntrySize)) return fail(why, "the wave entries lie outside the file");
  const bool names = (flags & kFlagNames) != 0;
  if (names && (nameSize != kWaveNameSize || !r.contains(off[3], uint64_t(count) * kWaveNameSize)))
    return fail(why, "the wave names lie outside the file");

  out.waves.resize(count);
  r.seek(off[1]);
  for (uint32_t i = 0; i < count; ++i) {
    XactWaveInfo& w = out.waves[i];
    uint32_t flagsDuration = 0, format = 0, loopStart = 0, loopLength = 0;
    r.readU32(flagsDuration);
    r.readU32(format);
    r.readU32(w.offset);
    r.readU32(w.length);
    r.readU32(loopStart);
    r.readU32(loopLength);
    // The low four bits are flags and are dropped; the upper 28 hold the duration in frames.
    w.durationFrames = flagsDuration >> 4;
    // The format word packs, from bit 0: 2 bits of format, 3 of channels, 18 of sample rate, 8 of
    // alignment and 1 for the sample width. 16-bit stereo PCM at 48000 Hz with 4-byte frames is
    // 0x82177008.
    w.format = static_cast<XactWaveFormat>(format & 0x3);
    w.channels = static_cast<uint8_t>((format >> 2) & 0x7);
    w.sampleRate = (format >> 5) & 0x3FFFF;
    const uint32_t align = (format >> 23) & 0xFF;
    const bool wide = (format >> 31) != 0;
    w.loopStart = loopStart;
    w.loopLength = loopLength;
    // This must come before the switch: zero channels would make the frame or block size zero, and
    // the data length is divided by it.
    if (w.channels == 0) return fail(why, "wave %u has no channels", i);
    if (w.sampleRate < 1000) return fail(why, "wave %u plays at %u Hz", i, w.sampleRate);
    uint32_t framesInData = 0;
    switch (w.format) {
      case XactWaveFormat::Pcm:
        w.bitsPerSample = wide ? 16 : 8;
        w.blockAlign = align;
        // Since there is at least one channel, a matching frame size is never zero and the
        // division below is defined. 16-bit stereo needs 2 * 2 = 4.
        if (align != w.channels * (w.bitsPerSample / 8u)) return fail(why, "wave %u has a bad frame size", i);
        framesInData = w.length / align;
        break;
      case XactWaveFormat::Adpcm: {
        // The engine's ADPCM block: (field + 22) bytes per channel, two header samples and two per byte
        // after a 7-byte channel header.
        w.blockAlign = (align + 22) * w.channels;
        // With a field of 48 a channel has 70 bytes per block, giving (70 - 7) * 2 + 2 = 128
        // frames. A stereo block is then 140 bytes, and 14000 bytes of data hold 100 blocks or
        // 12800 frames. A trailing partial block adds nothing.
        const uint32_t perChannel = align + 22;
        framesInData = (w.length / w.blockAlign) * ((perChannel - 7) * 2 + 2);
        break;
      }
      case XactWaveFormat::Xma:
      case XactWaveFormat::Wma:
        return fail(why, "wave %u is %s, which is not supported", i, xactWaveFormatName(w.format));
    }
    // `w.offset` counts from the start of the wave data, so the limit is the length of segment 4
    // and not the file size.
    if (!qv::rangeInside(w.offset, w.length, len[4])) return fail(why, "wave %u lies outside the wave data", i);
    // The sum is taken in 64 bits so that it cannot wrap. In a wave of 100 frames, start 40 with
    // length 60 passes and length 61 is refused; 0 and 0 passes for any wave.
    if (uint64_t(loopStart) + loopLength > framesInData)
      return fail(why, "wave %u loops outside its data", i);
  }
  if (names) {
    r.seek(off[3]);
    for (uint32_t i = 0; i < count; ++i)
      if (!fixedName(r, kWaveNameSize, out.waves[i].name)) return fail(why, "wave name %u is not terminated", i);
  }
  return true;
}

// Global settings ------------------------------------------------------------------------------------

bool xactCheckSettings(const uint8_t* data, size_t size, XactSettingsInfo& out, std::string& why) {
  // The sections follow each other without gaps: categories, variables, curves, DSP presets, then
  // the category and variable names. Each has to be passed over by its exact size, or everything
  // after it would be read from the wrong place.
  out = XactSettingsInfo{};
  // 19 bytes up to the platform, seven 16-bit counts and eleven 32-bit offsets: 19 + 14 + 44 = 77.
  // Once this size is given, the header reads below cannot run out.
  constexpr size_t kHeader = 77;
  if (data == nullptr || size < kHeader) return fail(why, "shorter than a global settings header");
  if (std::memcmp(data, "XGSF", 4) != 0) return fail(why, "not global settings (no \"XGSF\")");
  qv::ByteReader r(data, size);
  r.seek(4);
  uint16_t content = 0, tool = 0, categories = 0, variables = 0, blob1 = 0, blob2 = 0, curves = 0, presets = 0,
           parameters = 0;
  uint8_t platform = 0;
  r.readU16(content);
  r.readU16(tool);
  r.skip(2 + 8);
  r.readU8(platform);
  if (!contentVersionOk(content) || tool != 42) return fail(why, "global settings version %u/%u is not supported", content, tool);
  if (platform != 3 && platform != 7) return fail(why, "global settings of platform %u are not supported", platform);
  r.readU16(categories);
  r.readU16(variables);
  r.readU16(blob1);
  r.readU16(blob2);
  r.readU16(curves);
  r.readU16(presets);
  r.readU16(parameters);
  r.skip(11 * 4);  // section offsets: the engine reads the sections in order, not by them

  // A category record is 10 bytes, of which only the parent is kept. The whole list is read before
  // any parent is followed, because a parent may come later in the file.
  std::vector<uint16_t> parents(categories);
  for (uint16_t i = 0; i < categories; ++i) {
    r.skip(1 + 2 + 2 + 1);
    r.readU16(parents[i]);
    r.skip(2);
  }
  if (r.failed()) return fail(why, "the categories run past the end");
  for (uint16_t i = 0; i < categories; ++i) {
    // The engine follows parents to the top; a loop would never end.
    uint16_t at = i;
    // 0xFFFF marks a top category. A parent is tested against the count before it becomes the next
    // index. A chain without a loop has fewer links than there are categories; with three
    // categories where 0 and 1 name each other, the walk is refused once `steps` reaches 4.
    for (int steps = 0; parents[at] != 0xFFFF; ++steps) {
      if (parents[at] >= categories) return fail(why, "category %u has no parent %u", at, parents[at]);
      if (steps > categories) return fail(why, "category %u is its own ancestor", i);
      at = parents[at];
    }
  }
  out.variableAccess.resize(variables);
  for (uint16_t i = 0; i < variables; ++i) {
    r.readU8(out.variableAccess[i]);
    r.skip(12);
  }
  if (r.failed()) return fail(why, "the variables run past the end");
  // A curve is a 5-byte head and 9 bytes per point, so three points take 32 bytes. Parameters 0 to
  // 4 pass in any file, 5 to 68 only if the file has DSP presets, and higher ones never.
  for (uint16_t i = 0; i < curves; ++i) {
    // The offset is taken before the first field is read, since sound banks name a curve by where
    // it begins.
    out.curveCodes.push_back(static_cast<uint32_t>(r.tell()));
    uint16_t variable = 0, parameter = 0;
    uint8_t points = 0;
    r.readU16(variable);
    r.readU8(points);
    r.readU16(parameter);
    if (r.failed()) return fail(why, "curve %u runs past the end", i);
    if (variable >= variables) return fail(why, "curve %u reads variable %u of %u", i, variable, variables);
    if (points == 0) return fail(why, "curve %u has no points", i);
    // Volume, pitch, reverb send, filter frequency and Q; DSP parameters beyond need presets.
    if (parameter >= 5 && (presets == 0 || parameter >= 5 + 64u))
      return fail(why, "curve %u drives unknown parameter %u", i, parameter);
    if (!r.skip(size_t(points) * 9)) return fail(why, "curve %u runs past the end", i);
  }
  // The 5-byte heads of all presets come first and their parameter blocks after them, hence two
  // loops with the counts kept in between.
  std::vector<uint32_t> presetParameters(presets);
  for (uint16_t i = 0; i < presets; ++i) {
    out.dspPresetCodes.push_back(static_cast<uint32_t>(r.tell()));
    r.skip(1);
    r.readU32(presetParameters[i]);
  }
  if (r.failed()) return fail(why, "the DSP presets run past the end");
  for (uint16_t i = 0; i < presets; ++i) {
    // The 64-bit product is compared with what is left before it is used as a skip distance, so a
    // count near 2^32 is refused and not shortened.
    if (uint64_t(presetParameters[i]) * 15 > r.remaining()) return fail(why, "DSP preset %u runs past the end", i);
    r.skip(size_t(presetParameters[i]) * 15);
  }
  (void)parameters;
  // Both index tables are passed over unread. The names follow in category order, so a position in
  // `out.categories` is the category number a sound uses.
  if (!r.skip(size_t(blob1) * 2) || !r.skip(size_t(categories) * 6))
    return fail(why, "the category name index runs past the end");
  for (uint16_t i = 0; i < categories; ++i) {
    std::string name;
    if (!r.readCString(name)) return fail(why, "category name %u is not terminated", i);
    out.categories.push_back(name);
  }
  if (!r.skip(size_t(blob2) * 2) || !r.skip(size_t(variables) * 6))
    return fail(why, "the variable name index runs past the end");
  for (uint16_t i = 0; i < variables; ++i) {
    std::string name;
    if (!r.readCString(name)) return fail(why, "variable name %u is not terminated", i);
    out.variables.push_back(name);
  }
  return true;
}

// Sound banks ----------------------------------------------------------------------------------------

namespace {

// One walk serves all sounds of a bank: the reader's position, the collected references and the
// event budget carry on from sound to sound, while `play` and `waveEvents` start afresh in each.
struct SoundBankWalk {
  qv::ByteReader& r;
  XactSoundBankInfo& out;
  std::string& why;
  uint8_t waveBankCount;
  // Tracks may point back at events already read; the budget keeps a hostile file from making the
  // walk (and the engine's) run for ever.
  uint32_t eventBudget = 1u << 20;
  // What the sound being walked plays: its waves and, when it is one, that wave.
  XactCuePlay play;
  uint32_t waveEvents = 0;

  // Only the bank number can be judged here. It must be in range because xactCheckSoundBankLinks
  // indexes the bank names with it; the wave number waits for that check, which has the wave
  // banks.
  bool waveRef(uint16_t wave, uint8_t bank) {
    if (bank >= waveBankCount) return fail(why, "a sound plays from wave bank %u of %u", bank, waveBankCount);
    out.waves.push_back({bank, wave});
    return true;
  }

  // A list is one count byte followed by that many 32-bit codes; zero is a valid count. The codes
  // are only collected here and are looked up in xactCheckSoundBankLinks.
  bool codes(std::vector<uint32_t>& into, const char* what) {
    uint8_t count = 0;
    if (!r.readU8(count)) return fail(why, "a %s list runs past the end", what);
    for (uint8_t i = 0; i < count; ++i) {
      uint32_t code = 0;
      if (!r.readU32(code)) return fail(why, "a %s list runs past the end", what);
      into.push_back(code);
    }
    return true;
  }

  bool trackEvents(uint16_t sound, uint8_t track) {
    uint8_t count = 0;
    if (!r.readU8(count)) return fail(why, "the events of sound %u track %u run past the end", sound, track);
    // The count is taken off the budget before the events are read. After 4112 tracks of 255
    // events, 16 of the 1048576 are left, and the next such track is refused.
    if (count > eventBudget) return fail(why, "the bank holds too many track events");
    eventBudget -= count;
    for (uint8_t e = 0; e < count; ++e) {
      uint32_t info = 0;
      r.readU32(info);
      r.skip(2 + 1);  // random offset, separator
      // The low five bits pick the layout of the event; the other bits do not change how many
      // bytes it takes.
      const uint32_t type = info & 0x1F;
      uint16_t wave = 0, tracks = 0;
      uint8_t bank = 0, settings = 0;
      switch (type) {
        case 0:  // stop
          r.skip(1);
          break;
        case 1:  // play a wave
        case 4: {  // play a wave with effect variation
          uint8_t loops = 0;
          r.skip(1);
          r.readU16(wave);
          r.readU8(bank);
          r.readU8(loops);
          r.skip(2 + 2);
          if (type == 4) r.skip(2 + 2 + 1 + 1 + 16 + 2);
          // When the reads have failed, `wave` and `bank` are not to be relied on, so no reference
          // is recorded and the test after the switch reports the end of data.
          if (r.ok() && !waveRef(wave, bank)) return false;
          play = {true, bank, wave, loops};
          waveEvents += type == 1 ? 1 : 2;  // a varied wave's length is not known
          break;
        }
        case 3:  // play one of several waves
        case 6:  // the same with effect variation
          // Adding 2 keeps the total from being exactly 1, so a sound with such an event is never
          // reported as a single wave, even if the list holds only one.
          waveEvents += 2;
          r.skip(1 + 1 + 2 + 2);
          if (type == 6) r.skip(2 + 2 + 1 + 1 + 16 + 2);
          r.readU16(tracks);
          r.skip(2 + 4);
          // Testing the reader in the loop condition ends the loop at the first failed read, where
          // a false count could otherwise go on to 65535.
          for (uint16_t t = 0; t < tracks && r.ok(); ++t) {
            r.readU16(wave);
            r.readU8(bank);
            r.skip(2);
            if (r.ok() && !waveRef(wave, bank)) return false;
          }
          break;
        case 7:   // pitch
        case 8:   // volume
        case 16:  // repeating pitch
        case 17:  // repeating volume
          r.readU8(settings);
          // Both forms take 14 bytes after the settings byte; only the equation form of the
          // repeating events has 4 more.
          if ((settings & 1) != 0) {
            r.skip(4 + 4 + 4 + 2);  // ramp
          } else {
            r.skip(1 + 4 + 4 + 5);  // equation
            if (type == 16 || type == 17) r.skip(2 + 2);
          }
          break;
        case 9:  // marker
          r.skip(4);
          break;
        case 18:  // repeating marker
          r.skip(4 + 2 + 2);
          break;
        // The length of an unknown event is unknown too, so the walk could not find the next one.
        default:
          return fail(why, "sound %u track %u has an event of unknown type %u", sound, track, type);
      }
      if (r.failed()) return fail(why, "the events of sound %u track %u run past the end", sound, track);
    }
    return true;
  }

  // On success the reader stands where the next sound begins: behind the lists of a simple sound,
  // or behind the last track's events of a complex one. The caller takes the next sound's code
  // from that position.
  bool sound(uint16_t index) {
    uint8_t flags = 0, trackCount = 1;
    uint16_t category = 0;
    r.readU8(flags);
    r.readU16(category);
    r.skip(1 + 2 + 1 + 2);  // volume, pitch, priority, entry length
    if (r.failed()) return fail(why, "sound %u runs past the end", index);
    out.categories.push_back(category);
    const bool complex = (flags & 0x01) != 0;
    play = {};
    waveEvents = 0;
    if (complex) {
      r.readU8(trackCount);
    } else {
      uint16_t wave = 0;
      uint8_t bank = 0;
      r.readU16(wave);
      r.readU8(bank);
      if (r.ok() && !waveRef(wave, bank)) return false;
      play = {true, bank, wave, 0};
      waveEvents = 1;
    }
    if (r.failed()) return fail(why, "sound %u runs past the end", index);
    // Any of the three bits brings the 2-byte length. 0x02 adds one curve list for the sound and
    // 0x04 one for each track; a simple sound counts as one track.
    if ((flags & 0x0E) != 0) {
      r.skip(2);  // length, which the engine does not use
      if ((flags & 0x02) != 0 && !codes(out.curveCodes, "curve")) return false;
      if ((flags & 0x04) != 0)
        for (uint8_t t = 0; t < trackCount; ++t)
          if (!codes(out.curveCodes, "curve")) return false;
    }
    if ((flags & 0x10) != 0) {
      r.skip(2);
      if (!codes(out.dspPresetCodes, "DSP preset")) return false;
    }
    if (!complex) return true;
    std::vector<uint32_t> eventCodes(trackCount);
    // The 9-byte track records stand together ahead of the events, so all the codes are gathered
    // before the reader moves away to follow them.
    for (uint8_t t = 0; t < trackCount; ++t) {
      r.skip(1);
      r.readU32(eventCodes[t]);
      r.skip(1 + 1 + 2);
    }
    if (r.failed()) return fail(why, "the tracks of sound %u run past the end", index);
    // The engine reads each track's events where its code points and goes on from the last one.
    for (uint8_t t = 0; t < trackCount; ++t) {
      if (!r.seek(eventCodes[t])) return fail(why, "sound %u track %u has its events outside the file", index, t);
      if (!trackEvents(index, t)) return false;
    }
    // One plain wave event gives 1 and keeps `single`. Two tracks with one each give 2, and a
    // plain event with a varied one gives 3; for both the length stays unknown.
    if (waveEvents != 1) play.single = false;
    return true;
  }
};

}  // namespace

bool xactCheckSoundBank(const uint8_t* data, size_t size, XactSoundBankInfo& out, std::string& why) {
  out = XactSoundBankInfo{};
  // 34 bytes of fields, ten 32-bit offsets and the 64-byte bank name make 138.
  constexpr size_t kHeader = 74 + 64;
  if (data == nullptr || size < kHeader) return fail(why, "shorter than a sound bank header");
  if (std::memcmp(data, "SDBK", 4) != 0) return fail(why, "not a sound bank (no \"SDBK\")");
  qv::ByteReader r(data, size);
  r.seek(4);
  uint16_t content = 0, tool = 0, simple = 0, complex = 0, hashBuckets = 0, sounds = 0;
  uint8_t platform = 0, waveBanks = 0;
  r.readU16(content);
  r.readU16(tool);
  r.skip(2 + 8);
  r.readU8(platform);
  if (!contentVersionOk(content) || tool != 43) return fail(why, "sound bank version %u/%u is not supported", content, tool);
  if (platform != 0 && platform != 1 && platform != 3) return fail(why, "sound bank of platform %u is not supported", platform);
  r.readU16(simple);
  r.readU16(complex);
  r.skip(2);
  r.readU16(hashBuckets);
  r.readU8(waveBanks);
  r.readU16(sounds);
  r.skip(2 + 2);
  uint32_t offsets[10];
  for (uint32_t& o : offsets) r.readU32(o);
  // These three are only compared with kNone to see whether a section exists. The walk does not
  // seek to them; it goes on from where the previous section ended.
  const uint32_t cueNamesAt = offsets[2], hashAt = offsets[7], nameIndexAt = offsets[8];
  if (!fixedName(r, 64, out.name)) return fail(why, "the bank name is not terminated");
  for (uint8_t i = 0; i < waveBanks; ++i) {
    std::string name;
    if (!fixedName(r, 64, name)) return fail(why, "wave bank name %u is not terminated or runs past the end", i);
    out.waveBanks.push_back(name);
  }

  // All sounds are walked before the cues and tables, so `soundCodes` is complete when those are
  // tested against it.
  SoundBankWalk walk{r, out, why, waveBanks, 1u << 20, {}, 0};
  std::unordered_set<uint32_t> soundCodes;
  std::unordered_map<uint32_t, XactCuePlay> soundPlays;
  for (uint16_t i = 0; i < sounds; ++i) {
    const auto code = static_cast<uint32_t>(r.tell());
    soundCodes.insert(code);
    if (!walk.sound(i)) return false;
    // The result is copied out at once, because the next sound resets `walk.play`.
    soundPlays[code] = walk.play;
  }

  struct CueRef {
    uint8_t flags;
    uint32_t code;
    uint32_t transition;
  };
  std::vector<CueRef> cues;
  // Simple cues come first and complex ones after them in the same list. The position in it is the
  // cue index, and the names at the end of the file follow the same order.
  for (uint16_t i = 0; i < simple; ++i) {
    CueRef c{0, 0, kNone};
    r.readU8(c.flags);
    r.readU32(c.code);
    cues.push_back(c);
  }
  uint32_t variationCount = 0, transitionCount = 0;
  for (uint16_t i = 0; i < complex; ++i) {
    CueRef c{0, 0, kNone};
    r.readU8(c.flags);
    r.readU32(c.code);
    r.readU32(c.transition);
    r.skip(1 + 2 + 2 + 1);
    // Flag 0x04 says that the code is a sound. Without it a complex cue brings one variation
    // table, and the number of such cues is the number of tables to read.
    if ((c.flags & 0x04) == 0) ++variationCount;
    if (c.transition != kNone && c.transition != 0) ++transitionCount;
    cues.push_back(c);
  }
  if (r.failed()) return fail(why, "the cues run past the end");

  std::unordered_set<uint32_t> variationCodes;
  for (uint32_t v = 0; v < variationCount; ++v) {
    variationCodes.insert(static_cast<uint32_t>(r.tell()));
    uint16_t entries = 0, flags = 0, variable = 0;
    r.readU16(entries);
    r.readU16(flags);
    r.skip(2);
    r.readU16(variable);
    if (r.failed()) return fail(why, "variation table %u runs past the end", v);
    if (entries == 0) return fail(why, "variation table %u is empty", v);
    // Bits 3 to 5 hold the type, which sets the entry size: 5 bytes for type 0, 6 for type 1, 16
    // for type 3 and 3 for type 4. Flags of 0x18 mean type 3.
    const uint16_t type = (flags >> 3) & 0x07;
    for (uint16_t e = 0; e < entries; ++e) {
      uint16_t wave = 0;
      uint8_t bank = 0;
      uint32_t sound = 0;
      switch (type) {
        case 0:
        case 4:
          r.readU16(wave);
          r.readU8(bank);
          if (type == 0) r.skip(2);
          if (r.ok() && !walk.waveRef(wave, bank)) return false;
          break;
        case 1:
        case 3:
          r.readU32(sound);
          r.skip(type == 1 ? 2 : 12);
          if (r.ok() && soundCodes.count(sound) == 0)
            return fail(why, "variation table %u plays a sound that is not there", v);
          break;
        default:
          return fail(why, "variation table %u is of unknown type %u", v, type);
      }
      if (r.failed()) return fail(why, "variation table %u runs past the end", v);
    }
    if (type == 3) out.variables.push_back(variable);
  }

  std::unordered_set<uint32_t> transitionCodes;
  for (uint32_t t = 0; t < transitionCount; ++t) {
    transitionCodes.insert(static_cast<uint32_t>(r.tell()));
    uint32_t entries = 0;
    r.readU32(entries);
    // The size is checked in 64 bits before the loop, so the number of rounds is bounded by the
    // bytes that are really there.
    if (r.failed() || uint64_t(entries) * 26 > r.remaining()) return fail(why, "transition table %u runs past the end", t);
    for (uint32_t e = 0; e < entries; ++e) {
      int32_t sound = 0;
      r.readI32(sound);
      r.skip(26 - 4);
      // A negative value names no sound and passes without a lookup.
      if (sound >= 0 && soundCodes.count(static_cast<uint32_t>(sound)) == 0)
        return fail(why, "transition table %u goes to a sound that is not there", t);
    }
  }

  // Cues point ahead to tables that follow them in the file, so their codes can be tested only
  // now, after all tables have been read.
  for (size_t i = 0; i < cues.size(); ++i) {
    const CueRef& c = cues[i];
    const bool direct = (c.flags & 0x04) != 0;
    if (direct ? soundCodes.count(c.code) == 0 : variationCodes.count(c.code) == 0)
      return fail(why, "cue %zu plays a %s that is not there", i, direct ? "sound" : "variation table");
    if (c.transition != kNone && c.transition != 0 && transitionCodes.count(c.transition) == 0)
      return fail(why, "cue %zu names a transition table that is not there", i);
  }

  const size_t cueCount = cues.size();
  // The hash has 2 bytes per bucket and the name index 6 per cue. Each takes up room only if its
  // offset is not kNone, and the names start right after them.
  if (hashAt != kNone && !r.skip(size_t(hashBuckets) * 2)) return fail(why, "the cue hash runs past the end");
  if (nameIndexAt != kNone && !r.skip(cueCount * 6)) return fail(why, "the cue name index runs past the end");
  if (cueNamesAt == kNone) return fail(why, "the bank keeps no cue names");
  for (size_t i = 0; i < cueCount; ++i) {
    std::string name;
    if (!r.readCString(name)) return fail(why, "cue name %zu is not terminated", i);
    out.cues.push_back(name);
    // A cue that plays its sound directly plays that sound's wave; a variation table is not followed.
    const bool direct = (cues[i].flags & 0x04) != 0;
    out.cuePlays.push_back(direct ? soundPlays[cues[i].code] : XactCuePlay{});
  }
  return true;
}

// `bank` must have passed xactCheckSoundBank, which keeps `ref.waveBank` inside the name list.
// Wave banks are matched by name; null entries and names without a match leave their references
// untested.
bool xactCheckSoundBankLinks(const XactSoundBankInfo& bank, const XactSettingsInfo& settings,
                             const std::vector<const XactWaveBankInfo*>& waveBanks, std::string& why) {
  for (uint16_t c : bank.categories)
    if (c >= settings.categories.size()) return fail(why, "a sound is in category %u of %zu", c, settings.categories.size());
  // A code has to equal the start of a curve exactly; an offset into the middle of one is refused
  // like any other unknown code.
  const std::unordered_set<uint32_t> curves(settings.curveCodes.begin(), settings.curveCodes.end());
  for (uint32_t code : bank.curveCodes)
    if (curves.count(code) == 0) return fail(why, "a sound names curve %u, which the global settings do not hold", code);
  const std::unordered_set<uint32_t> presets(settings.dspPresetCodes.begin(), settings.dspPresetCodes.end());
  for (uint32_t code : bank.dspPresetCodes)
    if (presets.count(code) == 0) return fail(why, "a sound names DSP preset %u, which the global settings do not hold", code);
  for (uint16_t v : bank.variables)
    if (v >= settings.variables.size()) return fail(why, "a variation reads variable %u of %zu", v, settings.variables.size());
  for (const XactWaveRef& ref : bank.waves) {
    const std::string& name = bank.waveBanks[ref.waveBank];
    for (const XactWaveBankInfo* wb : waveBanks) {
      if (wb == nullptr || wb->name != name) continue;
      if (ref.wave >= wb->waves.size())
        return fail(why, "a sound plays wave %u of wave bank \"%s\", which has %zu", ref.wave, name.c_str(),
                    wb->waves.size());
    }
  }
  return true;
}
