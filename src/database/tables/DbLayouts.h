#pragma once
// Field-by-field descriptions of every record layout the database reads (the 32 tables, the level
// entries and the class parameter entries): name, offset, type and element count of each field. The
// table writers of tools/ build records from them and qvtool prints records by them; the game code
// reads records through the accessors instead.

#include <cstddef>
#include <cstdint>
#include <string>

enum class DbFieldType : uint8_t { U8, U16, I16, U32, I32, F32, Text, Chars, Bytes };

struct DbFieldDef {
  const char* name;
  uint16_t offset;
  DbFieldType type;
  uint16_t count = 1;   // elements (Chars and Bytes: their byte length)
  uint16_t stride = 0;  // bytes from one element to the next; 0: the element's own size
};

struct DbLayout {
  const char* name;
  uint32_t recordSize;
  const DbFieldDef* fields;
  size_t fieldCount;
};

// Null outside 0..31.
const DbLayout* dbTableLayout(int32_t table);
const DbLayout& dbLevelEntryLayout();
const DbLayout& dbClassParamLayout();
const DbFieldDef* dbLayoutField(const DbLayout& layout, const char* name);
// Bytes one element of the field takes; the offset of element i.
uint32_t dbFieldWidth(const DbFieldDef& field);
uint32_t dbFieldElementOffset(const DbFieldDef& field, uint32_t i);
// Element i of a field of a record as text ("12", "-3", "1.5", the text itself for Chars, hex for
// Bytes); text fields are resolved with `text` (null: the raw pool offset is shown).
std::string dbFieldFormat(const DbFieldDef& field, const uint8_t* record, uint32_t i,
                          const char* (*text)(const void* record, uint32_t offset));
