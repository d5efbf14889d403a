/*
 * Checks the settings functions against a temporary store folder, looking both at what a read
 * answers and at the text left in VelquinVS.ini. Reads are served from a copy held in memory, so a
 * test that lays out the file by hand calls iniDropCache before it reads. The iniSet calls change
 * that copy and, outside a batch, also the file; when the file has to be left alone they answer
 * false, and later reads can still see the new value. Calls that take a path and calls that take
 * none meet in the same file, which lets the tests write through one kind and read through the
 * other.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "LogCapture.h"
#include "TempDir.h"
#include "TempStore.h"
#include "runtime/settings/IniDocument.h"
#include "runtime/settings/Settings.h"
#include "runtime/store/CloudFiles.h"

namespace {

// This has to name the file that the calls without a path use, since the tests mix both kinds and
// compare the results.
constexpr const wchar_t* kPath = L"VelquinVS.ini";

// The stated size of 256 includes the terminator, so a value of more than 255 characters would
// come back cut and a comparison with the full text would fail.
std::wstring readString(const wchar_t* section, const wchar_t* key, const wchar_t* fallback) {
  wchar_t value[256];
  iniGetString(section, key, fallback, value, 256, kPath);
  return value;
}

// Covers the way from no file at all to a file with two keys. The reads come first because they
// must not create anything.
TEST(Settings, FirstStartReadsDefaultsAndWritesCreateTheFile) {
  qvtest::TempStore store;
  EXPECT_FALSE(libWinIsIniPresent());
  EXPECT_EQ(readString(L"SYSTEM", L"LanguageText", L"-1"), L"-1");
  EXPECT_EQ(iniGetLong(L"GRAPHICS", L"Width", 1920, kPath), 1920);
  // A fallback is handed back to the caller but not stored, so asking for two missing keys leaves
  // the folder without a settings file.
  EXPECT_FALSE(std::filesystem::exists(store.file("VelquinVS.ini")));

  // One write goes through the call without a path and one through the call with it; both must end
  // up under the same [SYSTEM] header.
  ASSERT_TRUE(iniSetConfigValue(L"SYSTEM", L"LanguageText", L"1"));
  ASSERT_TRUE(iniSetValue(L"SYSTEM", L"LastVoice", L"0", kPath));
  // Each write reached the file at once, and the second kept the first.
  const std::string text = store.get("VelquinVS.ini");
  EXPECT_NE(text.find("LanguageText = 1"), std::string::npos) << text;
  EXPECT_NE(text.find("LastVoice = 0"), std::string::npos) << text;
  // Searching backwards from position 0 can match only at the very start, so this holds only if
  // the header is the first thing in the file.
  EXPECT_NE(text.rfind("[SYSTEM]", 0), std::string::npos) << "no byte-order mark: " << text;

  EXPECT_TRUE(libWinIsIniPresent());
  // Without this the two reads below could be answered from memory and would say nothing about
  // what the file holds.
  iniDropCache();
  EXPECT_EQ(readString(L"SYSTEM", L"LanguageText", L"-1"), L"1");
  EXPECT_EQ(iniGetLong(L"SYSTEM", L"LastVoice", -1, kPath), 0);
}

// Section and key names match in either case, while values come back as they are written. The file
// mixes lines with and without spaces around the equals sign and starts with a byte-order mark,
// which must not hide the first section.
TEST(Settings, ExistingFileIsReadWithoutRegardToCase) {
  qvtest::TempStore store;
  store.put(
      "VelquinVS.ini",
      "\xEF\xBB\xBF[graphics]\nwidth=1280\nFullScreen = 0\n[system]\nLanguageText=0\nHex=0x10\nWord=abc\n"
      "[Controller {1234}]\nInput05 = 3,17\n");
  iniDropCache();
  EXPECT_TRUE(libWinIsIniPresent());
  EXPECT_EQ(iniGetLong(L"GRAPHICS", L"Width", 1920, kPath), 1280);
  EXPECT_EQ(iniGetLong(L"GRAPHICS", L"FullScreen", 1, kPath), 0);
  EXPECT_EQ(readString(L"SYSTEM", L"LanguageText", L"-1"), L"0");  // a stored 0 is a value, not a default
  // iniGetLong understands the 0x prefix, so 0x10 gives 16. iniGetConfigNumber reads the same text
  // as 0, so the two cannot be swapped freely.
  EXPECT_EQ(iniGetLong(L"SYSTEM", L"Hex", 0, kPath), 16);
  // Text that is no number gives the caller's default, here -7, and not 0.
  EXPECT_EQ(iniGetLong(L"SYSTEM", L"Word", -7, kPath), -7);
  // A section name may contain spaces and braces, and a value with a comma is returned whole.
  EXPECT_EQ(readString(L"controller {1234}", L"INPUT05", L"-1,-1,-1,-1"), L"3,17");
  EXPECT_EQ(readString(L"SYSTEM", L"Missing", L"dflt"), L"dflt");

  // Replacing one key keeps the others, and the new text has no byte-order mark.
  ASSERT_TRUE(iniSetValue(L"Graphics", L"WIDTH", L"1600", kPath));
  EXPECT_EQ(iniGetLong(L"GRAPHICS", L"Width", 1920, kPath), 1600);
  EXPECT_EQ(readString(L"SYSTEM", L"LanguageText", L"-1"), L"0");
  const std::string text = store.get("VelquinVS.ini");
  // A result other than 0 means that the first three bytes differ from the mark: the file had one
  // before the write and has none after it.
  EXPECT_NE(text.compare(0, 3, "\xEF\xBB\xBF"), 0);
  EXPECT_NE(text.find("Input05 = 3,17"), std::string::npos) << text;
}

// The default is passed as text and goes through the same conversion, so the missing key gives 7.
// A key that is present but starts with no digit gives 0 instead of the default, and reading stops
// at the first character that does not fit: 1280px gives 1280, and 0x10 stops at the x.
TEST(Settings, ConfigNumbersReadTheLeadingDecimalDigits) {
  qvtest::TempStore store;
  store.put("VelquinVS.ini", "[GRAPHICS]\nWidth = 1280px\nHex = 0x10\nWord = abc\nNegative = -3\n");
  iniDropCache();
  const struct {
    const wchar_t* key;
    long want;
  } cases[] = {{L"Width", 1280}, {L"Hex", 0}, {L"Word", 0}, {L"Negative", -3}, {L"Missing", 7}};
  for (const auto& c : cases) {
    EXPECT_EQ(iniGetConfigNumber(L"graphics", c.key, L"7"), c.want) << c.key;
  }
  // A negative number must keep its sign in the file, in the same "key = value" form as text.
  ASSERT_TRUE(iniSetConfigNumber(L"GRAPHICS", L"Height", -720));
  EXPECT_NE(store.get("VelquinVS.ini").find("Height = -720\n"), std::string::npos);
}

// The stated size counts the terminator, and the result is the number of characters copied without
// it. The stored value has 18 characters, so a size of 8 gives 7 of them and a result of 7.
TEST(Settings, LongValuesAreCutToTheBuffer) {
  qvtest::TempStore store;
  ASSERT_TRUE(iniSetConfigValue(L"System", L"Controller", L"{0123456789abcdef}"));
  wchar_t buffer[10];
  // The filler makes a write beyond the stated size visible, as the array is two elements longer
  // than the size passed below.
  std::fill(std::begin(buffer), std::end(buffer), L'#');
  EXPECT_EQ(iniGetString(L"System", L"Controller", L"", buffer, 8, kPath), 7);
  EXPECT_STREQ(buffer, L"{012345");
  EXPECT_EQ(buffer[8], L'#');  // nothing past the stated size
  // With a size of 0 there is no room even for a terminator, so nothing is written and the first
  // character is still the brace from the call before.
  EXPECT_EQ(iniGetString(L"System", L"Controller", L"", buffer, 0, kPath), 0);
  EXPECT_EQ(buffer[0], L'{');
  // A fallback is cut by the same rule as a stored value: a size of 4 leaves three characters, "a
  // d".
  EXPECT_EQ(iniGetString(L"System", L"Missing", L"a default too long", buffer, 4, kPath), 3);
  EXPECT_STREQ(buffer, L"a d");
}

// A file that exists but cannot be read must not be taken for a first start, because the next
// write would then replace the player's settings with a nearly empty file.
TEST(Settings, FileThatCannotBeReadIsNeverReplaced) {
  qvtest::TempStore store;
  struct Case {
    const char* what;
    bool folder;
    std::string bytes;
  };
  // The second text contains a zero byte, so its length is given explicitly: 24 bytes of text, the
  // three binary bytes and the literal's own closing zero make 28.
  const Case cases[] = {
      {"a folder in its place", true, ""},
      {"binary data", false, std::string("[SYSTEM]\nLanguageText=2\n\0\x01\x02", 28)},
  };
  for (const Case& c : cases) {
    // The case before may have left a folder under this name, which remove_all takes away as well
    // as a plain file.
    std::filesystem::remove_all(store.file("VelquinVS.ini"));
    if (c.folder) {
      std::filesystem::create_directory(store.file("VelquinVS.ini"));
    } else {
      store.put("VelquinVS.ini", c.bytes);
    }
    iniDropCache();
    qvtest::LogCapture log;
    EXPECT_TRUE(libWinIsIniPresent()) << c.what;
    // The binary case has a well-formed LanguageText=2 line ahead of the bad bytes, and it is
    // still not used: the file is turned down as a whole and the fallback comes back.
    EXPECT_EQ(readString(L"SYSTEM", L"LanguageText", L"-1"), L"-1") << c.what;
    EXPECT_FALSE(iniSetConfigValue(L"GRAPHICS", L"Width", L"1280")) << c.what;
    EXPECT_TRUE(log.contains("cannot be read", qv::LogLevel::Error)) << c.what;
    if (c.folder) {
      EXPECT_TRUE(std::filesystem::is_directory(store.file("VelquinVS.ini")));
    } else {
      EXPECT_EQ(store.get("VelquinVS.ini"), c.bytes);
    }
  }
}

// The single byte E9 is not valid UTF-8. Writing another key of the same section must carry it
// through unchanged instead of replacing it with a substitute character.
TEST(Settings, BytesThatAreNotUtf8SurviveAnUnrelatedWrite) {
  qvtest::TempStore store;
  const std::string latin1 = "[System]\nController = caf\xE9\n";
  store.put("VelquinVS.ini", latin1);
  iniDropCache();
  ASSERT_TRUE(iniSetConfigValue(L"SYSTEM", L"LastVoice", L"1"));
  EXPECT_NE(store.get("VelquinVS.ini").find("Controller = caf\xE9\n"), std::string::npos);
}

// The hand-made layout is the point here: indentation, trailing spaces, two comment styles, CR LF
// line ends and a last line without a break all have to survive.
TEST(Settings, AWriteChangesOnlyItsOwnLine) {
  qvtest::TempStore store;
  const std::string before =
      "; written by hand\r\n[GRAPHICS]\r\n  width=1920  \r\n# keep me\r\nHeight = 1080\r\n\r\n"
      "[System]\r\nController = caf\xE9\r\n; the end, without a line break";
  store.put("VelquinVS.ini", before);
  iniDropCache();
  // The same value again leaves the file as it is; a new value replaces only the value's bytes.
  ASSERT_TRUE(iniSetConfigValue(L"graphics", L"Width", L"1920"));
  EXPECT_EQ(store.get("VelquinVS.ini"), before);
  ASSERT_TRUE(iniSetConfigValue(L"graphics", L"Width", L"1280"));
  ASSERT_TRUE(iniSetConfigValue(L"GRAPHICS", L"FullScreen", L"0"));  // a new key of a section
  ASSERT_TRUE(iniSetConfigValue(L"DLC", L"DLC001", L"1"));           // a new section
  // Only 1920 became 1280 in the first section, with its spacing kept. The new key follows the
  // last key of its section, ahead of the blank line, and uses the file's own line ends. The last
  // comment first gets the break it lacked, so that the new section starts on a line of its own.
  EXPECT_EQ(store.get("VelquinVS.ini"),
            "; written by hand\r\n[GRAPHICS]\r\n  width=1280  \r\n# keep me\r\nHeight = 1080\r\n"
            "FullScreen = 0\r\n\r\n[System]\r\nController = caf\xE9\r\n; the end, without a line break\r\n"
            "\r\n[DLC]\r\nDLC001 = 1\r\n");
  // Reading the result again from the file shows that the edited text also parses to the new
  // values.
  iniDropCache();
  EXPECT_EQ(iniGetLong(L"GRAPHICS", L"Width", 0, kPath), 1280);
  EXPECT_EQ(iniGetLong(L"GRAPHICS", L"FullScreen", 1, kPath), 0);
  EXPECT_EQ(iniGetLong(L"DLC", L"DLC001", 0, kPath), 1);
}

TEST(Settings, FilesToLeaveAloneAreToldOnceAndKeepChangesInMemory) {
  qvtest::TempStore store;
  struct Case {
    const char* what;
    std::string bytes;
    bool readOnly;
    const char* reason;
    const wchar_t* width;  // what Width reads before the writes
  };
  // The diary has a Width line, yet Width reads as the fallback 1920 because nothing is taken from
  // a file that is not recognised. The read-only file is read normally, giving 800, and just
  // cannot be changed.
  const Case cases[] = {
      {"not a settings file", "Dear diary,\n[GRAPHICS] was a section once\nWidth = 800\n", false,
       "not a settings file", L"1920"},
      {"read-only", "[GRAPHICS]\nWidth = 800\n", true, "read-only", L"800"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(store.file("VelquinVS.ini"));
    store.put("VelquinVS.ini", c.bytes);
    if (c.readOnly) {
      std::filesystem::permissions(store.file("VelquinVS.ini"), std::filesystem::perms::owner_read |
                                                                    std::filesystem::perms::group_read |
                                                                    std::filesystem::perms::others_read);
    }
    iniDropCache();
    qvtest::LogCapture log;
    EXPECT_EQ(readString(L"GRAPHICS", L"Width", L"1920"), c.width);
    // Failing writes are tried both inside and outside a batch, since each way could bring a
    // warning of its own.
    iniBeginBatch();
    EXPECT_FALSE(iniSetConfigValue(L"GRAPHICS", L"Width", L"1280"));
    EXPECT_FALSE(iniSetConfigValue(L"GRAPHICS", L"Height", L"720"));
    iniEndBatch();
    EXPECT_FALSE(iniSetConfigValue(L"SYSTEM", L"LastVoice", L"1"));
    EXPECT_EQ(store.get("VelquinVS.ini"), c.bytes);
    EXPECT_EQ(readString(L"GRAPHICS", L"Width", L"1920"), L"1280");  // this run sees its own changes
    // Three failed writes and the end of a batch must still add up to a single message.
    EXPECT_EQ(log.count(qv::LogLevel::Warn), 1u);
    EXPECT_TRUE(log.contains(c.reason, qv::LogLevel::Error));
  }
}

TEST(Settings, AFolderInItsPlaceIsGivenUpOnAtOnce) {
  qvtest::TempStore store;
  std::filesystem::create_directory(store.file("VelquinVS.ini"));
  // Retrying is switched on, so a second attempt would show up below as another "not a regular
  // file" line.
  cloudSetReadRetry(10, 100);
  iniDropCache();
  qvtest::LogCapture log;
  EXPECT_TRUE(libWinIsIniPresent());
  EXPECT_EQ(readString(L"SYSTEM", L"LanguageText", L"-1"), L"-1");
  EXPECT_FALSE(iniSetConfigValue(L"SYSTEM", L"LanguageText", L"1"));
  // One look at it, no retries (each would say so again), and one line for the player.
  size_t looks = 0;
  // Each comparison adds 1 for a matching line and 0 for the others.
  for (const std::string& line : log.lines()) looks += line.find("not a regular file") != std::string::npos;
  EXPECT_EQ(looks, 1u);
  EXPECT_EQ(log.count(qv::LogLevel::Error), 2u);  // the failed read and why the file is left alone
  EXPECT_TRUE(std::filesystem::is_directory(store.file("VelquinVS.ini")));
}

// A player who keeps the settings file elsewhere and links it in keeps the link: the file it leads to
// is read and rewritten.
TEST(Settings, ALinkInItsPlaceIsReadAndWrittenThrough) {
  qvtest::TempStore store;
  qvtest::TempDir elsewhere;
  const std::string target = elsewhere.file("mine.ini");
  // The unnamed stream is destroyed at the end of the statement, which closes the file before
  // anything reads it through the link.
  std::ofstream(target) << "[GRAPHICS]\nWidth = 800\n";
  std::filesystem::create_symlink(target, store.file("VelquinVS.ini"));
  iniDropCache();
  EXPECT_EQ(iniGetLong(L"GRAPHICS", L"Width", 0, kPath), 800);
  ASSERT_TRUE(iniSetConfigValue(L"GRAPHICS", L"Width", L"1280"));
  // Putting a new file over the link's own name would turn it into a plain file and leave mine.ini
  // with the old width.
  EXPECT_TRUE(std::filesystem::is_symlink(store.file("VelquinVS.ini")));
  EXPECT_EQ(store.get("VelquinVS.ini"), "[GRAPHICS]\nWidth = 1280\n");
  // Nothing is left beside the link or the file it leads to.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(store.folder()), {}), 1);
  // Each folder must hold exactly one entry, so a leftover temporary file would raise the count to
  // 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(elsewhere.path()), {}), 1);
}

// Batches nest, and the file is written when the outermost one ends. Every begin therefore needs
// its own end, or the changes stay in memory.
TEST(Settings, ABatchWritesOnceAtItsEnd) {
  qvtest::TempStore store;
  store.put("VelquinVS.ini", "[SYSTEM]\nLanguageText = 1\n");
  iniDropCache();
  iniBeginBatch();
  iniBeginBatch();
  ASSERT_TRUE(iniSetConfigValue(L"SYSTEM", L"LastVoice", L"0"));
  ASSERT_TRUE(iniSetConfigValue(L"GRAPHICS", L"Width", L"1280"));
  // Reads inside the batch already see the pending value, although the file has no GRAPHICS
  // section yet.
  EXPECT_EQ(iniGetLong(L"GRAPHICS", L"Width", 0, kPath), 1280);
  EXPECT_TRUE(iniEndBatch());
  EXPECT_EQ(store.get("VelquinVS.ini"), "[SYSTEM]\nLanguageText = 1\n");  // the inner end writes nothing
  EXPECT_TRUE(iniEndBatch());
  EXPECT_EQ(store.get("VelquinVS.ini"),
            "[SYSTEM]\nLanguageText = 1\nLastVoice = 0\n\n[GRAPHICS]\nWidth = 1280\n");
}

// A name or value that would change the structure of the file is turned down before it reaches the
// text.
TEST(Settings, ValuesThatWouldBreakTheFileAreRefused) {
  qvtest::TempStore store;
  ASSERT_TRUE(iniSetConfigValue(L"SYSTEM", L"LastVoice", L"1"));
  qvtest::LogCapture log;
  // Written as it is, this value would end its own line and add a GRAPHICS section with a Width
  // key, which is why Width is read afterwards.
  EXPECT_FALSE(iniSetConfigValue(L"SYSTEM", L"LastVoice", L"1\n[GRAPHICS]\nWidth=1"));
  // The bracket would close the section header early, and the equals sign in the next key would
  // move the point where key and value are split.
  EXPECT_FALSE(iniSetConfigValue(L"SYS]TEM", L"Key", L"1"));
  EXPECT_FALSE(iniSetConfigValue(L"SYSTEM", L"Key=", L"1"));
  EXPECT_FALSE(iniSetConfigValue(L"SYSTEM", L"", L"1"));
  EXPECT_EQ(iniGetLong(L"GRAPHICS", L"Width", 1920, kPath), 1920);
  EXPECT_EQ(readString(L"SYSTEM", L"LastVoice", L"-1"), L"1");
}

TEST(Settings, DocumentLoadsWhatItSaved) {
  qvtest::TempStore store;
  IniDocument document(true, false, false);
  document.SetValue(L"Controller {A}", L"Input00", L"-1,-1,4,2");
  document.SetValue(L"SYSTEM", L"Name", L"\u65E5\u672C");
  ASSERT_TRUE(iniSave(kPath, document));
  IniDocument again(true, false, false);
  ASSERT_EQ(iniLoad(kPath, again), IniFileState::Loaded);
  EXPECT_STREQ(again.GetValue(L"controller {a}", L"INPUT00"), L"-1,-1,4,2");
  EXPECT_STREQ(again.GetValue(L"system", L"name"), L"\u65E5\u672C");
  // Loading a file that is not there also empties the document, so the entries of the earlier load
  // cannot be mistaken for its contents.
  EXPECT_EQ(iniLoad(L"other.ini", again), IniFileState::Absent);
  EXPECT_TRUE(again.IsEmpty());
}

}  // namespace
