/*
 * Lays out a CL3 container in one forward pass: header, section table, then the data of each
 * section in table order. Offsets are not known when the table and member records are written, so
 * zeros go in first and are patched once the data is placed. The list of planned sections ties the
 * two stages together, so sections must be placed in the order they were planned.
 */
#include "Cl3Writer.h"

#include "ByteWriter.h"

namespace qvtools {
namespace {

constexpr size_t kEntrySize = 80;
constexpr size_t kMemberRecordSize = 560;
constexpr size_t kLinkRecordSize = 32;

struct PlannedSection {
  std::string name;
  uint32_t count;
  uint32_t second;
  size_t offsetField;  // where the data offset goes in the table
};

}  // namespace

std::vector<uint8_t> writeCl3(const Cl3Document& doc) {
  ByteWriter w(doc.endian);
  w.bytes("CL3", 3);
  w.u8(doc.endian == qv::Endian::Big ? 'B' : 'L');
  w.u32(0);
  w.u32(doc.version);
  std::vector<PlannedSection> planned;
  for (const auto& s : doc.leadingSections) planned.push_back({s.name, s.count, s.second, 0});
  planned.push_back({"FILE_COLLECTION", static_cast<uint32_t>(doc.members.size()), 0, 0});
  uint32_t totalLinks = 0;
  for (const auto& m : doc.members) totalLinks += static_cast<uint32_t>(m.links.size());
  if (doc.withLinkSection) planned.push_back({"FILE_LINK", totalLinks, 0, 0});
  for (const auto& s : doc.trailingSections) planned.push_back({s.name, s.count, s.second, 0});

  w.u32(static_cast<uint32_t>(planned.size()));
  // The header is exactly 32 bytes: five words up to here, two value words and four zero bytes.
  w.u32(32);  // section table right after the header
  w.u32(doc.headerFlag);
  w.i32(doc.headerValue);
  w.zeros(4);
  for (auto& p : planned) {
    w.fixedString(p.name, 32);
    w.u32(p.count);
    w.u32(p.second);
    p.offsetField = w.size();
    w.u32(0);
    w.zeros(kEntrySize - 44);
  }

  // Index of the next planned section to place; each placement patches that entry's offset and
  // moves on.
  size_t next = 0;
  auto placeRaw = [&](const Cl3WriterSection& s) {
    w.alignTo(16);
    w.patchU32(planned[next++].offsetField, static_cast<uint32_t>(w.size()));
    w.bytes(s.data);
  };
  for (const auto& s : doc.leadingSections) placeRaw(s);

  w.alignTo(16);
  const size_t files = w.size();
  w.patchU32(planned[next++].offsetField, static_cast<uint32_t>(files));
  std::vector<size_t> dataFields;
  uint32_t firstLink = 0;
  for (const auto& m : doc.members) {
    w.fixedString(m.path, 512);
    w.i32(m.id);
    dataFields.push_back(w.size());
    w.u32(0);
    w.u32(static_cast<uint32_t>(m.data.size()));
    w.u32(firstLink);
    // The override changes this count alone: firstLink and FILE_LINK still follow the real links,
    // so later members keep correct starts. Members with 2 and 3 links start at 0 and 2.
    w.i32(m.linkCountOverride.value_or(static_cast<int32_t>(m.links.size())));
    w.zeros(kMemberRecordSize - 532);
    firstLink += static_cast<uint32_t>(m.links.size());
  }
  w.zeros(doc.memberGap);
  for (size_t i = 0; i < doc.members.size(); ++i) {
    w.alignTo(16);
    // Member offsets count from the first member record, while section offsets count from the
    // start of the file.
    w.patchU32(dataFields[i], static_cast<uint32_t>(w.size() - files));
    w.bytes(doc.members[i].data);
  }

  if (doc.withLinkSection) {
    w.alignTo(16);
    w.patchU32(planned[next++].offsetField, static_cast<uint32_t>(w.size()));
    for (const auto& m : doc.members) {
      for (const auto& l : m.links) {
        w.u32(0);
        w.u32(l.target);
        w.u32(l.slot);
        w.zeros(kLinkRecordSize - 12);
      }
    }
  }
  for (const auto& s : doc.trailingSections) placeRaw(s);
  return w.take();
}

}  // namespace qvtools
