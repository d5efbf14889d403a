#pragma once
// Builds the game tables the database loads, from the record layouts: a record is drafted field by
// field by name, and a list of drafts becomes a GBN table image whose text fields go to its string
// pool. A field name or element the layout does not have stops the program with a message (a typo
// in a fixture must not pass unnoticed). Also the level-up, level-cap and class parameter files.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/ByteReader.h"
#include "database/tables/DbLayouts.h"

namespace qvtools {

class DbRecordDraft {
 public:
  explicit DbRecordDraft(const DbLayout& layout);

  // Element `index` of a numeric field (wrapped to the field's width).
  DbRecordDraft& set(const char* field, int64_t value, uint32_t index = 0);
  DbRecordDraft& setFloat(const char* field, float value, uint32_t index = 0);
  // A text field's element, or a Chars field (cut to fit, NUL-padded).
  DbRecordDraft& setText(const char* field, const std::string& text, uint32_t index = 0);
  DbRecordDraft& setBytes(uint32_t offset, const std::vector<uint8_t>& bytes);

  const DbLayout& layout() const { return *layout_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  // Text per record offset.
  const std::map<uint32_t, std::string>& texts() const { return texts_; }

 private:
  const DbFieldDef& field(const char* name, uint32_t index) const;

  const DbLayout* layout_;
  std::vector<uint8_t> bytes_;
  std::map<uint32_t, std::string> texts_;
};

struct DbTableImageOptions {
  char byteOrder = 'L';     // the mark only: the words are little-endian
  uint32_t recordSize = 0;  // 0: the layout's
};

// A GBN table of these records (all drafted for `layout`). Every text field of the layout is
// declared, so unset texts read as "".
std::vector<uint8_t> writeDbTable(const DbLayout& layout, const std::vector<DbRecordDraft>& records,
                                  const DbTableImageOptions& options = {});
// The same for table number `table` (0..31).
std::vector<uint8_t> writeDbTable(int32_t table, const std::vector<DbRecordDraft>& records,
                                  const DbTableImageOptions& options = {});
// A draft for table `table`, or for a level or class parameter entry.
DbRecordDraft dbDraft(int32_t table);
DbRecordDraft dbLevelDraft(uint32_t exp);
DbRecordDraft dbClassParamDraft();

// File names as the loader asks for them, without "/database/".
std::string dbTablePartName(int32_t table, uint32_t part);
std::string dbLevelUpName(int32_t levelTable);                 // table 0 -> "stCharaLevelUp01.gbin"
std::string dbLevelCapName(int32_t levelTable, int32_t part);  // part 0..2 -> "...01".."...03"
std::string dbClassParamName(int32_t classId);
std::string dbClassParamPartName(int32_t classId, int32_t part);  // part 0..2 -> "...00".."...02"

}  // namespace qvtools
