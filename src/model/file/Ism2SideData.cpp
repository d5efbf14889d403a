/*
 * Prepares an SD_H block of frame-keyed side data in place and answers playback questions from it:
 * loop and branch jumps, key frames, speed ramps, trails, switches, values and events.
 * ism2SdPrepare must run first, since it converts the words to the machine's order and checks the
 * ranges; the queries then find their section by key and walk its fixed-size entries in stored
 * order. No playhead is kept here: the caller passes the current frame or both ends of a step.
 * Sections and trail names point into the caller's bytes, which must stay in place while results
 * are in use.
 */
#include "model/file/Ism2SideData.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/Log.h"
#include "runtime/util/Random.h"

namespace {

// Entry sizes by key; 0 for keys this system does not read.
uint32_t entrySize(uint32_t key) {
  // Indexed by section key; a size must cover the furthest field its reader touches. A trail entry
  // takes 36 bytes: two 16-bit frames, then 16-byte names at +4 and +20.
  static constexpr uint32_t kSizes[] = {0, 4, 8, 4, 8, 36, 4, 12, 8, 12};
  return key < sizeof kSizes / sizeof kSizes[0] ? kSizes[key] : 0;
}

// A read that does not fit yields 0 and a swap that does not fit does nothing. The range test
// subtracts instead of adding, so a huge offset cannot wrap around and pass.
struct Data {
  uint8_t* p;
  uint64_t size;
  bool fits(uint64_t at, uint64_t n) const { return at <= size && n <= size - at; }
  uint32_t rd(uint64_t at) const {
    uint32_t v = 0;
    if (fits(at, 4)) std::memcpy(&v, p + at, 4);
    return v;
  }
  void swap32(uint64_t at) {
    if (!fits(at, 4)) return;
    uint32_t v;
    std::memcpy(&v, p + at, 4);
    v = __builtin_bswap32(v);
    std::memcpy(p + at, &v, 4);
  }
  void swap16(uint64_t at) {
    if (fits(at, 2)) std::swap(p[at], p[at + 1]);
  }
};

// Byte-swaps the table and the fields of every entry of the sections this system reads. Ranges are
// checked as it goes; the checks that follow refuse what did not fit.
void convert(Data d) {
  const uint32_t marker = kIsm2SdConvertedMarker;
  // Set before the swapping, so a later ism2SdPrepare on the same bytes does not swap the words
  // back.
  std::memcpy(d.p + 4, &marker, 4);
  d.swap32(8);
  const uint64_t sections = d.rd(8);
  if (sections > (d.size - 12) / 8) return;
  // Table rows may share the same entries, so the total converted is bounded by the data size, not
  // by rows times counts.
  uint64_t budget = 4 * d.size + 65536;
  for (uint64_t i = 0; i < sections; ++i) {
    const uint64_t entry = 12 + 8 * i;
    d.swap32(entry);
    d.swap32(entry + 4);
    const uint32_t key = d.rd(entry);
    const uint64_t at = d.rd(entry + 4);
    if (at < 12 + 8 * sections || !d.fits(at, 4)) continue;
    d.swap32(at);
    const uint64_t count = d.rd(at), size = entrySize(key);
    if (size == 0 || count > (d.size - at - 4) / size || count > budget) continue;
    budget -= count;
    for (uint64_t e = 0; e < count; ++e) {
      const uint64_t p = at + 4 + e * size;
      // The first four bytes are handled as two 16-bit fields for each key; 32-bit fields at +4
      // and +8 depend on the key. Trail names are plain bytes and keep their order.
      d.swap16(p);
      d.swap16(p + 2);
      if (key == kIsm2SdBranches || key == kIsm2SdSpeedRamps || key >= kIsm2SdValues) d.swap32(p + 4);
      if (key == kIsm2SdValues || key == kIsm2SdTimedEvents) d.swap32(p + 8);
    }
  }
}

// Returns the reason for refusal or null; `at` receives the offset of the table row being judged.
// For a key without a known size, only the count word has to fit.
const char* check(const Data& d, uint64_t* at) {
  const uint64_t sections = d.rd(8);
  if (sections > (d.size - 12) / 8) return "section table leaves the data";
  for (uint64_t i = 0; i < sections; ++i) {
    const uint64_t entry = 12 + 8 * i;
    const uint64_t offset = d.rd(entry + 4);
    *at = entry;
    if (!d.fits(offset, 4)) return "section offset outside the data";
    if (offset < 12 + 8 * sections) return "section overlaps the header or section table";
    const uint64_t count = d.rd(offset), size = entrySize(d.rd(entry));
    if (size != 0 && count > (d.size - offset - 4) / size) return "section entries leave the data";
  }
  return nullptr;
}

// Entries can start at any byte offset, so fields are copied out instead of read through a
// possibly misaligned pointer.
int16_t i16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
int32_t i32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
float f32(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

// A frame truncated to a 16-bit integer (saturating, so far frames stay far).
int32_t frame16(float f) {
  // NaN fails this comparison; it must be caught here because casting it to an integer is
  // undefined.
  if (!(f == f)) return 0;
  const float t = std::trunc(f);
  if (t <= -32768.0f) return -32768;
  if (t >= 32767.0f) return 32767;
  return static_cast<int32_t>(t);
}

// The frame a loop or branch from F to T leads to when the playhead reached `to`.
float wrappedFrame(int32_t from, int32_t to, float reached) {
  // At least 1, so an entry that jumps to its own frame does not divide by zero below.
  const float span = static_cast<float>(std::max(1, std::abs(from - to)));
  // The overshoot past F: `reached` modulo F (a jump-from frame of 0 leaves the frame itself).
  float over =
      from == 0 ? reached : reached - static_cast<float>(from) * std::trunc(reached / static_cast<float>(from));
  // Folds a long step into the span. From 100 to 40 with 103.5 reached, the result is 43.5; with
  // 170 reached, 70 folds by 60 to 10 and gives 50.
  over = over - span * std::trunc(over / span);
  return static_cast<float>(to) + over;
}

}  // namespace

Ism2SideData ism2SdPrepare(void* data, size_t size) {
  if (!data) return {};
  Data d{static_cast<uint8_t*>(data), size};
  if (size < 12 || std::memcmp(d.p, "SD_H", 4) != 0) {
    QV_LOG_WARN("SD_H side data refused: no \"SD_H\" header");
    return {};
  }
  if (d.rd(4) != kIsm2SdConvertedMarker) convert(d);
  uint64_t at = 0;
  if (const char* reason = check(d, &at)) {
    QV_LOG_WARN("SD_H side data refused: %s (at offset %" PRIu64 ")", reason, at);
    return {};
  }
  return Ism2SideData{d.p, size};
}

// The first row with the key wins. An unread key comes back with entry size 0, so its entries
// cannot be indexed.
Ism2SdSection ism2SdFindSection(const Ism2SideData& sd, uint32_t key) {
  if (!sd || sd.size < 12) return {};
  const Data d{sd.data, sd.size};
  const uint64_t sections = d.rd(8);
  for (uint64_t i = 0; i < sections && d.fits(12 + 8 * i, 8); ++i) {
    if (d.rd(12 + 8 * i) != key) continue;
    const uint64_t at = d.rd(12 + 8 * i + 4);
    if (!d.fits(at, 4)) return {};
    const uint32_t count = d.rd(at), size = entrySize(key);
    if (size != 0 && !d.fits(at + 4, static_cast<uint64_t>(count) * size)) return {};
    return Ism2SdSection{sd.data + at + 4, count, size};
  }
  return {};
}

namespace {

// Not range-checked: i must be below s.count.
const uint8_t* at(const Ism2SdSection& s, uint32_t i) { return s.entries + static_cast<size_t>(i) * s.entrySize; }

}  // namespace

bool ism2SdStepLoop(const Ism2SideData& sd, float from, float to, float* frame, int32_t* jumpFromOut,
                     int32_t* jumpToOut) {
  const Ism2SdSection s = ism2SdFindSection(sd, kIsm2SdLoops);
  for (uint32_t i = 0; i < s.count; ++i) {
    const int32_t jumpFrom = i16(at(s, i)), jumpTo = i16(at(s, i) + 2);
    // The step excludes `from` and includes `to`, so a jump frame reached exactly is taken now and
    // not again by a step starting there. Stored order decides between several crossed entries.
    if (from < static_cast<float>(jumpFrom) && static_cast<float>(jumpFrom) <= to) {
      if (frame) *frame = wrappedFrame(jumpFrom, jumpTo, to);
      if (jumpFromOut) *jumpFromOut = jumpFrom;
      if (jumpToOut) *jumpToOut = jumpTo;
      return true;
    }
  }
  return false;
}

bool ism2SdStepBranch(const Ism2SideData& sd, float from, float to, float* frame, int32_t* jumpFromOut,
                     int32_t* jumpToOut) {
  const Ism2SdSection s = ism2SdFindSection(sd, kIsm2SdBranches);
  for (uint32_t i = 0; i < s.count; ++i) {
    const int32_t jumpFrom = i16(at(s, i)), jumpTo = i16(at(s, i) + 2);
    if (!(from < static_cast<float>(jumpFrom) && static_cast<float>(jumpFrom) <= to)) continue;
    // The stored chance is a percentage, with a fresh draw for each crossed branch; a lost draw
    // moves on to the next entry.
    if (f32(at(s, i) + 4) > randGetRangeF(0.0f, 99.9999f)) {
      if (frame) *frame = wrappedFrame(jumpFrom, jumpTo, to);
      if (jumpFromOut) *jumpFromOut = jumpFrom;
      if (jumpToOut) *jumpToOut = jumpTo;
      return true;
    }
  }
  return false;
}

// Compares with the jump-to frame of the last loop entry. A present but empty section counts as
// ended, a missing one does not.
bool ism2SdIsMotionEnd(const Ism2SideData& sd, float frame) {
  const Ism2SdSection s = ism2SdFindSection(sd, kIsm2SdLoops);
  if (!s) return false;
  if (s.count == 0) return true;
  return frame + 1e-5f >= static_cast<float>(i16(at(s, s.count - 1) + 2));
}

// One entry that jumps to its own frame is enough to make the motion non-looping.
bool ism2SdIsMotionLoop(const Ism2SideData& sd) {
  const Ism2SdSection s = ism2SdFindSection(sd, kIsm2SdLoops);
  if (!s) return false;
  for (uint32_t i = 0; i < s.count; ++i)
    if (i16(at(s, i)) == i16(at(s, i) + 2)) return false;
  return true;
}

// Stops at the first later key, so keys must be stored in ascending order. With keys 10, 20 and
// 30, frame 20.9 truncates to 20 and gives 2, which ism2SdGetKeyFrame takes as its 1-based index.
uint32_t ism2SdGetKeyCount(const Ism2SideData& sd, float frame) {
  const Ism2SdSection s = ism2SdFindSection(sd, kIsm2SdKeyFrames);
  const int32_t f = frame16(frame);
  uint32_t n = 0;
  while (n < s.count && i16(at(s, n)) <= f) ++n;
  return n;
}

int32_t ism2SdGetKeyFrame(const Ism2SideData& sd, uint32_t n) {
  const Ism2SdSection s = ism2SdFindSection(sd, kIsm2SdKeyFrames);
  return n >= 1 && n <= s.count ? i16(at(s, n - 1)) : 0;
}

bool ism2SdFindSpeedRamp(const Ism2SideData& sd, float from, float to, Ism2SdSpeedRamp* out) {
  const Ism2SdSection s = ism2SdFindSection(sd, kIsm2SdSpeedRamps);
  for (uint32_t i = 0; i < s.count; ++i) {
    const int16_t f = i16(at(s, i));
    // Frame 0 ends the list, so entries after it are not reached.
    if (f == 0) break;
    if (from < f && f <= to) {
      if (out) *out = Ism2SdSpeedRamp{f, i16(at(s, i) + 2), f32(at(s, i) + 4)};
      return true;
    }
  }
  return false;
}

uint32_t ism2SdGetTrailCount(const Ism2SideData& sd) { return ism2SdFindSection(sd, kIsm2SdTrails).count; }

Ism2SdTrailAction ism2SdGetTrailAction(const Ism2SideData& sd, uint32_t i, float frame) {
  const Ism2SdSection s = ism2SdFindSection(sd, kIsm2SdTrails);
  if (i >= s.count) return Ism2SdTrailAction::None;
  // Tested first because a frame past the release is also past the start. Both tests are strict:
  // for 10 to 20, frame 10 gives None, 20 still Start and 20.5 Release.
  if (frame > i16(at(s, i) + 2)) return Ism2SdTrailAction::Release;
  if (frame > i16(at(s, i))) return Ism2SdTrailAction::Start;
  return Ism2SdTrailAction::None;
}

namespace {

std::string_view trailName(const Ism2SideData& sd, uint32_t i, uint32_t field) {
  const Ism2SdSection s = ism2SdFindSection(sd, kIsm2SdTrails);
  if (i >= s.count) return {};
  const char* name = reinterpret_cast<const char*>(at(s, i) + field);
  // A name may fill its 16 bytes without a terminator, so the view must not be used as a C string.
  const void* end = std::memchr(name, 0, 16);
  return std::string_view(name, end ? static_cast<size_t>(static_cast<const char*>(end) - name) : 16);
}

}  // namespace

std::string_view ism2SdGetTrailNodeA(const Ism2SideData& sd, uint32_t i) { return trailName(sd, i, 4); }
std::string_view ism2SdGetTrailNodeB(const Ism2SideData& sd, uint32_t i) { return trailName(sd, i, 20); }

bool ism2SdGetSwitch(const Ism2SideData& sd, float frame, bool* on) {
  const Ism2SdSection s = ism2SdFindSection(sd, kIsm2SdSwitches);
  if (!s) return false;
  const float r = std::floor(frame + 0.5f);
  bool state = false;
  // Replays the switches up to the nearest whole frame: 1 turns on, 2 turns off, other values keep
  // the state, which starts off.
  for (uint32_t i = 0; i < s.count && static_cast<float>(i16(at(s, i))) <= r; ++i) {
    const int16_t value = i16(at(s, i) + 2);
    if (value == 1) state = true;
    if (value == 2) state = false;
  }
  if (on) *on = state;
  return true;
}

bool ism2SdGetValue(const Ism2SideData& sd, float frame, int32_t* value) {
  const Ism2SdSection s = ism2SdFindSection(sd, kIsm2SdValues);
  if (!s) return false;
  int32_t result = 0;
  for (uint32_t i = 0; i < s.count; ++i) {
    const int16_t v = i16(at(s, i) + 2);
    // -1 ends the list; otherwise the last entry reached wins, and 0 stands before the first.
    if (v == -1 || frame < i16(at(s, i))) break;
    result = v;
  }
  if (value) *value = result;
  return true;
}

bool ism2SdGetPair(const Ism2SideData& sd, float frame, Ism2SdPair* out) {
  const Ism2SdSection s = ism2SdFindSection(sd, kIsm2SdValues);
  if (!s) return false;
  Ism2SdPair pair;
  // Above about 1 clears the flag, below about 0 keeps it, in between sets it. Since it depends on
  // earlier entries, the list is replayed from its start: 0.5, -1, 2 gives true, true, false.
  auto flag = [](bool current, float v) {
    if (v - 0.001f > 1.0f) return false;
    if (v + 0.001f < 0.0f) return current;
    return true;
  };
  for (uint32_t i = 0; i < s.count; ++i) {
    if (i16(at(s, i) + 2) == -1 || frame < i16(at(s, i))) break;
    pair.a = f32(at(s, i) + 4);
    pair.b = f32(at(s, i) + 8);
    pair.flagA = flag(pair.flagA, pair.a);
    pair.flagB = flag(pair.flagB, pair.b);
  }
  if (out) *out = pair;
  return true;
}

uint32_t ism2SdFireEvents(const Ism2SideData& sd, float from, float to, Ism2SdEventFn fn, void* user) {
  const Ism2SdSection s = ism2SdFindSection(sd, kIsm2SdEvents);
  if (!fn) return 0;
  uint32_t fired = 0;
  for (uint32_t i = 0; i < s.count; ++i) {
    const int16_t f = i16(at(s, i));
    if (f == 0) break;
    if (from < f && f <= to) {
      // Runs in the middle of the walk, so the callback must not free or move the side data.
      fn(i32(at(s, i) + 4), user);
      ++fired;
    }
  }
  return fired;
}

bool ism2SdGetTimedEvent(const Ism2SideData& sd, int32_t id, float frame, float speed, float step, int32_t* value,
                         float* time) {
  const Ism2SdSection s = ism2SdFindSection(sd, kIsm2SdTimedEvents);
  const int32_t f16 = frame16(frame);
  bool found = false;
  for (uint32_t i = 0; i < s.count; ++i) {
    const uint8_t* e = at(s, i);
    if (i32(e + 4) != id) continue;
    const int16_t f = i16(e);
    // Other ids were skipped above, so only entries of the same id need ascending frames.
    if (f > f16) break;
    found = true;
    if (value) *value = i32(e + 8);
    // Ramps from 0 to `speed` over `step` frames after the event, or gives `speed` at once when
    // `step` is 0. Event at 10, step 4, speed 2: frame 12 gives 1, frame 14 gives 2.
    if (time) *time = (frame < f + step && step != 0) ? (frame - f) * (speed / step) : speed;
  }
  return found;
}
