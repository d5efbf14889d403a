/*
 * Builds an ATRAC9 WAVE file as bytes in memory from a draft. writeAt9 first settles the
 * superframe bytes, then writes the "fmt ", optional "fact" and "data" chunks in file order, and
 * goes back last to fill in the RIFF size.
 */
#include "At9Writer.h"

#include <algorithm>

#include "ByteWriter.h"

namespace qvtools {
namespace {
constexpr uint8_t kGuid[16] = {0xD2, 0x42, 0xE1, 0x47, 0xBA, 0x36, 0x8D, 0x4D,
                               0x88, 0xFC, 0x61, 0x65, 0x4F, 0x8C, 0x83, 0x6C};

void chunkHeader(ByteWriter& w, const char* id, uint32_t size) {
  w.bytes(id, 4);
  w.u32(size);
}
}  // namespace

// The defaults give 128 << 2 = 512 bytes.
uint32_t at9BlockBytes(const At9Draft& d) { return d.frameBytes << d.superframeIndex; }

std::vector<uint8_t> writeAt9(const At9Draft& d) {
  std::vector<uint8_t> data = d.data;
  uint64_t blocks = d.blocks;
  if (blocks == 0) {
    const uint64_t samples = static_cast<uint64_t>(d.totalSamples) + d.delaySamples;
    const uint64_t per = d.samplesPerBlock != 0 ? d.samplesPerBlock : 1024;
    // Rounds up: 1025 samples at 1024 a block make 2 blocks, and no samples still make 1.
    blocks = std::max<uint64_t>(1, (samples + per - 1) / per);
  }
  if (data.empty()) data.assign(static_cast<size_t>(at9BlockBytes(d) * blocks), d.filler);

  ByteWriter w;
  w.bytes("RIFF", 4);
  w.u32(0);  // patched
  w.bytes("WAVE", 4);
  // 52 is the 18 bytes up to the extension size plus the 34 of the extension.
  chunkHeader(w, "fmt ", 52);
  w.u16(0xFFFE);
  w.u16(d.channels);
  w.u32(d.sampleRate);
  w.u32(d.samplesPerBlock != 0 ? at9BlockBytes(d) * d.sampleRate / d.samplesPerBlock : 0);
  w.u16(static_cast<uint16_t>(at9BlockBytes(d)));
  w.u16(0);   // bits per sample
  w.u16(34);  // extension size
  w.u16(d.samplesPerBlock);
  w.u32(d.channels == 1 ? 0x4u : 0x3u);
  w.bytes(kGuid, sizeof kGuid);
  w.u32(d.version);
  // The frame size is stored less one. The defaults give 0x700FF000, of which the top three bytes
  // are written.
  const uint32_t bits = (d.sampleRateIndex & 0xF) << 28 | (d.channelConfig & 0x7) << 25 |
                        ((d.frameBytes - 1) & 0x7FF) << 13 | (d.superframeIndex & 0x3) << 11;
  w.u8(0xFE);
  w.u8(static_cast<uint8_t>(bits >> 24));
  w.u8(static_cast<uint8_t>(bits >> 16));
  w.u8(static_cast<uint8_t>(bits >> 8));
  w.u32(0);  // reserved
  if (d.writeFact) {
    chunkHeader(w, "fact", 12);
    w.u32(d.totalSamples);
    w.u32(0);
    w.u32(d.delaySamples);
  }
  chunkHeader(w, "data", static_cast<uint32_t>(data.size()));
  w.bytes(data);
  // The pad byte counts in the RIFF size but not in the chunk's own.
  if (data.size() % 2 != 0) w.u8(0);
  w.patchU32(4, static_cast<uint32_t>(w.size() - 8));
  return w.take();
}

}  // namespace qvtools
