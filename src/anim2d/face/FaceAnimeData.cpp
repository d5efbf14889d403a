/*
 * Turns the bytes of a face-animation file into owned tables. faceAnimeReadData picks the byte
 * order from the pattern count, builds one ByteReader in that order and reads the version, then
 * patterns, parts, texture names and overlays. Every table goes through readCount before its
 * vector is sized, so the record readers need no length checks of their own. A failure leaves
 * through refuse, which logs the reason and hands it to the caller.
 */
#include "anim2d/face/FaceAnimeData.h"

#include <cstdio>

#include "base/ByteReader.h"
#include "base/Log.h"

namespace {

// Reads one table's count and checks that its records fit in what is left.
bool readCount(qv::ByteReader& r, uint32_t recordBytes, int32_t& count, const char** why, const char* table) {
  // The reason outlives this call because the buffer is static, one per thread. The next count
  // refused on the same thread overwrites it, so a caller that keeps the text has to copy it.
  static thread_local char text[96];
  if (!r.readI32(count)) {
    std::snprintf(text, sizeof text, "the file ends before the %s count", table);
    *why = text;
    return false;
  }
  if (count < 0) {
    std::snprintf(text, sizeof text, "the %s count %d is negative", table, count);
    *why = text;
    return false;
  }
  // The product is taken in 64 bits: 50,000,000 patterns of 96 bytes are 4,800,000,000, which 32
  // bits would wrap to 505,032,704. The check also bounds the resize that follows by the size of
  // the file.
  if (static_cast<uint64_t>(count) * recordBytes > r.remaining()) {
    std::snprintf(text, sizeof text, "%d %s records do not fit in the file", count, table);
    *why = text;
    return false;
  }
  return true;
}

// Reads in file order: 8 + 4 + 5 + 5 integers and 2 floats make the 96 bytes that readCount
// allowed for.
void readPattern(qv::ByteReader& r, FaceAnimePattern& p) {
  for (int32_t& v : p.parts) r.readI32(v);
  for (int32_t& v : p.overlays) r.readI32(v);
  for (int32_t& v : p.mouthLow) r.readI32(v);
  for (int32_t& v : p.mouthHigh) r.readI32(v);
  r.readF32(p.blinkStepTime);
  r.readF32(p.blinkInterval);
}

void readPart(qv::ByteReader& r, FaceAnimePart& p, float scale) {
  r.readI32(p.textureIndex);
  r.readI32(p.kind);
  r.readU32(p.columns);
  r.readI32(p.rows);
  r.readI32(p.baseCell);
  r.readF32(p.centerX);
  r.readF32(p.centerY);
  r.readF32(p.width);
  r.readF32(p.height);
  // Only the rectangle is scaled; the offset factors and the angle keep the values in the file.
  p.centerX *= scale, p.centerY *= scale, p.width *= scale, p.height *= scale;
  r.readF32(p.factorNegX);
  r.readF32(p.factorPosX);
  r.readF32(p.factorNegY);
  r.readF32(p.factorPosY);
  r.readF32(p.angle);
  r.readU8(p.animated);
}

void readOverlay(qv::ByteReader& r, FaceAnimeOverlay& o, float scale) {
  r.readI32(o.textureIndex);
  r.readI32(o.slotIndex);
  r.readU32(o.columns);
  r.readI32(o.rows);
  r.readI32(o.firstCell);
  r.readI32(o.lastCell);
  r.readF32(o.frameTime);
  r.readU8(o.loop);
  r.readF32(o.x);
  r.readF32(o.y);
  r.readF32(o.width);
  r.readF32(o.height);
  o.x *= scale, o.y *= scale, o.width *= scale, o.height *= scale;
  r.readF32(o.angle);
  r.readF32(o.fadeInTime);
  // The file holds the Y flag before the X flag.
  r.readU8(o.followY);
  r.readU8(o.followX);
}

bool refuse(const char* why, const char** reason) {
  QV_LOG_WARN("face animation: %s; the file is refused", why);
  if (reason != nullptr) *reason = why;
  return false;
}

}  // namespace

bool faceAnimeIsBigEndian(const void* data, size_t size) {
  if (data == nullptr || size < 8) return false;
  // The count follows the four version bytes. Three patterns stored big-endian, 00 00 00 03, read
  // here as 0x03000000 = 50,331,648, far above the threshold of 1000.
  const auto count = static_cast<int32_t>(qv::loadU32(static_cast<const uint8_t*>(data) + 4, qv::Endian::Little));
  return count > kFaceAnimeSwapThreshold;
}

bool faceAnimeReadData(const void* data, size_t size, FaceAnimeTables* out, const char** reason) {
  // Without an output there is no log line and no reason. Later refusals leave the tables read so
  // far in the output, so its contents count only after a true result.
  if (out == nullptr) return false;
  *out = FaceAnimeTables{};
  if (data == nullptr || size < 8) return refuse("the file is shorter than its header", reason);
  const bool big = faceAnimeIsBigEndian(data, size);
  qv::ByteReader r(data, size, big ? qv::Endian::Big : qv::Endian::Little);
  uint32_t version = 0;
  r.readU32(version);
  if (version != kFaceAnimeVersionBits) return refuse("the version is not 1.3", reason);
  // The big-endian files keep their rectangles at twice the size.
  const float scale = big ? 0.5f : 1.0f;
  const char* why = nullptr;

  int32_t count = 0;
  if (!readCount(r, kFaceAnimePatternBytes, count, &why, "pattern")) return refuse(why, reason);
  out->patterns.resize(static_cast<size_t>(count));
  for (FaceAnimePattern& p : out->patterns) readPattern(r, p);

  if (!readCount(r, kFaceAnimePartBytes, count, &why, "part")) return refuse(why, reason);
  out->parts.resize(static_cast<size_t>(count));
  for (FaceAnimePart& p : out->parts) {
    readPart(r, p, scale);
    if (p.columns < 1 || p.rows < 1) return refuse("a part's cell grid has no column or no row", reason);
  }

  if (!readCount(r, kFaceAnimeNameBytes, count, &why, "texture name")) return refuse(why, reason);
  out->names.resize(static_cast<size_t>(count));
  for (FaceAnimeTextureName& n : out->names) {
    r.readBytes(n.text, kFaceAnimeNameBytes);
    // A name that fills all 32 bytes loses its last character to the terminator.
    n.text[kFaceAnimeNameBytes - 1] = '\0';
  }

  if (!readCount(r, kFaceAnimeOverlayBytes, count, &why, "overlay")) return refuse(why, reason);
  out->overlays.resize(static_cast<size_t>(count));
  for (FaceAnimeOverlay& o : out->overlays) {
    readOverlay(r, o, scale);
    if (o.columns < 1 || o.rows < 1) return refuse("an overlay's cell grid has no column or no row", reason);
  }
  // Every count was checked against the bytes left, so nothing above can have run short.
  if (r.failed()) return refuse("the file is cut short", reason);
  out->bigEndian = big;
  return true;
}
