// The player: banks and textures, frame stepping at the game's frame rate with loops and loop ranges,
// bank switches, the evaluation cache, drawing conditions and after-images. Without GPU programs the
// draws themselves do nothing; what a player holds is checked instead.

#include "anim2d/ssa/SsaPlayer.h"

#include <gtest/gtest.h>

#include <vector>

#include "SsaFixture.h"
#include "anim2d/ssa/SsaData.h"
#include "anim2d/ssa/SsaDraw.h"

namespace {

using qvtools::SsaWriterDocument;
using ssatest::SsaRuntime;

std::vector<uint8_t> animation(uint32_t frames, uint32_t fps, const char* marker = nullptr, int32_t markerFrame = 0) {
  SsaWriterDocument d = ssatest::flatDocument(1, frames);
  d.fps = fps;
  if (marker != nullptr) {
    qvtools::SsaWriterUserKey k;
    k.frame = markerFrame;
    k.text = marker;
    d.parts[0].user = qvtools::SsaWriterTrack<qvtools::SsaWriterUserKey>{0, 10000, {k}};
  }
  return qvtools::writeSsa(d);
}

float frameOf(const SsaPlayer& p) {
  float f = -1.0f;
  p.GetFrame(&f);
  return f;
}

// A player with one bank of that animation, playing.
void ready(SsaPlayer& p, const std::vector<uint8_t>& bytes, uint32_t banks = 1) {
  ASSERT_EQ(p.Setup(banks, 1), kSsaDone);
  ASSERT_EQ(p.LoadBank(0, bytes.data(), static_cast<uint32_t>(bytes.size())), kSsaDone);
  ASSERT_EQ(p.SetAnimation(0, false), kSsaDone);
}

TEST(SsaPlayer, AOneShotAnimationStopsAtItsLastFrame) {
  SsaRuntime runtime;
  SsaPlayer p;
  ready(p, animation(10, 30));
  uint8_t end = 9;
  for (int i = 0; i < 20; ++i) {
    p.IsEnd(&end);
    EXPECT_EQ(end, 0) << "update " << i;
    p.Update(60.0f);
  }
  EXPECT_FLOAT_EQ(frameOf(p), 10.0f);
  p.IsEnd(&end);
  EXPECT_EQ(end, 1);
  // Limited only when the integer part changes: 10.5, then back to 10.
  p.Update(60.0f);
  EXPECT_FLOAT_EQ(frameOf(p), 10.5f);
  p.Update(60.0f);
  EXPECT_FLOAT_EQ(frameOf(p), 10.0f);
  ASSERT_NE(p.EvaluatedFrame(), nullptr);
  EXPECT_EQ(p.EvaluatedFrame()->frameNumber, 10);
  // Frame 0 restarts it.
  p.SetFrame(0.0f);
  p.IsEnd(&end);
  EXPECT_EQ(end, 0);
}

TEST(SsaPlayer, LoopsAndLoopRangesWrapWhenTheIntegerFrameChanges) {
  SsaRuntime runtime;
  {
    SsaPlayer p;
    ready(p, animation(10, 30));
    p.SetLoop();
    const struct {
      float from, to;
    } cases[] = {{9.5f, 10.0f}, {9.8f, 0.3f}, {4.2f, 4.7f}};
    for (const auto& c : cases) {
      p.SetFrame(c.from);
      p.Update(60.0f);
      EXPECT_NEAR(frameOf(p), c.to, 1e-5f) << "from " << c.from;
    }
  }
  {
    SsaPlayer p;
    ready(p, animation(120, 30, "#frame-jump[10]", 60));
    p.SetFrame(60.4f);
    p.Update(60.0f);
    EXPECT_NEAR(frameOf(p), 60.9f, 1e-4f);
    p.Update(60.0f);
    EXPECT_NEAR(frameOf(p), 11.4f, 1e-4f);
    p.ClearLoopRange();
    p.SetFrame(60.9f);
    p.Update(60.0f);
    EXPECT_NEAR(frameOf(p), 61.4f, 1e-4f);
  }
  for (const bool loop : {true, false}) {
    SCOPED_TRACE(loop ? "loop" : "one shot");
    SsaPlayer p;
    ready(p, animation(10, 60));
    if (loop) p.SetLoop();
    p.SetSpeed(-1.0f);
    p.SetFrame(0.5f);
    p.Update(60.0f);
    EXPECT_FLOAT_EQ(frameOf(p), -0.5f) << "the same integer part";
    p.Update(60.0f);
    EXPECT_FLOAT_EQ(frameOf(p), loop ? 8.5f : 0.0f);
  }
  {
    // No step at a game rate of 0.
    SsaPlayer p;
    ready(p, animation(10, 30));
    p.SetFrame(3.0f);
    p.Update(0.0f);
    EXPECT_FLOAT_EQ(frameOf(p), 3.0f);
  }
}

TEST(SsaPlayer, SwitchingBanksKeepsThePositionWhenAsked) {
  SsaRuntime runtime;
  const std::vector<uint8_t> ten = animation(10, 30), twenty = animation(20, 30), still = animation(0, 30);
  SsaPlayer p;
  ASSERT_EQ(p.Setup(4, 1), kSsaDone);
  ASSERT_EQ(p.LoadBank(0, ten.data(), static_cast<uint32_t>(ten.size())), kSsaDone);
  ASSERT_EQ(p.LoadBank(1, twenty.data(), static_cast<uint32_t>(twenty.size())), kSsaDone);
  ASSERT_EQ(p.LoadBank(2, still.data(), static_cast<uint32_t>(still.size())), kSsaDone);
  p.SetFrame(5.0f);
  EXPECT_EQ(p.SetAnimation(1, true), kSsaDone);
  EXPECT_FLOAT_EQ(frameOf(p), 10.0f);
  EXPECT_EQ(p.SetAnimation(1, false), kSsaDone);
  EXPECT_FLOAT_EQ(frameOf(p), 10.0f) << "the current bank: no change";
  EXPECT_EQ(p.SetAnimation(0, false), kSsaDone);
  EXPECT_FLOAT_EQ(frameOf(p), 0.0f);
  EXPECT_EQ(p.SetAnimation(3, false), kSsaBadArgument) << "empty";
  EXPECT_EQ(p.SetAnimation(9, false), kSsaBadArgument);

  // From an animation of frame count 0: no division by zero, the new bank starts at its start.
  EXPECT_EQ(p.SetAnimation(2, false), kSsaDone);
  float ratio = -1.0f;
  EXPECT_EQ(p.GetFrameRatio(&ratio), kSsaDone);
  EXPECT_EQ(ratio, 0.0f);
  EXPECT_EQ(p.SetAnimation(1, true), kSsaDone);
  EXPECT_EQ(frameOf(p), 0.0f);

  uint32_t bank = 9;
  EXPECT_EQ(p.GetAnimation(&bank), kSsaDone);
  EXPECT_EQ(bank, 1u);
  float count = 0.0f;
  EXPECT_EQ(p.GetFrameCount(1, &count), kSsaDone);
  EXPECT_EQ(count, 20.0f);
  EXPECT_EQ(p.GetFrameCount(3, &count), kSsaBadArgument);
  EXPECT_EQ(p.GetAnimation(nullptr), kSsaBadArgument);
  EXPECT_EQ(p.GetFrame(nullptr), 0);
}

TEST(SsaPlayer, FramesOutsideTheAnimationAreIgnored) {
  SsaRuntime runtime;
  SsaPlayer p;
  EXPECT_EQ(p.SetFrame(1.0f), kSsaBadArgument) << "no bank yet";
  ready(p, animation(10, 30));
  p.SetFrame(4.0f);
  for (float f : {-1.0f, 11.0f, 1e30f}) {
    EXPECT_EQ(p.SetFrame(f), kSsaDone);
    EXPECT_FLOAT_EQ(frameOf(p), 4.0f) << f;
  }
  EXPECT_EQ(p.SetFrame(10.0f), kSsaDone);
  EXPECT_FLOAT_EQ(frameOf(p), 10.0f);
  EXPECT_EQ(p.SetFrameRatio(0.25f), kSsaDone);
  EXPECT_FLOAT_EQ(frameOf(p), 2.5f);
}

TEST(SsaPlayer, BanksTexturesAndTheirReturnCodes) {
  SsaRuntime runtime;
  const std::vector<uint8_t> bytes = animation(10, 30, "#frame-jump[10]", 60);
  SsaPlayer p;
  EXPECT_EQ(p.Setup(0, 4), kSsaBadArgument);
  ASSERT_EQ(p.Setup(2, 2), kSsaDone);
  EXPECT_EQ(p.IsBankEmpty(0), kSsaMissing);
  EXPECT_EQ(p.LoadBank(2, bytes.data(), static_cast<uint32_t>(bytes.size())), kSsaBadArgument);
  EXPECT_EQ(p.LoadBank(0, nullptr, 10), kSsaBadArgument);
  const uint8_t junk[40] = {};
  EXPECT_EQ(p.LoadBank(0, junk, sizeof junk), kSsaNoMemory) << "data that does not parse";
  EXPECT_EQ(p.LoadBank(0, bytes.data(), static_cast<uint32_t>(bytes.size())), kSsaDone);
  EXPECT_EQ(p.LoadBank(0, bytes.data(), static_cast<uint32_t>(bytes.size())), kSsaBadArgument) << "filled";
  EXPECT_EQ(p.IsBankEmpty(0), kSsaDone);
  EXPECT_EQ(p.SetTexture(2, nullptr, 1, 1), kSsaBadArgument);
  EXPECT_EQ(p.SetTexture(1, nullptr, 64, 64), kSsaDone);
  EXPECT_EQ(p.ClearTexture(5), kSsaBadArgument);

  // The marker's range: start 10, end 60.
  int32_t a = 0, b = 0, c = 0;
  EXPECT_EQ(p.GetBankLoop(0, &a, &b, &c), kSsaDone);
  EXPECT_EQ(a, -50);
  EXPECT_EQ(b, 60);
  EXPECT_EQ(c, 10);
  EXPECT_EQ(p.SetBankLoop(0, 8, 2), kSsaDone);
  EXPECT_EQ(p.GetBankLoop(0, &a, &b, &c), kSsaDone);
  EXPECT_EQ(a, -6);
  EXPECT_EQ(b, 8);
  EXPECT_EQ(c, 2);
  EXPECT_EQ(p.GetBankLoop(1, &a, &b, &c), kSsaBadArgument);
  EXPECT_EQ(p.SetBankLoop(1, 1, 2), kSsaBadArgument);

  // Copies are deep; the copy keeps its own colour.
  SsaPlayer copy;
  copy.SetAlpha(0.25f);
  EXPECT_EQ(copy.CopyFrom(&p), kSsaDone);
  EXPECT_EQ(copy.IsBankEmpty(0), kSsaDone);
  EXPECT_NE(copy.Bank(0), p.Bank(0));
  EXPECT_EQ(p.ReleaseBank(0), kSsaDone);
  EXPECT_EQ(p.IsBankEmpty(0), kSsaMissing);
  EXPECT_EQ(copy.IsBankEmpty(0), kSsaDone);
  EXPECT_EQ(p.CloneBank(1, &copy, 0), kSsaDone);
  EXPECT_EQ(p.IsBankEmpty(1), kSsaDone);
  EXPECT_EQ(p.CloneBank(0, &copy, 7), kSsaDone);
  EXPECT_EQ(p.IsBankEmpty(0), kSsaMissing) << "a bank out of the other's range stays empty";
  EXPECT_EQ(p.CopyTexture(0, &copy, 1), kSsaDone);
  EXPECT_EQ(p.CopyTexture(0, &copy, 2), kSsaBadArgument);

  int calls = 0;
  const auto count = [](const SsaUserKey*, void* n) {
    ++*static_cast<int*>(n);
    return false;
  };
  EXPECT_EQ(copy.ScanUserData(0, nullptr, count, &calls), kSsaDone);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(copy.ScanUserData(0, "no such part", count, &calls), kSsaMissing);
  EXPECT_EQ(copy.ScanUserData(1, nullptr, count, &calls), kSsaBadArgument);
}

TEST(SsaPlayer, SettingUpAgainReleasesWhatTheFirstSetUpHeld) {
  SsaRuntime runtime;
  const std::vector<uint8_t> bytes = animation(10, 30);
  SsaPlayer p;
  ready(p, bytes, 3);
  p.Update(60.0f);
  ASSERT_NE(p.DrawObject(), nullptr);
  EXPECT_EQ(p.Setup(1, 1), kSsaDone);
  EXPECT_EQ(SsaRuntime::liveBlocks(), 1) << "only the new block";
  EXPECT_EQ(p.IsBankEmpty(0), kSsaMissing);
  EXPECT_EQ(p.DrawObject(), nullptr);
  p.Release();
  EXPECT_EQ(SsaRuntime::liveBlocks(), 0);
}

TEST(SsaPlayer, UpdatesRebuildTheDrawObjectAndEvaluateOnlyNewFrames) {
  SsaRuntime runtime;
  SsaPlayer p;
  ready(p, animation(10, 30), 2);
  EXPECT_EQ(p.DrawObject(), nullptr);
  p.Update(60.0f);
  const SsaAnimData* evaluated = p.EvaluatedFrame();
  ASSERT_NE(evaluated, nullptr);
  ASSERT_NE(p.DrawObject(), nullptr);
  EXPECT_EQ(evaluated->frameNumber, 0);
  p.Update(60.0f);  // frame 0.5 -> 1.0: still evaluated at 0.5's integer part
  EXPECT_EQ(p.EvaluatedFrame(), evaluated);
  EXPECT_EQ(evaluated->frameNumber, 0);
  // The next frame is evaluated into the same memory: nothing is allocated for it.
  const int64_t blocks = SsaRuntime::liveBlocks();
  p.Update(60.0f);
  EXPECT_EQ(p.EvaluatedFrame(), evaluated);
  EXPECT_EQ(p.EvaluatedFrame()->frameNumber, 1);
  EXPECT_EQ(SsaRuntime::liveBlocks(), blocks);

  // Alpha 0 draws nothing and keeps the draw object; colour and scale stay for later draws.
  p.SetAlpha(0.0f);
  EXPECT_EQ(p.Draw(10, 20, 0), kSsaDone);
  ASSERT_NE(p.DrawObject(), nullptr);
  EXPECT_EQ(p.DrawObject()->x, 0.0f);
  p.SetAlpha(0.5f);
  p.SetColor(0.1f, 0.2f, 0.3f);
  p.SetScale(2.0f, 3.0f);
  p.Draw(10, 20, 0);
  EXPECT_EQ(p.DrawObject()->x, 10.0f);
  EXPECT_EQ(p.DrawObject()->a, 0.5f);
  EXPECT_EQ(p.DrawObject()->scaleY, 3.0f);
  EXPECT_EQ(p.ReleaseFrame(), kSsaDone);
  EXPECT_EQ(p.DrawObject(), nullptr);
  EXPECT_EQ(p.EvaluatedFrame(), nullptr);

  SsaPlayer idle;
  EXPECT_EQ(idle.Update(60.0f), kSsaBadArgument);
  uint8_t end = 7;
  EXPECT_EQ(idle.IsEnd(&end), kSsaDone);
  EXPECT_EQ(end, 0);
}

// A bank released and loaded again may get its data at the old address: the frame evaluated from the
// old data is neither written over as if it had the new one's parts nor composed with its frame 0.
TEST(SsaPlayer, ABankLoadedAgainIsEvaluatedAfresh) {
  SsaRuntime runtime;
    // A parent (id 0) moving right from x by 10 a frame, and a child (id 1) under it that takes half of
  // the parent's move from its place at frame 0.
  const auto family = [](int32_t x, int parts) {
    SsaWriterDocument d = ssatest::flatDocument(parts, 10);
    d.parts[1].values[kSsaPosX] = {0, 10000, {{0, x, kSsaLinear, {}}, {10, x + 100000, kSsaHold, {}}}};
    d.parts[2].parentId = 0;
    d.parts[2].values[kSsaPosX] = qvtools::ssaWriterConstant(0, 1);
    d.parts[2].values[kSsaPosX].rate = 5000;
    return qvtools::writeSsa(d);
  };
  const auto childX = [](const SsaPlayer& p) {
    return *(static_cast<const int32_t*>(p.EvaluatedFrame()->parts[2].tracks[kSsaPosX].keys) + 1);
  };
  SsaPlayer p;
  ready(p, family(10000, 2));
  p.Update(30.0f);
  ASSERT_NE(p.EvaluatedFrame(), nullptr);
  EXPECT_EQ(childX(p), 10000);
  struct Load {
    int32_t x;
    int parts;
  };
  for (const Load& load : {Load{50000, 2}, Load{10000, 2}, Load{50000, 4}}) {
    const std::vector<uint8_t> bytes = family(load.x, load.parts);
    ASSERT_EQ(p.ReleaseBank(0), kSsaDone);
    ASSERT_EQ(p.LoadBank(0, bytes.data(), static_cast<uint32_t>(bytes.size())), kSsaDone);
    p.Update(30.0f);
    ASSERT_NE(p.EvaluatedFrame(), nullptr);
    EXPECT_EQ(p.EvaluatedFrame()->partCount, static_cast<uint32_t>(load.parts + 1));
    EXPECT_EQ(childX(p), load.x + 5000 * p.EvaluatedFrame()->frameNumber) << "loaded at " << load.x;
  }
}

TEST(SsaPlayer, AfterImagesKeepFadingCopiesOfEarlierDraws) {
  SsaRuntime runtime;
  SsaPlayer p;
  ready(p, animation(10, 30));
  EXPECT_EQ(p.CreateAfterImages(0), kSsaBadArgument);
  ASSERT_EQ(p.CreateAfterImages(2), kSsaDone);
  EXPECT_EQ(p.CreateAfterImages(2), kSsaMissing);
  EXPECT_EQ(p.SetAfterImageTimeScale(-1.0f), kSsaBadArgument);
  p.EnableAfterImages(true);
  p.SetAfterImageLife(0.1f);
  // Mode 1: one image is taken after each switch to it; the player then holds no draw object.
  p.SetAfterImageMode(1);
  p.Update(60.0f);
  p.Draw(0, 0, 0);
  EXPECT_EQ(p.DrawObject(), nullptr);
  p.Update(60.0f);
  p.Draw(0, 0, 0);
  EXPECT_EQ(p.DrawObject(), nullptr) << "not taken: released by the draw";
  // The stored image ages out after its lifetime (0.1 s: 7 updates at 60 fps).
  for (int i = 0; i < 7; ++i) p.Update(60.0f);
  p.ReleaseFrame();
  EXPECT_EQ(p.ReleaseAfterImages(), kSsaDone);
  p.Release();
  EXPECT_EQ(SsaRuntime::liveBlocks(), 0);
}

// What each after-image stores: fixed or taken colours and alphas, scale factors, the rotation it
// follows, and when a draw may store one (not while paused or before the countdown runs out).
TEST(SsaPlayer, AfterImageSettingsShapeEachStoredImage) {
  SsaRuntime runtime;
  SsaPlayer p;
  ready(p, animation(10, 30));
  ASSERT_EQ(p.CreateAfterImages(3), kSsaDone);
  EXPECT_EQ(p.AfterImage(3), nullptr);
  p.EnableAfterImages(true);
  p.SetAfterImageLife(1.0f);
  p.SetColor(0.5f, 0.25f, 1.0f);
  p.SetAlpha(0.8f);
  p.SetScale(2.0f, 3.0f);
  p.SetAfterImageStartColor(1.0f, 0.0f, 0.0f);
  p.SetAfterImageEndAlpha(0.1f);
  p.SetAfterImageStartScale(0.5f, 0.5f);
  p.SetAfterImageEndScale(2.0f, 2.0f);
  p.Update(60.0f);
  p.Draw(0, 0, 0);
  const SsaAfterImage* first = p.AfterImage(0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->object, nullptr);
  const SsaDrawObject* image = first->object;
  EXPECT_EQ(first->age, 0.0f);
  EXPECT_EQ(first->lifetime, 1.0f);
  const float startColor[4] = {1.0f, 0.0f, 0.0f, 0.8f}, endColor[4] = {0.5f, 0.25f, 1.0f, 0.1f};
  for (int c = 0; c < 4; ++c) {
    EXPECT_FLOAT_EQ(first->startColor[c], startColor[c]) << "start: fixed colour, the drawn alpha " << c;
    EXPECT_FLOAT_EQ(first->endColor[c], endColor[c]) << "end: the player's colour, a fixed alpha " << c;
  }
  EXPECT_FLOAT_EQ(first->startScale[0], 1.0f);
  EXPECT_FLOAT_EQ(first->startScale[1], 1.5f);
  EXPECT_FLOAT_EQ(first->endScale[0], 4.0f);
  EXPECT_FLOAT_EQ(first->endScale[1], 6.0f);

  // The next update fades it a sixtieth of the way; the draw after it stores nothing (a third of a
  // second between images) and turns the stored image with the player.
  p.SetRotation(0.0f, 0.0f, 1.0f);
  p.Update(60.0f);
  EXPECT_NEAR(image->r, 1.0f - 0.5f / 60.0f, 1e-6f);
  EXPECT_NEAR(image->a, 0.8f - 0.7f / 60.0f, 1e-6f);
  EXPECT_NEAR(image->scaleX, 1.0f + 3.0f / 60.0f, 1e-6f);
  p.Draw(0, 0, 0);
  EXPECT_EQ(p.AfterImage(1)->object, nullptr);
  EXPECT_EQ(p.AfterImage(0)->object, image);
  EXPECT_EQ(image->rotationZ, 1.0f);
  p.SetAfterImageFollowRotation(false);
  p.SetRotation(0.0f, 0.0f, 2.0f);
  p.Update(60.0f);
  p.Draw(0, 0, 0);
  EXPECT_EQ(image->rotationZ, 1.0f) << "no longer following";

  // Paused, a draw past the countdown stores nothing; resumed, it does, with the modes now set.
  for (int i = 0; i < 20; ++i) p.Update(60.0f);
  p.PauseAfterImages();
  p.Draw(0, 0, 0);
  EXPECT_EQ(p.AfterImage(1)->object, nullptr);
  p.ResumeAfterImages();
  p.SetAfterImageColorMode(false, true);
  p.SetAfterImageAlphaMode(true, false);
  p.Update(60.0f);
  p.Draw(0, 0, 0);
  ASSERT_NE(p.AfterImage(0)->object, nullptr);
  EXPECT_EQ(p.AfterImage(1)->object, image) << "the older image moved one place on";
  const float takenStart[4] = {0.5f, 0.25f, 1.0f, 1.0f}, fixedEnd[4] = {1.0f, 1.0f, 1.0f, 0.8f};
  for (int c = 0; c < 4; ++c) {
    EXPECT_FLOAT_EQ(p.AfterImage(0)->startColor[c], takenStart[c]) << c;
    EXPECT_FLOAT_EQ(p.AfterImage(0)->endColor[c], fixedEnd[c]) << c;
  }

  // The oldest image ends after its lifetime; clearing empties the ring.
  for (int i = 0; i < 40; ++i) p.Update(60.0f);
  EXPECT_EQ(p.AfterImage(1)->object, nullptr);
  EXPECT_NE(p.AfterImage(0)->object, nullptr);
  EXPECT_EQ(p.ClearAfterImages(), kSsaDone);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(p.AfterImage(i)->object, nullptr);
  p.Release();
  EXPECT_EQ(p.AfterImage(0), nullptr);
  EXPECT_EQ(SsaRuntime::liveBlocks(), 0);
}

TEST(SsaPlayer, PartSpreadSetsTheQuadsDepthAndCopiesConstructDeep) {
  SsaRuntime runtime;
  SsaWriterDocument d = ssatest::flatDocument(1, 10);
  d.parts[1].values[kSsaPrio] = qvtools::ssaWriterConstant(64000);  // priority 64
  const std::vector<uint8_t> bytes = qvtools::writeSsa(d);
  SsaPlayer p;
  ready(p, bytes);
  SsaTexture texture{nullptr, 32, 32};
  p.SetTexture(0, texture.handle, texture.width, texture.height);
  p.Update(60.0f);
  ASSERT_NE(p.DrawObject(), nullptr);
  ASSERT_NE(p.DrawObject()->first, nullptr);
  EXPECT_EQ(p.DrawObject()->first->position[0][2], 0.0f) << "no spread: every part at depth 0";
  EXPECT_EQ(p.SetPartSpread(-4.0f), kSsaDone);
  p.Update(60.0f);
  // Half the absolute value: 64000 x 0.0078125 x 2.
  EXPECT_FLOAT_EQ(p.DrawObject()->first->position[3][2], 1000.0f);

  SsaPlayer copy(&p);
  ASSERT_EQ(copy.IsBankEmpty(0), kSsaDone);
  EXPECT_NE(copy.Bank(0), p.Bank(0));
  EXPECT_EQ(copy.Bank(0)->frameCount, 10u);
  p.Release();
  EXPECT_EQ(copy.IsBankEmpty(0), kSsaDone) << "the copy owns its banks";
}

}  // namespace
