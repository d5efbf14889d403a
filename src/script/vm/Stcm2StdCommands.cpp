// The standard command set every VM has: return, yield, branches and loops, waits, the local stack,
// bounded string building, trigonometry in degrees, random numbers and a little geometry.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "graphics/math/VectorMath.h"
#include "runtime/util/CrtRandom.h"
#include "script/host/ScriptHost.h"
#include "script/vm/Stcm2Vm.h"

namespace {

// Trigonometry commands use the script compiler's single-precision pi (0x40490FD8); the geometry
// commands the nearest float to pi.
const float kTrigPi = 3.141592f;
const float kGeomPi = 3.1415927f;

// Leaves the current call by popping its frame; at depth 0 there is no caller, so the thread ends.
// It sets the instruction pointer itself and returns 0, because an advance flag would make the run
// loop add the size of this instruction on top.
int cmdReturn(Stcm2Vm* vm) {
  Stcm2Thread* t = vm->thread;
  if (t->depth <= 0) return kStcm2ResultEnd;
  --t->depth;
  // The frame stores the offset of the call itself, not of what follows it, so the call's size is
  // added below. A reset frame holds 0, which is why 0 counts as no call.
  const uint32_t call = t->frames[t->depth].returnInstruction;
  if (call == 0 || !t->image->isInstruction(call)) {
    stcm2Fault(vm, "return found no call at depth %d", t->depth);
    return 0;
  }
  t->ip = call + t->image->instruction(call).size;
  return 0;
}

// Both flags are needed: with the yield alone the next run would execute this same instruction
// again, which is how the waits below work.
int cmdYield(Stcm2Vm*) { return kStcm2ResultAdvance | kStcm2ResultYield; }

// An operator outside 0..5 compares false, so the conditional commands then take their jump. With
// a NaN operand, operator 5 alone holds.
template <typename T>
bool compare(T a, int32_t op, T b) {
  switch (op) {
    case 0:
      return a > b;
    case 1:
      return a < b;
    case 2:
      return a >= b;
    case 3:
      return a <= b;
    case 4:
      return a == b;
    case 5:
      return a != b;
    default:
      return false;
  }
}

// Returns 0 since the jump has already placed the instruction pointer. If the label is bad, the
// fault flag is set and the run loop ends the thread whatever is returned here.
int jumpTo(Stcm2Vm* vm, int n) {
  stcm2JumpToArg(vm, n);
  return 0;
}

// The jump is taken when the comparison fails: with arguments 5, 0, 3 the test 5 > 3 holds and
// execution falls through, while 2, 0, 3 goes to the label in argument 3.
int cmdIfInt(Stcm2Vm* vm) {
  if (compare(stcm2ArgInt(vm, 0), stcm2ArgInt(vm, 1), stcm2ArgInt(vm, 2))) return kStcm2ResultAdvance;
  return jumpTo(vm, 3);
}

int cmdIfFloat(Stcm2Vm* vm) {
  if (compare(stcm2ArgFloat(vm, 0), stcm2ArgInt(vm, 1), stcm2ArgFloat(vm, 2))) return kStcm2ResultAdvance;
  return jumpTo(vm, 3);
}

// Counts first and tests afterwards, so a body placed before this command runs at least once. From
// counter 0 with limit 3 it jumps back at 1 and 2 and falls through at 3. The addition is unsigned
// so that a counter at INT32_MAX wraps without undefined behaviour.
int cmdLoop(Stcm2Vm* vm) {
  const int32_t counter = static_cast<int32_t>(static_cast<uint32_t>(stcm2ArgInt(vm, 1)) + 1u);
  stcm2SetArgInt(vm, 1, counter);
  if (counter >= stcm2ArgInt(vm, 2)) return kStcm2ResultAdvance;
  return jumpTo(vm, 0);
}

int cmdJump(Stcm2Vm* vm) { return jumpTo(vm, 0); }

// Yields without advancing, so the same instruction is executed again on the next run, with the
// command state counting the yields so far. A wait of 2 yields twice and advances on the third
// execution; 0 or less advances at once. The run loop clears the state when the instruction
// pointer moves.
int cmdWaitSteps(Stcm2Vm* vm) {
  int32_t* s = stcm2GetCommandState(vm);
  if (*s >= stcm2ArgInt(vm, 0)) return kStcm2ResultAdvance;
  ++*s;
  return kStcm2ResultYield;
}

int cmdWaitScaled(Stcm2Vm* vm) {
  if (stcm2HostIsUnscaled(vm->user)) return cmdWaitSteps(vm);
  const Stcm2TimeScale& scale = stcm2HostGetTimeScale();
  const float c = scale.current;
  // A scale of zero, below zero or NaN holds the wait with its count untouched, and keeps the
  // division below from seeing a zero.
  if (!(c > 0.0f)) return kStcm2ResultYield;
  int32_t* s = stcm2GetCommandState(vm);
  // The state counts steps, not scaled time, so a new scale needs a converted count to keep the
  // elapsed time. Ten steps at scale 1 become 20 at scale 0.5, and 20 * 0.5 is still 10.
  if (scale.changed && !stcm2HostIsCatchingUp()) {
    *s = stcm2TruncToInt(static_cast<float>(*s) * (scale.previous / c));
  }
  if (static_cast<float>(*s) * c >= static_cast<float>(stcm2ArgInt(vm, 0))) return kStcm2ResultAdvance;
  ++*s;
  return kStcm2ResultYield;
}

// Locals: descriptors at stack[0, count), storage from the limit to 255. A push that does not fit
// the free space is ignored and the script continues; a count of 0 pushes an empty local, so the pops
// that follow stay paired with their pushes. A negative count would place storage above the stack and
// is ignored too.
int cmdPushLocal(Stcm2Vm* vm) {
  Stcm2Thread* t = vm->thread;
  const int32_t type = stcm2ArgInt(vm, 0);
  const int32_t count = stcm2ArgInt(vm, 1);
  const int32_t sp = t->localCount, limit = t->localLimit;
  // 0x7fff is the most the descriptor's 15-bit count can hold. The last test keeps at least one
  // free word between the descriptors, which grow up, and the storage, which grows down: with sp 0
  // and limit 256, a count of 254 fits and 255 does not.
  if (count < 0 || count > 0x7fff || limit - count <= sp + 1) return kStcm2ResultAdvance;
  const uint32_t first = static_cast<uint32_t>(limit - count);
  // Type in bits 31..30, count in bits 29..15, first storage word in bits 14..0. Type 1 with 4
  // elements at word 252 gives 0x400200fc. localAt in the VM unpacks the same layout, so the two
  // must change together.
  t->stack[sp] = (static_cast<uint32_t>(type) << 30) | (static_cast<uint32_t>(count) << 15) | first;
  // The words may still hold values of a local popped earlier, so a new local is cleared to start
  // at zero.
  if (count > 0) std::memset(t->stack + first, 0, static_cast<size_t>(count) * 4);
  t->localCount = sp + 1;
  t->localLimit = limit - count;
  return kStcm2ResultAdvance;
}

// Reads the element count back from the top descriptor to know how much storage to release. The
// clamp keeps the limit inside the stack whatever that count says, and a pop with no locals does
// nothing.
int cmdPopLocal(Stcm2Vm* vm) {
  Stcm2Thread* t = vm->thread;
  if (t->localCount <= 0) return kStcm2ResultAdvance;
  const uint32_t count = (t->stack[t->localCount - 1] >> 15) & 0x7fffu;
  t->localLimit = std::min<int32_t>(kStcm2StackWords, t->localLimit + static_cast<int32_t>(count));
  --t->localCount;
  return kStcm2ResultAdvance;
}

int cmdNothing(Stcm2Vm*) { return kStcm2ResultAdvance; }

// ---- Strings: every write stays inside the destination's declared length ------------------------

struct Text {
  uint8_t* data;
  uint32_t room;  // bytes that may be written, the terminating NUL included
};

// Success promises at least one writable byte, which appendBounded needs for its terminator. When
// it fails, the string commands skip the write and the script goes on.
bool destination(Stcm2Vm* vm, int n, Text* out) {
  out->data = static_cast<uint8_t*>(stcm2GetArgInt(vm, n));
  out->room = stcm2GetDataLength(vm, n);
  return out->data != nullptr && out->room > 0;
}

// Text without a NUL ends at its declared length. A missing argument gives length 0 and a null
// pointer, which appendBounded does not read because it copies nothing.
uint32_t sourceLength(Stcm2Vm* vm, int n, const uint8_t** text) {
  *text = static_cast<const uint8_t*>(stcm2GetArgInt(vm, n));
  if (*text == nullptr) return 0;
  const uint32_t extent = stcm2GetDataLength(vm, n);
  const void* nul = std::memchr(*text, 0, extent);
  return nul != nullptr ? static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - *text) : extent;
}

