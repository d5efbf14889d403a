#pragma once
// The STCM2 virtual machine: the 4096-entry command table, the thread record, and stcm2Run, which
// executes one thread until a command yields or the thread ends. Arithmetic is built in; everything
// else is a command registered by opcode. Every subsystem that scripts drive registers its range
// here with stcm2RegisterCommand (first registration of an opcode wins).
//
// Writing a command: a handler takes the VM and returns result bits: 1 advance past the instruction,
// 2 yield for this frame, 4 end the thread; 0 means the handler moved the instruction pointer itself
// (stcm2JumpToArg) or wants to be called again at once. Arguments are read by index through the
// accessors below, which bound every access by the variable, object or space the argument names;
// an access outside it ends the thread with a logged diagnostic (stcm2Fault). Multi-frame commands
// keep their progress in *stcm2GetCommandState(vm), which is 0 on the first call of an instruction.

#include <cstdint>

#include "script/vm/Stcm2Image.h"

struct Stcm2Vm;
using Stcm2Command = int (*)(Stcm2Vm* vm);

constexpr int kStcm2ResultAdvance = 1;
constexpr int kStcm2ResultYield = 2;
constexpr int kStcm2ResultEnd = 4;

constexpr int32_t kStcm2FrameCount = 8;
constexpr int32_t kStcm2ThreadVars = 8;
constexpr int32_t kStcm2StackWords = 256;

// Argument type bytes.
constexpr int8_t kStcm2TypeInt = 0;
constexpr int8_t kStcm2TypeFloat = 1;
constexpr int8_t kStcm2TypeData = 2;
constexpr int8_t kStcm2TypeData3 = 3;
constexpr int8_t kStcm2TypeIndirect = 6;

// One decoded argument: where its 32-bit word lives (a local element, a thread variable, a global
// element or data in the image, a parameter's target, or the frame's immediate copy) and how many
// bytes from there belong to the same variable or space.
struct Stcm2Arg {
  uint8_t* address;
  uint32_t extent;
  int8_t type;
  uint8_t hasLengthWord;  // image data: the 4 bytes before `address` hold the data's length
};

struct Stcm2Frame {
  Stcm2Arg args[kStcm2MaxArgs];
  int32_t immediates[kStcm2MaxArgs];
  int32_t argCount;            // arguments decoded for the instruction run at this depth
  uint32_t returnInstruction;  // offset of the call instruction that left this frame; 0 none
};

struct Stcm2Thread {
  uint32_t ip;               // offset of the next instruction; 0 when unbound
  Stcm2Image* image;         // the file the thread runs; null = unbound (free)
  Stcm2Frame frames[kStcm2FrameCount];
  int32_t depth;
  uint32_t vars[kStcm2ThreadVars];  // 0..3 integers, 4..7 float bit patterns
  int32_t callCount;
  int32_t commandState;
  uint32_t stack[kStcm2StackWords];  // descriptors grow up from 0, storage down from 255
  int32_t localCount;
  int32_t localLimit;
  uint32_t generation;  // changes on every reset and start: a run notices its thread was replaced
};

struct Stcm2Vm {
  Stcm2Command handlers[kStcm2CommandCount];
  int32_t user;            // the slot index of the thread being run
  Stcm2Thread* thread;     // the thread being run
  int32_t running;         // cleared by a yield
  uint32_t instruction;    // offset of the instruction being executed
  Stcm2Frame* frame;       // its decoded arguments
  uint32_t stepLimit;      // instructions one run may execute before the thread counts as stuck
  uint8_t faulted;         // set by stcm2Fault during a handler
  uint8_t inRun;
};

// Instructions one stcm2Run may execute without a yield before the thread is ended as stuck.
constexpr uint32_t kStcm2DefaultStepLimit = 4000000;

// Thread binding.
void stcm2ThreadReset(Stcm2Thread* thread);
// Binds the thread at `entry` (an instruction offset). False, thread untouched, when the image is
// closed or no checked instruction starts there.
bool stcm2ThreadStart(Stcm2Thread* thread, Stcm2Image* image, uint32_t entry);
// 1 when the image is closed or refused for byte order, the name is not exported, or the export is
// not sound code (logged); otherwise binds and returns 0.
int stcm2ThreadStartLabel(Stcm2Thread* thread, Stcm2Image* image, const char* name);

// -1 unbound on entry (or a run inside a handler), 0 the thread ended (it is reset), 1 it yielded.
int stcm2Run(Stcm2Vm* vm, Stcm2Thread* thread, int32_t user);

// Zeroes the VM and registers the standard commands. Returns 1.
int stcm2VmInit(Stcm2Vm* vm);
// 0 registered; 1 (nothing changes) for an opcode above 4095 or one already taken.
int stcm2RegisterCommand(Stcm2Vm* vm, uint32_t opcode, Stcm2Command handler);
void stcm2RegisterStdCommands(Stcm2Vm* vm);

// ---- For command handlers ----------------------------------------------------------------------
// Address of argument n of the current instruction, null when n is not below its argument count.
// The word may sit at any byte offset of the image: read and write it with memcpy, or better with
// the value accessors below.
void* stcm2GetArgInt(Stcm2Vm* vm, int n);
void* stcm2GetArgFloat(Stcm2Vm* vm, int n);
// The type byte (0 int, 1 float, 2/3 data, 6 indirect), -1 when n is not below the argument count.
int stcm2GetArgType(Stcm2Vm* vm, int n);
// Bytes that belong to argument n from its address on (0 when absent).
uint32_t stcm2GetArgExtent(Stcm2Vm* vm, int n);
// The length word stored before data in the image (the data's declared size), bounded by the
// argument's extent; the extent alone for locals, thread variables and immediates.
uint32_t stcm2GetDataLength(Stcm2Vm* vm, int n);
// A resource handle: the 32-bit slot word an indirect argument (type 6) names; 0 when absent.
uint32_t stcm2GetArgHandle(Stcm2Vm* vm, int n);

// Values: an absent argument reads 0 and ignores writes. Element i of an array argument must lie
// inside the argument's extent, else the thread faults and 0 is read.
int32_t stcm2ArgInt(Stcm2Vm* vm, int n);
float stcm2ArgFloat(Stcm2Vm* vm, int n);
void stcm2SetArgInt(Stcm2Vm* vm, int n, int32_t value);
void stcm2SetArgFloat(Stcm2Vm* vm, int n, float value);
float stcm2ArgFloatAt(Stcm2Vm* vm, int n, uint32_t i);
void stcm2SetArgFloatAt(Stcm2Vm* vm, int n, uint32_t i, float value);

int32_t* stcm2GetCommandState(Stcm2Vm* vm);
int32_t stcm2GetCommandCallCount(Stcm2Vm* vm);

// Makes the address of label argument n the thread's next instruction. False (and the thread
// faults) when it is not a checked instruction of the thread's image. Handlers then return 0.
bool stcm2JumpToArg(Stcm2Vm* vm, int n);
// The image offset an argument's address names, or -1 when it lies outside the image.
int64_t stcm2ArgImageOffset(Stcm2Vm* vm, int n);

// Ends the running thread after the current handler returns, logging why (printf-style).
void stcm2Fault(Stcm2Vm* vm, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Float to int32 as the x86 truncating conversion does: NaN and out-of-range values give INT32_MIN.
int32_t stcm2TruncToInt(float value);
