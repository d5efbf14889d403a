/*
 * Plays animations on a model instance through an array of banks, each holding one bound image
 * with its own frame, rate and play mode. Two layers point into that array: the current bank and,
 * during a fade, the next bank that is to replace it. Creating the array comes first, then binding
 * an image to a bank, then starting the bank, which either cuts to it or begins a fade. The
 * per-frame step moves the fade on and then the frames of the two layered banks; other banks move
 * when they are advanced by hand. Stopping or unbinding a bank also settles any fade it takes part
 * in.
 */
#include "model/anim/Ism2Anim.h"

#include <initializer_list>

#include "base/Log.h"
#include "model/file/Ism2Access.h"
#include "model/runtime/Ism2RtMemory.h"
#include "model/runtime/Ism2Runtime.h"

namespace {

ISM2RUNTIMEANIMATIONS* animations(const ISM2RUNTIME* r) { return r != nullptr ? r->ptAnimations_ : nullptr; }

// Bank i of the array, in use or not; null out of range.
Ism2RtBank* slot(const ISM2RUNTIME* r, uint32_t bank) {
  ISM2RUNTIMEANIMATIONS* a = animations(r);
  if (a == nullptr || a->ptAnimationBankArray_ == nullptr || bank >= a->bankCount) return nullptr;
  return &a->ptAnimationBankArray_[bank];
}

// Most entry points go through this, so an empty bank looks the same to them as one out of range.
// Binding and unbinding use slot() because they must reach empty banks too.
Ism2RtBank* inUse(const ISM2RUNTIME* r, uint32_t bank) {
  Ism2RtBank* b = slot(r, bank);
  return b != nullptr && b->inUse != 0 ? b : nullptr;
}

// The rate is left as it was. The play mode set here has no case in stepBank, so a bank set
// running again without a new mode would move one step and stop.
void resetBank(Ism2RtBank* b) {
  b->frame = b->startFrame;
  b->state = kIsm2BankStopped;
  b->weight = 0.0f;
  b->speed = 1.0f;
  b->playMode = kIsm2PlayStepOnce;
  b->direction = 1.0f;
}

void clearNext(ISM2RUNTIMEANIMATIONS* a) {
  a->nextBank = nullptr;
  a->nextWeight = 0.0f;
}

// The next bank becomes current at full weight and no fade runs any more.
void promoteNext(ISM2RUNTIMEANIMATIONS* a) {
  // The fade state is left to the caller: stepFade reports the fade as finished, while a stopped
  // bank ends it without a report.
  a->currentBank = a->nextBank;
  a->currentWeight = 1.0f;
  if (a->currentBank != nullptr) a->currentBank->weight = 1.0f;
  clearNext(a);
}

// Moves one bank by speed * rate * direction and returns its new state. A paused bank keeps its
// frame and stored state, and the return value is the pause bit alone.
uint32_t stepBank(Ism2RtBank* b) {
  if ((b->state & kIsm2BankPaused) != 0) return kIsm2BankPaused;
  if (b->state == kIsm2BankStopped) return 0;
  b->frame += b->speed * b->rate * b->direction;
  uint32_t state = kIsm2BankStopped;
  switch (b->playMode) {
    case kIsm2PlayOnce:
      if (b->frame >= b->endFrame) {
        b->frame = b->endFrame;
        state = kIsm2BankEndReached;
      } else {
        state = kIsm2BankPlaying;
      }
      break;
    case kIsm2PlayLoop:
      if (b->frame >= b->endFrame) {
        // The overshoot is carried into the next round so that the loop keeps its timing: with
        // frames 10 to 40, a frame of 40.5 becomes 10.5.
        b->frame = b->frame - b->endFrame + b->startFrame;
        state = kIsm2BankLooped;
      } else {
        state = kIsm2BankPlaying;
      }
      break;
    case kIsm2PlayPingPong:
      state = kIsm2BankPlaying;
      if (b->frame >= b->endFrame) {
        b->direction = -1.0f;
        // The overshoot is mirrored back inside the range: with an end of 30, a frame of 30.5
        // becomes 29.5 and the bank runs backwards from there. The start mirrors in the same way,
        // so -0.5 with a start of 0 becomes 0.5.
        b->frame = b->endFrame - (b->frame - b->endFrame);
        state = kIsm2BankTurnedAtEnd;
      }
      if (b->startFrame >= b->frame) {
        b->direction = 1.0f;
        b->frame = b->startFrame + (b->startFrame - b->frame);
        state = kIsm2BankTurnedAtStart;
      }
      break;
    default:
      break;
  }
  // An end is reported for one step only.
  if ((state & kIsm2BankEndBit) != 0 && (b->state & kIsm2BankEndBit) != 0) state = kIsm2BankStopped;
  b->state = state;
  return state;
}

// Moves the fade on by one step. The test for completion is strictly above 1, so a fade over 4
// frames at speed 1 gives next weights of 0.25, 0.5, 0.75 and 1.0 while still running. The fifth
// step clamps to 1 and reports complete, the sixth swaps the banks and reports finished, and the
// seventh returns to none.
uint32_t stepFade(ISM2RUNTIMEANIMATIONS* a) {
  switch (a->fadeState) {
    case kIsm2FadeFinished:
      a->fadeState = kIsm2FadeNone;
      return kIsm2FadeNone;
    case kIsm2FadeComplete:
      // The outgoing bank is reset before the promotion, which overwrites the pointer to it.
      if (a->currentBank != nullptr) resetBank(a->currentBank);
      promoteNext(a);
      a->fadeState = kIsm2FadeFinished;
      return kIsm2FadeFinished;
    case kIsm2FadeStarted:
    case kIsm2FadeRunning:
      a->nextWeight += a->fadeSpeed * a->fadeRate;
      if (a->nextWeight > 1.0f) {
        a->nextWeight = 1.0f;
        a->fadeState = kIsm2FadeComplete;
      } else {
        a->fadeState = kIsm2FadeRunning;
      }
      // The two layer weights sum to 1 throughout the fade. They are kept apart from the weight
      // stored in each bank.
      a->currentWeight = 1.0f - a->nextWeight;
      return a->fadeState;
    default:
      return kIsm2FadeNone;
  }
}

// Frames to move per step, with 30 steps a second as the nominal speed: at 60 a second a base rate
// of 1 gives 0.5. The callers make sure that framesPerSecond is above zero.
float rateFor(const Ism2RtBank* b, float framesPerSecond) { return 30.0f / framesPerSecond * b->baseRate; }

void freeTracks(Ism2RtBank* b) {
  ism2RtFree(b->tracks);
  b->tracks = nullptr;
  b->trackCount = 0;
}

// The bank's tracks; a bank without them (no memory) is evaluated from the image directly.
void buildTracks(Ism2RtBank* b) {
  freeTracks(b);
  const Ism2Block list = b->timing;
  uint32_t count = 0;
  // The curves are counted first to size the array in one allocation. Empty curves are skipped
  // later, so trackCount can end up below this count.
  for (uint32_t c = 0, n = ism2BlockGetCount(list); c < n; ++c)
    count += ism2BlockGetCount(ism2AnimationListGetChannel(list, c));
  if (count == 0) return;
  b->tracks = ism2RtNewArray<Ism2RtTrack>(count, "ISM2RUNTIME::ISM2RUNTIMEANIMATIONS::ptTracks_");
  if (b->tracks == nullptr) return;
  uint32_t k = 0;
  // Channels and their curves are walked from last to first. With two curves in channel 0 and one
  // in channel 1, the tracks hold channel 1's curve, then channel 0's second and first.
  for (uint32_t c = ism2BlockGetCount(list); c-- > 0;) {
    const Ism2Block channel = ism2AnimationListGetChannel(list, c);
    for (uint32_t j = ism2BlockGetCount(channel); j-- > 0 && k < count;) {
      const Ism2Block curve = ism2ChannelGetCurve(channel, j);
      if (!curve) continue;
      Ism2RtTrack& t = b->tracks[k++];
      t.channel = channel.offset;
      t.target = 0;
      const Ism2Block array = ism2CurveGetKeyArray(curve, 0);
      const uint32_t type = array.u32(16);
      // Keys are reachable through the track for the float and half types alone; for other types
      // keyed is 0 and keys stays null.
      t.keyed = type == kIsm2TypeF32 || type == kIsm2TypeHalf ? 1 : 0;
      t.half = type == kIsm2TypeHalf ? 1 : 0;
      t.keys = t.keyed ? ism2DataArrayGetData(array) : nullptr;
      t.total = array.u32(8);
      t.perRow = array.u32(20);
      t.components = curve.u32(44);
      t.kind = curve.u32(24);
      t.targetType = curve.u32(48);
    }
  }
  b->trackCount = k;
}

}  // namespace