// Appends whole units of `unit` bytes that fit, then terminates.
void appendBounded(Text& d, uint32_t at, const uint8_t* bytes, uint32_t length, uint32_t unit) {
  // One byte is held back for the NUL. `at` must be below d.room or this unsigned subtraction
  // wraps. With room 8 and at 5, two bytes can be added and the NUL lands at 7.
  const uint32_t room = d.room - 1 - at;
  uint32_t take = std::min(length, room);
  // Drops a trailing partial unit: with 3 bytes free and two-byte characters only 2 are copied, so
  // no half character is left at the end.
  take -= take % unit;
  // memmove because source and destination may overlap, for instance when a script appends a
  // string to itself.
  if (take > 0) std::memmove(d.data + at, bytes, take);
  d.data[at + take] = 0;
}

// Returns d.room when there is no NUL, a value no terminated string can give, so callers can tell
// a string they must not extend.
uint32_t currentLength(const Text& d) {
  const void* nul = std::memchr(d.data, 0, d.room);
  return nul != nullptr ? static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - d.data) : d.room;
}

int cmdStrCopy(Stcm2Vm* vm) {
  Text d;
  if (!destination(vm, 0, &d)) return kStcm2ResultAdvance;
  const uint8_t* s;
  const uint32_t length = sourceLength(vm, 1, &s);
  appendBounded(d, 0, s, length, 1);
  return kStcm2ResultAdvance;
}

