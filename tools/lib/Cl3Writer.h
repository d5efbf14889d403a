#pragma once
// Builds CL3 containers: a header, a section table, FILE_COLLECTION with the member records and
// bytes, FILE_LINK with each member's links, and any extra raw sections.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/ByteReader.h"

namespace qvtools {

struct Cl3WriterLink {
  uint32_t target = 0;
  uint32_t slot = 0;
};

struct Cl3WriterMember {
  std::string path;
  int32_t id = 0;
  std::vector<uint8_t> data;
  std::vector<Cl3WriterLink> links;
  // Written in place of links.size() when set (damaged or unusual counts).
  std::optional<int32_t> linkCountOverride;
};

struct Cl3WriterSection {
  std::string name;
  uint32_t count = 0;
  uint32_t second = 0;
  std::vector<uint8_t> data;
};

struct Cl3Document {
  qv::Endian endian = qv::Endian::Little;  // 'L' or 'B' in the header, and the order of every word
  uint32_t version = 0;
  uint32_t headerFlag = 0;   // word at 20
  int32_t headerValue = 0;   // word at 24
  std::vector<Cl3WriterMember> members;
  bool withLinkSection = true;
  std::vector<Cl3WriterSection> leadingSections;   // before FILE_COLLECTION in the table
  std::vector<Cl3WriterSection> trailingSections;  // after FILE_LINK
  // Bytes put between the FILE_COLLECTION records and the first member, so member offsets are
  // plainly relative to the section data.
  uint32_t memberGap = 16;
};

std::vector<uint8_t> writeCl3(const Cl3Document& document);

}  // namespace qvtools