// False means that memory ran out or there is no instance. The control block may exist even then,
// with no banks. Asking for zero banks succeeds and leaves just that block.
bool ism2RtCreateAnimations(ISM2RUNTIME* r, uint32_t banks) {
  if (r == nullptr) return false;
  if (r->ptAnimations_ == nullptr) {
    r->ptAnimations_ = ism2RtNewArray<ISM2RUNTIMEANIMATIONS>(1, "ISM2RUNTIME::ptAnimations_");
    if (r->ptAnimations_ == nullptr) return false;
    r->ptAnimations_->speed = 1.0f;
  }
  ISM2RUNTIMEANIMATIONS* a = r->ptAnimations_;
  // A second call replaces the banks: the old ones let go of their images and the layers forget them.
  for (uint32_t i = 0; a->ptAnimationBankArray_ != nullptr && i < a->bankCount; ++i) {
    ism2RtUnsetAnimation(r, i);
    freeTracks(&a->ptAnimationBankArray_[i]);
  }
  ism2RtFree(a->ptAnimationBankArray_);
  a->ptAnimationBankArray_ = nullptr;
  // The count goes to zero before the new allocation, so if that fails, every bank index is out of
  // range for slot().
  a->bankCount = 0;
  a->currentBank = nullptr;
  a->currentWeight = 0.0f;
  clearNext(a);
  a->fadeState = kIsm2FadeNone;
  if (banks == 0) return true;
  a->ptAnimationBankArray_ =
      ism2RtNewArray<Ism2RtBank>(banks, "ISM2RUNTIME::ISM2RUNTIMEANIMATIONS::ptAnimationBankArray_", 128);
  if (a->ptAnimationBankArray_ == nullptr) return false;
  a->bankCount = banks;
  return true;
}

