// The console-style controller records: samples read from the pad emulation, ORed, averaged and
// edge-detected per read.

#include "runtime/pad/Pad.h"
#include "sources/ctrl/Controller/CtrlPad.h"

namespace {

// Zero-initialised at start and reused in place: resets assign into the array, so a pointer from
// padRecordGet stays valid and sees the new contents.
PadRecord gRecords[kPadPortCount];
// Scratch shared by the reads of all ports. Each padSamplingRead overwrites it, so two reads must
// not overlap.
PadSample gSampleBuffer[kPadSampleBufferSize];
// The two callbacks are checked separately, so a source may replace one and leave the other to the
// pad emulation.
PadSampleSource gSource;

int32_t setSamplingMode(int32_t mode) {
  return gSource.setSamplingMode != nullptr ? gSource.setSamplingMode(mode) : sceCtrlSetSamplingMode(mode);
}

int32_t readSamples(int32_t port, PadSample* buffer, int32_t count) {
  return gSource.read != nullptr ? gSource.read(port, buffer, count) : ctrlReadPad(port, buffer, count);
}

PadRecord* recordOf(int32_t port) { return port >= 0 && port < kPadPortCount ? &gRecords[port] : nullptr; }

// Clears a record but for the fields that survive resets; sticks rest at 0x7F.
void resetRecord(PadRecord& r, bool intercepted) {
  // Options and the repeat curve are set by callers, not by sampling, so they are saved before the
  // whole record is overwritten and put back afterwards.
  const uint16_t options = r.options;
  const float c0 = r.curve[0], c1 = r.curve[1], c2 = r.curve[2];
  r = PadRecord{};
  r.options = options;
  r.curve[0] = c0;
  r.curve[1] = c1;
  r.curve[2] = c2;
  if (intercepted) r.status = kPadRecordIntercepted;
}

// Packs a button word into 16 bits: bits 0-7 stay, bits 16-23 move to 8-15, and the rest is
// dropped. 0x00120034 becomes 0x1234.
uint16_t compact(uint32_t word) { return static_cast<uint16_t>((word & 0xFF) | ((word >> 8) & 0xFF00)); }

}  // namespace

void padSetSampleSource(const PadSampleSource* source) {
  gSource = source != nullptr ? *source : PadSampleSource{};
}

// Unlike resetRecord, this clears record 0 completely, options and repeat curve included, so those
// have to be set after it.
int32_t padSamplingInit(int32_t mode) {
  setSamplingMode(mode);
  PadRecord& r = gRecords[0];
  r = PadRecord{};
  return 0;
}

void padSamplingRead(int32_t port) {
  PadRecord* r = recordOf(port);
  if (r == nullptr) return;
  // The samples come from port 0; the port argument picks the record that receives them.
  int32_t n = readSamples(0, gSampleBuffer, kPadSampleBufferSize);
  if (n > kPadSampleBufferSize) n = kPadSampleBufferSize;
  // Samples run from oldest to newest, so the last one tells whether input is intercepted now.
  if (n > 0 && (gSampleBuffer[n - 1].buttons & kPadIntercepted) != 0) {
    resetRecord(*r, true);
    return;
  }
  // The first read after an interception just lifts the flag and drops its samples; the record
  // keeps its reset values for one more read.
  if ((r->status & kPadRecordIntercepted) != 0) {
    r->status = static_cast<uint16_t>(r->status & ~kPadRecordIntercepted);
    return;
  }
  if (n <= 0) {
    resetRecord(*r, false);
    return;
  }
  uint32_t buttons = 0;
  uint32_t edges = 0;
  // Starting from the last sample of the previous read keeps a button held across two reads from
  // counting as a new press.
  uint32_t previous = r->lastSample;
  uint32_t sums[4] = {};
  for (int32_t i = 0; i < n; ++i) {
    const PadSample& s = gSampleBuffer[i];
    buttons |= s.buttons;
    // Keeps the bits set now but clear in the sample before: previous 01 and current 11 give 10.
    // ORing them over the batch keeps a press that was released again before the read.
    edges |= s.buttons & (s.buttons ^ previous);
    previous = s.buttons;
    sums[0] += s.rightX;
    sums[1] += s.rightY;
    sums[2] += s.leftX;
    sums[3] += s.leftY;
  }
  r->buttons = buttons;
  r->edges = edges;
  // The newest sample is stored, not the ORed word: a button let go in mid-batch would otherwise
  // look held, and its next press would give no edge.
  r->lastSample = gSampleBuffer[n - 1].buttons;
  // n is at least 1 here. The mean is rounded down: 127 and 128 average to 127.
  r->rightX = static_cast<uint16_t>(sums[0] / static_cast<uint32_t>(n));
  r->rightY = static_cast<uint16_t>(sums[1] / static_cast<uint32_t>(n));
  r->leftX = static_cast<uint16_t>(sums[2] / static_cast<uint32_t>(n));
  r->leftY = static_cast<uint16_t>(sums[3] / static_cast<uint32_t>(n));
}

