#pragma once
// The character manager "AdvCharaManage" and the record of an event character. Each character is a
// task with an AdvCharacter work, found by its id; it is a picture, an MA animation, a portrait face
// or a model. The manager starts its characters one at a time (the next waits until the previous has
// loaded and faded in) and draws the 2D kinds under one DrawScreen parent.
//
// Pictures load nothing and stay inert. The MA, portrait and model kinds load, play and draw; a
// portrait that cannot load ends and leaves.

#include <cstdint>

#include "anim2d/ma/MaObject.h"
#include "game/event/AdvBgManage.h"
#include "game/event/AdvIsmModel.h"
#include "game/event/AdvManage.h"
#include "game/event/AdvTween.h"
#include "game/event/AdvVoice.h"
#include "graphics/sprite/SpriteParam.h"
#include "portrait/work/MpWork.h"

struct FaceAnime;
struct MpFace;
struct PruvTask;
struct mmPlayHandle;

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

// The portrait part: its numbers, the portrait work with its motion table, the expression set by a
// command (applied once the face is set up), the flags (0x1 holds the face's motion update) and the
// speaker's lip record.
struct AdvMpChara {
  uint32_t faceId;
  int32_t secondId;
  MpWork work;
  int32_t expressionKey;
  int32_t further;
  uint32_t flags;
  AdvLipRecord lip;
  int32_t motion;  // the motion last queued, carried over by a swap
  int32_t loadFrames;
  int8_t state;  // 0 idle, 1 requested, 2 starting, 4 texture, 5 face, 6 running, 7 finished
};

constexpr uint32_t kAdvMpHoldMotion = 0x1;
constexpr int32_t kAdvMpMotionEntries = 32;

// The model part: the loader's work plus what the commands keep on it.
struct AdvIsmChara : AdvIsmCharaWork {
  int32_t lipWord;
  int32_t motionIndex;  // the motion the commands last played
  float motionWeight;
};

// The mouth of an MA character. States: 0 idle, 2 waiting for the voice, 3 voice started, 4
// speaking, 5 stopping.
struct AdvCharaLip {
  int32_t shape;
  int32_t motions[3];
  int32_t mouthMotion;
  AdvTween flap;
  uint8_t state;
  mmPlayHandle* voice;  // owned: released when the voice ends or the character goes
  MpVoiceLip clip;      // the voice's lip file (request, text, clip); its voice member stays null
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
  AdvCharaLip maLip;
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
  int32_t loadFrames;  // frames the current load has taken; a load that outlasts the limit fails
  int8_t state;
  PruvTask* swapFrom;  // the frozen portrait this one replaces, let go once this one shows or goes
};

// Loader states.
constexpr int8_t kAdvCharaMaFailed = 7;
constexpr int8_t kAdvCharaMaRunning = 6;
constexpr int8_t kAdvCharaIsmRunning = kAdvIsmCharaRunning;
constexpr int8_t kAdvCharaIsmFailed = kAdvIsmCharaFailed;
constexpr int8_t kAdvCharaMpRunning = 6;
constexpr int8_t kAdvCharaMpFinished = 7;
// Ten seconds at 60 frames: a load that has not ended by then has failed.
constexpr int32_t kAdvCharaLoadLimitFrames = 600;

struct AdvCharaManageWork {
  AdvManageWork base;
  PruvTask* draw3D;
  PruvTask* draw2D;
};

PruvTask* advCharaManageCreate(PruvTask* parent, int32_t draw3D, int32_t draw2D);
// Null draw parents put the manager's own draw parents into the DrawSolid and DrawScreen phases.
PruvTask* advCharaManageCreateNamed(PruvTask* parent, PruvTask* draw3DParent, PruvTask* draw2DParent,
                                    const char* name);
// The first character waiting in state 1 moves to 2, unless one is still starting (2..4), ended
// (7 and up) or broken (negative).
void advCharaManageStartNext(AdvCharaManageWork* manager);
// Resume clears the paused flag of every character; pause sets it and closes the model mouths.
void advCharaManageSetPaused(AdvCharaManageWork* manager, bool resume);
void advCharaManageNop();

// ---- Creation ----
// A character task under the manager (the work root for null): a reset record in state 1, or null.
PruvTask* advCharaCreateTask(PruvTask* parent, const char* name);
// The character with that id made by kind (0 picture a3, 1 MA a3/a4, 2 portrait a3 > 0, 3 model);
// null when the id is taken, the kind is unknown or nothing could be made.
AdvCharacter* advCharaCreate(AdvCharaManageWork* manager, int32_t kind, int32_t id, int32_t a3, int32_t a4);
void advCharaAttachDraw(AdvCharacter* chara, PruvTask* draw3DParent, PruvTask* draw2DParent);
AdvCharacter* advCharaSetPicture(AdvCharacter* chara, int32_t picture);
AdvCharacter* advCharaSetMa(AdvCharacter* chara, uint32_t number, int32_t second);
AdvCharacter* advCharaSetPortrait(AdvCharacter* chara, int32_t face, int32_t second, int32_t width, int32_t height);
AdvCharacter* advCharaSetModel(AdvCharacter* chara, int32_t model, int32_t textureSet);
void advCharaReset(AdvCharacter* chara);
void advCharaRelease(AdvCharacter* chara);

