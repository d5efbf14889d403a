/*
 * Runs script threads over a checked image, one instruction at a time. stcm2Run decodes the
 * current instruction's arguments into the frame at the thread's depth as typed addresses, then
 * enters a call, does built-in arithmetic or invokes a registered command. Commands reach their
 * operands through the accessors at the end, which use the frame the loop set last, and their
 * result bits decide whether the thread advances, yields or ends. A failed check just sets a fault
 * flag; the loop sees it and resets the thread. stcm2VmInit must come first, as it clears the
 * handler table and registers the standard commands.
 */
#include "script/vm/Stcm2Vm.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/Log.h"

namespace {

constexpr uint32_t kLow30 = 0x3fffffffu;

// memcpy makes the load valid at any alignment and lets the same bytes be read as integer or float
// without breaking the aliasing rules.
inline uint32_t stcm2VmLoad32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline float loadFloat(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}
inline float bitsToFloat(uint32_t bits) {
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}
inline uint32_t floatToBits(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return bits;
}

// Logs and sets the flag but does not unwind: the caller must still return, and stcm2Run ends the
// thread once control is back in its loop. Text beyond 255 characters is cut.
void faultV(Stcm2Vm* vm, const char* format, va_list args) {
  char text[256];
  std::vsnprintf(text, sizeof text, format, args);
  const Stcm2Thread* t = vm->thread;
  QV_LOG_WARN("stcm2: thread %d ended at offset %u: %s", vm->user, t != nullptr ? t->ip : 0u, text);
  vm->faulted = 1;
}

void fault(Stcm2Vm* vm, const char* format, ...) __attribute__((format(printf, 2, 3)));
void fault(Stcm2Vm* vm, const char* format, ...) {
  va_list args;
  va_start(args, format);
  faultV(vm, format, args);
  va_end(args);
}

// A local's descriptor checked against the stack: first storage word and element count.
bool localAt(Stcm2Vm* vm, uint32_t depthN, uint32_t* first, uint32_t* count, bool* isFloat) {
  Stcm2Thread* t = vm->thread;
  // Locals are numbered from the top: with 3 pushed, local 0 is the descriptor at stack[2] and
  // local 2 the one at stack[0]. Unless this test comes first, the subtraction below would wrap.
  if (depthN >= static_cast<uint32_t>(t->localCount)) {
    fault(vm, "local %u is not pushed (%d locals)", depthN, t->localCount);
    return false;
  }
  const uint32_t d = t->stack[static_cast<uint32_t>(t->localCount) - depthN - 1];
  *first = d & 0x7fffu;
  *count = (d >> 15) & 0x7fffu;
  *isFloat = (d >> 30) != 0;
  // Once this passes, an index below the count stays inside the stack, so callers test against the
  // count alone.
  if (*first + *count > static_cast<uint32_t>(kStcm2StackWords)) {
    fault(vm, "local %u has a damaged descriptor 0x%08x", depthN, d);
    return false;
  }
  return true;
}

// The integer an argument word names as an index: immediates, element 0 of a local, the first
// element of a global object, a parameter's or thread variable's value (floats truncated).
bool resolveIndex(Stcm2Vm* vm, uint32_t w, int32_t* out) {
  Stcm2Thread* t = vm->thread;
  switch (stcm2ArgKind(w)) {
    case kStcm2KindImmediate:
      *out = static_cast<int32_t>(w & kLow30);
      return true;
    case kStcm2KindLocal: {
      uint32_t first, count;
      bool isFloat;
      if (!localAt(vm, w & kLow30, &first, &count, &isFloat)) return false;
      if (count == 0) {
        fault(vm, "index local %u has no elements", w & kLow30);
        return false;
      }
      const uint32_t v = t->stack[first];
      *out = isFloat ? stcm2TruncToInt(bitsToFloat(v)) : static_cast<int32_t>(v);
      return true;
    }
    case kStcm2KindGlobal:  // checked at load: a data object with at least one element
      *out = static_cast<int32_t>(stcm2VmLoad32(t->image->base() + w + kStcm2DataHeader));
      // Read from the live image, so the index follows what the script last stored there.
      return true;
    default:
      break;
  }
  if (w >= kStcm2SpecialParam && w < kStcm2SpecialParam + 16) {
    const uint32_t k = w - kStcm2SpecialParam;
    // Parameters belong to the call that entered this code, so they are in the frame one level
    // below the current depth. At depth 0 there is no such call.
    if (t->depth < 1 || k >= static_cast<uint32_t>(t->frames[t->depth - 1].argCount)) {
      fault(vm, "index parameter %u has no argument at depth %d", k, t->depth);
      return false;
    }
    const Stcm2Arg& a = t->frames[t->depth - 1].args[k];
    if (a.extent < 4) {
      fault(vm, "index parameter %u names fewer than 4 bytes", k);
      return false;
    }
    *out = a.type == kStcm2TypeFloat ? stcm2TruncToInt(loadFloat(a.address)) : static_cast<int32_t>(stcm2VmLoad32(a.address));
    return true;
  }
  if (w >= kStcm2SpecialThreadVar && w < kStcm2SpecialThreadVar + 8) {
    const uint32_t j = w - kStcm2SpecialThreadVar;
    *out = j < 4 ? static_cast<int32_t>(t->vars[j]) : stcm2TruncToInt(bitsToFloat(t->vars[j]));
    return true;
  }
  *out = 0;
  // Any other special word counts as index 0.
  return true;
}

// Fills the frame with addresses, not values, so a command can write through its arguments. A
// false return means a fault is already logged and the frame is only partly filled.
bool decodeArgs(Stcm2Vm* vm, uint32_t at, const Stcm2InstrHeader& h, Stcm2Frame* f) {
  Stcm2Thread* t = vm->thread;
  Stcm2Image* image = t->image;
  f->argCount = h.argCount;
  for (int32_t i = 0; i < h.argCount; ++i) {
    const uint8_t* r = image->argRecord(at, i);
    const uint32_t w0 = stcm2VmLoad32(r), w1 = stcm2VmLoad32(r + 4), w2 = stcm2VmLoad32(r + 8);
    Stcm2Arg& a = f->args[i];
    switch (stcm2ArgKind(w0)) {
      case kStcm2KindImmediate:
        // The value is copied into the frame to give it an address; a command that writes to it
        // changes this copy and not the script. With the two kind bits masked off, an immediate
        // lies in 0..0x3fffffff and cannot be negative.
        f->immediates[i] = static_cast<int32_t>(w0 & kLow30);
        a = {reinterpret_cast<uint8_t*>(&f->immediates[i]), 4, kStcm2TypeInt, 0};
        continue;
      case kStcm2KindLocal: {
        uint32_t first, count;
        bool isFloat;
        int32_t index;
        if (!localAt(vm, w0 & kLow30, &first, &count, &isFloat) || !resolveIndex(vm, w2, &index)) return false;
        if (index < 0 || static_cast<uint32_t>(index) >= count) {
          fault(vm, "local %u element %d is outside its %u elements", w0 & kLow30, index, count);
          return false;
        }
        const uint32_t word = first + static_cast<uint32_t>(index);
        // The extent runs from the chosen element to the end of the local: index 2 of 5 elements
        // leaves 12 bytes, so a command may read on through the rest as an array.
        a = {reinterpret_cast<uint8_t*>(&t->stack[word]), (count - static_cast<uint32_t>(index)) * 4,
             isFloat ? kStcm2TypeFloat : kStcm2TypeInt, 0};
        continue;
      }
      case kStcm2KindGlobal: {
        uint32_t type = 0, rowLength = 0, length = 0;
        image->dataObject(w0, &type, &rowLength, &length);  // checked at load
        int32_t column, row;
        if (!resolveIndex(vm, w1, &column) || !resolveIndex(vm, w2, &row)) return false;
        // Computed in 64 bits so that a large row cannot wrap back into range. With rows of 10,
        // row 2 and column 3 give element 23; in an object of 100 bytes that is byte 92, with 8
        // bytes left as extent.
        const int64_t element = static_cast<int64_t>(row) * rowLength + column;
        // Compared in words: a far row of an object with long rows would overflow its byte count.
        if (row < 0 || column < 0 || element >= static_cast<int64_t>(length / 4)) {
          fault(vm, "global element [%d][%d] lies outside the object at %u (%u bytes, rows of %u)", row, column, w0,
                length, rowLength);
          return false;
        }
        const uint32_t offset = static_cast<uint32_t>(element) * 4;
        a = {image->base() + w0 + kStcm2DataHeader + offset, length - offset, static_cast<int8_t>(type & 0xffu), 1};
        continue;
      }
      default:
        break;
    }
    if (w0 >= kStcm2SpecialParam && w0 < kStcm2SpecialParam + 16) {
      const uint32_t k = w0 - kStcm2SpecialParam;
      if (t->depth < 1 || k >= static_cast<uint32_t>(t->frames[t->depth - 1].argCount)) {
        fault(vm, "parameter %u has no argument at depth %d", k, t->depth);
        return false;
      }
      // Copies the caller's address and extent, so a parameter handed down through several calls
      // still refers to the first caller's storage. The caller's frame stays intact meanwhile
      // because deeper instructions decode into higher frames.
      a = t->frames[t->depth - 1].args[k];
    } else if (w0 >= kStcm2SpecialThreadVar && w0 < kStcm2SpecialThreadVar + 8) {
      const uint32_t j = w0 - kStcm2SpecialThreadVar;
      a = {reinterpret_cast<uint8_t*>(&t->vars[j]), (kStcm2ThreadVars - j) * 4, j < 4 ? kStcm2TypeInt : kStcm2TypeFloat, 0};
    } else if (w0 == kStcm2SpecialData2 || w0 == kStcm2SpecialData3) {
      // The extent is the rest of the image. The length word is read from the 4 bytes before the
      // address, so it is claimed only if w1 leaves room for them after the image start.
      a = {image->base() + w1, image->size() - w1, w0 == kStcm2SpecialData2 ? kStcm2TypeData : kStcm2TypeData3,
           static_cast<uint8_t>(w1 >= 4)};
    } else {  // the indirect argument: the resource entry's slot word, which holds a handle
      a = {image->base() + w1 + 8, 4, kStcm2TypeIndirect, 0};
    }
  }
  return true;
}

bool readWord(Stcm2Vm* vm, const Stcm2Arg& a, uint32_t* out) {
  if (a.extent < 4) {
    fault(vm, "an operand names fewer than 4 bytes");
    return false;
  }
  *out = stcm2VmLoad32(a.address);
  return true;
}

// d = a op b on integers, wrapping; division and remainder by 0 give 0.
int32_t intOp(uint32_t k, int32_t a, int32_t b) {
  // Add, subtract, multiply and left shift work on the unsigned copies, where overflow wraps by
  // definition.
  const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
  switch (k) {
    case 0:
      return static_cast<int32_t>(ua + ub);
    case 1:
      return static_cast<int32_t>(ua - ub);
    case 2:
      return static_cast<int32_t>(ua * ub);
    case 3:
      if (b == 0) return 0;
      if (b == -1) return static_cast<int32_t>(0u - ua);  // INT32_MIN / -1 wraps instead of trapping
      return a / b;
    case 4:
      // The remainder by -1 is 0 for any value, and computing it for INT32_MIN could trap.
      if (b == 0 || b == -1) return 0;
      return a % b;
    case 5:
      // Shift counts use their low five bits, so 1 shifted by 33 gives 2.
      return static_cast<int32_t>(ua << (ub & 31u));
    case 6:
      return a >> (ub & 31u);
    case 7:
      return a & b;
    case 8:
      return a ^ b;
    case 9:
      return a | b;
    default:
      return b;  // 10: assignment
  }
}

// false: the float form does nothing for this operation.
bool floatOp(uint32_t k, float a, float b, float* out) {
  switch (k) {
    case 0:
      *out = a + b;
      return true;
    case 1:
      *out = a - b;
      return true;
    case 2:
      *out = a * b;
      return true;
    // Division by zero gives 0 as in the integer form, not an infinity or NaN.
    case 3:
      *out = b == 0.0f ? 0.0f : a / b;
      return true;
    case 10:
      *out = b;
      return true;
    // Remainder, shifts and bit operations have no float form; the caller then leaves the
    // destination as it was.
    default:
      return false;
  }
}

void arithmetic(Stcm2Vm* vm, uint32_t opcode, const Stcm2Frame* f) {
  // Both ranges map to the same operation number: 0xffffff02 and 0xffffff0c are both
  // multiplication, k = 2, with three and two operands.
  const bool three = opcode < kStcm2Arith2First;
  const uint32_t k = three ? opcode - kStcm2Arith3First : opcode - kStcm2Arith2First;
  const Stcm2Arg& d = f->args[0];
  // A destination that is neither integer nor float is skipped without a fault, and the script
  // goes on.
  if (d.type != kStcm2TypeInt && d.type != kStcm2TypeFloat) return;
  uint32_t dw, aw, bw;
  const Stcm2Arg& a = three ? f->args[1] : d;
  const Stcm2Arg& b = three ? f->args[2] : f->args[1];
  // All operands are loaded before the result is stored, so the destination may also be a source.
  // Its own word is read in the three-operand form too, which proves it has 4 bytes to write.
  if (!readWord(vm, d, &dw) || !readWord(vm, a, &aw) || !readWord(vm, b, &bw)) return;
  uint32_t result;
  // The destination's type picks the arithmetic. For an integer holding 1, adding the float 2.9
  // truncates the operand first and gives 3, not a truncated 3.9.
  if (d.type == kStcm2TypeInt) {
    auto asInt = [](const Stcm2Arg& x, uint32_t w) {
      return x.type == kStcm2TypeInt ? static_cast<int32_t>(w) : stcm2TruncToInt(bitsToFloat(w));
    };
    result = static_cast<uint32_t>(intOp(k, asInt(a, aw), asInt(b, bw)));
  } else {
    // Three-operand forms read a float operand only when it is typed float; two-operand forms read the
    // source as an integer only when it is typed integer.
    auto asFloat = [three](const Stcm2Arg& x, uint32_t w) {
      const bool isFloat = three ? x.type == kStcm2TypeFloat : x.type != kStcm2TypeInt;
      return isFloat ? bitsToFloat(w) : static_cast<float>(static_cast<int32_t>(w));
    };
    const float fa = three ? asFloat(a, aw) : bitsToFloat(aw);
    float r;
    if (!floatOp(k, fa, asFloat(b, bw), &r)) return;
    result = floatToBits(r);
  }
  std::memcpy(d.address, &result, 4);
}

}  // namespace

