/*
 * Checks the conversion between bytes and wide text and the file functions that sit on top of the
 * store folder. A wide name is checked, turned into code page 932 and then looked up in the
 * folder, so a name can fail before any file is touched. The reading calls differ in what they
 * tell: cloudReadFile gives a byte count, while cloudReadFileRetry can also report whether a file
 * was missing or unreadable.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "TempStore.h"
#include "runtime/store/CloudFiles.h"
#include "runtime/store/StoreService.h"
#include "runtime/store/WideText.h"
#include "sources/kernel/KernelFile.h"

namespace {

TEST(WideText, EveryByteSurvivesARoundTrip) {
  const std::string cases[] = {
      "Width=1920",
      "\xE6\x97\xA5\xE6\x9C\xAC",  // two CJK characters
      "\xF0\x9F\x8E\xAE",          // outside the basic plane
      "caf\xE9",                   // Latin-1, not UTF-8
      "\xC0\xAF",                  // overlong
      "\xED\xA0\x80",              // encoded surrogate
      "\xE6\x97",                  // cut short
      "\xFF\xFE",
  };
  // Bytes that are not valid UTF-8 must come back exactly as they were, since the conversion has
  // no way to report an error here.
  for (const std::string& bytes : cases) EXPECT_EQ(wideToUtf8(utf8ToWide(bytes)), bytes);
  EXPECT_EQ(utf8ToWide("\xE6\x97\xA5"), L"\u65E5");
  // The character becomes one wide element, not a surrogate pair, which relies on a wchar_t of 32
  // bits.
  EXPECT_EQ(utf8ToWide("\xF0\x9F\x8E\xAE"), std::wstring(1, static_cast<wchar_t>(0x1F3AE)));
}

TEST(CloudFiles, ReadWriteAndSizes) {
  qvtest::TempStore store;
  const std::string data = "0123456789";
  ASSERT_TRUE(cloudWriteFile(L"data0003.sav", data.data(), 10));
  EXPECT_EQ(store.get("data0003.sav"), data);
  EXPECT_TRUE(cloudFileExists(L"data0003.sav"));
  EXPECT_EQ(cloudGetFileSize(L"data0003.sav"), 10);

  char small[4] = {};
  EXPECT_EQ(cloudReadFile(L"data0003.sav", small, 4), 4);  // from the start, at most the buffer
  EXPECT_EQ(std::string(small, 4), "0123");
  std::vector<uint8_t> whole;
  ASSERT_TRUE(cloudReadFileRetry(L"data0003.sav", whole));
  EXPECT_EQ(std::string(whole.begin(), whole.end()), data);

  EXPECT_FALSE(cloudFileExists(L"data0004.sav"));
  // A missing file has size 0, so the size alone does not tell it from an empty one.
  EXPECT_EQ(cloudGetFileSize(L"data0004.sav"), 0);
  EXPECT_EQ(cloudReadFile(L"data0004.sav", small, 4), 0);
}

TEST(CloudFiles, EmptyReadsAsMissingAndUnreadableIsToldApart) {
  qvtest::TempStore store;
  // The vector starts with one byte so that the check below shows a failed read clears it.
  std::vector<uint8_t> data{7};
  CloudRead status = CloudRead::Ok;

  store.put("empty.sav", "");
  EXPECT_FALSE(cloudReadFileRetry(L"empty.sav", data, &status));
  EXPECT_EQ(status, CloudRead::Missing);
  EXPECT_TRUE(data.empty());

  EXPECT_FALSE(cloudReadFileRetry(L"never.sav", data, &status));
  EXPECT_EQ(status, CloudRead::Missing);

  // A folder under the file's name exists but cannot be read as a file, which gives Unreadable
  // instead of Missing.
  std::filesystem::create_directory(store.file("blocked.sav"));
  qvtest::LogCapture log;
  EXPECT_FALSE(cloudReadFileRetry(L"blocked.sav", data, &status));
  EXPECT_EQ(status, CloudRead::Unreadable);
  EXPECT_TRUE(log.contains("blocked.sav", qv::LogLevel::Error));
}

TEST(CloudFiles, NamesOutsideTheFolderAreRefused) {
  qvtest::TempStore store;
  qvtest::LogCapture log;
  EXPECT_FALSE(cloudWriteFile(L"../escape.sav", "x", 1));
  EXPECT_FALSE(cloudWriteFile(L"/tmp/escape.sav", "x", 1));
  // This name lies inside the folder but belongs to the achievement list, so it is refused like
  // the paths that lead out.
  EXPECT_FALSE(cloudWriteFile(L"achievements.txt", "x", 1));
  EXPECT_FALSE(std::filesystem::exists(store.folder() + "/../escape.sav"));
  EXPECT_TRUE(log.contains("refused", qv::LogLevel::Warn));
}

TEST(CloudFiles, NamesGoThroughCodePage932SoTheKernelFindsTheSameFile) {
  qvtest::TempStore store;
  ASSERT_TRUE(cloudWriteFile(L"\u65e5\u672c.sav", "JP", 2));
  EXPECT_EQ(store.get("\u65e5\u672c.sav"), "JP");
  KernelFileStat stat{};
  // These bytes are the code page 932 form of the same two characters, and the size of 2 matches
  // the "JP" written above.
  ASSERT_EQ(kernelGetFileStat("savedata0:\x93\xFA\x96\x7B.sav", &stat), 0);
  EXPECT_EQ(stat.size, 2);
  // A name with no code page 932 form names no file.
  qvtest::LogCapture log;
  EXPECT_FALSE(cloudWriteFile(L"\U0001F600.sav", "x", 1));
  EXPECT_FALSE(std::filesystem::exists(store.file("\U0001F600.sav")));
  EXPECT_TRUE(log.contains("no code page 932 form", qv::LogLevel::Warn));
}

TEST(CloudFiles, NothingWithoutAStore) {
  // No TempStore is made here, and the service is stopped in case an earlier test left it running.
  steamShutdown();
  std::vector<uint8_t> data;
  EXPECT_FALSE(cloudIsAvailable());
  EXPECT_FALSE(cloudWriteFile(L"data0001.sav", "x", 1));
  EXPECT_FALSE(cloudFileExists(L"data0001.sav"));
  EXPECT_FALSE(cloudReadFileRetry(L"data0001.sav", data));
}

}  // namespace
