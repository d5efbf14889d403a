/*
 * Plays animations held in numbered banks: Update evaluates the current frame into a draw object
 * and then advances the time, and Draw places and draws that object. The evaluated frame is kept
 * between updates and worked out again when the whole frame number or the bank changes. Banks,
 * texture entries and failure flags share one block made by Setup, while the ring of after-images
 * is allocated apart. With after-images on, Draw gives its object away, either to the ring or to
 * be released, so an Update has to come before the next Draw.
 */
#include "anim2d/ssa/SsaPlayer.h"

#include <cmath>
#include <cstring>

#include "anim2d/ssa/SsaData.h"
#include "anim2d/ssa/SsaDraw.h"
#include "anim2d/ssa/SsaEval.h"
#include "anim2d/ssa/SsaSystem.h"

namespace {

// Bit of afterFlags_. The constants after it are bits of afterOptions_, where 0x1 means something
// else, so the two fields must not be mixed.
constexpr uint32_t kAfterEnabled = 0x1;
constexpr uint32_t kFixedStartColor = 0x1;
constexpr uint32_t kFixedStartAlpha = 0x2;
constexpr uint32_t kFixedEndColor = 0x4;
constexpr uint32_t kFixedEndAlpha = 0x8;
constexpr uint32_t kAfterPaused = 0x10;
constexpr uint32_t kFollowRotation = 0x20;

// The integer part of a frame, saturated so that any float converts.
int64_t wholeFrame(float frame) {
  if (!(frame == frame)) return 0;
  if (frame >= 9.0e18f) return INT64_MAX;
  if (frame <= -9.0e18f) return INT64_MIN;
  return static_cast<int64_t>(frame);
}

void setBit(uint32_t& bits, uint32_t bit, bool on) { bits = on ? bits | bit : bits & ~bit; }

}  // namespace

SsaPlayer::SsaPlayer() { Reset(); }

// Reset has to come first: CopyFrom begins with Release, which reads the pointers. If the copy is
// refused or memory is short, the player is left without banks.
SsaPlayer::SsaPlayer(const SsaPlayer* other) {
  Reset();
  CopyFrom(other);
}

SsaPlayer::~SsaPlayer() { Release(); }

// Assigns the starting values and frees nothing, so it suits a player that owns nothing yet. By
// default an after-image fades to alpha 0 and follows the player's rotation; the loop range is
// honoured, but looping over the whole animation is off.
void SsaPlayer::Reset() {
  bankCount_ = 0;
  textureCount_ = 0;
  banks_ = nullptr;
  textures_ = nullptr;
  failed_ = nullptr;
  block_ = nullptr;
  currentBank_ = 0;
  speed_ = 0.0f;
  frame_ = 0.0f;
  r_ = g_ = b_ = a_ = 1.0f;
  scaleX_ = scaleY_ = 1.0f;
  rotationX_ = rotationY_ = rotationZ_ = 0.0f;
  loop_ = 0;
  loopRange_ = 1;
  drawFlags_ = 0;
  partSpread_ = 0.0f;
  evaluated_ = nullptr;
  evaluatedBank_ = 0;
  evaluatedSource_ = nullptr;
  evaluatedBase_ = nullptr;
  drawObject_ = nullptr;
  afterFlags_ = 0;
  ringSize_ = 0;
  afterMode_ = 0;
  afterOptions_ = kFixedEndAlpha | kFollowRotation;
  startColor_[0] = startColor_[1] = startColor_[2] = 1.0f;
  startAlpha_ = 1.0f;
  endColor_[0] = endColor_[1] = endColor_[2] = 1.0f;
  endAlpha_ = 0.0f;
  startScale_[0] = startScale_[1] = 1.0f;
  endScale_[0] = endScale_[1] = 1.0f;
  lifetime_ = 1.0f;
  countdown_ = 0.0f;
  timeScale_ = 1.0f;
  ring_ = nullptr;
}

// Before Setup and after Release the bank count is 0, so this gives null there as well as for an
// empty bank.
SsaAnimData* SsaPlayer::Current() const {
  return currentBank_ < bankCount_ && banks_ != nullptr ? banks_[currentBank_] : nullptr;
}

