#include "game/library/GalleryModel.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Records are only compared with null here, so any distinct addresses stand in for them.
alignas(8) unsigned char gRecordBytes[kGalleryMaxEntries];

// `pattern`: one character per gallery number from 1: '.' hole, 'L' locked, 'U' unlocked.
GalleryModel model(const char* pattern) {
  GalleryModel m;
  m.entryCount = static_cast<int32_t>(std::strlen(pattern));
  m.pageCount = galleryPageCount(m.entryCount);
  for (int32_t i = 0; i < m.entryCount; ++i) {
    if (pattern[i] != '.') m.entries[i] = reinterpret_cast<const stGallery*>(&gRecordBytes[i]);
    m.unlocked[i] = pattern[i] == 'U';
  }
  return m;
}

TEST(GalleryModel, ThirteenEntriesMakeTwoPagesWithTheLastOnCardOneOfPageTwo) {
  const GalleryModel m = model("UUUUUUU.UUUUU");
  EXPECT_EQ(m.pageCount, 2);
  EXPECT_EQ(galleryCardIndex(1, 0, 0), 12);
  EXPECT_NE(galleryModelEntry(m, 12), nullptr);
  EXPECT_EQ(galleryModelEntry(m, galleryCardIndex(1, 1, 0)), nullptr);
  EXPECT_EQ(galleryPageCount(0), 1);
  EXPECT_EQ(galleryPageCount(12), 1);
}

TEST(GalleryModel, CompletionCountsOnlyExistingRecords) {
  struct Case {
    const char* pattern;
    uint32_t rate;
  } cases[] = {
      {"UUUUUUU.UUUUU", 100},  // 12 of 12 records, the hole left out
      {"UUL.", 66},            // floor(200 / 3)
      {"L.L", 0},
      {"...", 0},              // no records: nothing to divide by
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(galleryCompletion(model(c.pattern)), c.rate) << c.pattern;
}

TEST(GalleryModel, NextUnlockedWrapsAndSkipsHolesAndLockedEntries) {
  const GalleryModel m = model("U.LUL");
  EXPECT_EQ(galleryNextUnlocked(m, 0, -1), 3);  // L on the first reaches the last
  EXPECT_EQ(galleryNextUnlocked(m, 3, 1), 0);
  EXPECT_EQ(galleryNextUnlocked(m, 0, 1), 3);
  const GalleryModel single = model("L.UL");
  EXPECT_EQ(galleryNextUnlocked(single, 2, 1), -1);
  EXPECT_EQ(galleryNextUnlocked(single, 2, -1), -1);
  EXPECT_EQ(galleryNextUnlocked(model(""), 0, 1), -1);
}

TEST(GalleryModel, CursorSkipsEmptyCards) {
  // Page 1 of 13 entries holds only card (0, 0).
  const GalleryModel m = model("UUUUUUUUUUUUU");
  struct Case {
    int32_t page, column, row, dx, dy;
    int32_t toColumn, toRow;
  } cases[] = {
      {0, 3, 0, 1, 0, 0, 0},   // wraps right
      {0, 0, 0, -1, 0, 3, 0},  // wraps left
      {0, 0, 2, 0, 1, 0, 0},   // wraps down
      {1, 0, 0, 1, 0, 0, 0},   // right onto an empty card: column 0
      {1, 0, 0, 0, 1, 0, 0},   // down onto an empty card: row 0
      {1, 0, 0, -1, 0, 0, 0},  // left steps back to column 0
      {1, 0, 0, 0, -1, 0, 0},  // up steps back to row 0
  };
  for (const Case& c : cases) {
    const GalleryCursor to = galleryMoveCursor(m, c.page, {c.column, c.row}, c.dx, c.dy);
    EXPECT_EQ(to.column, c.toColumn) << c.page << " " << c.column << "," << c.row << " by " << c.dx << "," << c.dy;
    EXPECT_EQ(to.row, c.toRow) << c.page << " " << c.column << "," << c.row << " by " << c.dx << "," << c.dy;
  }
  // Left from column 3 of a sparse row stops on the first card with a record.
  const GalleryModel sparse = model("U.U.");
  EXPECT_EQ(galleryMoveCursor(sparse, 0, {0, 0}, -1, 0).column, 2);
}

TEST(GalleryModel, PageTurnsWrapAroundTheStrip) {
  const GalleryTurn left = galleryTurnPage(0, 2, -1, 960.0f);
  EXPECT_EQ(left.page, 1);
  EXPECT_TRUE(left.jumped);
  EXPECT_FLOAT_EQ(left.jumpTo, -1920.0f);  // the last page slides in from the left
  const GalleryTurn right = galleryTurnPage(1, 2, 1, 960.0f);
  EXPECT_EQ(right.page, 0);
  EXPECT_FLOAT_EQ(right.jumpTo, 960.0f);
  const GalleryTurn plain = galleryTurnPage(0, 3, 1, 960.0f);
  EXPECT_EQ(plain.page, 1);
  EXPECT_FALSE(plain.jumped);
  EXPECT_EQ(galleryTurnPage(0, 1, 1, 960.0f).page, 0);
}

TEST(GalleryModel, PictureLayoutScrollsTallPicturesAndCentresShortOnes) {
  GalleryPictureLayout tall;
  ASSERT_TRUE(galleryPictureLayout(240, 320, &tall));
  EXPECT_FLOAT_EQ(tall.height, 1280.0f);
  EXPECT_TRUE(tall.scrolls);
  EXPECT_FLOAT_EQ(tall.scrollY, 0.0f);
  EXPECT_FLOAT_EQ(galleryPictureScroll(tall, 0.0f, -5000.0f), -736.0f);
  EXPECT_FLOAT_EQ(galleryPictureScroll(tall, -10.0f, 50.0f), 0.0f);

  GalleryPictureLayout wide;
  ASSERT_TRUE(galleryPictureLayout(240, 100, &wide));
  EXPECT_FLOAT_EQ(wide.height, 400.0f);
  EXPECT_FLOAT_EQ(wide.scrollY, 72.0f);
  EXPECT_FALSE(wide.scrolls);
  EXPECT_FLOAT_EQ(galleryPictureScroll(wide, wide.scrollY, -30.0f), 72.0f);

  GalleryPictureLayout none;
  EXPECT_FALSE(galleryPictureLayout(0, 320, &none));  // no division by a zero width
  EXPECT_FALSE(none.scrolls);
}

TEST(GalleryModel, EaseReachesItsTargetLinearlyAndStops) {
  GalleryEase e;
  galleryEaseSet(&e, 0.0f);
  galleryEaseStart(&e, 1.0f, 4.0f);
  galleryEaseStep(&e, 1.0f);
  EXPECT_FLOAT_EQ(e.current, 0.25f);
  galleryEaseStep(&e, 1.0f);
  EXPECT_FLOAT_EQ(e.current, 0.5f);
  galleryEaseStep(&e, 2.0f);  // a slow frame counts double
  galleryEaseStep(&e, 2.0f);
  EXPECT_FLOAT_EQ(e.current, 1.0f);
  EXPECT_FALSE(galleryEaseMoving(e));
}

TEST(GalleryModel, CopyTextCutsAtACharacterBoundary) {
  char out[5];
  galleryCopyText(out, sizeof out, "ab\xC3\xA9\xC3\xA9");  // "abéé": the second é does not fit
  EXPECT_STREQ(out, "ab\xC3\xA9");
  galleryCopyText(out, 4, "ab\xC3\xA9");
  EXPECT_STREQ(out, "ab");
  galleryCopyText(out, sizeof out, nullptr);
  EXPECT_STREQ(out, "");
}

}  // namespace
