/*
 * Reads ASF movies from memory: the header with its streams, the data object, fixed-size packets,
 * and the simple index. asfInspect shows the whole path: asfHeaderObjectSize finds how long the
 * header is, asfParseHeader fills an AsfHeader, asfParseDataObject locates the packets,
 * asfParsePacket splits one into payloads, and AsfObjectAssembler joins payloads into objects that
 * it hands to a sink. The packet size comes from the header, so the header must be parsed before
 * any packet. Payloads and objects point into the packet buffer or the assembler's buffer and own
 * no bytes. Parsers that can fail return false and put a readable reason in `why`.
 */
#include "platform/movie/Asf.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/ByteReader.h"
#include "base/Utf8.h"

namespace platform::movie {
namespace {

// A GUID as it lies in the file: the first three fields little-endian, the last eight bytes as written.
constexpr AsfGuid guid(uint32_t a, uint16_t b, uint16_t c, uint64_t d) {
  // The parameter d is taken from its top byte down, the reverse of a, b and c. So a = 0x75B22630
  // is stored as 30 26 B2 75, while d = 0xA6D9... begins A6 D9. That lets readGuid copy 16 raw
  // bytes and compare them directly.
  return AsfGuid{static_cast<uint8_t>(a), static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a >> 16),
                 static_cast<uint8_t>(a >> 24), static_cast<uint8_t>(b), static_cast<uint8_t>(b >> 8),
                 static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(d >> 56),
                 static_cast<uint8_t>(d >> 48), static_cast<uint8_t>(d >> 40), static_cast<uint8_t>(d >> 32),
                 static_cast<uint8_t>(d >> 24), static_cast<uint8_t>(d >> 16), static_cast<uint8_t>(d >> 8),
                 static_cast<uint8_t>(d)};
}

// Header objects whose GUID matches none of the handled types are stepped over by their size, so a
// new kind of object does not stop the parse.
constexpr AsfGuid kHeaderObject = guid(0x75B22630, 0x668E, 0x11CF, 0xA6D900AA0062CE6Cull);
constexpr AsfGuid kDataObject = guid(0x75B22636, 0x668E, 0x11CF, 0xA6D900AA0062CE6Cull);
constexpr AsfGuid kSimpleIndexObject = guid(0x33000890, 0xE5B1, 0x11CF, 0x89F400A0C90349CBull);
constexpr AsfGuid kFileProperties = guid(0x8CABDCA1, 0xA947, 0x11CF, 0x8EE400C00C205365ull);
constexpr AsfGuid kStreamProperties = guid(0xB7DC0791, 0xA9B7, 0x11CF, 0x8EE600C00C205365ull);
constexpr AsfGuid kHeaderExtension = guid(0x5FBF03B5, 0xA92E, 0x11CF, 0x8EE300C00C205365ull);
constexpr AsfGuid kContentDescription = guid(0x75B22633, 0x668E, 0x11CF, 0xA6D900AA0062CE6Cull);
constexpr AsfGuid kExtendedStreamProperties = guid(0x14E6A5CB, 0xC672, 0x4332, 0x8399A96952065B5Aull);
constexpr AsfGuid kAudioMedia = guid(0xF8699E40, 0x5B4D, 0x11CF, 0xA8FD00805F5C442Bull);
constexpr AsfGuid kVideoMedia = guid(0xBC19EFC0, 0x5B4D, 0x11CF, 0xA8FD00805F5C442Bull);
constexpr AsfGuid kAudioSpread = guid(0xBFC3CD50, 0x618F, 0x11CF, 0x8BB200AA00B4E220ull);

// The first character goes in the lowest byte, matching a code read little-endian: 'W','M','V','3'
// gives 0x33564D57. The casts through uint8_t stop a negative char from spreading its sign into
// the higher bytes.
constexpr uint32_t fourcc(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

// Folds the four bytes one at a time and changes only 'a' to 'z', so digits and binary codes pass
// through. "wmv3" (0x33766D77) becomes 0x33564D57. The result serves just for choosing the
// subtype; the stored fourcc keeps its spelling from the file.
uint32_t upperFourcc(uint32_t code) {
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t ch = static_cast<uint8_t>(code >> (8 * i));
    if (ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 'a' + 'A');
    out |= static_cast<uint32_t>(ch) << (8 * i);
  }
  return out;
}

bool readGuid(qv::ByteReader& r, AsfGuid& out) { return r.readBytes(out.data(), out.size()); }

// Returns false in all cases, so a parser can set the reason and leave in one statement.
bool fail(std::string& why, const std::string& text) {
  why = text;
  return false;
}

// UTF-16LE text (an odd trailing byte and anything after a NUL are dropped) as UTF-8.
std::string utf16ToUtf8(const uint8_t* p, size_t bytes) {
  std::string out;
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    uint32_t c = static_cast<uint32_t>(p[i] | p[i + 1] << 8);
    if (c == 0) break;
    // The i + 3 bound keeps a high surrogate at the very end of the text from reading past it; it
    // then goes to utf8Append alone.
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes) {
      const uint32_t lo = static_cast<uint32_t>(p[i + 2] | p[i + 3] << 8);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        // The extra step of 2 below, added to the loop's own, passes the low half.
        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      }
    }
    qv::utf8Append(out, c);  // a lone surrogate becomes U+FFFD
  }
  return out;
}

