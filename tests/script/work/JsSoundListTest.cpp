// The work sound list against a recording sound layer: duplicates of one frame, positions that
// follow works, pauses by everyone, owner and tree, and the end of finished sounds.

#include <gtest/gtest.h>

#include "FakeSound.h"
#include "WorkFixture.h"
#include "script/work/JsSoundList.h"

namespace {

using qvtest::FakeSound;
using qvtest::FakeSoundPlayer;

// Registers fake players in the work sound list and checks what the list does to them: volume,
// position, pause and stop calls. A test makes works with newWork, takes players from sound, and
// adds them under a kind, a work and an owner key. Pauses, stops and work volumes are checked
// right after their call, while the shared loudness, followed positions and removal of ended
// sounds wait for JS_SoundListUpdate. The fake layer is in place from construction of the sound
// member until its destruction.
class SoundList : public qvtest::WorkTest {
 protected:
  FakeSound sound;
  // Both banks hold 0, so just their addresses tell them apart. A list that compared bank contents
  // would put otherBank into the group of the three duplicates.
  const int bankA = 0;
  const int bankB = 0;
};

TEST_F(SoundList, DuplicatesOfOneFrameShareTheirLoudness) {
  const int32_t n = newWork();
  FakeSoundPlayer* a[3] = {sound.play(&bankA, 12), sound.play(&bankA, 12), sound.play(&bankA, 12)};
  FakeSoundPlayer* alone = sound.play(&bankA, 13);
  FakeSoundPlayer* otherBank = sound.play(&bankB, 12);
  // A player without bank and cue joins no group, though it is listed like the others.
  FakeSoundPlayer* noCue = sound.play();
  for (FakeSoundPlayer* p : a) ASSERT_EQ(JS_SoundListAdd(kJsSoundSe, n, 1, p), 0);
  ASSERT_EQ(JS_SoundListAdd(kJsSoundSe, n, 1, alone), 0);
  ASSERT_EQ(JS_SoundListAdd(kJsSoundSe, n, 1, otherBank), 0);
  ASSERT_EQ(JS_SoundListAdd(kJsSoundSe, n, 1, noCue), 0);
  // Adding a listed player again answers 1 instead of 0 and opens no further group.
  EXPECT_EQ(JS_SoundListAdd(kJsSoundSe, n, 1, a[0]), 1);
  // The groups are bankA with cue 12, bankA with cue 13, and bankB with cue 12.
  EXPECT_EQ(JS_SoundListGroupCount(), 3);
  JS_SoundListUpdate();
  for (FakeSoundPlayer* p : a) {
    // Three copies at 0.4333 add up to 1.3, so together they are a little louder than one sound
    // but far below 3.
    EXPECT_NEAR(p->volume, 0.4333f, 1e-4f);
    EXPECT_EQ(p->lastFade, 0);
  }
  // A group of one gets no volume call at all, not even one that sets 1.
  EXPECT_EQ(alone->volumeCalls, 0);
  EXPECT_EQ(otherBank->volumeCalls, 0);
  EXPECT_EQ(JS_SoundListGroupCount(), 0);
  // The next frame starts new groups: one more of the same cue is alone.
  FakeSoundPlayer* later = sound.play(&bankA, 12);
  JS_SoundListAdd(kJsSoundSe, n, 1, later);
  // Had the first update kept its groups, this player would be the fourth copy of cue 12 and would
  // get a volume call.
  JS_SoundListUpdate();
  EXPECT_EQ(later->volumeCalls, 0);
}

TEST_F(SoundList, PositionedSoundsFollowTheirWorkUntilTheIndexIsReused) {
  const int32_t n = newWork();
  // Joint 7 is the last joint of a work, so the position must come from the whole joint chain, not
  // from joint 0 alone.
  JS_JointSetPosition(JS_JointGet(n, 7), 4, 5, 6);
  FakeSoundPlayer* p = sound.play();
  ASSERT_EQ(JS_SoundListAdd(kJsSoundSe, n, 1, p), 0);
  JS_SoundListSetPositioned(p, n, true);
  // The position is written by JS_SoundListSetPositioned itself, before any update has run.
  EXPECT_EQ(p->position[0], 4.0f);
  JS_JointSetPosition(JS_JointGet(n, 7), 1, 1, 1);
  JS_SoundListUpdate();
  EXPECT_EQ(p->position[2], 1.0f);

  // Killing changes the work's serial while the index comes back, so an entry that remembered the
  // index alone would now follow the new work to 9, 9, 9.
  JS_WorkKill(n);
  ASSERT_EQ(JS_WorkCreateAt(n, 1, nullptr), n);  // same index, another work
  JS_JointSetPosition(JS_JointGet(n, 7), 9, 9, 9);
  // Counting calls also catches a write that repeats the old position.
  const int32_t calls = p->positionCalls;
  JS_SoundListUpdate();
  EXPECT_EQ(p->positionCalls, calls);
  EXPECT_EQ(JS_SoundListItemCount(), 1);  // still listed while it plays
}

TEST_F(SoundList, PausesByEveryoneAndByOwnerAreKeptApart) {
  const int32_t n = newWork();
  FakeSoundPlayer* mine = sound.play();
  FakeSoundPlayer* music = sound.play();
  JS_SoundListAdd(kJsSoundSe, n, 5, mine);
  JS_SoundListAdd(kJsSoundMusic, n, 6, music);
  // Two separate holds are placed on mine: one by owner 5 and one by the pause of kind kJsSoundSe.
  // Music has owner 6 and another kind, so neither call reaches it.
  JS_SoundListPauseOwner(5, true, kJsSoundAllKinds);
  JS_SoundListPauseAll(true, kJsSoundSe);
  EXPECT_TRUE(mine->paused);
  EXPECT_FALSE(music->paused);
  JS_SoundListPauseAll(false, kJsSoundSe);
  EXPECT_TRUE(mine->paused);  // its owner still holds it
  JS_SoundListPauseOwner(5, false, kJsSoundAllKinds);
  EXPECT_FALSE(mine->paused);

  JsWorkRoot root;
  JS_WorkRootInit(&root);
  const int32_t inTree = newWork(&root);
  FakeSoundPlayer* treeSound = sound.play();
  JS_SoundListAdd(kJsSoundVoice, inTree, 7, treeSound);
  JS_SoundListPauseRoot(&root, true, kJsSoundVoice);
  EXPECT_TRUE(treeSound->paused);
  // The voice is stopped while its tree pause is still on; a pause must not keep a stop from
  // reaching the player.
  JS_SoundListStopRoot(&root, kJsSoundAllKinds);
  EXPECT_EQ(treeSound->stopCalls, 1);
  // Owner key and kind must both match. Owner 6 is right here, but its sound was added as
  // kJsSoundMusic.
  JS_SoundListStopOwner(6, kJsSoundSe);  // wrong kind: the music plays on
  EXPECT_TRUE(music->playing);
}

TEST_F(SoundList, VolumesGoToTheSoundsOfAWorkAndEndedSoundsLeave) {
  const int32_t n = newWork();
  const int32_t other = newWork();
  FakeSoundPlayer* p = sound.play();
  FakeSoundPlayer* q = sound.play();
  JS_SoundListAdd(kJsSoundSe, n, 1, p);
  JS_SoundListAdd(kJsSoundSe, other, 1, q);
  // Both sounds carry owner key 1, so the work index alone must keep q from being changed.
  JS_SoundListSetWorkVolume(n, 0.25f, 1, kJsSoundAllKinds);
  EXPECT_EQ(p->volume, 0.25f);
  EXPECT_EQ(p->lastFade, 1);
  EXPECT_EQ(q->volumeCalls, 0);
  JS_SoundListStopSerial(JS_WorkGetSerial(other), kJsSoundAllKinds);
  EXPECT_FALSE(q->playing);
  // The stop ends q at once, but its entry leaves the list in the update, which finds the player
  // no longer playing.
  JS_SoundListUpdate();
  EXPECT_EQ(JS_SoundListItemCount(), 1);
  EXPECT_EQ(JS_SoundListFind(q), nullptr);
  EXPECT_NE(JS_SoundListFind(p), nullptr);
}

TEST_F(SoundList, AWorkPausesOnlyItsOwnSounds) {
  const int32_t n = newWork();
  const int32_t other = newWork();
  FakeSoundPlayer* mine = sound.play();
  FakeSoundPlayer* voice = sound.play();
  FakeSoundPlayer* theirs = sound.play();
  JS_SoundListAdd(kJsSoundSe, n, 1, mine);
  JS_SoundListAdd(kJsSoundVoice, n, 1, voice);
  JS_SoundListAdd(kJsSoundSe, other, 1, theirs);
  JS_WorkPauseSounds(n, true, kJsSoundSe);
  EXPECT_TRUE(mine->paused);
  EXPECT_FALSE(voice->paused) << "another kind";
  EXPECT_FALSE(theirs->paused) << "same owner key, another work";
  // Setting and lifting the general pause must not clear the hold placed through the work.
  JS_SoundListPauseAll(true, kJsSoundSe);
  JS_SoundListPauseAll(false, kJsSoundSe);
  EXPECT_TRUE(mine->paused) << "the work's own pause holds";
  // Lifting with kJsSoundAllKinds also releases a hold that was placed for kJsSoundSe alone.
  JS_WorkPauseSounds(n, false, kJsSoundAllKinds);
  EXPECT_FALSE(mine->paused);
  // A later work at the same index does not reach the sounds the earlier one started.
  JS_WorkKill(n);
  ASSERT_EQ(JS_WorkCreateAt(n, 1, nullptr), n);
  JS_WorkPauseSounds(n, true, kJsSoundAllKinds);
  EXPECT_FALSE(mine->paused);
}

TEST_F(SoundList, StoppingATreeStopsItsSoundsBeforeItsWorksDie) {
  JsWorkRoot root;
  JS_WorkRootInit(&root);
  const int32_t a = newWork(&root);
  const int32_t b = newWork(&root);
  const int32_t outside = newWork();
  FakeSoundPlayer* pa = sound.play();
  FakeSoundPlayer* pb = sound.play();
  FakeSoundPlayer* po = sound.play();
  JS_SoundListAdd(kJsSoundSe, a, 1, pa);
  JS_SoundListAdd(kJsSoundMusic, b, 1, pb);
  // The outside sound shares kind and owner key with pa, so it survives only if the stop selects
  // by tree.
  JS_SoundListAdd(kJsSoundSe, outside, 1, po);
  // The answer 2 is the number of works reached, a and b. Bit 2 of state is the visible bit, and a
  // hidden work must still have its sounds stopped.
  EXPECT_EQ(JS_GroupSetRunFlags(&root, true, false), 2);
  EXPECT_EQ(JS_GetWork(a)->state & 2, 0) << "hidden";
  // The sounds have to be found while the works still hang under the root; killing them empties
  // its child list to -1.
  JS_WorkTreeStopSoundsAndKill(&root);
  EXPECT_FALSE(pa->playing);
  EXPECT_FALSE(pb->playing);
  EXPECT_TRUE(po->playing);
  EXPECT_FALSE(JS_WorkIsLive(a));
  EXPECT_FALSE(JS_WorkIsLive(b));
  EXPECT_TRUE(JS_WorkIsLive(outside));
  EXPECT_EQ(root.firstChild, -1);
}

TEST_F(SoundList, AFullTableRefusesAndLeavesTheSoundUnlisted) {
  const int32_t n = newWork();
  int32_t added = 0;
  // No update runs in the loop, so no slot is given back: of 60 attempts 37 answer 0 and the other
  // 23 are refused.
  for (int i = 0; i < 60; ++i) added += JS_SoundListAdd(kJsSoundSe, n, 1, sound.play()) == 0 ? 1 : 0;
  EXPECT_EQ(added, JS_SoundListSlotCount());  // 36 slots rounded up to 37
  EXPECT_EQ(JS_SoundListSlotCount(), 37);
}

// This is a plain TEST because the SoundList fixture holds a FakeSound, which would already have
// replaced the game layer at the first check.
TEST(SoundLayer, TheListPlaysThroughTheGameSoundLayerUnlessReplaced) {
  EXPECT_EQ(JS_GetSoundOps(), JS_SoundLayerOps());
  {
    // Constructing the fake installs its operations and leaving the block puts the former ones
    // back.
    FakeSound fake;
    EXPECT_NE(JS_GetSoundOps(), JS_SoundLayerOps());
  }
  EXPECT_EQ(JS_GetSoundOps(), JS_SoundLayerOps());
}

}  // namespace
