/*
 * Keeps one process-wide record of the host context, the callbacks, the last error and the tables
 * built at opening, and serves it through small functions. mpOpen checks the grid size, reports a
 * memory figure, allocates the two position tables and fills the blink curves; mpClose frees the
 * tables and reports the same figure as negative. Both go through mpAlloc and mpFree, so the
 * allocator pair has to be in place first and stay unchanged while blocks are alive. The eases at
 * the end shape the blink curves as well.
 */
#include "portrait/core/MpCore.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/Log.h"

namespace mp_core {

constexpr float kEasePi = 3.1415927f;

struct Runtime {
  int32_t error = MP_ERR_NONE;
  MpHostContext* host = nullptr;
  MpAllocFn alloc = nullptr;
  MpFreeFn free = nullptr;
  MpMemoryFn memory = nullptr;
  int32_t gridColumns = 0;
  int32_t gridRows = 0;
  int32_t blinkLayers = 0;
  float* columnPositions = nullptr;
  float* rowPositions = nullptr;
  float blinkCurves[kMpBlinkKinds][kMpBlinkCurveLength] = {};
  char reason[160] = {};
  uint32_t refusals = 0;
  bool quiet = false;
};

// Built on the first call, so the callback setters work before mpOpen.
Runtime& rt() {
  static Runtime state;
  return state;
}

// A bookkeeping figure, not the sum of the allocations: 48 by 48 gives 192 + 192 + 816 = 1200.
// mpOpen and mpClose share it so that taking and giving back cancel out.
int32_t tableMemory(int32_t columns, int32_t rows) { return 4 * columns + 4 * rows + 816; }

// The column curve: even spacing through the middle third, spreading towards both edges.
float columnCurve(float d) {
  // Takes d in 0..5 and returns 0..9. The pieces meet at 3 (d = 1) and 6 (d = 4) with slope 1 on
  // both sides, so the spacing has no jump there.
  if (d < 1.0f) return d * d * d - 4.0f * d * d + 6.0f * d;
  if (d < 4.0f) return d + 2.0f;
  const float e = 5.0f - d;
  return 9.0f - (e * e * e - 4.0f * e * e + 6.0f * e);
}

// The same construction for d in 0..4 and a result in 0..6, with the pieces meeting at 2 and 4.
float rowCurve(float d) {
  if (d < 1.0f) return d * d * d - 3.0f * d * d + 4.0f * d;
  if (d < 3.0f) return d + 1.0f;
  const float e = 4.0f - d;
  return 6.0f - (e * e * e - 3.0f * e * e + 4.0f * e);
}

// Equals exp(-(k / 120)^2): 1 at k = 0, about 0.37 at 120 and below 0.0001 at 399, so the callers'
// cut to 0 after 400 entries makes no visible step.
float fallOff(int32_t k) {
  const float x = static_cast<float>(k) / 400.0f / 0.3f;
  return std::exp(-(x * x));
}

void buildBlinkCurves(float curves[kMpBlinkKinds][kMpBlinkCurveLength]) {
  for (int32_t i = 0; i < kMpBlinkCurveLength; ++i) {
    // Normal: close in 80 ms, hold 10 ms, open slowly.
    float v = 0.0f;
    if (i < 80) v = mpEase(static_cast<float>(i) / 80.0f);
    else if (i < 90) v = 1.0f;
    else if (i < 490) v = fallOff(i - 90);
    // Entries past the last branch keep the 0 set above, so a finished blink reads as an open eye.
    curves[0][i] = v;
    // Long half-close, at 0.4 of a full close.
    v = 0.0f;
    if (i < 100) v = mpEase(static_cast<float>(i) / 100.0f);
    else if (i < 400) v = 1.0f;
    else if (i < 500) v = 1.0f - mpEase(static_cast<float>(i - 400) / 100.0f);
    curves[1][i] = v * 0.4f;
    // Double blink.
    v = 0.0f;
    if (i < 80) v = 0.7f * mpEase(static_cast<float>(i) / 80.0f);
    else if (i < 160) v = 0.7f * (1.0f - mpEase(static_cast<float>(i - 80) / 80.0f));
    else if (i < 240) v = 0.8f * mpEase(static_cast<float>(i - 160) / 80.0f);
    else if (i < 250) v = 0.8f;
    else if (i < 650) v = 0.8f * fallOff(i - 250);
    // The first closing peaks at 0.7 and is back to 0 at entry 160, where the second rises to 0.8.
    // Entry 40 is 0.7 * 0.5 = 0.35.
    curves[2][i] = v;
  }
}

}  // namespace mp_core

using namespace mp_core;

void mpSetAllocator(MpAllocFn alloc, MpFreeFn free) {
  rt().alloc = alloc;
  rt().free = free;
}

void mpSetMemoryCallback(MpMemoryFn callback) { rt().memory = callback; }