// Fills s.type from the bitmap header. The caller must already have set s.width and s.height and
// checked that there are at least 40 bytes, which is why the reads here are not tested.
void setVideoType(AsfStreamInfo& s, const uint8_t* bitmapBytes, size_t bitmapSize) {
  MediaType& t = s.type;
  t.major = MajorType::Video;
  t.formatType = FormatType::VideoInfo;
  qv::ByteReader r(bitmapBytes, bitmapSize);
  uint32_t biSize = 0, compression = 0, sizeImage = 0;
  int32_t width = 0, height = 0;
  uint16_t planes = 0, bitCount = 0;
  r.readU32(biSize);
  r.readI32(width);
  r.readI32(height);
  r.readU16(planes);
  r.readU16(bitCount);
  r.readU32(compression);
  r.readU32(sizeImage);
  t.fourcc = compression;
  // A zero in the bitmap header falls back on the stream's own picture size. The source and target
  // rectangles use the stream's size regardless, so the two can differ when the bitmap is larger
  // than the shown picture.
  t.video.bitmap.width = width != 0 ? width : static_cast<int32_t>(s.width);
  t.video.bitmap.height = height != 0 ? height : static_cast<int32_t>(s.height);
  t.video.bitmap.planes = planes;
  t.video.bitmap.bitCount = bitCount;
  t.video.bitmap.compression = compression;
  t.video.bitmap.sizeImage = sizeImage;
  t.video.source = {0, 0, static_cast<int32_t>(s.width), static_cast<int32_t>(s.height)};
  t.video.target = t.video.source;
  // The decoder's set-up bytes follow the 40-byte bitmap header.
  if (bitmapSize > 40) t.codecData.assign(bitmapBytes + 40, bitmapBytes + bitmapSize);
  switch (upperFourcc(compression)) {
    case fourcc('W', 'M', 'V', '1'): t.sub = SubType::Wmv1; break;
    case fourcc('W', 'M', 'V', '2'): t.sub = SubType::Wmv2; break;
    case fourcc('W', 'M', 'V', '3'): t.sub = SubType::Wmv3; break;
    case fourcc('W', 'V', 'C', '1'):
    case fourcc('W', 'M', 'V', 'A'): t.sub = SubType::Wvc1; break;
    case fourcc('M', 'P', '4', '3'):
    case fourcc('M', 'P', '4', '2'):
    case fourcc('D', 'I', 'V', '3'): t.sub = SubType::Msmpeg4; break;
    default: t.sub = SubType::Other; break;
  }
}

// The reader is passed by value, so the caller's position does not move. The stream is built in a
// local and appended at the end, so a failure leaves h.streams as it was.
bool parseStreamProperties(qv::ByteReader r, AsfHeader& h, std::string& why) {
  AsfGuid type{}, correction{};
  uint64_t timeOffset = 0;
  uint32_t typeLength = 0, correctionLength = 0, reserved = 0;
  uint16_t flags = 0;
  if (!readGuid(r, type) || !readGuid(r, correction) || !r.readU64(timeOffset) || !r.readU32(typeLength) ||
      !r.readU32(correctionLength) || !r.readU16(flags) || !r.readU32(reserved))
    return fail(why, "a stream properties object is cut short");
  // Separate readers confine the type data and the correction data to their declared lengths, so a
  // read in one cannot stray into the other.
  qv::ByteReader specific, correctionData;
  if (!r.readSub(typeLength, specific) || !r.readSub(correctionLength, correctionData))
    return fail(why, "a stream properties object's data runs past its end");
  AsfStreamInfo s;
  if (correction == kAudioSpread) correctionData.readU8(s.spreadSpan);
  // The low seven bits hold the number and bit 15 marks encryption: flags 0x8002 means stream 2,
  // encrypted. Numbers therefore run from 1 to 127, which fits the limit of 128 in
  // AsfObjectAssembler::push.
  s.number = flags & 0x7F;
  s.encrypted = (flags & 0x8000) != 0;
  if (s.number == 0) return fail(why, "a stream has the number 0");
  // Stream numbers stay unique, so looking one up by number has a single answer.
  if (h.stream(s.number) != nullptr) return fail(why, "stream " + std::to_string(s.number) + " is described twice");
  if (type == kVideoMedia) {
    s.kind = AsfStreamKind::Video;
    uint8_t reservedFlags = 0;
    uint16_t formatSize = 0;
    if (!specific.readU32(s.width) || !specific.readU32(s.height) || !specific.readU8(reservedFlags) ||
        !specific.readU16(formatSize))
      return fail(why, "video stream " + std::to_string(s.number) + " has no picture format");
    const uint8_t* bitmap = specific.pointerAt(specific.tell(), formatSize);
    if (bitmap == nullptr || formatSize < 40)
      return fail(why, "video stream " + std::to_string(s.number) + " has a damaged picture format");
    // Checked before setVideoType, which casts both values to int32_t; the limit keeps them
    // positive there.
    if (s.width == 0 || s.height == 0 || s.width > 16384 || s.height > 16384)
      return fail(why, "video stream " + std::to_string(s.number) + " has a picture size of " +
                           std::to_string(s.width) + " by " + std::to_string(s.height));
    setVideoType(s, bitmap, formatSize);
  } else if (type == kAudioMedia) {
    s.kind = AsfStreamKind::Audio;
    WaveFormat& w = s.type.audio;
    uint16_t extra = 0;
    if (!specific.readU16(w.formatTag) || !specific.readU16(w.channels) || !specific.readU32(w.samplesPerSec) ||
        !specific.readU32(w.avgBytesPerSec) || !specific.readU16(w.blockAlign) || !specific.readU16(w.bitsPerSample))
      return fail(why, "audio stream " + std::to_string(s.number) + " has no sound format");
    // The extra-size field may be missing, and the stream then has no codec data. If it is present
    // but counts more bytes than are left, the stream is damaged and the header is refused.
    if (specific.readU16(extra)) {
      const uint8_t* p = specific.pointerAt(specific.tell(), extra);
      if (p == nullptr) return fail(why, "audio stream " + std::to_string(s.number) + " has a damaged sound format");
      s.type.codecData.assign(p, p + extra);
    }
    s.type.major = MajorType::Audio;
    s.type.formatType = FormatType::WaveFormat;
    s.type.fourcc = w.formatTag;
    switch (w.formatTag) {
      case 0x160: s.type.sub = SubType::Wma1; break;
      case 0x161: s.type.sub = SubType::Wma2; break;
      case 0x162: s.type.sub = SubType::WmaPro; break;
      case 0x163: s.type.sub = SubType::WmaLossless; break;
      default: s.type.sub = SubType::Other; break;
    }
    // Bytes per second turned into bits: 16000 gives 128000. A nonzero bitrate in an extended
    // stream properties object replaces this later.
    s.bitrate = w.avgBytesPerSec * 8;
  } else {
    // Streams of other types are still listed, so their numbers are taken and a header holding
    // only such streams counts as describing a stream.
    s.kind = AsfStreamKind::Other;
    s.type.major = MajorType::Other;
    s.type.sub = SubType::Other;
  }
  h.streams.push_back(std::move(s));
  return true;
}

