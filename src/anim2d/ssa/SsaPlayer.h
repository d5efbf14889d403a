#pragma once
// SsaPlayer: how a screen shows "ssa" sprite animations (cursors, titles, backdrops, loading
// indicators, battle parts). A player owns a number of banks, each holding one parsed animation, and
// a texture table that the animation's parts index. It plays one bank at a time.
//
// Typical use, on the main thread:
//   SsaPlayer player;                       // or constructed in place inside a work record
//   player.Setup(1, 1);                     // banks, texture entries
//   ssaGameLoadBank(&player, volume, "/MENU/title.ssa", 0);   // SsaGame.h; or LoadBank with bytes
//   player.SetTexture(0, texture, width, height);
//   ... each frame, once !player.IsBankEmpty(0):
//   player.SetAnimation(0, false);          // once
//   player.Update(sysGetFrameRate());       // in the owner's update task
//   primFlush(); player.Draw(x, y, z);      // in the owner's draw phase (2D projection on the stacks)
//   ... player.Release() (also done by the destructor)
//
// Update evaluates the animation at the integer part of the current frame (only when that changes),
// rebuilds the draw object and then advances the frame by bank fps / game fps x speed; so a Draw in
// the same frame shows the frame reached before the step. Colour, alpha, scale and rotation set before
// Draw apply to that draw and stay for later ones.
//
// Results: 0 done, 1 bad argument (index out of range, empty bank, null pointer), 4 out of memory,
// 5 missing or already present. Everything needs the runtime context (ssaGameInit or ssaSystemInit).

#include <cstdint>

#include "anim2d/ssa/SsaResult.h"

struct GpuTexture;
struct SsaAnimData;
struct SsaDrawObject;
struct SsaUserKey;
struct SsaTexture;

// One stored after-image: a draw object of an earlier draw fading from its start to its end colour and
// scale over its lifetime (seconds).
struct SsaAfterImage {
  float age;
  float lifetime;
  float startColor[4];  // r, g, b, a
  float endColor[4];
  float startScale[2];
  float endScale[2];
  SsaDrawObject* object;  // null: the entry is empty
};

class SsaPlayer {
 public:
  SsaPlayer();
  // Constructs, then CopyFrom(other).
  explicit SsaPlayer(const SsaPlayer* other);
  ~SsaPlayer();
  SsaPlayer(const SsaPlayer&) = delete;
  SsaPlayer& operator=(const SsaPlayer&) = delete;

  // Banks and textures --------------------------------------------------------------------------------
  // 1 for no banks; a player set up already is released first. Current bank 0, speed 1, frame 0.
  int32_t Setup(uint32_t bankCount, uint32_t textureCount);
  // Releases after-images, banks, the evaluated frame, the draw object and the tables; always 0.
  int32_t Release();
  // Becomes a copy of the other's banks and textures (its own colour, scale, loop and draw settings
  // stay).
  int32_t CopyFrom(const SsaPlayer* other);
  // Parses the data (which stays the caller's) into an empty bank: 1 for a bad or filled bank or no
  // data, 4 when it does not parse.
  int32_t LoadBank(uint32_t bank, const void* data, uint32_t size);
  int32_t CloneBank(uint32_t bank, const SsaPlayer* other, uint32_t otherBank);
  int32_t ReleaseBank(uint32_t bank);
  // 5 when the bank is out of range or empty, else 0.
  int32_t IsBankEmpty(uint32_t bank) const;
  // True once a load through ssaGameLoadBank failed or its data did not parse: the bank will stay
  // empty, so an owner waiting for it can go on without it.
  bool IsBankFailed(uint32_t bank) const;
  void MarkBankFailed(uint32_t bank);
  int32_t SetTexture(uint32_t index, GpuTexture* texture, int32_t width, int32_t height);
  int32_t ClearTexture(uint32_t index);
  int32_t CopyTexture(uint32_t index, const SsaPlayer* other, uint32_t otherIndex);

