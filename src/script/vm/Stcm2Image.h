#pragma once
// Compiled STCM2 script images. A script runs in place: its instruction pointers are 32-bit offsets
// into the image and its globals are data objects inside it, so a running script writes into its own
// bytes. Stcm2Image::open checks the whole image once (header, export and resource tables, every
// instruction reachable from an export or an address argument, data objects) and refuses, with a
// logged reason, one whose tables are damaged or that exports something usable neither as code nor
// as a global; a label whose code is damaged refuses only its own start. The VM then runs only
// instructions the check marked valid and bounds every element it reaches by the object or space it
// lies in. Instructions, object headers and tables are
// read from a copy taken at the check, so what a script writes into its image changes only values.

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t kStcm2HeaderSize = 48;
constexpr uint32_t kStcm2ExportSize = 40;
constexpr uint32_t kStcm2ExportNameSize = 32;
constexpr uint32_t kStcm2ResourceTableSize = 12;
constexpr uint32_t kStcm2ResourceSize = 32;
constexpr uint32_t kStcm2InstructionHeader = 16;
constexpr uint32_t kStcm2ArgRecordSize = 12;
constexpr uint32_t kStcm2DataHeader = 16;
constexpr int32_t kStcm2MaxArgs = 16;
constexpr uint32_t kStcm2CodeVersion = 1;
constexpr uint32_t kStcm2CommandCount = 4096;

// Built-in arithmetic: three-operand forms (d = a op b) and two-operand forms (d op= s).
constexpr uint32_t kStcm2Arith3First = 0xffffff00u;  // + 0..9: add sub mul div mod shl shr and xor or
constexpr uint32_t kStcm2Arith2First = 0xffffff0au;  // + 0..9 as above, + 10: d = s
constexpr uint32_t kStcm2ArithLast = 0xffffff14u;

// Argument words: kind in bits 31..30.
enum Stcm2ArgKind : uint32_t { kStcm2KindGlobal = 0, kStcm2KindImmediate = 1, kStcm2KindLocal = 2, kStcm2KindSpecial = 3 };
constexpr uint32_t kStcm2SpecialParam = 0xffffff00u;     // + 0..15
constexpr uint32_t kStcm2SpecialThreadVar = 0xffffff20u; // + 0..7
constexpr uint32_t kStcm2SpecialData2 = 0xffffff40u;
constexpr uint32_t kStcm2SpecialData3 = 0xffffff41u;
constexpr uint32_t kStcm2SpecialIndirect = 0xffffff42u;

inline uint32_t stcm2ArgKind(uint32_t w) { return w >> 30; }

// Why an offset is not sound code: the first damage its paths reach (the offset and what is wrong).
struct Stcm2CodeDamage {
  uint32_t offset = 0;
  const char* reason = nullptr;
};

// One decoded instruction header (no argument records).
struct Stcm2InstrHeader {
  uint32_t callFlag;
  uint32_t opcode;  // the call target's offset when callFlag is non-zero
  int32_t argCount;
  uint32_t size;
};

class Stcm2Image {
 public:
  Stcm2Image() = default;
  Stcm2Image(const Stcm2Image&) = delete;
  Stcm2Image& operator=(const Stcm2Image&) = delete;

  // Checks `data` and keeps a view of it; the bytes stay the caller's, writable (globals live in
  // them), and must outlive the image and every thread started on it. 0 when sound, 1 when the data
  // is not a script (no "STCM2" magic), -1 when damaged or not runnable here (reason logged). On
  // failure the image stays closed.
  int open(void* data, size_t size);
  void close();

  bool valid() const { return base_ != nullptr; }
  uint8_t* base() const { return base_; }
  uint32_t size() const { return size_; }