// The entry returned may be an unused slot, whose object is null. Index 0 is the newest image.
const SsaAfterImage* SsaPlayer::AfterImage(uint32_t i) const {
  return ring_ != nullptr && i < static_cast<uint32_t>(ringSize_) ? &ring_[i] : nullptr;
}

const SsaAnimData* SsaPlayer::Bank(uint32_t bank) const {
  return bank < bankCount_ && banks_ != nullptr ? banks_[bank] : nullptr;
}

// Banks and textures ---------------------------------------------------------------------------------------

int32_t SsaPlayer::Setup(uint32_t bankCount, uint32_t textureCount) {
  if (bankCount == 0) return kSsaBadArgument;
  // A second set-up must not lose the first one's block and banks.
  if (block_ != nullptr) Release();
  // One block holds the texture entries, then the bank pointers, then one failure byte per bank.
  // With 2 textures and 3 banks, the pointers start after 2 entries and the bytes after 3
  // pointers; the bytes come last because they need no alignment.
  const size_t textureBytes = sizeof(SsaTexture) * static_cast<size_t>(textureCount);
  const size_t bankBytes = sizeof(SsaAnimData*) * static_cast<size_t>(bankCount);
  const size_t bytes = textureBytes + bankBytes + bankCount;
  void* block = ssaAllocMem(bytes);
  if (block == nullptr) return kSsaNoMemory;
  // Zeroed memory means empty banks, texture entries without a handle and no failure marks.
  std::memset(block, 0, bytes);
  block_ = block;
  textures_ = textureCount > 0 ? static_cast<SsaTexture*>(block) : nullptr;
  banks_ = reinterpret_cast<SsaAnimData**>(static_cast<uint8_t*>(block) + textureBytes);
  failed_ = static_cast<uint8_t*>(block) + textureBytes + bankBytes;
  bankCount_ = bankCount;
  textureCount_ = textureCount;
  currentBank_ = 0;
  speed_ = 1.0f;
  frame_ = 0.0f;
  evaluated_ = nullptr;
  return kSsaDone;
}

int32_t SsaPlayer::Release() {
  // Must precede the test of block_, because the ring can exist without a Setup. Speed, colours,
  // loop switches and after-image settings outlive a Release; Setup sets only speed, frame and
  // current bank again.
  ReleaseAfterImages();
  if (block_ == nullptr) return kSsaDone;
  for (uint32_t i = 0; i < bankCount_; ++i) {
    ssaDataRelease(banks_[i]);
    banks_[i] = nullptr;
  }
  ReleaseEvaluated();
  ssaDrawRelease(drawObject_);
  drawObject_ = nullptr;
  ssaFreeMem(block_);
  block_ = nullptr;
  banks_ = nullptr;
  textures_ = nullptr;
  failed_ = nullptr;
  bankCount_ = 0;
  textureCount_ = 0;
  return kSsaDone;
}

int32_t SsaPlayer::CopyFrom(const SsaPlayer* other) {
  // Copying from itself is refused because the Release below would destroy the source. Bank data
  // is cloned and texture handles are shared; playback position, colours, loop switches and
  // after-images are not taken over.
  if (other == nullptr || other == this) return kSsaBadArgument;
  Release();
  const int32_t result = Setup(other->bankCount_, other->textureCount_);
  if (result != kSsaDone) return result;
  for (uint32_t i = 0; i < bankCount_; ++i) banks_[i] = ssaDataClone(other->banks_[i]);
  for (uint32_t i = 0; i < textureCount_; ++i) textures_[i] = other->textures_[i];
  return kSsaDone;
}

// Takes an empty bank only, so replacing data needs a ReleaseBank first.
int32_t SsaPlayer::LoadBank(uint32_t bank, const void* data, uint32_t size) {
  if (bank >= bankCount_ || banks_[bank] != nullptr || data == nullptr || size == 0) return kSsaBadArgument;
  int32_t status = 0;
  banks_[bank] = ssaDataCreate(data, size, &status);
  return banks_[bank] != nullptr ? kSsaDone : kSsaNoMemory;
}

