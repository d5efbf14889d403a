/*
 * Turns sound bank images, cue names and lip-sync frames into the bytes and text of fixtures, with
 * nothing written to disk. writeCueTables makes three tables that depend on each other: the index
 * points into the sorted digest records, and each record points into the name list, which stays in
 * bank order. writeStandInAcb and writeLipSync work alone.
 */
#include "SoundTableWriter.h"

#include <algorithm>
#include <cstdio>

#include "ByteWriter.h"
#include "platform/os/Md5.h"

namespace qvtools {

CueTableFiles writeCueTables(const std::vector<CueTableBank>& banks) {
  struct Record {
    platform::os::Md5Digest digest;
    uint16_t firstName;
  };
  std::vector<Record> records;
  ByteWriter names;
  uint32_t nameCount = 0;
  for (const CueTableBank& bank : banks) {
    records.push_back({platform::os::md5(bank.bytes.data(), bank.bytes.size()), static_cast<uint16_t>(nameCount)});
    for (const std::string& name : bank.cueNames) {
      names.fixedString(name.substr(0, 63), 64);
      ++nameCount;
    }
  }
  // Sorting moves only the records; each carries its firstName along, so the names need no
  // reordering. The stable sort leaves banks with equal prefixes in their given order.
  std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
    return (a.digest[0] << 8 | a.digest[1]) < (b.digest[0] << 8 | b.digest[1]);
  });

  CueTableFiles out;
  ByteWriter list;
  for (const Record& r : records) {
    list.bytes(r.digest.data(), r.digest.size());
    list.u16(r.firstName);
  }
  // Each prefix names its first record; a prefix without records names where one would go.
  ByteWriter index;
  size_t next = 0;
  for (uint32_t prefix = 0; prefix < 65536; ++prefix) {
    // next only moves forward over the sorted records. With prefixes 1 and 3, entries 0 and 1 hold
    // 0, entries 2 and 3 hold 1, and the rest hold 2.
    while (next < records.size() && static_cast<uint32_t>(records[next].digest[0] << 8 | records[next].digest[1]) < prefix)
      ++next;
    index.u16(static_cast<uint16_t>(next));
  }
  out.hashIndex = index.take();
  out.hashList = list.take();
  out.wavNameList = names.take();
  return out;
}

std::vector<uint8_t> writeStandInAcb(const std::string& bankName, const std::vector<std::string>& cueNames) {
  ByteWriter w;
  w.bytes("QVACB", 5);
  w.u8(1);
  w.cString(bankName);
  w.u32(static_cast<uint32_t>(cueNames.size()));
  for (const std::string& name : cueNames) w.cString(name);
  return w.take();
}

namespace {

const char* shapeText(LipShape shape) {
  static const char* const kTexts[] = {"  A", "  I", "  U", "  E", "  O", "SLT"};
  const auto i = static_cast<size_t>(shape);
  return i < 6 ? kTexts[i] : "SLT";
}

}  // namespace

std::string writeLipSync(const LipSyncDocument& doc) {
  std::string out;
  char line[128];
  out += doc.title + ";\n";
  out += doc.speaker + ";\n";
  std::snprintf(line, sizeof line, "%g;\n", static_cast<double>(doc.rate));
  out += line;
  std::snprintf(line, sizeof line, "%02d:%02d:%02d;\n", doc.startTime[0], doc.startTime[1], doc.startTime[2]);
  out += line;
  out += doc.note + ";\n";
  std::snprintf(line, sizeof line, "%d;\n",
                doc.declaredCount >= 0 ? doc.declaredCount : static_cast<int32_t>(doc.frames.size()));
  out += line;
  for (size_t i = 0; i < doc.frames.size(); ++i) {
    const LipSyncFrame& f = doc.frames[i];
    const std::string shape = f.shapeText.empty() ? shapeText(f.shape) : f.shapeText;
    // Time code of the frame (minutes, seconds, frame), the shape at column 9, the level at 21.
    const auto n = static_cast<int>(i);
    // The time code counts 60 frames a second whatever doc.rate says: frame 3661 becomes 01:01:01.
    // The precision in %-3.3s cuts a longer shapeText and the width pads a shorter one, so the
    // level keeps its column.
    std::snprintf(line, sizeof line, "%02d:%02d:%02d %-3.3s         %5d\n", (n / 3600) % 100, (n / 60) % 60, n % 60,
                  shape.c_str(), static_cast<int>(f.level));
    out += line;
  }
  return out;
}

}  // namespace qvtools
