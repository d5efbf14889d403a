#include "TiTableWriter.h"

#include "ByteWriter.h"

namespace qvtools {

std::vector<uint8_t> writeTiTable(const TiTableDocument& d) {
  ByteWriter w(d.bigEndian ? qv::Endian::Big : qv::Endian::Little);
  w.bytes(d.bigEndian ? "TIB" : "TIL", 3);
  w.zeros(13);
  w.u32(32);  // the entries follow the header
  w.zeros(12);
  for (const std::string& name : d.entryNames) {
    w.zeros(512);
    w.fixedString(name, 268);
  }
  return w.take();
}

}  // namespace qvtools
