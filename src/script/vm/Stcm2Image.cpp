/*
 * Checks a script image in memory and answers questions about it afterwards. The open method tests
 * the header, the export table and the resource table, then follows the code from the exports and
 * decides which exports can start a thread, hold data, or both. Structure is decoded from a
 * private copy, while the addresses handed out point into the caller's buffer, which scripts write
 * to. The later queries rely on the ranges that open has proved, and a failed open leaves the
 * image closed.
 */
#include "script/vm/Stcm2Image.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>

#include "base/Log.h"

// Scripts read and write their words in place as native integers; the format is little-endian.
static_assert(std::endian::native == std::endian::little, "STCM2 images are run in place on little-endian hosts");

namespace {

constexpr uint8_t kExportCode = 1;
constexpr uint8_t kExportData = 2;

inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// True when count bytes from offset fit in size. Subtracting after the offset test avoids a sum
// that could wrap: with size 100 and offset 90, a count of 10 fits and 11 does not.
bool inside(uint64_t offset, uint64_t count, uint64_t size) { return offset <= size && count <= size - offset; }

// Commands 0 and 6 never fall through, so the bytes behind them need not be code. Command 6 still
// has a branch target, found through branchArgument.
bool isTerminator(const Stcm2InstrHeader& h) { return h.callFlag == 0 && (h.opcode == 0 || h.opcode == 6); }

// The label argument of the standard branches (3 and 4: argument 3; 5 and 6: argument 0), or -1.
int branchArgument(const Stcm2InstrHeader& h) {
  // With the call flag set, the opcode word is the offset of the callee and must not be matched
  // against command numbers.
  if (h.callFlag != 0) return -1;
  switch (h.opcode) {
    case 3:
    case 4:
      return 3;
    case 5:
    case 6:
      return 0;
    default:
      return -1;
  }
}

bool isAddressArg(uint32_t w0) { return w0 == kStcm2SpecialData2 || w0 == kStcm2SpecialData3; }

void setBit(std::vector<uint8_t>& map, uint32_t offset) { map[offset >> 3] |= static_cast<uint8_t>(1u << (offset & 7)); }
bool testBit(const std::vector<uint8_t>& map, uint32_t offset) { return (map[offset >> 3] & (1u << (offset & 7))) != 0; }

}  // namespace

// Reads the live buffer and so sees what scripts have written; instruction and dataObject read the
// private copy.
uint32_t Stcm2Image::word(uint32_t offset) const { return load32(base_ + offset); }

void Stcm2Image::setWord(uint32_t offset, uint32_t value) { std::memcpy(base_ + offset, &value, 4); }

Stcm2InstrHeader Stcm2Image::instruction(uint32_t offset) const {
  const uint8_t* p = view_ + offset;
  Stcm2InstrHeader h;
  h.callFlag = load32(p);
  h.opcode = load32(p + 4);
  h.argCount = static_cast<int32_t>(load32(p + 8));
  h.size = load32(p + 12);
  return h;
}

// The header must be known to fit before the length is read from it. The output pointers may be
// null and are written only on success; type and row length are passed on unchecked.
bool Stcm2Image::dataObject(uint32_t offset, uint32_t* type, uint32_t* rowLength, uint32_t* byteLength) const {
  if (offset < kStcm2HeaderSize || !inside(offset, kStcm2DataHeader, size_)) return false;
  const uint32_t length = load32(view_ + offset + 12);
  if (!inside(static_cast<uint64_t>(offset) + kStcm2DataHeader, length, size_)) return false;
  if (type) *type = load32(view_ + offset);
  if (rowLength) *rowLength = load32(view_ + offset + 4);
  if (byteLength) *byteLength = length;
  return true;
}

bool Stcm2Image::checkIndexWord(uint32_t w) const {
  if (stcm2ArgKind(w) != kStcm2KindGlobal) return true;  // immediates, locals and specials reduce at run time
  uint32_t length = 0;
  // The object must hold at least one 32-bit word, so one with 3 data bytes is refused.
  return dataObject(w, nullptr, nullptr, &length) && length >= 4;
}

