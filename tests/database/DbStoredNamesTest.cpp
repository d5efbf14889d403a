// Stored names rewritten into the current text language from small name tables made up for the
// tests: roster names, add-on titles and the save title, bounded copies, and slot titles through the
// code-page converter.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/state/DbChara.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbState.h"
#include "database/state/DbStoredNames.h"
#include "database/tables/DbField.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/save/SaveSlots.h"
#include "runtime/util/StrConv.h"
#include "sources/kernel/Kernel.h"

namespace {

// Katakana A, I and KA in code page 932 and in UTF-8.
#define SJ_A "\x83\x41"
#define SJ_I "\x83\x43"
#define SJ_KA "\x83\x4A"
#define U8_A "\xE3\x82\xA2"
#define U8_I "\xE3\x82\xA4"
#define U8_KA "\xE3\x82\xAB"

std::string repeat(const char* s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The tables keep bare pointers into these four strings, so the strings must outlive every table
// built from them. Their lengths are chosen to overflow the fields they get copied into, so that
// the copy has to cut them.
const std::string kLongUtf8 = "x" + repeat(U8_KA, 12);      // 37 bytes
const std::string kLongAddOn = "ab" + repeat(U8_KA, 30);    // 92 bytes
const std::string kLongTitle = "t" + repeat(U8_KA, 20);     // 61 bytes
const std::string kLongCp932 = "AB" + repeat(SJ_KA, 20);    // 42 bytes

DbStoredNameTables makeTables() {
  DbStoredNameTables t;
  // The first index is the language: 0 holds code page 932 text, 1 plain ASCII and 2 UTF-8. One
  // column is one name in all three, so finding "Ka" gives entry 2, whose language 2 text is the
  // 37-byte string.
  const char* chara[3][4] = {{SJ_A, SJ_A SJ_I, SJ_KA, kLongCp932.c_str()},
                             {"Nemo", "Ai", "Ka", "Long"},
                             {U8_A, U8_A U8_I, kLongUtf8.c_str(), "Long name"}};
  for (int l = 0; l < 3; ++l)
    for (int i = 0; i < 4; ++i) t.chara[l][i] = chara[l][i];
  const char* addOn[3][3] = {{SJ_I, SJ_KA SJ_A, SJ_A}, {"Extra", "Kaa", "Pack"}, {U8_I, U8_KA U8_A, kLongAddOn.c_str()}};
  // Add-on texts start at entry 1 and the chapter titles below at entry 3, so "Pack" is entry 3
  // and "Finale" is entry 5. Entry 0 of the add-ons is not filled here.
  for (int l = 0; l < 3; ++l)
    for (int i = 0; i < 3; ++i) t.addOn[l][i + 1] = addOn[l][i];
  const char* chapter[3][3] = {{SJ_KA SJ_I, SJ_I SJ_I, SJ_A SJ_KA}, {"Chapter 3", "Chapter 4", "Finale"},
                               {U8_KA U8_I, U8_I U8_I, kLongTitle.c_str()}};
  for (int l = 0; l < 3; ++l)
    for (int i = 0; i < 3; ++i) t.chapter[l][i + 3] = chapter[l][i];
  return t;
}

class StoredNames : public ::testing::Test {
 protected:
  // Memory is set up before the core is created, and the save image is fetched only once the core
  // exists. TearDown releases them in the reverse order.
  void SetUp() override {
    ASSERT_EQ(mlMemory::Setup(16u << 20, 256, 8u << 20, 256), 0);
    dbStateRegisterHooks();
    ASSERT_TRUE(dbCoreCreate());
    image_ = dbGetSaveImage();
    ASSERT_NE(image_, nullptr);
    // The tests switch the kernel language, so the value found here is kept and put back
    // afterwards.
    language_ = kernelGetLanguage();
    dbSetStoredNameTables(&tables_);
  }
  void TearDown() override {
    // The database was given the address of a fixture member, so it is detached before that member
    // is destroyed.
    dbSetStoredNameTables(nullptr);
    kernelSetLanguage(language_);
    dbCoreDestroy();
    dbSetStateOps({});
    dbSetStateHooks({});
    mlMemory::Release();
  }

  // Writes the id and name straight into the record. The field is zeroed first because only the
  // name's own bytes are copied, without a terminator; the name must not be longer than kNameSize.
  // The 0x5A behind the field shows later whether a rewrite ran over its end.
  char* rosterName(int32_t index, uint16_t id, const std::string& name) {
    stChara* c = dbGetRosterRecord(index);
    dbPutU16(c, dbchara::kId, id);
    char* field = reinterpret_cast<char*>(c->raw + dbchara::kName);
    std::memset(field, 0, dbchara::kNameSize);
    std::memcpy(field, name.data(), name.size());
    c->raw[dbchara::kName + dbchara::kNameSize] = 0x5A;  // the byte after the field
    return field;
  }
  // The name begins 4 bytes into the add-on record. Nothing is cleared first, so the terminator
  // comes from the bytes already in the image; a shorter name written over a longer one would keep
  // the old tail.
  char* addOnName(int32_t index, const std::string& name) {
    char* field = reinterpret_cast<char*>(image_ + dbimg::kAddOns + dbimg::kAddOnSize * index + 4);
    std::memcpy(field, name.data(), name.size());
    return field;
  }
  char* saveTitle(const std::string& title) {
    char* field = reinterpret_cast<char*>(image_ + dbimg::kSaveTitle);
    std::memcpy(field, title.data(), title.size());
    image_[dbimg::kSaveTitle + dbimg::kSaveTitleSize] = 0x5A;
    return field;
  }

  DbStoredNameTables tables_ = makeTables();
  uint8_t* image_ = nullptr;
  int32_t language_ = 0;
};

TEST_F(StoredNames, AGameSavedInOneLanguageShowsTheNamesOfTheCurrentOne) {
  char* hero = rosterName(0, 1, SJ_A SJ_I);
  char* ghost = rosterName(1, 0, SJ_A SJ_I);
  char* stranger = rosterName(2, 3, "Stranger");
  // Record 5 holds the text of table entry 2, and the rewrite still finds "Kaa": the match goes by
  // text, not by the record's position.
  char* addOn = addOnName(5, SJ_KA SJ_A);
  char* title = saveTitle(SJ_I SJ_I);

  kernelSetLanguage(1);
  // Three names change: the hero, the add-on and the title. The other two roster names are not
  // counted.
  EXPECT_EQ(dbLocaliseStoredNames(), 3);
  EXPECT_STREQ(hero, "Ai");
  EXPECT_STREQ(ghost, SJ_A SJ_I) << "a roster record without a character id is left alone";
  EXPECT_STREQ(stranger, "Stranger") << "a name in no table stays";
  EXPECT_STREQ(addOn, "Kaa");
  EXPECT_STREQ(title, "Chapter 4");

  kernelSetLanguage(2);
  EXPECT_EQ(dbLocaliseStoredNames(), 3);
  EXPECT_STREQ(hero, U8_A U8_I);
  EXPECT_STREQ(title, U8_I U8_I);
  EXPECT_EQ(dbLocaliseStoredNames(), 0) << "already in the current language";

  // With no tables set, nothing is rewritten although the language has changed, and the names keep
  // their last text.
  dbSetStoredNameTables(nullptr);
  kernelSetLanguage(0);
  EXPECT_EQ(dbLocaliseStoredNames(), 0);
  EXPECT_STREQ(hero, U8_A U8_I);
}

TEST_F(StoredNames, LongNamesAreCutAtACharacterBoundaryInsideTheirFields) {
  char* hero = rosterName(0, 1, "Ka");
  char* addOn = addOnName(0, "Pack");
  char* title = saveTitle("Finale");
  kernelSetLanguage(2);
  ASSERT_EQ(dbLocaliseStoredNames(), 3);
  // One byte plus ten characters of three bytes makes 31. An eleventh would need 34, and the
  // terminator leaves 32 for text.
  EXPECT_EQ(std::string(hero), "x" + repeat(U8_KA, 10)) << "31 of 33 bytes: the eleventh character would not fit";
  EXPECT_EQ(std::string(addOn), "ab" + repeat(U8_KA, 20));
  EXPECT_EQ(std::string(title), "t" + repeat(U8_KA, 15));
  EXPECT_EQ(dbGetRosterRecord(0)->raw[dbchara::kName + dbchara::kNameSize], 0x5A);
  EXPECT_EQ(image_[dbimg::kSaveTitle + dbimg::kSaveTitleSize], 0x5A);
  EXPECT_EQ(image_[dbimg::kAddOns + dbimg::kAddOnSize], 0) << "the next add-on record";

  rosterName(0, 1, "Long");
  kernelSetLanguage(0);
  // Only the new roster name is counted. The add-on and the title were cut in the pass above, so
  // their text no longer equals a table entry and cannot be translated again.
  ASSERT_EQ(dbLocaliseStoredNames(), 1);
  // Two letters and fifteen double-byte characters fill exactly 32 bytes, which puts the
  // terminator in the last byte, index 32.
  EXPECT_EQ(std::string(hero), "AB" + repeat(SJ_KA, 15)) << "double-byte characters stay whole";
  EXPECT_EQ(hero[32], '\0');
}

// The size counts the terminator, and the result tells whether the whole text went in. Two UTF-8
// characters take 6 bytes, so size 6 keeps one and size 7 keeps both. A null text gives an empty
// field and counts as whole.
TEST_F(StoredNames, BoundedCopyCases) {
  const struct {
    const char* text;
    int32_t language;
    size_t size;
    const char* expect;
    bool whole;
  } cases[] = {
      {"abc", 1, 4, "abc", true},
      {"abcd", 1, 4, "abc", false},
      {U8_A U8_I, 2, 6, U8_A, false},
      {U8_A U8_I, 2, 7, U8_A U8_I, true},
      {"a" SJ_A, 0, 3, "a", false},
      {SJ_A "a", 0, 4, SJ_A "a", true},
      {nullptr, 1, 4, "", true},
  };
  for (const auto& c : cases) {
    // The largest size tried is 7, so the byte checked behind the field still lies inside this
    // buffer.
    char field[8];
    std::memset(field, 0x7F, sizeof field);
    EXPECT_EQ(dbCopyStoredName(field, c.size, c.text, c.language), c.whole) << c.expect;
    EXPECT_STREQ(field, c.expect);
    // The last byte must be zero even when the text ends well before it, as with 3 bytes of text
    // in a field of 6.
    EXPECT_EQ(field[c.size - 1], '\0');
    EXPECT_EQ(field[c.size], 0x7F) << "nothing past the field";
  }
}

// The search ignores the current language and gives the entry index, while the text getter uses
// the current language. A result of 0 also stands for no match, so it cannot be told apart from
// entry 0.
TEST_F(StoredNames, CharacterNamesAreFoundInEveryLanguageAndShownInTheCurrentOne) {
  kernelSetLanguage(2);
  const struct {
    const char* text;
    int32_t index;
  } cases[] = {{U8_A U8_I, 1}, {SJ_KA, 2}, {"Ai", 1}, {"Long name", 3}, {"Nobody", 0}, {"", 0}, {nullptr, 0}};
  for (const auto& c : cases) EXPECT_EQ(dbFindCharacterNameIndex(c.text), c.index) << (c.text ? c.text : "null");
  EXPECT_STREQ(dbGetCharacterNameText(1), U8_A U8_I);
  EXPECT_STREQ(dbGetCharacterNameText(42), U8_A) << "outside 0..9 counts as 0";
  kernelSetLanguage(1);
  EXPECT_STREQ(dbGetCharacterNameText(2), "Ka");
  EXPECT_STREQ(dbGetCharacterNameText(5), "") << "no text at that index";
}

TEST_F(StoredNames, SlotTitlesMatchUtf8AndConvertedCodePageTitles) {
  EXPECT_EQ(saveGetHost().localiseName, &dbLocaliseSlotTitle) << "the save front end asks the database";
  kernelSetLanguage(1);
  // The converter is not started yet, so these lookups compare against the UTF-8 row alone. They
  // have to run before strConvInit below.
  EXPECT_STREQ(dbLocaliseSlotTitle(U8_I U8_I), "Chapter 4");
  EXPECT_STREQ(dbLocaliseSlotTitle(U8_KA U8_I), "Chapter 3");
  EXPECT_STREQ(dbLocaliseSlotTitle("Nowhere"), "");
  EXPECT_STREQ(dbLocaliseSlotTitle(nullptr), "");
  EXPECT_STREQ(dbLocaliseSlotTitle("Finale"), "") << "without the converter only language 2 is matched";

  ASSERT_TRUE(strConvInit());
  kernelSetLanguage(2);
  // The returned title is the full 61-byte table text; unlike the save image field, nothing is cut
  // here.
  EXPECT_STREQ(dbLocaliseSlotTitle("Finale"), kLongTitle.c_str()) << "language 1 through the converter";
  // Remove the language-2 row so only the code-page titles can match.
  for (auto& t : tables_.chapter[2]) t = nullptr;
  kernelSetLanguage(1);
  // Entry 5 of language 0 becomes this UTF-8 text once converted, and the answer is entry 5 of
  // language 1.
  EXPECT_STREQ(dbLocaliseSlotTitle(U8_A U8_KA), "Finale") << "language 0 converted from code page 932";
  EXPECT_TRUE(strConvTerm());
}

}  // namespace
