/*
 * Checks the console clock, code page 932 conversion, threads, queues and mutexes, touch input,
 * calls without effect and log set-up through their public functions. Tests that depend on the
 * time install a fixed local time for their scope, so calendar fields and the log file name can be
 * compared with literals. Conversion tests feed one direction into the other and prefill buffers
 * with a marker byte to show how far a call wrote. Mouse state, time override, ini source and log
 * switches are process-wide; tests put back all but the switches, which stay as first read.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/os/Clock.h"
#include "sources/ctrl/MouseState.h"
#include "sources/kernel/ConsoleServices.h"

namespace {

platform::os::LocalTime fixedLocalTime(void*) { return {2024, 3, 5, 10, 15, 30, 250, 2}; }

// The destructor removes the override even when an ASSERT returns early from the test. Two of
// these must not overlap, since the first one destroyed would clear the override for both.
class FixedLocalTime {
 public:
  FixedLocalTime() { platform::os::setLocalTimeOverride(fixedLocalTime, nullptr); }
  ~FixedLocalTime() { platform::os::setLocalTimeOverride(nullptr, nullptr); }
};

TEST(ConsoleClock, LocalDateTimeAndTicks) {
  FixedLocalTime fixed;
  KernelDateTime now{};
  ASSERT_EQ(kernelGetLocalDateTime(&now), 0);
  EXPECT_EQ(now.year, 2024);
  EXPECT_EQ(now.month, 3);
  EXPECT_EQ(now.day, 5);
  EXPECT_EQ(now.hour, 10);
  EXPECT_EQ(now.minute, 15);
  EXPECT_EQ(now.second, 30);
  EXPECT_EQ(now.microsecond, 250000u);
  // The local time is counted as if it were UTC: 2024-03-05 10:15:30 gives 1709633730 seconds,
  // scaled to microseconds, and the 250 of the override adds 250000.
  EXPECT_EQ(kernelGetLocalTime(), 1709633730ull * 1000000 + 250000);

  uint64_t tick = 0;
  ASSERT_EQ(sceRtcGetTick(&tick), 0);
  KernelDateTime back{};
  ASSERT_EQ(sceRtcSetTick(&back, &tick), 0);
  EXPECT_EQ(std::memcmp(&back, &now, sizeof now), 0);
  const uint64_t firstTick = 0;
  ASSERT_EQ(sceRtcSetTick(&back, &firstTick), 0);
  EXPECT_EQ(back.year, 1);
  EXPECT_EQ(back.month, 1);
  EXPECT_EQ(back.day, 1);
  const uint64_t farFuture = ~0ull;
  EXPECT_EQ(sceRtcSetTick(&back, &farFuture), -1);
}

TEST(ConsoleClock, CalendarTimeConversionRoundTrips) {
  const KernelDateTime leapDay{2024, 2, 29, 23, 59, 59, 0};
  // 1709251199 is the last second of 29 February 2024, so a wrong leap-year rule would show as a
  // shifted date. The -1 below checks that times before 1970 count back into 1969.
  const int64_t seconds = kernelDateTimeToCalendarTime(leapDay);
  EXPECT_EQ(seconds, 1709251199);
  const KernelDateTime back = kernelCalendarTimeToDateTime(seconds);
  EXPECT_EQ(std::memcmp(&back, &leapDay, sizeof back), 0);
  EXPECT_EQ(kernelCalendarTimeToDateTime(-1).year, 1969);
}

// The returned length leaves out the terminator, so the string is built from it directly. Text and
// result must both fit the 128-byte buffer, terminator included.
std::string mbcsFromUtf8(const char* text) {
  char buffer[128] = {};
  uint32_t length = 0;
  EXPECT_EQ(sceCesUtf8StrToMbcsStr(nullptr, text, sizeof buffer, buffer, sizeof buffer, &length), kCesOk);
  return std::string(buffer, length);
}

std::string utf8FromMbcs(const std::string& text) {
  char buffer[128] = {};
  uint32_t length = 0;
  EXPECT_EQ(cesMbcsStrToUtf8Str(nullptr, text.c_str(), 0xFFFFFFFFu, buffer, sizeof buffer, &length), kCesOk);
  EXPECT_EQ(length, std::strlen(buffer));
  return std::string(buffer, length);
}

TEST(ConsoleCodePage, SystemTextsRoundTripThroughCodePage932) {
  for (const char* text :
       {"既に起動しています。", "遊戲已在起動中。", "Quit the game? ゲームを終了します。", "ゲーム終了"}) {
    SCOPED_TRACE(text);
    const std::string mbcs = mbcsFromUtf8(text);
    // Without this check, two functions that merely copied their input would pass the round trip.
    EXPECT_NE(mbcs, text);
    EXPECT_EQ(utf8FromMbcs(mbcs), text);
  }
  // Starts with ASCII, goes on in Japanese: the whole string is converted, not just its first character.
  EXPECT_EQ(mbcsFromUtf8("Aア"), "A\x83\x41");
}

TEST(ConsoleCodePage, TextThatIsNotUtf8IsTakenAsConvertedAlready) {
  const std::string mbcs = "\x8a\xf9\x82\xc9 ok";  // 既に in code page 932
  EXPECT_EQ(mbcsFromUtf8(mbcs.c_str()), mbcs);

  // Cut before a double-byte character that does not fit, terminator kept inside the size.
  char small[8];
  std::memset(small, 0x7F, sizeof small);
  uint32_t length = 0;
  // Four bytes leave three for text after the terminator. The first character takes two and the
  // second would need two more, so the result stops at 2 bytes and small[4] keeps its filler.
  EXPECT_EQ(sceCesUtf8StrToMbcsStr(nullptr, mbcs.c_str(), 64, small, 4, &length), kCesTruncated);
  EXPECT_EQ(length, 2u);
  EXPECT_STREQ(small, "\x8a\xf9");
  EXPECT_EQ(small[4], 0x7F);
}

TEST(ConsoleCodePage, BoundedResultsAndSizeQueries) {
  char buffer[16];
  std::memset(buffer, 0x7F, sizeof buffer);
  uint32_t length = 0;
  const std::string mbcs = mbcsFromUtf8("アイウエ");  // 8 bytes; 12 in UTF-8
  // Eight bytes leave seven for text. These characters take three bytes each in UTF-8, so two fit
  // in 6 and a third would reach 9.
  EXPECT_EQ(cesMbcsStrToUtf8Str(nullptr, mbcs.c_str(), 64, buffer, 8, &length), kCesTruncated);
  EXPECT_EQ(length, 6u);
  EXPECT_STREQ(buffer, "アイ");
  for (size_t i = 8; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0x7F);

  // The source size bounds the read even without a terminator.
  EXPECT_EQ(cesMbcsStrToUtf8Str(nullptr, mbcs.c_str(), 4, buffer, sizeof buffer, &length), kCesOk);
  EXPECT_STREQ(buffer, "アイ");

  // A destination with no room holds nothing: that is not a successful conversion.
  std::memset(buffer, 0x7F, sizeof buffer);
  length = 99;
  EXPECT_EQ(cesMbcsStrToUtf8Str(nullptr, mbcs.c_str(), 64, buffer, 0, &length), kCesTruncated);
  EXPECT_EQ(sceCesUtf8StrToMbcsStr(nullptr, "アイ", 64, buffer, 0, &length), kCesTruncated);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(buffer[0], 0x7F);
  EXPECT_EQ(cesMbcsStrToUtf8Str(nullptr, "", 64, buffer, 0, &length), kCesOk);

  // A null destination asks for the size: two characters of two bytes plus the terminator make 5,
  // whereas a finished conversion reports its length without the terminator.
  EXPECT_EQ(sceCesUtf8StrToMbcsStr(nullptr, "アイ", 64, nullptr, 0, &length), kCesSizeOnly);
  EXPECT_EQ(length, 5u);  // terminator included
  // Valid UTF-8 whose characters have no code page 932 form is an error, unlike bytes that are not
  // UTF-8, which pass through unchanged.
  EXPECT_EQ(sceCesUtf8StrToMbcsStr(nullptr, "复数的路错误", 64, buffer, sizeof buffer, &length),
            kCesInvalidText);
  EXPECT_EQ(cesMbcsStrToUtf8Str(nullptr, "\x83", 64, buffer, sizeof buffer, &length), kCesInvalidText);
  EXPECT_STREQ(buffer, "");

  char profile[4];
  EXPECT_EQ(sceCesUcsProfileInitSJis1997Cp932(profile), profile);
}

int32_t recordArgument(void* argument) {
  *static_cast<int*>(argument) += 1;
  return 21;
}

TEST(ConsoleUlt, ThreadRunsAtCreationAndJoinsAtOnce) {
  int runs = 0;
  UltThread thread;
  ASSERT_EQ(ultThreadCreate(&thread, "ultSTCMT_JointRunLow00", recordArgument, &runs, nullptr, 4096, nullptr,
                            nullptr),
            0);
  // The function has already run when create returns; join adds no second run and just hands back
  // its result, 21.
  EXPECT_EQ(runs, 1);
  int32_t status = 0;
  EXPECT_EQ(ultThreadJoin(&thread, &status), 0);
  EXPECT_EQ(status, 21);
  EXPECT_EQ(runs, 1);
}

// Both push calls add at the end that pop takes from: after a and b, pop gives b; after c, it
// gives c and then a. A first-in, first-out order would give a first.
TEST(ConsoleUlt, QueuePopsTheLastPushedElement) {
  UltQueue queue;
  ASSERT_EQ(ultQueueCreate(&queue, "QueueData", 4, nullptr, nullptr), 0);
  EXPECT_EQ(queue.reserved, 0u);
  const uint32_t a = 0xAAAAAAAA, b = 0xBBBBBBBB, c = 0xCCCCCCCC;
  EXPECT_EQ(ultQueuePush(&queue, &a), 0);
  EXPECT_EQ(ultQueuePushB(&queue, &b), 0);
  uint32_t out = 0;
  EXPECT_EQ(ultQueuePop(&queue, &out), 0);
  EXPECT_EQ(out, b);
  EXPECT_EQ(ultQueuePush(&queue, &c), 0);
  EXPECT_EQ(ultQueuePop(&queue, &out), 0);
  EXPECT_EQ(out, c);
  EXPECT_EQ(ultQueuePop(&queue, &out), 0);
  EXPECT_EQ(out, a);

  out = 0x12345678;
  EXPECT_LT(ultQueuePop(&queue, &out), 0);
  EXPECT_EQ(out, 0x12345678u);
  EXPECT_EQ(ultQueueDestroy(&queue), 0);
  EXPECT_EQ(queue.data, nullptr);
  EXPECT_LT(ultQueueCreate(&queue, "Bad", 0, nullptr, nullptr), 0);
}

TEST(ConsoleUlt, MutexPassesOnTheKernelResult) {
  UltMutex mutex = -1;
  ASSERT_EQ(ultMutexCreate(&mutex, "JS_SYS", nullptr, nullptr), 0);
  EXPECT_GE(mutex, 0);
  EXPECT_EQ(ultMutexLock(&mutex), 0);
  EXPECT_EQ(ultMutexUnlock(&mutex), 0);
  EXPECT_EQ(ultMutexUnlock(&mutex), -1);
  EXPECT_EQ(ultMutexDestroy(&mutex), 0);
  EXPECT_EQ(ultMutexLock(&mutex), -1);
  EXPECT_EQ(sceUltUlthreadRuntimeGetWorkAreaSize(128, 3), 1u);
  EXPECT_EQ(sceUltWaitingQueueResourcePoolGetWorkAreaSize(128, 384), 1u);
  EXPECT_EQ(sceUltQueueDataResourcePoolGetWorkAreaSize(128, 4, 1), 1u);
}

TEST(ConsoleTouch, MiddleButtonIsTheFinger) {
  const MouseState saved = mouseState();
  struct Case {
    bool middleDown;
    uint32_t reports;
    uint8_t force;
  };
  // Filling the record with 0xEE beforehand means a zero count or force must have been written.
  // Positions are cut, not rounded (480.9 gives 480), and report[0] carries them even when
  // reportCount is 0.
  for (const Case c : {Case{false, 0, 0}, Case{true, 1, 128}}) {
    mouseState().down[kMouseButtonMiddle] = c.middleDown ? 1 : 0;
    mouseState().down[kMouseButtonLeft] = 1;  // other buttons do not touch
    mouseState().x = 480.9f;
    mouseState().y = 271.5f;
    TouchData data;
    std::memset(&data, 0xEE, sizeof data);
    ASSERT_EQ(touchReadPanel(0, &data, 1), 1);
    EXPECT_EQ(data.status, 0x10000u);
    EXPECT_EQ(data.reportCount, c.reports);
    EXPECT_EQ(data.report[0].force, c.force);
    EXPECT_EQ(data.report[0].x, 480);
    EXPECT_EQ(data.report[0].y, 271);
    EXPECT_EQ(data.report[0].info, 1);
  }
  mouseState() = saved;
  EXPECT_EQ(touchReadPanel(1, nullptr, 1), 0);

  TouchPanelInfo info{};
  ASSERT_EQ(sceTouchGetPanelInfo(1, &info), 0);
  EXPECT_EQ(info.maxActiveX, 960);
  EXPECT_EQ(info.maxActiveY, 544);
  EXPECT_EQ(info.maxDisplayX, 960);
  EXPECT_EQ(info.maxForce, 128);
  EXPECT_EQ(gestureCountEvents(nullptr), 0);
}

TEST(ConsoleTouch, MouseRecordStartsWithoutAPointer) {
  const MouseState fresh;
  EXPECT_EQ(fresh.x, -1.0f);
  EXPECT_EQ(fresh.previousY, -1.0f);
  EXPECT_EQ(fresh.rawMotionX, 128.0f);
  EXPECT_EQ(fresh.down[kMouseButtonMiddle], 0);
  EXPECT_EQ(&mouseState(), &mouseState());
}

TEST(ConsoleStubs, LeaveTheCallersRecordsAlone) {
  int32_t handle = 1234;
  EXPECT_EQ(trophyHandleCreate(&handle), 0);
  EXPECT_EQ(handle, 1234);
  unsigned char record[216];
  std::memset(record, 0x5A, sizeof record);
  EXPECT_EQ(commonDialogParamInit(record, 0, sizeof record), 0);
  for (unsigned char byte : record) ASSERT_EQ(byte, 0x5A);
}

int32_t switchValue(const char* section, const char* key, int32_t defaultValue) {
  if (std::strcmp(section, "SYSTEM") != 0) return defaultValue;
  if (std::strcmp(key, "logAllDisable") == 0) return 1;
  if (std::strcmp(key, "logDetail") == 0) return 6;
  return defaultValue;
}

int32_t otherValue(const char*, const char*, int32_t) { return 9; }

// kernelLogInit acts once per process, so all of it is checked here.
TEST(ConsoleLog, SwitchesAreReadOnceAndTheFileIsNamedAfterTheTime) {
  FixedLocalTime fixed;
  // The source must be set before kernelLogInit, which reads the switches through it. The file
  // name joins the fixed date and time: 20240305, then 101530.
  kernelSetIniGetLong(switchValue);
  kernelLogInit();
  KernelLogSwitches switches = kernelGetLogSwitches();
  EXPECT_EQ(switches.allDisable, 1);
  EXPECT_EQ(switches.fileWriteDisable, 0);
  EXPECT_EQ(switches.detail, 6);
  EXPECT_STREQ(kernelGetLogFileName(), "LOG/LOG20240305101530.txt");

  // otherValue answers 9 for any key, so a second read would turn allDisable into 9; the 1 shows
  // that the first values stay.
  kernelSetIniGetLong(otherValue);
  kernelLogInit();
  switches = kernelGetLogSwitches();
  EXPECT_EQ(switches.allDisable, 1);
  EXPECT_EQ(switches.debugViewDisable, 0);
  kernelSetIniGetLong(nullptr);
  kernelLogPrint("ERROR !!!!! vsINIT_BUFF_SIZE<unVtxSize\n");
}

}  // namespace