int32_t SsaPlayer::CloneBank(uint32_t bank, const SsaPlayer* other, uint32_t otherBank) {
  if (bank >= bankCount_ || banks_[bank] != nullptr || other == nullptr) return kSsaBadArgument;
  // An out-of-range source bank is not an error: the target bank just stays empty.
  banks_[bank] = otherBank < other->bankCount_ ? ssaDataClone(other->banks_[otherBank]) : nullptr;
  return kSsaDone;
}

int32_t SsaPlayer::ReleaseBank(uint32_t bank) {
  if (bank >= bankCount_) return kSsaBadArgument;
  // New data may come at the same address; the frame evaluated from it stays, but is not reused.
  if (banks_[bank] != nullptr && banks_[bank] == evaluatedSource_) ForgetEvaluatedSource();
  ssaDataRelease(banks_[bank]);
  banks_[bank] = nullptr;
  return kSsaDone;
}

int32_t SsaPlayer::IsBankEmpty(uint32_t bank) const {
  return bank >= bankCount_ || banks_[bank] == nullptr ? kSsaMissing : kSsaDone;
}

// The mark lives in the block of Setup and goes back to 0 only with a new block.
bool SsaPlayer::IsBankFailed(uint32_t bank) const { return bank < bankCount_ && failed_[bank] != 0; }

void SsaPlayer::MarkBankFailed(uint32_t bank) {
  if (bank < bankCount_) failed_[bank] = 1;
}

// The handle stays the caller's: neither ClearTexture nor Release frees it. A change reaches the
// picture with the next Update, which passes the table to ssaDrawBuild.
int32_t SsaPlayer::SetTexture(uint32_t index, GpuTexture* texture, int32_t width, int32_t height) {
  if (index >= textureCount_) return kSsaBadArgument;
  textures_[index] = SsaTexture{texture, width, height};
  return kSsaDone;
}

int32_t SsaPlayer::ClearTexture(uint32_t index) {
  if (index >= textureCount_) return kSsaBadArgument;
  textures_[index].handle = nullptr;
  return kSsaDone;
}

int32_t SsaPlayer::CopyTexture(uint32_t index, const SsaPlayer* other, uint32_t otherIndex) {
  if (other == nullptr || index >= textureCount_ || otherIndex >= other->textureCount_) return kSsaBadArgument;
  textures_[index] = other->textures_[otherIndex];
  return kSsaDone;
}

// Playback ------------------------------------------------------------------------------------------------------

int32_t SsaPlayer::SetAnimation(uint32_t bank, bool keepPosition) {
  if (IsBankEmpty(bank) != kSsaDone) return kSsaBadArgument;
  if (bank == currentBank_) return kSsaDone;
  if (!keepPosition) {
    currentBank_ = bank;
    frame_ = 0.0f;
    return kSsaDone;
  }
  // The ratio is read before the switch, while the old bank still supplies the frame count. Frame
  // 15 of 60 gives 0.25, which becomes frame 10 in a bank of 40.
  float ratio = 0.0f;
  if (GetFrameRatio(&ratio) != kSsaDone) return kSsaDone;
  currentBank_ = bank;
  frame_ = ratio * static_cast<float>(banks_[bank]->frameCount);
  return kSsaDone;
}

int32_t SsaPlayer::GetAnimation(uint32_t* bank) const {
  if (bank == nullptr) return kSsaBadArgument;
  *bank = currentBank_;
  return kSsaDone;
}

int32_t SsaPlayer::GetFrameCount(uint32_t bank, float* count) const {
  if (count == nullptr || IsBankEmpty(bank) != kSsaDone) return kSsaBadArgument;
  *count = static_cast<float>(banks_[bank]->frameCount);
  return kSsaDone;
}