// Judges one record by the kind of its first word. Index values are not compared with the object's
// rows or length here. The reason is written only when the result is false.
bool Stcm2Image::checkArg(const uint8_t* record, const char** reason) const {
  const uint32_t w0 = load32(record), w1 = load32(record + 4), w2 = load32(record + 8);
  switch (stcm2ArgKind(w0)) {
    case kStcm2KindImmediate:
      return true;
    case kStcm2KindLocal:
      if (checkIndexWord(w2)) return true;
      *reason = "a local argument's element index names no data object";
      return false;
    case kStcm2KindGlobal:
      if (!dataObject(w0, nullptr, nullptr, nullptr)) {
        *reason = "a global argument names no data object inside the file";
        return false;
      }
      if (checkIndexWord(w1) && checkIndexWord(w2)) return true;
      *reason = "a global argument's row or column index names no data object";
      return false;
    default:
      break;
  }
  if (w0 >= kStcm2SpecialParam && w0 < kStcm2SpecialParam + 16) return true;
  if (w0 >= kStcm2SpecialThreadVar && w0 < kStcm2SpecialThreadVar + 8) return true;
  if (isAddressArg(w0)) {
    // An offset equal to the file size passes as an address, but visit in buildCodeMap refuses it
    // as a place to execute.
    if (w1 >= kStcm2HeaderSize && w1 <= size_) return true;
    *reason = "an address argument points outside the file or into its header";
    return false;
  }
  if (w0 == kStcm2SpecialIndirect) {
    if (w1 >= kStcm2HeaderSize && inside(w1, kStcm2ResourceSize, size_)) return true;
    *reason = "an indirect argument names a resource entry outside the file";
    return false;
  }
  *reason = "an argument uses an unknown special word";
  return false;
}

// Each check makes the next one possible: the header must fit before it is read, the count must be
// bounded before it is multiplied, and the size must cover the records before they are read.
bool Stcm2Image::parseInstruction(uint32_t offset, const char** reason) const {
  if (offset < kStcm2HeaderSize || !inside(offset, kStcm2InstructionHeader, size_)) {
    *reason = "the instruction lies outside the file";
    return false;
  }
  const Stcm2InstrHeader h = instruction(offset);
  if (h.argCount < 0 || h.argCount > kStcm2MaxArgs) {
    *reason = "the argument count is not 0 to 16";
    return false;
  }
  // The count is 0 to 16 here, so the product cannot wrap. A larger size than needed is accepted.
  // As the size is never below the header's, stepping to the next instruction always moves
  // forward.
  if (h.size < kStcm2InstructionHeader + static_cast<uint32_t>(h.argCount) * kStcm2ArgRecordSize) {
    *reason = "the instruction size does not hold its argument records";
    return false;
  }
  if (!inside(offset, h.size, size_)) {
    *reason = "the instruction runs past the end of the file";
    return false;
  }
  if (h.callFlag == 0) {
    if (h.opcode >= kStcm2CommandCount && (h.opcode < kStcm2Arith3First || h.opcode > kStcm2ArithLast)) {
      *reason = "the opcode is neither a command nor an arithmetic operation";
      return false;
    }
    if (h.opcode >= kStcm2Arith3First && h.argCount < (h.opcode < kStcm2Arith2First ? 3 : 2)) {
      *reason = "an arithmetic instruction lacks operands";
      return false;
    }
  }
  for (int32_t i = 0; i < h.argCount; ++i) {
    if (!checkArg(argRecord(offset, i), reason)) return false;
  }
  return true;
}