void ism2RtDestroyAnimations(ISM2RUNTIME* r) {
  ISM2RUNTIMEANIMATIONS* a = animations(r);
  if (a == nullptr) return;
  for (uint32_t i = 0; a->ptAnimationBankArray_ != nullptr && i < a->bankCount; ++i) {
    // The images are not touched: their owner unbinds them before the instance goes and may
    // already have let them go.
    freeTracks(&a->ptAnimationBankArray_[i]);
  }
  ism2RtFree(a->ptAnimationBankArray_);
  ism2RtFree(a);
  // With the pointer cleared, later calls on this instance find no animations and return their
  // failure or empty values.
  r->ptAnimations_ = nullptr;
}

// Binds an image to a bank and leaves it stopped at its start frame, outside the layers until it
// is started.
bool ism2RtSetAnimation(ISM2RUNTIME* r, uint32_t bank, Ism2Image animation) {
  Ism2RtBank* b = slot(r, bank);
  const Ism2Block timing = ism2FileGetAnimationList(animation);
  if (b == nullptr || !timing) return false;
  // Setting the image that is already bound changes nothing, so a bank that is playing it goes on
  // undisturbed.
  if (b->inUse != 0 && b->animation.data == animation.data) return true;
  // The old image is let go before the new one is bound. If the new binding then fails, the bank
  // stays empty.
  if (b->inUse != 0 && !ism2RtUnsetAnimation(r, bank)) return false;
  if (!ism2FileBindAnimation(r->model, animation)) return false;
  b->animation = animation;
  b->timing = timing;
  b->startFrame = timing.f32(16);
  b->endFrame = timing.f32(20);
  b->baseRate = timing.f32(24);
  b->rate = b->baseRate;
  b->length = b->endFrame - b->startFrame;
  b->speed = 1.0f;
  b->frame = b->startFrame;
  b->playMode = kIsm2PlayOnce;
  b->state = kIsm2BankStopped;
  b->direction = 1.0f;
  b->weight = 1.0f;
  b->inUse = 1;
  // This reads b->timing, so it has to follow the assignments above. Its outcome does not affect
  // the result, since a bank can do without tracks.
  buildTracks(b);
  return true;
}