  // Playback ---------------------------------------------------------------------------------------------
  // 0 without change for the current bank. Keep position: the new bank starts at the old one's ratio.
  int32_t SetAnimation(uint32_t bank, bool keepPosition);
  int32_t GetAnimation(uint32_t* bank) const;
  int32_t GetFrameCount(uint32_t bank, float* count) const;
  // Frames outside 0..frame count are ignored (still 0).
  int32_t SetFrame(float frame);
  // 1 when it wrote the frame.
  int32_t GetFrame(float* frame) const;
  int32_t SetFrameRatio(float ratio);
  // Current frame / frame count (0 for an animation of frame count 0).
  int32_t GetFrameRatio(float* ratio) const;
  int32_t SetSpeed(float speed);
  int32_t GetSpeed(float* speed) const;
  int32_t SetLoop();
  int32_t ClearLoop();
  int32_t SetLoopRange();
  int32_t ClearLoopRange();
  int32_t SetBankLoop(uint32_t bank, int32_t end, int32_t start);
  // a = start - end, b = end, c = start.
  int32_t GetBankLoop(uint32_t bank, int32_t* a, int32_t* b, int32_t* c) const;
  // One step at the game's frame rate; 1 without a current bank.
  int32_t Update(float gameFps);
  // Writes 1 once the frame has reached the frame count.
  int32_t IsEnd(uint8_t* end) const;
  int32_t ReleaseFrame();
  using UserKeyFn = bool (*)(const SsaUserKey* key, void* user);
  int32_t ScanUserData(uint32_t bank, const char* partName, UserKeyFn callback, void* user) const;

  // Drawing -----------------------------------------------------------------------------------------------
  int32_t SetRotation(float x, float y, float z);  // radians
  int32_t SetScale(float x, float y);
  int32_t SetColor(float r, float g, float b);
  int32_t SetAlpha(float a);
  int32_t SetDrawFlag();
  int32_t ClearDrawFlag();
  int32_t SetPartSpread(float spread);
  // Nothing without a draw object or with alpha 0 or below.
  int32_t Draw(float x, float y, float z);

  // After-images (a ring of fading copies of earlier draws) --------------------------------------------------
  int32_t CreateAfterImages(uint32_t count);
  int32_t ReleaseAfterImages();
  int32_t ClearAfterImages();
  int32_t EnableAfterImages(bool on);
  int32_t PauseAfterImages();
  int32_t ResumeAfterImages();
  int32_t SetAfterImageLife(float seconds);
  int32_t SetAfterImageMode(int32_t mode);
  int32_t SetAfterImageColorMode(bool fixedStart, bool fixedEnd);
  int32_t SetAfterImageAlphaMode(bool fixedStart, bool fixedEnd);
  int32_t SetAfterImageStartColor(float r, float g, float b);
  int32_t SetAfterImageStartAlpha(float a);
  int32_t SetAfterImageEndColor(float r, float g, float b);
  int32_t SetAfterImageEndAlpha(float a);
  int32_t SetAfterImageStartScale(float x, float y);
  int32_t SetAfterImageEndScale(float x, float y);
  int32_t SetAfterImageTimeScale(float t);
  int32_t SetAfterImageFollowRotation(bool on);

  // Read-only views for tools and tests.
  const SsaAnimData* Bank(uint32_t bank) const;
  // Entry i of the after-image ring (0 the newest); null without a ring or outside it.
  const SsaAfterImage* AfterImage(uint32_t i) const;
  const SsaDrawObject* DrawObject() const { return drawObject_; }
  uint32_t DrawFlags() const { return drawFlags_; }
  const SsaAnimData* EvaluatedFrame() const { return evaluated_; }

 private:
  void Reset();
  void ForgetEvaluatedSource();
  void ReleaseEvaluated();
  SsaAnimData* Current() const;
  void UpdateAfterImages(float gameFps);
  bool PushAfterImage(SsaDrawObject* object);

  uint32_t bankCount_;
  uint32_t textureCount_;
  SsaAnimData** banks_;
  SsaTexture* textures_;
  uint8_t* failed_;  // per bank, after the bank array
  void* block_;
  uint32_t currentBank_;
  float speed_;
  float frame_;
  float r_, g_, b_, a_;
  float scaleX_, scaleY_;
  float rotationX_, rotationY_, rotationZ_;
  int32_t loop_;
  int32_t loopRange_;
  uint32_t drawFlags_;
  float partSpread_;
  SsaAnimData* evaluated_;
  uint32_t evaluatedBank_;
  // The bank data evaluated_ was taken from while it lives (null once that bank is released), and its
  // composed frame 0: the next frame of the same bank is evaluated into evaluated_ in place.
  const SsaAnimData* evaluatedSource_;
  SsaAnimData* evaluatedBase_;
  SsaDrawObject* drawObject_;
  // After-images.
  uint32_t afterFlags_;
  int32_t ringSize_;
  int32_t afterMode_;
  uint32_t afterOptions_;
  float startColor_[3], startAlpha_;
  float endColor_[3], endAlpha_;
  float startScale_[2], endScale_[2];
  float lifetime_;
  float countdown_;
  float timeScale_;
  SsaAfterImage* ring_;
};