int32_t SsaPlayer::SetFrame(float frame) {
  const SsaAnimData* d = Current();
  if (d == nullptr) return kSsaBadArgument;
  // The whole frame compared unsigned: negative frames are refused.
  const int64_t whole = wholeFrame(frame);
  // A refused frame leaves the position alone and still returns kSsaDone. Only the whole part is
  // compared, so 10.9 is accepted for a frame count of 10; the test against itself rejects NaN.
  if (frame == frame && whole >= 0 && whole <= static_cast<int64_t>(d->frameCount)) frame_ = frame;
  return kSsaDone;
}

// Answers 1 for success and 0 for a null pointer, not one of the kSsa codes.
int32_t SsaPlayer::GetFrame(float* frame) const {
  if (frame == nullptr) return 0;
  *frame = frame_;
  return 1;
}

int32_t SsaPlayer::SetFrameRatio(float ratio) {
  const SsaAnimData* d = Current();
  if (d == nullptr) return kSsaBadArgument;
  frame_ = ratio * static_cast<float>(d->frameCount);
  return kSsaDone;
}

int32_t SsaPlayer::GetFrameRatio(float* ratio) const {
  const SsaAnimData* d = Current();
  if (d == nullptr || ratio == nullptr) return kSsaBadArgument;
  // An animation whose only frame is 0 is always at its start.
  *ratio = d->frameCount != 0 ? frame_ / static_cast<float>(d->frameCount) : 0.0f;
  return kSsaDone;
}

int32_t SsaPlayer::SetSpeed(float speed) {
  speed_ = speed;
  return kSsaDone;
}

int32_t SsaPlayer::GetSpeed(float* speed) const {
  if (speed == nullptr) return kSsaBadArgument;
  *speed = speed_;
  return kSsaDone;
}

int32_t SsaPlayer::SetLoop() {
  loop_ = 1;
  return kSsaDone;
}

int32_t SsaPlayer::ClearLoop() {
  loop_ = 0;
  return kSsaDone;
}

int32_t SsaPlayer::SetLoopRange() {
  loopRange_ = 1;
  return kSsaDone;
}

int32_t SsaPlayer::ClearLoopRange() {
  loopRange_ = 0;
  return kSsaDone;
}

// Equal values switch the range off for this bank, as Update ignores a range whose ends match.
int32_t SsaPlayer::SetBankLoop(uint32_t bank, int32_t end, int32_t start) {
  if (IsBankEmpty(bank) != kSsaDone) return kSsaBadArgument;
  banks_[bank]->loopEnd = end;
  banks_[bank]->loopStart = start;
  return kSsaDone;
}

int32_t SsaPlayer::GetBankLoop(uint32_t bank, int32_t* a, int32_t* b, int32_t* c) const {
  if (a == nullptr || b == nullptr || c == nullptr || IsBankEmpty(bank) != kSsaDone) return kSsaBadArgument;
  const SsaAnimData* d = banks_[bank];
  // Start minus end, so a range from 5 to 20 gives -15. It is computed in 64 bits and limited,
  // since the difference of two 32-bit values may not fit in 32.
  const int64_t span = static_cast<int64_t>(d->loopStart) - d->loopEnd;
  *a = static_cast<int32_t>(span < INT32_MIN ? INT32_MIN : span > INT32_MAX ? INT32_MAX : span);
  *b = d->loopEnd;
  *c = d->loopStart;
  return kSsaDone;
}

