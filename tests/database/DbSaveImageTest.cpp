// The save image: copies for saving, the load checks and range repairs, the scramble, play-time
// pauses, the save title, bounds of the variable and flag arrays, and the settings block.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FakeDbFiles.h"
#include "FakeRandom.h"
#include "LogCapture.h"
#include "SlotFileWriter.h"
#include "TempStore.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbPlayStats.h"
#include "database/state/DbSettings.h"
#include "database/state/DbState.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/save/SaveSlots.h"
#include "runtime/save/SlotFile.h"
#include "runtime/trophy/Trophy.h"
#include "runtime/util/TimeStopWatch.h"

namespace {

// The scene mode source that SetUp registers returns this number, so a test sets it to choose the
// mode a save copy is stamped with. SetUp does not reset it, so a test that checks the mode
// assigns it first.
int32_t gSceneMode = 0;

// The fixture builds a new core for each test and hands out its live image. Tests write fields
// either through the game-data functions or straight at an offset from dbimg, and read them back
// the other way, so that both views of the same bytes are checked.
class DbSaveImage : public ::testing::Test {
 protected:
  // The heap comes first and the hooks are registered before dbCoreCreate runs. The image pointer
  // can be fetched only after that. A failed ASSERT here makes gtest skip the test body, so the
  // tests use image_ without a null check.
  void SetUp() override {
    ASSERT_EQ(mlMemory::Setup(16u << 20, 256, 8u << 20, 256), 0);
    dbHookMissingReset();
    dbStateRegisterHooks();
    dbSetSceneModeSource([] { return gSceneMode; });
    ASSERT_TRUE(dbCoreCreate());
    image_ = dbGetSaveImage();
    ASSERT_NE(image_, nullptr);
  }
  // The core is taken down first and the heap released last, with the pending file work completed
  // in between. The scene source and the hooks are global, so they are emptied here to keep the
  // next test from inheriting them.
  void TearDown() override {
    dbCoreDestroy();
    files_.completeAll();
    dbSetSceneModeSource(nullptr);
    dbSetStateHooks({});
    mlMemory::Release();
  }

  // A valid stored image: a save copy of the live one.
  std::vector<uint8_t> savedCopy() {
    // The buffer has exactly the size the copy asks for; one byte less is refused. The check is an
    // EXPECT because a fatal assertion can stand only in a function that returns void.
    std::vector<uint8_t> buffer(kDbSaveImageSize);
    EXPECT_TRUE(dbCopySaveImageForSave(buffer.data(), buffer.size()));
    return buffer;
  }

