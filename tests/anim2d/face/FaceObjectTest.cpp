// The face object: binding patterns, textures and overlays, and the index checks of its editing calls.

#include <gtest/gtest.h>

#include "FaceFixture.h"
#include "anim2d/face/FaceAnime.h"

namespace {

using facetest::FaceDoc;
using facetest::FacePtr;
using facetest::makeFace;
using facetest::RecordingHost;

// The standard face with a second pattern and an overlay on slot 0 in both.
FaceDoc twoPatterns() {
  // Both patterns name the one overlay: it is set on pattern 0 before that record is copied. The
  // patterns therefore start out alike, and a later edit of one of them leaves the other alone.
  FaceDoc d = facetest::standardFace();
  d.overlays.push_back(facetest::overlay(0, 0, 3, 10.0f, true));
  d.patterns[0].overlays[0] = 0;
  d.patterns.push_back(d.patterns[0]);
  return d;
}

TEST(FaceObject, CreationBindsPatternZeroAndBuildsTheQuads) {
  // The host is declared before the face, so it is destroyed after it. The face hands its surfaces
  // back through the host when it is released.
  RecordingHost host;
  FacePtr face(makeFace(twoPatterns()));
  ASSERT_TRUE(face);
  EXPECT_EQ(host.liveSurfaces(), 2);
  // The index stays at -1 although pattern 0's record is already in use. A later request for
  // pattern 0 therefore still counts as a change and binds the textures stored in the meantime.
  EXPECT_EQ(face->patternIndex, -1);
  EXPECT_EQ(face->pattern, &face->tables.patterns[0]);
  for (int i = 0; i < kFaceAnimeSlotCount; ++i) {
    EXPECT_EQ(face->slots[i].part, &face->tables.parts[i]) << i;
    EXPECT_EQ(face->slots[i].dirty, 0) << i << ": built by the first update";
    EXPECT_EQ(face->slots[i].texture, nullptr) << i << ": nothing stored yet";
  }
  EXPECT_EQ(face->overlaySlots[0].enabled, 1);
  EXPECT_EQ(face->overlaySlots[1].enabled, 0);
  EXPECT_EQ(face->changed, 1);
  // The base quad covers the part's rectangle in surface pixels, y up.
  const PrimVertex* q = face->slots[0].quad;
  // Part units are scaled by 4 to surface pixels, so the left edge at 28 lands on 112 and the
  // right edge at 228 on 912. The top edge at 28 is flipped to 1024 - 112 = 912.
  EXPECT_FLOAT_EQ(q[0].x, 4 * 28.0f);
  EXPECT_FLOAT_EQ(q[2].x, 4 * 228.0f);
  EXPECT_FLOAT_EQ(q[0].y, 1024 - 4 * 28.0f);
  EXPECT_FLOAT_EQ(q[2].v, 1.0f);
  // release() takes the pointer away from the smart pointer first. Without that, FaceDeleter would
  // release the same face a second time at the end of the test.
  faceAnimeRelease(face.release());
  EXPECT_EQ(host.liveSurfaces(), 0);
}

TEST(FaceObject, ANullFileMakesAnEmptyFaceThatNeverDraws) {
  RecordingHost host;
  // No data still gives a real object with empty tables, not a null pointer. Update and draw
  // report success on it, whereas they report failure on a null face.
  FacePtr face(faceAnimeCreate(nullptr, 0));
  ASSERT_TRUE(face);
  EXPECT_EQ(faceAnimeGetPatternCount(face.get()), 0);
  EXPECT_EQ(faceAnimeGetPartTable(face.get()), nullptr);
  // With a pattern count of 0 even index 0 is out of range.
  EXPECT_EQ(faceAnimeSetPattern(face.get(), 0), 0);
  EXPECT_TRUE(faceAnimeUpdate(face.get(), 60));
  EXPECT_TRUE(faceAnimeDraw(face.get()));
  EXPECT_EQ(host.count("push"), 0u);
}

TEST(FaceObject, SelectingTheCurrentPatternChangesNothingUntilReset) {
  RecordingHost host;
  FacePtr face(makeFace(twoPatterns()));
  TextureRecord* t0 = host.texture("t0");
  // Creation ran before this texture was stored, so the slots pick it up through the binding of
  // pattern 1 that follows.
  ASSERT_TRUE(faceAnimeSetTexture(face.get(), 0, t0));
  EXPECT_EQ(faceAnimeSetPattern(face.get(), 1), 1);
  EXPECT_EQ(face->slots[5].texture, t0);
  // The update rebuilds the quads and clears the slots' dirty flags. The changed flag would stay
  // set until a draw, and none runs here, so the test clears it by hand to make a new change
  // visible.
  faceAnimeUpdate(face.get(), 60);
  face->changed = 0;

  // The overlays' flags are compared with their own earlier values, not with zero, so the check
  // holds whatever state the update left them in.
  uint8_t overlayDirty[kFaceAnimeOverlaySlotCount];
  for (int j = 0; j < kFaceAnimeOverlaySlotCount; ++j) overlayDirty[j] = face->overlaySlots[j].dirty;
  const float timer = face->overlaySlots[0].timer;
  EXPECT_EQ(faceAnimeSetPattern(face.get(), 1), 1);
  EXPECT_EQ(face->changed, 0);
  for (const FaceAnimeSlot& s : face->slots) EXPECT_EQ(s.dirty, 0);
  for (int j = 0; j < kFaceAnimeOverlaySlotCount; ++j) EXPECT_EQ(face->overlaySlots[j].dirty, overlayDirty[j]);
  EXPECT_FLOAT_EQ(face->overlaySlots[0].timer, timer) << "the overlay is not restarted";

  // The reset makes the face forget which pattern is current, so the same index goes through the
  // full binding again and marks the slots dirty.
  faceAnimeResetPattern(face.get());
  EXPECT_EQ(faceAnimeSetPattern(face.get(), 1), 1);
  EXPECT_EQ(face->changed, 1);
  EXPECT_EQ(face->slots[0].dirty, 1);
  EXPECT_EQ(faceAnimeSetPattern(face.get(), 2), 0) << "outside the table";
  EXPECT_EQ(faceAnimeSetPattern(face.get(), -1), 0);
  // The table holds indices 0 and 1. A refused index must leave the last good selection in place.
  EXPECT_EQ(face->patternIndex, 1);
}

TEST(FaceObject, AnOverlayIndexEqualToTheCountFailsWhileTheOtherSlotsBind) {
  RecordingHost host;
  FaceDoc d = twoPatterns();
  // With one overlay in the table, 0 is the highest valid index, so 1 tests the boundary itself.
  d.patterns[1].overlays[1] = 1;  // one overlay only
  d.patterns[1].overlays[2] = -1;
  FacePtr face(makeFace(d));
  TextureRecord* t0 = host.texture("t0");
  faceAnimeSetTexture(face.get(), 0, t0);
  // The 0 result reports that some index was bad. It does not undo the binding: the part slots and
  // overlay slot 0 are set all the same.
  EXPECT_EQ(faceAnimeSetPattern(face.get(), 1), 0);
  for (const FaceAnimeSlot& s : face->slots) EXPECT_EQ(s.texture, t0);
  EXPECT_EQ(face->overlaySlots[0].enabled, 1);
  EXPECT_EQ(face->overlaySlots[0].texture, t0);
  EXPECT_EQ(face->overlaySlots[1].enabled, 0) << "kept its flags";
  EXPECT_EQ(face->overlaySlots[2].enabled, 0);
  EXPECT_EQ(face->overlaySlots[2].overlay, nullptr);
  EXPECT_EQ(face->changed, 1);
}

TEST(FaceObject, BadIndicesInAPatternLeaveSlotsAsTheyWere) {
  RecordingHost host;
  FaceDoc d = twoPatterns();
  // Pattern 1 was copied before this edit, so the bad index 99 is in pattern 0 alone. Valid parts
  // are 0 to 7.
  d.patterns[0].parts[6] = 99;  // outside the part table: slot 6 stays empty at creation
  d.patterns[1].parts[6] = -1;
  d.patterns[1].parts[5] = 6;
  // The document names one texture, so index 3 has no entry. Part 6 itself is valid and reaches
  // slot 5 through pattern 1.
  d.parts[6].textureIndex = 3;  // outside the texture table
  FacePtr face(makeFace(d));
  EXPECT_EQ(face->slots[6].part, nullptr);
  TextureRecord* t0 = host.texture("t0");
  faceAnimeSetTexture(face.get(), 0, t0);
  EXPECT_EQ(faceAnimeSetPattern(face.get(), 1), 0);
  EXPECT_EQ(face->slots[6].part, nullptr);
  // The part is taken, but without a texture it is neither bound nor drawn.
  EXPECT_EQ(face->slots[5].part, &face->tables.parts[6]);
  EXPECT_EQ(face->slots[5].texture, nullptr);
  EXPECT_EQ(face->slots[0].texture, t0);
}

TEST(FaceObject, AnotherBaseCellRestartsTheBlinkAndTheSameKeepsIt) {
  RecordingHost host;
  FaceDoc d = twoPatterns();
  // The copy keeps everything of part 3 except its base cell, which goes from 1 to 0. A restart
  // can then be due to nothing but the cell.
  FaceAnimePart other = d.parts[3];
  other.baseCell = 0;
  d.parts.push_back(other);  // part 8: slot 3's eye on another base cell
  d.patterns[1].parts[3] = 8;
  d.patterns.push_back(d.patterns[0]);  // pattern 2: the first eye again
  FacePtr face(makeFace(d));
  faceAnimeSetTexture(face.get(), 0, host.texture("t0"));
  ASSERT_EQ(faceAnimeSetPattern(face.get(), 0), 1);
  // Neither value is what a restart leaves behind (step 0, timer 0), so a kept blink and a
  // restarted one can be told apart.
  face->slots[3].step = 2;
  face->slots[3].timer = 1.5f;
  // Pattern 2 has another index than the current one, so the binding really runs. The blink
  // survives because part 3, with the same base cell, is bound again.
  ASSERT_EQ(faceAnimeSetPattern(face.get(), 2), 1);
  EXPECT_EQ(face->slots[3].step, 2) << "same base cell";
  EXPECT_FLOAT_EQ(face->slots[3].timer, 1.5f);
  ASSERT_EQ(faceAnimeSetPattern(face.get(), 1), 1);
  EXPECT_EQ(face->slots[3].step, 0);
  EXPECT_FLOAT_EQ(face->slots[3].timer, 0.0f);
}

TEST(FaceObject, SixteenTexturesAreKeptAndTheirCountMovesWithTheNames) {
  RecordingHost host;
  FaceDoc d = twoPatterns();
  d.textureNames.clear();
  // One name more than the sixteen textures a face keeps: index 16 can be asked for its name but
  // cannot take a texture.
  for (int i = 0; i < 17; ++i) d.textureNames.push_back("tex" + std::to_string(i));
  FacePtr face(makeFace(d));
  TextureRecord* t = host.texture("t");
  EXPECT_TRUE(faceAnimeSetTexture(face.get(), 8, t)) << "event scenes load sixteen";
  EXPECT_TRUE(faceAnimeSetTexture(face.get(), 15, t));
  EXPECT_FALSE(faceAnimeSetTexture(face.get(), 16, t));
  EXPECT_FALSE(faceAnimeSetTexture(face.get(), -1, t));
  EXPECT_FALSE(faceAnimeSetTexture(face.get(), 3, nullptr));
  EXPECT_STREQ(faceAnimeGetTextureName(face.get(), 16), "tex16");
  EXPECT_EQ(faceAnimeGetTextureName(face.get(), 17), nullptr);

  // Lowering the count shortens the texture list too, so index 8, accepted a moment ago, is now
  // out of range.
  ASSERT_TRUE(faceAnimeSetTextureCount(face.get(), 4));
  EXPECT_EQ(faceAnimeGetTextureCount(face.get()), 4);
  EXPECT_EQ(face->textures.size(), 4u);
  EXPECT_FALSE(faceAnimeSetTexture(face.get(), 8, t)) << "at or above the new count";
  // Growing the count again does not bring the dropped names back. Index 11 was "tex11" before the
  // cut.
  ASSERT_TRUE(faceAnimeSetTextureCount(face.get(), 12));
  EXPECT_STREQ(faceAnimeGetTextureName(face.get(), 11), "");
  EXPECT_TRUE(faceAnimeSetTexture(face.get(), 11, t));
  EXPECT_FALSE(faceAnimeSetTextureCount(face.get(), -1));
}

TEST(FaceObject, ATextureStoredAfterBindingWaitsForTheNextBinding) {
  RecordingHost host;
  FacePtr face(makeFace(twoPatterns()));
  TextureRecord* loading = host.texture("");
  faceAnimeSetTexture(face.get(), 0, loading);
  // A texture that is still loading does not make the pattern fail: the call returns 1 and the
  // slot is left without a texture.
  ASSERT_EQ(faceAnimeSetPattern(face.get(), 0), 1);
  EXPECT_EQ(face->slots[0].texture, nullptr) << "still loading: no name yet";
  TextureRecord* loaded = host.texture("t0");
  // Storing a texture fills the face's table and leaves the slots alone. Pattern 0 is already
  // current, so selecting it again would do nothing without the reset below.
  faceAnimeSetTexture(face.get(), 0, loaded);
  EXPECT_EQ(face->slots[0].texture, nullptr);
  faceAnimeResetPattern(face.get());
  faceAnimeSetPattern(face.get(), 0);
  EXPECT_EQ(face->slots[0].texture, loaded);
}

TEST(FaceObject, EveryIndexedCallRefusesAnIndexOutsideItsSlots) {
  RecordingHost host;
  FacePtr face(makeFace(twoPatterns()));
  FaceAnime* f = face.get();
  FaceAnimePart part = facetest::part(0, 1, 2, 3, 4);
  // Slots run from 0 to 7, so 8 is the first index past the end; the others lie below the range
  // and far above it.
  for (int32_t i : {-1, 8, 1 << 20}) {
    EXPECT_FALSE(faceAnimeSetPartRect(f, i, 1, 2, 3, 4)) << i;
    EXPECT_FALSE(faceAnimeSetPartFactors(f, i, 1, 2, 3, 4)) << i;
    EXPECT_FALSE(faceAnimeSetPartAngle(f, i, 5)) << i;
    EXPECT_FALSE(faceAnimeSetPartTexIndex(f, i, 0)) << i;
    EXPECT_FALSE(faceAnimeSetPartGrid(f, i, 2, 2, 0)) << i;
    EXPECT_FALSE(faceAnimeSetPartControl(f, i, true)) << i;
    EXPECT_FALSE(faceAnimeSetPartColor(f, i, 1, 1, 1)) << i;
    EXPECT_FALSE(faceAnimeSetSlotPart(f, &part, i)) << i;
    EXPECT_FALSE(faceAnimeBindSlotTexture(f, i, host.texture("x"))) << i;
    // Getters have no failure result, so a bad index yields a neutral value: width 0 and a grid of
    // one column.
    EXPECT_EQ(faceAnimeGetPartValue(f, i, FacePartValue::Width), 0.0f) << i;
    EXPECT_EQ(faceAnimeGetPartColumns(f, i), 1u) << i;
  }
  // There are four overlay slots, so 4 is the first index outside.
  for (int32_t j : {-1, 4}) {
    EXPECT_FALSE(faceAnimeSetOverlayRecord(f, nullptr, j)) << j;
    EXPECT_FALSE(faceAnimeSetOverlayEnable(f, j, true)) << j;
    EXPECT_FALSE(faceAnimeRestartOverlay(f, j)) << j;
    EXPECT_EQ(faceAnimeGetOverlayCell(f, j), 0) << j;
  }
  // A slot with nothing bound has nothing to edit.
  face->slots[6].part = nullptr;
  EXPECT_FALSE(faceAnimeSetPartRect(f, 6, 1, 2, 3, 4));
  EXPECT_EQ(faceAnimeGetPartRows(f, 6), 1);
  // And null faces answer neutrally.
  EXPECT_FALSE(faceAnimeUpdate(nullptr, 60));
  EXPECT_FALSE(faceAnimeDraw(nullptr));
  EXPECT_EQ(faceAnimeSetPattern(nullptr, 0), 0);
  EXPECT_EQ(faceAnimeGetSurface(nullptr), nullptr);
}

TEST(FaceObject, EditsReachTheBoundPartAndKeepGridsUsable) {
  RecordingHost host;
  FacePtr face(makeFace(twoPatterns()));
  FaceAnime* f = face.get();
  // The call succeeds even though it changes neither grid size; a column or row count that is not
  // positive is passed over.
  ASSERT_TRUE(faceAnimeSetPartGrid(f, 7, 0, -2, -1));
  EXPECT_EQ(faceAnimeGetPartColumns(f, 7), 4u) << "not positive: kept";
  EXPECT_EQ(faceAnimeGetPartRows(f, 7), 8);
  ASSERT_TRUE(faceAnimeSetPartGrid(f, 7, 3, 5, 9));
  EXPECT_EQ(faceAnimeGetPartBaseCell(f, 7), 9);
  ASSERT_TRUE(faceAnimeSetPartFactors(f, 1, 2, -1, 4, -1));
  EXPECT_EQ(faceAnimeGetPartValue(f, 1, FacePartValue::FactorNegX), 2.0f);
  EXPECT_EQ(faceAnimeGetPartValue(f, 1, FacePartValue::FactorPosX), 0.0f) << "negative: kept";
  // A negative look input uses the negative factor set above. Part 1 starts at x 160, so the
  // update shifts it to 160 + (-1 * 2) = 158.
  faceAnimeSetEyeOffset(f, -1, 0);
  faceAnimeUpdate(f, 60);
  EXPECT_FLOAT_EQ(faceAnimeGetPartValue(f, 1, FacePartValue::ShiftedX), 158.0f);
  EXPECT_TRUE(faceAnimeAddSkipCell(f, 3));
  // The loop adds cell 3 a second time, and the duplicate takes a place of its own: 1 + 7 entries
  // fill the list, so the next call fails.
  for (int k = 1; k < kFaceAnimeSkipCellMax; ++k) EXPECT_TRUE(faceAnimeAddSkipCell(f, k));
  EXPECT_FALSE(faceAnimeAddSkipCell(f, 9)) << "the list holds eight";
  EXPECT_EQ(f->skipCells[0], 3);
  faceAnimeClearSkipCells(f);
  EXPECT_EQ(f->skipCellCount, 0);

  FaceAnimePart preset{};
  faceAnimePartPreset(&preset, 7);
  EXPECT_EQ(preset.columns, 4u);
  EXPECT_EQ(preset.baseCell, 5);
  EXPECT_FLOAT_EQ(preset.centerY, 384.0f);
  faceAnimePartPreset(&preset, 8);
  EXPECT_EQ(preset.kind, 7) << "unknown kinds leave the record";
  // Unlike the slot call above, which keeps the old count, this one turns zero columns into 1.
  faceAnimePartSetGrid(&preset, 0, 1);
  EXPECT_EQ(preset.columns, 1u);
}

}  // namespace
