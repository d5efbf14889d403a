/*
 * Turns STCM2 assembly text into an image and an image back into such text, with one mnemonic
 * table serving both ways. The assembler runs in three steps: parseLine collects items, layout
 * gives them offsets and fills the label map, and emit writes bytes, turning operand text into
 * words. The disassembler goes the other way: collect finds candidates and referenced offsets,
 * claim picks items that do not overlap, nameLabels names the references, and run prints items
 * with raw bytes between them. The two halves mirror each other, so a change to an operand form or
 * item layout has to be made in both.
 */
#include "Stcm2Assembler.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "ByteWriter.h"
#include "base/Log.h"
#include "script/vm/Stcm2Image.h"

namespace qvtools {
namespace {

struct OpName {
  uint32_t opcode;
  const char* name;
};

const OpName kOpNames[] = {
    {0, "return"},      {2, "yield"},        {3, "if"},          {4, "iff"},         {5, "loop"},
    {6, "jump"},        {7, "waitscaled"},   {8, "wait"},        {17, "local"},      {18, "poplocal"},
    {80, "strcpy"},     {81, "strcat"},      {82, "strnum"},     {100, "sin"},       {101, "cos"},
    {102, "tan"},       {103, "atan2"},      {110, "randmod"},   {111, "rand"},      {112, "randf"},
    {113, "addrand"},   {114, "addrandf"},   {115, "dist2"},     {116, "dist3"},     {117, "angles"},
    {118, "transform"}, {200, "thread"},     {201, "spawn"},     {202, "kill"},      {203, "killgroup"},
    {204, "setprio"},   {205, "findgroup"},  {206, "getprio"},   {210, "setvar"},    {211, "setvarf"},
    {212, "getvar"},    {213, "getvarf"},
    {0xffffff00u, "add"},   {0xffffff01u, "sub"},   {0xffffff02u, "mul"},   {0xffffff03u, "div"},
    {0xffffff04u, "mod"},   {0xffffff05u, "shl"},   {0xffffff06u, "shr"},   {0xffffff07u, "and"},
    {0xffffff08u, "xor"},   {0xffffff09u, "or"},    {0xffffff0au, "addto"}, {0xffffff0bu, "subto"},
    {0xffffff0cu, "multo"}, {0xffffff0du, "divto"}, {0xffffff0eu, "modto"}, {0xffffff0fu, "shlto"},
    {0xffffff10u, "shrto"}, {0xffffff11u, "andto"}, {0xffffff12u, "xorto"}, {0xffffff13u, "orto"},
    {0xffffff14u, "set"},
};

// The top two bits of an operand word tell its kind: 00 marks the offset of a data object, 01 an
// immediate and 10 a local, which leaves 30 bits for the value.
constexpr uint32_t kImmZero = 0x40000000u;  // the default index word: immediate 0

std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

// Strips a comment (';' or '#' outside quotes).
std::string stripComment(const std::string& s) {
  // Inside quotes a backslash skips the next character, so \" does not end the string and a later
  // ';' stays part of it.
  bool quoted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && quoted) {
      ++i;
      continue;
    }
    if (s[i] == '"') quoted = !quoted;
    if (!quoted && (s[i] == ';' || s[i] == '#')) return s.substr(0, i);
  }
  return s;
}

bool isIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isIdentChar(char c) { return isIdentStart(c) || (c >= '0' && c <= '9') || c == '.'; }

// Names such as L0, P3 or T12 are operands, so isIdentifier refuses them as labels; a bare L or a
// name like L1x stays free for use.
bool isReservedName(const std::string& s) {
  if (s.size() < 2 || (s[0] != 'L' && s[0] != 'P' && s[0] != 'T')) return false;
  return std::all_of(s.begin() + 1, s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isIdentifier(const std::string& s) {
  if (s.empty() || !isIdentStart(s[0])) return false;
  return std::all_of(s.begin(), s.end(), isIdentChar) && !isReservedName(s);
}

// Takes an optional minus sign and decimal or 0x digits, and the magnitude must fit 32 bits. The
// result is signed 64-bit, so callers can tell -1 from 0xffffffff and set their own range. *out
// keeps its old value on failure.
bool parseNumber(const std::string& s, int64_t* out) {
  if (s.empty()) return false;
  const char* p = s.data();
  const char* end = p + s.size();
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  int base = 10;
  if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  uint64_t v = 0;
  auto r = std::from_chars(p, end, v, base);
  // from_chars stops at the first character it cannot use, so the pointer test is what refuses
  // text such as 12ab.
  if (r.ec != std::errc() || r.ptr != end || v > 0xffffffffull) return false;
  *out = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  return true;
}

// Splits on commas outside quotes, brackets and braces.
std::vector<std::string> splitArgs(const std::string& s) {
  std::vector<std::string> out;
  // The depth keeps raw records whole: {1, 2, 3}, x[4] gives two pieces, not four.
  int depth = 0;
  bool quoted = false;
  std::string cur;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quoted && c == '\\' && i + 1 < s.size()) {
      cur += c;
      cur += s[++i];
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == '[' || c == '{')) ++depth;
    if (!quoted && (c == ']' || c == '}')) --depth;
    if (!quoted && depth == 0 && c == ',') {
      out.push_back(trim(cur));
      cur.clear();
      continue;
    }
    cur += c;
  }
  // A trailing comma leaves an empty last piece, which callers can then refuse, while blank text
  // gives no pieces at all.
  if (!trim(cur).empty() || !out.empty()) out.push_back(trim(cur));
  return out;
}