// Decodes everything reachable from the exports, spreads damage backwards to the instructions that
// lead into it, then gives each export its kinds. failedAt receives every offset tried that does
// not decode, including mere guesses at labels, so an entry there does not by itself refuse the
// image.
bool Stcm2Image::buildCodeMap(std::vector<uint32_t>& failedAt) {
  // One bit for each offset from 0 to size_ inclusive: a size of 16 gives 24 / 8 = 3 bytes, so
  // offset 16 has a bit too.
  const size_t bytes = (static_cast<size_t>(size_) + 8) / 8;
  codeMap_.assign(bytes, 0);
  std::vector<uint8_t> seen(bytes, 0), bad(bytes, 0);
  std::vector<uint32_t> work;
  // Strong edges: the paths a thread takes without a jump the checker cannot see.
  std::vector<std::pair<uint32_t, uint32_t>> strong;
  std::vector<uint32_t> outward;
  // Why an offset is bad: the damage it reaches first (the offset and what is wrong there).
  std::unordered_map<uint32_t, Stcm2CodeDamage> blame;
  // These offsets bypass the range test in visit, so open must have checked them first; the bit
  // maps are indexed without a check.
  for (int32_t n = 0; n < exportCount_; ++n) work.push_back(exportOffset(n));

  auto visit = [&](uint64_t target) {
    if (target >= size_) return false;
    work.push_back(static_cast<uint32_t>(target));
    return true;
  };
  while (!work.empty()) {
    const uint32_t o = work.back();
    work.pop_back();
    if (testBit(seen, o)) continue;
    setBit(seen, o);
    const char* reason = nullptr;
    if (!parseInstruction(o, &reason)) {
      setBit(bad, o);
      failedAt.push_back(o);
      blame.emplace(o, Stcm2CodeDamage{o, reason});
      continue;
    }
    // Marked before its successors are known, so an instruction that later turns bad stays marked.
    // The export loop therefore tests the bad bit as well.
    markInstruction(o);
    const Stcm2InstrHeader h = instruction(o);
    auto strongEdge = [&](uint64_t target) {
      if (!visit(target)) {
        setBit(bad, o);  // falls or branches out of the file
        outward.push_back(o);
        blame.emplace(o, Stcm2CodeDamage{o, "execution leaves the file after it"});
        return;
      }
      strong.emplace_back(o, static_cast<uint32_t>(target));
    };
    // Ending exactly at the end of the file counts as leaving it: in a file of 400 bytes, an
    // instruction at 352 with size 48 leads to 400, which visit refuses.
    if (!isTerminator(h)) strongEdge(static_cast<uint64_t>(o) + h.size);
    if (h.callFlag != 0) strongEdge(h.opcode);
    const int branch = branchArgument(h);
    for (int32_t i = 0; i < h.argCount; ++i) {
      const uint8_t* r = argRecord(o, i);
      if (!isAddressArg(load32(r))) continue;
      // Only an address stored in the branch's own label argument binds. A label given by another
      // kind of argument adds no edge, so its target is not judged.
      if (i == branch)
        strongEdge(load32(r + 4));
      else
        visit(load32(r + 4));  // may be a label of some command, or text: tried, never required
    }
  }
  // An instruction is a sound entry when nothing it can reach by strong edges is bad; a bad one
  // carries the blame of the damage that made it so.
  std::vector<uint32_t> queue(failedAt);
  // Instructions in outward decoded correctly and are not in failedAt, so both lists must seed the
  // spread.
  queue.insert(queue.end(), outward.begin(), outward.end());
  if (!queue.empty() && !strong.empty()) {
    // Reverse adjacency, built once: edges sorted by target.
    std::vector<std::pair<uint32_t, uint32_t>> byTarget;
    byTarget.reserve(strong.size());
    for (const auto& e : strong) byTarget.emplace_back(e.second, e.first);
    std::sort(byTarget.begin(), byTarget.end());
    while (!queue.empty()) {
      const uint32_t t = queue.back();
      queue.pop_back();
      const Stcm2CodeDamage cause = blame.at(t);
      auto it = std::lower_bound(byTarget.begin(), byTarget.end(), std::make_pair(t, uint32_t{0}));
      for (; it != byTarget.end() && it->first == t; ++it) {
        // Each offset turns bad at most once, so cycles end and the first cause found is kept. If
        // 200 falls into 248 and 248 branches to a damaged 400, both 248 and 200 carry the blame
        // of 400.
        if (testBit(bad, it->second)) continue;
        setBit(bad, it->second);
        blame.emplace(it->second, cause);
        queue.push_back(it->second);
      }
    }
  }
  // The image does not say which exports are labels and which are globals: the caller does, by
  // starting a thread at one or reading another's value. So an export is code when a thread can start
  // there and data when a data object fits there (header and data inside the file, whatever its
  // unread words hold); it may be both. Only an export that can be neither is damage.
  exportKinds_.assign(static_cast<size_t>(exportCount_), 0);
  exportDamage_.assign(static_cast<size_t>(exportCount_), Stcm2CodeDamage{});
  for (int32_t n = 0; n < exportCount_; ++n) {
    const uint32_t o = exportOffset(n);
    uint8_t kind = 0;
    if (isInstruction(o) && !testBit(bad, o)) {
      kind |= kExportCode;
    } else {
      auto cause = blame.find(o);
      // Recorded even when the export also fits as data, so codeDamage can tell why no thread can
      // start there.
      exportDamage_[static_cast<size_t>(n)] =
          cause != blame.end() ? cause->second : Stcm2CodeDamage{o, "code reached from it is damaged"};
    }
    if (dataObject(o, nullptr, nullptr, nullptr)) kind |= kExportData;
    exportKinds_[static_cast<size_t>(n)] = kind;
  }
  for (int32_t n = 0; n < exportCount_; ++n) {
    if (exportKinds_[static_cast<size_t>(n)] != 0) continue;
    const Stcm2CodeDamage& d = exportDamage_[static_cast<size_t>(n)];
    QV_LOG_WARN("stcm2: image refused: export %d \"%s\" (offset %u) is neither a data object nor sound code: "
                "at offset %u %s",
                n, exportName(n), exportOffset(n), d.offset, d.reason);
    return false;
  }
  return true;
}