// Evaluates the frame reached so far and only then advances, so the first Update after SetFrame
// shows exactly the frame that was set.
int32_t SsaPlayer::Update(float gameFps) {
  const SsaAnimData* d = Current();
  if (d == nullptr) return kSsaBadArgument;
  const int64_t whole = wholeFrame(frame_);
  bool haveFrame = evaluated_ != nullptr;
  // Moving from 3.2 to 3.7 keeps whole frame 3 and reuses the evaluated frame.
  if (evaluated_ == nullptr || evaluated_->frameNumber != whole || evaluatedBank_ != currentBank_) {
    if (evaluatedSource_ != d) ForgetEvaluatedSource();
    // The old frame's memory is reused only for the same source, because its tracks were laid out
    // for that animation. After a change of source a new frame is allocated, and the old one is
    // released once the new one exists, so a failure leaves it in place.
    SsaAnimData* into = evaluatedSource_ == d ? evaluated_ : nullptr;
    SsaAnimData* fresh = whole >= 0 && whole <= INT32_MAX
                             ? ssaDataEvalFrameInto(d, static_cast<int32_t>(whole), into, &evaluatedBase_)
                             : nullptr;
    haveFrame = fresh != nullptr;
    if (fresh != nullptr) {
      if (evaluated_ != fresh) ssaDataRelease(evaluated_);
      evaluated_ = fresh;
      evaluatedBank_ = currentBank_;
      evaluatedSource_ = d;
    }
  }
  // The object is built again even for an unchanged frame, since Draw may have given the last one
  // to the ring and the spread or textures may have changed. Without a frame, the previous object
  // is left as it was.
  if (haveFrame) {
    SsaDrawObject* object = ssaDrawBuild(evaluated_, partSpread_, textures_, textureCount_);
    if (drawObject_ != object) ssaDrawRelease(drawObject_);
    drawObject_ = object;
  }
  // Done before the step because of the early return below; otherwise images would age only on
  // updates that reach a new whole frame.
  UpdateAfterImages(gameFps);

  // An animation of 30 fps in a game running at 60 advances 0.5 frames per update at speed 1. A
  // game rate of 0 stands still instead of dividing by zero.
  const float step = gameFps != 0.0f ? static_cast<float>(d->fps) / gameFps * speed_ : 0.0f;
  const float old = frame_;
  float f = old + step;
  frame_ = f;
  // Loops and limits are checked only when the whole frame changes, so the last frame gets its
  // full time. With 10 frames and a step of 0.5, 10.0 goes to 10.5 untouched; the next step to
  // 11.0 then wraps to 1.0 or is held at 10.
  if (wholeFrame(old) == wholeFrame(f)) return kSsaDone;
  // This range works even when loop_ is 0, which governs the whole animation only. With start 5
  // and end 20, playing forward to 21 gives 6, and playing backward to 4 gives 19.
  if (d->loopEnd != d->loopStart && loopRange_ != 0) {
    const float end = static_cast<float>(d->loopEnd), start = static_cast<float>(d->loopStart);
    if (step > 0.0f && f > end) {
      f -= end - start;
    } else if (!(step > 0.0f) && f < start) {
      f += end - start;
    }
  }
  const float n = static_cast<float>(d->frameCount);
  if (f > n) f = loop_ != 0 ? f - n : n;
  // Playing backward with 10 frames, -1 becomes 9 when looping and stops at 0 otherwise.
  if (f < 0.0f) f = loop_ != 0 ? n + f : 0.0f;
  frame_ = f;
  return kSsaDone;
}

// Without looping, forward playback is held at the frame count, so this keeps answering 1.
// Backward playback stopping at 0 does not count as an end, nor does an empty bank.
int32_t SsaPlayer::IsEnd(uint8_t* end) const {
  if (end == nullptr) return kSsaBadArgument;
  const SsaAnimData* d = Current();
  *end = d != nullptr && frame_ >= static_cast<float>(d->frameCount) ? 1 : 0;
  return kSsaDone;
}

// The base frame was composed from this source, so the two are dropped together. The evaluated
// frame itself survives, but with no source recorded its memory is not passed to the next
// evaluation.
void SsaPlayer::ForgetEvaluatedSource() {
  evaluatedSource_ = nullptr;
  ssaDataRelease(evaluatedBase_);
  evaluatedBase_ = nullptr;
}

void SsaPlayer::ReleaseEvaluated() {
  ForgetEvaluatedSource();
  ssaDataRelease(evaluated_);
  evaluated_ = nullptr;
}

// Frees the evaluated frame and draw object but keeps the banks. Draw then shows nothing until an
// Update has built them again.
int32_t SsaPlayer::ReleaseFrame() {
  ReleaseEvaluated();
  ssaDrawRelease(drawObject_);
  drawObject_ = nullptr;
  return kSsaDone;
}

