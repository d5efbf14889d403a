/*
 * Shared helpers of the OpenGL layer: error reports, scratch memory, and a record of which texture
 * each unit holds. The record lets selects, binds and texturing switches skip GL calls that would
 * change nothing. It holds true only while such changes go through these functions; after GL calls
 * made elsewhere, libWinForgetTextureUnits makes it ask or set again. A new GL context empties it
 * as well.
 */
#include <GL/glew.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "base/Log.h"
#include "graphics/gpu/LibWinInternal.h"
#include "graphics/gpu/LibWinState.h"
#include "graphics/gpu/LibWinTypes.h"
#include "platform/display/Display.h"
#include "platform/gpu/GlCallCounts.h"

namespace {

constexpr size_t kSharedScratchBytes = size_t{16} << 20;

struct ScratchBuffers {
  std::unique_ptr<uint8_t[]> shared;
  std::unique_ptr<uint8_t[]> temporary;
};

ScratchBuffers& scratch() {
  static ScratchBuffers s;
  return s;
}

// What the units hold, as far as the layer set them; kUnknown where it did not (or may not) know.
constexpr int64_t kUnknown = -1;
struct UnitRecord {
  // Starts at a value no ordinary epoch has, so the first units() call runs forget and fills the
  // arrays, which have no initial values of their own.
  uint64_t epoch = ~uint64_t{0};
  int32_t active = -1;
  int64_t bound[kLibWinContextSlots];
  int8_t texturing[kLibWinContextSlots];  // -1 unknown, 0 off, 1 on
};

void forget(UnitRecord& r) {
  r.active = -1;
  for (int64_t& b : r.bound) b = kUnknown;
  for (int8_t& t : r.texturing) t = -1;
}

UnitRecord& units() {
  static UnitRecord r;
  const uint64_t epoch = platform::display::glContextEpoch();
  if (r.epoch != epoch) {
    r.epoch = epoch;
    forget(r);
  }
  return r;
}

bool activeKnown(const UnitRecord& r) { return r.active >= 0 && r.active < kLibWinContextSlots; }

}  // namespace

void libWinForgetTextureUnits() { forget(units()); }

void libWinCallerError(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  QV_LOG_ERROR("gpu caller error: %s", text);
}

void libWinDrainGlErrors() {
  // Bounded: without a context some drivers report an error on every call.
  for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

// Reads a single error, which may come from an earlier call; draining first ties it to `what`.
uint32_t libWinCheckGl(const char* what) {
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) QV_LOG_ERROR("gpu: %s failed (GL error 0x%04X)", what, error);
  return error;
}

// Requests up to 16 MiB share one buffer that is kept, so a second request returns the same
// memory. A larger one gets its own, which replaces the previous large one and lasts until
// libWinScratchDone. Null when the allocation fails.
uint8_t* libWinScratch(size_t bytes) {
  ScratchBuffers& s = scratch();
  if (bytes <= kSharedScratchBytes) {
    if (s.shared == nullptr) s.shared.reset(new (std::nothrow) uint8_t[kSharedScratchBytes]);
    return s.shared.get();
  }
  QV_LOG_DEBUG("! DXT_FIX_MEM_SIZE Range Over");
  s.temporary.reset(new (std::nothrow) uint8_t[bytes]);
  return s.temporary.get();
}

void libWinScratchDone() { scratch().temporary.reset(); }

LibWinTextureBindingGuard::LibWinTextureBindingGuard() : previous_(static_cast<int32_t>(libWinBoundTexture2D())) {}

// Restores the binding on the unit active now, so the guarded code has to come back to the unit it
// started on.
LibWinTextureBindingGuard::~LibWinTextureBindingGuard() { libWinBindTexture2D(static_cast<uint32_t>(previous_)); }

void libWinSelectUnit(int32_t unit) {
  UnitRecord& r = units();
  if (unit == r.active && activeKnown(r)) return;
  ++platform::gpu::glCalls().unitSelects;
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
  // A unit outside the recorded slots is stored too, but activeKnown rejects it, so the next
  // select calls GL again.
  r.active = unit;
}

void libWinBindTexture2D(uint32_t name) {
  UnitRecord& r = units();
  // With the active unit unknown the bind still goes to GL but is not recorded.
  if (activeKnown(r)) {
    if (r.bound[r.active] == static_cast<int64_t>(name)) return;
    r.bound[r.active] = name;
  }
  ++platform::gpu::glCalls().textureBinds;
  platform::gpu::glFragmentStateChanged(platform::gpu::kGlFragmentTexture);
  glBindTexture(GL_TEXTURE_2D, name);
}

uint32_t libWinBoundTexture2D() {
  UnitRecord& r = units();
  if (activeKnown(r) && r.bound[r.active] != kUnknown) return static_cast<uint32_t>(r.bound[r.active]);
  GLint name = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
  if (activeKnown(r)) r.bound[r.active] = name;
  return static_cast<uint32_t>(name);
}

// GL puts the binding back to 0 when a bound texture is deleted, and the record follows. Otherwise
// a new texture given the same name would look bound and its bind would be skipped.
void libWinForgetTexture2D(uint32_t name) {
  UnitRecord& r = units();
  for (int64_t& b : r.bound)
    if (b == static_cast<int64_t>(name)) b = 0;
}

namespace {

// Units past this count have no GL_TEXTURE_2D switch, so the callers skip it there. The answer is
// kept after the first query, and a failed query counts as one unit.
int32_t fixedUnits() {
  static GLint count = 0;
  if (count == 0) {
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &count);
    if (count <= 0) count = 1;
  }
  return count;
}

}  // namespace

bool libWinUnitHolds(int32_t unit, uint32_t name) {
  UnitRecord& r = units();
  if (!activeKnown(r) || unit < 0 || unit >= kLibWinContextSlots) return false;
  if (r.bound[unit] != static_cast<int64_t>(name)) return false;
  // Texturing is switched on the active unit; it must already be on there too.
  return unit >= fixedUnits() || r.active >= fixedUnits() || r.texturing[r.active] == 1;
}

// `unit` is only checked against the range; the switch acts on the active unit, so the caller
// selects it first.
void libWinSetTexturing2D(int32_t unit, bool on) {
  if (unit >= fixedUnits()) return;
  libWinSetActiveTexturing2D(on);
}

void libWinSetActiveTexturing2D(bool on) {
  UnitRecord& r = units();
  if (activeKnown(r)) {
    if (r.active >= fixedUnits()) return;
    if (r.texturing[r.active] == (on ? 1 : 0)) return;
    r.texturing[r.active] = on ? 1 : 0;
  }
  if (on) {
    glEnable(GL_TEXTURE_2D);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
}