int32_t mpOpen(MpHostContext* host, const MpOpenConfig* config) {
  Runtime& r = rt();
  r.error = MP_ERR_NONE;
  r.reason[0] = '\0';
  r.host = host;
  int32_t columns = kMpGridDefault, rows = kMpGridDefault, blinkLayers = 1;
  if (config != nullptr) {
    // A refused size returns before the old tables and grid size are touched, though the host is
    // already replaced.
    if (config->gridColumns < kMpGridMin || config->gridColumns > kMpGridMax || config->gridRows < kMpGridMin ||
        config->gridRows > kMpGridMax) {
      r.error = MP_ERR_ARGUMENT;
      return 0;
    }
    columns = config->gridColumns;
    rows = config->gridRows;
    blinkLayers = config->blinkLayers;
  }
  r.gridColumns = columns;
  r.gridRows = rows;
  r.blinkLayers = blinkLayers;
  mpReportMemory(tableMemory(columns, rows));
  // Opening again replaces the tables of the previous opening; on the first one these are null and
  // mpFree ignores them.
  mpFree(r.columnPositions);
  mpFree(r.rowPositions);
  r.columnPositions = static_cast<float*>(mpAlloc(static_cast<int64_t>(columns + 1) * 4));
  r.rowPositions = static_cast<float*>(mpAlloc(static_cast<int64_t>(rows + 1) * 4));
  if (r.columnPositions == nullptr || r.rowPositions == nullptr) {
    // Leaves both tables or neither, so the pointers never refer to freed memory.
    mpFree(r.columnPositions);
    mpFree(r.rowPositions);
    r.columnPositions = r.rowPositions = nullptr;
    r.error = MP_ERR_MEMORY;
    return 0;
  }
  for (int32_t i = 0; i <= columns; ++i)
    r.columnPositions[i] = columnCurve(5.0f * static_cast<float>(i) / static_cast<float>(columns)) / 9.0f;
  // Filled from the end: entry 0 is 1 and entry rows is 0, the reverse of the columns.
  for (int32_t i = 0; i <= rows; ++i)
    r.rowPositions[rows - i] = rowCurve(4.0f * static_cast<float>(i) / static_cast<float>(rows)) / 6.0f;
  buildBlinkCurves(r.blinkCurves);
  return 1;
}

int32_t mpClose() {
  Runtime& r = rt();
  // Has to be worked out before the grid size is zeroed below.
  const int32_t memory = tableMemory(r.gridColumns, r.gridRows);
  mpFree(r.columnPositions);
  mpFree(r.rowPositions);
  r.columnPositions = r.rowPositions = nullptr;
  r.gridColumns = r.gridRows = r.blinkLayers = 0;
  return mpReportMemory(-memory);
}

int32_t mpGetError() {
  const int32_t code = rt().error;
  rt().error = MP_ERR_NONE;
  return code;
}

const char* mpGetErrorReason() { return rt().reason; }

void* mpAlloc(int64_t size) {
  // The limit keeps the rounded size within int32_t; a size of 5 becomes 8.
  if (size < 0 || size > INT32_MAX - 3) return nullptr;
  const int32_t rounded = static_cast<int32_t>((size + 3) / 4 * 4);
  return rt().alloc != nullptr ? rt().alloc(rounded) : std::malloc(static_cast<size_t>(rounded));
}

void* mpAllocZero(int64_t count, int64_t size) {
  // Dividing the limit instead of multiplying first keeps the check itself from overflowing.
  if (count < 0 || size < 0 || (size != 0 && count > (INT32_MAX - 3) / size)) return nullptr;
  const int64_t bytes = (count * size + 3) / 4 * 4;
  void* block = mpAlloc(bytes);
  if (block != nullptr) std::memset(block, 0, static_cast<size_t>(bytes));
  return block;
}

void mpFree(void* block) {
  if (block == nullptr) return;
  if (rt().free != nullptr) rt().free(block);
  else std::free(block);
}

int32_t mpReportMemory(int32_t delta) { return rt().memory != nullptr ? rt().memory(delta) : 0; }

void mpSetError(int32_t code) { rt().error = code; }
void mpClearErrorReason() { rt().reason[0] = '\0'; }

void mpRefuseData(const char* format, ...) {
  Runtime& r = rt();
  va_list args;
  va_start(args, format);
  // Text beyond 159 characters is cut. The buffer is reused, so a pointer from mpGetErrorReason
  // shows the latest refusal.
  std::vsnprintf(r.reason, sizeof r.reason, format, args);
  va_end(args);
  r.error = MP_ERR_DATA;
  ++r.refusals;
  if (!r.quiet) QV_LOG_WARN("portrait: %s", r.reason);
}

uint32_t mpRefusalCount() { return rt().refusals; }
void mpSetRefusalsQuiet(bool quiet) { rt().quiet = quiet; }

MpHostContext* mpHost() { return rt().host; }
int32_t mpGridColumns() { return rt().gridColumns; }
int32_t mpGridRows() { return rt().gridRows; }
int32_t mpBlinkLayers() { return rt().blinkLayers; }
const float* mpColumnPositions() { return rt().columnPositions; }
const float* mpRowPositions() { return rt().rowPositions; }

const float* mpBlinkCurve(int32_t kind) {
  if (kind < 0 || kind >= kMpBlinkKinds) kind = 0;
  return rt().blinkCurves[kind];
}

float mpEase(float x) {
  if (x <= 0.0f) return 0.0f;
  if (x >= 1.0f) return 1.0f;
  // Returns the midpoint exactly, without the rounding of the sine.
  if (x == 0.5f) return 0.5f;
  return 0.5f + 0.5f * std::sin((180.0f * x - 90.0f) * kEasePi / 180.0f);
}

// Easing twice flattens the ends and steepens the middle: 0.25 gives about 0.146 after one pass
// and 0.052 after two.
float mpEase2(float x) { return mpEase(mpEase(x)); }