int32_t SsaPlayer::ScanUserData(uint32_t bank, const char* partName, UserKeyFn callback, void* user) const {
  if (callback == nullptr || IsBankEmpty(bank) != kSsaDone) return kSsaBadArgument;
  const SsaPart* part = ssaDataFindPart(banks_[bank], partName);
  if (part == nullptr) return kSsaMissing;
  ssaPartForEachUserKey(part, callback, user);
  return kSsaDone;
}

// Drawing -------------------------------------------------------------------------------------------------------

int32_t SsaPlayer::SetRotation(float x, float y, float z) {
  rotationX_ = x;
  rotationY_ = y;
  rotationZ_ = z;
  return kSsaDone;
}

int32_t SsaPlayer::SetScale(float x, float y) {
  scaleX_ = x;
  scaleY_ = y;
  return kSsaDone;
}

int32_t SsaPlayer::SetColor(float r, float g, float b) {
  r_ = r;
  g_ = g;
  b_ = b;
  return kSsaDone;
}

int32_t SsaPlayer::SetAlpha(float a) {
  a_ = a;
  return kSsaDone;
}

// Bit 0 reaches ssaDraw only on the path without after-images; the other path passes its own flag.
int32_t SsaPlayer::SetDrawFlag() {
  drawFlags_ |= 1u;
  return kSsaDone;
}

int32_t SsaPlayer::ClearDrawFlag() {
  drawFlags_ &= ~1u;
  return kSsaDone;
}

// Stored as half the size without its sign: 10 and -10 both give 5. It is applied when Update next
// builds the draw object.
int32_t SsaPlayer::SetPartSpread(float spread) {
  partSpread_ = std::fabs(spread) * 0.5f;
  return kSsaDone;
}

int32_t SsaPlayer::Draw(float x, float y, float z) {
  // Written as a negated test so that a NaN alpha is skipped along with zero and negative ones.
  if (drawObject_ == nullptr || !(a_ > 0.0f)) return kSsaDone;
  ssaDrawSetTransform(drawObject_, x, y, z, rotationX_, rotationY_, rotationZ_, scaleX_, scaleY_);
  ssaDrawSetColor(drawObject_, r_, g_, b_, a_);
  if (ring_ == nullptr || (afterFlags_ & kAfterEnabled) == 0) {
    ssaDraw(drawObject_, drawFlags_);
    return kSsaDone;
  }
  ssaDrawBegin();
  for (int pass = 0; pass < 2; ++pass) {
    // From the highest slot down, which is oldest to newest, so the newer images and finally the
    // current object are drawn later.
    for (int32_t i = ringSize_ - 1; i >= 0; --i) {
      SsaDrawObject* image = ring_[i].object;
      if (image == nullptr) continue;
      if ((afterOptions_ & kFollowRotation) != 0) ssaDrawSetRotation(image, rotationX_, rotationY_, rotationZ_);
      ssaDraw(image, kSsaDrawCallerBegins);
    }
    ssaDraw(drawObject_, kSsaDrawCallerBegins);
  }
  ssaDrawEnd();
  // The object now belongs to the ring, or is released if the ring did not take it. Clearing the
  // pointer in both cases prevents a second release, and a second Draw before the next Update
  // draws nothing.
  if (!PushAfterImage(drawObject_)) ssaDrawRelease(drawObject_);
  drawObject_ = nullptr;
  return kSsaDone;
}

// After-images ----------------------------------------------------------------------------------------------------