// Succeeds for a bank that is empty or out of range, since nothing is bound there. If the image
// cannot be unbound, the bank stays in use but is stopped and out of the layers.
bool ism2RtUnsetAnimation(ISM2RUNTIME* r, uint32_t bank) {
  Ism2RtBank* b = slot(r, bank);
  if (b == nullptr || b->inUse == 0) return true;
  ism2RtStopBank(r, bank);
  ISM2RUNTIMEANIMATIONS* a = r->ptAnimations_;
  // Stopping does nothing to a bank that had already stopped, and it leaves a current bank in its
  // layer when no next bank is waiting. Both pointers are therefore checked here, or a layer would
  // keep an emptied bank.
  if (a->currentBank == b) {
    a->currentBank = nullptr;
    a->currentWeight = 0.0f;
  }
  if (a->nextBank == b) clearNext(a);
  if (!ism2FileUnbindAnimation(r->model, b->animation)) return false;
  // The tracks go first, because clearing the bank would lose the pointer to them.
  freeTracks(b);
  *b = Ism2RtBank{};
  return true;
}

// Fades in over fadeFrames steps when a current bank exists and fadeFrames is above zero;
// otherwise it cuts to the bank at once.
bool ism2RtStartBank(ISM2RUNTIME* r, uint32_t bank, uint32_t playMode, float fadeFrames, float startOffset) {
  Ism2RtBank* b = inUse(r, bank);
  if (b == nullptr) return false;
  ISM2RUNTIMEANIMATIONS* a = r->ptAnimations_;
  if (a->currentBank != nullptr && fadeFrames > 0.0f) {
    // A fade is already running, so its incoming bank becomes the one to fade from and the older
    // bank is dropped. It jumps to full weight, because the layers hold two banks and no more.
    if (a->nextBank != nullptr) {
      resetBank(a->currentBank);
      a->currentBank = a->nextBank;
    }
    a->fadeSpeed = a->speed;
    a->fadeState = kIsm2FadeStarted;
    a->fadeRate = 1.0f / fadeFrames;
    a->currentBank->weight = 1.0f;
    a->currentWeight = 1.0f;
    b->weight = 0.0f;
    a->nextBank = b;
    a->nextWeight = 0.0f;
  } else {
    // The resets come before b is set up, since b may itself be one of the layered banks and would
    // otherwise lose its new values.
    if (a->currentBank != nullptr) resetBank(a->currentBank);
    if (a->nextBank != nullptr) {
      resetBank(a->nextBank);
      clearNext(a);
    }
    a->fadeRate = a->fadeSpeed = 0.0f;
    a->fadeState = kIsm2FadeNone;
    b->weight = 1.0f;
    a->currentBank = b;
    a->currentWeight = 1.0f;
  }
  b->playMode = playMode;
  b->state = kIsm2BankStarted;
  b->frame = b->startFrame;
  if (startOffset > 0.0f) {
    // The offset counts steps at the bank's present rate, not frames: a rate of 0.5 and an offset
    // of 10 start 5 frames in. It is held at the end frame.
    b->frame = b->startFrame + b->rate * startOffset;
    if (b->frame > b->endFrame) b->frame = b->endFrame;
  }
  return true;
}

bool ism2RtPlayBank(ISM2RUNTIME* r, uint32_t bank, float framesPerSecond, float fadeFrames, uint32_t playMode) {
  if (!ism2RtStartBank(r, bank, playMode, fadeFrames, 0.0f)) return false;
  // A framesPerSecond of zero or less keeps the rate the bank already had.
  if (framesPerSecond > 0.0f) {
    Ism2RtBank* b = inUse(r, bank);
    b->rate = rateFor(b, framesPerSecond);
  }
  return true;
}

bool ism2RtStepAnimations(ISM2RUNTIME* r, uint32_t* fadeState) {
  ISM2RUNTIMEANIMATIONS* a = animations(r);
  if (a == nullptr) return false;
  // The fade goes first, because it can promote the next bank. The loop then reads the new
  // pointers and moves the promoted bank once, as the current one.
  const uint32_t fade = stepFade(a);
  for (Ism2RtBank* b : {a->nextBank, a->currentBank}) {
    if (b == nullptr) continue;
    // The shared speed replaces the bank's own on each step, so a speed set on a layered bank by
    // ism2RtSetBankSpeed does not outlast the next step.
    b->speed = a->speed;
    stepBank(b);
  }
  if (fadeState != nullptr) *fadeState = fade;
  return true;
}

bool ism2RtRewindLayers(ISM2RUNTIME* r) {
  ISM2RUNTIMEANIMATIONS* a = animations(r);
  if (a == nullptr) return false;
  for (Ism2RtBank* b : {a->nextBank, a->currentBank}) {
    if (b == nullptr) continue;
    b->frame = b->startFrame;
    // Stopped and paused banks run again after this. Play mode, direction and weights stay as they
    // are.
    b->state = kIsm2BankStarted;
  }
  return true;
}