// Returns 0 when the image is ready, 1 when the data is not a script at all, and -1 when it is a
// script that is refused. The image keeps a pointer to data without taking ownership, so the
// buffer must outlive its use here.
int Stcm2Image::open(void* data, size_t size) {
  close();
  if (!stcm2IsScript(data, size)) {
    QV_LOG_DEBUG("stcm2: the data is not a script (no STCM2 magic)");
    return 1;
  }
  auto refuse = [](const char* why) {
    QV_LOG_WARN("stcm2: image refused: %s", why);
    return -1;
  };
  if (size > UINT32_MAX) return refuse("larger than 32-bit offsets reach");
  if (size < kStcm2HeaderSize) return refuse("truncated: the header is incomplete");
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (p[5] == 'B') return refuse("big-endian (byte-order mark 'B'); such an image is never run");
  if (p[5] != 'L') return refuse("unknown byte-order mark");
  const uint32_t version = load32(p + 40);
  if (version != kStcm2CodeVersion) {
    QV_LOG_WARN("stcm2: image refused: code version %u: 現在のRuntimeで実行できないStcm2Versionです", version);
    return -1;
  }
  base_ = static_cast<uint8_t*>(data);
  size_ = static_cast<uint32_t>(size);
  // Structure is read from a private copy: scripts write into their image (globals, strings) and
  // could otherwise rewrite checked instructions, object headers or tables under the VM.
  shadow_.assign(base_, base_ + size);
  view_ = shadow_.data();
  exportTable_ = load32(p + 32);
  exportCount_ = static_cast<int32_t>(load32(p + 36));
  // Members are set from here on, so a refusal must also close the image; refuse serves the checks
  // before that.
  auto fail = [this](const char* why) {
    close();
    QV_LOG_WARN("stcm2: image refused: %s", why);
    return -1;
  };
  if (exportCount_ < 0) return fail("negative export count");
  // An empty table may start anywhere up to the file size, even at 0; one with entries must begin
  // behind the header.
  if ((exportCount_ != 0 && exportTable_ < kStcm2HeaderSize) ||
      !inside(exportTable_, static_cast<uint64_t>(exportCount_) * kStcm2ExportSize, size_))
    return fail("the export table lies outside the file or in its header");
  for (int32_t n = 0; n < exportCount_; ++n) {
    const uint8_t* e = view_ + exportTable_ + static_cast<uint32_t>(n) * kStcm2ExportSize;
    if (std::memchr(e + 4, 0, kStcm2ExportNameSize) == nullptr) {
      QV_LOG_WARN("stcm2: image refused: export %d has no terminated name", n);
      close();
      return -1;
    }
    const uint32_t target = load32(e + 36);
    if (target < kStcm2HeaderSize || !inside(target, kStcm2InstructionHeader, size_)) {
      // Logged before close, because the name points into the private copy that close drops.
      QV_LOG_WARN("stcm2: image refused: export %d \"%s\" at offset %u lies outside the file", n,
                  reinterpret_cast<const char*>(e + 4), target);
      close();
      return -1;
    }
  }
  const uint32_t resourceTable = load32(p + 44);
  if (resourceTable != 0) {
    if (resourceTable < kStcm2HeaderSize || !inside(resourceTable, kStcm2ResourceTableSize, size_))
      return fail("the resource table lies outside the file or in its header");
    resourceEntries_ = load32(view_ + resourceTable + 4);
    resourceCount_ = load32(view_ + resourceTable + 8);
    if ((resourceCount_ != 0 && resourceEntries_ < kStcm2HeaderSize) ||
        !inside(resourceEntries_, static_cast<uint64_t>(resourceCount_) * kStcm2ResourceSize, size_))
      return fail("the resource entries lie outside the file or in its header");
    for (uint32_t n = 0; n < resourceCount_; ++n) {
      const uint32_t name = load32(view_ + resourceEntries_ + n * kStcm2ResourceSize);
      if (name == 0) continue;
      if (name >= size_ || std::memchr(view_ + name, 0, size_ - name) == nullptr)
        return fail("a resource name lies outside the file or is not terminated");
    }
  }
  std::vector<uint32_t> failedAt;
  if (!buildCodeMap(failedAt)) {
    close();
    return -1;
  }
  if (!failedAt.empty()) {
    QV_LOG_DEBUG("stcm2: %zu address targets hold no valid instruction (text or damage); jumps there end the thread",
                 failedAt.size());
  }
  return 0;
}

