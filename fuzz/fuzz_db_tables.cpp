// Feeds damaged table parts to the database's table loader: the input is a run of chunks
// {u8 kind, u8 index, u8 part, u32 little-endian length, bytes}, each taken as a table part, a
// level-up or level-cap file, a class parameter file or part, or a string file. Afterwards the set
// is finished, its field checks run, and every record of every table is read field by field through the record layouts
// (texts resolved through their parts) and looked up by its keys, as the game would.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/Log.h"
#include "database/core/DbTableCheck.h"
#include "database/core/DbTableSet.h"
#include "database/tables/DbLayouts.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTables.h"

namespace {

void quiet(qv::LogLevel, const char*, void*) {}

volatile size_t gSink = 0;

void walkTable(int32_t table) {
  const DbLayout& layout = *dbTableLayout(table);
  const uint32_t n = dbTableGetNum(table);
  for (uint32_t i = 0; i < n && i < 4096; ++i) {
    const uint8_t* r = dbTableGet(table, i);
    for (size_t f = 0; f < layout.fieldCount; ++f) {
      const DbFieldDef& field = layout.fields[f];
      const uint32_t count = field.type == DbFieldType::Chars || field.type == DbFieldType::Bytes ? 1 : field.count;
      for (uint32_t k = 0; k < count; ++k) gSink = gSink + dbFieldFormat(field, r, k, dbRecordText).size();
    }
    const DbTableDef* def = dbTableDef(table);
    if (def->searchKey.kind != DbKeyKind::None) gSink = gSink + (dbTableSearch(table, dbKeyRead(r, def->searchKey)) != nullptr);
    if (def->indexKey.kind != DbKeyKind::None) gSink = gSink + (dbTableIndex(table, dbKeyRead(r, def->indexKey)) != nullptr);
  }
}

void walkAll() {
  for (int32_t t = 0; t < kDbTableCount; ++t) walkTable(t);
  for (uint32_t i = 0; i < dbGetItemNum() && i < 256; ++i) {
    const stItem* item = dbGetItem(i);
    gSink = gSink + dbItemGetEffect(item, 3) + (dbItemGetName(item) != nullptr) + (dbItemGetSkill(item) != nullptr);
  }
  for (uint32_t i = 0; i < dbGetSkillNum() && i < 256; ++i) {
    const stSkill* s = dbGetSkill(i);
    gSink = gSink + (dbSkillGetDisplayName(s) != nullptr) + (dbSkillGetTransVariant(s) != nullptr);
  }
  for (uint32_t i = 0; i < dbGetHelpNum() && i < 64; ++i) gSink = gSink + dbHelpCountPages(dbGetHelp(i));
  for (uint32_t i = 0; i < dbGetDungeonNum() && i < 64; ++i) {
    const stDungeon* d = dbGetDungeon(i);
    gSink = gSink + dbCountLinkedDungeons(d) + dbDungeonGetEnemyId(d, 3, 1) + (dbDungeonGetName(d) != nullptr);
  }
  for (int32_t n = 0; n < kDbLevelTableSlots; ++n)
    for (uint32_t i = 0; i < dbGetLevelTableNum(n) && i < 1024; ++i)
      if (const DbLevelEntry* e = dbGetLevelEntry(n, i)) gSink = gSink + dbLevelEntryGetExp(e) + dbLevelEntryGetParam(e, 21);
  for (int32_t c = 1; c < kDbClassSlots; ++c) {
    uint32_t count = 0;
    const DbClassParamEntry* e = dbGetClassParamData(c, &count);
    for (uint32_t i = 0; e != nullptr && i < count && i < 64; ++i) gSink = gSink + e[i].raw[107];
  }
  for (int32_t id = 0; id < 32; ++id) {
    const char* s = dbGetStr(id);
    gSink = gSink + (s != nullptr ? std::strlen(s) : 0);
  }
  char percent[16];
  dbFormatPercent(77, percent, sizeof percent);
  gSink = gSink + std::strlen(percent) + dbCountFacePortraitKeys(1230);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::logSetSink(quiet, nullptr);
  std::vector<std::vector<uint8_t>> files;  // the set reads them in place: they live until release
  // One set for every input, emptied by its release (making one costs more than a small input).
  static DbTableSet set;
  size_t at = 0;
  while (size - at >= 7 && files.size() < 64) {
    const uint8_t kind = data[at], index = data[at + 1], part = data[at + 2];
    uint32_t length;
    std::memcpy(&length, data + at + 3, 4);
    at += 7;
    if (length > size - at) length = static_cast<uint32_t>(size - at);
    files.emplace_back(data + at, data + at + length);
    at += length;
    uint8_t* bytes = files.back().data();
    switch (kind % 6) {
      case 0: set.addTablePart(index % kDbTableCount, part, bytes, length); break;
      case 1: set.addLevelUp(index % kDbLevelTableSlots, bytes, length); break;
      case 2: set.addLevelCapPart(index % kDbLevelTableSlots, part % 3, bytes, length); break;
      case 3: set.addClassParam(index, bytes, length); break;
      case 4: set.addClassParamPart(index, part % 3, bytes, length); break;
      default: set.addStrings(index % kDbStringFileCount, bytes, length); break;
    }
  }
  set.finish();
  gSink = gSink + static_cast<size_t>(dbCheckTableRecords(set));
  const DbTableSet* previous = dbTablesBind(&set);
  walkAll();
  dbTablesBind(previous);
  set.release(nullptr);
  return 0;
}
