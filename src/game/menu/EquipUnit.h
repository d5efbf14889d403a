#pragma once
// The unit preview on screen. EquipUnitView renders a model off screen (into a surface at twice the
// logical size, then through the post effect into the finished picture) and draws that picture as a
// sprite, fading the previous picture out when the model changes. The task "EquipUnit" bundles one
// body, one gear and one view with its camera and pad control; the window "UiEquipUnit" is the same
// preview as a window. The item model window and the library viewer use the view and pad functions on
// records of their own.
//
// Every operation accepts a null record and does nothing (queries answer 0 or false). Main thread
// only: the task and its draw tasks run inside one frame's task tree.

#include <cstdint>

#include "game/core/GameCore.h"
#include "game/event/AdvTween.h"
#include "game/menu/EquipUnitModel.h"
#include "graphics/sprite/SpriteParam.h"

struct IsmObject;
struct PruvTask;
class PruvTaskManager;
struct TextureRecord;
struct stChara;
struct WndObject;

struct EquipUnitView {
  IsmObject* model;
  TextureRecord* screen0;  // the finished picture
  int32_t pushed0;
  TextureRecord* screen1;  // snapshot of the previous picture
  uint8_t pushed1;
  TextureRecord* screen2;  // the model is rendered into it
  uint8_t pushed2;
  float savedClear[4];
  SpriteDrawParam picture;
  SpriteDrawParam fadePicture;
  AdvTween pictureAlpha;
  AdvTween fadeAlpha;
  uint8_t toon;
  uint8_t postEffect;
  int32_t width;
  int32_t height;
};

struct EquipUnit {
  PruvTask* drawTask;
  IsmObject* model;
  EquipUnitBody body;
  EquipUnitGear gear;
  EquipUnitView view;
  float projectionScale;
  GameCamera savedCamera;
  GameLightBlock savedLights;
  uint8_t padLock;
  uint8_t state;
};

// Preview states.
enum : uint8_t { kEquipUnitIdle = 0, kEquipUnitShown = 5, kEquipUnitRelease = 6 };

// ---- Task ----
bool equipUnitCreate();
void equipUnitDestroy();
EquipUnit* equipUnitGet();
// Shows a unit: -1 for no unit (nothing changes), 0 for a null preview, 1 after a body change, else
// the last equipment setter's result.
int32_t equipUnitSetChara(EquipUnit* preview, const stChara* unit);
// One frame of the preview's state machine; 1 once released (state 6).
int32_t equipUnitStep(EquipUnit* preview);
void equipUnitInit(EquipUnit* preview);
// Releases the view, the gear (detached from the model) and the body.
void equipUnitReleaseAll(EquipUnit* preview);

void equipUnitSetPadLock(EquipUnit* preview, uint8_t lock);
void equipUnitLockPad(EquipUnit* preview);
void equipUnitUnlockPad(EquipUnit* preview);
void equipUnitSetState(EquipUnit* preview, uint8_t state);
void equipUnitClearState(EquipUnit* preview);
bool equipUnitIsState(const EquipUnit* preview, uint8_t state);
bool equipUnitHasModel(const EquipUnit* preview);
bool equipUnitHasPostEffect(const EquipUnit* preview);

// ---- View ----
PruvTask* equipUnitSetupDraw(EquipUnitView* view, int32_t width, int32_t height);
void equipUnitViewInit(EquipUnitView* view, int32_t width, int32_t height);
SpriteDrawParam* equipUnitSpriteInit(SpriteDrawParam* sprite);
void equipUnitViewBindScreen(EquipUnitView* view, SpriteDrawParam* sprite, TextureRecord* screen);
void equipUnitViewCapture(EquipUnitView* view);
void equipUnitViewDraw(EquipUnitView* view, float x, float y, float z, float alpha);
void equipUnitViewRelease(EquipUnitView* view);
// Starts the old picture fading out over `seconds` from the current picture's alpha: snapshot into
// screen 1, the fading sprite bound to it, the current sprite cleared and its alpha 0. Nothing when
// the current picture shows nothing.
void equipUnitViewCrossFade(EquipUnitView* view, float seconds);
// The draw callbacks (DrawSolid phase): the model pass and its end.
int equipUnitDrawBegin(PruvTaskManager* manager, int type, PruvTask* task);
int equipUnitDrawEnd(PruvTaskManager* manager, int type, PruvTask* task);

// ---- Camera and pad ----
void equipUnitSetupCamera();
void equipUnitAimCamera(const EquipUnitBody* body, float scale);
// 60 / fps, 0 when fps is not positive.
float equipUnitPadStep(float fps);
void equipUnitPadControl(EquipUnit* preview, float fps);
void equipUnitBodyPanX(EquipUnitBody* body, float step, float min, float max);
void equipUnitBodyPanY(EquipUnitBody* body, float step, float min, float max);
void equipUnitModelTurn(AdvIsmTransform* transform, float step);
void equipUnitCameraZoom(float min, float max, float factor);
void equipUnitCameraOrbit(float fps);

// ---- Window form ----
WndObject* equipUnitWndCreate();