// Stream names and frame times; a damaged one is passed over (it only adds names).
void parseExtendedStreamProperties(qv::ByteReader r, AsfHeader& h) {
  uint64_t start = 0, end = 0, avgTimePerFrame = 0;
  uint32_t bitrate = 0, bufferSize = 0, fullness = 0, altBitrate = 0, altBuffer = 0, altFullness = 0, maxObject = 0,
           flags = 0;
  uint16_t number = 0, language = 0, nameCount = 0, extensionCount = 0;
  // All the fixed fields must be read before h is touched, so an object cut short changes nothing.
  if (!r.readU64(start) || !r.readU64(end) || !r.readU32(bitrate) || !r.readU32(bufferSize) || !r.readU32(fullness) ||
      !r.readU32(altBitrate) || !r.readU32(altBuffer) || !r.readU32(altFullness) || !r.readU32(maxObject) ||
      !r.readU32(flags) || !r.readU16(number) || !r.readU16(language) || !r.readU64(avgTimePerFrame) ||
      !r.readU16(nameCount) || !r.readU16(extensionCount))
    return;
  std::string name;
  for (uint16_t i = 0; i < nameCount; ++i) {
    uint16_t lang = 0, length = 0;
    if (!r.readU16(lang) || !r.readU16(length)) return;
    const uint8_t* p = r.pointerAt(r.tell(), length);
    if (p == nullptr) return;
    // The first name that is not empty wins, whatever its language; later ones are read just to
    // get past them.
    if (name.empty()) name = utf16ToUtf8(p, length);
    r.skip(length);
  }
  // A number that no stream has matches nothing here, and the object is then without effect.
  for (AsfStreamInfo& s : h.streams) {
    if (s.number != (number & 0x7F)) continue;
    if (!name.empty()) s.name = name;
    // Zero and frame times of a minute or more are ignored and leave the earlier value. In 100-ns
    // units, 400000 is 40 ms, or 25 frames per second.
    if (avgTimePerFrame > 0 && avgTimePerFrame < static_cast<uint64_t>(kMovieUnitsPerSecond) * 60)
      s.avgTimePerFrame = static_cast<int64_t>(avgTimePerFrame);
    s.maxObjectSize = maxObject;
    if (bitrate != 0) s.bitrate = bitrate;
    // The frame time is held both in the stream and in its video type; copying it even when it was
    // not changed above keeps the two equal.
    if (s.kind == AsfStreamKind::Video) s.type.video.avgTimePerFrame = s.avgTimePerFrame;
  }
}

// Only gathers the bodies of extended stream properties in `extended`. They refer to streams by
// number, and those streams may be described later in the header, so asfParseHeader applies them
// after its loop.
void parseHeaderExtension(qv::ByteReader r, AsfHeader& h, std::vector<qv::ByteReader>& extended) {
  AsfGuid reserved{};
  uint16_t reserved2 = 0;
  uint32_t dataSize = 0;
  if (!readGuid(r, reserved) || !r.readU16(reserved2) || !r.readU32(dataSize)) return;
  qv::ByteReader data;
  // A declared size larger than what is left is cut down to it rather than refused, so the nested
  // objects that fit can still be used.
  if (!r.readSub(std::min<size_t>(dataSize, r.remaining()), data)) return;
  (void)h;
  while (data.remaining() >= kAsfObjectHeaderSize) {
    AsfGuid id{};
    uint64_t size = 0;
    readGuid(data, id);
    data.readU64(size);
    // Testing the lower bound first keeps the subtraction from wrapping. It also means that each
    // turn moves forward by at least an object header, so the loop ends. A bad size stops the
    // search quietly and keeps what was already gathered.
    if (size < kAsfObjectHeaderSize || size - kAsfObjectHeaderSize > data.remaining()) return;
    qv::ByteReader body;
    data.readSub(static_cast<size_t>(size - kAsfObjectHeaderSize), body);
    if (id == kExtendedStreamProperties) extended.push_back(body);
  }
}