int cmdStrAppend(Stcm2Vm* vm) {
  Text d;
  if (!destination(vm, 0, &d)) return kStcm2ResultAdvance;
  const uint32_t at = currentLength(d);
  if (at >= d.room) return kStcm2ResultAdvance;  // unterminated: no room known to be free
  const uint8_t* s;
  const uint32_t length = sourceLength(vm, 1, &s);
  appendBounded(d, at, s, length, 1);
  return kStcm2ResultAdvance;
}

int cmdStrAppendNumber(Stcm2Vm* vm) {
  Text d;
  if (!destination(vm, 0, &d)) return kStcm2ResultAdvance;
  const int32_t mode = stcm2ArgInt(vm, 1);
  const int32_t value = stcm2ArgInt(vm, 2);
  char digits[16];
  // The longest int takes 11 characters, so 22 bytes when each becomes two; 32 holds every mode.
  uint8_t text[32];
  uint32_t length = 0, unit = 1;
  switch (mode) {
    case 0:
    case 1:
      length = static_cast<uint32_t>(std::snprintf(reinterpret_cast<char*>(text), sizeof text, mode == 0 ? "%d" : "%4d", value));
      break;
    case 2:
      // Full-width digits and minus in code page 932.
      std::snprintf(digits, sizeof digits, "%d", value);
      unit = 2;
      for (const char* c = digits; *c != '\0'; ++c) {
        if (*c == '-') {
          text[length++] = 0x81;
          text[length++] = 0x7c;
        } else if (*c >= '0' && *c <= '9') {
          text[length++] = 0x82;
          // The digits are consecutive in the second byte, so 7 becomes 0x82 0x56.
          text[length++] = static_cast<uint8_t>(0x4f + (*c - '0'));
        }
      }
      break;
    default:
      return kStcm2ResultAdvance;
  }
  const uint32_t at = currentLength(d);
  if (at < d.room) appendBounded(d, at, text, length, unit);
  return kStcm2ResultAdvance;
}

// ---- Numbers -----------------------------------------------------------------------------------

float degreesToRadians(float degrees) { return degrees * kTrigPi / 180.0f; }

int cmdSin(Stcm2Vm* vm) {
  stcm2SetArgFloat(vm, 0, static_cast<float>(std::sin(static_cast<double>(degreesToRadians(stcm2ArgFloat(vm, 1))))));
  return kStcm2ResultAdvance;
}

int cmdCos(Stcm2Vm* vm) {
  stcm2SetArgFloat(vm, 0, static_cast<float>(std::cos(static_cast<double>(degreesToRadians(stcm2ArgFloat(vm, 1))))));
  return kStcm2ResultAdvance;
}

int cmdTan(Stcm2Vm* vm) {
  stcm2SetArgFloat(vm, 0, static_cast<float>(std::tan(static_cast<double>(degreesToRadians(stcm2ArgFloat(vm, 1))))));
  return kStcm2ResultAdvance;
}