  qvtest::FakeDbFiles files_;
  qvtest::FakeDbTextures textures_;
  // Borrowed from the core: valid from the end of SetUp until dbCoreDestroy, and not freed here.
  uint8_t* image_ = nullptr;
};

TEST_F(DbSaveImage, ASaveCopyCarriesTheHeaderWordsWhileTheLiveWordsStay) {
  EXPECT_EQ(dbGetConfigVoiceVolume(), 80) << "the block starts with the default settings";
  // The three live header words get values that a correct copy must not carry: status 7 against 0,
  // size 12 against the real size, scene mode 2 against 4. A plain byte copy of the image would
  // fail the checks below.
  dbImageSetU16(image_, dbimg::kStatus, 7);
  dbImageSetU32(image_, dbimg::kImageSize, 12);
  dbImageSetI32(image_, dbimg::kSceneMode, 2);
  dbSetGameVar(17, -45);
  gSceneMode = 4;

  std::vector<uint8_t> small(kDbSaveImageSize - 1, 0xAA);
  EXPECT_FALSE(dbCopySaveImageForSave(small.data(), small.size()));
  EXPECT_EQ(small[0], 0xAA) << "nothing is copied into a short buffer";

  std::vector<uint8_t> copy = savedCopy();
  EXPECT_EQ(dbImageGetU16(copy.data(), dbimg::kStatus), 0);
  EXPECT_EQ(dbImageGetU32(copy.data(), dbimg::kImageSize), kDbSaveImageSize);
  EXPECT_EQ(dbImageGetI32(copy.data(), dbimg::kSceneMode), 4);
  // Game variable n lies 4 * n bytes into its array, so number 17 starts at byte 68. The negative
  // value also checks that the sign survives.
  EXPECT_EQ(dbImageGetI32(copy.data(), dbimg::kGameVars + 17 * 4), -45);
  EXPECT_EQ(dbImageGetU16(image_, dbimg::kStatus), 7);
  EXPECT_EQ(dbImageGetU32(image_, dbimg::kImageSize), 12u);
  EXPECT_EQ(dbImageGetI32(image_, dbimg::kSceneMode), 2);
}

TEST_F(DbSaveImage, LoadRefusesBadHeadersAndLeavesTheLiveImageAlone) {
  dbSetGameVar(3, 111);
  std::vector<uint8_t> good = savedCopy();
  // The stored image now says 222 where the live one says 111, so reading variable 3 tells whether
  // a load copied anything.
  dbImageSetI32(good.data(), dbimg::kGameVars + 3 * 4, 222);

  struct Case {
    const char* name;
    size_t offset;
    uint32_t value;
    // Chooses the width of the write. A 16-bit field has to be written with two bytes, or its
    // neighbour would change too and the row would test two faults.
    bool word16;
    // The size passed to the check, not the real size of the buffer. In the short-buffer row the
    // vector is still full length and only the stated size is one less.
    size_t size;
    DbImageCheck check;
  };
  // Each row breaks one thing and names the answer expected for it. The first two damage a header
  // word; the last leaves the status at 0 and shortens the stated size.
  const Case cases[] = {
      {"status 1", dbimg::kStatus, 1, true, kDbSaveImageSize, DbImageCheck::kStatus},
      {"size word 878,575", dbimg::kImageSize, kDbSaveImageSize - 1, false, kDbSaveImageSize, DbImageCheck::kSizeWord},
      {"short buffer", dbimg::kStatus, 0, true, kDbSaveImageSize - 1, DbImageCheck::kTooSmall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting again from the good image keeps the damage of one row out of the next.
    std::vector<uint8_t> bad = good;
    if (c.word16) {
      dbImageSetU16(bad.data(), c.offset, static_cast<uint16_t>(c.value));
    } else {
      dbImageSetU32(bad.data(), c.offset, c.value);
    }
    EXPECT_EQ(dbSaveImageCheck(bad.data(), c.size), c.check);
    EXPECT_FALSE(dbApplySaveImage(bad.data(), c.size, true));
    EXPECT_EQ(dbGetGameVar(3), 111);
    EXPECT_TRUE(dbIsMissionNoticeHeld()) << "the hold stays after a refused load";
  }

  // The undamaged image loads, which shows that the refusals above came from the one changed value
  // in each row. This load also releases the mission notice.
  EXPECT_TRUE(dbApplySaveImage(good.data(), good.size(), true));
  EXPECT_EQ(dbGetGameVar(3), 222);
  EXPECT_FALSE(dbIsMissionNoticeHeld());
  dbOnGameOver();
  EXPECT_TRUE(dbIsMissionNoticeHeld()) << "game over holds the notice until the next load";
}

TEST_F(DbSaveImage, OutOfRangeCountsAndIdsAreCutOnLoadWithAReason) {
  struct Case {
    size_t offset;
    bool word16;
    uint32_t bad;
    uint32_t repaired;
  };
  // A count above its limit is cut to the limit, as 3001 to 3000, while an id outside its table
  // becomes 0. The avatar count 0xFFFFFFFF has to be compared as unsigned: taken as -1 it would
  // pass a plain upper limit. In the name row only the low byte of the word, at record offset 47,
  // is cleared, which ends the text there.
  const Case cases[] = {
      {dbimg::kInventoryCount, true, 3001, 3000}, {dbimg::kDungeonCount, false, 61, 60},
      {dbimg::kAreaCount, false, 17, 16},         {dbimg::kAvatarCount, false, 0xFFFFFFFFu, 64},
      {dbimg::kShopCount, false, 3001, 3000},     {dbimg::kVideoCount, false, 513, 512},
      {dbimg::kActiveMission, false, 1024, 0},    {dbimg::kLeader, false, 5000, 0},
      {dbimg::kRoster + 2 * dbimg::kCharaSize + 8, true, 33, 0},    // a character id past the skill sets
      {dbimg::kRoster + 31 * dbimg::kCharaSize + 10, true, 256, 0},  // a class id past the class records
      {dbimg::kRoster + 5 * dbimg::kCharaSize + 47, false, 0x41414141u, 0x41414100u},  // a name without its end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    // The copy is taken from the live image, which the previous row has replaced with its repaired
    // one. The kOk check at the end of the loop is therefore also what lets the next row start
    // with a single defect.
    std::vector<uint8_t> buffer = savedCopy();
    if (c.word16) {
      dbImageSetU16(buffer.data(), c.offset, static_cast<uint16_t>(c.bad));
    } else {
      dbImageSetU32(buffer.data(), c.offset, c.bad);
    }
    char reason[96];
    // These two results differ from those for a bad status, size word or buffer size: the check
    // reports them, but dbApplySaveImage still accepts the image and repairs it.
    const DbImageCheck check = dbSaveImageCheck(buffer.data(), buffer.size(), reason, sizeof(reason));
    EXPECT_TRUE(check == DbImageCheck::kListCount || check == DbImageCheck::kIdRange);
    EXPECT_GT(std::strlen(reason), 0u);
    // The capture starts after the check, so the message looked for below comes from the load
    // itself.
    qvtest::LogCapture log;
    ASSERT_TRUE(dbApplySaveImage(buffer.data(), buffer.size(), false));
    const uint32_t now = c.word16 ? dbImageGetU16(image_, c.offset) : dbImageGetU32(image_, c.offset);
    EXPECT_EQ(now, c.repaired);
    EXPECT_TRUE(log.contains("database: the loaded"));
    EXPECT_EQ(dbSaveImageCheck(image_, kDbSaveImageSize), DbImageCheck::kOk);
  }
}

TEST_F(DbSaveImage, ScrambleThenUnscrambleGivesTheBufferBack) {
  // The seed has its top bit set on purpose for the key: shifted left by 3 in 32 bits, 0x80000003
  // loses that bit and gives 0x18. A shift done in 64 bits would give 0x400000018.
  qvtest::FakeRandom random({0x80000003u});
  std::vector<uint8_t> buffer(kDbSaveImageSize);
  // Since 31 is odd, the pattern runs through 256 different byte values before it repeats,
  // starting 7, 38, 69. Words that were moved or skipped would show in the comparison.
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 31 + 7);
  const std::vector<uint8_t> original = buffer;
  ASSERT_TRUE(dbScrambleSave(buffer.data(), buffer.size()));
  EXPECT_EQ(dbImageGetU32(buffer.data(), dbimg::kScrambleSeed), 0x80000003u);
  // The scramble covers what follows the 24 header bytes, counted in 4-byte words: (878,576 - 24)
  // / 4 = 219,638.
  EXPECT_EQ(dbImageGetU32(buffer.data(), dbimg::kScrambleWords), (kDbSaveImageSize - 24) / 4);
  EXPECT_NE(std::memcmp(buffer.data() + 24, original.data() + 24, kDbSaveImageSize - 24), 0);
  // First word: key = seed << 3 in 32 bits.
  EXPECT_EQ(dbImageGetU32(buffer.data(), 24), dbImageGetU32(original.data(), 24) ^ (0x80000003u << 3));
  ASSERT_TRUE(dbUnscrambleSave(buffer.data()));
  EXPECT_EQ(std::memcmp(buffer.data() + 24, original.data() + 24, kDbSaveImageSize - 24), 0);
  // Bytes 4 to 11 are left out because the scramble stores its seed and word count there. The
  // remaining header bytes must come through both calls unchanged.
  for (size_t i = 0; i < 24; ++i) {
    if (i < 4 || i >= 12) {
      EXPECT_EQ(buffer[i], original[i]) << "header byte " << i;
    }
  }
  // The count is read from the buffer itself, so it has to be checked before the loop over the
  // words; this one is far above the 219,638 that fit.
  dbImageSetU32(buffer.data(), dbimg::kScrambleWords, 0x7FFFFFFFu);
  EXPECT_FALSE(dbUnscrambleSave(buffer.data())) << "a word count past the image is refused";
}

TEST_F(DbSaveImage, NestedPausesNeedEveryResume) {
  CTimeStopWatch* play = dbGetPlayClock();
  ASSERT_NE(play, nullptr);
  // Brings the count to 0 before the nesting starts. Three pauses and two resumes then leave 1,
  // and the clocks stand until the last resume.
  dbResumePlayTime();
  dbPausePlayTime();
  dbPausePlayTime();
  dbPausePlayTime();
  dbResumePlayTime();
  dbResumePlayTime();
  EXPECT_EQ(*dbGetPauseCount(), 1u);
  EXPECT_TRUE(play->IsPaused());
  EXPECT_TRUE(dbGetRunClock()->IsPaused());
  dbResumePlayTime();
  EXPECT_EQ(*dbGetPauseCount(), 0u);
  EXPECT_TRUE(play->IsRunning());
  EXPECT_FALSE(play->IsPaused());
  EXPECT_FALSE(dbGetRunClock()->IsPaused());
  // One resume too many. If the count dropped to -1, the next pause would only bring it back to 0.
  dbResumePlayTime();
  EXPECT_EQ(*dbGetPauseCount(), 0u) << "the count does not go below 0";
}

TEST_F(DbSaveImage, TitleVariablesAndFlags) {
  EXPECT_TRUE(dbSetSaveTitle("Chapter 1"));
  EXPECT_STREQ(dbGetSaveTitle(), "Chapter 1");
  // The title has 48 bytes including its end mark, so 47 letters are the longest that fit. The
  // function returns true for the refused title as well, which is why the test reads the title
  // back instead of relying on the result.
  EXPECT_TRUE(dbSetSaveTitle(std::string(48, 'x').c_str()));
  EXPECT_STREQ(dbGetSaveTitle(), "Chapter 1") << "48 bytes do not fit";
  EXPECT_TRUE(dbSetSaveTitle(std::string(47, 'y').c_str()));
  EXPECT_EQ(std::strlen(dbGetSaveTitle()), 47u);
  EXPECT_TRUE(dbSetSaveTitle(nullptr));

  char text[40] = "untouched";
  EXPECT_FALSE(dbImageFormatCycle(nullptr, text, sizeof text)) << "no cycle finished yet";
  EXPECT_STREQ(text, "untouched");
  dbAddStat(DbStat::CycleCount, 2);
  EXPECT_TRUE(dbImageFormatCycle(nullptr, text, sizeof text));
  EXPECT_STREQ(text, "2") << "the number alone while strSystem is not loaded";
  // Play time is kept as three 32-bit words: hours, minutes, seconds. Minutes and seconds are
  // printed with two digits, so 4 and 5 become 04 and 05.
  dbImageSetU32(image_, dbimg::kPlayTime, 123);
  dbImageSetU32(image_, dbimg::kPlayTime + 4, 4);
  dbImageSetU32(image_, dbimg::kPlayTime + 8, 5);
  EXPECT_TRUE(dbImageFormatPlayTime(nullptr, text, sizeof text));
  EXPECT_STREQ(text, "Play time    123:04:05");

  dbSetGameVarFloat(501, 12.5f);
  EXPECT_FLOAT_EQ(dbGetGameVarFloat(501), 12.5f);
  // This function wraps the bit number: 37 modulo 32 is 5, so the variable becomes 32. The script
  // command 1505 behaves differently and refuses a bit past 31.
  dbSetGameVarBit(7, 37, 1);
  EXPECT_EQ(dbGetGameVar(7), 1 << 5) << "bit number modulo 32";

  struct FlagCase {
    void (*set)(int32_t, int32_t);
    int32_t (*get)(int32_t);
    int32_t count;
  };
  // The count is also the first index outside the array, so each row needs no further numbers for
  // its limit checks.
  const FlagCase flags[] = {{dbSetGameFlag, dbGetGameFlag, 1024},
                            {dbSetObjectFlag, dbGetObjectFlag, 1024},
                            {dbSetEventFlag, dbGetEventFlag, 10016},
                            {dbSetSystemFlag, dbGetSystemFlag, 128},
                            {dbSetMuseumFlag, dbGetMuseumFlag, 128}};
  for (const FlagCase& f : flags) {
    SCOPED_TRACE(f.count);
    // The arrays share one image, so a write past the end of one would land in another field,
    // where the flag's own getter cannot see it. Comparing the whole image does.
    std::vector<uint8_t> before(image_, image_ + kDbSaveImageSize);
    qvtest::LogCapture log;
    f.set(f.count, 1);
    f.set(-1, 1);
    EXPECT_EQ(std::memcmp(before.data(), image_, kDbSaveImageSize), 0) << "an index outside writes nothing";
    EXPECT_EQ(f.get(f.count), 0);
    f.set(f.count - 1, 1);
    EXPECT_EQ(f.get(f.count - 1), 1);
    f.set(f.count - 1, 0);
    EXPECT_EQ(f.get(f.count - 1), 0);
  }
  std::vector<uint8_t> before(image_, image_ + kDbSaveImageSize);
  dbSetGameVar(512, 5);
  dbSetGameVar(-1, 5);
  EXPECT_EQ(std::memcmp(before.data(), image_, kDbSaveImageSize), 0);
  EXPECT_EQ(dbGetGameVar(512), 0);
}

TEST_F(DbSaveImage, SettingsClampResetAndTravelWithTheImage) {
  struct Case {
    bool (*set)(int32_t);
    int32_t (*get)();
    int32_t in;
    int32_t out;
  };
  // Values outside a range move to its nearer end: -5 becomes 0 and 250 becomes 100. The screen
  // adjustment runs evenly from -127 to 127. The setters return true for a clamped value too.
  const Case cases[] = {
      {dbSetConfigBgmVolume, dbGetConfigBgmVolume, -5, 0},      {dbSetConfigSeVolume, dbGetConfigSeVolume, 250, 100},
      {dbSetConfigTextSpeed, dbGetConfigTextSpeed, 7, 3},       {dbSetConfigVoiceLanguage, dbGetConfigVoiceLanguage, 2, 1},
      {dbSetConfigOutputMode, dbGetConfigOutputMode, -1, 0},    {dbSetConfigScreenAdjust1, dbGetConfigScreenAdjust1, -200, -127},
      {dbSetConfigScreenAdjust2, dbGetConfigScreenAdjust2, 300, 127}, {dbSetConfigColour0, dbGetConfigColour0, 256, 255},
      {dbSetConfigBattleCamera, dbGetConfigBattleCamera, 9, 1},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.set(c.in));
    EXPECT_EQ(c.get(), c.out) << "input " << c.in;
  }
  EXPECT_EQ(image_[dbimg::kSettings + 14], 0x81) << "-127 as a byte";

