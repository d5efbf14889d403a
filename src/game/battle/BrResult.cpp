/*
 * Runs the battle's result screen as a task that steps a small state machine over one
 * BattleResultWork record supplied by the caller. brCreate zeroes the record and starts the task,
 * whose create call requests two animations and their textures. Once these have settled and
 * brStart has raised its flag, brStep counts the reward rows up, hands out the money and items,
 * then examines party members one by one for a level-up page. The brWnd functions open and close
 * the windows and work on the same record. The owner polls brIsLoaded and brIsFinished, and
 * brDestroy ends the task, whose destroy call releases windows, players and textures.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "anim2d/ssa/SsaGame.h"
#include "anim2d/ssa/SsaPlayer.h"
#include "anim2d/ssa/SsaResult.h"
#include "base/Log.h"
#include "database/paths/DbPaths.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbCharaPreload.h"
#include "database/state/DbGrowth.h"
#include "database/state/DbInventory.h"
#include "database/state/DbParty.h"
#include "database/state/DbProgress.h"
#include "database/state/DbSkills.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbCalc.h"
#include "game/battle/RbResult.h"
#include "game/battle/RbSubTask.h"
#include "game/battle/RpgBattleQueries.h"
#include "game/rpg/RpgWorld.h"
#include "game/core/GameCore.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/fileload/FileLoadManager.h"
#include "middleware/sound/MmPlay.h"
#include "runtime/pad/Pad.h"
#include "runtime/system/System.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "sources/ctrl/MouseState.h"
#include "ui/pass/UiMouse.h"
#include "ui/pass/WndPass.h"

namespace {

// Index 0 is the victory banner and index 1 the level-up animation. brLoad relies on the same
// order in kBrTexPaths, in its array of players and in the work's textures.
constexpr const char* kBrPaths[2] = {"/BATTLE/RESULT/result/result_victory.ssa",
                                     "/BATTLE/RESULT/levelup/result_levelup.ssa"};
constexpr const char* kBrTexPaths[2] = {"/BATTLE/RESULT/result/tex00.tid", "/BATTLE/RESULT/levelup/tex00.tid"};
// Length of the count-up, in the units that rbFrameStep returns.
constexpr float kBrCountFrames = 30.0f;
constexpr float kBrLevelUpXY = 53.333336f;
constexpr int32_t kBrLevelUpVoiceKind = 69;
constexpr uint32_t kBrCursorUp = 0x10;
constexpr uint32_t kBrCursorDown = 0x40;

// A rate of zero or below is replaced by 60, so the animation players are never given a useless
// frame rate.
float brFps() {
  const float rate = sysGetFrameRate();
  return rate > 0.0f ? rate : 60.0f;
}

bool brTexReady(const TextureRecord* t) { return t != nullptr && texPoolGetState(t) == 2; }
// Settled means that waiting longer is pointless: the texture is ready, has failed, or was never
// obtained. Loading waits for settled rather than ready, so a missing file costs a picture but
// does not hold up the screen.
bool brTexSettled(const TextureRecord* t) { return t == nullptr || gptIsLoadFailed(t) || brTexReady(t); }
bool brBankReady(const SsaPlayer* p) { return p != nullptr && p->IsBankEmpty(0) == kSsaDone; }
// Same rule for an animation bank. A null player counts as settled, since brLoad leaves null where
// no player could be set up.
bool brBankSettled(const SsaPlayer* p) { return p == nullptr || brBankReady(p) || p->IsBankFailed(0); }

// Gives null without a task, without a manager, or after the destroy call has cleared the task's
// work pointer. Callers treat that null as a screen that no longer exists.
BattleResultWork* brWorkOf(PruvTask* task) {
  PruvTaskManager* m = gtfGetManager();
  return task != nullptr && m != nullptr ? static_cast<BattleResultWork*>(m->GetTaskWork(task)) : nullptr;
}

// Draw task for the level-up animation. It is created disabled and enabled only while a page is
// up, so the animation advances and draws just then.
int brLevelUpDraw(PruvTaskManager* m, int type, PruvTask* task) {
  auto* w = static_cast<BattleResultWork*>(m->GetTaskWork(task));
  if (type != kPruvTaskRun || w == nullptr || !brBankReady(w->levelUp)) return kPruvRunChildren;
  w->levelUp->Update(brFps());
  w->levelUp->ClearDrawFlag();
  ssaGameDrawOnScreen(w->levelUp, kBrLevelUpXY, kBrLevelUpXY);
  return kPruvRunChildren;
}

// Requests both animations and both textures without waiting for them; brStep polls brLoadSettled
// in state 0. A failure is logged and leaves a null or a failed mark, which the settled tests
// accept.
void brLoad(BattleResultWork* w) {
  SsaPlayer** players[2] = {&w->victory, &w->levelUp};
  for (int32_t i = 0; i < 2; ++i) {
    SsaPlayer* p = rbMainNewSsaPlayer();
    *players[i] = p;
    if (p == nullptr || p->Setup(1, 1) != kSsaDone) {
      QV_LOG_WARN("battle result: no animation player for \"%s\"; it is not drawn", kBrPaths[i]);
      rbMainFreeSsaPlayer(p);
      *players[i] = nullptr;
    } else if (!ssaGameLoadBank(p, kFsoVolumeGame, kBrPaths[i], 0)) {
      QV_LOG_WARN("battle result: \"%s\" cannot be loaded; it is not drawn", kBrPaths[i]);
      // Without this mark the bank would be neither ready nor failed, and brLoadSettled would keep
      // state 0 waiting.
      p->MarkBankFailed(0);
    }
    w->textures[i] = gptLoad(kFsoVolumeGame, kBrTexPaths[i], nullptr, 2, false, false);
    if (w->textures[i] == nullptr) QV_LOG_WARN("battle result: \"%s\" cannot be requested", kBrTexPaths[i]);
  }
}

bool brLoadSettled(const BattleResultWork* w) {
  return brBankSettled(w->victory) && brBankSettled(w->levelUp) && brTexSettled(w->textures[0]) &&
         brTexSettled(w->textures[1]);
}

// Rewinds a loaded player to the start of animation 0. The texture is bound only when it is ready,
// while the animation is set up either way.
void brPreparePlayer(SsaPlayer* p, TextureRecord* t) {
  if (!brBankReady(p)) return;
  if (brTexReady(t)) p->SetTexture(0, grTextureGetGpu(&t->texture), t->texture.width, t->texture.height);
  p->SetAnimation(0, false);
  p->SetSpeed(1.0f);
  p->SetFrame(0.0f);
  p->ClearLoop();
}

// Rows 0 to 2 come from the reward record and read as 0 without one. Rows 3 and 4 ask the battle
// calculation, where a negative best is raised to 0 first, because the cast to unsigned would turn
// -1 into 4294967295.
uint32_t brRowValue(int32_t row, const RbBattleRewards* r) {
  switch (row) {
    case 0: return r != nullptr ? r->experience : 0;
    case 1: return r != nullptr ? r->classExperience : 0;
    case 2: return r != nullptr ? r->money : 0;
    case 3: return static_cast<uint32_t>(std::max(rbCalcGetBestDamage(), 0));
    default: return static_cast<uint32_t>(std::max(rbCalcGetBestCombo(), 0));
  }
}

// Resets each row to a linear run from 0 to 1. The curve holds a rate rather than the reward
// itself, so the value is looked up again whenever a row is composed.
void brOpenRows(BattleResultWork* w) {
  for (BrRow& row : w->rows) {
    row.countUp = TweenCurve{};
    row.countUp.type = kTweenLinear;
    row.countUp.start = 0.0f;
    row.countUp.end = 1.0f;
    row.countUp.duration = kBrCountFrames;
    row.done = 0;
  }
  w->itemTop = 0;
  const RbBattleRewards* r = rbMainGetResultRecord();
  QV_LOG_INFO("battle result: experience %u, class experience %u, money %u, items %d", brRowValue(0, r),
              brRowValue(1, r), brRowValue(2, r), r != nullptr ? std::max(r->drop, 0) : 0);
}

void brTickRows(BattleResultWork* w) {
  const float step = rbFrameStep();
  for (BrRow& row : w->rows) {
    if (row.done != 0) continue;
    // Done is set on the tick after the time reaches the duration. With a step of 1 the time is 30
    // after thirty ticks and the row is marked on the thirty-first. The time may overshoot, which
    // does no harm because brCountShown returns the full value for rates of 1 and above.
    if (row.countUp.time >= row.countUp.duration) row.done = 1;
    else row.countUp.time += step;
  }
}

// One line per press or repeat of up or down, within the list; true when the top line moved.
bool brScroll(int32_t* top, int32_t lines) {
  PadState* pad = padGet(0);
  if (pad == nullptr) return false;
  const int32_t was = *top;
  if (padGetRepeat(pad, kBrCursorUp) != 0 && *top > 0) --*top;
  // The top line stays within 0 and lines - 1. With three lines it stops at 2, and with an empty
  // list it does not move.
  if (padGetRepeat(pad, kBrCursorDown) != 0 && *top + 1 < lines) ++*top;
  return *top != was;
}

// The decide button or a left click anywhere on the screen.
bool brDecide() {
  PadState* pad = padGet(0);
  if (pad != nullptr && padGetTrigger(pad, padDecideMask) != 0) return true;
  return uiMouseGetState(kMouseButtonLeft, nullptr, nullptr, nullptr);
}

// Keeps the drop count inside the bounds of dropList, whatever the record holds.
int32_t brItemCount(const RbBattleRewards* r) {
  if (r == nullptr) return 0;
  return std::clamp(r->drop, 0, kRbDropListSize);
}

// Must run once per battle, since it adds to the stored money and items. State 3 sees to that by
// passing straight on to state 4. Experience is not given here but member by member in
// brApplyGains.
void brHandOut() {
  const RbBattleRewards* r = rbMainGetResultRecord();
  if (r == nullptr) return;
  // The amount is unsigned while dbAddMoney takes a signed value, so it is capped at INT32_MAX to
  // keep it from turning negative.
  dbAddMoney(static_cast<int32_t>(std::min<uint32_t>(r->money, INT32_MAX)));
  for (int32_t i = 0; i < brItemCount(r); ++i) {
    const DbSpoil& s = r->dropList[i];
    // An item id of 0 ends the list even when the drop count is larger.
    if (s.itemId == 0) break;
    dbAddItem(static_cast<int32_t>(s.itemId), static_cast<int32_t>(s.count), true);
  }
  // Fighting side by side brings the formation's pairs a point closer.
  dbAddFormationBond(1);
  QV_LOG_INFO("battle result: handed out money %u, experience %u, money now %d", r->money, r->experience,
              dbGetMoney());
}

void brSnapshot(const stChara* c, int32_t* out) {
  for (int32_t k = 0; k < kBrParamCount; ++k) out[k] = dbCharaGetParam(c, k);
}

int32_t brClassLevel(const stChara* c) {
  const int32_t id = dbCharaGetClassId(c);
  return id > 0 ? dbGetClassLevel(id) : 0;
}

void brPlayLevelUpVoice(const stChara* c) {
  const int32_t id = dbCharaPickBattleVoice(c, kBrLevelUpVoiceKind);
  char path[128];
  int32_t archive = 0;
  // The size check below also needs the archive and path filled in here, so a voice id without a
  // path leaves early. Running voices are stopped only after both checks pass, so a missing voice
  // file does not silence them.
  if (id <= 0 || !pathVoiceBattleAt9(static_cast<uint32_t>(id), &archive, path, sizeof path)) return;
  if (fsoGetFileSize(archive, path) == 0) return;
  mmVoiceStopAll(0);
  mmVoicePlay(archive, path, -1, 0, 0);
  QV_LOG_INFO("battle result: level-up voice %d", id);
}

// Adds the battle's experience and class experience to one member; true when either level rose. The
// page keeps the levels, the parameters before and after, and what was learned.
bool brApplyGains(BattleResultWork* w, stChara* c) {
  const RbBattleRewards* r = rbMainGetResultRecord();
  BrLevelUpPage& page = w->levelUpPage;
  page.member = c;
  page.oldLevel = dbCharaGetLevel(c);
  page.oldClassLevel = brClassLevel(c);
  // The old levels and parameters have to be read before any experience is added, as the page
  // shows them beside the new ones.
  brSnapshot(c, page.before);
  // A new level of 0 stands for "did not rise". The face window and the return value below both
  // depend on this.
  page.newLevel = page.newClassLevel = 0;
  page.skillCount = page.abilityCount = 0;
  const stSkill* known[kBrLearnMax];
  const int32_t knownCount = dbCharaListSkills(c, known, kBrLearnMax);
  if (r != nullptr && dbCharaAddExp(c, r->experience) > 0) {
    page.newLevel = dbCharaGetLevel(c);
    const stSkill* now[kBrLearnMax];
    const int32_t nowCount = dbCharaListSkills(c, now, kBrLearnMax);
    for (int32_t i = 0; i < nowCount && page.skillCount < kBrLearnMax; ++i) {
      bool had = false;
      for (int32_t j = 0; j < knownCount && !had; ++j) had = known[j] == now[i];
      // Skills gained by level are found by comparing the lists from before and after. With A and
      // B known earlier and A, B and C listed now, only C is kept.
      if (!had) page.skills[page.skillCount++] = now[i];
    }
  }
  const int32_t classId = dbCharaGetClassId(c);
  if (r != nullptr && classId > 0 &&
      dbAddClassExp(classId, static_cast<int32_t>(std::min<uint32_t>(r->classExperience, INT32_MAX))) > 0) {
    page.newClassLevel = dbGetClassLevel(classId);
    // Class skills are appended behind the level skills and get just the room that is left. With 3
    // level skills they start at entry 3 and may fill kBrLearnMax - 3 entries.
    page.skillCount += dbCharaListClassSkills(c, page.oldClassLevel, page.newClassLevel,
                                              page.skills + page.skillCount, kBrLearnMax - page.skillCount);
    // Abilities have their own array, but share the page's line limit with the skills, hence the
    // reduced maximum.
    page.abilityCount = dbCharaListClassAbilities(c, page.oldClassLevel, page.newClassLevel, page.abilities,
                                                  kBrLearnMax - page.skillCount);
  }
  if (page.newLevel == 0 && page.newClassLevel == 0) return false;
  brSnapshot(c, page.after);
  return true;
}

// Examines members from memberIndex on; true when one rose and its page is up.
bool brNextLevelUp(BattleResultWork* w) {
  BrLevelUpPage& page = w->levelUpPage;
  const int32_t count = std::min(dbGetPartyNum(), 4);
  while (page.memberIndex < count) {
    // The index advances before the member is examined, so the next call resumes with the
    // following member. That is why the log below prints memberIndex - 1.
    stChara* c = dbGetPartyMember(page.memberIndex++);
    // An empty slot or a member without HP is passed over and gains no experience.
    if (c == nullptr || dbCharaGetHp(c) <= 0) continue;
    // A member in its special form gains on its own record; the form is put back afterwards.
    // The restore clears the link value, which the form needs to link again.
    RpgUnit* special = dbCharaIsSpecialTrans(c) ? rpgWorldFindBattleUnit(c) : nullptr;
    const uint32_t link = dbCharaGetLinkValue(c);
    if (special != nullptr) rpgUnitRestoreAfterBattle(special);
    const bool rose = brApplyGains(w, c);
    if (special != nullptr) {
      dbCharaSetLinkValue(c, link);
      rpgUnitBackupForBattle(special);
    }
    if (!rose) continue;
    // The maximum is read after the gains were applied, so the refill uses the current one.
    dbCharaSetHp(c, dbCharaGetMaxHp(c));
    QV_LOG_INFO("battle result: level-up page of member %d, level %d -> %d, class level %d -> %d",
                page.memberIndex - 1, page.oldLevel, page.newLevel != 0 ? page.newLevel : page.oldLevel,
                page.oldClassLevel, page.newClassLevel != 0 ? page.newClassLevel : page.oldClassLevel);
    gameCorePlaySystemSe(23);
    wndPlaySystemSound(7);
    brWndOpenPage(w);
    brPlayLevelUpVoice(c);
    if (w->lvDrawTask != nullptr) gtfGetManager()->EnableTask(w->lvDrawTask);
    // One player serves all the pages, so it is rewound for each member.
    if (brBankReady(w->levelUp)) w->levelUp->SetFrameRatio(0.0f);
    return true;
  }
  return false;
}

// Runs once per task step and changes state at most once. State 0 loads and waits for the start, 1
// opens the rows, 2 counts, 3 hands out, 4 looks for a level-up, 5 shows a page, 6 logs the end
// and 7 rests.
void brStep(BattleResultWork* w) {
  if (w->state >= 1 && w->state <= 3 && brBankReady(w->victory)) w->victory->Update(brFps());
  switch (w->state) {
    case 0:
      if ((w->flags & kBrLoading) != 0) {
        if (!brLoadSettled(w)) break;
        brPreparePlayer(w->victory, w->textures[0]);
        brPreparePlayer(w->levelUp, w->textures[1]);
        if (brBankReady(w->victory)) w->victory->ClearDrawFlag();
        if (brBankReady(w->levelUp)) w->levelUp->SetScale(4.0f / 3.0f, 720.0f / 544.0f);
        w->lvDrawTask = gameCoreAddDrawScreenTask("BRSsaLvDrawScreen", 0, brLevelUpDraw, w);
        if (w->lvDrawTask != nullptr) gtfGetManager()->DisableTask(w->lvDrawTask);
        // From here brIsLoaded reports true. A start request made during loading stays in the
        // flags and is taken on the next step.
        w->flags &= ~kBrLoading;
      } else if ((w->flags & kBrStartRequested) != 0) {
        w->state = 1;
      }
      break;
    case 1:
      wndPlaySystemSound(7);
      w->shown = 1;
      brOpenRows(w);
      brWndOpenRows(w);
      w->state = 2;
      break;
    case 2: {
      brTickRows(w);
      brWndRefreshRows(w);
        // The list was refreshed just above, so a new top line shows at the next refresh.
        brScroll(&w->itemTop, brItemCount(rbMainGetResultRecord()));
      if (!brDecide()) break;
      wndPlaySystemSound(0);
      // The first press while any row still counts only completes the numbers. A press that finds
      // all rows done closes the screen.
      bool allDone = true;
      for (BrRow& row : w->rows) {
        if (row.done == 0) allDone = false;
        row.done = 1;
        row.countUp.time = row.countUp.duration;
      }
      if (!allDone) {
        brWndRefreshRows(w);
        break;
      }
      for (int32_t i = 0; i < std::min(dbGetPartyNum(), 4); ++i) rbMainStopUnitVoice(dbGetPartyMember(i));
      brWndCloseRows(w);
      w->shown = 0;
      w->state = 3;
      break;
    }
    case 3:
      brHandOut();
      w->levelUpPage.memberIndex = 0;
      w->state = 4;
      break;
    case 4:
      // States 4 and 5 alternate until brNextLevelUp finds nobody else, so two risen members give
      // 4, 5, 4, 5, 4, 6.
      w->state = brNextLevelUp(w) ? 5 : 6;
      break;
    case 5:
      if (brScroll(&w->levelUpPage.lineTop, w->levelUpPage.lineCount)) brWndScrollPage(w);
      if (!brDecide()) break;
      wndPlaySystemSound(0);
      brWndClosePage(w);
      if (w->lvDrawTask != nullptr) gtfGetManager()->DisableTask(w->lvDrawTask);
      w->state = 4;
      break;
    case 6:
      w->state = 7;
      QV_LOG_INFO("battle result: finished");
      break;
    default:
      break;
  }
}

void brRelease(BattleResultWork* w) {
  brWndCloseAll(w);
  // The draw task reads the level-up player through the work, so it has to go before the players
  // are released.
  if (w->lvDrawTask != nullptr) gameCoreKillTask(w->lvDrawTask);
  w->lvDrawTask = nullptr;
  for (SsaPlayer** p : {&w->victory, &w->levelUp}) {
    if (*p != nullptr) {
      (*p)->Release();
      rbMainFreeSsaPlayer(*p);
    }
    *p = nullptr;
  }
  for (TextureRecord*& t : w->textures) {
    if (t != nullptr) gptRelease(t);
    t = nullptr;
  }
}

int brTask(PruvTaskManager* m, int mode, PruvTask* task) {
  auto* w = static_cast<BattleResultWork*>(m->GetTaskWork(task));
  if (w == nullptr) return kPruvRunChildren;
  if (mode == kPruvTaskCreate) {
    w->flags = kBrLoading;
    w->state = 0;
    brLoad(w);
  } else if (mode == kPruvTaskDestroy) {
    brRelease(w);
    // After this brWorkOf returns null for the task, and both brIsLoaded and brIsFinished answer
    // true.
    m->SetTaskWork(task, nullptr);
  } else {
    brStep(w);
  }
  return kPruvRunChildren;
}

}  // namespace

// The record stays the caller's: it is wiped here and used by the task until its destroy call, and
// this code does not free it.
PruvTask* brCreate(PruvTask* parent, BattleResultWork* work, int32_t priority) {
  PruvTaskManager* m = gtfGetManager();
  if (m == nullptr || work == nullptr) return nullptr;
  std::memset(static_cast<void*>(work), 0, sizeof *work);
  return m->CreateTask(parent, 2, "BattleResult", 0, priority, brTask, work);
}

void brDestroy(PruvTask* task) {
  if (task != nullptr) gameCoreKillTask(task);
}

void brStart(PruvTask* task) {
  if (BattleResultWork* w = brWorkOf(task)) w->flags |= kBrStartRequested;
}

bool brIsLoaded(PruvTask* task) {
  BattleResultWork* w = brWorkOf(task);
  return w == nullptr || (w->flags & kBrLoading) == 0;
}

bool brIsFinished(PruvTask* task) {
  BattleResultWork* w = brWorkOf(task);
  // A task without work counts as finished, so an owner waiting on it does not wait for a screen
  // that cannot run.
  return w == nullptr || w->state == 7;
}

// Scales the value in fixed point with 14 fraction bits, rounding down. For 1000 at rate 0.5 the
// factor is 8192, and 8192000 >> 14 gives 500. The product is formed in 64 bits because a large
// reward times 16384 would overflow 32. A negative rate shows 0.
uint32_t brCountShown(uint32_t value, float rate) {
  if (rate >= 1.0f) return value;
  const int64_t fixed = static_cast<int64_t>(std::trunc(rate * 16384.0f));
  return static_cast<uint32_t>((static_cast<uint64_t>(value) * static_cast<uint64_t>(std::max<int64_t>(fixed, 0))) >> 14);
}

// Narrows the glyphs so that a long name takes about the room of 26 glyphs at width 18. A length
// of 26 keeps 18, 27 gives 17 and 52 gives 9, always rounded down.
int32_t brItemFontWidth(int32_t nameLength) {
  if (nameLength < 27) return 18;
  return static_cast<int32_t>((26.0f / static_cast<float>(nameLength)) * 18.0f);
}

// Equalling the old best is not a record. The test for a positive best comes first, so a negative
// number is not cast to a huge unsigned one.
bool brRecordBeaten(int32_t best, uint32_t startBest) {
  return best > 0 && static_cast<uint32_t>(best) > startBest;
}
