// Feeds arbitrary bytes to the cue tables: the input is cut into the three files (index, digest list,
// names) and every digest found in it, and a few made up, is looked up and its names read.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "middleware/sound/CueTables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const size_t a = (static_cast<size_t>(data[0]) << 8 | data[1]) % (size - 4 + 1);
  const size_t b = (static_cast<size_t>(data[2]) << 8 | data[3]) % (size - 4 - a + 1);
  const uint8_t* index = data + 4;
  const uint8_t* list = index + a;
  const uint8_t* names = list + b;
  const size_t namesSize = size - 4 - a - b;
  const CueTables t = cueTablesFromBytes(index, a, list, b, names, namesSize);
  volatile size_t sum = 0;
  for (size_t i = 0; i + 16 <= b && i < 18 * 64; i += 18) {
    const int32_t first = t.find(list + i);
    for (int64_t cue = -1; cue < 4; ++cue)
      if (const char* n = t.name(static_cast<int64_t>(first) + cue)) sum = sum + std::strlen(n);
  }
  const uint8_t zero[16] = {};
  sum = sum + static_cast<size_t>(t.find(zero) + 1);
  return 0;
}
