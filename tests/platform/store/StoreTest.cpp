/*
 * The tests run the store's calls against real files in a temporary folder and compare both the
 * results and what is then on disk. Tests on the StoreFolder fixture get a folder path, open the
 * store themselves, and plant or read files behind its back with spit and slurp. The chosen folder
 * is state that the store keeps between calls, so the fixture sets it before a test and resets it
 * afterwards. The default folder and the country are worked out from values passed as arguments,
 * so those two tests need no fixture and leave the environment alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "MustReturn.h"
#include "RunQvtool.h"
#include "TempDir.h"
#include "platform/store/AchievementFile.h"
#include "platform/store/Country.h"
#include "platform/store/CrashNote.h"
#include "platform/store/Store.h"

namespace {

namespace fs = std::filesystem;
namespace store = platform::store;
using store::StoreRead;

// A file that cannot be opened reads as an empty string here, so the checks compare with text that
// is not empty.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Binary mode keeps "\r\n" as written. The stream closes on return, so the bytes are there for the
// store's next call. Parent folders are not made, so the store has to be open before a file is
// planted in its folder.
void spit(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Opens the store on a folder of its own and goes back to the default afterwards.
class StoreFolder : public ::testing::Test {
 protected:
  // This sets the path without opening the store. Each test calls storeOpen itself, which leaves
  // room to change the path first, as the unusable folder test does.
  void SetUp() override {
    folder_ = dir_.file("a/b/quorvale");
    store::storeSetFolder(folder_);
  }
  // TearDown runs before dir_ is destroyed, so the store no longer points into the temporary
  // folder by then.
  void TearDown() override { store::storeSetFolder(""); }

  qvtest::TempDir dir_;
  std::string folder_;
};

// An absolute XDG value wins, then HOME with .local/share added. With neither, the result is an
// empty string rather than a guessed path.
TEST(StoreDefaults, FolderFollowsXdgThenHome) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/data", "/home/p", "/data/quorvale"},
      {nullptr, "/home/p", "/home/p/.local/share/quorvale"},
      {"", "/home/p", "/home/p/.local/share/quorvale"},
      {"relative", "/home/p", "/home/p/.local/share/quorvale"},  // relative XDG values are invalid
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(store::storeDefaultFolderFor(c.xdg, c.home), c.expected) << (c.xdg ? c.xdg : "(null)");
  }
}

TEST_F(StoreFolder, OpenCreatesPrivateFolderAndFilesRoundTrip) {
  ASSERT_TRUE(store::storeOpen());
  EXPECT_EQ(store::storeFolder(), folder_);
  // The mask keeps the nine permission bits, and equality with owner_all (0700) means that group
  // and others have none.
  EXPECT_EQ(fs::status(folder_).permissions() & fs::perms::all, fs::perms::owner_all);

  const std::string text = "slot data";
  ASSERT_TRUE(store::storeWriteFile("data0001.sav", text.data(), text.size()));
  std::vector<uint8_t> bytes;
  ASSERT_EQ(store::storeReadFile("data0001.sav", bytes), StoreRead::Ok);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);
  // "slot data" is 4 + 1 + 4 = 9 bytes; no terminator is written.
  EXPECT_EQ(store::storeFileSize("data0001.sav"), 9);

  // The write went through a temporary file that is gone, and the probe left nothing behind.
  std::vector<std::string> names;
  // directory_iterator also yields names that start with a dot, so a leftover .write-probe- file
  // would show up in the list.
  for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"data0001.sav"});
}

TEST_F(StoreFolder, ReadsTellMissingFromUnreadable) {
  ASSERT_TRUE(store::storeOpen());
  // The vector starts filled to show that a failed read clears it, so old bytes cannot pass for
  // the file's content.
  std::vector<uint8_t> bytes{1, 2};
  EXPECT_EQ(store::storeReadFile("none.sav", bytes), StoreRead::Missing);
  EXPECT_TRUE(bytes.empty());
  spit(folder_ + "/empty.sav", "");
  // An empty file is Ok with no bytes. Callers have to look at the result, not the size, to tell
  // it from a missing one.
  EXPECT_EQ(store::storeReadFile("empty.sav", bytes), StoreRead::Ok);
  EXPECT_TRUE(bytes.empty());

  qvtest::LogCapture log;
  fs::create_directory(folder_ + "/folder.sav");  // unreadable even for root, and for good
  EXPECT_EQ(store::storeReadFile("folder.sav", bytes), StoreRead::NotAFile);
  EXPECT_EQ(store::storeFileSize("folder.sav"), -1);
  EXPECT_TRUE(log.contains("folder.sav", qv::LogLevel::Warn));
}

TEST_F(StoreFolder, NamesThatWouldLeaveTheFolderAreRefused) {
  ASSERT_TRUE(store::storeOpen());
  // The last two look like ordinary names but belong to the store, which reaches them through its
  // achievement and crash note calls.
  const char* refused[] = {"",     "..",      "../outside", "/etc/passwd",      "a/b",
                           "a\\b", ".hidden", "x..y",       "achievements.txt", "crash-note.txt"};
  for (const char* name : refused) {
    EXPECT_FALSE(store::storeIsValidName(name)) << name;
    // The write checks the name again, so a caller that skips storeIsValidName is still refused.
    EXPECT_FALSE(store::storeWriteFile(name, "x", 1)) << name;
  }
  // From a/b/quorvale, "../outside" would have landed in a/b.
  EXPECT_FALSE(fs::exists(dir_.file("a/b/outside")));
  // A Linux file name holds at most 255 bytes, so 256 is one too many.
  EXPECT_FALSE(store::storeIsValidName(std::string(256, 'a')));
  EXPECT_TRUE(store::storeIsValidName("VelquinVS.ini"));
  EXPECT_TRUE(store::storeIsValidName("data0049.savslot"));
}

TEST_F(StoreFolder, UnusableFolderFailsToOpenAndEveryCallFails) {
  spit(dir_.file("plain"), "a file, not a folder");
  // A plain file stands where a parent folder is needed. That fails for root too, which a folder
  // without permissions would not.
  store::storeSetFolder(dir_.file("plain/quorvale"));
  qvtest::LogCapture log;
  EXPECT_FALSE(store::storeOpen());
  EXPECT_FALSE(store::storeIsOpen());
  // The reason is kept for the one line the caller shows the player; nothing is warned on the way.
  EXPECT_NE(store::storeProblem().find("Not a directory"), std::string::npos) << store::storeProblem();
  EXPECT_EQ(log.count(qv::LogLevel::Warn), 0u);
  std::vector<uint8_t> bytes;
  // A store that is not open answers Missing, the same as for an absent file, so a caller who must
  // tell the two apart asks storeIsOpen.
  EXPECT_EQ(store::storeReadFile("VelquinVS.ini", bytes), StoreRead::Missing);
  EXPECT_FALSE(store::storeWriteFile("VelquinVS.ini", "x", 1));
}

TEST_F(StoreFolder, TemporariesOfCutShortWritesAreRemovedAndNothingElse) {
  ASSERT_TRUE(store::storeOpen());
  // A name is ours if it ends in ".tmp" plus exactly six letters or digits, or is ".write-probe-"
  // plus six. "a.tmpABCDEFG" has seven and "a.tmpAB-DEF" has a dash among its six, so both stay.
  const std::vector<std::string> ours = {"VelquinVS.ini.tmpAb12Cd", "data0001.sav.tmp000000",
                                         ".write-probe-xY9z0Q"};
  const std::vector<std::string> others = {"VelquinVS.ini", "notes.tmp", "a.tmpABCDEFG", "a.tmpAB-DEF",
                                           ".write-probe-", "plain.txt"};
  for (const auto& name : ours) spit(folder_ + "/" + name, "cut short");
  for (const auto& name : others) spit(folder_ + "/" + name, "keep");
  fs::create_directory(folder_ + "/folder.tmpAAAAAA");  // not a file of ours
  // The result counts the files removed; the folder with a matching name is neither removed nor
  // counted.
  EXPECT_EQ(store::storeRemoveStaleTemporaries(), 3);
  for (const auto& name : ours) EXPECT_FALSE(fs::exists(folder_ + "/" + name)) << name;
  for (const auto& name : others) EXPECT_EQ(slurp(folder_ + "/" + name), "keep") << name;
  EXPECT_TRUE(fs::is_directory(folder_ + "/folder.tmpAAAAAA"));
}

TEST_F(StoreFolder, AchievementFileRoundTripsAndIgnoresNoise) {
  ASSERT_TRUE(store::storeOpen());
  std::vector<std::string> names;
  EXPECT_EQ(store::storeLoadAchievements(names), StoreRead::Missing);

  ASSERT_TRUE(store::storeSaveAchievements({"ACHIEVEMENT_003", "ACHIEVEMENT_010"}));
  EXPECT_EQ(slurp(folder_ + "/achievements.txt"), "ACHIEVEMENT_003\nACHIEVEMENT_010\n");

  // The noise is blank lines, carriage returns, spaces around a name, a repeated name, a line of
  // 200 characters and a last line without a newline. The names left keep the order of their first
  // appearance.
  spit(folder_ + "/achievements.txt", "\r\nACHIEVEMENT_001\r\n  ACHIEVEMENT_002 \nACHIEVEMENT_001\n\n" +
                                          std::string(200, 'X') + "\nACHIEVEMENT_004");
  ASSERT_EQ(store::storeLoadAchievements(names), StoreRead::Ok);
  EXPECT_EQ(names, (std::vector<std::string>{"ACHIEVEMENT_001", "ACHIEVEMENT_002", "ACHIEVEMENT_004"}));

  // The overlong line above was merely skipped, but at 70 * 1024 = 71680 bytes the file as a whole
  // is refused.
  spit(folder_ + "/achievements.txt", std::string(70 * 1024, 'A'));
  EXPECT_EQ(store::storeLoadAchievements(names), StoreRead::Unreadable);
}

TEST_F(StoreFolder, CrashNoteIsWrittenIntoTheOpenFolder) {
  ASSERT_TRUE(store::storeOpen());
  // No crashNotePrepare call comes first: storeOpen has already set the note's path.
  ASSERT_TRUE(store::storeWriteCrashNote("fault at frame 12\n"));
  EXPECT_EQ(slurp(folder_ + "/crash-note.txt"), "fault at frame 12\n");
  ASSERT_TRUE(store::storeWriteCrashNote("second"));  // replaces, does not append
  EXPECT_EQ(slurp(folder_ + "/crash-note.txt"), "second");
  EXPECT_FALSE(store::storeWriteCrashNote(nullptr));

  // A folder whose path cannot be held gives no note rather than a wrong one.
  store::crashNotePrepare(std::string(5000, 'd').c_str());
  // The failed prepare must also drop the earlier path, or this note would go to the old folder
  // and report success.
  EXPECT_FALSE(store::storeWriteCrashNote("lost"));
  store::crashNotePrepare(folder_.c_str());
  EXPECT_TRUE(store::storeWriteCrashNote("back"));
}

// A two-letter override wins and is upper-cased. Otherwise the first locale that is set decides,
// in the order LC_ALL, LC_MESSAGES, LANG, and its territory follows the underscore: "fr_CH" beats
// "de_DE" and "ja_JP" and gives CH. Without a territory the answer is US.
TEST(StoreCountry, OverrideThenLocaleThenUs) {
  struct Case {
    const char* country;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* expected;
  };
  const Case cases[] = {
      {"ES", "ja_JP.UTF-8", nullptr, nullptr, "ES"},
      {"tw", nullptr, nullptr, nullptr, "TW"},
      {"ESP", nullptr, nullptr, "ja_JP.UTF-8", "JP"},  // not two letters: ignored
      {nullptr, nullptr, nullptr, "ja_JP.UTF-8", "JP"},
      {"", nullptr, "de_AT@euro", "ja_JP", "AT"},
      {nullptr, "fr_CH", "de_DE", "ja_JP", "CH"},
      {nullptr, "C", nullptr, "ja_JP.UTF-8", "US"},  // LC_ALL decides even without a territory
      {nullptr, nullptr, nullptr, "en", "US"},
      {nullptr, nullptr, nullptr, "C.UTF-8", "US"},
      {nullptr, nullptr, nullptr, nullptr, "US"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(store::storeCountryFrom(c.country, c.lcAll, c.lcMessages, c.lang), c.expected) << c.expected;
  }
}

TEST_F(StoreFolder, StepByStepWritesRenamesAndRemovals) {
  ASSERT_TRUE(store::storeOpen());
  const std::string bytes = "pending bytes";
  EXPECT_EQ(store::storeWriteFileSynced("a.new", bytes.data(), bytes.size()), store::StoreWrite::Ok);
  EXPECT_EQ(slurp(folder_ + "/a.new"), bytes);
  // Writing "a.new" in full and then renaming it means that "a" never holds half of the bytes.
  EXPECT_EQ(store::storeRenameFile("a.new", "a"), store::StoreWrite::Ok);
  EXPECT_EQ(slurp(folder_ + "/a"), bytes);
  EXPECT_FALSE(fs::exists(folder_ + "/a.new"));
  EXPECT_EQ(store::storeRenameFile("a.new", "a"), store::StoreWrite::Failed);  // nothing to rename
  EXPECT_TRUE(store::storeRemoveFile("a"));
  EXPECT_TRUE(store::storeRemoveFile("a"));  // already gone
  EXPECT_FALSE(fs::exists(folder_ + "/a"));

  // Names outside the folder, the store's own files and links are refused.
  for (const char* name : {"../x", "sub/x", ".hidden", "achievements.txt"}) {
    EXPECT_EQ(store::storeWriteFileSynced(name, "x", 1), store::StoreWrite::Failed) << name;
    EXPECT_FALSE(store::storeRemoveFile(name)) << name;
  }
  spit(dir_.file("outside"), "keep");
  fs::create_symlink(dir_.file("outside"), folder_ + "/link");
  // The synced write refuses even a link to a regular file, whereas storeWriteFile follows one.
  EXPECT_EQ(store::storeWriteFileSynced("link", "x", 1), store::StoreWrite::Failed);
  EXPECT_EQ(slurp(dir_.file("outside")), "keep");

  store::storeClose();
  EXPECT_EQ(store::storeWriteFileSynced("b", "x", 1), store::StoreWrite::Failed);
}

// A whole-file write keeps a symbolic link at the name and replaces the regular file it leads to; a
// link to anything else, or to nothing, is left as it is and the write fails.
TEST_F(StoreFolder, AWholeFileWriteGoesThroughALinkToAFile) {
  ASSERT_TRUE(store::storeOpen());
  fs::create_directory(dir_.file("elsewhere"));
  const std::string file = dir_.file("elsewhere/kept"), link = folder_ + "/linked.ini";
  spit(file, "old");
  fs::create_symlink(file, link);
  ASSERT_TRUE(store::storeWriteFile("linked.ini", "new", 3));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(slurp(file), "new");
  // The target's folder is counted because a temporary made beside the target would be a second
  // entry there.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.file("elsewhere")), {}), 1) << "no temporary left";

  for (const std::string& to : {dir_.file("elsewhere"), dir_.file("none")}) {
    SCOPED_TRACE(to);
    // Removing a symbolic link takes away the link itself, not what it leads to, so "kept"
    // survives for the last check.
    fs::remove(link);
    fs::create_symlink(to, link);
    qvtest::LogCapture log;
    EXPECT_FALSE(store::storeWriteFile("linked.ini", "x", 1));
    EXPECT_TRUE(log.contains("linked.ini\" is a symbolic link to", qv::LogLevel::Warn));
    EXPECT_EQ(fs::read_symlink(link), to);
    EXPECT_FALSE(fs::exists(dir_.file("none")));
  }
  EXPECT_EQ(slurp(file), "new");
}

// What another program or the player put at a name: the step-by-step calls never open, wait on,
// empty, replace or remove it, and each comes back with a failure.
TEST_F(StoreFolder, StepByStepCallsLeaveWhatIsNotARegularFileAsItIs) {
  ASSERT_TRUE(store::storeOpen());
  spit(dir_.file("outside"), "keep");
  struct Kind {
    const char* what;
    std::string make;  // a shell command that puts it at the path "$1"
    fs::file_type type;
  };
  const Kind kinds[] = {
      {"named pipe", "mkfifo \"$1\"", fs::file_type::fifo},
      {"folder", "mkdir \"$1\"", fs::file_type::directory},
      {"link", "ln -s " + qvtest::quoted(dir_.file("outside")) + " \"$1\"", fs::file_type::symlink},
      {"device", "mknod \"$1\" c 1 3", fs::file_type::character},  // the null device: writes would vanish
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.what);
    const std::string path = folder_ + "/x.new";
    fs::remove_all(path);
    // The word after the script becomes $0 and the path becomes $1, so the path is passed as an
    // argument and not pasted into the script.
    if (std::system(("sh -c '" + k.make + "' sh " + qvtest::quoted(path) + " 2>/dev/null").c_str()) != 0) {
      // Making a device node needs privileges, so that row may be skipped. A failure to make one
      // of the other kinds ends the test.
      ASSERT_STREQ(k.what, "device") << "cannot be made";
      std::printf("the device row is skipped: no permission to make a device node here\n");
      continue;
    }
    spit(folder_ + "/a", "mine");
    qvtest::LogCapture log;
    // A link counts as Other even though this one leads to a regular file.
    EXPECT_EQ(store::storeEntryKind("x.new"), store::StoreEntry::Other);
    // Opening a named pipe for writing normally blocks until a reader comes, so a call that opened
    // it would hang here.
    EXPECT_EQ(qvtest::mustReturn("storeWriteFileSynced", [] { return store::storeWriteFileSynced("x.new", "new", 3); }),
              store::StoreWrite::Failed);
    EXPECT_EQ(qvtest::mustReturn("storeRenameFile", [] { return store::storeRenameFile("a", "x.new"); }),
              store::StoreWrite::Failed);
    EXPECT_EQ(store::storeRenameFile("x.new", "b"), store::StoreWrite::Failed);
    EXPECT_FALSE(store::storeRemoveFile("x.new"));
    EXPECT_TRUE(log.contains("x.new\" is a", qv::LogLevel::Warn));
    // symlink_status does not follow links; fs::status would report the link row as a regular
    // file.
    EXPECT_EQ(fs::symlink_status(path).type(), k.type);
    EXPECT_EQ(slurp(folder_ + "/a"), "mine");
    EXPECT_FALSE(fs::exists(folder_ + "/b"));
    EXPECT_EQ(slurp(dir_.file("outside")), "keep");
    fs::remove_all(path);
  }
  EXPECT_EQ(store::storeEntryKind("a"), store::StoreEntry::File);
  EXPECT_EQ(store::storeEntryKind("none"), store::StoreEntry::None);
  // A name the store refuses is reported as None, just like an absent file, although the name
  // itself is invalid.
  EXPECT_EQ(store::storeEntryKind("../a"), store::StoreEntry::None);
}

}  // namespace
