/*
 * Writes the table body first and notes where each part landed, then builds the 64-byte block from
 * those notes. The block goes behind the body or into space reserved before it. Records are laid
 * down as raw bytes and their cells patched in afterwards, while texts collect in a pool that
 * follows the descriptors.
 */
#include "GbnWriter.h"

#include <algorithm>
#include <cstring>

#include "ByteWriter.h"

namespace qvtools {
namespace {

constexpr size_t kBlockSize = 64;

// Positions measured from the start of the body writer, including the reserved block when that
// comes first.
struct Layout {
  uint32_t recordOffset;
  uint32_t recordSize;
  uint32_t descriptorOffset;
  uint32_t poolOffset;
};

uint32_t naturalRecordSize(const std::vector<GbnWriterField>& fields) {
  uint32_t size = 0;
  // The size reaches to the end of the furthest field and is rounded up to 4. A 16-bit field at
  // offset 8 ends at 10, which gives 12.
  for (const auto& f : fields) size = std::max<uint32_t>(size, static_cast<uint32_t>(f.offset) + (f.type == 2 ? 2 : 4));
  return (size + 3) & ~3u;
}

// Records, descriptors and pool from the writer's current position.
Layout writeBody(ByteWriter& w, const GbnDocument& d) {
  Layout l;
  l.recordSize = d.recordSize != 0 ? d.recordSize : naturalRecordSize(d.fields);
  w.zeros(d.leadingBytes);
  l.recordOffset = static_cast<uint32_t>(w.size());
  std::string pool;
  for (size_t r = 0; r < d.records.size(); ++r) {
    const auto& record = d.records[r];
    const size_t start = w.size();
    // Starts as zeros, so bytes covered by neither recordBytes nor a cell are written as 0.
    std::vector<uint8_t> base(l.recordSize, 0);
    if (r < d.recordBytes.size())
      std::copy_n(d.recordBytes[r].begin(), std::min<size_t>(d.recordBytes[r].size(), l.recordSize), base.begin());
    w.bytes(base);
    // A record with fewer cells than fields leaves the remaining fields at their base bytes.
    for (size_t i = 0; i < d.fields.size() && i < record.size(); ++i) {
      const GbnWriterField& f = d.fields[i];
      uint32_t value = record[i].value;
      if (f.type == 5) {
        // A text cell stores its offset within the pool, not within the file. Each text is added
        // anew with its terminator, even when an equal one is already there.
        value = static_cast<uint32_t>(pool.size());
        pool.append(record[i].text);
        pool.push_back('\0');
      }
      // A field that does not fit its record is left out.
      const size_t width = f.type == 2 ? 2 : 4;
      if (f.offset < 0 || static_cast<size_t>(f.offset) + width > l.recordSize) continue;
      if (f.type == 2)
        w.patchU16(start + static_cast<size_t>(f.offset), static_cast<uint16_t>(value));
      else
        w.patchU32(start + static_cast<size_t>(f.offset), value);
    }
  }
  // An explicit record size need not be a multiple of 4, so the descriptors are aligned here.
  w.alignTo(4);
  l.descriptorOffset = static_cast<uint32_t>(w.size());
  for (const auto& f : d.fields) {
    w.i16(f.type);
    w.i16(f.offset);
  }
  l.poolOffset = static_cast<uint32_t>(w.size());
  w.bytes(pool.data(), pool.size());
  w.alignTo(4);
  return l;
}

// The fields must add up to exactly kBlockSize bytes, because writeTableImage copies that many
// when the block comes first.
void writeBlock(ByteWriter& w, const char* magic, const GbnDocument& d, const Layout& l) {
  w.bytes(magic, 3);
  w.u8(static_cast<uint8_t>(d.byteOrder));
  w.u16(d.version);
  w.u8(0);  // state flags: never set in a file
  w.u8(0);
  w.u32(static_cast<uint32_t>(kBlockSize));
  w.u32(d.word12);
  w.u32(d.textFlag ? 1 : 0);
  w.u32(l.recordOffset);
  w.u32(static_cast<uint32_t>(d.records.size()));
  w.u32(l.recordSize);
  w.u16(static_cast<uint16_t>(d.fields.size()));
  w.u16(0);
  w.u32(l.descriptorOffset);
  w.u32(0);
  w.u32(l.poolOffset);
  w.zeros(16);
}

}  // namespace

std::vector<uint8_t> writeTableImage(const GbnDocument& document, const char* magic, bool blockFirst) {
  ByteWriter body(qv::Endian::Little);
  // With the block first, the body follows it, so all offsets count from the image start.
  if (blockFirst) body.zeros(kBlockSize);
  const Layout l = writeBody(body, document);
  // The block can only be written now, since its offsets come from the finished body.
  ByteWriter block(qv::Endian::Little);
  writeBlock(block, magic, document, l);
  std::vector<uint8_t> out = body.take();
  if (blockFirst)
    std::memcpy(out.data(), block.bytes().data(), kBlockSize);
  else
    out.insert(out.end(), block.bytes().begin(), block.bytes().end());
  return out;
}

std::vector<uint8_t> writeGbn(const GbnDocument& document) { return writeTableImage(document, "GBN", false); }

}  // namespace qvtools