  // Defaults written at creation.
  dbSetConfigFlag0(1);
  // Sets bits 6 and 7 directly in the settings byte. After the reset the byte reads 0xD1: these
  // two, bit 0 from flag 0, and the default bit 4. The camera and flag 5 settings made next leave
  // no bit behind in it.
  image_[dbimg::kSettings + 20] |= 0xC0;
  dbSetConfigCameraInvertX(1);
  dbSetConfigFlag5(1);
  ASSERT_TRUE(dbResetSettings());
  EXPECT_EQ(dbGetConfigBgmVolume(), 70);
  EXPECT_EQ(dbGetConfigSeVolume(), 50);
  EXPECT_EQ(dbGetConfigVoiceVolume(), 80);
  EXPECT_EQ(dbGetConfigScreenAdjust1(), 0);
  EXPECT_EQ(dbGetConfigBattleCamera(), 1) << "kept over a reset";
  EXPECT_EQ(image_[dbimg::kSettings + 20], 0x01 | 0x10 | 0xC0) << "bits 0, 6, 7 kept, bit 4 set";
  EXPECT_FLOAT_EQ(dbGetConfigScale(), 1.0f);

  std::vector<uint8_t> saved = savedCopy();
  dbSetConfigTextSpeed(2);
  ASSERT_TRUE(dbApplySaveImage(saved.data(), saved.size(), true));
  EXPECT_EQ(dbGetConfigTextSpeed(), 0) << "a load brings the stored settings back";
}