bool ism2RtSetSpeed(ISM2RUNTIME* r, float speed) {
  if (r == nullptr) return false;
  // The instance keeps the speed even when it has no animations and the call returns false. With
  // animations, a running fade changes pace together with the frames.
  r->speed = speed;
  ISM2RUNTIMEANIMATIONS* a = animations(r);
  if (a == nullptr) return false;
  a->speed = speed;
  a->fadeSpeed = speed;
  return true;
}

namespace {

void pause(Ism2RtBank* b, bool on) {
  // Stopped banks and banks reporting an end are left alone. A pause there would make stepBank
  // return early and hold the end state.
  if (b == nullptr || b->state == 0 || (b->state & kIsm2BankEndBit) != 0) return;
  // The pause is one bit on top of the state, so clearing it brings back the state the bank had
  // before.
  b->state = on ? (b->state | kIsm2BankPaused) : (b->state & ~kIsm2BankPaused);
}

}  // namespace

void ism2RtPauseLayers(ISM2RUNTIME* r, bool on) {
  ISM2RUNTIMEANIMATIONS* a = animations(r);
  if (a == nullptr) return;
  pause(a->nextBank, on);
  pause(a->currentBank, on);
}

void ism2RtPauseBank(ISM2RUNTIME* r, uint32_t bank, bool on) { pause(inUse(r, bank), on); }

// False means there was nothing to stop: the bank is missing or has already stopped.
bool ism2RtStopBank(ISM2RUNTIME* r, uint32_t bank) {
  Ism2RtBank* b = inUse(r, bank);
  if (b == nullptr || b->state == kIsm2BankStopped) return false;
  ISM2RUNTIMEANIMATIONS* a = r->ptAnimations_;
  if (a->currentBank == b && a->nextBank != nullptr) {
    // The fade has nothing left to fade from: settle it as its own end would.
    promoteNext(a);
    a->fadeState = kIsm2FadeNone;
    a->fadeRate = 0.0f;
  } else if (a->nextBank == b) {
    // The incoming bank is dropped, so the current one returns to full weight at once instead of
    // staying partly faded.
    clearNext(a);
    a->currentWeight = 1.0f;
    a->fadeState = kIsm2FadeNone;
  }
  // Without a fade, a stopped current bank stays in its layer at its start frame, so a later start
  // with fadeFrames still fades from it.
  b->frame = b->startFrame;
  b->state = kIsm2BankStopped;
  b->playMode = kIsm2PlayOnce;
  b->direction = 1.0f;
  b->weight = 0.0f;
  return true;
}

// ---- Bank accessors --------------------------------------------------------------------------------

uint32_t ism2RtGetBankCount(const ISM2RUNTIME* r) {
  const ISM2RUNTIMEANIMATIONS* a = animations(r);
  return a != nullptr ? a->bankCount : 0;
}

Ism2RtBank* ism2RtGetBank(const ISM2RUNTIME* r, uint32_t bank) { return inUse(r, bank); }

Ism2Image ism2RtGetBankAnimation(const ISM2RUNTIME* r, uint32_t bank) {
  const Ism2RtBank* b = inUse(r, bank);
  return b != nullptr ? b->animation : Ism2Image{};
}

uint32_t ism2RtGetBankState(const ISM2RUNTIME* r, uint32_t bank) {
  const Ism2RtBank* b = inUse(r, bank);
  return b != nullptr ? b->state : kIsm2BankMissing;
}

// Tells an instance without animations (missing) from a layer that holds no bank (empty). Layer 0
// is the current bank and 1 the next; other numbers count as empty.
uint32_t ism2RtGetLayerState(const ISM2RUNTIME* r, uint32_t layer) {
  const ISM2RUNTIMEANIMATIONS* a = animations(r);
  if (a == nullptr) return kIsm2BankMissing;
  const Ism2RtBank* b = layer == 0 ? a->currentBank : layer == 1 ? a->nextBank : nullptr;
  return b != nullptr ? b->state : kIsm2LayerEmpty;
}

bool ism2RtSetBankPlayMode(ISM2RUNTIME* r, uint32_t bank, uint32_t playMode) {
  Ism2RtBank* b = inUse(r, bank);
  if (b == nullptr) return false;
  b->playMode = playMode;
  return true;
}

