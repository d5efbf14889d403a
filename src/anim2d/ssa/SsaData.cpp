/*
 * Builds an animation in memory from SSAD chunk data, and copies, searches and releases it.
 * ssaDataCreate checks the header, then walks tagged chunks through one bounded cursor; a PART
 * chunk opens the next part, and the chunks after it fill that part's fields, children or key
 * tracks. Afterwards it resolves inherited track settings and takes the loop range from the root's
 * user keys. A chunk reader that fails ends the walk but keeps what was read, unless the cursor
 * has overrun, which discards the animation. Parsed parts own separate allocations, cloned parts a
 * single block each, and release handles both.
 */
#include "anim2d/ssa/SsaData.h"

#include <cmath>
#include <cstring>
#include <new>

#include "anim2d/ssa/SsaSystem.h"
#include "base/ByteReader.h"
#include "base/Log.h"

namespace {

// The first character lands in the lowest byte, matching a little-endian word read by the cursor:
// "PART" becomes 0x54524150.
constexpr uint32_t fourCC(const char (&tag)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(tag[0])) | static_cast<uint32_t>(static_cast<uint8_t>(tag[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(tag[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(tag[3])) << 24;
}

// A tag's position is its track number, so this order must follow the kSsa track constants;
// trackOfTag returns the index and its result is compared with kSsaUdat.
constexpr const char* kTrackTags[kSsaTrackCount] = {"PRIO", "POSX", "POSY", "ANGL", "SCAX", "SCAY", "TRAN",
                                                    "HIDE", "FLPH", "FLPV", "UDAT", "PCOL", "PALT", "VERT",
                                                    "IMGX", "IMGY", "IMGW", "IMGH", "ORFX", "ORFY"};

enum class KeyLayout { Value, Flag, Color, Palette, Vertex, User };

// fileKeySize, readKey and ssaKeySize all switch on this result, so a new layout needs a case in
// each of them. A track without a case here is read as a plain value track.
KeyLayout layoutOf(int32_t track) {
  switch (track) {
    case kSsaHide:
    case kSsaFlph:
    case kSsaFlpv:
      return KeyLayout::Flag;
    case kSsaUdat:
      return KeyLayout::User;
    case kSsaPcol:
      return KeyLayout::Color;
    case kSsaPalt:
      return KeyLayout::Palette;
    case kSsaVert:
      return KeyLayout::Vertex;
    default:
      return KeyLayout::Value;
  }
}

// Bytes of one key in the file.
uint32_t fileKeySize(int32_t track) {
  // Each size must equal the words readKey takes for that layout, since readTrack checks the fit
  // with it before reading: a flag key is two words, 8 bytes, and a value key seven, 28 bytes.
  // User keys vary in length and go through readUserData, which does not use the 0.
  switch (layoutOf(track)) {
    case KeyLayout::Flag:
      return 8;
    case KeyLayout::Color:
      return 48;
    case KeyLayout::Palette:
      return 36;
    case KeyLayout::Vertex:
      return 56;
    case KeyLayout::User:
      return 0;
    case KeyLayout::Value:
      break;
  }
  return 28;
}

// The file cursor: two sticky flags, set when a read consumes the last byte (end) and when a read
// starts at or past the end (overrun). A 16- or 32-bit read reads 0 when, after it, a flag is set, so
// a value ending on the last byte of the data reads as 0; files are written with padding after the
// last chunk. Every access goes through the bounded reader.
class Cursor {
 public:
  Cursor(const uint8_t* data, uint32_t size) : reader_(data, size), size_(size) {}

  uint32_t pos() const { return pos_; }
  uint32_t size() const { return size_; }
  bool end() const { return end_; }
  bool overrun() const { return overrun_; }
  bool flagged() const { return end_ || overrun_; }
  uint32_t remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }
  void markOverrun() { overrun_ = true; }
  // Why the current chunk could not be read (the first reason given); always false.
  bool fail(const char* why) {
    if (why_ == nullptr) why_ = why;
    return false;
  }
  const char* why() const { return why_; }

  uint8_t byte() {
    uint8_t b = 0;
    if (pos_ >= size_ || !reader_.u8At(pos_, b)) {
      overrun_ = true;
      return 0;
    }
    if (++pos_ == size_) end_ = true;
    return b;
  }
  uint16_t u16() {
    const uint16_t lo = byte(), hi = byte();
    return flagged() ? 0 : static_cast<uint16_t>(lo | hi << 8);
  }
  uint32_t u32() {
    const uint32_t lo = u16(), hi = u16();
    return flagged() ? 0 : lo | hi << 16;
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }

  // Copies nothing once a flag is set; a string that does not fit sets the overrun flag instead.
  bool bytes(void* out, uint32_t count) {
    if (flagged()) return false;
    // No method moves pos_ past size_, so this subtraction cannot wrap.
    if (count > size_ - pos_) {
      overrun_ = true;
      return false;
    }
    if (count > 0) {
      const uint8_t* from = reader_.pointerAt(pos_, count);
      if (from == nullptr) return false;
      std::memcpy(out, from, count);
    }
    pos_ += count;
    if (pos_ == size_) end_ = true;
    return true;
  }
  void skip(uint32_t count) {
    if (count == 0) return;
    if (pos_ >= size_ || count > size_ - pos_) {
      overrun_ = true;
      return;
    }
    pos_ += count;
    if (pos_ == size_) end_ = true;
  }
  // A target inside the data clears both flags, which lets the user-data readers jump back and
  // start over. A target exactly at the end sets the end flag, and one beyond it sets overrun and
  // leaves the position where it was.
  void seek(uint64_t to) {
    if (to < size_) {
      pos_ = static_cast<uint32_t>(to);
      end_ = overrun_ = false;
    } else if (to == size_) {
      pos_ = size_;
      end_ = true;
    } else {
      overrun_ = true;
    }
  }

 private:
  qv::ByteReader reader_;
  uint32_t size_;
  uint32_t pos_ = 0;
  bool end_ = false;
  bool overrun_ = false;
  const char* why_ = nullptr;
};

int32_t clampI(int64_t v, int64_t lo, int64_t hi) { return static_cast<int32_t>(v < lo ? lo : v > hi ? hi : v); }

int32_t readInterpolation(Cursor& c) {
  const int32_t v = c.i32();
  return v >= kSsaHold && v <= kSsaBezier ? v : kSsaHold;
}

// Parse-time limits of a value track's keys, as products of the constant and the scale.
bool valueClamp(int32_t track, int32_t scale, int64_t* lo, int64_t* hi) {
  // Key values are integers in units of 1 / scale, so the limits grow with it: at scale 1000 a
  // PRIO key stays within -128000 to 127000 and a TRAN key within 0 to 1000. Tracks in the default
  // case are not limited.
  const double s = scale;
  double l, h;
  switch (track) {
    case kSsaPrio:
      l = -128.0 * s, h = 127.0 * s;
      break;
    case kSsaPosX:
    case kSsaPosY:
    case kSsaAngl:
      l = -9999.99 * s, h = 9999.99 * s;
      break;
    case kSsaScaX:
    case kSsaScaY:
      l = -99.99 * s, h = 99.99 * s;
      break;
    case kSsaTran:
      l = 0.0, h = s;
      break;
    default:
      return false;
  }
  *lo = static_cast<int64_t>(std::trunc(l));
  *hi = static_cast<int64_t>(std::trunc(h));
  return true;
}

void readKey(Cursor& c, int32_t track, int32_t scale, void* out) {
  switch (layoutOf(track)) {
    case KeyLayout::Flag: {
      auto* k = static_cast<SsaFlagKey*>(out);
      k->frame = c.i32();
      k->value = c.i32();
      return;
    }
    case KeyLayout::Color: {
      auto* k = static_cast<SsaColorKey*>(out);
      k->frame = c.i32();
      k->kind = c.i32();
      k->operation = c.i32();
      k->interpolation = readInterpolation(c);
      for (int32_t& p : k->p) p = c.i32();
      for (uint32_t& color : k->colors) color = c.u32();
      return;
    }
    case KeyLayout::Palette: {
      auto* k = static_cast<SsaPaletteKey*>(out);
      k->frame = c.i32();
      k->a = c.i32();
      k->interpolation = readInterpolation(c);
      for (int32_t& p : k->p) p = c.i32();
      k->b = c.i32();
      k->c = c.i32();
      return;
    }
    case KeyLayout::Vertex: {
      auto* k = static_cast<SsaVertexKey*>(out);
      k->frame = c.i32();
      for (int32_t& o : k->offsets) o = c.i32();
      k->interpolation = readInterpolation(c);
      for (int32_t& p : k->p) p = c.i32();
      return;
    }
    case KeyLayout::User:
      return;
    case KeyLayout::Value:
      break;
  }
  auto* k = static_cast<SsaValueKey*>(out);
  k->frame = c.i32();
  k->value = c.i32();
  k->interpolation = readInterpolation(c);
  for (int32_t& p : k->p) p = c.i32();
  int64_t lo, hi;
  // The limits are 64-bit because a large scale could push them beyond 32 bits. The result still
  // fits, as the range includes 0 and the key value itself is 32-bit.
  if (valueClamp(track, scale, &lo, &hi)) k->value = clampI(k->value, lo, hi);
}

void freeTrackKeys(SsaTrack& track) {
  ssaFreeAndClear(&track.keys);
  track.count = 0;
}

// A track chunk: inherit flag and rate (outside the counted size), key count, keys.
bool readTrack(Cursor& c, SsaPart& part, int32_t track, uint32_t size, int32_t scale) {
  const int32_t inherit = c.i32();
  const int32_t rate = c.i32();
  if (size < 4) return c.fail("its size holds no key count");
  int32_t n = c.i32();
  // Counts are clamped rather than refused; keys above the limit stay unread, and the caller skips
  // them with the rest of the body. The size counts this word too, so three value keys need 4 + 3
  // x 28 = 88 bytes.
  if (n < 0) n = 0;
  if (n > kSsaKeyCountMax) n = kSsaKeyCountMax;
  const uint64_t keyBytes = static_cast<uint64_t>(n) * fileKeySize(track);
  if (4 + keyBytes > size) return c.fail("its keys do not fit its size");
  // Keys the data cannot hold would read as zeros and then overrun: the same verdict without the
  // allocation.
  if (keyBytes > c.remaining()) {
    // Marking overrun is stronger than fail: ssaDataCreate refuses an animation whose cursor has
    // overrun, while a plain fail only stops the walk and keeps the parts read so far.
    c.markOverrun();
    return false;
  }
  // One zeroed key more than the count is allocated, so even an empty track gets memory here.
  // ssaDataClone copies just the counted keys, without the spare.
  const size_t memBytes = static_cast<size_t>(n + 1) * ssaKeySize(track);
  void* keys = ssaAllocKeys(memBytes);
  if (keys == nullptr) {
    QV_LOG_WARN("ssa: no memory for %d keys of %s", n, kTrackTags[track]);
    return c.fail("no memory for its keys");
  }
  std::memset(keys, 0, memBytes);
  for (int32_t i = 0; i < n; ++i) readKey(c, track, scale, static_cast<uint8_t*>(keys) + i * ssaKeySize(track));
  SsaTrack& t = part.tracks[track];
  // A repeated chunk for the same track replaces the earlier keys, which would otherwise be lost
  // without being freed.
  freeTrackKeys(t);
  t.count = n;
  t.inherit = inherit;
  t.rate = rate;
  t.keys = keys;
  // The keys are attached before this last check, so a track cut off by the end of the data still
  // belongs to the part and is freed with it.
  return !c.flagged() || c.fail("the data ends inside it");
}

constexpr uint32_t kTagUkey = fourCC("UKEY");
constexpr uint32_t kTagKeyt = fourCC("KEYT");
constexpr uint32_t kTagKeyn = fourCC("KEYN");
constexpr uint32_t kTagKeyr = fourCC("KEYR");
constexpr uint32_t kTagKeyp = fourCC("KEYP");
constexpr uint32_t kTagKeys = fourCC("KEYS");

// One "UKEY" sub-chunk's inner chunks into a key; false when an inner chunk runs past the sub-chunk.
bool readUserKey(Cursor& c, uint64_t start, uint32_t size, SsaUserKey& key) {
  uint64_t off = 0;
  // Each accepted length fits in what remains, so size - off cannot wrap. Seeking from off for
  // every entry skips what the one before left unread, and an entry with another tag or too short
  // a length is passed over.
  while (size - off >= 8) {
    c.seek(start + off);
    const uint32_t tag = c.u32();
    const uint32_t length = c.u32();
    if (length > size - off - 8) return false;
    if (tag == kTagKeyt && length >= 4) {
      key.frame = c.i32();
    } else if (tag == kTagKeyn && length >= 4) {
      key.number = c.i32();
    } else if (tag == kTagKeyr && length >= 16) {
      for (int32_t& v : key.rect) v = c.i32();
    } else if (tag == kTagKeyp && length >= 8) {
      for (int32_t& v : key.point) v = c.i32();
    } else if (tag == kTagKeys && length > 0) {
      // Longer text is cut and its last byte forced to NUL; shorter text is terminated because
      // readUserData zeroes the keys before they are filled.
      const uint32_t n = length < static_cast<uint32_t>(kSsaUserTextSize) ? length : kSsaUserTextSize;
      c.bytes(key.text, n);
      key.text[kSsaUserTextSize - 1] = '\0';
    }
    off += 8 + static_cast<uint64_t>(length);
  }
  return true;
}

// The user-data chunk: a counted body of sub-chunks, each "UKEY" one user key.
bool readUserData(Cursor& c, SsaPart& part, uint32_t size) {
  const int32_t inherit = c.i32();
  const int32_t rate = c.i32();
  SsaTrack& t = part.tracks[kSsaUdat];
  // The counted bytes begin here, after inherit and rate. They are walked twice: first to count
  // the UKEY entries and check that each entry fits, then, with the array allocated, to fill one
  // key per UKEY. Other tags are stepped over both times.
  const uint64_t body = c.pos();
  if (size == 0) {
    freeTrackKeys(t);
    t.inherit = inherit;
    t.rate = rate;
    return !c.flagged() || c.fail("the data ends inside it");
  }
  if (size < 8) return c.fail("a user-data body of 1 to 7 bytes");
  if (size > c.remaining()) {
    c.markOverrun();
    return false;
  }
  uint32_t count = 0;
  for (uint64_t off = 0; size - off >= 8;) {
    c.seek(body + off);
    const uint32_t tag = c.u32();
    const uint32_t length = c.u32();
    if (length > size - off - 8) return c.fail("a user-data entry runs past the chunk");
    if (tag == kTagUkey) ++count;
    off += 8 + static_cast<uint64_t>(length);
  }
  SsaUserKey* keys = nullptr;
  if (count > 0) {
    const size_t bytes = static_cast<size_t>(count + 1) * sizeof(SsaUserKey);
    keys = static_cast<SsaUserKey*>(ssaAllocKeys(bytes));
    if (keys == nullptr) {
      QV_LOG_WARN("ssa: no memory for %u user keys", count);
      return c.fail("no memory for its user keys");
    }
    std::memset(static_cast<void*>(keys), 0, bytes);
  }
  bool ok = true;
  uint32_t n = 0;
  for (uint64_t off = 0; ok && size - off >= 8;) {
    c.seek(body + off);
    const uint32_t tag = c.u32();
    const uint32_t length = c.u32();
    if (tag == kTagUkey && n < count && !readUserKey(c, body + off + 8, length, keys[n++]))
      ok = c.fail("an inner chunk runs past its user key");
    off += 8 + static_cast<uint64_t>(length);
  }
  // Puts the cursor right behind the body whatever the inner reads left, so the caller has nothing
  // to skip. If that is the end of the data, the end flag is set and the return reports a failure;
  // the keys are kept even then, and entries not reached stay zero.
  c.seek(body + size);
  freeTrackKeys(t);
  t.count = static_cast<int32_t>(count);
  t.inherit = inherit;
  t.rate = rate;
  t.keys = keys;
  return ok && (!c.flagged() || c.fail("the data ends inside it"));
}

constexpr uint32_t kTagPart = fourCC("PART");
constexpr uint32_t kTagName = fourCC("NAME");
constexpr uint32_t kTagMyid = fourCC("MYID");
constexpr uint32_t kTagPaid = fourCC("PAID");
constexpr uint32_t kTagChid = fourCC("CHID");
constexpr uint32_t kTagPcid = fourCC("PCID");
constexpr uint32_t kTagSucd = fourCC("SUCD");
constexpr uint32_t kTagTbdt = fourCC("TBDT");
constexpr uint32_t kTagArea = fourCC("AREA");
constexpr uint32_t kTagOrgx = fourCC("ORGX");
constexpr uint32_t kTagOrgy = fourCC("ORGY");

int32_t trackOfTag(uint32_t tag) {
  // Packs each tag in the same byte order as fourCC, so the result compares directly with a word
  // from the cursor; -1 sends the chunk to readChunk.
  for (int32_t t = 0; t < kSsaTrackCount; ++t) {
    const char* s = kTrackTags[t];
    const uint32_t v = static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
                       static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
                       static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 |
                       static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
    if (v == tag) return t;
  }
  return -1;
}

bool readChildren(Cursor& c, SsaPart& part, uint32_t size) {
  const int32_t n = c.i32();
  // Unlike key counts, a child count out of range is refused, not clamped. The part keeps its
  // earlier list until the new one has been allocated and filled, so the failures before that
  // point change nothing in it.
  if (n < 0 || n > kSsaChildCountMax) return c.fail("its child count is outside 0..999");
  const uint64_t bytes = 4ull * static_cast<uint32_t>(n);
  if (4 + bytes > size) return c.fail("its child ids do not fit its size");
  if (bytes > c.remaining()) {
    c.markOverrun();
    return false;
  }
  int32_t* ids = nullptr;
  if (n > 0) {
    ids = static_cast<int32_t*>(ssaAllocMem(static_cast<size_t>(n) * sizeof(int32_t)));
    if (ids == nullptr) return c.fail("no memory for its child ids");
    for (int32_t i = 0; i < n; ++i) ids[i] = c.i32();
  }
  void* old = part.children;
  ssaFreeAndClear(&old);
  part.children = ids;
  part.childCount = n;
  return !c.flagged() || c.fail("the data ends inside it");
}

// Reads one chunk's body for the current part; false ends the parse there.
bool readChunk(Cursor& c, SsaPart& part, uint32_t tag, uint32_t size) {
  // A body longer than its field is accepted, as the caller skips the rest; a shorter one fails
  // before its field is read. A tag that no branch knows falls through unread and does not end the
  // parse.
  const auto need = [&](uint32_t bytes) { return size >= bytes || c.fail("shorter than its field"); };
  if (tag == kTagPart) {
    if (!need(4)) return false;
    part.type = c.i32();
  } else if (tag == kTagName) {
    if (!need(kSsaNameSize)) return false;
    c.bytes(part.name, kSsaNameSize);
    part.name[kSsaNameSize - 1] = '\0';
  } else if (tag == kTagMyid) {
    if (!need(4)) return false;
    part.id = c.i32();
  } else if (tag == kTagPaid) {
    if (!need(4)) return false;
    part.parentId = c.i32();
  } else if (tag == kTagChid) {
    // Only ordinary parts keep a child list; for the others the chunk is skipped whole, unread.
    if (part.type != kSsaPartPlain && part.type != kSsaPartGroup) return true;
    if (!need(4)) return false;
    return readChildren(c, part, size);
  } else if (tag == kTagPcid) {
    if (!need(4)) return false;
    part.texture = c.i32();
  } else if (tag == kTagSucd) {
    if (!need(4)) return false;
    part.inheritMode = c.i32();
  } else if (tag == kTagTbdt) {
    if (!need(4)) return false;
    part.blendType = c.i32();
  } else if (tag == kTagArea) {
    if (!need(16)) return false;
    for (int32_t& v : part.area) v = clampI(c.i32(), 0, 9999);
    // After clamping, the far edges are raised to the near ones: an area of 50, 10, 20, 40 becomes
    // 50, 10, 50, 40, zero wide instead of negative.
    if (part.area[2] < part.area[0]) part.area[2] = part.area[0];
    if (part.area[3] < part.area[1]) part.area[3] = part.area[1];
  } else if (tag == kTagOrgx) {
    if (!need(4)) return false;
    part.originX = clampI(c.i32(), -9999, 9999);
  } else if (tag == kTagOrgy) {
    if (!need(4)) return false;
    part.originY = clampI(c.i32(), -9999, 9999);
  }
  return !c.flagged() || c.fail("the data ends inside it");
}

void releaseParts(SsaAnimData* data) {
  if (data->parts == nullptr) return;
  for (uint32_t i = 0; i < data->partCount; ++i) {
    SsaPart& p = data->parts[i];
    // In a part made by ssaDataClone the children and keys point into keyBlock, so only the block
    // may be freed and the pointers are just cleared below. A parsed part has no keyBlock and
    // frees its children and each track's keys one by one.
    if (p.keyBlock != nullptr) {
      ssaFreeAndClear(&p.keyBlock);
    } else {
      void* children = p.children;
      ssaFreeAndClear(&children);
      for (SsaTrack& t : p.tracks) ssaFreeAndClear(&t.keys);
    }
    p.children = nullptr;
    p.childCount = 0;
    for (SsaTrack& t : p.tracks) {
      t.keys = nullptr;
      t.count = 0;
    }
  }
  void* parts = data->parts;
  ssaFreeAndClear(&parts);
  data->parts = nullptr;
}

SsaAnimData* newAnimation(uint32_t partCount) {
  auto* data = static_cast<SsaAnimData*>(ssaAllocMem(sizeof(SsaAnimData)));
  if (data == nullptr) return nullptr;
  // Zeroing matters for parts whose chunks never arrive: they hold no keys, no children and an
  // empty name, and releaseParts can walk them like the others. partCount is set only once the
  // part array exists.
  std::memset(static_cast<void*>(data), 0, sizeof(SsaAnimData));
  data->scale = 1000;
  data->fps = 30;
  if (partCount == 0) return data;
  const size_t bytes = static_cast<size_t>(partCount) * sizeof(SsaPart);
  data->parts = static_cast<SsaPart*>(ssaAllocMem(bytes));
  if (data->parts == nullptr) {
    ssaFreeMem(data);
    return nullptr;
  }
  std::memset(static_cast<void*>(data->parts), 0, bytes);
  data->partCount = partCount;
  return data;
}

}  // namespace

// Size of a key in memory, which must stay in step with the struct that readKey writes for the
// layout; the size in the file can differ.
size_t ssaKeySize(int32_t track) {
  switch (layoutOf(track)) {
    case KeyLayout::Flag:
      return sizeof(SsaFlagKey);
    case KeyLayout::Color:
      return sizeof(SsaColorKey);
    case KeyLayout::Palette:
      return sizeof(SsaPaletteKey);
    case KeyLayout::Vertex:
      return sizeof(SsaVertexKey);
    case KeyLayout::User:
      return sizeof(SsaUserKey);
    case KeyLayout::Value:
      break;
  }
  return sizeof(SsaValueKey);
}

const char* ssaTrackTag(int32_t track) { return track >= 0 && track < kSsaTrackCount ? kTrackTags[track] : ""; }

SsaAnimData* ssaDataCreate(const void* data, uint32_t size, int32_t* status, SsaParseEnd* end) {
  if (end != nullptr) *end = SsaParseEnd{};
  int32_t scratch = 0;
  int32_t& result = status != nullptr ? *status : scratch;
  result = kSsaStatusInvalid;
  if (data == nullptr || size == 0) return nullptr;
  if (ssaGetSystem() == nullptr) {
    QV_LOG_ERROR("ssa: the runtime is not set up; nothing can be parsed");
    return nullptr;
  }

  Cursor c(static_cast<const uint8_t*>(data), size);
  uint8_t magic[4] = {};
  c.bytes(magic, 4);
  const uint32_t version = c.u32();
  c.u32();  // not interpreted
  const uint32_t frameCount = c.u32();
  const uint32_t flag = c.u32();
  const uint32_t partCount = c.u32();
  const uint32_t fps = c.u32();
  const uint32_t scale = c.u32();
  if (std::memcmp(magic, "SSAD", 4) != 0 || c.flagged()) {
    QV_LOG_WARN("ssa: not an animation (%s)", c.flagged() ? "shorter than its header and a chunk" : "no SSAD magic");
    return nullptr;
  }
  // The version is tested before the other fields, so old data is reported as outdated even when
  // the rest of its header is out of range.
  if (version < kSsaVersionMin) {
    QV_LOG_WARN("ssa: version 0x%08X is outdated (0x%08X or later is read)", version, kSsaVersionMin);
    result = kSsaStatusOutdated;
    return nullptr;
  }
  if (version > kSsaVersionMax || frameCount >= kSsaFrameCountLimit || flag > 1 || partCount < 1 ||
      partCount > kSsaPartCountMax || fps < 1 || fps > kSsaFpsMax || scale < 1 || scale > kSsaScaleMax) {
    QV_LOG_WARN("ssa: header out of range (version 0x%08X, frames %u, flag %u, parts %u, fps %u, scale %u)", version,
                frameCount, flag, partCount, fps, scale);
    return nullptr;
  }
  // From here the status says valid even if null is returned: it speaks for the header alone. Null
  // with a valid status means that memory ran out, the body was refused or part 0 is not the root.
  result = kSsaStatusValid;

  SsaAnimData* anim = newAnimation(partCount);
  if (anim == nullptr) {
    QV_LOG_WARN("ssa: no memory for an animation of %u parts", partCount);
    return nullptr;
  }
  anim->scale = static_cast<int32_t>(scale);
  anim->fps = fps;
  anim->frameCount = frameCount;

  SsaParseEnd scratchEnd;
  SsaParseEnd& stop = end != nullptr ? *end : scratchEnd;
  int32_t index = -1;
  const char* refusal = nullptr;
  uint32_t tag = c.u32();
  uint32_t chunkSize = c.u32();
  bool haveHeader = !c.flagged() && chunkSize % 4 == 0;
  if (!haveHeader && !c.end()) refusal = "the first chunk header is damaged";
  while (haveHeader) {
    if (tag == kTagPart) {
      // index starts at -1, so the first PART selects part 0. With three parts in the header, a
      // fourth PART takes index to 3 and ends the walk, and partsRead is then cut to 3.
      if (++index == static_cast<int32_t>(partCount)) break;  // surplus parts are ignored
    } else if (index < 0) {
      refusal = "the body does not begin with a part";
      break;
    }
    SsaPart& part = anim->parts[index];
    const int32_t track = trackOfTag(tag);
    const uint32_t at = c.pos() - 8;
    bool ok;
    uint64_t body;
    if (track == kSsaUdat) {
      body = c.pos() + 8ull;
      ok = readUserData(c, part, chunkSize);
    } else if (track >= 0) {
      // The two words before the counted bytes move the body 8 bytes further than for plain
      // chunks: with the cursor at 108 and a size of 88, it spans 116 to 204.
      body = c.pos() + 8ull;
      ok = readTrack(c, part, track, chunkSize, anim->scale);
    } else {
      body = c.pos();
      ok = readChunk(c, part, tag, chunkSize);
    }
    if (!ok) {
      stop.stopped = true;
      stop.part = index;
      stop.offset = at;
      for (int i = 0; i < 4; ++i) stop.tag[i] = static_cast<char>(tag >> (8 * i));
      stop.reason = c.why() != nullptr ? c.why() : "it cannot be read";
      break;
    }
    // What the chunk's reader left of its counted body is skipped; a chunk of another tag whole.
    const uint64_t bodyEnd = body + chunkSize;
    if (bodyEnd > c.pos()) c.skip(static_cast<uint32_t>(bodyEnd - c.pos()));
    tag = c.u32();
    chunkSize = c.u32();
    // A header that cannot be read ends the chunks at the end of the data; anywhere else (or with a
    // size that is not a multiple of 4) the data is damaged.
    if (c.flagged() || chunkSize % 4 != 0) {
      if (!c.end()) refusal = "a chunk header is damaged";
      break;
    }
  }
  stop.partsRead = index < 0 ? 0 : index >= static_cast<int32_t>(partCount) ? partCount : static_cast<uint32_t>(index) + 1;
  // Overrun refuses the data even when the loop ended quietly. Eight bytes after the last chunk
  // are read as a header whose size word sets just the end flag; with only four, the size is read
  // past the end and the animation is refused.
  if (refusal == nullptr && c.overrun()) refusal = "a chunk runs past the end of the data";
  if (refusal == nullptr && index < 0) refusal = "the body holds no part";
  if (refusal != nullptr) {
    QV_LOG_WARN("ssa: %s", refusal);
    ssaDataRelease(anim);
    return nullptr;
  }

  ssaDataApplyInheritance(anim);
  if (anim->parts[0].type != kSsaPartRoot) {
    QV_LOG_WARN("ssa: part 0 is of type %d, not the root", anim->parts[0].type);
    ssaDataRelease(anim);
    return nullptr;
  }
  anim->loopEnd = 0;
  anim->loopStart = 0;
  // The first user key of the root that holds a frame jump sets the loop range; without one, both
  // ends stay 0.
  ssaPartForEachUserKey(&anim->parts[0], ssaFrameJumpCallback, anim);
  // Accepted, but parts may hold less than the file meant them to: say where the walk ended.
  if (stop.stopped) {
    char tagText[5] = {};
    for (int i = 0; i < 4; ++i) tagText[i] = stop.tag[i] >= 0x20 && stop.tag[i] < 0x7F ? stop.tag[i] : '?';
    QV_LOG_WARN("ssa: chunk \"%s\" of part %d at byte %u ends the parse (%s); later parts are empty", tagText,
                stop.part, stop.offset, stop.reason);
  }
  return anim;
}

void ssaDataApplyInheritance(SsaAnimData* data) {
  if (data == nullptr || data->parts == nullptr) return;
  const uint32_t count = data->partCount;
  for (uint32_t i = 1; i < count; ++i) {
    SsaPart& target = data->parts[i];
    // The walk goes from part i up through its parents to the first one with mode 1, whose inherit
    // flags and rates are copied to part i; a part that has mode 1 itself keeps its own. A mode
    // other than 0 and 1, a parent of -1 or an id out of range ends the walk with nothing copied.
    uint32_t j = i;
    // The step limit ends walks through parents that form a ring. A part 1 left all zero is one:
    // its parentId 0 leads to index 1, itself.
    for (uint32_t steps = 0; steps <= count; ++steps) {
      const SsaPart& p = data->parts[j];
      if (p.inheritMode == 1) {
        for (int32_t t = 0; t < kSsaInheritedTracks; ++t) {
          target.tracks[t].inherit = p.tracks[t].inherit;
          target.tracks[t].rate = p.tracks[t].rate;
        }
        break;
      }
      if (p.inheritMode != 0 || p.parentId == -1) break;
      // A parent id is one less than the parent's index, so -1 stands for part 0, and the walk
      // stops before reaching it.
      const int64_t next = static_cast<int64_t>(p.parentId) + 1;
      if (next < 0 || next >= count) break;
      j = static_cast<uint32_t>(next);
    }
  }
}

SsaAnimData* ssaDataClone(const SsaAnimData* source) {
  if (source == nullptr) return nullptr;
  SsaAnimData* copy = newAnimation(source->parts != nullptr ? source->partCount : 0);
  if (copy == nullptr) return nullptr;
  copy->scale = source->scale;
  copy->fps = source->fps;
  copy->frameCount = source->frameCount;
  copy->loopEnd = source->loopEnd;
  copy->loopStart = source->loopStart;
  for (uint32_t i = 0; i < copy->partCount; ++i) {
    const SsaPart& from = source->parts[i];
    SsaPart& to = copy->parts[i];
    to = from;
    // The struct copy brought the source's pointers along; they are cleared at once, since
    // releasing the clone would otherwise free the source's memory.
    to.keyBlock = nullptr;
    to.children = nullptr;
    for (SsaTrack& t : to.tracks) t.keys = nullptr;
    // The block is sized first, under the same conditions as the copies below; the two must agree
    // or the copies would run past its end. It holds the child ids, then the keys in track order.
    size_t bytes = from.children != nullptr && from.childCount > 0 ? sizeof(int32_t) * from.childCount : 0;
    for (int32_t t = 0; t < kSsaTrackCount; ++t) {
      if (from.tracks[t].keys != nullptr && from.tracks[t].count > 0)
        bytes += ssaKeySize(t) * static_cast<size_t>(from.tracks[t].count);
    }
    uint8_t* block = bytes > 0 ? static_cast<uint8_t*>(ssaAllocMem(bytes)) : nullptr;
    // Reached both when a part has nothing to copy and when its block cannot be had; either way
    // the part stays in the clone with its plain fields but no children or keys.
    if (block == nullptr) {
      to.childCount = 0;
      for (SsaTrack& t : to.tracks) t.count = 0;
      continue;
    }
    to.keyBlock = block;
    if (from.children != nullptr && from.childCount > 0) {
      const size_t n = sizeof(int32_t) * from.childCount;
      std::memcpy(block, from.children, n);
      to.children = reinterpret_cast<int32_t*>(block);
      block += n;
    } else {
      to.childCount = 0;
    }
    for (int32_t t = 0; t < kSsaTrackCount; ++t) {
      const SsaTrack& ft = from.tracks[t];
      if (ft.keys == nullptr || ft.count <= 0) {
        to.tracks[t].count = 0;
        continue;
      }
      const size_t n = ssaKeySize(t) * static_cast<size_t>(ft.count);
      std::memcpy(block, ft.keys, n);
      to.tracks[t].keys = block;
      block += n;
    }
  }
  return copy;
}

void ssaDataRelease(SsaAnimData* data) {
  if (data == nullptr) return;
  releaseParts(data);
  data->partCount = 0;
  ssaFreeMem(data);
}

SsaPart* ssaDataFindPart(const SsaAnimData* data, const char* name) {
  if (data == nullptr || data->parts == nullptr || data->partCount == 0 || data->frameCount == 0) return nullptr;
  if (name == nullptr) return &data->parts[0];
  // Only as many characters as name has are compared, so the first part whose name begins with it
  // is returned: "arm" also finds "arm_left". An empty name gives part 0, as null does.
  const size_t n = std::strlen(name);
  for (uint32_t i = 0; i < data->partCount; ++i) {
    if (std::strncmp(data->parts[i].name, name, n) == 0) return &data->parts[i];
  }
  return nullptr;
}

// Hands the keys to the callback in stored order and stops at the first for which it returns true.
// Null arguments give 0, and a part without user keys counts as finished.
int32_t ssaPartForEachUserKey(const SsaPart* part, SsaUserKeyFn callback, void* user) {
  if (part == nullptr || callback == nullptr) return 0;
  const SsaTrack& t = part->tracks[kSsaUdat];
  const SsaUserKey* keys = ssaUserKeys(t);
  for (int32_t i = 0; keys != nullptr && i < t.count; ++i) {
    if (callback(&keys[i], user)) return kSsaScanStopped;
  }
  return kSsaScanFinished;
}

// Takes the number behind the marker as one end of the loop and the key's own frame as the other:
// in a long enough animation, a key at frame 40 with "#frame-jump[10]" gives loopStart 10 and
// loopEnd 40. Returning true stops the scan in ssaPartForEachUserKey, so the first marked key
// decides.
bool ssaFrameJumpCallback(const SsaUserKey* key, void* user) {
  static constexpr char kMarker[] = "#frame-jump[";
  auto* data = static_cast<SsaAnimData*>(user);
  if (key == nullptr || data == nullptr) return false;
  char text[kSsaUserTextSize];
  std::memcpy(text, key->text, sizeof text);
  text[kSsaUserTextSize - 1] = '\0';
  const char* at = std::strstr(text, kMarker);
  if (at == nullptr) return false;
  // The number as atoi reads it: leading blanks, a sign, digits; saturated instead of overflowing.
  const char* p = at + sizeof kMarker - 1;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t number = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Further digits are ignored once the number reaches the 32-bit maximum, so the 64-bit
    // variable cannot overflow; a marker without digits gives 0.
    if (number < 0x7FFFFFFF) number = number * 10 + (*p - '0');
  }
  if (negative) number = -number;
  const int64_t last = data->frameCount;
  if (number < 0) number = 0;
  if (number > last) number = last;
  int32_t end = key->frame;
  int32_t start = static_cast<int32_t>(number);
  // A jump forward is stored with its ends swapped, which keeps loopStart from exceeding loopEnd:
  // a key at frame 5 naming 20 gives 5 to 20.
  if (end < start) {
    const int32_t swap = end;
    end = start;
    start = swap;
  }
  data->loopEnd = end;
  data->loopStart = start;
  return true;
}
