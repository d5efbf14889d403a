/*
 * Writes small packs into a temporary data folder, binds them through the CRI binder functions and
 * looks files up in them. A lookup needs a binder from binderCreate, then a bind, whose outcome is
 * read from the status of its id. The language and the cue lookup are settings shared by all
 * binders, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogCapture.h"
#include "TempDataFolder.h"
#include "middleware/cri/CriFs.h"
#include "sources/kernel/Kernel.h"

namespace {

using qvtest::bytesOf;

// The -1 values stand until a call writes the field, so an untouched result cannot pass for
// success.
struct Bound {
  CriFsBinderHn binder = nullptr;
  uint32_t bindId = 0;
  int32_t result = -1;
  int32_t status = -1;
};

// The status is read even after a refused bind, where the id is still 0. The caller has to destroy
// the binder.
Bound bind(const char* path) {
  Bound b;
  EXPECT_EQ(binderCreate(&b.binder), 0);
  b.result = criFsBinder_BindCpk(b.binder, nullptr, path, nullptr, 0, &b.bindId);
  binderGetStatus(b.bindId, &b.status);
  return b;
}

// Gives 0 for a missing file, so test files must not be empty.
uint32_t sizeOf(CriFsBinderHn binder, const char* path) {
  CriFsBinderFileInfo info{};
  bool found = false;
  EXPECT_EQ(binderFindFile(binder, path, &info, &found), 0);
  return found ? info.size : 0;
}

TEST(CriBinder, BindsTheLanguageVariantAndFindsFiles) {
  qvtest::TempDataFolder data;
  ASSERT_TRUE(data.writePack("data/SYSTEM", {{"window/icon.tid", bytesOf("english")}}));
  ASSERT_TRUE(data.writePack("data/SYSTEM_JP", {{"window/icon.tid", bytesOf("japanese!")}}));
  Bound en = bind("app0:/data/SYSTEM.CPK");
  EXPECT_EQ(en.result, 0);
  EXPECT_EQ(en.status, kCriBinderStatusComplete);
  EXPECT_EQ(sizeOf(en.binder, "/window/icon.tid"), 7u);
  EXPECT_EQ(sizeOf(en.binder, "/window/none.tid"), 0u);

  // The same path now leads to SYSTEM_JP: "japanese!" has 9 bytes, "english" 7.
  kernelSetLanguage(0);
  Bound jp = bind("app0:/data/SYSTEM.CPK");
  EXPECT_EQ(jp.status, kCriBinderStatusComplete);
  EXPECT_EQ(sizeOf(jp.binder, "Window\\Icon.tid"), 9u);
  binderDestroy(en.binder);
  binderDestroy(jp.binder);
}

TEST(CriBinder, ArchivesThatDoNotMountReportAnError) {
  qvtest::TempDataFolder data;
  data.writeFile("data/BAD.cpk", bytesOf("not an index at all"));
  qvtest::LogCapture log;
  // A well-formed path gets result 0 and an id even if nothing can be mounted; only the status
  // tells. The paths in the second loop are refused at once with -1 and id 0.
  for (const char* path : {"app0:/data/BAD.CPK", "app0:/data/MISSING.CPK"}) {
    Bound b = bind(path);
    EXPECT_EQ(b.result, 0) << path;
    EXPECT_NE(b.bindId, 0u) << path;
    EXPECT_EQ(b.status, kCriBinderStatusError) << path;
    binderDestroy(b.binder);
  }
  EXPECT_TRUE(log.contains("could not be mounted", qv::LogLevel::Warn));
  for (const char* path : {"app0:/data/SYSTEM.cpk", "app0:/data/SYSTEM.CPK.bak", "host0:SYSTEM.CPK"}) {
    Bound b = bind(path);
    EXPECT_EQ(b.result, -1) << path;
    EXPECT_EQ(b.bindId, 0u) << path;
    EXPECT_EQ(b.status, kCriBinderStatusError) << path;
    binderDestroy(b.binder);
  }
}

TEST(CriBinder, TableHoldsThirtyTwo) {
  std::vector<CriFsBinderHn> binders(kCriBinderCount);
  for (CriFsBinderHn& b : binders) ASSERT_EQ(binderCreate(&b), 0);
  CriFsBinderHn extra = nullptr;
  EXPECT_EQ(binderCreate(&extra), -1);
  binderDestroy(binders[4]);
  EXPECT_EQ(binderCreate(&extra), 0);
  // The freed place is handed out again, so the loop below also destroys extra through binders[4].
  EXPECT_EQ(extra, binders[4]);
  for (CriFsBinderHn b : binders) binderDestroy(b);
}

bool cueExists(const char* path) { return std::string(path) == "se/hit"; }

TEST(CriBinder, SoundArchiveAsksTheCuesExceptForLipFiles) {
  qvtest::TempDataFolder data;
  ASSERT_TRUE(
      data.writePack("data/SOUND", {{"voice/a.lip", bytesOf("lipdata")}, {"se/hit", bytesOf("pack")}}));
  criSetCueLookup(cueExists);
  Bound b = bind("app0:/data/SOUND.CPK");
  // With a lookup set, a known cue has size 1, not the 4 bytes in the pack; "voice/a.lip" still
  // comes from the pack.
  EXPECT_EQ(sizeOf(b.binder, "se/hit"), 1u);
  EXPECT_EQ(sizeOf(b.binder, "se/miss"), 0u);
  EXPECT_EQ(sizeOf(b.binder, "voice/a.lip"), 7u);
  // Clearing the lookup takes effect on a binder that is already bound, and keeps it from reaching
  // later tests.
  criSetCueLookup(nullptr);
  EXPECT_EQ(sizeOf(b.binder, "se/hit"), 4u);
  binderDestroy(b.binder);
}

}  // namespace