int32_t stcm2TruncToInt(float value) {
  // The lower bound is the next float below -2^31, so -2^31 itself is still converted. The test is
  // written negated so that NaN fails it too; a plain cast of such values would be undefined.
  if (!(value > -2147483904.0f && value < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Frame arguments are left in place, since an argument count of 0 already hides them. The
// generation goes up instead of being cleared: stcm2Run compares it around each command to notice
// that the thread was reset meanwhile.
void stcm2ThreadReset(Stcm2Thread* thread) {
  thread->ip = 0;
  thread->image = nullptr;
  for (Stcm2Frame& f : thread->frames) {
    f.returnInstruction = 0;
    f.argCount = 0;
  }
  thread->depth = 0;
  thread->callCount = 0;
  thread->commandState = 0;
  std::memset(thread->vars, 0, sizeof thread->vars);
  thread->localCount = 0;
  // Storage for locals grows down from the end of the stack, so an empty stack has its limit
  // there.
  thread->localLimit = kStcm2StackWords;
  ++thread->generation;
}

bool stcm2ThreadStart(Stcm2Thread* thread, Stcm2Image* image, uint32_t entry) {
  // Tested before the reset, so a refused start leaves the thread as it was. A successful one
  // clears the thread variables, so values meant for the script must be set afterwards.
  if (image == nullptr || !image->valid() || !image->isInstruction(entry)) return false;
  stcm2ThreadReset(thread);
  thread->image = image;
  thread->ip = entry;
  return true;
}

// Returns 0 when started and 1 when refused, the reverse of stcm2ThreadStart's bool.
int stcm2ThreadStartLabel(Stcm2Thread* thread, Stcm2Image* image, const char* name) {
  if (image == nullptr || !image->valid()) {
    QV_LOG_WARN("stcm2: cannot start \"%s\": the image is not open", name ? name : "");
    return 1;
  }
  const int32_t n = image->findExport(name);
  if (n < 0) {
    QV_LOG_WARN("stcm2: cannot start \"%s\": no such export", name ? name : "");
    return 1;
  }
  // The export test covers every path reachable from the label, whereas stcm2ThreadStart looks
  // only at the entry instruction, so both are asked.
  if (!image->isCodeEntry(n) || !stcm2ThreadStart(thread, image, image->exportOffset(n))) {
    const Stcm2CodeDamage d = image->codeDamage(n);
    QV_LOG_WARN("stcm2: cannot start \"%s\": the export is not sound code: at offset %u %s", name, d.offset,
                d.reason != nullptr ? d.reason : "no instruction");
    return 1;
  }
  return 0;
}

// Returns 1 while the thread is alive, 0 once it has ended and -1 when nothing was run.
int stcm2Run(Stcm2Vm* vm, Stcm2Thread* thread, int32_t user) {
  if (thread == nullptr || thread->image == nullptr) return -1;
  // A nested run would overwrite the thread, frame and flags the outer one is still using. Every
  // exit below must therefore clear inRun, or later runs would all be refused.
  if (vm->inRun) {
    QV_LOG_WARN("stcm2: a command tried to run thread %d inside another run; refused", user);
    return -1;
  }
  vm->inRun = 1;
  vm->user = user;
  vm->thread = thread;
  vm->running = 1;
  vm->faulted = 0;
  Stcm2Image* image = thread->image;
  uint32_t budget = vm->stepLimit != 0 ? vm->stepLimit : kStcm2DefaultStepLimit;
  int result = 1;
  for (;;) {
    // A limit of N lets N instructions run and faults before the next, so a script that loops
    // without yielding cannot hang the host.
    if (budget-- == 0) {
      fault(vm, "%u instructions ran without a yield", vm->stepLimit != 0 ? vm->stepLimit : kStcm2DefaultStepLimit);
      break;
    }
    const uint32_t at = thread->ip;
    const Stcm2InstrHeader h = image->instruction(at);
    Stcm2Frame* f = &thread->frames[thread->depth];
    // Arguments are decoded on the first execution only; a command that repeats, such as a wait,
    // keeps the same addresses even if an index variable changes meanwhile. These addresses can
    // point into the thread itself, so a thread must stay at the same place in memory between
    // runs.
    if (thread->callCount == 0 && !decodeArgs(vm, at, h, f)) break;
    vm->instruction = at;
    vm->frame = f;
    if (h.callFlag != 0) {
      // Keeps the last frame free for the callee, whose instructions decode their arguments at the
      // new depth.
      if (thread->depth >= kStcm2FrameCount - 1) {
        fault(vm, "a call would nest deeper than %d frames", kStcm2FrameCount - 1);
        break;
      }
      f->returnInstruction = at;
      ++thread->depth;
      thread->ip = h.opcode;
    } else if (h.opcode >= kStcm2Arith3First) {
      arithmetic(vm, h.opcode, f);
      if (vm->faulted) break;
      thread->ip = at + h.size;
    } else {
      const Stcm2Command handler = vm->handlers[h.opcode];
      if (handler == nullptr) {
        fault(vm, "opcode %u has no registered command", h.opcode);
        break;
      }
      // A command may reset or restart this thread while it runs. The flags it returns then refer
      // to an instruction the thread has left, so they are dropped and the new start position is
      // kept.
      const uint32_t generation = thread->generation;
      const int r = handler(vm);
      if (thread->generation != generation) {  // the command killed or restarted this very thread
        result = thread->image != nullptr ? 1 : 0;
        vm->faulted = 0;
        vm->inRun = 0;
        return result;
      }
      if (vm->faulted) break;
      // Ending wins over the other flags, which are ignored.
      if ((r & kStcm2ResultEnd) != 0) {
        stcm2ThreadReset(thread);
        vm->inRun = 0;
        return 0;
      }
      // Advance and yield are independent: advance alone goes on at once, yield alone repeats this
      // instruction on the next run, and neither means the command set the position itself or
      // wants an immediate repeat.
      if ((r & kStcm2ResultAdvance) != 0) thread->ip += h.size;
      if ((r & kStcm2ResultYield) != 0) vm->running = 0;
    }
    ++thread->callCount;
    // The count and command state belong to one stay on an instruction, so moving away clears both
    // and makes the next one decode its arguments. A jump to itself does not move and counts as a
    // repeat.
    if (thread->ip != at) {
      thread->callCount = 0;
      thread->commandState = 0;
      // Every new position is tested here, which is why instruction() above can read it without a
      // test. It comes before the yield check, so a thread is not left suspended at a bad offset.
      if (!image->isInstruction(thread->ip)) {
        fault(vm, "execution reached offset %u, which holds no checked instruction", thread->ip);
        break;
      }
    }
    if (!vm->running) {
      vm->inRun = 0;
      return 1;
    }
  }
  // A fault ends the thread.
  stcm2ThreadReset(thread);
  vm->inRun = 0;
  return 0;
}

int stcm2VmInit(Stcm2Vm* vm) {
  // Must come before the registration, which refuses slots that are not null. Calling this again
  // on a VM in use drops the commands the host has added.
  std::memset(vm, 0, sizeof *vm);
  vm->stepLimit = kStcm2DefaultStepLimit;
  stcm2RegisterStdCommands(vm);
  return 1;
}

// Returns 0 when stored and 1 when refused. The first handler keeps the opcode, so a host cannot
// replace a standard command by registering its own later.
int stcm2RegisterCommand(Stcm2Vm* vm, uint32_t opcode, Stcm2Command handler) {
  if (opcode >= kStcm2CommandCount || vm->handlers[opcode] != nullptr) return 1;
  vm->handlers[opcode] = handler;
  return 0;
}

namespace {

// The frame is null until the first instruction has been decoded. An argument the script did not
// pass gives null, which the accessors turn into 0, -1 or a skipped write instead of a fault.
const Stcm2Arg* argAt(Stcm2Vm* vm, int n) {
  const Stcm2Frame* f = vm->frame;
  if (f == nullptr || n < 0 || n >= f->argCount) return nullptr;
  return &f->args[n];
}

}  // namespace

void* stcm2GetArgInt(Stcm2Vm* vm, int n) {
  const Stcm2Arg* a = argAt(vm, n);
  return a != nullptr ? a->address : nullptr;
}

// The same address as the integer form; neither looks at the argument's type or converts it.
void* stcm2GetArgFloat(Stcm2Vm* vm, int n) { return stcm2GetArgInt(vm, n); }

int stcm2GetArgType(Stcm2Vm* vm, int n) {
  const Stcm2Arg* a = argAt(vm, n);
  return a != nullptr ? a->type : -1;
}

uint32_t stcm2GetArgExtent(Stcm2Vm* vm, int n) {
  const Stcm2Arg* a = argAt(vm, n);
  return a != nullptr ? a->extent : 0;
}

// The length word sits in the live image, where a script can change it, so it is capped by the
// extent: a word of 64 with 40 bytes left gives 40.
uint32_t stcm2GetDataLength(Stcm2Vm* vm, int n) {
  const Stcm2Arg* a = argAt(vm, n);
  if (a == nullptr) return 0;
  if (!a->hasLengthWord) return a->extent;
  const uint32_t length = stcm2VmLoad32(a->address - 4);
  return length < a->extent ? length : a->extent;
}

uint32_t stcm2GetArgHandle(Stcm2Vm* vm, int n) {
  const Stcm2Arg* a = argAt(vm, n);
  return a != nullptr && a->type == kStcm2TypeIndirect ? stcm2VmLoad32(a->address) : 0;
}

namespace {

uint8_t* elementAt(Stcm2Vm* vm, int n, uint32_t i) {
  const Stcm2Arg* a = argAt(vm, n);
  if (a == nullptr) return nullptr;
  // In 32 bits an element number of 0x40000000 would wrap to byte 0 and pass, hence the 64-bit
  // product. Unlike a missing argument, an element out of range is a fault.
  if (static_cast<uint64_t>(i) * 4 + 4 > a->extent) {
    fault(vm, "element %u of argument %d lies outside its %u bytes", i, n, a->extent);
    return nullptr;
  }
  return a->address + static_cast<size_t>(i) * 4;
}

}  // namespace

// Returns the stored bits unconverted, so a float argument holding 1.0 reads as 0x3f800000.
// Commands that accept both types must check the type first.
int32_t stcm2ArgInt(Stcm2Vm* vm, int n) {
  const uint8_t* p = elementAt(vm, n, 0);
  return p != nullptr ? static_cast<int32_t>(stcm2VmLoad32(p)) : 0;
}

float stcm2ArgFloat(Stcm2Vm* vm, int n) { return stcm2ArgFloatAt(vm, n, 0); }

void stcm2SetArgInt(Stcm2Vm* vm, int n, int32_t value) {
  if (uint8_t* p = elementAt(vm, n, 0)) std::memcpy(p, &value, 4);
}

void stcm2SetArgFloat(Stcm2Vm* vm, int n, float value) { stcm2SetArgFloatAt(vm, n, 0, value); }

float stcm2ArgFloatAt(Stcm2Vm* vm, int n, uint32_t i) {
  const uint8_t* p = elementAt(vm, n, i);
  return p != nullptr ? loadFloat(p) : 0.0f;
}

void stcm2SetArgFloatAt(Stcm2Vm* vm, int n, uint32_t i, float value) {
  if (uint8_t* p = elementAt(vm, n, i)) std::memcpy(p, &value, 4);
}

// One word per thread, zero on an instruction's first execution and kept while it repeats.
int32_t* stcm2GetCommandState(Stcm2Vm* vm) { return &vm->thread->commandState; }

int32_t stcm2GetCommandCallCount(Stcm2Vm* vm) { return vm->thread->callCount; }

// Gives -1 for arguments that live outside the image, such as immediates, locals and thread
// variables. The comparison uses integers because ordering pointers into unrelated objects is
// unspecified. An address at the very end of the image is accepted.
int64_t stcm2ArgImageOffset(Stcm2Vm* vm, int n) {
  const Stcm2Arg* a = argAt(vm, n);
  const Stcm2Image* image = vm->thread != nullptr ? vm->thread->image : nullptr;
  if (a == nullptr || image == nullptr) return -1;
  const uintptr_t base = reinterpret_cast<uintptr_t>(image->base());
  const uintptr_t address = reinterpret_cast<uintptr_t>(a->address);
  if (address < base || address - base > image->size()) return -1;
  return static_cast<int64_t>(address - base);
}

// On success the caller must not also return the advance flag, or the size of the jump instruction
// would be added to the target. On failure the position is unchanged and the fault ends the
// thread.
bool stcm2JumpToArg(Stcm2Vm* vm, int n) {
  const int64_t offset = stcm2ArgImageOffset(vm, n);
  if (offset < 0 || !vm->thread->image->isInstruction(static_cast<uint32_t>(offset))) {
    fault(vm, "label argument %d names no instruction", n);
    return false;
  }
  vm->thread->ip = static_cast<uint32_t>(offset);
  return true;
}

// For commands outside this file's private helpers. The handler should still return promptly; its
// result is ignored because the loop tests the fault flag first.
void stcm2Fault(Stcm2Vm* vm, const char* format, ...) {
  va_list args;
  va_start(args, format);
  faultV(vm, format, args);
  va_end(args);
}
