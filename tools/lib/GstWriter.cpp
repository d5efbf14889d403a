/*
 * Maps each entry to a three-cell record of key, id and text and lets the shared table writer
 * place the block in front.
 */
#include "GstWriter.h"

#include "GbnWriter.h"

namespace qvtools {

std::vector<uint8_t> writeGst(const GstDocument& document) {
  GbnDocument d;
  d.byteOrder = document.byteOrder;
  d.version = document.version;
  d.word12 = 4;
  d.fields = {{5, 0}, {0, 4}, {5, 8}};
  for (const auto& e : document.entries)
    d.records.push_back({GbnCell(e.key), GbnCell(static_cast<uint32_t>(e.id)), GbnCell(e.text)});
  return writeTableImage(d, "GST", true);
}

}  // namespace qvtools