TEST_F(DbSaveImage, StatisticsSaturateKeepMaximaAndUnlockAtTheirThresholds) {
  struct Case {
    DbStat stat;
    uint64_t start;
    int64_t amount;
    uint64_t expected;
  };
  // Worked rows: 4294967290 + 10 would pass the 32-bit limit and stops at 4294967295; spending 10
  // + |-25| gives 35; money crosses 32 bits without loss because it is kept in 64.
  const Case cases[] = {
      {DbStat::BattleCount, 4294967290u, 10, 4294967295u},  // add saturates
      {DbStat::BattleCount, 3, -2, 3},                      // a plain add ignores negatives
      {DbStat::MaxDamage, 500, 400, 500},                   // max keeps the larger
      {DbStat::MaxDamage, 500, 900, 900},
      {DbStat::ShopSpent, 10, -25, 35},                     // abs add
      {DbStat::MoneyEarned, 0xFFFFFFFFull, 2, 0x100000001ull},  // u64
      {DbStat::DamageTaken, UINT64_MAX - 1, 5, UINT64_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(dbStatOffset(c.stat));
    const uint32_t at = dbStatOffset(c.stat);
    // The two 64-bit statistics need their start value written with eight bytes, or the upper half
    // would keep what an earlier row left.
    if (c.stat == DbStat::MoneyEarned || c.stat == DbStat::DamageTaken) {
      dbImageSetU64(image_, at, c.start);
    } else {
      dbImageSetU32(image_, at, static_cast<uint32_t>(c.start));
    }
    dbAddStat(c.stat, c.amount);
    EXPECT_EQ(dbGetStat(c.stat), c.expected);
  }
  // The offset is a place in the stored image; moving it would make existing saves read other
  // bytes.
  EXPECT_EQ(dbStatOffset(DbStat::FeverCount), 3792u);

  // The table above left this count at 3. Without the reset, adding 99 would give 102 and pass the
  // threshold too early.
  dbResetStat(DbStat::BattleCount);
  dbAddStatDefeats(3);
  EXPECT_EQ(dbGetStat(DbStat::DefeatTotal), 3u);
  EXPECT_EQ(dbGetStat(DbStat::DefeatThisCycle), 3u);

  // Created only now, so that the updates above queue nothing and the count starts at 0.
  trophyCreate(160, 0);
  dbAddStat(DbStat::BattleCount, 99);
  EXPECT_EQ(trophyGet()->GetQueuedCount(), 0) << "99 is not above 99";
  dbAddStat(DbStat::BattleCount, 1);
  EXPECT_EQ(trophyGet()->GetQueuedCount(), 1);
  dbAddStat(DbStat::FeverCount, 1);
  EXPECT_EQ(trophyGet()->GetQueuedCount(), 2) << "the fever achievement comes with every update";
  trophyDestroy();
}

TEST_F(DbSaveImage, AGameSavedIntoASlotLoadsBackIdentical) {
  qvtest::TempStore store;
  dbSetGameVar(200, 77);
  dbSetEventFlag(10015, 1);
  dbSetSaveTitle("The ford");
  dbSetConfigTextSpeed(2);
  dbImageSetU16(image_, dbimg::kInventoryCount, 12);
  gSceneMode = 3;
  std::vector<uint8_t> copy = savedCopy();
  // The last slot and the save count go into the copy and not into the live image. The number 4 is
  // stored as given, although the file is written to slot 3.
  dbSetLastSlot(copy.data(), 4);
  dbAddSaveCount(copy.data(), 1);
  ASSERT_EQ(saveWriteSlotImage(3, qvtools::writeSlotInfo({}).data(), copy.data(), copy.size()), SaveWrite::Ok);

  // Emptying the live image first means that the values checked below can come only from the slot
  // file.
  dbClearSaveData();
  EXPECT_EQ(dbGetGameVar(200), 0);
  std::vector<uint8_t> info(kSlotInfoSize);
  std::vector<uint8_t> loaded;
  ASSERT_EQ(saveLoadSlot(3, info.data(), loaded), SlotState::Usable);
  ASSERT_TRUE(dbApplySaveImage(loaded.data(), loaded.size(), true));
  EXPECT_EQ(std::memcmp(image_, copy.data(), kDbSaveImageSize), 0);
  EXPECT_EQ(dbGetEventFlag(10015), 1);
  EXPECT_STREQ(dbGetSaveTitle(), "The ford");
  EXPECT_EQ(dbGetConfigTextSpeed(), 2);
  // With nullptr the answer comes from the live image, which now holds the 4 that was put into the
  // copy.
  EXPECT_EQ(dbImageGetLastSlot(nullptr), 4);
}

}  // namespace
