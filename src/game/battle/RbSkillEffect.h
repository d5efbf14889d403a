#pragma once
// Skill effects: every action shown in battle plays its skill's effect script "/SKILL/%05u/main.CL3".
// The script names who shoots and who is hit and asks for hit passes; each pass computes the next pass
// of the action's calculation and shows its results as pop-ups, at least two frames apart. Ending an
// effect early completes the calculation and shows what is left as one final pass. Up to 16 effects
// live at once, as tasks in BattleMain's slots 27..42 (effect slot i + 1 is table entry 27 + i).
// Also the skill-name banner on the interface's skill board.

#include <cstdint>

struct BattleParts;
struct DbSkillArea;
struct PruvTask;
class PruvTaskManager;
struct RbCharaWork;
struct Stcm2LoaderSlot;
struct stChara;
struct stSkill;

constexpr int32_t kRbSkillEffectCount = 16;
constexpr int32_t kRbSkillEffectScriptMax = 4 * 1024 * 1024;  // scripts this large are left unloaded
constexpr float kRbSkillEffectReleaseFrames = 300.0f;
constexpr float kRbSkillEffectPassGap = 2.0f;

enum RbSkillEffectState : int32_t {
  kRbFxCreated = 0,  // no script
  kRbFxLoading = 1,
  kRbFxSettled = 2,
  kRbFxPlaying = 3,
  kRbFxEnding = 4,
  kRbFxFinished = 5,
};

// Effect flags.
constexpr uint32_t kRbFxPlayed = 0x1;
constexpr uint32_t kRbFxReleaseAsked = 0x2;
constexpr uint32_t kRbFxForRecord = 0x8;
constexpr uint32_t kRbFxPassWaiting = 0x10;
constexpr uint32_t kRbFxFinalPass = 0x20;

struct RbSkillEffectRequest {
  const stSkill* skill;
  int32_t volume;
  char path[256];
  uint64_t size;  // 0 for skills without a script (attack kinds 9 and 10)
};

struct RbSkillEffectWork {
  PruvTask** handleSlot;
  int32_t state;
  uint32_t flags;
  Stcm2LoaderSlot* script;
  const stSkill* skill;
  stChara* record;
  const stSkill* startSkill;
  int32_t targetCounter;
  int32_t passesRequested;
  int32_t passesShown;
  float passDelay;
  float releaseTimer;
  RbSkillEffectRequest request;
};

struct RbSkillNameWork {
  PruvTask** handleSlot;
  float timer;  // -1 when no banner shows
  float duration;
  char text[128];
};

// What the effects show their passes with; an empty entry shows nothing. The pop-ups fill it.
struct RbSkillEffectShow {
  // style 1 the result's pop-ups, 3 its element marker.
  void (*result)(const void* result, RbCharaWork* actor, int32_t style) = nullptr;
  void (*hits)(int32_t n) = nullptr;
  void (*chainDamage)(int32_t n) = nullptr;
};
void rbSkillEffectSetShow(const RbSkillEffectShow& show);

// ---- Effects (slots 1..16; outside that or empty, the neutral answer) ----
bool rbSkillEffectPrepare(const stSkill* skill, RbSkillEffectRequest* request, stChara* record);
int32_t rbSkillEffectCreate(const stSkill* skill, stChara* record);
int32_t rbSkillEffectCreateFor(stChara* record, const stSkill* skill);
RbSkillEffectWork* rbSkillEffectGetWork(int32_t slot);
const stSkill* rbSkillEffectGetSkill(int32_t slot);
stChara* rbSkillEffectGetRecord(int32_t slot);
int32_t rbSkillEffectGetHitTotal(int32_t slot);
bool rbSkillEffectLoad(int32_t slot);
bool rbSkillEffectHasScript(int32_t slot);
bool rbSkillEffectIsRequested(int32_t slot);
bool rbSkillEffectIsLoaded(int32_t slot);
void rbSkillEffectClearList(int32_t slot, int32_t list);
// Adding to list 1 also makes the actor's unit a target of the action; the answer is then that result.
bool rbSkillEffectAddUnit(int32_t slot, RbCharaWork* actor, int32_t list);
bool rbSkillEffectPlay(int32_t slot, RbCharaWork* hitActor);
bool rbSkillEffectIsDone(int32_t slot);
bool rbSkillEffectIsFinished(int32_t slot);
void rbSkillEffectRelease(int32_t slot);
void rbSkillEffectEnd(int32_t slot);
void rbSkillEffectEndAll(bool onlyDone);
void rbSkillEffectKill(int32_t slot);
bool rbSkillEffectWantsCameraLook(int32_t slot);
// The effect of the current turn (0 when none).
int32_t rbSkillEffectCurrent();
// Script command 2651: one target hit counted toward the next pass.
void rbSkillEffectCountHit();
// Script command 2650: shows every requested pass, prepares the next, and answers whether the
// actor of the thread key is a target that the waiting pass does not miss.
bool rbSkillEffectIsHitBy(int32_t actorKey);
bool rbSkillEffectGetArea(const stSkill* skill, DbSkillArea* area);
// One frame of the effect (the task's step); the tests drive it directly.
void rbSkillEffectStep(RbSkillEffectWork* work);
void rbSkillEffectShowPass(RbSkillEffectWork* work);
void rbSkillEffectCatchUp(RbSkillEffectWork* work);

// ---- Banner (on the interface's skill board through the turn's banner seam) ----
PruvTask* rbSkillNameCreate(PruvTask** slot, RbSkillNameWork* work);
void rbSkillNameShow(const char* text, float frames);
void rbSkillNameHide();
bool rbSkillNameIsShown();
void rbSkillNameStep(RbSkillNameWork* work);

// Fills the turn's effect seam, the banner and BattleMain's creator of the banner task.
void rbSkillEffectRegister(BattleParts* parts);
