// The system object's accessors and the built-in system text, opened with the GST reader from an
// image made by the project's writer.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "GstWriter.h"
#include "SystemTextDocument.h"
#include "middleware/gst/Gst.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/system/SysAccessors.h"
#include "runtime/system/System.h"
#include "runtime/system/SystemSteps.h"
#include "runtime/system/SystemWork.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

// Exercises the system's text lookups, add-on folder list, busy count, banner and small helpers,
// for the most part against a live system object. The first three functions adapt the GST reader's
// typed handle to the untyped one a SysTextReader carries. The fixture builds a text image and
// installs reader and image, then a test calls start() to bring the system up in a chosen text
// language. Tests that try several languages finalize between starts. TearDown shuts down whatever
// is still running, then withdraws the reader, the image and the step replacements.
void* openGst(const void* image, size_t size) {
  int error = 0;
  return gstrOpen(image, size, &error);
}
void closeGst(void* table) { gstrClose(static_cast<GstHandle*>(table)); }
const char* findGst(const void* table, int32_t id) { return gstrFindString(static_cast<const GstHandle*>(table), id); }

// Returning true reports the step as done, so start-up carries on without its work.
bool skip(const EngineConfig&) { return true; }

class SysAccessors : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = qvtools::writeGst(qvtools::systemTextDocument());
    SysTextReader reader;
    reader.open = openGst;
    reader.close = closeGst;
    reader.find = findGst;
    // Reader and image have to be in place before start(), because the system text is opened by a
    // step inside SystemInitialize.
    sysSetTextReader(reader);
    sysSetSystemTextImage(image_.data(), image_.size());
    // The heaps and the task tree are not needed here.
    sysSetStep(SysStep::HeapSetup, skip);
    sysSetStep(SysStep::TaskInit, skip);
  }

  void TearDown() override {
    // A test that has already finalized leaves no work object, so shutdown is not run twice. This
    // comes before the reader is withdrawn because shutdown includes the step that closes the
    // system text.
    if (sysGetWork() != nullptr) SystemFinalize();
    sysSetTextReader({});
    sysSetSystemTextImage(nullptr, 0);
    sysResetSteps();
  }

  void start(int32_t systemTextLanguage) {
    EngineConfig config;
    EngineConfigSetDefault(&config);
    config.systemTextLanguage = systemTextLanguage;
    config.displayWidth = 1280;
    config.displayHeight = 720;
    // No title id is set in the config, so this name becomes the title id. A fatal assertion in a
    // helper leaves just the helper: a failed start is recorded, but the calling test goes on.
    ASSERT_TRUE(SystemInitialize("QRVL00001", &config));
  }

  // A member, so that the bytes outlive the pointer given to sysSetSystemTextImage; TearDown
  // clears that pointer before the vector is destroyed.
  std::vector<uint8_t> image_;
};

// Opens the image directly, without a system object. Ids run from 0 to 81: 4 shared records, three
// language blocks of 23 starting at 4, 27 and 50, then three network blocks of 3 starting at 73,
// 76 and 79, so 4 + 69 + 9 = 82.
TEST_F(SysAccessors, TheTableHoldsEightyTwoRecordsLabelledByLanguage) {
  int error = 0;
  GstHandle* table = gstrOpen(image_.data(), image_.size(), &error);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(gstrGetCount(table), 82u);
  const struct {
    int32_t id;
    const char* key;
  } labels[] = {{0, "IDS_APPLI_CODE"},
                {3, "IDS_ERROR_KO_LOADING"},
                {4, "IDS_SLD_EN_ERR_NOOWNER"},
                {26, "IDS_SLD_EN_ERR_SYSTEMDATA_HDD_NOSPACE"},
                {34, "IDS_SLD_JA_SEL_GAME_START"},
                {50, "IDS_SLD_KO_ERR_NOOWNER"},
                {73, "IDS_NETWORK_DEF_NOT_MATCH_USER"},
                {78, "IDS_NETWORK_JA_PARENTAL_LOCK_ERROR"},
                {81, "IDS_NETWORK_KO_PARENTAL_LOCK_ERROR"}};
  for (const auto& l : labels) {
    // Keys are read by index, not by id, so the id is looked up first. A negative index means it
    // was not found and must not reach gstrGetKey.
    const int32_t index = gstrFindIndex(table, l.id);
    ASSERT_GE(index, 0) << l.id;
    EXPECT_STREQ(gstrGetKey(table, index), l.key);
  }
  gstrClose(table);
}