void parseContentDescription(qv::ByteReader r, AsfHeader& h) {
  // Five lengths come before all the texts. The title is the first text, so it starts right after
  // them and the other four lengths are needed only to get past this table.
  uint16_t lengths[5] = {};
  for (uint16_t& l : lengths)
    if (!r.readU16(l)) return;
  const uint8_t* title = r.pointerAt(r.tell(), lengths[0]);
  if (title != nullptr) h.title = utf16ToUtf8(title, lengths[0]);
}

// Reads a field whose width is given by a two-bit type: 0 is absent and yields 0, 1 is one byte, 2
// is two bytes, 3 is four bytes. A failed read is not reported here, so callers test r.failed()
// after a run of these.
uint32_t readVariable(qv::ByteReader& r, uint32_t type) {
  switch (type & 3) {
    case 1: {
      uint8_t v = 0;
      r.readU8(v);
      return v;
    }
    case 2: {
      uint16_t v = 0;
      r.readU16(v);
      return v;
    }
    case 3: {
      uint32_t v = 0;
      r.readU32(v);
      return v;
    }
    default: return 0;
  }
}

}  // namespace

// The stored play duration includes the preroll, so that is taken off: 630,000,000 units with a
// 3000 ms preroll leave 600,000,000, or 60 seconds. Zero means that the length is not known or
// that nothing lies beyond the preroll.
int64_t AsfHeader::duration() const {
  if (!hasFileProperties || broadcast()) return 0;
  // Cannot overflow for a parsed header, since asfParseHeader refuses a preroll above UINT32_MAX.
  const uint64_t preroll = prerollMs * static_cast<uint64_t>(kMovieUnitsPerMs);
  if (playDuration <= preroll) return 0;
  // The cap at half the signed range leaves room to add another time to the result.
  return static_cast<int64_t>(std::min<uint64_t>(playDuration - preroll, INT64_MAX / 2));
}

// The pointer leads into `streams` and is no longer valid once that vector grows. It is null when
// no stream has the number.
const AsfStreamInfo* AsfHeader::stream(uint16_t number) const {
  for (const AsfStreamInfo& s : streams)
    if (s.number == number) return &s;
  return nullptr;
}

const AsfStreamInfo* AsfHeader::firstOfKind(AsfStreamKind kind) const {
  for (const AsfStreamInfo& s : streams)
    if (s.kind == kind) return &s;
  return nullptr;
}

// Needs only the GUID and the size at the start of the data, so a caller can learn from a short
// prefix how many bytes to load for asfParseHeader. A fileSize of 0 means unknown and skips the
// check against it. headerSize is written only on success.
bool asfHeaderObjectSize(const uint8_t* data, size_t size, uint64_t fileSize, uint64_t& headerSize, std::string& why) {
  qv::ByteReader r(data, size);
  AsfGuid id{};
  uint64_t objectSize = 0;
  if (!readGuid(r, id) || !r.readU64(objectSize)) return fail(why, "the file is too short to be a movie");
  if (id != kHeaderObject) return fail(why, "not an ASF movie (no header object at the start)");
  if (objectSize < kAsfHeaderObjectFixed) return fail(why, "the header object is too small");
  if (objectSize > kAsfHeaderLimit) return fail(why, "the header object is larger than 16 MiB");
  if (fileSize != 0 && objectSize > fileSize) return fail(why, "the header object runs past the end of the file");
  headerSize = objectSize;
  return true;
}