  // The header's export count and entry n: its name (NUL-terminated inside the image) and target.
  int32_t exportCount() const { return exportCount_; }
  const char* exportName(int32_t n) const;
  uint32_t exportOffset(int32_t n) const;
  // The first export named `name` (whole, case-sensitive), or -1.
  int32_t findExport(const char* name) const;
  // The image does not mark labels and globals apart; the caller tells by what it does with an
  // export. True when export n starts code whose every reachable path (fall-through, calls, the
  // standard branches) is made of valid instructions; a thread may start only there.
  bool isCodeEntry(int32_t n) const;
  // Why export n is not a code entry (reason null when it is one).
  Stcm2CodeDamage codeDamage(int32_t n) const;
  // True when a data object fits at export n (header and data inside the image, whatever the words
  // the runtime does not read hold): its elements can be read and written. An export may be both.
  bool isDataExport(int32_t n) const;

  // True when a checked instruction starts at `offset`.
  bool isInstruction(uint32_t offset) const {
    return offset < size_ && (codeMap_[offset >> 3] & (1u << (offset & 7))) != 0;
  }
  // The instruction at a checked offset (no test here).
  Stcm2InstrHeader instruction(uint32_t offset) const;
  const uint8_t* argRecord(uint32_t offset, int32_t i) const {
    return view_ + offset + kStcm2InstructionHeader + static_cast<uint32_t>(i) * kStcm2ArgRecordSize;
  }

  // A data object's header fields; false when none lies at `offset` (header and data inside).
  bool dataObject(uint32_t offset, uint32_t* type, uint32_t* rowLength, uint32_t* byteLength) const;

  // The resource table: entry count and the offset of entry n (0 when out of range or absent).
  uint32_t resourceCount() const { return resourceCount_; }
  uint32_t resourceEntryOffset(uint32_t n) const;

  uint32_t word(uint32_t offset) const;  // offset + 4 must lie inside (checked by the caller)
  void setWord(uint32_t offset, uint32_t value);

 private:
  bool parseInstruction(uint32_t offset, const char** reason) const;
  bool checkIndexWord(uint32_t w) const;
  bool checkArg(const uint8_t* record, const char** reason) const;
  void markInstruction(uint32_t offset) { codeMap_[offset >> 3] |= static_cast<uint8_t>(1u << (offset & 7)); }
  bool buildCodeMap(std::vector<uint32_t>& failedAt);

  uint8_t* base_ = nullptr;         // the live image: variable values
  const uint8_t* view_ = nullptr;   // the checked copy: instructions, headers, tables
  std::vector<uint8_t> shadow_;
  uint32_t size_ = 0;
  uint32_t exportTable_ = 0;
  int32_t exportCount_ = 0;
  uint32_t resourceEntries_ = 0;
  uint32_t resourceCount_ = 0;
  std::vector<uint8_t> codeMap_;     // one bit per byte offset: a checked instruction starts there
  std::vector<uint8_t> exportKinds_; // per export: bit 0 code entry, bit 1 data object
  std::vector<Stcm2CodeDamage> exportDamage_;
};

// Raw-byte helpers over an image that may not have been opened (the loader's classification).
// True when the first 5 bytes are "STCM2".
bool stcm2IsScript(const void* data, size_t size);
// Byte 5 is 'L' / 'B'.
bool stcm2IsLittleEndian(const void* data, size_t size);
bool stcm2IsBigEndian(const void* data, size_t size);

// Lookups on an opened image; null when it is closed or nothing matches. FindExport gives the
// address of the export's target; FindExportData the first element of a data export (16 bytes on),
// null unless a data object fits there; GetExport the address + 16 of export n, label or global
// (for a label that is its first argument record, and it may be the end of the image: the caller
// bounds its reads by the length word before it and the image's size).
uint8_t* stcm2FindExport(const Stcm2Image& image, const char* name);
uint8_t* stcm2FindExportData(const Stcm2Image& image, const char* name);
uint8_t* stcm2GetExport(const Stcm2Image& image, int32_t n);
// The resource table header / entry n; null when the image has none or n is out of range.
uint8_t* stcm2GetResourceTable(const Stcm2Image& image);
uint8_t* stcm2GetResourceEntry(const Stcm2Image& image, uint32_t n);