PadRecord* padRecordGet(int32_t port) { return recordOf(port); }

uint32_t padRecordGetButtons(int32_t port) {
  const PadRecord* r = recordOf(port);
  return r != nullptr ? r->buttons : 0;
}

uint32_t padRecordGetEdges(int32_t port) {
  const PadRecord* r = recordOf(port);
  return r != nullptr ? r->edges : 0;
}

// For a bad port x and y stay unwritten, so the caller must give them a value first. Either
// pointer may be null.
void padRecordGetRightStick(int32_t port, uint8_t* x, uint8_t* y) {
  const PadRecord* r = recordOf(port);
  if (r == nullptr) return;
  if (x != nullptr) *x = static_cast<uint8_t>(r->rightX);
  if (y != nullptr) *y = static_cast<uint8_t>(r->rightY);
}

void padRecordGetLeftStick(int32_t port, uint8_t* x, uint8_t* y) {
  const PadRecord* r = recordOf(port);
  if (r == nullptr) return;
  if (x != nullptr) *x = static_cast<uint8_t>(r->leftX);
  if (y != nullptr) *y = static_cast<uint8_t>(r->leftY);
}

void padRecordGetRightStick16(int32_t port, uint16_t* x, uint16_t* y) {
  const PadRecord* r = recordOf(port);
  if (r == nullptr) return;
  if (x != nullptr) *x = r->rightX;
  if (y != nullptr) *y = r->rightY;
}

void padRecordGetLeftStick16(int32_t port, uint16_t* x, uint16_t* y) {
  const PadRecord* r = recordOf(port);
  if (r == nullptr) return;
  if (x != nullptr) *x = r->leftX;
  if (y != nullptr) *y = r->leftY;
}

// A mask of 0 asks for the whole status word, not for no bits.
uint16_t padRecordGetStatus(int32_t port, uint16_t mask) {
  const PadRecord* r = recordOf(port);
  if (r == nullptr) return 0;
  return mask == 0 ? r->status : static_cast<uint16_t>(r->status & mask);
}

// Adds bits to those already set; it cannot clear one.
void padRecordSetOptions(int32_t port, uint16_t bits) {
  if (PadRecord* r = recordOf(port)) r->options = static_cast<uint16_t>(r->options | bits);
}

void padRecordClearOption8(int32_t port) {
  // Clears the single bit of value 8, not the low eight bits: 0x0F becomes 0x07.
  if (PadRecord* r = recordOf(port)) r->options = static_cast<uint16_t>(r->options & ~8u);
}

void padRecordSetRepeatCurve(int32_t port, float constant, float linear, float quadratic) {
  if (PadRecord* r = recordOf(port)) {
    r->curve[0] = constant;
    r->curve[1] = linear;
    r->curve[2] = quadratic;
  }
}

// Holds the result of the last padRecordRepeatStep; an ordinary padSamplingRead does not refresh
// it. The same goes for the three 16-bit words below.
uint32_t padRecordGetRepeat(int32_t port) {
  const PadRecord* r = recordOf(port);
  return r != nullptr ? r->repeat : 0;
}

uint16_t padRecordGetHold16(int32_t port) {
  const PadRecord* r = recordOf(port);
  return r != nullptr ? r->hold16 : 0;
}

uint16_t padRecordGetTrigger16(int32_t port) {
  const PadRecord* r = recordOf(port);
  return r != nullptr ? r->trigger16 : 0;
}

uint16_t padRecordGetRepeat16(int32_t port) {
  const PadRecord* r = recordOf(port);
  return r != nullptr ? r->repeat16 : 0;
}

bool padRecordCopy(int32_t port, PadRecord* out) {
  const PadRecord* r = recordOf(port);
  if (r == nullptr || out == nullptr) return false;
  *out = *r;
  return true;
}

// Run this after padSamplingRead, whose buttons and edges it uses. It takes a record rather than a
// port, so it also works on a copy from padRecordCopy.
void padRecordRepeatStep(PadRecord* record) {
  if (record == nullptr) return;
  PadRecord& r = *record;
  // ctrlRepeatStep counts in a float, so the held frames are converted before the call and back
  // after it.
  float count = static_cast<float>(r.heldFrames);
  ctrlRepeatStep(r.buttons, r.repeatPrevious, r.edges, r.repeat, r.accumulator, count, r.curve);
  r.heldFrames = static_cast<int32_t>(count);
  // Packed after the step so that repeat16 shows the repeat bits just computed.
  r.hold16 = compact(r.buttons);
  r.trigger16 = compact(r.edges);
  r.repeat16 = compact(r.repeat);
}
