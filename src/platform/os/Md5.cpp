/*
 * Computes MD5 digests over data that may arrive in pieces. update() gathers bytes into 64-byte
 * blocks and compress() mixes each full block into four running words; finish() pads the rest,
 * writes the words out and resets the state, so the stream can start a new message. md5() runs
 * that sequence once for a single buffer.
 */
#include "platform/os/Md5.h"

#include <cmath>
#include <cstring>

namespace platform::os {

namespace {

// The per-step additive constants, floor(|sin(i + 1)| * 2^32), worked out once rather than typed in.
struct SineTable {
  uint32_t k[64];
  SineTable() {
    for (int i = 0; i < 64; ++i) k[i] = static_cast<uint32_t>(std::fabs(std::sin(i + 1.0)) * 4294967296.0);
  }
};

// Built on first use; C++ makes this initialisation happen once even when threads race for it.
const SineTable& sines() {
  static const SineTable table;
  return table;
}

constexpr uint8_t kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n must lie between 1 and 31, as a shift by 32 is undefined; kShift holds 4 to 23.
uint32_t rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

uint32_t loadLe(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void storeLe(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

struct Md5Stream::State {
  uint32_t h[4];
  uint64_t length = 0;  // bytes taken so far
  uint8_t block[64];
  size_t held = 0;  // bytes waiting in `block`

  State() { reset(); }
  void reset() {
    h[0] = 0x67452301;
    h[1] = 0xefcdab89;
    h[2] = 0x98badcfe;
    h[3] = 0x10325476;
    length = 0;
    held = 0;
  }

  void compress(const uint8_t* p) {
    const uint32_t* k = sines().k;
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) m[i] = loadLe(p + 4 * i);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
    for (int i = 0; i < 64; ++i) {
      uint32_t f;
      // Picks the message word for the step. Each round visits all 16 words in its own order: step
      // 17 gives (5 * 17 + 1) & 15 = 6.
      int g;
      switch (i >> 4) {
        case 0:
          f = (b & c) | (~b & d);
          g = i;
          break;
        case 1:
          f = (d & b) | (~d & c);
          g = (5 * i + 1) & 15;
          break;
        case 2:
          f = b ^ c ^ d;
          g = (3 * i + 5) & 15;
          break;
        default:
          f = c ^ (b | ~d);
          g = (7 * i) & 15;
          break;
      }
      const uint32_t next = b + rotl(a + f + k[i] + m[g], kShift[i >> 4][i & 3]);
      a = d;
      d = c;
      c = b;
      b = next;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
  }
};

Md5Digest md5(const void* data, size_t size) {
  Md5Stream s;
  s.update(data, size);
  return s.finish();
}

Md5Stream::Md5Stream() : state_(new State) {}

Md5Stream::~Md5Stream() = default;

void Md5Stream::update(const void* data, size_t size) {
  auto* p = static_cast<const uint8_t*>(data);
  State& s = *state_;
  s.length += size;
  // Bytes left from an earlier call go first; if they still do not fill a block, they wait for the
  // next call.
  if (s.held > 0) {
    const size_t take = size < 64 - s.held ? size : 64 - s.held;
    std::memcpy(s.block + s.held, p, take);
    s.held += take;
    p += take;
    size -= take;
    if (s.held < 64) return;
    s.compress(s.block);
    s.held = 0;
  }
  for (; size >= 64; p += 64, size -= 64) s.compress(p);
  if (size > 0) std::memcpy(s.block, p, size);
  s.held = size;
}

Md5Digest Md5Stream::finish() {
  State& s = *state_;
  // Taken before the padding goes through update(), which adds to length.
  const uint64_t bits = s.length * 8;
  // A one bit, zeros up to 56 bytes into a block, then the length in bits.
  uint8_t pad[72] = {0x80};
  // Leaves 8 bytes for the length at a block's end. With 3 bytes held, 53 of padding plus 8
  // complete one block; with 60 held there is no room, so 60 plus 8 run into a second. The largest
  // case, 56 held, needs 64 + 8 = 72 bytes, the size of pad.
  const size_t padLength = (s.held < 56 ? 56 : 120) - s.held;
  for (int i = 0; i < 8; ++i) pad[padLength + i] = static_cast<uint8_t>(bits >> (8 * i));
  update(pad, padLength + 8);
  Md5Digest out{};
  for (int i = 0; i < 4; ++i) storeLe(out.data() + 4 * i, s.h[i]);
  s.reset();
  return out;
}

}  // namespace platform::os
