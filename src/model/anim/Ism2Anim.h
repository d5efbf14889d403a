#pragma once
// Animation banks and their cross-fade. An instance holds a number of banks (one per motion slot of
// the model object); a bank binds one ISM2 animation image and keeps its play state. Two layers
// select banks: the current and the next. Starting a bank with a fade puts it in the next layer and
// fades linearly from the current bank to it; at the end of the fade it becomes current. A step
// advances frames and weights once; the animation update (Ism2Sampler.h) evaluates both layers.

#include <cstdint>

#include "model/file/Ism2Image.h"

struct ISM2RUNTIME;

// Play modes.
enum : uint32_t {
  kIsm2PlayStepOnce = 0,  // one step, then stop
  kIsm2PlayOnce = 1,      // hold the end frame
  kIsm2PlayLoop = 2,
  kIsm2PlayPingPong = 3,
};

// Bank states.
enum : uint32_t {
  kIsm2BankStopped = 0,
  kIsm2BankStarted = 1,
  kIsm2BankPlaying = 2,
  kIsm2BankEndReached = 0x110,  // play once: the end frame was reached this step
  kIsm2BankLooped = 0x120,      // wrapped past the end this step
  kIsm2BankTurnedAtEnd = 0x130,
  kIsm2BankTurnedAtStart = 0x230,
  kIsm2BankEndBit = 0x10,
  kIsm2BankPaused = 0x1000,
  kIsm2BankMissing = 0x80000000u,
  kIsm2LayerEmpty = 0x80010000u,
};

// Fade states.
enum : uint32_t {
  kIsm2FadeNone = 0,
  kIsm2FadeStarted = 1,
  kIsm2FadeRunning = 2,
  kIsm2FadeComplete = 3,  // the next layer reached weight 1
  kIsm2FadeFinished = 4,  // the next bank just became current
};

// One curve of a bound animation, as the per-frame update reads it: its key data and layout are
// taken once at binding, its channel's target is checked again every frame.
struct Ism2RtTrack {
  uint32_t channel;     // the channel's offset in the animation image
  uint32_t target;      // the channel's target word when last resolved
  uint8_t targetIsNode;
  uint8_t half;         // half-float keys
  uint8_t keyed;        // float or half keys (other types evaluate to 0)
  const uint8_t* keys;  // null: nothing to evaluate
  uint32_t total, perRow, components, kind, targetType;
};

struct Ism2RtBank {
  Ism2Image animation;  // null image: not bound
  Ism2Block timing;     // its animation list
  float startFrame, endFrame;
  float baseRate;
  float rate;  // frames per step at speed 1
  float length;
  float speed;  // the animation speed of the last step
  float frame;
  uint32_t playMode;
  uint32_t state;
  float direction;  // +1 or -1
  float weight;
  uint8_t inUse;
  Ism2RtTrack* tracks;  // in the order they apply: channels and curves from the last to the first
  uint32_t trackCount;
};

struct ISM2RUNTIMEANIMATIONS {
  float speed;
  float fadeRate;   // 1 / fade frames
  float fadeSpeed;  // the speed when the fade started
  uint32_t fadeState;
  uint32_t bankCount;
  Ism2RtBank* ptAnimationBankArray_;
  Ism2RtBank* currentBank;
  float currentWeight;
  Ism2RtBank* nextBank;
  float nextWeight;
};

// Makes the animations block on first use and a new array of `banks` empty banks. A second call
// unbinds the banks of the old array first.
bool ism2RtCreateAnimations(ISM2RUNTIME* instance, uint32_t banks);
// Frees the banks and the block (instance destruction) without touching the bound images, which
// their owner unbinds first (ism2RtUnsetAnimation).
void ism2RtDestroyAnimations(ISM2RUNTIME* instance);
// Binds an animation image (its channels to the instance's model) to a bank.
bool ism2RtSetAnimation(ISM2RUNTIME* instance, uint32_t bank, Ism2Image animation);
// Stops the bank, takes it out of the layers and unbinds its image; true when there was nothing to
// do, false when the unbinding failed (the bank then keeps its image and its cleared play state).
bool ism2RtUnsetAnimation(ISM2RUNTIME* instance, uint32_t bank);
bool ism2RtStartBank(ISM2RUNTIME* instance, uint32_t bank, uint32_t playMode, float fadeFrames, float startOffset);
// Start with offset 0, then with framesPerSecond > 0: rate = 30 / framesPerSecond x base rate.
bool ism2RtPlayBank(ISM2RUNTIME* instance, uint32_t bank, float framesPerSecond, float fadeFrames,
                    uint32_t playMode);
// One step of the fade and of both layers' banks; the fade state goes to `fadeState` (may be null).
bool ism2RtStepAnimations(ISM2RUNTIME* instance, uint32_t* fadeState);
bool ism2RtRewindLayers(ISM2RUNTIME* instance);
bool ism2RtSetSpeed(ISM2RUNTIME* instance, float speed);
void ism2RtPauseLayers(ISM2RUNTIME* instance, bool on);
void ism2RtPauseBank(ISM2RUNTIME* instance, uint32_t bank, bool on);
bool ism2RtStopBank(ISM2RUNTIME* instance, uint32_t bank);

// ---- Bank accessors --------------------------------------------------------------------------------

uint32_t ism2RtGetBankCount(const ISM2RUNTIME* instance);
// Bank i when it is in use, else null.
Ism2RtBank* ism2RtGetBank(const ISM2RUNTIME* instance, uint32_t bank);
Ism2Image ism2RtGetBankAnimation(const ISM2RUNTIME* instance, uint32_t bank);
// kIsm2BankMissing without animations or for a bank not in use.
uint32_t ism2RtGetBankState(const ISM2RUNTIME* instance, uint32_t bank);
// Layer 0 is the current layer, 1 the next; kIsm2LayerEmpty for an empty layer.
uint32_t ism2RtGetLayerState(const ISM2RUNTIME* instance, uint32_t layer);
bool ism2RtSetBankPlayMode(ISM2RUNTIME* instance, uint32_t bank, uint32_t playMode);
bool ism2RtSetLayersPlayMode(ISM2RUNTIME* instance, uint32_t playMode);
bool ism2RtSetBankState(ISM2RUNTIME* instance, uint32_t bank, uint32_t state);
// Clamped to 0..1.
bool ism2RtSetBankWeight(ISM2RUNTIME* instance, uint32_t bank, float weight);
float ism2RtGetBankWeight(const ISM2RUNTIME* instance, uint32_t bank);
bool ism2RtSetBankSpeed(ISM2RUNTIME* instance, uint32_t bank, float speed);
bool ism2RtRewindBank(ISM2RUNTIME* instance, uint32_t bank);
// frame += rate x step, held at the end frame.
bool ism2RtAdvanceBank(ISM2RUNTIME* instance, uint32_t bank, float step);
// Puts `to` at the same phase of its range as `from` (its start frame when `from` has no length).
bool ism2RtTransferPhase(ISM2RUNTIME* instance, uint32_t from, uint32_t to);
// rate = 30 / framesPerSecond x base rate, for framesPerSecond > 0.
bool ism2RtSetBankRate(ISM2RUNTIME* instance, uint32_t bank, float framesPerSecond);
bool ism2RtSetLayersRate(ISM2RUNTIME* instance, float framesPerSecond);
// The cross-fade weights of layers 0 (current) and 1 (next); 0 for an empty layer.
float ism2RtGetLayerWeight(const ISM2RUNTIME* instance, uint32_t layer);