// Forgets the caller's buffer without freeing it. Names obtained from exportName point into the
// private copy and are invalid afterwards. open calls this first, so one object can open several
// images in turn.
void Stcm2Image::close() {
  base_ = nullptr;
  view_ = nullptr;
  shadow_.clear();
  shadow_.shrink_to_fit();
  size_ = 0;
  exportTable_ = 0;
  exportCount_ = 0;
  resourceEntries_ = 0;
  resourceCount_ = 0;
  codeMap_.clear();
  exportKinds_.clear();
  exportDamage_.clear();
}

const char* Stcm2Image::exportName(int32_t n) const {
  if (n < 0 || n >= exportCount_) return nullptr;
  return reinterpret_cast<const char*>(view_ + exportTable_ + static_cast<uint32_t>(n) * kStcm2ExportSize + 4);
}

uint32_t Stcm2Image::exportOffset(int32_t n) const {
  if (n < 0 || n >= exportCount_) return 0;
  return load32(view_ + exportTable_ + static_cast<uint32_t>(n) * kStcm2ExportSize + 36);
}

// Searches in table order, so the first of several equal names wins. The result -1 may go straight
// to isCodeEntry or isDataExport, which answer false for it.
int32_t Stcm2Image::findExport(const char* name) const {
  if (name == nullptr) return -1;
  for (int32_t n = 0; n < exportCount_; ++n) {
    if (std::strcmp(exportName(n), name) == 0) return n;
  }
  return -1;
}

bool Stcm2Image::isCodeEntry(int32_t n) const {
  return n >= 0 && n < exportCount_ && (exportKinds_[static_cast<size_t>(n)] & kExportCode) != 0;
}

Stcm2CodeDamage Stcm2Image::codeDamage(int32_t n) const {
  if (n < 0 || n >= exportCount_) return {};
  return exportDamage_[static_cast<size_t>(n)];
}

bool Stcm2Image::isDataExport(int32_t n) const {
  return n >= 0 && n < exportCount_ && (exportKinds_[static_cast<size_t>(n)] & kExportData) != 0;
}

// 0 can mean "no entry" because open refuses entries that begin inside the header.
uint32_t Stcm2Image::resourceEntryOffset(uint32_t n) const {
  return n < resourceCount_ ? resourceEntries_ + n * kStcm2ResourceSize : 0;
}

bool stcm2IsScript(const void* data, size_t size) {
  return data != nullptr && size >= 5 && std::memcmp(data, "STCM2", 5) == 0;
}

// Looks at the mark alone, not at the magic. Null or short data is neither little- nor big-endian,
// so false does not imply the other order.
bool stcm2IsLittleEndian(const void* data, size_t size) {
  return data != nullptr && size >= 6 && static_cast<const uint8_t*>(data)[5] == 'L';
}

bool stcm2IsBigEndian(const void* data, size_t size) {
  return data != nullptr && size >= 6 && static_cast<const uint8_t*>(data)[5] == 'B';
}

// Points at the start of the exported record, header included, whatever its kind;
// stcm2FindExportData points behind the data header and gives null for an export that cannot be
// data.
uint8_t* stcm2FindExport(const Stcm2Image& image, const char* name) {
  const int32_t n = image.findExport(name);
  return n < 0 ? nullptr : image.base() + image.exportOffset(n);
}

uint8_t* stcm2FindExportData(const Stcm2Image& image, const char* name) {
  const int32_t n = image.findExport(name);
  return image.isDataExport(n) ? image.base() + image.exportOffset(n) + kStcm2DataHeader : nullptr;
}

// Does not test the kind, so the result is the start of data only when isDataExport holds for n.
uint8_t* stcm2GetExport(const Stcm2Image& image, int32_t n) {
  if (!image.valid() || n < 0 || n >= image.exportCount()) return nullptr;
  return image.base() + image.exportOffset(n) + kStcm2DataHeader;
}

uint8_t* stcm2GetResourceTable(const Stcm2Image& image) {
  if (!image.valid()) return nullptr;
  const uint32_t table = image.word(44);
  return table == 0 ? nullptr : image.base() + table;
}

uint8_t* stcm2GetResourceEntry(const Stcm2Image& image, uint32_t n) {
  const uint32_t offset = image.valid() ? image.resourceEntryOffset(n) : 0;
  return offset == 0 ? nullptr : image.base() + offset;
}