void SsaPlayer::UpdateAfterImages(float gameFps) {
  if (ring_ == nullptr) return;
  // Seconds for this update, scaled. A time scale or game rate of 0 stops both the ageing and the
  // countdown.
  const float dt = gameFps != 0.0f ? timeScale_ / gameFps : 0.0f;
  for (int32_t i = ringSize_ - 1; i >= 0; --i) {
    SsaAfterImage& e = ring_[i];
    if (e.object == nullptr) continue;
    e.age += dt;
    // A lifetime of 0 counts as expired at once and avoids the division. At age 0.25 of 1 second,
    // an alpha going from 1 to 0 is 0.75.
    const float t = e.lifetime > 0.0f ? e.age / e.lifetime : 1.0f;
    if (t < 1.0f) {
      const auto mix = [t](float a, float b) { return a + (b - a) * t; };
      ssaDrawSetColor(e.object, mix(e.startColor[0], e.endColor[0]), mix(e.startColor[1], e.endColor[1]),
                      mix(e.startColor[2], e.endColor[2]), mix(e.startColor[3], e.endColor[3]));
      ssaDrawSetScale(e.object, mix(e.startScale[0], e.endScale[0]), mix(e.startScale[1], e.endScale[1]));
    } else {
      ssaDrawRelease(e.object);
      e.object = nullptr;
    }
  }
  // Only mode 0 counts down to further images. In another mode the value set by a push stays, so
  // no more follow by themselves.
  if (afterMode_ == 0) countdown_ -= dt;
}

// True means the ring has taken ownership of the object; on false it stays with the caller, who
// must release it. The countdown must be below 0, not merely at it.
bool SsaPlayer::PushAfterImage(SsaDrawObject* object) {
  if (ring_ == nullptr || object == nullptr || countdown_ >= 0.0f || (afterOptions_ & kAfterPaused) != 0) return false;
  // Spreads the slots over one lifetime: 1 second and 5 slots give 0.2 seconds between images, so
  // an image pushed out of the last slot has about reached its end.
  countdown_ = lifetime_ / static_cast<float>(ringSize_);
  // Released before the shift, which overwrites this slot and would lose its object.
  ssaDrawRelease(ring_[ringSize_ - 1].object);
  for (int32_t i = ringSize_ - 1; i > 0; --i) ring_[i] = ring_[i - 1];
  SsaAfterImage& e = ring_[0];
  e.age = 0.0f;
  e.lifetime = lifetime_;
  const bool fixedStartColor = (afterOptions_ & kFixedStartColor) != 0;
  const bool fixedEndColor = (afterOptions_ & kFixedEndColor) != 0;
  // Colours and scales are copied into the entry, so later setter calls affect new images only. A
  // part that is not fixed starts from the object's colour and ends at the player's current one.
  e.startColor[0] = fixedStartColor ? startColor_[0] : object->r;
  e.startColor[1] = fixedStartColor ? startColor_[1] : object->g;
  e.startColor[2] = fixedStartColor ? startColor_[2] : object->b;
  e.startColor[3] = (afterOptions_ & kFixedStartAlpha) != 0 ? startAlpha_ : object->a;
  e.endColor[0] = fixedEndColor ? endColor_[0] : r_;
  e.endColor[1] = fixedEndColor ? endColor_[1] : g_;
  e.endColor[2] = fixedEndColor ? endColor_[2] : b_;
  e.endColor[3] = (afterOptions_ & kFixedEndAlpha) != 0 ? endAlpha_ : a_;
  // Factors on top of the object's own scale: with an object scale of 2, factors of 1 and 1.5 run
  // from 2 to 3.
  e.startScale[0] = startScale_[0] * object->scaleX;
  e.startScale[1] = startScale_[1] * object->scaleY;
  e.endScale[0] = endScale_[0] * object->scaleX;
  e.endScale[1] = endScale_[1] * object->scaleY;
  e.object = object;
  return true;
}

int32_t SsaPlayer::CreateAfterImages(uint32_t count) {
  // The limit keeps the byte count within INT32_MAX and lets the count fit the signed ringSize_.
  if (count == 0 || count > INT32_MAX / sizeof(SsaAfterImage)) return kSsaBadArgument;
  if (ring_ != nullptr) return kSsaMissing;
  const size_t bytes = sizeof(SsaAfterImage) * count;
  ring_ = static_cast<SsaAfterImage*>(ssaAllocMem(bytes));
  if (ring_ == nullptr) return kSsaNoMemory;
  std::memset(static_cast<void*>(ring_), 0, bytes);
  ringSize_ = static_cast<int32_t>(count);
  timeScale_ = 1.0f;
  return kSsaDone;
}

