#pragma once
// The character manager "AdvCharaManage" and the record of an event character. Each character is a
// task with an AdvCharacter work, found by its id; it is a picture, an MA animation, a portrait face
// or a model. The character commands, loaders and drawing come with the event characters; until then
// the manager holds no character, and the operations the commands share (placement, exits, busy
// bits) act on the record alone.

#include <cstdint>

#include "anim2d/ma/MaObject.h"
#include "game/event/AdvBgManage.h"
#include "game/event/AdvManage.h"
#include "game/event/AdvTween.h"
#include "game/event/AdvVoice.h"
#include "graphics/sprite/SpriteParam.h"

struct FaceAnime;
struct MpFace;
struct PruvTask;

enum AdvCharaKind : int8_t {
  kAdvCharaPicture = 0,
  kAdvCharaMa = 1,
  kAdvCharaPortrait = 2,
  kAdvCharaModel = 3,
};

// Character flags.
constexpr uint8_t kAdvCharaPaused = 0x1;
constexpr uint8_t kAdvCharaShown = 0x2;
constexpr uint8_t kAdvCharaFrozen = 0x4;
constexpr uint8_t kAdvCharaSkip = 0x8;

// Character states that count as idle; 6 is leaving.
constexpr int8_t kAdvCharaIdle = 0;
constexpr int8_t kAdvCharaSettled = 5;
constexpr int8_t kAdvCharaLeaving = 6;

// The portrait part.
struct AdvMpChara {
  MpFace* face;
  AdvLipRecord lip;
  int8_t state;  // 0 idle, 1 requested, 2..5 loading, 6 running, 7 finished
};

// The model part.
struct AdvIsmChara {
  FaceAnime* face;
  int32_t lipWord;
  int32_t appearCount;
  AdvTween turn;
  int8_t state;  // 0 idle, 1 requested, 2..11 loading, 12 running
};

struct AdvCharacter {
  int32_t id;  // -1 once it starts leaving
  PruvTask* modelDrawTask;
  PruvTask* drawTask;
  int8_t kind;
  int32_t picture;
  SpriteDrawParamTex sprite;
  float pictureColour[4];
  int8_t pictureState;  // 0 idle, 1 requested, 2 started, 3 checking, 4 ready
  MaObject ma;
  uint32_t maNumber;
  int32_t maSecond;
  int32_t maMotion;  // the motion last started on the MA player
  float maScale;
  int8_t maState;  // 0 idle, 1..5 loading, 6 running, 7 failed or finished
  AdvMpChara mp;
  AdvIsmChara ism;
  AdvTween x, y, scale, red, green, blue, alpha;
  AdvShake shakeX, shakeY;
  float slotOffset;
  float modelOffsetY;
  AdvTween slideX, slideY, slideZ;
  uint8_t flags;
  int8_t state;
};

struct AdvCharaManageWork {
  AdvManageWork base;
  PruvTask* draw3D;
  PruvTask* draw2D;
};

PruvTask* advCharaManageCreate(PruvTask* parent, int32_t draw3D, int32_t draw2D);

// Busy bits of a character: 0x1 alpha, 0x2 horizontal, 0x4 vertical, 0x8 model turn, 0x10 a loader,
// 0x20 leaving. The manager's is the OR over its characters.
int32_t advCharaGetBusy(const AdvCharacter* chara);
int32_t advCharaManageGetBusy(AdvCharaManageWork* manager);
// Fades in, places at the slot from the entry code's edges and shows it.
void advCharaAppear(AdvCharacter* chara, int32_t slot, int32_t entryCode, float seconds);
void advCharaFadeIn(AdvCharacter* chara, float seconds);
void advCharaSetSlot(AdvCharacter* chara, int32_t slot, int32_t entryCode, float seconds);
// Starts the exit (slides toward the exit code's edges, state 6, id -1) when seconds are given or it
// is to freeze; otherwise kills the task at once and clears the slot.
void advCharaRemove(PruvTask** slot, int32_t exitCode, float seconds, bool freeze);
void advCharaStartExit(AdvCharacter* chara, int32_t exitCode, float seconds);

// The commands' operations on one character by id. These wait (0) or finish (1) as their commands
// do; the portrait, model and voice parts are not built yet, so they finish at once.
int32_t advCharaMotion(int32_t* step, int32_t id, int32_t motion, int32_t value, int32_t flags);
int32_t advCharaMpQueueMotion(int32_t* step, AdvCharacter* chara, int32_t motion, int32_t value);
void advCharaMpStopMotion(int32_t id);
int32_t advCharaExpression(int32_t* step, int32_t id, int32_t expression);
int32_t advCharaFace(int32_t* step, AdvCharaManageWork* manager, AdvCharacter* chara, int32_t pattern);
int32_t advCharaEyeTween(int32_t* step, AdvCharaManageWork* manager, AdvCharacter* chara, float x, float y,
                         float seconds);
void advCharaMpSwapById(int32_t id, int32_t file);
int32_t advCharaVoiceById(int32_t* step, int32_t id, int32_t voice);