// Argument 1 is y and argument 2 is x; the result is in degrees, so (1, 1) gives about 45.
// Converting both inputs scales them by the same factor, which leaves the angle unchanged apart
// from rounding.
int cmdAtan2(Stcm2Vm* vm) {
  const double y = degreesToRadians(stcm2ArgFloat(vm, 1));
  const double x = degreesToRadians(stcm2ArgFloat(vm, 2));
  stcm2SetArgFloat(vm, 0, static_cast<float>(std::atan2(y, x)) * 180.0f / kTrigPi);
  return kStcm2ResultAdvance;
}

int cmdRandomMod(Stcm2Vm* vm) {
  // Taken as unsigned, so a negative modulus acts as a very large one. Zero is answered below
  // before the remainder, which would otherwise divide by zero.
  const uint32_t n = static_cast<uint32_t>(stcm2ArgInt(vm, 1));
  if (n == 0) {
    stcm2SetArgInt(vm, 0, 0);
    return kStcm2ResultAdvance;
  }
  const uint32_t a = static_cast<uint32_t>(crtRand());
  const uint32_t b = static_cast<uint32_t>(crtRand()) % 3u;
  stcm2SetArgInt(vm, 0, static_cast<int32_t>((a + b) % n));
  return kStcm2ResultAdvance;
}

// lo + rand() mod (hi - lo + 1), in 64 bits: the full int range has 2^32 values.
int32_t randomInRange(int32_t a, int32_t b) {
  if (a == b) return a;
  // The bounds may come in either order: 5 and 3 give lo 3 and span 3, and a draw of 10 then
  // yields 3 + 10 % 3 = 4.
  const int64_t lo = std::min(a, b), hi = std::max(a, b);
  const int64_t span = hi - lo + 1;
  return static_cast<int32_t>(lo + static_cast<int64_t>(crtRand()) % span);
}

// Moves in steps of one ten-thousandth of the range: a draw of 2500 between 2 and 6 gives 0.25 * 4
// + 2 = 3. The bounds are not sorted; with lo above hi the value runs downwards from lo.
float randomInRangeF(float lo, float hi) {
  return static_cast<float>(crtRand() % 10000) / 10000.0f * (hi - lo) + lo;
}

int cmdRandomRange(Stcm2Vm* vm) {
  stcm2SetArgInt(vm, 0, randomInRange(stcm2ArgInt(vm, 1), stcm2ArgInt(vm, 2)));
  return kStcm2ResultAdvance;
}

int cmdRandomRangeF(Stcm2Vm* vm) {
  stcm2SetArgFloat(vm, 0, randomInRangeF(stcm2ArgFloat(vm, 1), stcm2ArgFloat(vm, 2)));
  return kStcm2ResultAdvance;
}

int cmdAddRandomRange(Stcm2Vm* vm) {
  const uint32_t add = static_cast<uint32_t>(randomInRange(stcm2ArgInt(vm, 1), stcm2ArgInt(vm, 2)));
  // Added as unsigned so that a sum beyond the int range wraps instead of being undefined.
  stcm2SetArgInt(vm, 0, static_cast<int32_t>(static_cast<uint32_t>(stcm2ArgInt(vm, 0)) + add));
  return kStcm2ResultAdvance;
}

int cmdAddRandomRangeF(Stcm2Vm* vm) {
  const float add = randomInRangeF(stcm2ArgFloat(vm, 1), stcm2ArgFloat(vm, 2));
  stcm2SetArgFloat(vm, 0, stcm2ArgFloat(vm, 0) + add);
  return kStcm2ResultAdvance;
}

int cmdDistance2(Stcm2Vm* vm) {
  const float dx = stcm2ArgFloat(vm, 1) - stcm2ArgFloat(vm, 3);
  const float dy = stcm2ArgFloat(vm, 2) - stcm2ArgFloat(vm, 4);
  stcm2SetArgFloat(vm, 0, static_cast<float>(std::sqrt(static_cast<double>(dy * dy + dx * dx))));
  return kStcm2ResultAdvance;
}

int cmdDistance3(Stcm2Vm* vm) {
  const float dx = stcm2ArgFloat(vm, 1) - stcm2ArgFloat(vm, 4);
  const float dy = stcm2ArgFloat(vm, 2) - stcm2ArgFloat(vm, 5);
  const float dz = stcm2ArgFloat(vm, 3) - stcm2ArgFloat(vm, 6);
  stcm2SetArgFloat(vm, 0, static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy + dz * dz))));
  return kStcm2ResultAdvance;
}

