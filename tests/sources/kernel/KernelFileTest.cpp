/*
 * Exercises the console-style file calls on a real temporary folder, a temporary save store and an
 * add-on pack held in memory. A test passes a console path; the kernel translates it by mount
 * name, language and region, refuses it if it leaves its folder, and serves it from one of those
 * three places. The fixture sets the process-wide data folder, language and region source and
 * undoes them afterwards. File handles come from a limited set of slots, so tests must close what
 * they open. Captured log text tells a refusal from a file that is simply missing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "TempDir.h"
#include "TempStore.h"
#include "sources/kernel/Kernel.h"
#include "sources/kernel/KernelFile.h"

namespace {

namespace fs = std::filesystem;

// The kernel asks for the region through testRegion, so a test changes it by storing here, without
// registering the source again.
std::atomic<int32_t> gRegion{1};
int32_t testRegion() { return gRegion.load(); }

// The temporary stream is destroyed at the end of its statement, which flushes and closes the file
// before the caller looks at it. Existing content is replaced.
void writeFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class KernelFileTest : public ::testing::Test {
 protected:
  // The data folder sits one level below the temporary root, so a path that climbs out of it
  // reaches a place the test controls. With language 1 and region 1, app0 paths keep their plain
  // names.
  void SetUp() override {
    savedLanguage_ = kernelGetLanguage();
    kernelSetLanguage(1);
    gRegion = 1;
    kernelSetRegionSource(testRegion);
    fs::create_directories(data_);
    kernelSetDataFolder(data_);
  }
  void TearDown() override {
    kernelClearAddonSlots();
    kernelSetAddonPackMount(nullptr);
    kernelSetDataFolder("");
    kernelSetRegionSource(nullptr);
    kernelSetLanguage(savedLanguage_);
  }
  std::string dataFile(const std::string& relative) const { return data_ + "/" + relative; }

  // root_ must stay declared before data_: members are initialised in declaration order, and data_
  // is built from root_.
  qvtest::TempDir root_;
  const std::string data_ = root_.file("data");
  int32_t savedLanguage_ = 0;
};

std::string translate(const char* path) {
  std::string out;
  return kernelTranslatePath(path, &out) ? out : "(none)";
}

TEST_F(KernelFileTest, TranslationTable) {
  struct Case {
    const char* path;
    int32_t language;
    int32_t region;
    const char* expected;
  };
  // Language 0 picks the JP form and 2 the CN form, while 1 keeps the plain name or, for add-ons,
  // uses DLC_EN. For movies region 3 beats the language: game_op.usm with language 0 goes to
  // MOVIE_JP in region 1 but to MOVIE_EU in region 3. Names are matched whole, so GAME2.CPK and
  // other.usm stay as they are. A path without a mount name is accepted too, and its MOVIE folder
  // is switched by the same rule.
  const Case cases[] = {
      {"app0:/data/GAME.CPK", 1, 1, "data/GAME.CPK"},
      {"app0:/data/GAME.CPK", 0, 1, "data/GAME_JP.CPK"},
      {"app0:/data/GAME.CPK", 2, 1, "data/GAME_CN.CPK"},
      {"app0:/data/SYSTEM.CPK", 0, 3, "data/SYSTEM_JP.CPK"},
      {"app0:/data/SYSTEM.CPK", 2, 1, "data/SYSTEM_CN.CPK"},
      {"app0:/data/GAME2.CPK", 0, 1, "data/GAME2.CPK"},
      {"app0:/data/MOVIE/MOVIE/game_op.usm", 0, 1, "data/MOVIE/MOVIE_JP/game_op.usm"},
      {"app0:/data/MOVIE/MOVIE/game_op.usm", 0, 3, "data/MOVIE/MOVIE_EU/game_op.usm"},
      {"app0:/data/MOVIE/MOVIE/game_ed.usm", 1, 3, "data/MOVIE/MOVIE_EU/game_ed.usm"},
      {"app0:/data/MOVIE/MOVIE/game_event.usm", 2, 1, "data/MOVIE/MOVIE_CN/game_event.usm"},
      {"app0:/data/MOVIE/MOVIE/game_event.usm", 1, 1, "data/MOVIE/MOVIE/game_event.usm"},
      {"app0:/data/MOVIE/MOVIE/other.usm", 0, 3, "data/MOVIE/MOVIE/other.usm"},
      {"addcont0:KORVALDUSTADLC03/a.txt", 1, 1, "DLC_EN/KORVALDUSTADLC03/a.txt"},
      {"addcont0:KORVALDUSTADLC03/a.txt", 0, 1, "DLC_JP/KORVALDUSTADLC03/a.txt"},
      {"addcont0:KORVALDUSTADLC03/a.txt", 2, 3, "DLC_CN/KORVALDUSTADLC03/a.txt"},
      {"savedata0:data0001.sav", 1, 1, "data0001.sav"},
      {"host0:x", 1, 1, "(none)"},
      {"data/x", 1, 1, "data/x"},
      {"data/MOVIE/game_op.usm", 1, 3, "data/MOVIE_EU/game_op.usm"},
      {"data/MOVIE/game_op.usm", 0, 1, "data/MOVIE_JP/game_op.usm"},
      {"data/MOVIE/game_op.usm", 1, 1, "data/MOVIE/game_op.usm"},
  };
  for (const Case& c : cases) {
    kernelSetLanguage(c.language);
    gRegion = c.region;
    EXPECT_EQ(translate(c.path), c.expected)
        << c.path << " language " << c.language << " region " << c.region;
  }
  EXPECT_TRUE(kernelTranslatePath("savedata0:x", nullptr));
  EXPECT_FALSE(kernelTranslatePath("host0:x", nullptr));
}

TEST_F(KernelFileTest, AddonPathSlots) {
  EXPECT_EQ(kernelParseAddonPath("addcont0:KORVALDUSTADLC01/map/a.bin"), 1);
  // 11 is the last add-on number with a slot; 12, a missing number or another mount name gives -1.
  EXPECT_EQ(kernelParseAddonPath("addcont0:KORVALDUSTADLC11/x"), 11);
  EXPECT_EQ(kernelParseAddonPath("addcont0:KORVALDUSTADLC12/x"), -1);
  EXPECT_EQ(kernelParseAddonPath("addcont0:KORVALDUSTADLC/x"), -1);
  EXPECT_EQ(kernelParseAddonPath("app0:/KORVALDUSTADLC01/x"), -1);
}

TEST_F(KernelFileTest, PathsThatLeaveTheirFolderAreRefused) {
  // outside.txt really exists one level above the data folder, and data/ is made as well, so
  // app0:/data/../../outside.txt would open if it were not refused. A missing file could not prove
  // that.
  writeFile(root_.file("outside.txt"), "secret");
  fs::create_directories(dataFile("data"));
  const char* refused[] = {"app0:/../outside.txt", "app0:/data/../../outside.txt",
                           "app0://etc/passwd",    "addcont0:../../outside.txt",
                           "../outside.txt",       "data\\..\\..\\outside.txt",
                           "savedata0:../x"};
  for (const char* path : refused) {
    qvtest::LogCapture log;
    KernelFileStat stat{};
    EXPECT_EQ(kernelOpenFile(path, kKernelOpenRead, 0), -1) << path;
    EXPECT_EQ(kernelGetFileStat(path, &stat), kKernelErrNotFound) << path;
    EXPECT_TRUE(log.contains("refused", qv::LogLevel::Warn)) << path;
  }
}

TEST_F(KernelFileTest, SymbolicLinksOutOfTheDataFolderAreRefused) {
  qvtest::TempDir elsewhere;
  writeFile(elsewhere.file("secret.txt"), "secret");
  fs::create_directories(dataFile("data"));
  // The paths below contain no "..", so their text alone gives nothing away; the link has to be
  // followed to see that it ends outside the data folder.
  fs::create_directory_symlink(elsewhere.path(), dataFile("data/link"));
  writeFile(dataFile("data/real.txt"), "ok");
  fs::create_symlink(dataFile("data/real.txt"), dataFile("data/inside.txt"));

  qvtest::LogCapture log;
  EXPECT_EQ(kernelOpenFile("app0:/data/link/secret.txt", kKernelOpenRead, 0), -1);
  EXPECT_TRUE(log.contains("through a link", qv::LogLevel::Warn));
  EXPECT_EQ(kernelOpenFile("app0:/data/link/new.txt", kKernelOpenWrite | kKernelOpenCreate, 0), -1);
  EXPECT_FALSE(fs::exists(elsewhere.file("new.txt")));
  // A link that stays inside is an ordinary file.
  const int32_t f = kernelOpenFile("app0:/data/inside.txt", kKernelOpenRead, 0);
  ASSERT_GE(f, 0);
  kernelCloseFile(f);
}

TEST_F(KernelFileTest, StatOfFoldersFilesAndUnknownMounts) {
  // Stored with a lower-case extension and asked for below in upper case. Language 1 adds no
  // suffix, so letter case is the one difference.
  writeFile(dataFile("data/GAME.cpk"), "12345");
  KernelFileStat stat{-1, -1};
  ASSERT_EQ(kernelGetFileStat("app0:/data/", &stat), 0);
  EXPECT_EQ(stat.mode, kKernelModeDirectory);
  EXPECT_EQ(stat.size, 0);
  // Names differing only in letter case are the same file, as on the system the data was made for.
  ASSERT_EQ(kernelGetFileStat("app0:/data/GAME.CPK", &stat), 0);
  EXPECT_EQ(stat.mode, kKernelModeRegular);
  EXPECT_EQ(stat.size, 5);

  qvtest::LogCapture log;
  KernelFileStat untouched{7, 7};
  EXPECT_EQ(kernelGetFileStat("host0:x", &untouched), kKernelErrNotFound);
  EXPECT_EQ(untouched.mode, 7);
  EXPECT_TRUE(log.contains("no known mount name", qv::LogLevel::Warn));
  EXPECT_EQ(kernelGetFileStat("app0:/data/missing.bin", &stat), kKernelErrNotFound);
}

TEST_F(KernelFileTest, OpenFlagsReadWriteAndSeek) {
  fs::create_directories(dataFile("data"));
  // Exclusive create refuses an existing file; create + write makes one.
  int32_t f =
      kernelOpenFile("app0:/data/new.bin", kKernelOpenWrite | kKernelOpenCreate | kKernelOpenExclusive, 0);
  ASSERT_GE(f, 0);
  EXPECT_EQ(kernelWriteFile(f, "abcdefgh", 8), 8);
  // After 8 bytes the position is 8; back at 2, XY replaces cd and leaves it at 4. One before the
  // end is 7, three back from there is 4, and ten back would be -6, which is refused, as is the
  // unknown origin 9.
  EXPECT_EQ(kernelSeekFile(f, 2, kKernelSeekSet), 2);
  EXPECT_EQ(kernelWriteFile(f, "XY", 2), 2);
  EXPECT_EQ(kernelSeekFile(f, -1, kKernelSeekEnd), 7);
  EXPECT_EQ(kernelSeekFile(f, -3, kKernelSeekCur), 4);
  EXPECT_EQ(kernelSeekFile(f, -10, kKernelSeekCur), kKernelErrReadWrite);
  EXPECT_EQ(kernelSeekFile(f, 0, 9), kKernelErrReadWrite);
  kernelCloseFile(f);
  EXPECT_EQ(readFile(dataFile("data/new.bin")), "abXYefgh");
  EXPECT_EQ(
      kernelOpenFile("app0:/data/new.bin", kKernelOpenWrite | kKernelOpenCreate | kKernelOpenExclusive, 0),
      -1);

  // A read-only open cannot write.
  f = kernelOpenFile("app0:/data/new.bin", kKernelOpenRead, 0);
  ASSERT_GE(f, 0);
  EXPECT_EQ(kernelWriteFile(f, "zz", 2), kKernelErrReadWrite);
  char buffer[16] = {};
  EXPECT_EQ(kernelSeekFile(f, 4, kKernelSeekSet), 4);
  EXPECT_EQ(kernelReadFile(f, buffer, sizeof buffer), 4);
  EXPECT_EQ(std::string(buffer, 4), "efgh");
  KernelFileStat stat{};
  ASSERT_EQ(kernelGetFileSize(f, &stat), 0);
  EXPECT_EQ(stat.size, 8);
  kernelCloseFile(f);

  // Without create a missing file stays missing; truncate empties.
  EXPECT_EQ(kernelOpenFile("app0:/data/other.bin", kKernelOpenWrite, 0), -1);
  f = kernelOpenFile("app0:/data/new.bin", kKernelOpenWrite | kKernelOpenTruncate, 0);
  ASSERT_GE(f, 0);
  kernelCloseFile(f);
  EXPECT_EQ(fs::file_size(dataFile("data/new.bin")), 0u);
  // Append writes at the end.
  f = kernelOpenFile("app0:/data/new.bin", kKernelOpenWrite | kKernelOpenAppend, 0);
  ASSERT_GE(f, 0);
  EXPECT_EQ(kernelWriteFile(f, "12", 2), 2);
  // The seek succeeds, yet 34 still lands after 12, because append mode writes at the end whatever
  // the position.
  EXPECT_EQ(kernelSeekFile(f, 0, kKernelSeekSet), 0);
  EXPECT_EQ(kernelWriteFile(f, "34", 2), 2);
  kernelCloseFile(f);
  EXPECT_EQ(readFile(dataFile("data/new.bin")), "1234");
}

TEST_F(KernelFileTest, FileSlotsRunOut) {
  writeFile(dataFile("a.txt"), "a");
  std::vector<int32_t> open;
  // Handles are slot numbers, and the lowest free one is handed out, so closing 3 makes 3 the next
  // handle. The test needs every slot free at the start: a file left open by another test would
  // break it.
  for (int i = 0; i < kKernelFileSlots; ++i) open.push_back(kernelOpenFile("a.txt", kKernelOpenRead, 0));
  EXPECT_EQ(open.back(), kKernelFileSlots - 1);
  EXPECT_EQ(kernelOpenFile("a.txt", kKernelOpenRead, 0), -1);
  kernelCloseFile(open[3]);
  EXPECT_EQ(kernelOpenFile("a.txt", kKernelOpenRead, 0), 3);
  for (int i = 0; i < kKernelFileSlots; ++i) kernelCloseFile(i);
}

TEST_F(KernelFileTest, DirectoryListing) {
  fs::create_directories(dataFile("empty"));
  writeFile(dataFile("empty/.hidden"), "x");
  int32_t d = kernelOpenDirectory("app0:/empty");
  ASSERT_GE(d, 0);
  KernelDirEntry entry{};
  EXPECT_EQ(kernelReadDirectory(d, &entry), 0);
  kernelCloseDirectory(d);

  writeFile(dataFile("dir/file.bin"), "12345");
  fs::create_directories(dataFile("dir/sub"));
  d = kernelOpenDirectory("app0:/dir");
  ASSERT_GE(d, 0);
  // The file system lists entries in no fixed order, so they are collected by name first. A count
  // of two also shows that "." and ".." are left out.
  std::map<std::string, KernelFileStat> seen;
  while (kernelReadDirectory(d, &entry) == 1) seen[entry.name] = entry.stat;
  kernelCloseDirectory(d);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen["file.bin"].mode, kKernelModeRegular);
  EXPECT_EQ(seen["file.bin"].size, 5);
  EXPECT_EQ(seen["sub"].mode, kKernelModeDirectory);
  EXPECT_EQ(kernelOpenDirectory("app0:/missing"), -1);
}

// Console names are code page 932; host names are UTF-8. "日本" is 93 FA 96 7B in code page 932, and
// "ソ" (83 5C) has a '\' as its second byte, which must not split the path.
TEST_F(KernelFileTest, NamesCrossBetweenCodePage932AndTheHostsUtf8) {
  // Three files go in, but just one can be named to the console: the second name has no code page
  // 932 form and the third, with its FF byte, is not valid UTF-8.
  writeFile(dataFile("\u65e5\u672c/\u30bd.bin"), "JP");
  writeFile(dataFile("\u65e5\u672c/\xF0\x9F\x98\x80.bin"), "no code page 932 form");
  writeFile(dataFile("\u65e5\u672c/bad\xFF.bin"), "not UTF-8");
  const int32_t f = kernelOpenFile("app0:/\x93\xFA\x96\x7B/\x83\x5C.bin", kKernelOpenRead, 0);
  ASSERT_GE(f, 0);
  char got[2] = {};
  EXPECT_EQ(kernelReadFile(f, got, 2), 2);
  EXPECT_EQ(std::string(got, 2), "JP");
  kernelCloseFile(f);

  qvtest::LogCapture log;
  const int32_t d = kernelOpenDirectory("app0:/\x93\xFA\x96\x7B");
  ASSERT_GE(d, 0);
  KernelDirEntry entry{};
  std::vector<std::string> names;
  while (kernelReadDirectory(d, &entry) == 1) names.push_back(entry.name);
  kernelCloseDirectory(d);
  EXPECT_EQ(names, std::vector<std::string>{"\x83\x5C.bin"});  // the others could not be named back
  EXPECT_TRUE(log.contains("no code page 932 form", qv::LogLevel::Warn));

  // Text that is not code page 932 opens nothing (0xA0 is no character there).
  EXPECT_EQ(kernelOpenFile("app0:/\xA0.bin", kKernelOpenRead, 0), -1);

  qvtest::TempStore store;
  const int32_t s = kernelOpenFile("savedata0:\x93\xFA.sav", kKernelOpenRead | kKernelOpenWrite, 0);
  EXPECT_EQ(s, -1);  // not there yet
  store.put("\u65e5.sav", "old");
  KernelFileStat stat{};
  ASSERT_EQ(kernelGetFileStat("savedata0:\x93\xFA.sav", &stat), 0);
  EXPECT_EQ(stat.size, 3);

  char wide[kKernelWideNameSize];
  EXPECT_STREQ(kernelWideToCp932(wide, L"\u65e5\u672c.sav"), "\x93\xFA\x96\x7B.sav");
  EXPECT_STREQ(kernelWideToCp932(wide, L"\U0001F600"), "");
  // A long name is cut after the last whole character that fits.
  const std::wstring longName(300, L'\u65e5');
  // One byte goes to the terminator, and since characters take two bytes each, a second one stays
  // unused when the size is even. A size of 8, for example, would hold three characters, 6 bytes.
  EXPECT_EQ(std::strlen(kernelWideToCp932(wide, longName.c_str())), kKernelWideNameSize - 2);
}

TEST_F(KernelFileTest, MakeDirectoryIsEnterable) {
  ASSERT_EQ(kernelMakeDirectory("app0:/made", 0700), 0);
  EXPECT_TRUE(fs::is_directory(dataFile("made")));
  EXPECT_EQ(kernelMakeDirectory("app0:/made", 0700), kKernelErrNoDirectory);
  EXPECT_EQ(kernelMakeDirectory("app0:/../escape", 0700), kKernelErrNoDirectory);
  // Creating a file inside shows that mode 0700 leaves the owner able to enter and write to the
  // folder.
  const int32_t f = kernelOpenFile("app0:/made/x.bin", kKernelOpenWrite | kKernelOpenCreate, 0);
  EXPECT_GE(f, 0);
  kernelCloseFile(f);
}

TEST_F(KernelFileTest, SaveStoreFilesReadFromTheirStart) {
  qvtest::TempStore store;
  store.put("data0001.sav", "SAVEDATA");
  const int32_t f = kernelOpenFile("savedata0:data0001.sav", kKernelOpenRead, 0);
  ASSERT_GE(f, 0);
  char a[4] = {}, b[4] = {};
  // Reads from the save store do not move a position: the second one gives SAVE again, not DATA.
  // Accordingly, seeking to 0 succeeds and seeking to 3 is an error.
  EXPECT_EQ(kernelReadFile(f, a, 4), 4);
  EXPECT_EQ(kernelReadFile(f, b, 4), 4);
  EXPECT_EQ(std::string(a, 4), "SAVE");
  EXPECT_EQ(std::string(b, 4), "SAVE");
  EXPECT_EQ(kernelSeekFile(f, 0, kKernelSeekSet), 0);
  EXPECT_EQ(kernelSeekFile(f, 3, kKernelSeekSet), kKernelErrReadWrite);
  // A write replaces the whole entry, leaving NEW and not NEWEDATA, even though the file was
  // opened for reading.
  EXPECT_EQ(kernelWriteFile(f, "NEW", 3), 3);
  kernelCloseFile(f);
  EXPECT_EQ(store.get("data0001.sav"), "NEW");
  KernelFileStat stat{};
  ASSERT_EQ(kernelGetFileStat("savedata0:data0001.sav", &stat), 0);
  EXPECT_EQ(stat.size, 3);
  EXPECT_EQ(kernelOpenFile("savedata0:missing.sav", kKernelOpenRead, 0), -1);
}

// An add-on pack held in memory: one file "/a.bin" and a folder "/sub".
class FakePack : public KernelAddonPack {
 public:
  // The kernel creates packs through the static mount function, so the test has no object to set
  // and steers mounting through these statics. They outlive a test and must be reset at its start.
  static inline std::vector<std::string> mounted;
  static inline bool refuse = false;

  // The position belongs to the pack and the handle is 0 for each open, so two files open at once
  // would share it. The path arrives with a leading slash and without the add-on folder name.
  bool open(const char* path, int32_t& handle) override {
    if (std::string(path) != "/a.bin") return false;
    handle = 0;
    position_ = 0;
    return true;
  }
  bool read(int32_t, void* buffer, uint32_t length, uint32_t& bytesRead) override {
    const std::string data = "0123456789";
    // The end check comes first because the subtraction is unsigned and would wrap past the end.
    // At position 6 with 8 bytes asked, min(8, 10 - 6) gives 4.
    bytesRead = position_ >= data.size()
                    ? 0
                    : std::min<uint32_t>(length, static_cast<uint32_t>(data.size()) - position_);
    std::memcpy(buffer, data.data() + position_, bytesRead);
    position_ += bytesRead;
    return true;
  }
  bool seek(int32_t, uint32_t position) override {
    position_ = position;
    return true;
  }
  bool tell(int32_t, uint32_t& position) override {
    position = position_;
    return true;
  }
  // Must match the length of the text in read, since a seek from the end depends on it: -4 from 10
  // becomes position 6.
  bool size(int32_t, uint32_t& size) override {
    size = 10;
    return true;
  }
  bool close(int32_t) override { return true; }
  bool openDirectory(const char*, int32_t& listing) override {
    listing = 0;
    cursor_ = 0;
    return true;
  }
  bool readDirectory(int32_t, KernelPackEntry& entry) override {
    if (cursor_ >= 2) return false;
    entry.directory = cursor_ == 1;
    entry.size = cursor_ == 0 ? 10 : 0;
    std::snprintf(entry.name, sizeof entry.name, "%s", cursor_ == 0 ? "a.bin" : "sub");
    ++cursor_;
    return true;
  }
  bool closeDirectory(int32_t) override { return true; }

  // A null result tells the kernel that the pack cannot be used. It returns before the path is
  // recorded, so mounted lists successful mounts.
  static std::unique_ptr<KernelAddonPack> mount(const std::string& base) {
    if (refuse) return nullptr;
    mounted.push_back(base);
    return std::make_unique<FakePack>();
  }

 private:
  uint32_t position_ = 0;
  int cursor_ = 0;
};

TEST_F(KernelFileTest, AddonMountsAndPackFiles) {
  kernelSetAddonPackMount(FakePack::mount);
  FakePack::mounted.clear();
  FakePack::refuse = false;
  fs::create_directories(dataFile("DLC_EN/KORVALDUSTADLC05"));
  fs::create_directories(dataFile("DLC_EN/KORVALDUSTADLC06"));
  fs::create_directories(dataFile("DLC_EN/KORVALDUSTADLC12"));

  qvtest::LogCapture log;
  int mountPoint = 0;
  // Passing a mount point buffer makes the call fail; the folder exists, and the same name mounts
  // below with a null pointer.
  EXPECT_EQ(kernelMountAddonContent("KORVALDUSTADLC05", &mountPoint), -1);
  EXPECT_EQ(kernelMountAddonContent("KORVALDUSTADLC-1", nullptr), -1);
  EXPECT_EQ(kernelMountAddonContent("KORVALDUSTADLC12", nullptr), -1);
  EXPECT_EQ(kernelMountAddonContent("KORVALDUSTADLC07", nullptr), -1);  // no folder
  // The folder for 06 exists, so it is the refused pack that makes the mount fail. The slot must
  // stay free, and the same call succeeds once refuse is cleared.
  FakePack::refuse = true;
  EXPECT_EQ(kernelMountAddonContent("KORVALDUSTADLC06", nullptr), -1);
  EXPECT_FALSE(kernelIsAddonSlotMounted(6));
  EXPECT_TRUE(log.contains("cannot be used", qv::LogLevel::Warn));
  FakePack::refuse = false;
  ASSERT_EQ(kernelMountAddonContent("KORVALDUSTADLC05", nullptr), 0);
  ASSERT_EQ(kernelMountAddonContent("KORVALDUSTADLC06", nullptr), 0);
  ASSERT_EQ(FakePack::mounted.size(), 2u);
  EXPECT_EQ(FakePack::mounted[0], dataFile("DLC_EN/KORVALDUSTADLC05/KORVALDUSTADLC05"));

  KernelFileStat stat{};
  ASSERT_EQ(kernelGetFileStat("addcont0:KORVALDUSTADLC05/a.bin", &stat), 0);
  EXPECT_EQ(stat.size, 10);
  EXPECT_EQ(kernelGetFileStat("addcont0:KORVALDUSTADLC05/b.bin", &stat), kKernelErrNotFound);
  const int32_t f = kernelOpenFile("addcont0:KORVALDUSTADLC05/a.bin", kKernelOpenRead, 0);
  ASSERT_GE(f, 0);
  EXPECT_EQ(kernelSeekFile(f, -4, kKernelSeekEnd), 6);
  char buffer[8] = {};
  EXPECT_EQ(kernelReadFile(f, buffer, 8), 4);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  // Writing to a pack file returns 0 bytes written, not the error that a read-only file in the
  // data folder gives.
  EXPECT_EQ(kernelWriteFile(f, "x", 1), 0);
  kernelCloseFile(f);

  const int32_t d = kernelOpenDirectory("addcont0:KORVALDUSTADLC05");
  ASSERT_GE(d, 0);
  KernelDirEntry entry{};
  ASSERT_EQ(kernelReadDirectory(d, &entry), 1);
  EXPECT_STREQ(entry.name, "a.bin");
  EXPECT_EQ(entry.stat.mode, kKernelModeRegular);
  ASSERT_EQ(kernelReadDirectory(d, &entry), 1);
  EXPECT_EQ(entry.stat.mode, kKernelModeDirectory);
  EXPECT_EQ(kernelReadDirectory(d, &entry), 0);
  kernelCloseDirectory(d);

  // Add-on numbers from 12 on have no slot and are plain folders.
  writeFile(dataFile("DLC_EN/KORVALDUSTADLC12/x"), "plain");
  ASSERT_EQ(kernelGetFileStat("addcont0:KORVALDUSTADLC12/x", &stat), 0);
  EXPECT_EQ(stat.size, 5);

  // Unmounting frees slot 5 alone; 6 stays mounted until TearDown clears the slots.
  EXPECT_EQ(kernelUnmountAddonContent("KORVALDUSTADLC05", nullptr), 0);
  EXPECT_FALSE(kernelIsAddonSlotMounted(5));
  EXPECT_TRUE(kernelIsAddonSlotMounted(6));
  EXPECT_EQ(kernelUnmountAddonContent("KORVALDUSTADLC12", nullptr), -1);
}

}  // namespace