// Splits on whitespace outside quotes.
std::vector<std::string> splitWords(const std::string& s) {
  // Quotes and escapes stay in the words, so unquote gets them untouched and a quoted name may
  // hold spaces.
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quoted && c == '\\' && i + 1 < s.size()) {
      cur += c;
      cur += s[++i];
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == ' ' || c == '\t')) {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
      continue;
    }
    cur += c;
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// Undoes quote. The input must still carry both quotes; an escape that is unknown or runs into the
// closing quote makes it fail. *out may then hold the part decoded so far.
bool unquote(const std::string& s, std::vector<uint8_t>* out) {
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return false;
  out->clear();
  for (size_t i = 1; i + 1 < s.size(); ++i) {
    char c = s[i];
    if (c != '\\') {
      out->push_back(static_cast<uint8_t>(c));
      continue;
    }
    // After this step i is on the escape letter, which may not be the closing quote at s.size() -
    // 1. The text "a\" fails here.
    if (++i + 1 > s.size() - 1) return false;
    c = s[i];
    switch (c) {
      case 'n':
        out->push_back('\n');
        break;
      case 't':
        out->push_back('\t');
        break;
      case '0':
        out->push_back(0);
        break;
      case '\\':
      case '"':
        out->push_back(static_cast<uint8_t>(c));
        break;
      case 'x': {
        // Both hex digits have to come before the closing quote; i then moves past them, leaving
        // the loop's own step to go on.
        if (i + 3 > s.size() - 1) return false;
        unsigned v = 0;
        auto r = std::from_chars(s.data() + i + 1, s.data() + i + 3, v, 16);
        if (r.ec != std::errc() || r.ptr != s.data() + i + 3) return false;
        out->push_back(static_cast<uint8_t>(v));
        i += 2;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

// The output is plain ASCII whatever the bytes: those outside the printable range become two hex
// digits, so 0xE9 gives \xe9. unquote takes one character after a backslash, or two digits after
// x, so a digit that follows is not drawn in.
std::string quote(const uint8_t* p, size_t n) {
  std::string out = "\"";
  char buf[8];
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = p[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == 0) {
      out += "\\0";
    } else if (c >= 0x20 && c < 0x7f && c != ';' && c != '#') {
      out += static_cast<char>(c);
    } else {
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out + "\"";
}

// ---- Assembler -----------------------------------------------------------------------------------

enum class Kind { Label, Instr, Data, Word, Bytes, Align, Exports, Resources };

// One step of the image in written order. Which fields count depends on kind: a Label uses name,
// an Instr the opcode or target and args, Data the type, row, spare and values, Bytes its bytes.
// line serves error texts; offset and length stay 0 until layout sets them.
struct Item {
  explicit Item(Kind k) : kind(k) {}
  Kind kind;
  int line = 0;
  std::string name;  // label
  bool call = false;
  uint32_t opcode = 0;
  std::string target;
  std::vector<std::string> args;
  uint32_t type = 0, row = 0, spare = 0;
  std::vector<std::string> values;
  std::vector<uint8_t> bytes;
  uint32_t word = 0;
  uint32_t align = 1;
  uint32_t offset = 0, length = 0;
};

struct ExportDecl {
  std::string name, label;
  int line;
};
struct ResourceDecl {
  std::string label;
  std::vector<uint8_t> file;
  int line;
};

// Holds all state for one text. Items, labels and table marks add up and are not reset, so an
// object serves one run. Methods that can fail return false after fail has set error_, and callers
// pass that straight up.
class Assembler {
 public:
  bool run(const std::string& text, std::vector<uint8_t>& out, std::string& error);

 private:
  bool fail(int line, const std::string& what) {
    error_ = "line " + std::to_string(line) + ": " + what;
    return false;
  }
  bool parseLine(int number, const std::string& line);
  bool layout();
  bool resolve(const std::string& name, int line, uint32_t* out);
  bool index(const std::string& s, int line, uint32_t* out);
  bool arg(const std::string& s, int line, uint32_t w[3]);
  bool emit(std::vector<uint8_t>& out);
  uint32_t resourceTableSize() const;

  std::vector<Item> items_;
  std::vector<ExportDecl> exports_;
  std::vector<ResourceDecl> resources_;
  std::map<std::string, uint32_t> labels_;
  uint32_t version_ = 1;
  char endian_ = 'L';
  bool exportsPlaced_ = false, resourcesPlaced_ = false;
  std::string resourceTableLabel_;
  int resourceTableLine_ = 0;
  std::string exportTableLabel_;  // .export_table: a table written by hand, with its entry count
  int exportTableLine_ = 0;
  uint32_t exportTableCount_ = 0;
  uint32_t exportTable_ = 0, resourceTable_ = 0;
  std::string error_;
};

// Turns one source line into items and declarations, or nothing for a blank one. Syntax is checked
// here, but whether a named label exists is not, since it may be defined on a later line.
bool Assembler::parseLine(int number, const std::string& raw) {
  std::string line = trim(stripComment(raw));
  if (line.empty()) return true;
  // "name:" labels, possibly followed by more on the line.
  const size_t colon = line.find(':');
  // The colon has to come before any quote, so one inside a string does not make a label. What
  // follows the label goes on through the rest of the method as an ordinary line.
  if (colon != std::string::npos && line[0] != '.' && line.find('"') > colon &&
      isIdentifier(trim(line.substr(0, colon)))) {
    Item l{Kind::Label};
    l.line = number;
    l.name = trim(line.substr(0, colon));
    items_.push_back(l);
    line = trim(line.substr(colon + 1));
    if (line.empty()) return true;
  }
  std::vector<std::string> words = splitWords(line);
  const std::string head = words[0];
  const std::string rest = trim(line.substr(head.size()));
  Item it{Kind::Instr};
  it.line = number;
  if (head == ".version" || head == ".endian") {
    if (words.size() != 2) return fail(number, head + " takes one value");
    if (head == ".endian") {
      if (words[1] != "L" && words[1] != "B") return fail(number, ".endian is L or B");
      endian_ = words[1][0];
      return true;
    }
    int64_t v;
    if (!parseNumber(words[1], &v) || v < 0) return fail(number, "bad version");
    version_ = static_cast<uint32_t>(v);
    return true;
  }
  if (head == ".export") {
    if (words.size() != 3 || !isIdentifier(words[2])) return fail(number, ".export NAME LABEL");
    std::string name = words[1];
    if (name.front() == '"') {
      std::vector<uint8_t> b;
      if (!unquote(name, &b)) return fail(number, "bad export name");
      name.assign(b.begin(), b.end());
    }
    // The name field needs room for a terminator, and a zero byte inside the name would end it
    // early for code that reads it as a C string.
    if (name.size() >= kStcm2ExportNameSize || name.find('\0') != std::string::npos)
      return fail(number, "export names hold at most 31 bytes");
    exports_.push_back({name, words[2], number});
    return true;
  }
  if (head == ".resource") {
    ResourceDecl r;
    r.line = number;
    if (words.size() != 3 || !isIdentifier(words[1]) || !unquote(words[2], &r.file))
      return fail(number, ".resource LABEL \"file\"");
    r.label = words[1];
    resources_.push_back(r);
    return true;
  }
  if (head == ".resource_table") {
    if (words.size() != 2 || !isIdentifier(words[1])) return fail(number, ".resource_table LABEL");
    resourceTableLabel_ = words[1];
    resourceTableLine_ = number;
    return true;
  }
  if (head == ".export_table") {
    int64_t v;
    if (words.size() != 3 || !isIdentifier(words[1]) || !parseNumber(words[2], &v) || v < 0 || v > 0x7fffffff)
      return fail(number, ".export_table LABEL COUNT");
    // Only the label and count are kept; the table's bytes come from other items, and layout looks
    // the label up when all offsets are known.
    exportTableLabel_ = words[1];
    exportTableLine_ = number;
    exportTableCount_ = static_cast<uint32_t>(v);
    return true;
  }
  if (head == ".exports" || head == ".resources") {
    bool& placed = head == ".exports" ? exportsPlaced_ : resourcesPlaced_;
    if (placed) return fail(number, head + " appears twice");
    placed = true;
    it.kind = head == ".exports" ? Kind::Exports : Kind::Resources;
    items_.push_back(it);
    return true;
  }
  if (head == ".align") {
    int64_t v;
    if (words.size() != 2 || !parseNumber(words[1], &v) || v < 1 || v > 4096) return fail(number, ".align N");
    it.kind = Kind::Align;
    it.align = static_cast<uint32_t>(v);
    items_.push_back(it);
    return true;
  }
  if (head == ".bytes") {
    it.kind = Kind::Bytes;
    for (size_t i = 1; i < words.size(); ++i) {
      unsigned v = 0;
      auto r = std::from_chars(words[i].data(), words[i].data() + words[i].size(), v, 16);
      if (words[i].size() != 2 || r.ec != std::errc() || r.ptr != words[i].data() + 2)
        return fail(number, ".bytes takes two-digit hex bytes");
      it.bytes.push_back(static_cast<uint8_t>(v));
    }
    items_.push_back(it);
    return true;
  }
  if (head == ".text") {
    std::vector<uint8_t> b;
    if (words.size() < 3 || words.size() > 4 || !isIdentifier(words[1]) || !unquote(words[2], &b))
      return fail(number, ".text LABEL \"text\" [SIZE]");
    int64_t size = static_cast<int64_t>(b.size());
    // The size can only grow the text. Without it the length is that of the text itself, with no
    // zero added at the end.
    if (words.size() == 4 && (!parseNumber(words[3], &size) || size < static_cast<int64_t>(b.size())))
      return fail(number, ".text SIZE must hold the text");
    b.resize(static_cast<size_t>(size), 0);
    // Three items in this order put the label between the length word and the bytes. With the word
    // at offset 48, .text hello "hi" 4 writes 4 there, and hello stands at 52 before the bytes 68
    // 69 00 00.
    Item w{Kind::Word};
    w.line = number;
    w.word = static_cast<uint32_t>(size);
    items_.push_back(w);
    Item l{Kind::Label};
    l.line = number;
    l.name = words[1];
    items_.push_back(l);
    it.kind = Kind::Bytes;
    it.bytes = std::move(b);
    items_.push_back(it);
    return true;
  }
  if (head == ".data") {
    // .data NAME TYPE [row N] [spare W] [= v0, v1, ...]
    const size_t eq = rest.find('=');
    const std::vector<std::string> spec = splitWords(rest.substr(0, eq));
    if (spec.size() != 2 && spec.size() != 4 && spec.size() != 6)
      return fail(number, ".data NAME TYPE [row N] [spare W] [= values]");
    if (!isIdentifier(spec[0])) return fail(number, "bad data name");
    int64_t v;
    if (spec[1] == "int")
      it.type = 0;
    else if (spec[1] == "float")
      it.type = 1;
    else if (parseNumber(spec[1], &v) && v >= 0)
      it.type = static_cast<uint32_t>(v);
    else
      return fail(number, "data type is int, float or a number");
    for (size_t k = 2; k + 1 < spec.size(); k += 2) {
      if ((spec[k] != "row" && spec[k] != "spare") || !parseNumber(spec[k + 1], &v) || v < 0)
        return fail(number, "row N or spare W");
      (spec[k] == "row" ? it.row : it.spare) = static_cast<uint32_t>(v);
    }
    if (eq != std::string::npos) {
      it.values = splitArgs(rest.substr(eq + 1));
      if (std::any_of(it.values.begin(), it.values.end(), [](const std::string& s) { return s.empty(); }))
        return fail(number, "empty data value");
    }
    // The label goes before the header, since data operands name the header's offset and not the
    // first value.
    Item l{Kind::Label};
    l.line = number;
    l.name = spec[0];
    items_.push_back(l);
    it.kind = Kind::Data;
    items_.push_back(it);
    return true;
  }
  if (head[0] == '.') return fail(number, "unknown directive " + head);
  // Instructions.
  std::string argText = rest;
  if (head == "call" || head == "cmd") {
    const std::vector<std::string> parts = splitWords(rest);
    if (parts.empty()) return fail(number, head + " needs a " + (head == "call" ? "label" : "number"));
    argText = trim(rest.substr(rest.find(parts[0]) + parts[0].size()));
    if (head == "call") {
      it.call = true;
      it.target = parts[0];
    } else {
      // Numbers from 4096 up are refused except 0xffffff00 to 0xffffff14, the range of the
      // arithmetic entries in kOpNames.
      int64_t v;
      if (!parseNumber(parts[0], &v) || v < 0 || (v >= 4096 && (v < 0xffffff00ll || v > 0xffffff14ll)))
        return fail(number, "cmd takes 0..4095");
      it.opcode = static_cast<uint32_t>(v);
    }
  } else {
    const int64_t op = stcm2OpcodeOf(head);
    if (op < 0) return fail(number, "unknown instruction " + head);
    it.opcode = static_cast<uint32_t>(op);
  }
  it.args = splitArgs(argText);
  if (it.args.size() > static_cast<size_t>(kStcm2MaxArgs)) return fail(number, "at most 16 arguments");
  // arg looks at the first character without a test, so no empty argument may get past here.
  if (std::any_of(it.args.begin(), it.args.end(), [](const std::string& s) { return s.empty(); }))
    return fail(number, "empty argument");
  items_.push_back(it);
  return true;
}

// Has to equal what emit writes for a Resources item, or later offsets shift. Each file name
// counts its closing zero, and the sum is rounded up to four: names of 5 and 6 bytes take 6 + 7 =
// 13, so 16.
uint32_t Assembler::resourceTableSize() const {
  uint32_t names = 0;
  for (const ResourceDecl& r : resources_) names += static_cast<uint32_t>(r.file.size()) + 1;
  names = (names + 3u) & ~3u;
  return kStcm2ResourceTableSize + kStcm2ResourceSize * static_cast<uint32_t>(resources_.size()) + names;
}

// Gives each item an offset and length in order, from the end of the header on. Lengths do not
// depend on label values, so one pass is enough even with forward references.
bool Assembler::layout() {
  if (!exportTableLabel_.empty() && (exportsPlaced_ || !exports_.empty()))
    return fail(exportTableLine_, ".export_table and .export or .exports do not mix");
  // The exports item is added even when nothing is exported; it then has no length, and the header
  // points at the place it would take. Resources follow it and are added only when some are
  // declared.
  if (!exportsPlaced_ && exportTableLabel_.empty()) items_.push_back(Item{Kind::Exports});
  if (!resourcesPlaced_ && !resources_.empty()) items_.push_back(Item{Kind::Resources});
  uint64_t at = kStcm2HeaderSize;
  for (Item& it : items_) {
    it.offset = static_cast<uint32_t>(at);
    switch (it.kind) {
      case Kind::Label:
        if (labels_.count(it.name) != 0) return fail(it.line, "label " + it.name + " defined twice");
        labels_[it.name] = it.offset;
        it.length = 0;
        break;
      case Kind::Instr:
        it.length = kStcm2InstructionHeader + kStcm2ArgRecordSize * static_cast<uint32_t>(it.args.size());
        break;
      case Kind::Data:
        it.length = kStcm2DataHeader + 4 * static_cast<uint32_t>(it.values.size());
        break;
      case Kind::Word:
        it.length = 4;
        break;
      case Kind::Bytes:
        it.length = static_cast<uint32_t>(it.bytes.size());
        break;
      case Kind::Align:
        // Zeros to the next multiple: at 50 with align 4 the gap is 4 - 2 = 2. The outer remainder
        // turns 4 into 0 when the offset already fits.
        it.length = static_cast<uint32_t>((it.align - at % it.align) % it.align);
        break;
      case Kind::Exports:
        exportTable_ = it.offset;
        it.length = kStcm2ExportSize * static_cast<uint32_t>(exports_.size());
        break;
      case Kind::Resources:
        resourceTable_ = it.offset;
        it.length = resourceTableSize();
        for (size_t n = 0; n < resources_.size(); ++n) {
          const ResourceDecl& r = resources_[n];
          if (labels_.count(r.label) != 0) return fail(r.line, "label " + r.label + " defined twice");
          // Entry labels are known only now that the table has its place; entries have a fixed
          // size, so the offset of entry n follows from n alone.
          labels_[r.label] = it.offset + kStcm2ResourceTableSize + kStcm2ResourceSize * static_cast<uint32_t>(n);
        }
        break;
    }
    at += it.length;
    // Offsets share their word with the kind bits, so they have to stay below 0x40000000.
    if (at > 0x3fffffffu) return fail(it.line, "the image grows past 1 GiB");
  }
  if (!exportTableLabel_.empty() && !resolve(exportTableLabel_, exportTableLine_, &exportTable_)) return false;
  if (!resourceTableLabel_.empty()) {
    if (!resources_.empty()) return fail(resourceTableLine_, ".resource_table and .resource do not mix");
    if (!resolve(resourceTableLabel_, resourceTableLine_, &resourceTable_)) return false;
  }
  return true;
}

bool Assembler::resolve(const std::string& name, int line, uint32_t* out) {
  auto it = labels_.find(name);
  if (it == labels_.end()) return fail(line, "unknown label " + name);
  *out = it->second;
  return true;
}

// Makes the single word for an index or a plain operand: 7 gives 0x40000007, L2 gives 0x80000002,
// {5} gives 5 unchanged, and a label gives its bare offset, which reads as the first element of
// that data object.
bool Assembler::index(const std::string& s, int line, uint32_t* out) {
  int64_t v;
  if (s.size() > 2 && s.front() == '{' && s.back() == '}') {
    if (!parseNumber(trim(s.substr(1, s.size() - 2)), &v) || v < 0) return fail(line, "bad raw index word " + s);
    *out = static_cast<uint32_t>(v);
    return true;
  }
  if (parseNumber(s, &v)) {
    if (v < 0 || v > 0x3fffffff) return fail(line, "immediates are 0 to 0x3FFFFFFF: " + s);
    *out = 0x40000000u | static_cast<uint32_t>(v);
    return true;
  }
  if (isReservedName(s)) {
    if (!parseNumber(s.substr(1), &v)) return fail(line, "bad operand " + s);
    if (s[0] == 'L') {
      if (v > 0x3fffffff) return fail(line, "local depth too large");
      *out = 0x80000000u | static_cast<uint32_t>(v);
    } else if (s[0] == 'P') {
      if (v > 15) return fail(line, "parameters are P0 to P15");
      *out = kStcm2SpecialParam + static_cast<uint32_t>(v);
    } else {
      if (v > 7) return fail(line, "thread variables are T0 to T7");
      *out = kStcm2SpecialThreadVar + static_cast<uint32_t>(v);
    }
    return true;
  }
  uint32_t offset;
  if (!resolve(s, line, &offset)) return false;
  *out = offset;
  return true;
}

// Fills the three words of an argument record. Words a form does not use stay 0, except that data
// objects and locals give their index words the immediate 0; argText tests for just these defaults
// before it picks a short form.
bool Assembler::arg(const std::string& s, int line, uint32_t w[3]) {
  w[0] = w[1] = w[2] = 0;
  int64_t v;
  if (s.front() == '{') {
    const std::vector<std::string> parts = splitArgs(s.substr(1, s.size() - 2));
    if (s.back() != '}' || parts.size() != 3) return fail(line, "raw arguments are {w0, w1, w2}");
    for (int i = 0; i < 3; ++i) {
      if (!parseNumber(parts[static_cast<size_t>(i)], &v) || v < 0) return fail(line, "bad raw word");
      w[i] = static_cast<uint32_t>(v);
    }
    return true;
  }
  if (s[0] == '@' || s[0] == '$') {
    const bool three = s.size() > 1 && s[1] == '@';
    const std::string name = s.substr(three ? 2 : 1);
    if (!resolve(name, line, &w[1])) return false;
    w[0] = s[0] == '$' ? kStcm2SpecialIndirect : three ? kStcm2SpecialData3 : kStcm2SpecialData2;
    if (s[0] == '$' && three) return fail(line, "bad argument " + s);
    return true;
  }
  // Base with up to two bracketed indexes: NAME[row][col] or NAME[col] or L<n>[idx].
  const size_t bracket = s.find('[');
  const std::string base = trim(s.substr(0, bracket));
  std::vector<std::string> idx;
  // Each index has to start right where the last one closed, so anything after or between brackets
  // is an error.
  for (size_t p = bracket; p != std::string::npos && p < s.size();) {
    if (s[p] != '[') return fail(line, "bad argument " + s);
    const size_t close = s.find(']', p);
    if (close == std::string::npos) return fail(line, "unclosed [ in " + s);
    idx.push_back(trim(s.substr(p + 1, close - p - 1)));
    p = close + 1;
  }
  if (parseNumber(base, &v) || (isReservedName(base) && base[0] != 'L')) {
    if (!idx.empty()) return fail(line, "only locals and globals take indexes: " + s);
    return index(base, line, &w[0]);
  }
  if (isReservedName(base)) {  // a local
    if (idx.size() > 1) return fail(line, "a local takes one index");
    if (!index(base, line, &w[0])) return false;
    // L1[3] becomes 0x80000001, 0, 0x40000003; word 1 stays 0 for locals.
    w[2] = kImmZero;
    return idx.empty() || index(idx[0], line, &w[2]);
  }
  if (!resolve(base, line, &w[0])) return false;
  if (w[0] > 0x3fffffff) return fail(line, "data object beyond 1 GiB");
  w[1] = w[2] = kImmZero;
  if (idx.size() == 1) return index(idx[0], line, &w[1]);
  // The row goes into word 2 and the column into word 1, against the order in the text: NAME[2][5]
  // gives 0x40000005 in word 1 and 0x40000002 in word 2. A lone index is the column.
  if (idx.size() == 2) return index(idx[0], line, &w[2]) && index(idx[1], line, &w[1]);
  if (idx.size() > 2) return fail(line, "at most two indexes: " + s);
  return true;
}

bool Assembler::emit(std::vector<uint8_t>& out) {
  ByteWriter w;
  w.bytes("STCM2", 5);
  w.u8(static_cast<uint8_t>(endian_));
  // Five letters, the endian letter and 26 bytes make 32, so the four words stand at 32, 36, 40
  // and 44; collect reads the first and last of them back.
  w.zeros(26);
  w.u32(exportTable_);
  w.u32(exportTableLabel_.empty() ? static_cast<uint32_t>(exports_.size()) : exportTableCount_);
  w.u32(version_);
  w.u32(resourceTable_);
  for (const Item& it : items_) {
    switch (it.kind) {
      case Kind::Label:
        break;
      case Kind::Instr: {
        w.u32(it.call ? 1u : 0u);
        // One field holds either the opcode or the offset of the called code; the flag before it
        // says which.
        uint32_t target = it.opcode;
        if (it.call && !resolve(it.target, it.line, &target)) return false;
        w.u32(target);
        w.u32(static_cast<uint32_t>(it.args.size()));
        w.u32(it.length);
        for (const std::string& a : it.args) {
          uint32_t words[3];
          if (!arg(a, it.line, words)) return false;
          for (uint32_t x : words) w.u32(x);
        }
        break;
      }
      case Kind::Data: {
        w.u32(it.type);
        w.u32(it.row);
        w.u32(it.spare);
        w.u32(4 * static_cast<uint32_t>(it.values.size()));
        for (const std::string& s : it.values) {
          int64_t v;
          // In a float object a plain number is a float value, so 1 is written as 1.0, while
          // 0x3f800000 gives the raw bits. In other objects integers come first, and 1.5 still
          // falls through to the float branch.
          if (parseNumber(s, &v) && (it.type != 1 || s.rfind("0x", 0) == 0 || s.rfind("-0x", 0) == 0)) {
            // Negative values go down to INT32_MIN and positive ones up to 0xffffffff, so a word
            // may be written signed or unsigned: -1 and 0xffffffff give the same bits.
            if (v < INT32_MIN || v > 0xffffffffll) return fail(it.line, "value out of 32 bits: " + s);
            w.u32(static_cast<uint32_t>(v));
            continue;
          }
          float f = 0.0f;
          auto r = std::from_chars(s.data(), s.data() + s.size(), f);
          if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return fail(it.line, "bad value " + s);
          w.f32(f);
        }
        break;
      }
      case Kind::Word:
        w.u32(it.word);
        break;
      case Kind::Bytes:
        w.bytes(it.bytes);
        break;
      case Kind::Align:
        w.zeros(it.length);
        break;
      case Kind::Exports:
        for (const ExportDecl& e : exports_) {
          uint32_t target;
          if (!resolve(e.label, e.line, &target)) return false;
          w.u32(0);
          w.fixedString(e.name, kStcm2ExportNameSize);
          w.u32(target);
        }
        break;
      case Kind::Resources: {
        w.u32(0);
        w.u32(it.offset + kStcm2ResourceTableSize);
        w.u32(static_cast<uint32_t>(resources_.size()));
        // The names lie behind all entries, so the first offset is known beforehand. It then
        // advances by each name and its zero, in the same order as the loop that writes them.
        uint32_t name = it.offset + kStcm2ResourceTableSize + kStcm2ResourceSize * static_cast<uint32_t>(resources_.size());
        for (const ResourceDecl& r : resources_) {
          w.u32(name);
          w.zeros(kStcm2ResourceSize - 4);
          name += static_cast<uint32_t>(r.file.size()) + 1;
        }
        const size_t start = w.size();
        for (const ResourceDecl& r : resources_) {
          w.bytes(r.file);
          w.u8(0);
        }
        w.zeros((4 - (w.size() - start) % 4) % 4);
        break;
      }
    }
  }
  out = w.take();
  return true;
}

bool Assembler::run(const std::string& text, std::vector<uint8_t>& out, std::string& error) {
  int number = 0;
  size_t start = 0;
  bool ok = true;
  // The test allows start to equal the size, so an empty text or one ending in a line feed still
  // gives a last, blank line. Parsing stops at the first bad line.
  while (ok && start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ok = parseLine(++number, text.substr(start, end - start));
    start = end + 1;
  }
  ok = ok && layout() && emit(out);
  if (!ok) error = error_;
  return ok;
}

// ---- Disassembler --------------------------------------------------------------------------------

enum class DKind { Instr, Data, Text, Exports, Resources };

// A stretch of the image that might be printed as one directive, from start up to but not
// including end. A text begins at its length word, so its label belongs four bytes later, as the
// assembler places it.
struct DItem {
  DKind kind;
  uint32_t start, end;
  uint32_t labelAt;  // where its label goes (the text's first byte; else the start)
};

// Works on an image that has already been opened. It keeps references to the bytes and the image,
// so both have to outlive it. The canonical checks decide whether the assembler would write an
// item in the same form; stretches that fail them or are left over come out as .bytes.
class Disassembler {
 public:
  Disassembler(const std::vector<uint8_t>& bytes, const Stcm2Image& image) : b_(bytes), image_(image) {}
  std::string run();

 private:
  // Copying the bytes allows any offset, aligned or not. The caller has to make sure four bytes
  // are there, as no range is checked.
  uint32_t w(uint32_t offset) const {
    uint32_t v;
    std::memcpy(&v, b_.data() + offset, 4);
    return v;
  }
  void collect();
  bool canonicalInstr(uint32_t o) const;
  bool canonicalData(uint32_t o) const;
  bool canonicalResources(uint32_t table, uint32_t* end) const;
  void claim();
  // Throws when the offset has no name, so an offset that gets printed must be in refs_ before
  // nameLabels runs.
  std::string label(uint32_t offset) const { return names_.at(offset); }
  bool labelable(uint32_t offset) const { return offset >= kStcm2HeaderSize && offset <= image_.size(); }
  void nameLabels();
  std::string indexText(uint32_t word) const;
  std::string argText(const uint8_t* record) const;
  std::string instrText(uint32_t o) const;
  std::string dataText(uint32_t o) const;

  const std::vector<uint8_t>& b_;
  const Stcm2Image& image_;
  std::vector<DItem> candidates_;
  std::map<uint32_t, DItem> items_;  // chosen, by start
  std::set<uint32_t> refs_;          // offsets some field names
  std::map<uint32_t, std::string> names_;
  std::set<uint32_t> dataTargets_, textTargets_, resourceTargets_;
  uint32_t exportTable_ = 0, resourceTable_ = 0;
  bool exportsRaw_ = false;  // the table comes out as bytes under .export_table
};

// Written the way the assembler writes it, naming only offsets a label can stand at (a call into the
// header or past the end, which a check lets through in code no thread can start, is not).
bool Disassembler::canonicalInstr(uint32_t o) const {
  const Stcm2InstrHeader h = image_.instruction(o);
  // The size must come from the argument count alone, since the text has no way to say otherwise.
  if (h.size != kStcm2InstructionHeader + kStcm2ArgRecordSize * static_cast<uint32_t>(h.argCount)) return false;
  if (h.callFlag == 1 && !labelable(h.opcode)) return false;
  return h.callFlag <= 1;
}

bool Disassembler::canonicalData(uint32_t o) const {
  uint32_t length;
  return image_.dataObject(o, nullptr, nullptr, &length) && length % 4 == 0;
}

// Accepts a table only in the layout emit gives it: entries right behind the head, unused entry
// bytes zero, names packed in entry order, zeros up to a multiple of four. *end is set on success
// alone.
bool Disassembler::canonicalResources(uint32_t table, uint32_t* end) const {
  if (w(table) != 0 || w(table + 4) != table + kStcm2ResourceTableSize) return false;
  const uint32_t count = w(table + 8);
  // The running offset where the next name has to start; 64 bits keep a large count from wrapping
  // the sum.
  uint64_t name = static_cast<uint64_t>(table) + kStcm2ResourceTableSize + uint64_t{kStcm2ResourceSize} * count;
  const uint64_t namesStart = name;
  for (uint32_t n = 0; n < count; ++n) {
    const uint32_t e = table + kStcm2ResourceTableSize + kStcm2ResourceSize * n;
    if (w(e) != name) return false;
    for (uint32_t k = 4; k < kStcm2ResourceSize; ++k) {
      if (b_[e + k] != 0) return false;
    }
    const void* nul = std::memchr(b_.data() + name, 0, b_.size() - name);
    if (nul == nullptr) return false;
    name = static_cast<uint64_t>(static_cast<const uint8_t*>(nul) - b_.data()) + 1;
  }
  // The same rounding as resourceTableSize: 13 bytes of names end at 16, and the three between
  // have to be zero.
  const uint64_t padded = namesStart + ((name - namesStart + 3) & ~uint64_t{3});
  if (padded > b_.size()) return false;
  for (uint64_t i = name; i < padded; ++i) {
    if (b_[i] != 0) return false;
  }
  *end = static_cast<uint32_t>(padded);
  return true;
}

// Gathers candidates and references without choosing between them, so candidates may overlap.
// Offsets named by instructions go into refs_ even when the instruction itself will be printed as
// bytes, so that claim can keep labels from landing inside an item.
void Disassembler::collect() {
  const uint32_t size = image_.size();
  exportTable_ = w(32);
  resourceTable_ = w(44);
  const uint32_t exportEnd = exportTable_ + kStcm2ExportSize * static_cast<uint32_t>(image_.exportCount());
  bool exportsPlain = exportTable_ >= kStcm2HeaderSize;
  for (int32_t n = 0; n < image_.exportCount() && exportsPlain; ++n) {
    const uint8_t* e = b_.data() + exportTable_ + kStcm2ExportSize * static_cast<uint32_t>(n);
    const size_t len = std::strlen(reinterpret_cast<const char*>(e + 4));
    // An entry is plain when its first word is zero and so is the name field after the name, which
    // is all .export can write.
    exportsPlain = w(exportTable_ + kStcm2ExportSize * static_cast<uint32_t>(n)) == 0;
    for (size_t k = len; k < kStcm2ExportNameSize && exportsPlain; ++k) exportsPlain = e[4 + k] == 0;
  }
  if (exportsPlain && image_.exportCount() > 0) candidates_.push_back({DKind::Exports, exportTable_, exportEnd, exportTable_});
  uint32_t resourceEnd = 0;
  if (resourceTable_ != 0 && canonicalResources(resourceTable_, &resourceEnd)) {
    candidates_.push_back({DKind::Resources, resourceTable_, resourceEnd, resourceTable_});
    for (uint32_t n = 0; n < w(resourceTable_ + 8); ++n) {
      const uint32_t e = resourceTable_ + kStcm2ResourceTableSize + kStcm2ResourceSize * n;
      refs_.insert(e);
      resourceTargets_.insert(e);
    }
  }
  for (int32_t n = 0; n < image_.exportCount(); ++n) {
    refs_.insert(image_.exportOffset(n));
    // A global no instruction names reads as one unless a thread could start there too.
    if (image_.isDataExport(n) && !image_.isCodeEntry(n)) dataTargets_.insert(image_.exportOffset(n));
  }
  if (resourceTable_ != 0) refs_.insert(resourceTable_);
  for (uint32_t o = kStcm2HeaderSize; o < size; ++o) {
    if (!image_.isInstruction(o)) continue;
    const Stcm2InstrHeader h = image_.instruction(o);
    if (canonicalInstr(o)) candidates_.push_back({DKind::Instr, o, o + h.size, o});
    if (h.callFlag != 0 && labelable(h.opcode)) refs_.insert(h.opcode);
    for (int32_t i = 0; i < h.argCount; ++i) {
      const uint8_t* r = image_.argRecord(o, i);
      uint32_t a[3];
      std::memcpy(a, r, 12);
      auto indexRef = [&](uint32_t x) {
        if (stcm2ArgKind(x) == kStcm2KindGlobal) {
          refs_.insert(x);
          dataTargets_.insert(x);
        }
      };
      switch (stcm2ArgKind(a[0])) {
        case kStcm2KindGlobal:
          refs_.insert(a[0]);
          dataTargets_.insert(a[0]);
          indexRef(a[1]);
          indexRef(a[2]);
          break;
        case kStcm2KindLocal:
          indexRef(a[2]);
          break;
        case kStcm2KindSpecial:
          if (a[0] == kStcm2SpecialData2 || a[0] == kStcm2SpecialData3) {
            refs_.insert(a[1]);
            // The same operand form serves jumps and strings; a target that is no instruction is
            // taken for a text.
            if (!image_.isInstruction(a[1])) textTargets_.insert(a[1]);
          } else if (a[0] == kStcm2SpecialIndirect) {
            refs_.insert(a[1]);
            resourceTargets_.insert(a[1]);
          }
          break;
        default:
          break;
      }
    }
  }
  for (uint32_t o : dataTargets_) {
    uint32_t length;
    if (canonicalData(o) && image_.dataObject(o, nullptr, nullptr, &length)) candidates_.push_back({DKind::Data, o, o + 16 + length, o});
  }
  for (uint32_t o : textTargets_) {
    // The length word before the text must lie past the header. The later test adds in 64 bits, so
    // a large length cannot wrap round and pass.
    if (o < kStcm2HeaderSize + 4 || o > size) continue;
    const uint32_t length = w(o - 4);
    if (length > 0 && static_cast<uint64_t>(o) + length <= size) candidates_.push_back({DKind::Text, o - 4, o + length, o});
  }
}

// Chooses items that do not overlap and that no referenced offset falls inside (except where the
// item can carry the label), in order of preference: tables, data objects (arguments use them as
// such, though their headers may also read as instructions), instructions, text.
void Disassembler::claim() {
  std::vector<uint8_t> owned(b_.size(), 0);
  std::fill(owned.begin(), owned.begin() + kStcm2HeaderSize, 1);
  // A label can only stand between items. For a text from 100 to 112 with its label at 104, a
  // reference to 104 is fine, but one to 108 or to 100 itself rules the item out.
  auto labelsInside = [&](const DItem& d) {
    auto it = refs_.upper_bound(d.start);
    for (; it != refs_.end() && *it < d.end; ++it) {
      if (*it == d.labelAt) continue;
      if (d.kind == DKind::Resources) {
        const uint32_t rel = *it - d.start;
        if (rel >= kStcm2ResourceTableSize && (rel - kStcm2ResourceTableSize) % kStcm2ResourceSize == 0 &&
            rel < kStcm2ResourceTableSize + kStcm2ResourceSize * w(d.start + 8))
          continue;
      }
      return true;
    }
    return d.labelAt != d.start && refs_.count(d.start) != 0;
  };
  // Earlier kinds take their bytes first and later ones get what is left; within a kind the first
  // fitting candidate wins.
  for (DKind kind : {DKind::Exports, DKind::Resources, DKind::Data, DKind::Instr, DKind::Text}) {
    for (const DItem& d : candidates_) {
      if (d.kind != kind || d.end > b_.size() || labelsInside(d)) continue;
      if (std::any_of(owned.begin() + d.start, owned.begin() + d.end, [](uint8_t x) { return x != 0; })) continue;
      std::fill(owned.begin() + d.start, owned.begin() + d.end, 1);
      items_[d.start] = d;
    }
  }
}

// Export names come first, if they are valid labels and not yet taken; the first such name for an
// offset stays. The rest of refs_ gets a letter and the offset in hex, so data at 0x1a4 becomes
// d_1a4. It has to run once refs_ is final.
void Disassembler::nameLabels() {
  std::set<std::string> used;
  for (int32_t n = 0; n < image_.exportCount(); ++n) {
    const std::string name = image_.exportName(n);
    const uint32_t o = image_.exportOffset(n);
    if (names_.count(o) == 0 && isIdentifier(name) && used.insert(name).second) names_[o] = name;
  }
  char buf[24];
  for (uint32_t o : refs_) {
    if (names_.count(o) != 0) continue;
    const char prefix = dataTargets_.count(o)       ? 'd'
                        : resourceTargets_.count(o) ? 'r'
                        : textTargets_.count(o)     ? 't'
                        : image_.isInstruction(o)   ? 'c'
                                                    : 'o';
    std::snprintf(buf, sizeof buf, "%c_%x", prefix, o);
    std::string name = buf;
    while (!used.insert(name).second) name += "_";  // an export may already carry this name
    names_[o] = name;
  }
}

// Reverses index. A word outside the known ranges is printed in braces, which index takes back
// unchanged.
std::string Disassembler::indexText(uint32_t x) const {
  char buf[32];
  switch (stcm2ArgKind(x)) {
    case kStcm2KindImmediate:
      return std::to_string(x & 0x3fffffffu);
    case kStcm2KindLocal:
      return "L" + std::to_string(x & 0x3fffffffu);
    case kStcm2KindGlobal:
      return label(x);
    default:
      break;
  }
  if (x >= kStcm2SpecialParam && x < kStcm2SpecialParam + 16) return "P" + std::to_string(x - kStcm2SpecialParam);
  if (x >= kStcm2SpecialThreadVar && x < kStcm2SpecialThreadVar + 8) return "T" + std::to_string(x - kStcm2SpecialThreadVar);
  std::snprintf(buf, sizeof buf, "{0x%x}", x);
  return buf;
}

// Reverses arg. A short form is used only when the words it does not show hold what arg would put
// there; otherwise the three words are printed raw, so nothing in the record is lost.
std::string Disassembler::argText(const uint8_t* r) const {
  uint32_t a[3];
  std::memcpy(a, r, 12);
  auto raw = [&] {
    char buf[64];
    std::snprintf(buf, sizeof buf, "{0x%x, 0x%x, 0x%x}", a[0], a[1], a[2]);
    return std::string(buf);
  };
  switch (stcm2ArgKind(a[0])) {
    case kStcm2KindImmediate:
      return a[1] == 0 && a[2] == 0 ? std::to_string(a[0] & 0x3fffffffu) : raw();
    case kStcm2KindLocal: {
      if (a[1] != 0) return raw();
      const std::string base = "L" + std::to_string(a[0] & 0x3fffffffu);
      return a[2] == kImmZero ? base : base + "[" + indexText(a[2]) + "]";
    }
    case kStcm2KindGlobal: {
      const std::string base = label(a[0]);
      // With the row at immediate 0 one index is enough, and none if the column is 0 too.
      // Otherwise both are printed, row first: words 0x40000005 and 0x40000002 give [2][5].
      if (a[2] == kImmZero) return a[1] == kImmZero ? base : base + "[" + indexText(a[1]) + "]";
      return base + "[" + indexText(a[2]) + "][" + indexText(a[1]) + "]";
    }
    default:
      break;
  }
  if (a[1] == 0 && a[2] == 0 && a[0] >= kStcm2SpecialParam && a[0] < kStcm2SpecialParam + 16)
    return "P" + std::to_string(a[0] - kStcm2SpecialParam);
  if (a[1] == 0 && a[2] == 0 && a[0] >= kStcm2SpecialThreadVar && a[0] < kStcm2SpecialThreadVar + 8)
    return "T" + std::to_string(a[0] - kStcm2SpecialThreadVar);
  if (a[2] == 0 && a[0] == kStcm2SpecialData2) return "@" + label(a[1]);
  if (a[2] == 0 && a[0] == kStcm2SpecialData3) return "@@" + label(a[1]);
  if (a[2] == 0 && a[0] == kStcm2SpecialIndirect) return "$" + label(a[1]);
  return raw();
}

std::string Disassembler::instrText(uint32_t o) const {
  const Stcm2InstrHeader h = image_.instruction(o);
  std::string s = "    ";
  if (h.callFlag != 0) {
    s += "call " + label(h.opcode);
  } else if (std::strcmp(stcm2Mnemonic(h.opcode), "cmd") == 0) {
    s += "cmd " + std::to_string(h.opcode);
  } else {
    s += stcm2Mnemonic(h.opcode);
  }
  for (int32_t i = 0; i < h.argCount; ++i) s += (i == 0 ? " " : ", ") + argText(image_.argRecord(o, i));
  return s;
}

std::string Disassembler::dataText(uint32_t o) const {
  const uint32_t type = w(o), row = w(o + 4), length = w(o + 12);
  std::string s = ".data " + label(o) + " " + (type == 0 ? std::string("int") : type == 1 ? std::string("float") : std::to_string(type));
  if (row != 0) s += " row " + std::to_string(row);
  if (w(o + 8) != 0) s += " spare " + std::to_string(w(o + 8));
  if (length == 0) return s;
  s += " =";
  char buf[40];
  for (uint32_t i = 0; i < length / 4; ++i) {
    const uint32_t v = w(o + 16 + 4 * i);
    if (type == 1) {
      float f;
      std::memcpy(&f, &v, 4);
      // A NaN differs from itself and skips the test. Other values are printed, read back and
      // compared bit for bit, which also tells -0 from 0; the hex form is the fallback, and emit
      // takes it as raw bits.
      bool exact = f == f;
      if (exact) {
        auto r = std::to_chars(buf, buf + sizeof buf - 1, f);
        *r.ptr = '\0';
        float back = 0.0f;
        const auto p = std::from_chars(buf, r.ptr, back);
        exact = p.ec == std::errc() && p.ptr == r.ptr && std::memcmp(&back, &f, 4) == 0;
      }
      if (!exact) std::snprintf(buf, sizeof buf, "0x%x", v);  // NaNs, and any value text would not carry
    } else {
      // Signed decimal covers all 32-bit words: 0xffffffff prints as -1, which emit turns back
      // into the same bits.
      std::snprintf(buf, sizeof buf, "%d", static_cast<int32_t>(v));
    }
    s += (i == 0 ? " " : ", ") + std::string(buf);
  }
  return s;
}

// The order matters: claim needs all references, and nameLabels has to wait until the export
// table's label may have been added.
std::string Disassembler::run() {
  collect();
  claim();
  // An export table the .export lines cannot write (unread words set, or names pointing into it) comes
  // out as bytes; its start then needs a label, which no item may cover.
  if (image_.exportCount() > 0 && (items_.count(exportTable_) == 0 || items_.at(exportTable_).kind != DKind::Exports)) {
    exportsRaw_ = true;
    refs_.insert(exportTable_);
    // The new reference can fall inside chosen items, so the choice is made again from the start.
    items_.clear();
    claim();
  }
  nameLabels();
  std::string out;
  char buf[80];
  std::snprintf(buf, sizeof buf, "; STCM2 image, %u bytes\n", image_.size());
  out += buf;
  if (exportsRaw_) {
    std::snprintf(buf, sizeof buf, ".export_table %s %d\n", label(exportTable_).c_str(), image_.exportCount());
    out += buf;
  }
  for (int32_t n = 0; n < image_.exportCount(); ++n) {
    std::vector<uint8_t> nameBytes(image_.exportName(n), image_.exportName(n) + std::strlen(image_.exportName(n)));
    // With a raw table these lines are comments for the reader, because .export lines cannot be
    // mixed with .export_table.
    out += std::string(exportsRaw_ ? ";  export " : ".export ") + quote(nameBytes.data(), nameBytes.size()) + " " +
           label(image_.exportOffset(n)) + "\n";
  }
  const bool resourcesStructured = resourceTable_ != 0 && items_.count(resourceTable_) != 0 &&
                                   items_.at(resourceTable_).kind == DKind::Resources;
  if (resourceTable_ != 0 && !resourcesStructured) out += ".resource_table " + label(resourceTable_) + "\n";
  out += "\n";
  uint32_t o = kStcm2HeaderSize;
  const uint32_t size = image_.size();
  while (o < size) {
    auto it = items_.find(o);
    if (it != items_.end()) {
      const DItem& d = it->second;
      switch (d.kind) {
        case DKind::Instr:
          if (names_.count(o)) out += label(o) + ":\n";
          out += instrText(o) + "\n";
          break;
        case DKind::Data:
          out += dataText(o) + "\n";
          break;
        case DKind::Text: {
          const uint32_t length = d.end - d.labelAt;
          // Trailing zeros are left out of the string and restored by the size behind it; a text
          // of zeros alone prints as an empty string.
          uint32_t used = length;
          while (used > 0 && b_[d.labelAt + used - 1] == 0) --used;
          out += ".text " + label(d.labelAt) + " " + quote(b_.data() + d.labelAt, used) + " " + std::to_string(length) + "\n";
          break;
        }
        case DKind::Exports:
          if (names_.count(o)) out += label(o) + ":\n";
          out += ".exports\n";
          break;
        case DKind::Resources: {
          if (names_.count(o)) out += label(o) + ":\n";
          const uint32_t count = w(o + 8);
          for (uint32_t n = 0; n < count; ++n) {
            const uint32_t e = o + kStcm2ResourceTableSize + kStcm2ResourceSize * n;
            const char* file = reinterpret_cast<const char*>(b_.data() + w(e));
            out += std::string(".resource ") + label(e) + " " +
                   quote(reinterpret_cast<const uint8_t*>(file), std::strlen(file)) + "\n";
          }
          out += ".resources\n";
          break;
        }
      }
      o = d.end;
      continue;
    }
    // Raw bytes up to the next item, broken at referenced offsets.
    auto next = items_.lower_bound(o);
    // A line of bytes ends at the next item, the next reference or after 16 bytes, whichever comes
    // first. All three lie beyond o, so the loop moves on each time.
    uint32_t stop = next == items_.end() ? size : next->first;
    if (names_.count(o)) out += label(o) + ":\n";
    auto ref = refs_.upper_bound(o);
    if (ref != refs_.end() && *ref < stop) stop = *ref;
    stop = std::min(stop, o + 16);
    out += ".bytes";
    for (uint32_t i = o; i < stop; ++i) {
      std::snprintf(buf, sizeof buf, " %02x", b_[i]);
      out += buf;
    }
    out += "\n";
    o = stop;
  }
  // A reference to the very end has no item to stand before.
  if (names_.count(size)) out += label(size) + ":\n";
  return out;
}

}  // namespace

const char* stcm2Mnemonic(uint32_t opcode) {
  for (const OpName& n : kOpNames) {
    if (n.opcode == opcode) return n.name;
  }
  return "cmd";
}

// The wide result keeps -1 apart from real opcodes: 0xffffff00 comes back as a positive number.
int64_t stcm2OpcodeOf(const std::string& mnemonic) {
  for (const OpName& n : kOpNames) {
    if (mnemonic == n.name) return n.opcode;
  }
  return -1;
}

bool stcm2Assemble(const std::string& text, std::vector<uint8_t>& out, std::string& error) {
  Assembler a;
  return a.run(text, out, error);
}

bool stcm2Disassemble(const std::vector<uint8_t>& bytes, std::string& out, std::string& error) {
  // The image is opened on a copy, so the caller's bytes are not handed out for writing; the copy
  // has to live as long as image and d use it.
  std::vector<uint8_t> copy(bytes);
  Stcm2Image image;
  if (image.open(copy.data(), copy.size()) != 0) {
    error = "not a sound STCM2 image";
    return false;
  }
  Disassembler d(copy, image);
  out = d.run();
  return true;
}

// Help text, returned as it stands. It repeats rules that parseLine, index and arg apply, so a
// change to the syntax there needs one here.
const char* stcm2AssemblerSyntax() {
  return R"(STCM2 assembly: one item per line, laid out in order after the 48-byte header.
  ; or #            comment to the end of the line
  NAME:             a label at the current offset (may precede an item on the same line)
  .version N        code version in the header (default 1)   .endian L|B (default L)
  .export NAME LBL  an export entry (NAME may be "quoted"); entries keep the order of these lines
  .exports          place the export table here (default: after everything else)
  .export_table LBL N  point the header at a table of N exports written by hand (with .bytes)
  .resource LBL "file.tid"   a resource entry, LBL names the entry (for $LBL arguments)
  .resources        place the resource table and its names here (default: after the exports)
  .resource_table LBL  point the header at a table written by hand (with .bytes)
  .data NAME int|float|N [row R] [spare W] [= v0, v1, ...]   a data object (global); values are
                    integers, floats, or 0x raw words; R is the row length for NAME[row][col]; W is
                    the header word the runtime does not read (default 0)
  .text NAME "text" [SIZE]   a length word, then the bytes padded with zeros to SIZE; NAME is the
                    first byte. Escapes: \" \\ \n \t \0 \xHH
  .bytes HH HH ...  raw bytes            .align N    zeros up to a multiple of N
Instructions: MNEMONIC ARG, ARG, ...   or   cmd OPCODE ARGS   or   call LABEL ARGS
  standard: return yield if(3) iff(4) loop(5) jump(6) waitscaled(7) wait(8) local(17) poplocal(18)
    strcpy(80) strcat(81) strnum(82) sin cos tan atan2(100-103) randmod(110) rand(111) randf(112)
    addrand(113) addrandf(114) dist2(115) dist3(116) angles(117) transform(118)
  threads: thread(200) spawn(201) kill(202) killgroup(203) setprio(204) findgroup(205) getprio(206)
    setvar(210) setvarf(211) getvar(212) getvarf(213)
  arithmetic d, a, b: add sub mul div mod shl shr and xor or
  arithmetic d, s:    addto subto multo divto modto shlto shrto andto xorto orto set
Arguments:
  123 0x7b          immediate, 0 to 0x3FFFFFFF (negative values come from data or arithmetic)
  L0 L1[i]          local by depth (0 = most recently pushed), element i (default 0)
  P0..P15           parameter of the current function (by reference)
  T0..T7            thread variables (0-3 integers, 4-7 floats)
  NAME NAME[c] NAME[r][c]   element of a data object
  @LBL @@LBL        address of LBL (labels for jumps, texts for strings), type 2 / type 3
  $LBL              the resource entry LBL (its handle)
  {w0, w1, w2}      a raw argument record
  Indexes i, r, c are immediates, L<n>, P<k>, T<j>, a data NAME (its first element) or {word}.
)";
}

}  // namespace qvtools