int32_t SsaPlayer::ReleaseAfterImages() {
  if (ring_ == nullptr) return kSsaDone;
  ClearAfterImages();
  ssaFreeMem(ring_);
  ring_ = nullptr;
  ringSize_ = 0;
  return kSsaDone;
}

int32_t SsaPlayer::ClearAfterImages() {
  for (int32_t i = 0; ring_ != nullptr && i < ringSize_; ++i) {
    ssaDrawRelease(ring_[i].object);
    ring_[i].object = nullptr;
  }
  // In mode 0 the next update that advances time brings this below 0 and allows a new image. In
  // mode 1 it cancels a pending one.
  countdown_ = 0.0f;
  return kSsaDone;
}

// Switching off returns Draw to the plain path, yet images already in the ring go on ageing in
// Update.
int32_t SsaPlayer::EnableAfterImages(bool on) {
  setBit(afterFlags_, kAfterEnabled, on);
  return kSsaDone;
}

// Stops new images; those in the ring are still drawn and still fade.
int32_t SsaPlayer::PauseAfterImages() {
  afterOptions_ |= kAfterPaused;
  return kSsaDone;
}

int32_t SsaPlayer::ResumeAfterImages() {
  afterOptions_ &= ~kAfterPaused;
  return kSsaDone;
}

int32_t SsaPlayer::SetAfterImageLife(float seconds) {
  lifetime_ = seconds;
  return kSsaDone;
}

int32_t SsaPlayer::SetAfterImageMode(int32_t mode) {
  afterMode_ = mode;
  // Asks for one image from the next Draw that may push. The push sets the countdown to a value
  // that mode 1 never lowers, so another image needs another call.
  if (mode == 1) countdown_ = -1.0f;
  return kSsaDone;
}

int32_t SsaPlayer::SetAfterImageColorMode(bool fixedStart, bool fixedEnd) {
  setBit(afterOptions_, kFixedStartColor, fixedStart);
  setBit(afterOptions_, kFixedEndColor, fixedEnd);
  return kSsaDone;
}

int32_t SsaPlayer::SetAfterImageAlphaMode(bool fixedStart, bool fixedEnd) {
  setBit(afterOptions_, kFixedStartAlpha, fixedStart);
  setBit(afterOptions_, kFixedEndAlpha, fixedEnd);
  return kSsaDone;
}

// Also fixes the start colour; SetAfterImageColorMode can go back to the object's colour while
// these values stay stored.
int32_t SsaPlayer::SetAfterImageStartColor(float r, float g, float b) {
  startColor_[0] = r;
  startColor_[1] = g;
  startColor_[2] = b;
  afterOptions_ |= kFixedStartColor;
  return kSsaDone;
}

int32_t SsaPlayer::SetAfterImageStartAlpha(float a) {
  startAlpha_ = a;
  afterOptions_ |= kFixedStartAlpha;
  return kSsaDone;
}

int32_t SsaPlayer::SetAfterImageEndColor(float r, float g, float b) {
  endColor_[0] = r;
  endColor_[1] = g;
  endColor_[2] = b;
  afterOptions_ |= kFixedEndColor;
  return kSsaDone;
}

int32_t SsaPlayer::SetAfterImageEndAlpha(float a) {
  endAlpha_ = a;
  afterOptions_ |= kFixedEndAlpha;
  return kSsaDone;
}

int32_t SsaPlayer::SetAfterImageStartScale(float x, float y) {
  startScale_[0] = x;
  startScale_[1] = y;
  return kSsaDone;
}

int32_t SsaPlayer::SetAfterImageEndScale(float x, float y) {
  endScale_[0] = x;
  endScale_[1] = y;
  return kSsaDone;
}

int32_t SsaPlayer::SetAfterImageTimeScale(float t) {
  // A negative scale would make images grow younger and keep them from expiring; 0 is allowed and
  // freezes them.
  if (t < 0.0f) return kSsaBadArgument;
  timeScale_ = t;
  return kSsaDone;
}

int32_t SsaPlayer::SetAfterImageFollowRotation(bool on) {
  setBit(afterOptions_, kFollowRotation, on);
  return kSsaDone;
}