// `out` is cleared first and filled as objects are met, so after a failure it may hold part of a
// header and should not be used.
bool asfParseHeader(const uint8_t* data, size_t size, AsfHeader& out, std::string& why) {
  out = AsfHeader{};
  uint64_t headerSize = 0;
  // No file size is given because the next line makes the stricter test, that the whole header
  // lies in this buffer.
  if (!asfHeaderObjectSize(data, size, 0, headerSize, why)) return false;
  if (headerSize > size) return fail(why, "the header object runs past the end of the file");
  qv::ByteReader r(data, static_cast<size_t>(headerSize));
  r.skip(kAsfObjectHeaderSize);
  uint32_t count = 0;
  uint8_t reserved1 = 0, reserved2 = 0;
  r.readU32(count);
  r.readU8(reserved1);
  r.readU8(reserved2);
  out.headerSize = headerSize;
  std::vector<qv::ByteReader> extended;
  // The count is only a hint: the objects run to the end of the header.
  while (r.remaining() >= kAsfObjectHeaderSize) {
    AsfGuid id{};
    uint64_t objectSize = 0;
    readGuid(r, id);
    r.readU64(objectSize);
    // Unlike in the header extension, a size that does not fit here fails the whole parse, as the
    // start of the next object would be unknown.
    if (objectSize < kAsfObjectHeaderSize || objectSize - kAsfObjectHeaderSize > r.remaining())
      return fail(why, "a header object has a size of " + std::to_string(objectSize) + " that does not fit the header");
    qv::ByteReader body;
    r.readSub(static_cast<size_t>(objectSize - kAsfObjectHeaderSize), body);
    if (id == kFileProperties) {
      AsfGuid fileId{};
      uint64_t created = 0;
      if (!readGuid(body, fileId) || !body.readU64(out.fileSize) || !body.readU64(created) ||
          !body.readU64(out.packetCount) || !body.readU64(out.playDuration) || !body.readU64(out.sendDuration) ||
          !body.readU64(out.prerollMs) || !body.readU32(out.flags))
        return fail(why, "the file properties object is cut short");
      uint32_t minPacket = 0, maxPacket = 0;
      if (!body.readU32(minPacket) || !body.readU32(maxPacket) || !body.readU32(out.maxBitrate))
        return fail(why, "the file properties object is cut short");
      // One fixed size is what lets packet i be found at firstPacket + i * packetSize without
      // reading those before it.
      if (minPacket != maxPacket) return fail(why, "data packets of varying size are not supported");
      // The lower limit also keeps packetSize from being zero, and asfInspect divides by it.
      if (minPacket < 16 || minPacket > kAsfPacketSizeLimit)
        return fail(why, "a data packet size of " + std::to_string(minPacket) + " bytes is not supported");
      // Header times become signed counts of 100-ns units. Objects carry 32-bit millisecond times,
      // so a preroll past those could precede nothing.
      if (out.prerollMs > UINT32_MAX)
        return fail(why, "a preroll of " + std::to_string(out.prerollMs) + " ms cannot be represented");
      if (out.playDuration > static_cast<uint64_t>(INT64_MAX) || out.sendDuration > static_cast<uint64_t>(INT64_MAX))
        return fail(why, "a play duration of " + std::to_string(out.playDuration) + " or a send duration of " +
                             std::to_string(out.sendDuration) + " cannot be represented");
      out.packetSize = minPacket;
      out.hasFileProperties = true;
    } else if (id == kStreamProperties) {
      if (!parseStreamProperties(body, out, why)) return false;
    } else if (id == kHeaderExtension) {
      parseHeaderExtension(body, out, extended);
    } else if (id == kContentDescription) {
      parseContentDescription(body, out);
    }
  }
  if (!out.hasFileProperties) return fail(why, "the header has no file properties");
  if (out.streams.empty()) return fail(why, "the header describes no stream");
  // Must follow the loop, when all streams are known.
  for (const qv::ByteReader& e : extended) parseExtendedStreamProperties(e, out);
  return true;
}

// `data` points at the start of the data object and `offset` is its place in the file, so
// firstPacket is a file position and not an index into `data`. The object's size and packet count
// are passed on unchecked; asfInspect compares them with the bytes that exist.
bool asfParseDataObject(const uint8_t* data, size_t size, uint64_t offset, AsfDataObject& out, std::string& why) {
  out = AsfDataObject{};
  qv::ByteReader r(data, size);
  AsfGuid id{}, fileId{};
  uint16_t reserved = 0;
  if (!readGuid(r, id) || !r.readU64(out.size) || !readGuid(r, fileId) || !r.readU64(out.packetCount) ||
      !r.readU16(reserved))
    return fail(why, "the data object is cut short");
  if (id != kDataObject) return fail(why, "no data object follows the header");
  out.offset = offset;
  out.firstPacket = offset + kAsfDataObjectFixed;
  return true;
}

