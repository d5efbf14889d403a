#pragma once
// Stored names in the current text language. A save keeps the names of the roster, the add-on titles
// and the save title as text in the language it was made in; after a load they are looked up in the
// name tables of every language and rewritten in the current one. Index i of a table is the same name
// in every language. Language 0 texts are code page 932, language 1 plain ASCII, language 2 UTF-8.
//
// The tables are game content; the game data supplies them through dbSetStoredNameTables. Without
// tables (or for a name in none of them) names stay as stored.

#include <cstddef>
#include <cstdint>

constexpr int32_t kDbNameLanguages = 3;
constexpr int32_t kDbCharaNames = 10;
constexpr int32_t kDbAddOnTitles = 11;
constexpr int32_t kDbChapterTitles = 156;

// Null entries match nothing and read as "".
struct DbStoredNameTables {
  const char* chara[kDbNameLanguages][kDbCharaNames] = {};
  const char* addOn[kDbNameLanguages][kDbAddOnTitles] = {};
  const char* chapter[kDbNameLanguages][kDbChapterTitles] = {};
};

// The tables are kept by pointer and must outlive their use; null removes them.
void dbSetStoredNameTables(const DbStoredNameTables* tables);
const DbStoredNameTables* dbGetStoredNameTables();

// The current text language, 0..2 (the kernel's; anything else counts as 1).
int32_t dbGetNameLanguage();

// The index of the character name equal to text (languages 2, 0, 1 in turn), 0 when none.
int32_t dbFindCharacterNameIndex(const char* text);
// The name of an index (outside 0..9: index 0) in the current language; "" without one.
const char* dbGetCharacterNameText(int32_t index);
// A save slot's title in the current language: matched as UTF-8 against language 2, then against
// languages 0 and 1 converted from code page 932 while the converter is up; "" when nothing matches.
const char* dbLocaliseSlotTitle(const char* text);
// Rewrites the roster names (34 bytes), add-on titles (64 bytes) and the save title (48 bytes) of the
// live image into the current language. A longer name is cut at a character boundary. Returns the
// number of names rewritten.
int32_t dbLocaliseStoredNames();

// Copies text into a field of `size` bytes (terminator included, the rest zeroed), cut before the
// first character that would not fit; language 0 counts double-byte characters of code page 932,
// the others UTF-8 sequences. False when the text was cut.
bool dbCopyStoredName(char* field, size_t size, const char* text, int32_t language);
