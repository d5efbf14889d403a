/*
 * Turns a description of entries, tracks and events into a CWD image in three steps. First the
 * keys of all entries are flattened into one list and linked by index, with events becoming keys
 * of track 8 that refer to a payload. Then the position of each section and payload is computed
 * from the record sizes, and last everything is written in that same order. Nothing is patched
 * afterwards, so the computed sizes and the bytes written per record must agree exactly.
 */
#include "CwdWriter.h"

#include <algorithm>
#include <cstring>

#include "ByteWriter.h"

namespace qvtools {

namespace {
constexpr uint32_t kSections = 3;
// 320 bytes of header and three section records of 44 give 452, where the entries begin.
constexpr uint32_t kHeader = 320 + kSections * 44;
}  // namespace

CwdEventArgs& CwdEventArgs::size(uint32_t n) {
  // Grows only, so fields may be set in any order and a smaller size never cuts off one already
  // written.
  if (bytes.size() < n) bytes.resize(n, 0);
  return *this;
}

CwdEventArgs& CwdEventArgs::i32(uint32_t at, int32_t value) {
  size(at + 4);
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  return *this;
}

CwdEventArgs& CwdEventArgs::f32(uint32_t at, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return i32(at, static_cast<int32_t>(bits));
}

uint32_t cwdSectionOffset(const std::vector<uint8_t>& file, uint32_t n) {
  // The offset is the last word of a section record: for n = 1 it lies at 320 + 44 + 40 = 404. A
  // file too short to hold it gives 0.
  const size_t at = kCwdSectionAt + n * kCwdSectionBytes + 40;
  if (at + 4 > file.size()) return 0;
  return static_cast<uint32_t>(file[at]) | static_cast<uint32_t>(file[at + 1]) << 8 |
         static_cast<uint32_t>(file[at + 2]) << 16 | static_cast<uint32_t>(file[at + 3]) << 24;
}

std::vector<uint8_t> writeCwd(const CwdDocument& d) {
  struct Key {
    CwdWriterKey key;
    int32_t next = -1, prev = -1;
    int32_t event = -1;  // index into the payload list
  };
  struct Payload {
    const CwdWriterEvent* event;
    uint32_t offset = 0;
  };
  std::vector<Key> keys;
  std::vector<Payload> payloads;
  // One row of 32 track heads per entry; -1 stays for a track without keys.
  std::vector<std::vector<int32_t>> firstKeys(d.entries.size(), std::vector<int32_t>(32, -1));
  // Appends one track's keys as a run and links them by their index in the shared list, not within
  // the track. With 5 keys already present, a track of 3 gets indices 5 to 7, prev -1, 5, 6 and
  // next 6, 7, -1.
  auto link = [&](size_t entry, int32_t track, size_t count, auto fill) {
    const auto first = static_cast<int32_t>(keys.size());
    for (size_t i = 0; i < count; ++i) {
      Key k;
      fill(i, k);
      k.prev = i == 0 ? -1 : first + static_cast<int32_t>(i) - 1;
      k.next = i + 1 == count ? -1 : first + static_cast<int32_t>(i) + 1;
      keys.push_back(k);
    }
    if (count != 0) firstKeys[entry][static_cast<size_t>(track)] = first;
  };
  for (size_t e = 0; e < d.entries.size(); ++e) {
    const CwdWriterEntry& entry = d.entries[e];
    for (const auto& [track, list] : entry.tracks) {
      // Track 8 belongs to the events linked below, and a number outside 0..31 has no head slot;
      // such keys are dropped.
      if (track < 0 || track >= 32 || track == 8) continue;
      std::vector<CwdWriterKey> sorted = list;
      // Keys on the same frame keep the order they were given in.
      std::stable_sort(sorted.begin(), sorted.end(), [](const CwdWriterKey& a, const CwdWriterKey& b) { return a.frame < b.frame; });
      link(e, track, sorted.size(), [&](size_t i, Key& k) { k.key = sorted[i]; });
    }
    std::vector<const CwdWriterEvent*> events;
    for (const CwdWriterEvent& ev : entry.events) events.push_back(&ev);
    std::stable_sort(events.begin(), events.end(), [](const CwdWriterEvent* a, const CwdWriterEvent* b) { return a->frame < b->frame; });
    link(e, 8, events.size(), [&](size_t i, Key& k) {
      k.key.frame = events[i]->frame;
      k.event = static_cast<int32_t>(payloads.size());
      payloads.push_back({events[i], 0});
    });
  }

  const uint32_t entriesAt = kHeader;
  const uint32_t keysAt = entriesAt + static_cast<uint32_t>(d.entries.size() * kCwdEntryBytes);
  const uint32_t resourcesAt = keysAt + static_cast<uint32_t>(keys.size() * kCwdKeyBytes);
  uint32_t payloadAt = resourcesAt + static_cast<uint32_t>(d.resources.size() * kCwdResourceBytes);
  for (Payload& p : payloads) {
    p.offset = payloadAt;
    // An event number and a byte count come first, then the arguments rounded up to whole words: 5
    // argument bytes take 8 + 8 = 16. The alignTo in the payload loop produces the same padding,
    // because every record before it is a multiple of 4 long.
    payloadAt += 8 + static_cast<uint32_t>((p.event->args.bytes.size() + 3) / 4 * 4);
  }

  // Words are little-endian whatever byteOrder says; that character is only stored in the mark.
  ByteWriter w;
  w.bytes("CWD", 3);
  w.u8(static_cast<uint8_t>(d.byteOrder));
  w.zeros(60);
  w.f32(d.width);
  w.f32(d.height);
  w.zeros(248);
  const uint32_t counts[kSections] = {static_cast<uint32_t>(d.entries.size()), static_cast<uint32_t>(keys.size()),
                                      static_cast<uint32_t>(d.resources.size())};
  const uint32_t offsets[kSections] = {entriesAt, keysAt, resourcesAt};
  for (uint32_t s = 0; s < kSections; ++s) {
    w.zeros(32);
    w.u32(counts[s]);
    w.zeros(4);
    w.u32(offsets[s]);
  }
  for (size_t e = 0; e < d.entries.size(); ++e) {
    const CwdWriterEntry& entry = d.entries[e];
    w.zeros(4);
    w.i32(entry.kind);
    w.fixedString(entry.name, 64);
    w.u32(entry.flags);
    w.zeros(36);
    for (int32_t k : firstKeys[e]) w.i32(k);
    w.i32(entry.priority);
    w.zeros(12);
    w.i32(entry.layer);
    w.zeros(56);
  }
  for (const Key& k : keys) {
    w.zeros(4);
    w.i32(k.key.frame);
    w.zeros(4);
    w.u32(k.event >= 0 ? payloads[static_cast<size_t>(k.event)].offset : 0);
    w.zeros(4);
    w.i32(k.next);
    w.i32(k.prev);
    for (float v : k.key.values) w.f32(v);
    w.zeros(4);
    w.u32(k.key.flags);
    w.zeros(28);
  }
  for (const CwdWriterResource& r : d.resources) {
    w.zeros(68);
    w.fixedString(r.path, 512);
    w.u32(r.keepExtension);
    w.zeros(kCwdResourceBytes - 584);
  }
  for (const Payload& p : payloads) {
    w.u32(p.event->number);
    w.u32(static_cast<uint32_t>(p.event->args.bytes.size()));
    w.bytes(p.event->args.bytes);
    w.alignTo(4);
  }
  return w.take();
}

}  // namespace qvtools