// Reads three consecutive floats of one argument, so it needs 12 bytes. A shorter one raises a
// fault and the missing parts read as 0; the command still runs to its end before the thread is
// stopped.
Vector3 vectorArg(Stcm2Vm* vm, int n) {
  Vector3 v;
  v.x = stcm2ArgFloatAt(vm, n, 0);
  v.y = stcm2ArgFloatAt(vm, n, 1);
  v.z = stcm2ArgFloatAt(vm, n, 2);
  return v;
}

void setVectorArg(Stcm2Vm* vm, int n, float x, float y, float z) {
  stcm2SetArgFloatAt(vm, n, 0, x);
  stcm2SetArgFloatAt(vm, n, 1, y);
  stcm2SetArgFloatAt(vm, n, 2, z);
}

int cmdDirectionAngles(Stcm2Vm* vm) {
  const Vector3 a = vectorArg(vm, 0), b = vectorArg(vm, 1);
  // Equal points have no direction, so the angles are set to zero.
  if (a.x == b.x && a.y == b.y && a.z == b.z) {
    setVectorArg(vm, 2, 0.0f, 0.0f, 0.0f);
    return kStcm2ResultAdvance;
  }
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  const float yaw = static_cast<float>(std::atan2(dx, dz));
  // With this yaw, dx * sin + dz * cos is the horizontal length, so pitch is the elevation above
  // the xz plane. For a difference of (3, 5, 4) that length is 5 and the pitch 45 degrees.
  const float pitch = static_cast<float>(std::atan2(dy, dx * std::sin(static_cast<double>(yaw)) +
                                                            dz * std::cos(static_cast<double>(yaw))));
  setVectorArg(vm, 2, pitch * 180.0f / kGeomPi, yaw * 180.0f / kGeomPi, 0.0f);
  return kStcm2ResultAdvance;
}

int cmdTransformPoint(Stcm2Vm* vm) {
  const Vector3 position = vectorArg(vm, 0), rotation = vectorArg(vm, 1), point = vectorArg(vm, 2);
  const float toRadians = kGeomPi / 180.0f;
  Matrix44 m;
  // The order is Z, X, Y and then the translation. Matrix products do not commute, so swapping
  // these calls would move the point elsewhere.
  mtxRotationZ(&m, rotation.z * toRadians);
  mtxRotateX(&m, m, rotation.x * toRadians);
  mtxRotateY(&m, m, rotation.y * toRadians);
  mtxTranslate(&m, m, position.x, position.y, position.z);
  Vector4 in, out;
  // w is 1 so that the translation applies to the point.
  in.Set(point.x, point.y, point.z, 1.0f);
  m.Transform(&out, in);
  setVectorArg(vm, 3, out.x, out.y, out.z);
  return kStcm2ResultAdvance;
}

struct Entry {
  uint32_t opcode;
  Stcm2Command handler;
};

const Entry kStdCommands[] = {
    {0, cmdReturn},          {2, cmdYield},           {3, cmdIfInt},           {4, cmdIfFloat},
    {5, cmdLoop},            {6, cmdJump},            {7, cmdWaitScaled},      {8, cmdWaitSteps},
    {17, cmdPushLocal},      {18, cmdPopLocal},       {80, cmdStrCopy},        {81, cmdStrAppend},
    {82, cmdStrAppendNumber}, {100, cmdSin},          {101, cmdCos},           {102, cmdTan},
    {103, cmdAtan2},         {110, cmdRandomMod},     {111, cmdRandomRange},   {112, cmdRandomRangeF},
    {113, cmdAddRandomRange}, {114, cmdAddRandomRangeF}, {115, cmdDistance2},  {116, cmdDistance3},
    {117, cmdDirectionAngles}, {118, cmdTransformPoint},
};

}  // namespace

void stcm2RegisterStdCommands(Stcm2Vm* vm) {
  // Registration refuses an opcode that is already taken and the result is not looked at here, so
  // each opcode in the table has to be unique.
  for (const Entry& e : kStdCommands) stcm2RegisterCommand(vm, e.opcode, e.handler);
  // These ten opcodes do nothing, but they need a handler: the run loop ends a thread that meets
  // an opcode without one.
  for (uint32_t op = 60; op <= 69; ++op) stcm2RegisterCommand(vm, op, cmdNothing);
}
