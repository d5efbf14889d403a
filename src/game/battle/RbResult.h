#pragma once
// Winning a battle with rewards: RB_Result stages the victory (the leader's pose under its model's
// camera, a blur sweeping the captured screen, the jingle), runs the result screen BattleResult that
// counts up and hands out the rewards and shows each level-up, then fades out into the plain win.

#include <cstddef>
#include <cstdint>

#include "database/tables/DbRecords.h"

#include "runtime/util/Tween.h"
#include "ui/core/WndTypes.h"

struct PruvTask;
class SsaPlayer;
struct BattleWork;
struct TextureRecord;
struct RbBattleRewards;
struct RbCharaWork;

constexpr int32_t kBrRowCount = 5;
constexpr int32_t kBrLearnMax = 90;
constexpr int32_t kBrParamCount = 22;
constexpr int32_t kBrItemLineMax = 90;  // the reward list's rows
constexpr int32_t kBrLineText = 192;

constexpr uint32_t kBrLoading = 0x2;
constexpr uint32_t kBrStartRequested = 0x4;

struct BrRow {
  WndObject* window;
  TweenCurve countUp;
  uint8_t done;
};

// One list line; the window keeps a pointer to the text, so it lives beside the line.
struct BrLine {
  WndTextLine line;
  char text[kBrLineText];
};

// A framed list's caption and its text for an empty list: windows keep pointers to their texts.
struct BrListTexts {
  char caption[kBrLineText];
  char empty[kBrLineText];
};

struct BrLevelUpPage {
  int32_t memberIndex;
  stChara* member;
  int32_t oldLevel;
  int32_t oldClassLevel;
  int32_t before[kBrParamCount];
  int32_t after[kBrParamCount];
  int32_t newLevel;
  int32_t newClassLevel;
  int32_t skillCount;
  int32_t abilityCount;
  const stSkill* skills[kBrLearnMax];
  const stAbility* abilities[kBrLearnMax];
  WndObject* face;
  WndObject* change;
  WndObject* skillFrame;
  WndObject* skillList;
  int32_t lineCount;
  int32_t lineTop;
  BrLine lines[kBrLearnMax];
  BrListTexts listTexts;
};

struct BattleResultWork {
  uint32_t flags;
  int32_t state;
  int32_t shown;
  SsaPlayer* victory;
  SsaPlayer* levelUp;
  // A failed load counts as loaded; that piece is then not drawn.
  TextureRecord* textures[2];
  PruvTask* lvDrawTask;
  BrRow rows[kBrRowCount];
  int32_t itemTop;
  WndObject* keyGuide;
  WndObject* itemFrame;
  WndObject* itemList;
  int32_t itemLineCount;
  BrLine itemLines[kBrItemLineMax];
  BrListTexts itemTexts;
  BrLevelUpPage levelUpPage;
};

struct RbResultWork {
  PruvTask** handleSlot;
  int32_t state;
  PruvTask* screen;
  BattleResultWork screenWork;
  PruvTask* crossFade;
  PruvTask* blur;
  PruvTask* finalFade;
  TweenCurve blurCenterX;
  // Frames waited for the pose in state 1: a model camera that never lets go must not hold the victory.
  float poseWait;
};

// ---- Victory sequence (sub-task 54) ----
PruvTask* rbResultCreate(BattleWork* battle, PruvTask** handleSlot);
RbResultWork* rbResultGetWork();
bool rbResultIsClosing();
// Motion 183 and voice kind 65 for a party that lost half its HP or more (grade 2); otherwise motion
// 182 and voice 67 against a leading enemy, else 66.
int32_t rbResultVictoryMotion(const RbBattleRewards* rewards);
int32_t rbResultVictoryVoice(const RbBattleRewards* rewards, bool leadEnemy);
// Fills BattleMain's result hooks.
struct BattleParts;
void rbResultFillParts(BattleParts* parts);

// ---- Result screen ----
PruvTask* brCreate(PruvTask* parent, BattleResultWork* work, int32_t priority);
void brDestroy(PruvTask* task);
void brStart(PruvTask* task);
bool brIsLoaded(PruvTask* task);
bool brIsFinished(PruvTask* task);
// Row value while the count-up runs (rate below 1), in 14-bit fixed point as the rows show it.
uint32_t brCountShown(uint32_t value, float rate);
// Font width of an item name: 18 up to 26 bytes, narrower beyond so the name keeps its column.
int32_t brItemFontWidth(int32_t nameLength);
// Record mark: only a strictly greater value beats the record.
bool brRecordBeaten(int32_t best, uint32_t startBest);

// ---- Result screen windows ----
// The five rows, the items won and the key guide; the rows count up from their creation.
void brWndOpenRows(BattleResultWork* w);
void brWndCloseRows(BattleResultWork* w);
// Re-lays the rows' texts after their counts moved.
void brWndRefreshRows(BattleResultWork* w);
// The level-up page of w->levelUpPage's member; its windows read the page's snapshot.
void brWndOpenPage(BattleResultWork* w);
void brWndClosePage(BattleResultWork* w);
// Shows the skill list from w->levelUpPage.lineTop.
void brWndScrollPage(BattleResultWork* w);
void brWndCloseAll(BattleResultWork* w);
// Item line markup: category icon, a name narrowed past 26 bytes, the count in its column.
void brItemLineText(char* out, size_t size, int32_t icon, const char* name, uint32_t count);
// Row text: label in the small font, the shown value right-aligned in the large one.
void brRowText(char* out, size_t size, const char* label, uint32_t shown);