bool ism2RtSetLayersPlayMode(ISM2RUNTIME* r, uint32_t playMode) {
  ISM2RUNTIMEANIMATIONS* a = animations(r);
  if (a == nullptr) return false;
  for (Ism2RtBank* b : {a->nextBank, a->currentBank})
    if (b != nullptr) b->playMode = playMode;
  return true;
}

bool ism2RtSetBankState(ISM2RUNTIME* r, uint32_t bank, uint32_t state) {
  Ism2RtBank* b = inUse(r, bank);
  if (b == nullptr) return false;
  // Writes the state as given and leaves the layers and a running fade untouched, unlike
  // ism2RtStopBank.
  b->state = state;
  return true;
}

bool ism2RtSetBankWeight(ISM2RUNTIME* r, uint32_t bank, float weight) {
  Ism2RtBank* b = inUse(r, bank);
  if (b == nullptr) return false;
  // Clamped to 0..1. This is the bank's own weight; the layer weights that a fade moves are not
  // changed.
  b->weight = weight < 0.0f ? 0.0f : (weight > 1.0f ? 1.0f : weight);
  return true;
}

float ism2RtGetBankWeight(const ISM2RUNTIME* r, uint32_t bank) {
  const Ism2RtBank* b = inUse(r, bank);
  return b != nullptr ? b->weight : 0.0f;
}

bool ism2RtSetBankSpeed(ISM2RUNTIME* r, uint32_t bank, float speed) {
  Ism2RtBank* b = inUse(r, bank);
  if (b == nullptr) return false;
  b->speed = speed;
  return true;
}

bool ism2RtRewindBank(ISM2RUNTIME* r, uint32_t bank) {
  Ism2RtBank* b = inUse(r, bank);
  if (b == nullptr) return false;
  // The state is kept, so a stopped bank stays stopped, whereas ism2RtRewindLayers sets its banks
  // running.
  b->frame = b->startFrame;
  return true;
}

bool ism2RtAdvanceBank(ISM2RUNTIME* r, uint32_t bank, float step) {
  Ism2RtBank* b = inUse(r, bank);
  if (b == nullptr) return false;
  // Moves the frame by hand whatever the state, using the rate but neither speed nor direction.
  // The frame is held at the end, and the state does not report it.
  b->frame += b->rate * step;
  if (b->frame > b->endFrame) b->frame = b->endFrame;
  return true;
}

// Puts one bank at the same relative position as another, whatever their lengths: frame 10 of 0 to
// 40 is a quarter of the way, which becomes frame 125 in a bank from 100 to 200.
bool ism2RtTransferPhase(ISM2RUNTIME* r, uint32_t from, uint32_t to) {
  const Ism2RtBank* a = inUse(r, from);
  Ism2RtBank* b = inUse(r, to);
  if (a == nullptr || b == nullptr) return false;
  const float length = a->endFrame - a->startFrame;
  // A bank without length has no phase to hand on.
  b->frame = length != 0.0f ? (a->frame - a->startFrame) / length * (b->endFrame - b->startFrame) + b->startFrame
                            : b->startFrame;
  return true;
}

bool ism2RtSetBankRate(ISM2RUNTIME* r, uint32_t bank, float framesPerSecond) {
  Ism2RtBank* b = inUse(r, bank);
  // Written as a negated comparison so that a NaN is refused along with zero and negative values.
  if (b == nullptr || !(framesPerSecond > 0.0f)) return false;
  b->rate = rateFor(b, framesPerSecond);
  return true;
}

bool ism2RtSetLayersRate(ISM2RUNTIME* r, float framesPerSecond) {
  ISM2RUNTIMEANIMATIONS* a = animations(r);
  if (a == nullptr || !(framesPerSecond > 0.0f)) return false;
  for (Ism2RtBank* b : {a->nextBank, a->currentBank})
    if (b != nullptr) b->rate = rateFor(b, framesPerSecond);
  return true;
}

float ism2RtGetLayerWeight(const ISM2RUNTIME* r, uint32_t layer) {
  const ISM2RUNTIMEANIMATIONS* a = animations(r);
  if (a == nullptr) return 0.0f;
  // The stored weight can outlive its bank, so an empty layer is reported as 0 without looking at
  // it.
  if (layer == 0) return a->currentBank != nullptr ? a->currentWeight : 0.0f;
  if (layer == 1) return a->nextBank != nullptr ? a->nextWeight : 0.0f;
  return 0.0f;
}
