#pragma once
// "RB_ScriptControl": the battle's control script ("mainCamera" and one "main" thread per actor) and
// scene mode, in which scripts rather than the turn logic move the actors and the camera. Also the
// battle's script command set (2501..2912), registered once on the script VM by the RPG core.

#include <cstdint>

struct BattleParts;
struct BattleWork;
struct IsmObject;
struct PruvTask;
class PruvTaskManager;
struct RbCharaWork;
struct RpgUnit;
struct Stcm2LoaderSlot;
struct Stcm2Vm;

constexpr uint32_t kRbScriptSceneMode = 0x1;
constexpr uint32_t kRbScriptCameraMode = 0x2;
constexpr uint32_t kRbScriptRefreshWanted = 0x4;
constexpr uint32_t kRbScriptRefreshing = 0x8;

struct RbScriptControlWork {
  PruvTask** handleSlot;
  int32_t state;  // 0 loading, 1 running
  uint32_t flags;
  Stcm2LoaderSlot* script;
  int32_t cameraThread;  // -1 not started
};

PruvTask* rbScriptControlCreate(BattleWork* battle, PruvTask** slot);
int rbScriptControlTask(PruvTaskManager* manager, int mode, PruvTask* task);
RbScriptControlWork* rbScriptGetControl();
bool rbScriptHasScript();
// The control script once it has settled ready; null while loading, failed or absent.
Stcm2LoaderSlot* rbScriptGetSlot();
void rbScriptSetSceneMode(bool on);
bool rbScriptIsSceneMode();
void rbScriptSetCameraMode(bool on);
bool rbScriptIsCameraMode();
void rbScriptSetWorksRunning(bool run);
void rbScriptPokeCamera();
void rbScriptRequestRefresh();
// Fills the battle seams the control answers (script loaded, actor threads, scene mode).
void rbScriptFillParts(BattleParts* parts);

// Registers 2501..2912 on the VM (the running host's when null); the count registered.
int32_t rbScriptRegisterCommands(Stcm2Vm* vm = nullptr);

void rbActorPauseVoice(RbCharaWork* actor, bool pause);
IsmObject* rbUnitGetAttachModel1(const RpgUnit* unit);
IsmObject* rbUnitGetAttachModel2(const RpgUnit* unit);

// ---- Tables the commands use ----
int32_t rbScriptVoiceNumber(int32_t kind, int32_t index);
int32_t rbScriptMotionByKind(int32_t kind, int32_t index);
// Script curve code to tween curve type.
int32_t rbScriptCurve(int32_t code);

// Model handles: scripts hold small ids, never addresses. 0 is no model; a stale id resolves to null.
int32_t rbScriptModelHandle(IsmObject* model);
IsmObject* rbScriptModelFromHandle(int32_t handle);
void rbScriptModelHandlesClear();