// ---- Portraits ----
void advMpCharaInit(AdvMpChara* mp, int32_t width, int32_t height);
// The motion table of n free entries under "WORK_MP_ANIME_MANAGE"; true when it exists.
bool advMpAnimeManageInit(MpWork* work, int32_t n);
void advMpCharaRelease(AdvMpChara* mp);
// One loader step; 1 once the portrait is finished or failed.
int32_t advMpCharaStep(AdvMpChara* mp);
bool advMpLoadAnime(MpWork* work, uint32_t faceId, int32_t motionId);
// An entry for the id (an existing one or the first free) loading the file; false when the table is
// missing or full.
bool advMpAnimeRequest(MpWork* work, int32_t motionId, int32_t archive, const char* path, int32_t priority);
void advMpApplyExpression(MpWork* work, uint32_t faceId, int32_t key);
void advMpResetExpression(MpWork* work);
void advMpResetParams(MpWork* work);
void advMpSetExpression(MpWork* work, const int32_t words[10]);
// True while a motion waits in the queue to be taken by the face.
bool advMpQueueBusy(const MpWork* work);
// Loads the motion (when needed) and queues it as the only one waiting; false when refused.
bool advMpQueueRequest(AdvMpChara* mp, int32_t motion, int32_t value);
void advMpQueueFlush(MpWork* work);

// ---- Per frame ----
// One frame of a character: loaders, draw block, tweens, state. 1 when the task is to die.
int32_t advCharaUpdate(AdvCharacter* chara);
void advCharaApplyDraw(AdvCharacter* chara);
void advCharaStepTweens(AdvCharacter* chara);
int32_t advCharaMaLoadStep(AdvCharacter* chara);
void advCharaMaLipStep(AdvCharacter* chara);
// Shape 0 the third mouth motion, 1 and 3 the first, 2 and 4 the second, others 0.
int32_t advCharaLipSelectMotion(const AdvCharaLip* lip, int32_t shape);
void advCharaDraw2D(AdvCharacter* chara);

// The logical screen the characters are placed on (960 by 544 without a window system).
float advCharaScreenW();
float advCharaScreenH();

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
void advCharaStartExitSlide(AdvCharacter* chara, int32_t exitCode, float seconds);
// Slot 0 centre, 1 left, 2 right (model offsets 0, -0.35, 0.35); any other slot x 0. The model glides
// from its old slot offset.
void advCharaSetModelSlot(AdvCharacter* chara, int32_t slot, float seconds);
void advCharaSetModelSlotById(AdvCharaManageWork* manager, int32_t id, int32_t slot, float seconds);
// Tween plus shake for the 2D kinds; a model leaves the outputs alone.
void advCharaGetScreenPos(const AdvCharacter* chara, float* x, float* y);

// The commands' operations on one character by id. These wait (0) or finish (1) as their commands
// do; an id with no character finishes at once.
int32_t advCharaMotion(int32_t* step, int32_t id, int32_t motion, int32_t value, int32_t flags);
int32_t advCharaMpQueueMotion(int32_t* step, AdvCharacter* chara, int32_t motion, int32_t value);
void advCharaMpStopMotion(int32_t id);
int32_t advCharaExpression(int32_t* step, int32_t id, int32_t expression);
int32_t advCharaFace(int32_t* step, AdvCharaManageWork* manager, AdvCharacter* chara, int32_t pattern);
int32_t advCharaEyeTween(int32_t* step, AdvCharaManageWork* manager, AdvCharacter* chara, float x, float y,
                         float seconds);
void advCharaMpSwapById(int32_t id, int32_t file);
// The old portrait leaves frozen over 0.01 s; a new one with the same id takes its place, tweens, shakes
// and motion. The new character, or null.
AdvCharacter* advCharaMpSwapStart(AdvCharaManageWork* manager, AdvCharacter* old, int32_t file);
// ---- Voices ----
// Command 600: voice > 0 plays on a free voice slot for the character with the id (or plainly when
// there is none), recorded in the message window and staged for the backlog; 0 waits until no voice
// plays (unless skipping); negative does nothing. Waits (0) while the scene is paused or hidden.
int32_t advCharaVoiceById(int32_t* step, int32_t id, int32_t voice);
// Starts voice (> 0) by the character's kind: MA and portrait speakers hold it looping until their
// mouth is ready and own the player (*speakerOwned), a model's lip file drives its face through a
// clip voice (nothing to record), a picture or no character plays it plainly. The player to record,
// or null; *started tells whether anything is to be reported.
mmPlayHandle* advCharaVoicePlay(AdvCharacter* chara, int32_t voice, int32_t slot, bool* speakerOwned, bool* started);
// The player a speaking MA or portrait character holds now; null when none.
mmPlayHandle* advCharaSpeakerVoice(const AdvCharacter* chara);
// The MA mouth: voice released, mouth motion 0, idle.
void advCharaMaVoiceStop(AdvCharacter* chara);
// The portrait's voice block: voice `voice` looping on `slot` with lip file `lipId`, driver state 2.
// False (and nothing else) when the voice has no file or does not play; a missing lip file leaves the
// mouth at rest.
bool advMpPlayVoice(MpWorkLip* lip, int32_t voice, int32_t slot, int32_t kind);
bool advMpPlayVoiceEx(MpWorkLip* lip, int32_t lipId, int32_t voice, int32_t slot, int32_t kind);
// The clip-driven mouth (lip mode 1): the voice before stopped, then voice `voice` looping on `slot`
// while the clip data at (archive, path) loads, driver state 2; the data's samples then drive the face's
// expression clip. False when the voice has no file (nothing changes) or does not play (the voice before
// is stopped all the same); missing or unreadable clip data leaves the mouth at rest while it plays.
bool advMpPlayClipVoice(MpWork* work, int32_t archive, const char* path, int32_t voice, int32_t slot);
// One frame of the portrait's mouth (while it has a face), by lip mode.
void advMpVoiceStep(MpWork* work);
void advMpClipVoiceStep(MpWork* work);
// Mouth to rest (a running clip stopped), voice player and lip data released, driver idle, lip mode 0.
void advMpVoiceStop(MpWork* work);