// `data` must hold packetSize bytes and outlive the payloads, which point into it. On failure
// out.payloads may still hold the payloads found before the fault, so the caller should skip the
// packet as a whole.
bool asfParsePacket(const uint8_t* data, uint32_t packetSize, AsfPacket& out, std::string& why) {
  out.payloads.clear();
  qv::ByteReader r(data, packetSize);
  uint8_t first = 0;
  // Looks at the byte without moving on, because when its top bit is clear this same byte is the
  // length flags read below.
  if (!r.u8At(0, first)) return fail(why, "an empty data packet");
  if ((first & 0x80) != 0) {
    // Error correction data: its length is in the low four bits (the only length type in use).
    if (((first >> 5) & 3) != 0) return fail(why, "a data packet has an unknown error correction length type");
    // The 1 is for the flag byte itself: 0x82 skips three bytes.
    if (!r.skip(1 + (first & 0x0F))) return fail(why, "a data packet is cut short");
  }
  uint8_t lengthFlags = 0, propertyFlags = 0;
  if (!r.readU8(lengthFlags) || !r.readU8(propertyFlags)) return fail(why, "a data packet is cut short");
  // Length flags of 0x11 mean several payloads and a 16-bit padding length, with no sequence or
  // packet length. Property flags of 0x5D mean one byte of replicated length, a 32-bit offset and
  // an 8-bit object number.
  const bool multiple = (lengthFlags & 1) != 0;
  const uint32_t sequenceType = lengthFlags >> 1 & 3;
  const uint32_t paddingType = lengthFlags >> 3 & 3;
  const uint32_t packetLengthType = lengthFlags >> 5 & 3;
  const uint32_t replicatedType = propertyFlags & 3;
  const uint32_t offsetType = propertyFlags >> 2 & 3;
  const uint32_t objectType = propertyFlags >> 4 & 3;
  uint32_t packetLength = readVariable(r, packetLengthType);
  // The sequence is not used but has to be read, since the padding length comes after it.
  readVariable(r, sequenceType);
  const uint32_t padding = readVariable(r, paddingType);
  uint32_t sendTime = 0;
  uint16_t duration = 0;
  r.readU32(sendTime);
  r.readU16(duration);
  if (r.failed()) return fail(why, "a data packet's header is cut short");
  // A length that is absent or larger than the packet counts as the full packet size, so `end`
  // below can never lie past the buffer.
  if (packetLength == 0 || packetLength > packetSize) packetLength = packetSize;
  if (padding > packetLength || packetLength - padding < r.tell())
    return fail(why, "a data packet's padding is larger than the packet");
  // Payloads must stop here: a packet of 8000 bytes with 100 of padding ends at 7900.
  const size_t end = packetLength - padding;
  out.sendTimeMs = sendTime;
  out.durationMs = duration;

  uint32_t payloadCount = 1;
  uint32_t payloadLengthType = 0;
  if (multiple) {
    uint8_t payloadFlags = 0;
    if (!r.readU8(payloadFlags)) return fail(why, "a data packet is cut short");
    // The low six bits count the payloads and the top two give the width of their lengths: 0x82 is
    // two payloads with 16-bit lengths.
    payloadCount = payloadFlags & 0x3F;
    payloadLengthType = payloadFlags >> 6 & 3;
    // With type 0 the lengths would read as zero, and there would be no telling where one payload
    // stops and the next starts.
    if (payloadLengthType == 0) return fail(why, "a data packet of several payloads gives no payload lengths");
  }
  for (uint32_t i = 0; i < payloadCount; ++i) {
    uint8_t streamByte = 0;
    if (!r.readU8(streamByte)) return fail(why, "a payload header is cut short");
    AsfPayload p;
    p.stream = streamByte & 0x7F;
    p.keyFrame = (streamByte & 0x80) != 0;
    p.objectNumber = readVariable(r, objectType);
    p.offset = readVariable(r, offsetType);
    const uint32_t replicated = readVariable(r, replicatedType);
    if (r.failed() || r.tell() > end) return fail(why, "a payload header is cut short");
    if (replicated == 1) {
      // Compressed payload: whole small objects, each preceded by its length; the offset field is the
      // presentation time and one byte gives the time between them.
      uint8_t delta = 0;
      if (!r.readU8(delta)) return fail(why, "a compressed payload is cut short");
      // For a single payload the length is the rest of the packet. If the delta byte lay past
      // `end`, this subtraction wraps, and the test of r.tell() against end on the next line
      // rejects the packet before `total` is used.
      uint32_t total = multiple ? readVariable(r, payloadLengthType) : static_cast<uint32_t>(end - r.tell());
      if (r.failed() || r.tell() > end || total > end - r.tell())
        return fail(why, "a compressed payload runs past its packet");
      qv::ByteReader sub;
      r.readSub(total, sub);
      uint32_t n = 0;
      while (!sub.atEnd()) {
        uint8_t length = 0;
        sub.readU8(length);
        const uint8_t* bytes = sub.pointerAt(sub.tell(), length);
        if (bytes == nullptr) return fail(why, "a compressed payload's part runs past its payload");
        sub.skip(length);
        // Number and time are counted up from the payload's own: object 5 at 1000 ms with a delta
        // of 40 gives objects 5, 6 and 7 at 1000, 1040 and 1080 ms.
        AsfPayload whole = p;
        whole.objectNumber = p.objectNumber + n;
        whole.offset = 0;
        whole.objectSize = length;
        whole.presentationMs = p.offset + n * delta;
        whole.hasTime = true;
        whole.data = bytes;
        whole.length = length;
        // An empty part is not passed on, but it still takes up a number and a time step through
        // n.
        if (length > 0) out.payloads.push_back(whole);
        ++n;
      }
      continue;
    }
    // Eight or more bytes begin with the object's size and its time, and the rest is skipped. With
    // fewer there is no time, and the size is settled below from the payload's length.
    if (replicated >= 8) {
      r.readU32(p.objectSize);
      r.readU32(p.presentationMs);
      p.hasTime = true;
      if (!r.skip(replicated - 8)) return fail(why, "a payload's replicated data runs past its packet");
    } else if (!r.skip(replicated)) {
      return fail(why, "a payload's replicated data runs past its packet");
    }
    // std::min keeps the difference from wrapping when replicated data ran past `end`; the next
    // line then reports it.
    uint32_t length = multiple ? readVariable(r, payloadLengthType) : static_cast<uint32_t>(end - std::min(end, r.tell()));
    if (r.failed() || r.tell() > end || length > end - r.tell()) return fail(why, "a payload runs past its packet");
    if (p.objectSize == 0) p.objectSize = length;  // no replicated data: the payload is the object
    p.data = data + r.tell();
    p.length = length;
    r.skip(length);
    out.payloads.push_back(p);
  }
  return true;
}

