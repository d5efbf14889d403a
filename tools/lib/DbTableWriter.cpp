/*
 * Drafts table records in memory and hands them to the GBN writer, and forms the file names of the
 * table parts. A draft starts as a zeroed record of the layout's size; numbers and fixed character
 * fields go straight into its bytes, while pooled texts wait in a map keyed by their record
 * offset. When the table is built, the layout's text offsets decide which cells each record
 * supplies, and the remaining bytes are passed on as they are. Mistakes in fields or table numbers
 * end the program, except in the part name lookup.
 */
#include "DbTableWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "GbnWriter.h"
#include "database/tables/DbTableDefs.h"

namespace qvtools {
namespace {

// Not returning lets callers use a looked-up pointer right after the check without another branch.
[[noreturn]] void fail(const char* what, const char* layout, const char* field) {
  std::fprintf(stderr, "DbRecordDraft: %s %s.%s\n", what, layout, field != nullptr ? field : "?");
  std::abort();
}

void put(std::vector<uint8_t>& bytes, uint32_t at, uint64_t value, uint32_t width) {
  // Low byte first, cutting the value to the width: -1 in a 2-byte field becomes FF FF, and
  // 0x12345 becomes 45 23.
  for (uint32_t i = 0; i < width; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

DbRecordDraft::DbRecordDraft(const DbLayout& layout) : layout_(&layout), bytes_(layout.recordSize, 0) {}

const DbFieldDef& DbRecordDraft::field(const char* name, uint32_t index) const {
  const DbFieldDef* f = dbLayoutField(*layout_, name);
  if (f == nullptr) fail("no field", layout_->name, name);
  // For these two types the count is a length in bytes, not a number of elements, so only index 0
  // exists.
  const bool whole = f->type == DbFieldType::Chars || f->type == DbFieldType::Bytes;
  if (whole ? index != 0 : index >= f->count) fail("no such element of", layout_->name, name);
  return *f;
}

DbRecordDraft& DbRecordDraft::set(const char* name, int64_t value, uint32_t index) {
  const DbFieldDef& f = field(name, index);
  if (f.type == DbFieldType::Text || f.type == DbFieldType::Chars || f.type == DbFieldType::Bytes ||
      f.type == DbFieldType::F32)
    fail("not an integer field:", layout_->name, name);
  put(bytes_, dbFieldElementOffset(f, index), static_cast<uint64_t>(value), dbFieldWidth(f));
  return *this;
}

DbRecordDraft& DbRecordDraft::setFloat(const char* name, float value, uint32_t index) {
  const DbFieldDef& f = field(name, index);
  if (f.type != DbFieldType::F32) fail("not a float field:", layout_->name, name);
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  put(bytes_, dbFieldElementOffset(f, index), bits, 4);
  return *this;
}

DbRecordDraft& DbRecordDraft::setText(const char* name, const std::string& text, uint32_t index) {
  const DbFieldDef& f = field(name, index);
  if (f.type == DbFieldType::Text) {
    // The record bytes stay untouched here; the text is matched to its cell by this offset in
    // writeDbTable.
    texts_[dbFieldElementOffset(f, index)] = text;
  } else if (f.type == DbFieldType::Chars) {
    // One byte is kept for the NUL, so a field of 16 holds at most 15 characters. Clearing the
    // whole field first removes the tail of a longer text set earlier.
    const size_t n = std::min<size_t>(text.size(), f.count - 1u);
    std::fill_n(bytes_.begin() + f.offset, f.count, 0);
    std::memcpy(bytes_.data() + f.offset, text.data(), n);
  } else {
    fail("not a text field:", layout_->name, name);
  }
  return *this;
}

DbRecordDraft& DbRecordDraft::setBytes(uint32_t offset, const std::vector<uint8_t>& bytes) {
  // The order of the tests keeps the subtraction from wrapping. No field types are checked, so
  // this can overwrite fields set before it.
  if (offset > bytes_.size() || bytes.size() > bytes_.size() - offset) fail("bytes outside", layout_->name, "");
  std::memcpy(bytes_.data() + offset, bytes.data(), bytes.size());
  return *this;
}

std::vector<uint8_t> writeDbTable(const DbLayout& layout, const std::vector<DbRecordDraft>& records,
                                  const DbTableImageOptions& options) {
  GbnDocument doc;
  doc.byteOrder = options.byteOrder;
  doc.recordSize = options.recordSize != 0 ? options.recordSize : layout.recordSize;
  std::vector<uint32_t> textOffsets;
  for (size_t i = 0; i < layout.fieldCount; ++i) {
    const DbFieldDef& f = layout.fields[i];
    if (f.type != DbFieldType::Text) continue;
    for (uint32_t k = 0; k < f.count; ++k) textOffsets.push_back(dbFieldElementOffset(f, k));
  }
  // Fields and cells are both built by walking textOffsets, so cell i of each record belongs to
  // field i. The offset is stored as 16 signed bits and must not exceed 32767.
  for (uint32_t at : textOffsets) doc.fields.push_back({5, static_cast<int16_t>(at)});
  doc.textFlag = true;
  for (const DbRecordDraft& r : records) {
    std::vector<GbnCell> cells;
    for (uint32_t at : textOffsets) {
      auto it = r.texts().find(at);
      cells.emplace_back(it != r.texts().end() ? it->second : std::string());
    }
    doc.records.push_back(std::move(cells));
    doc.recordBytes.push_back(r.bytes());
  }
  return writeGbn(doc);
}

std::vector<uint8_t> writeDbTable(int32_t table, const std::vector<DbRecordDraft>& records,
                                  const DbTableImageOptions& options) {
  const DbLayout* layout = dbTableLayout(table);
  if (layout == nullptr) fail("no table", "?", "");
  return writeDbTable(*layout, records, options);
}

DbRecordDraft dbDraft(int32_t table) {
  const DbLayout* layout = dbTableLayout(table);
  if (layout == nullptr) fail("no table", "?", "");
  return DbRecordDraft(*layout);
}

DbRecordDraft dbLevelDraft(uint32_t exp) {
  DbRecordDraft d(dbLevelEntryLayout());
  d.set("exp", exp);
  return d;
}

DbRecordDraft dbClassParamDraft() { return DbRecordDraft(dbClassParamLayout()); }

std::string dbTablePartName(int32_t table, uint32_t part) {
  const DbTableDef* def = dbTableDef(table);
  // An unknown table gives an empty name instead of stopping the program.
  if (def == nullptr) return {};
  char name[64];
  // Part 0 has no number: a table named X gives X.gbin, then X01.gbin for part 1.
  if (part == 0)
    std::snprintf(name, sizeof name, "%s.gbin", def->name);
  else
    std::snprintf(name, sizeof name, "%s%02u.gbin", def->name, part);
  return name;
}

std::string dbLevelUpName(int32_t levelTable) {
  char name[64];
  std::snprintf(name, sizeof name, "stCharaLevelUp%02d.gbin", levelTable + 1);
  return name;
}

std::string dbLevelCapName(int32_t levelTable, int32_t part) {
  char name[64];
  // Both numbers start at 0 here and at 1 in the name: table 0, part 2 is stLvCap0103.gbin.
  std::snprintf(name, sizeof name, "stLvCap%02d%02d.gbin", levelTable + 1, part + 1);
  return name;
}

std::string dbClassParamName(int32_t classId) {
  char name[64];
  std::snprintf(name, sizeof name, "stClassParameter%03d.gbin", classId);
  return name;
}

std::string dbClassParamPartName(int32_t classId, int32_t part) {
  char name[64];
  // Neither number is shifted here: class 7, part 0 is stClassParameter00700.gbin.
  std::snprintf(name, sizeof name, "stClassParameter%03d%02d.gbin", classId, part);
  return name;
}

}  // namespace qvtools
