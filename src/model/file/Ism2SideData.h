#pragma once
// SD_H motion side data: the small table file beside a motion that says, frame by frame, where the
// motion loops or branches, its key frames, game-speed ramps, weapon trails, and the switches, values
// and events game logic reads at the current frame. The file is stored big-endian and converted in
// place once (its marker word then reads 0xFFFFFFFF, so shared data is never converted twice); the
// reading rules below answer "nothing" (false or 0) when their section is absent. Frames are motion
// frames; a span (from, to] is what one step of the playhead crossed.

#include <cstddef>
#include <cstdint>
#include <string_view>

struct Ism2SideData {
  uint8_t* data = nullptr;
  size_t size = 0;
  explicit operator bool() const { return data != nullptr; }
};

enum : uint32_t {
  kIsm2SdLoops = 1,
  kIsm2SdBranches = 2,
  kIsm2SdKeyFrames = 3,
  kIsm2SdSpeedRamps = 4,
  kIsm2SdTrails = 5,
  kIsm2SdSwitches = 6,
  kIsm2SdValues = 7,
  kIsm2SdEvents = 8,
  kIsm2SdTimedEvents = 9,
};

constexpr uint32_t kIsm2SdConvertedMarker = 0xFFFFFFFFu;

// The data ready for use, or a null view (reason logged) when it is not SD_H or a section or its
// entries lie outside it. Data already converted is checked and returned unchanged.
Ism2SideData ism2SdPrepare(void* data, size_t size);

struct Ism2SdSection {
  const uint8_t* entries = nullptr;  // right after the section's entry count
  uint32_t count = 0;
  uint32_t entrySize = 0;  // 0 for keys this system does not read
  explicit operator bool() const { return entries != nullptr; }
};
// The first section with that key.
Ism2SdSection ism2SdFindSection(const Ism2SideData& sd, uint32_t key);

// Loops (key 1): the first entry whose jump-from frame F lies in (from, to] fires; the overshoot past
// F, folded into the loop's span, is added to its jump-to frame. True and the new frame when one fires.
// The entry's frames are given too when asked for.
bool ism2SdStepLoop(const Ism2SideData& sd, float from, float to, float* frame, int32_t* jumpFrom = nullptr,
                    int32_t* jumpTo = nullptr);
// Random branches (key 2; tried only when no loop fired): each crossed entry draws 0..99.9999 and
// fires when its chance is greater; the first that fires wins, with the loop's frame rule.
bool ism2SdStepBranch(const Ism2SideData& sd, float from, float to, float* frame, int32_t* jumpFrom = nullptr,
                      int32_t* jumpTo = nullptr);
// Ended once frame + 1e-5 reaches the last loop entry's jump-to frame (no entries: ended).
bool ism2SdIsMotionEnd(const Ism2SideData& sd, float frame);
// True unless an entry jumps to its own frame (no entries: looping).
bool ism2SdIsMotionLoop(const Ism2SideData& sd);

// Key frames (key 3): how many leading entries lie at or before the frame (truncated to 16 bits);
// key frame n (1-based) is entry n - 1's frame, 0 out of range.
uint32_t ism2SdGetKeyCount(const Ism2SideData& sd, float frame);
int32_t ism2SdGetKeyFrame(const Ism2SideData& sd, uint32_t n);

// Speed ramps (key 4): the first entry, before an entry at frame 0, whose frame lies in (from, to].
struct Ism2SdSpeedRamp {
  int16_t frame = 0;
  int16_t duration = 0;
  float target = 0;
};
bool ism2SdFindSpeedRamp(const Ism2SideData& sd, float from, float to, Ism2SdSpeedRamp* out);

// Weapon trails (key 5): at the new frame, trail i is released past its end frame, else started past
// its start frame.
enum class Ism2SdTrailAction { None, Start, Release };
uint32_t ism2SdGetTrailCount(const Ism2SideData& sd);
Ism2SdTrailAction ism2SdGetTrailAction(const Ism2SideData& sd, uint32_t i, float frame);
// The node names of trail i (up to 16 bytes each, empty when absent).
std::string_view ism2SdGetTrailNodeA(const Ism2SideData& sd, uint32_t i);
std::string_view ism2SdGetTrailNodeB(const Ism2SideData& sd, uint32_t i);

// Switches (key 6): from off, entries up to floor(frame + 0.5) turn it on (state 1) or off (2).
bool ism2SdGetSwitch(const Ism2SideData& sd, float frame, bool* on);
// Values (key 7): the value of the last entry at or before the frame, stopping at value -1; 0 when none.
bool ism2SdGetValue(const Ism2SideData& sd, float frame, int32_t* value);
// The same walk for the two floats of each entry: a flag turns 0 above 1, stays below 0, else 1.
struct Ism2SdPair {
  bool flagA = false;
  bool flagB = false;
  float a = 0;
  float b = 0;
};
bool ism2SdGetPair(const Ism2SideData& sd, float frame, Ism2SdPair* out);

// Events (key 8): calls fn(value, user) for every entry, before an entry at frame 0, whose frame lies
// in (from, to]. Returns how many fired.
using Ism2SdEventFn = void (*)(int32_t value, void* user);
uint32_t ism2SdFireEvents(const Ism2SideData& sd, float from, float to, Ism2SdEventFn fn, void* user);

// Timed events (key 9) of `id` at the frame, for a playhead moving at `speed` by `step` per update:
// the value of the last entry at or before the frame and the time since it in speed units.
bool ism2SdGetTimedEvent(const Ism2SideData& sd, int32_t id, float frame, float speed, float step, int32_t* value,
                         float* time);