TEST_F(SysAccessors, LanguageAccessorsPickTheirColumn) {
  struct Case {
    int32_t language;
    const char* startGame;
    const char* deleteError;
    // Null means that this text is not compared for the language.
    const char* readError;
  };
  const Case cases[] = {
      {1, "#FontType[0]Start Game", "#FontType[0]Could not start the delete utility.",
       "A reading error occurred.\nQuit a game."},
      {0, "#FontType[0]ゲームを開始する", "#FontType[0]削除ユーティリティの起動に失敗しました。",
       "読み込みエラーが発生しました。\nゲームを終了して下さい。"},
      {3, "#FontType[0]게임 시작", "#FontType[0]삭제 유틸리티를 시작할 수 없습니다.", nullptr},
      {2, "#FontType[0]Start Game", "#FontType[0]Could not start the delete utility.",
       "A reading error occurred.\nQuit a game."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    start(c.language);
    EXPECT_STREQ(sysGetTextStartGame(), c.startGame);
    EXPECT_STREQ(sysGetTextDeleteUtilityError(), c.deleteError);
    // EXPECT_STREQ with a null expectation would demand a null text, so the comparison is left out
    // instead.
    if (c.readError != nullptr) {
      EXPECT_STREQ(sysGetTextReadError(), c.readError);
    }
    // Disconnect is the second record of its network block: 76 + 1 for language 0, 79 + 1 for
    // language 3, and 73 + 1 for both 1 and 2, since language 2 shares the English texts.
    EXPECT_STREQ(sysGetNetworkText(SysNetworkText::Disconnect),
                 sysGetSystemText(c.language == 0 ? 77 : c.language == 3 ? 80 : 74));
    // SystemInitialize refuses to run while a system object exists, so each pass has to end with
    // this.
    SystemFinalize();
  }
}

TEST_F(SysAccessors, TextsOutsideTheTableAreNull) {
  start(1);
  EXPECT_STREQ(sysGetSystemText(0), "-");
  EXPECT_NE(sysGetSystemText(81), nullptr);
  // One past the last id, 81, to pin the upper bound exactly.
  EXPECT_EQ(sysGetSystemText(82), nullptr);
  EXPECT_EQ(sysGetSystemText(-1), nullptr);
  SystemFinalize();
  EXPECT_EQ(sysGetSystemText(1), nullptr);  // no system object
}

TEST_F(SysAccessors, SpaceNoticesTakeTheirNumberSafely) {
  start(1);
  char buffer[512];
  // The HDD notice writes its size with %s: the number must still come out as a number.
  ASSERT_GT(sysFormatSaveText(buffer, sizeof buffer, SysSaveText::ErrGameStartHddNoSpace, 2048), 0);
  EXPECT_NE(std::strstr(buffer, "at least 2048 of empty space"), nullptr);
  ASSERT_GT(sysFormatSystemText(buffer, sizeof buffer, 24, 350), 0);  // id 24 is the no-file notice
  EXPECT_NE(std::strstr(buffer, "at least 350KB"), nullptr);

  char small[16];
  // A notice that does not fit returns -1 but still leaves a terminated beginning: 15 characters
  // and the terminator in 16 bytes.
  EXPECT_EQ(sysFormatSystemText(small, sizeof small, 24, 350), -1);
  EXPECT_EQ(std::strlen(small), sizeof small - 1);
  // Id 90 lies past the table. The buffer is emptied, so the notice from the previous call cannot
  // be mistaken for a result.
  EXPECT_EQ(sysFormatSystemText(buffer, sizeof buffer, 90, 1), -1);
  EXPECT_STREQ(buffer, "");
}

TEST_F(SysAccessors, AddonFolders) {
  start(1);
  const char* names[] = {"first", "second", "third"};
  ASSERT_TRUE(sysSetAddonFolders(names, 3));
  EXPECT_EQ(sysGetAddonFolderCount(), 3);
  EXPECT_STREQ(sysGetAddonFolder(0), "first");
  EXPECT_STREQ(sysGetAddonFolder(2), "third");
  EXPECT_EQ(sysGetAddonFolder(3), nullptr);
  EXPECT_EQ(sysGetAddonFolder(-1), nullptr);

  // The good first entry shows that one bad name refuses the whole list, not just itself.
  const char* withEmpty[] = {"fine", ""};
  const char* withNull[] = {nullptr};
  EXPECT_FALSE(sysSetAddonFolders(withEmpty, 2));
  EXPECT_FALSE(sysSetAddonFolders(withNull, 1));
  EXPECT_FALSE(sysSetAddonFolders(nullptr, 1));
  EXPECT_FALSE(sysSetAddonFolders(names, 0));
  EXPECT_EQ(sysGetAddonFolderCount(), 3);  // a refused list changes nothing
  EXPECT_STREQ(sysGetAddonFolder(1), "second");
}

TEST_F(SysAccessors, BusyCountFlagAndIdentity) {
  start(1);
  EXPECT_FALSE(sysChangeBusyCount(0));  // already 0
  EXPECT_FALSE(sysIsBusy());
  EXPECT_TRUE(sysChangeBusyCount(0x101));  // only the low byte says "up"
  EXPECT_TRUE(sysIsBusy());
  // 0x100 is not zero, but its low byte is, so it counts down and takes the count from 1 back to
  // 0.
  EXPECT_TRUE(sysChangeBusyCount(0x100));
  EXPECT_FALSE(sysIsBusy());
  // At the top of the 32-bit range one more would wrap to 0 and read as not busy, so the increase
  // is refused and reported as false.
  sysGetWork()->busyCount = 0xFFFFFFFFu;
  EXPECT_FALSE(sysChangeBusyCount(1));

  sysSetSystemFlag(7);
  EXPECT_EQ(sysGetSystemFlag(), 7);
  EXPECT_STREQ(sysGetTitleId(), "QRVL00001");
  EXPECT_EQ(sysGetScreenWidth(), 1280);
  EXPECT_EQ(sysGetScreenHeight(), 720);
  EXPECT_EQ(sysGetOverrideVolume(), -1);
}

TEST_F(SysAccessors, EngineBannerNeedsRoomForMoreThanItsText) {
  const std::string banner = "GAME-ENGINE Ver:2.00 Build:REL-WIN32 May 18 2017 16:28:25";
  // Filled with 'x' so that a refused call can be seen to have left the buffer alone. The extra
  // byte is for the terminator: a size equal to the text length is refused.
  std::vector<char> buffer(banner.size() + 1, 'x');
  EXPECT_FALSE(sysGetEngineBanner(buffer.data(), banner.size()));
  EXPECT_EQ(buffer[0], 'x');
  ASSERT_TRUE(sysGetEngineBanner(buffer.data(), buffer.size()));
  EXPECT_EQ(std::string(buffer.data()), banner);
}

TEST_F(SysAccessors, AccessorsByNameReachTheirRecords) {
  start(1);
  // Plain accessors: one record each, whatever the language.
  EXPECT_STREQ(sysGetTextErrorKoLoading(), sysGetSystemText(3));
  EXPECT_STREQ(sysGetTextSldEnErrNoowner(), sysGetSystemText(4));
  EXPECT_STREQ(sysGetTextSldJaSelGameStart(), "#FontType[0]ゲームを開始する");
  EXPECT_STREQ(sysGetTextSldJaErrOpenDeleteUi(), "#FontType[0]削除ユーティリティの起動に失敗しました。");
  EXPECT_STREQ(sysGetTextSldKoTrophyWaitSel01(), sysGetSystemText(68));
  EXPECT_STREQ(sysGetTextNetworkDefDisconnect(), "Signout.");
  EXPECT_STREQ(sysGetTextNetworkKoParentalLockError(), sysGetSystemText(81));
  char buffer[512];
  ASSERT_GT(sysFormatTextSldJaErrSystemdataRead(buffer, sizeof buffer, 64), 0);
  EXPECT_NE(std::strstr(buffer, "64KB"), nullptr);
  char expected[512];
  sysFormatSystemText(expected, sizeof expected, 48, 64);  // id 48: IDS_SLD_JA_ERR_SYSTEMDATA_READ
  EXPECT_STREQ(buffer, expected);
  // The loop below starts the system again, which needs this object gone.
  SystemFinalize();

  // Language accessors follow the configured language.
  struct Case {
    int32_t language;
    // First id of the language's save-data block; the offsets added below are the same in each
    // language.
    int32_t saveBase;
    int32_t networkBase;
  };
  for (const Case& c : {Case{1, 4, 73}, Case{0, 27, 76}, Case{3, 50, 79}}) {
    SCOPED_TRACE(c.language);
    start(c.language);
    // Offset 7 gives ids 11, 34 and 57; 34 is the record labelled IDS_SLD_JA_SEL_GAME_START.
    EXPECT_STREQ(sysGetTextSelGameStart(), sysGetSystemText(c.saveBase + 7));
    EXPECT_STREQ(sysGetTextCheckErrorBrokenfile(), sysGetSystemText(c.saveBase + 11));
    EXPECT_STREQ(sysGetTextTrophyWaitSel01(), sysGetSystemText(c.saveBase + 18));
    EXPECT_STREQ(sysGetTextNetworkNotMatchUser(), sysGetSystemText(c.networkBase));
    ASSERT_GT(sysFormatTextErrSystemdataHddNospace(buffer, sizeof buffer, 300), 0);
    EXPECT_NE(std::strstr(buffer, "300KB"), nullptr);
    SystemFinalize();
  }
}

TEST_F(SysAccessors, SmallHelpers) {
  // Declared from the tail forwards so that each link can point at one that already exists.
  SysChainLink c{3, nullptr}, b{2, &c}, a{1, &b};
  EXPECT_EQ(sysChainNth(&a, 0), &a);
  EXPECT_EQ(sysChainNth(&a, 2), &c);
  EXPECT_EQ(sysChainNth(&a, 3), nullptr);
  EXPECT_EQ(sysChainNth(&a, -1), nullptr);
  uint32_t word = 0;
  // 0x12 is bits 0x10 and 0x02, so clearing 0x02 must leave 0x10 untouched.
  sysFlagSet(&word, 0x12);
  EXPECT_TRUE(sysFlagTest(word, 0x02));
  sysFlagClear(&word, 0x02);
  EXPECT_EQ(word, 0x10u);
  EXPECT_TRUE(sysIsPathSeparator('\\'));
  EXPECT_TRUE(sysIsPathSeparator('/'));
  EXPECT_FALSE(sysIsPathSeparator(':'));

  float m[16];
  // The ratio 0.5 scales the angle, not its tangent: 90 degrees across gives 45 down, whose half,
  // 22.5 degrees, is the 0.3926991 below. With near 1 and far 101, m[10] is 101 / (101 - 1) = 1.01
  // and m[14] is -1 times that.
  ASSERT_TRUE(sysBuildPerspective(m, 1.5707964f, 0.5f, 1.0f, 101.0f));
  EXPECT_NEAR(m[0], 1.0f, 1e-5f);                  // 1 / tan(45 degrees)
  EXPECT_NEAR(m[5], 1.0f / std::tan(0.3926991f), 1e-5f);
  EXPECT_NEAR(m[10], 1.01f, 1e-5f);
  EXPECT_EQ(m[11], 1.0f);
  EXPECT_NEAR(m[14], -1.01f, 1e-5f);
  EXPECT_EQ(m[15], 0.0f);
  // Equal near and far planes would divide by zero, so the call is refused and the earlier 1.0 in
  // m[0] is overwritten with 0.
  EXPECT_FALSE(sysBuildPerspective(m, 1.0f, 1.0f, 5.0f, 5.0f));
  EXPECT_EQ(m[0], 0.0f);
}

}  // namespace