// Returns what the sink returns when an object is completed and true otherwise, so false comes
// from the sink alone. Losses are not errors: they raise dropped_ and set lossBefore, which marks
// the next object delivered on that stream.
bool AsfObjectAssembler::push(const AsfPayload& p, const Sink& sink) {
  if (p.stream >= 128 || p.length == 0) return true;
  Partial& s = streams_[p.stream];
  // The object size is bounded both by a fixed limit and by the size of the packet data, so
  // setDataSize should be called before the first push. The offset is tested before it is
  // subtracted, so the last comparison cannot wrap.
  if (p.objectSize > kAsfObjectLimit || p.objectSize > dataSize_ || p.offset > p.objectSize ||
      p.length > p.objectSize - p.offset) {
    // Two losses can be counted here: the object being built, and the one this payload belongs to.
    if (s.active) ++dropped_;
    s.active = false;
    s.lossBefore = true;
    ++dropped_;
    return true;
  }
  if (p.offset == 0 && p.length == p.objectSize) {
    // A whole object in one payload needs no copy.
    if (s.active) {
      ++dropped_;
      s.lossBefore = true;
    }
    s.active = false;
    AsfObject o;
    o.stream = p.stream;
    o.keyFrame = p.keyFrame;
    o.dataLoss = s.lossBefore;
    o.presentationMs = p.presentationMs;
    // Points into the packet buffer, so a sink that keeps the data must copy it before that buffer
    // is reused.
    o.data = p.data;
    o.length = p.length;
    s.lossBefore = false;
    return sink(o);
  }
  if (p.offset == 0) {
    if (s.active) {
      ++dropped_;
      s.lossBefore = true;
    }
    s.active = true;
    s.number = p.objectNumber;
    s.size = p.objectSize;
    s.filled = 0;
    s.keyFrame = p.keyFrame;
    s.presentationMs = p.presentationMs;
    // The buffer only grows and is used again for later objects. The object's length is therefore
    // s.size and not the size of the buffer.
    if (s.bytes.size() < p.objectSize) s.bytes.resize(p.objectSize);
  } else if (!s.active || s.number != p.objectNumber || s.size != p.objectSize || s.filled != p.offset) {
    // Not the continuation of the object being built: both are lost.
    if (s.active) ++dropped_;
    // A continuation that arrives with no object in progress sets the loss mark but does not raise
    // dropped_, so starting in the middle of an object is not counted as a drop.
    s.active = false;
    s.lossBefore = true;
    return true;
  }
  // Fits because s.filled equals the payload's offset here and its length was checked against the
  // rest of the object. An object of 3000 bytes may come as 1400, 1400 and 200, at offsets 0, 1400
  // and 2800.
  std::memcpy(s.bytes.data() + s.filled, p.data, p.length);
  s.filled += p.length;
  if (s.filled < s.size) return true;
  s.active = false;
  AsfObject o;
  o.stream = p.stream;
  o.keyFrame = s.keyFrame;
  o.dataLoss = s.lossBefore;
  o.presentationMs = s.presentationMs;
  // The bytes belong to the assembler and are overwritten by the stream's next fragmented object.
  o.data = s.bytes.data();
  o.length = s.size;
  s.lossBefore = false;
  return sink(o);
}

// Forgets unfinished objects without counting them and clears the loss marks, so the next object
// is not reported as following a loss. The drop count and the buffers remain.
void AsfObjectAssembler::reset() {
  for (Partial& s : streams_) {
    s.active = false;
    s.lossBefore = false;
  }
}

bool asfIsSimpleIndex(const uint8_t* data, size_t size) {
  return size >= 16 && std::memcmp(data, kSimpleIndexObject.data(), 16) == 0;
}

bool asfParseSimpleIndex(const uint8_t* data, size_t size, AsfSimpleIndex& out, std::string& why) {
  out = AsfSimpleIndex{};
  qv::ByteReader r(data, size);
  AsfGuid id{}, fileId{};
  uint64_t objectSize = 0, interval = 0;
  uint32_t maxPackets = 0, count = 0;
  if (!readGuid(r, id) || !r.readU64(objectSize) || !readGuid(r, fileId) || !r.readU64(interval) ||
      !r.readU32(maxPackets) || !r.readU32(count))
    return fail(why, "the simple index is cut short");
  if (id != kSimpleIndexObject) return fail(why, "not a simple index");
  // An upper limit of one hour, which also makes the cast to int64_t below lossless.
  if (interval == 0 || interval > static_cast<uint64_t>(kMovieUnitsPerSecond) * 3600)
    return fail(why, "the simple index has an interval of " + std::to_string(interval));
  // An entry takes six bytes, four for the packet number and two for the packet count, so 100
  // entries need 600. The product is worked out in 64 bits, and the test comes before the resize
  // so that a false count cannot demand memory the data does not justify.
  if (objectSize > size || static_cast<uint64_t>(count) * 6 > r.remaining())
    return fail(why, "the simple index holds more entries than its bytes");
  out.interval = static_cast<int64_t>(interval);
  out.packets.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t packetCount = 0;
    r.readU32(out.packets[i]);
    // Not kept, but read to reach the next entry.
    r.readU16(packetCount);
  }
  return true;
}

double AsfFileInfo::frameRate() const {
  const AsfStreamInfo* video = header.firstOfKind(AsfStreamKind::Video);
  if (video == nullptr) return 0;
  // The declared frame time is preferred: 400000 units give 25 frames per second. Counting objects
  // is the fallback, and it needs asfInspect to have filled the stats.
  if (video->avgTimePerFrame > 0) return static_cast<double>(kMovieUnitsPerSecond) / video->avgTimePerFrame;
  for (const auto& [number, s] : stats) {
    if (number != video->number || s.objects < 2 || s.last <= s.first) continue;
    // Objects mark the ends of the gaps between them, hence one less: 251 objects spread over 10
    // seconds give 25.
    return (s.objects - 1) * static_cast<double>(kMovieUnitsPerSecond) / static_cast<double>(s.last - s.first);
  }
  return 0;
}

