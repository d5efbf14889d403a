// Prepares SD_H side data and, when it is accepted, asks every reading rule about a spread of frames
// and spans, so the sanitizers see any read outside the data. An input that starts with "SD_H" is
// side data as it stands; any other input patches writer-made side data (two bytes of position and
// one of value per patch). Prepared data must prepare again without a change.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "SdhWriter.h"
#include "base/Log.h"
#include "model/file/Ism2SideData.h"

// Checks through abort rather than assert, so it still fires in a build that defines NDEBUG; the
// do/while makes it a single statement that is safe under an unbraced if.
#define FUZZ_CHECK(cond)                                          \
  do {                                                            \
    if (!(cond)) {                                                \
      std::fprintf(stderr, "fuzz_sdh:%d: %s\n", __LINE__, #cond); \
      std::abort();                                               \
    }                                                             \
  } while (0)

namespace {

void quiet(qv::LogLevel, const char*, void*) {}
// Results are added here because a volatile write cannot be dropped, which keeps the reads that
// feed it in an optimised build.
volatile int64_t g_sink;

// f2 is derived as twice f: entry(12, 30, 0.5f) holds 0.5 and 1.0.
qvtools::SdhEntry entry(int16_t a, int16_t b, float f = 0, int32_t i1 = 0, int32_t i2 = 0) {
  qvtools::SdhEntry e;
  e.a = a;
  e.b = b;
  e.f1 = f;
  e.f2 = f * 2;
  e.i1 = i1;
  e.i2 = i2;
  return e;
}

// The document is built once; each call returns a fresh copy, so patches from one input never
// reach the next.
std::vector<uint8_t> base() {
  static const std::vector<uint8_t> bytes = [] {
    qvtools::SdhDocument d;
    qvtools::SdhEntry trail = entry(5, 20);
    trail.nameA = "hand";
    trail.nameB = "sixteen_chars_ab";
    d.sections = {{1, {entry(60, 20), entry(90, 90)}},
                  {2, {entry(40, 5, 50)}},
                  {3, {entry(10, 0), entry(20, 0)}},
                  {4, {entry(12, 30, 0.5f)}},
                  {5, {trail}},
                  {6, {entry(10, 1), entry(30, 2)}},
                  {7, {entry(4, 3, 0.5f), entry(9, -1)}},
                  {8, {entry(7, 0, 0, 11)}},
                  {9, {entry(10, 0, 0, 4, 9)}},
                  {77, {entry(1, 2)}}};
    return qvtools::writeSdh(d);
  }();
  return bytes;
}

void event(int32_t value, void*) { g_sink = g_sink + value; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::logSetSink(quiet, nullptr);
  std::vector<uint8_t> bytes;
  if (size >= 4 && std::memcmp(data, "SD_H", 4) == 0) {
    bytes.assign(data, data + size);
  } else {
    bytes = base();
    // The position is little-endian and wraps at the size: bytes 01 02 FF store FF at 513 modulo
    // the size. One or two leftover bytes are ignored.
    for (size_t i = 0; i + 3 <= size; i += 3) bytes[(data[i] | data[i + 1] << 8) % bytes.size()] = data[i + 2];
  }
  const Ism2SideData sd = ism2SdPrepare(bytes.data(), bytes.size());
  if (!sd) return 0;
  // Taken after the first prepare, which gets a writable pointer and may change the bytes; a copy
  // taken earlier would make the comparison below fail on accepted data.
  const std::vector<uint8_t> once = bytes;
  FUZZ_CHECK(ism2SdPrepare(bytes.data(), bytes.size()));
  FUZZ_CHECK(bytes == once);

  for (uint32_t key = 0; key < 12; ++key) {
    const Ism2SdSection s = ism2SdFindSection(sd, key);
    // A zero count or entry size would turn the last index into 0 - 1, a huge size_t. The product
    // is widened first: 2 entries of 16 bytes end at index 31.
    if (s && s.entrySize && s.count)
      g_sink = g_sink + s.entries[0] + s.entries[static_cast<size_t>(s.count) * s.entrySize - 1];
  }
  // Every ordered pair is tried, so spans also run backwards, have no length or hold a NaN. 59.5
  // and 61.5 lie either side of the 60 in section 1, and -40000 is below the int16_t range.
  const float frames[] = {-40000.0f, -1.0f, 0.0f, 9.5f, 15.9f, 59.5f, 61.5f, 1e9f, __builtin_nanf("")};
  for (float a : frames)
    for (float b : frames) {
      float f = 0;
      ism2SdStepLoop(sd, a, b, &f);
      ism2SdStepBranch(sd, a, b, &f);
      Ism2SdSpeedRamp ramp;
      ism2SdFindSpeedRamp(sd, a, b, &ramp);
      ism2SdFireEvents(sd, a, b, event, nullptr);
      int32_t v = 0;
      float t = 0;
      ism2SdGetTimedEvent(sd, 4, a, b, 1.0f, &v, &t);
      // f == f is false only for NaN, so f is read without converting it to an integer, which is
      // undefined for NaN or out-of-range values.
      g_sink = g_sink + v + static_cast<int64_t>(f == f ? 0 : 1);
    }
  for (float f : frames) {
    bool on = false;
    int32_t v = 0;
    Ism2SdPair pair;
    ism2SdGetSwitch(sd, f, &on);
    ism2SdGetValue(sd, f, &v);
    ism2SdGetPair(sd, f, &pair);
    g_sink = g_sink + ism2SdIsMotionEnd(sd, f) + ism2SdGetKeyCount(sd, f) + v + on;
  }
  g_sink = g_sink + ism2SdIsMotionLoop(sd);
  // Indices run to 3 whatever the counts are, so the getters are also asked past the end: the
  // unpatched base has one entry in section 5.
  for (uint32_t i = 0; i < 4; ++i) {
    g_sink = g_sink + ism2SdGetKeyFrame(sd, i) + static_cast<int>(ism2SdGetTrailAction(sd, i, 10.0f));
    g_sink = g_sink + static_cast<int64_t>(ism2SdGetTrailNodeA(sd, i).size() + ism2SdGetTrailNodeB(sd, i).size());
  }
  g_sink = g_sink + ism2SdGetTrailCount(sd);
  return 0;
}