// Reads through the entire file in memory. `why` may be set even when the result is true: it then
// describes missing packets or the first bad one, so the return value alone tells success from
// failure.
bool asfInspect(const uint8_t* data, size_t size, AsfFileInfo& out, std::string& why) {
  out = AsfFileInfo{};
  uint64_t headerSize = 0;
  if (!asfHeaderObjectSize(data, size, size, headerSize, why)) return false;
  if (!asfParseHeader(data, static_cast<size_t>(headerSize), out.header, why)) return false;
  // Without this test, size - firstPacket below could wrap for a file that ends inside the data
  // object's header.
  if (!qv::rangeInside(headerSize, kAsfDataObjectFixed, size)) return fail(why, "no data object follows the header");
  if (!asfParseDataObject(data + headerSize, size - static_cast<size_t>(headerSize), headerSize, out.data, why))
    return false;
  for (const AsfStreamInfo& s : out.header.streams) out.stats.push_back({s.number, AsfStreamStats{}});
  const uint32_t packetSize = out.header.packetSize;
  // The division drops an incomplete packet at the end of the file.
  uint64_t available = (size - out.data.firstPacket) / packetSize;
  // A stored count of 0 is taken as not known, and all whole packets up to the end of the file are
  // tried. With 1000 stored and 950 present, 950 are read and 50 are reported missing.
  uint64_t packets = out.data.packetCount != 0 ? std::min(out.data.packetCount, available) : available;
  if (out.data.packetCount > available) {
    out.missingPackets = out.data.packetCount - available;
    why = "the file ends after " + std::to_string(available) + " of its " + std::to_string(out.data.packetCount) +
          " packets";
  }
  const int64_t preroll = static_cast<int64_t>(out.header.prerollMs) * kMovieUnitsPerMs;
  AsfObjectAssembler assembler;
  assembler.setDataSize(packets * packetSize);
  AsfPacket packet;
  std::string packetWhy;
  for (uint64_t i = 0; i < packets; ++i) {
    const uint8_t* p = data + out.data.firstPacket + i * packetSize;
    ++out.packetsRead;
    if (!asfParsePacket(p, packetSize, packet, packetWhy)) {
      // The note about missing packets takes precedence over this one, and later bad packets are
      // only counted.
      if (out.badPackets++ == 0 && out.missingPackets == 0) why = "packet " + std::to_string(i) + ": " + packetWhy;
      // Fragments from the bad packet are lost, so objects under construction could not be
      // completed.
      assembler.reset();
      continue;
    }
    for (const AsfPayload& payload : packet.payloads) {
      assembler.push(payload, [&](const AsfObject& o) {
        for (auto& [number, s] : out.stats) {
          if (number != o.stream) continue;
          // The preroll is removed, as in AsfHeader::duration. The result can be negative for an
          // object timed before the preroll ends, which is why the arithmetic is signed.
          const int64_t t = static_cast<int64_t>(o.presentationMs) * kMovieUnitsPerMs - preroll;
          // Takes the first object's time outright, so that the initial value does not win the
          // minimum below.
          if (s.objects == 0) s.first = t;
          s.first = std::min(s.first, t);
          s.last = std::max(s.last, t);
          ++s.objects;
          s.keyFrames += o.keyFrame ? 1 : 0;
          s.bytes += o.length;
          s.largest = std::max(s.largest, o.length);
        }
        return true;
      });
    }
  }
  out.droppedObjects = assembler.dropped();
  // The index is looked for right behind the data object. Comparing the size with the bytes left,
  // instead of adding it to the offset first, avoids overflow with a huge stored size.
  if (out.data.size >= kAsfDataObjectFixed && out.data.size < size - out.data.offset) {
    const uint64_t after = out.data.offset + out.data.size;
    if (asfIsSimpleIndex(data + after, size - after)) {
      AsfSimpleIndex index;
      std::string indexWhy;
      // The entries are parsed only to see whether they are valid. A damaged index leaves hasIndex
      // false and does not fail the inspection.
      out.hasIndex = asfParseSimpleIndex(data + after, size - after, index, indexWhy);
    }
  }
  return true;
}

const char* asfStreamKindName(AsfStreamKind kind) {
  switch (kind) {
    case AsfStreamKind::Video: return "video";
    case AsfStreamKind::Audio: return "audio";
    case AsfStreamKind::Other: return "other";
  }
  // Reached only for a value outside the enumeration.
  return "other";
}

std::string asfCodecName(const AsfStreamInfo& s) {
  if (s.kind == AsfStreamKind::Video) {
    std::string code;
    for (int i = 0; i < 4; ++i) {
      const char c = static_cast<char>(s.type.fourcc >> (8 * i));
      // Anything but printable ASCII becomes '?', including bytes from 0x80 up, which fail one of
      // the two tests whether char is signed or not.
      code += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return code;
  }
  if (s.kind == AsfStreamKind::Audio) {
    if (s.type.sub != SubType::Other) return subTypeName(s.type.sub);
    // The longest text, such as "format 0x0055", is 13 characters and a terminator, so 16 bytes
    // suffice.
    char text[16];
    std::snprintf(text, sizeof text, "format 0x%04X", s.type.audio.formatTag);
    return text;
  }
  return "-";
}

}  // namespace platform::movie
