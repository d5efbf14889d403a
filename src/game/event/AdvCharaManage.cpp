// Event characters: the manager and its draw parents, the character task and record, the per-frame
// update with its state machine, placement and exits, the MA kind with its mouth, and the operations
// the line procedures call on one character by id.

#include "game/event/AdvCharaManage.h"

#include <cstdio>
#include <cstring>

#include "anim2d/ma/MawPlay.h"
#include "base/Log.h"
#include "database/paths/DbPaths.h"
#include "game/core/GameCore.h"
#include "game/event/AdvResource.h"
#include "anim2d/face/FaceAnime.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/prim/Prim.h"
#include "graphics/texture/TexturePool.h"
#include "model/object/IsmDraw.h"
#include "model/object/IsmObjectSystem.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/system/SysAccessors.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/util/Random.h"
#include "ui/core/Wnd.h"

namespace {

constexpr int32_t kAdvCharaNameSize = 64;
constexpr int32_t kAdvCharaPathSize = 128;
constexpr int32_t kAdvCharaMaPriority = 3;
constexpr int32_t kAdvCharaDraw2DPriority = 1060;
// The draw tasks borrow the character's record and own nothing, so they have no use for a create
// or destroy call.
constexpr uint32_t kAdvCharaDrawFlags = kPruvCreateNoCreateCall | kPruvCreateNoDestroyCall;
// The MA pictures were laid out for a 960 by 544 screen.
constexpr float kAdvCharaMaScaleX = 1.3333334f;
// The two factors stretch the old layout to 1280 by 720: 1280 / 960 = 1.3333 and 720 / 544 =
// 1.3235.
constexpr float kAdvCharaMaScaleY = 1.3235294f;
constexpr float kAdvCharaSlotOffset = 0.35f;
constexpr int32_t kAdvCharaFaceRest = 5;


// Does nothing when run. It serves tasks that exist as parents for others or to give a model's
// draw a place in the draw order.
int advCharaNopTask(PruvTaskManager*, int, PruvTask*) { return kPruvRunChildren; }

AdvCharacter* advCharaOf(PruvTaskManager* tm, PruvTask* task) {
  return task != nullptr ? static_cast<AdvCharacter*>(tm->GetTaskWork(task)) : nullptr;
}

template <typename Fn>
void advCharaEach(AdvCharaManageWork* manager, Fn fn) {
  // Does nothing when the manager's own task is gone. The next child is read after fn returns, so
  // fn must not remove the task it is given. A child without a record ends the walk.
  PruvTaskManager* tm = gtfGetManager();
  if (manager == nullptr || tm == nullptr || advTaskWork(manager->base.task) == nullptr) return;
  for (PruvTask* child = tm->GetFirstChild(manager->base.task); child != nullptr; child = tm->GetNext(child)) {
    AdvCharacter* c = advCharaOf(tm, child);
    if (c == nullptr) break;
    fn(child, c);
  }
}

// State 0 means that loader was not used, and each kind has its own end states. A portrait has no
// failed state in this test, because advCharaUpdate makes it leave when its step reports failure.
bool advCharaLoaderBusy(const AdvCharacter* c) {
  const bool picture = c->pictureState != 0 && c->pictureState != 4;
  const bool ma = c->maState != 0 && c->maState != kAdvCharaMaRunning && c->maState != kAdvCharaMaFailed;
  const bool mp = c->mp.state != 0 && c->mp.state != kAdvCharaMpRunning;
  const bool ism = c->ism.state != 0 && c->ism.state != kAdvCharaIsmRunning && c->ism.state != kAdvCharaIsmFailed;
  return picture || ma || mp || ism;
}

// A requested load moves on when the character's turn comes.
void advCharaKickLoader(AdvCharacter* c) {
  // Loaders stay put in state 1, so a character can be created with its files named while another
  // is still loading. Moving 1 to 2 is what lets the loading begin.
  if (c->pictureState == 1) c->pictureState = 2;
  if (c->maState == 1) c->maState = 2;
  if (c->mp.state == 1) c->mp.state = 2;
  if (c->ism.state == 1) c->ism.state = 2;
}

void advCharaTweensReset(AdvCharacter* c) {
  advTweenInit(&c->x, 0.0f);
  advTweenInit(&c->y, 0.0f);
  advTweenInit(&c->scale, 1.0f);
  advTweenInit(&c->red, 1.0f);
  advTweenInit(&c->green, 1.0f);
  advTweenInit(&c->blue, 1.0f);
  // Alpha starts at 0, so a new character is invisible until a fade sets it, even if its shown
  // flag is on.
  advTweenInit(&c->alpha, 0.0f);
}

// The model's loader; once it runs, its toon draw starts under the character's draw task (lit as the
// field and battle light a unit model, not through the plain program that doubles its colour) and it
// turns to the camera every frame.
void advCharaIsmStep(AdvCharacter* c) {
  if (c->kind != kAdvCharaModel) return;
  // The earlier state is kept to catch the one step that enters running, so the toon draw is
  // started once and not on every frame.
  const int8_t before = c->ism.state;
  advIsmCharaStep(&c->ism);
  if (c->ism.state == kAdvCharaIsmRunning && before != kAdvCharaIsmRunning && c->ism.body.object != nullptr)
    ism2ObjStartDrawToon(c->ism.body.object, 0, c->modelDrawTask);
  if (c->ism.state == kAdvCharaIsmRunning) advIsmCharaAnimate(&c->ism);
}

// A swap's old portrait stays frozen on screen until its replacement shows, or leaves without ever
// showing (its load failed): either way the old one may go now.
void advCharaReleaseSwapped(AdvCharacter* c, bool force) {
  if (c->swapFrom == nullptr) return;
  // Force is used when the new character is being destroyed, since nobody would release the old
  // one after that.
  if (!force && c->state != kAdvCharaSettled && c->state != kAdvCharaLeaving) return;
  if (auto* old = static_cast<AdvCharacter*>(advTaskWork(c->swapFrom)); old != nullptr)
    old->flags &= static_cast<uint8_t>(~kAdvCharaFrozen);
  c->swapFrom = nullptr;
}

// The entry of a queued portrait motion not yet taken by the face, -1 for none.
int32_t advCharaMpWaitingMotion(const MpWork* work) {
  for (int32_t i = 0; work->motionTable != nullptr && i < work->motionCount; ++i)
    if (work->motionTable[i].state == kMpEntryRequested || work->motionTable[i].state == kMpEntryStart) return i;
  return -1;
}

// Moves one character from its load to its exit. State 1 has no case here: it waits for
// advCharaManageStartNext to set 2. The die flag asks the caller to end the task.
void advCharaStateStep(AdvCharacter* c, bool* die) {
  switch (c->state) {
    case 2:
      advCharaKickLoader(c);
      c->state = 3;
      break;
    case 3:
      // Kicked again because a loader may have been put in state 1 since the last frame. It would
      // never move on by itself, and the busy test below would hold the character here.
      advCharaKickLoader(c);
      if (advCharaLoaderBusy(c)) break;
      c->state = 4;
      [[fallthrough]];
    case 4:
      // The fade must be over before the character counts as settled, which is also what lets the
      // manager start the next one.
      if (advTweenIsMoving(&c->alpha)) break;
      if (c->kind == kAdvCharaMa) advMaPlay(c, 1);
      c->state = kAdvCharaSettled;
      QV_LOG_INFO("events: character %d ready", c->id);
      break;
    case kAdvCharaLeaving:
      // The mask keeps the fade, the two place bits and the turn. Bit 0x20 is set the whole time a
      // character is leaving, so testing the full value would never let it go.
      if ((advCharaGetBusy(c) & 0xf) != 0) break;
      // The end takes up to three frames: the first hides the character, the next pauses it and
      // the last marks it idle and lets the task die. A character already paused skips the middle
      // one.
      if ((c->flags & kAdvCharaShown) != 0) {
        c->flags &= static_cast<uint8_t>(~kAdvCharaShown);
      } else if ((c->flags & kAdvCharaPaused) == 0) {
        c->flags |= kAdvCharaPaused;
      } else {
        c->state = kAdvCharaIdle;
        *die = true;
      }
      break;
    default:
      break;
  }
}

int advCharaTask(PruvTaskManager* tm, int type, PruvTask* task) {
  auto* c = static_cast<AdvCharacter*>(tm->GetTaskWork(task));
  if (type == kPruvTaskCreate) return kPruvRunChildren;
  if (type == kPruvTaskDestroy) {
    tm->SetTaskWork(task, nullptr);
    if (c != nullptr) {
      // Must come first: if this character was replacing another, the old one is still frozen and
      // would otherwise stay on screen for good.
      advCharaReleaseSwapped(c, true);
      // Both draw tasks point at this record, so they are stopped before its contents are released
      // and its memory freed.
      advTaskKill(&c->drawTask);
      advTaskKill(&c->modelDrawTask);
      advCharaRelease(c);
      mlMemory::FreeInterface(c);
    }
    return kPruvRunChildren;
  }
  if (c == nullptr || advCharaUpdate(c) != 0) return kPruvKill;
  return kPruvRunChildren;
}

int advCharaDraw2DTask(PruvTaskManager* tm, int type, PruvTask* task) {
  if (type == kPruvTaskRun) advCharaDraw2D(static_cast<AdvCharacter*>(tm->GetTaskWork(task)));
  return kPruvRunChildren;
}

int advCharaModelDrawEnd(PruvTaskManager*, int type, PruvTask*) {
  if (type == kPruvTaskRun) {
    // Draws what is queued while the models' depth is still there. Clearing first would change
    // what the queued primitives are tested against.
    primFlush();
    grClear(2);  // the models' depth must not hide what the scene draws after them
  }
  return kPruvRunChildren;
}

int advCharaManageTask(PruvTaskManager* tm, int type, PruvTask* task) {
  auto* w = static_cast<AdvCharaManageWork*>(tm->GetTaskWork(task));
  if (type == kPruvTaskDestroy) {
    tm->SetTaskWork(task, nullptr);
    if (w != nullptr) {
      advTaskKill(&w->draw3D);
      advTaskKill(&w->draw2D);
      mlMemory::FreeInterface(w);
    }
    return kPruvRunChildren;
  }
  // A missing record is tolerated in the create call but ends the task on a later run, as there
  // would be nothing to manage.
  if (w == nullptr) return type == kPruvTaskCreate ? kPruvRunChildren : kPruvKill;
  advCharaManageStartNext(w);
  return kPruvRunChildren;
}

}  // namespace

// ---- The manager ----

PruvTask* advCharaManageCreate(PruvTask* parent, int32_t draw3D, int32_t draw2D) {
  (void)draw3D;  // the resource root always lets the manager make its own draw parents
  (void)draw2D;
  return advCharaManageCreateNamed(parent, nullptr, nullptr, "AdvCharaManage");
}

// Makes the manager with its two draw parents, which its characters' draw tasks later hang under.
// The record is allocated first and handed to the task, and is freed here if the task cannot be
// made. After that the task owns it.
PruvTask* advCharaManageCreateNamed(PruvTask* parent, PruvTask* draw3DParent, PruvTask* draw2DParent,
                                    const char* name) {
  PruvTaskManager* tm = gtfGetManager();
  if (tm == nullptr || name == nullptr) return nullptr;
  if (parent == nullptr) parent = gtfWork();
  if (parent == nullptr) return nullptr;
  auto* w = static_cast<AdvCharaManageWork*>(mlMemory::AllocInterfaceHigh(sizeof(AdvCharaManageWork), name));
  if (w == nullptr) {
    QV_LOG_ERROR("events: no memory for the manager %s", name);
    return nullptr;
  }
  std::memset(static_cast<void*>(w), 0, sizeof(AdvCharaManageWork));
  PruvTask* task = tm->CreateTask(parent, 0, name, 0, 0, advCharaManageTask, w);
  if (task == nullptr) {
    mlMemory::FreeInterface(w);
    return nullptr;
  }
  // advCharaEach and advCharaCreate reach the children through this handle, so no character can be
  // added or visited before it is set.
  w->base.task = task;
  char n[kAdvCharaNameSize];
  std::snprintf(n, sizeof n, "%s-Draw3D", name);
  // With no parent given, the draw parent goes into the game core's own phase. A result of null is
  // not fatal: advCharaAttachDraw then places each character's draw in that phase directly.
  w->draw3D = draw3DParent != nullptr ? tm->CreateTask(draw3DParent, 0, n, 0, 0, advCharaNopTask, nullptr)
                                      : gameCoreAddDrawSolidTask(n, 0, advCharaNopTask, nullptr);
  std::snprintf(n, sizeof n, "%s-Draw2D", name);
  w->draw2D = draw2DParent != nullptr
                  ? tm->CreateTask(draw2DParent, 0, n, 0, kAdvCharaDraw2DPriority, advCharaNopTask, nullptr)
                  : gameCoreAddDrawScreenTask(n, kAdvCharaDraw2DPriority, advCharaNopTask, nullptr);
  return task;
}

// Lets one character load at a time, in the order of the manager's children. With one settled and
// two in state 1, the first of the two becomes 2, and the other waits until that one has settled.
void advCharaManageStartNext(AdvCharaManageWork* manager) {
  bool starting = false;
  AdvCharacter* waiting = nullptr;
  advCharaEach(manager, [&](PruvTask*, AdvCharacter* c) {
    // States 2 to 4 cover loading and fading in. Values from 7 up and negative ones also hold the
    // next character back.
    if ((c->state >= 2 && c->state <= 4) || c->state >= 7 || c->state < 0) starting = true;
    if (waiting == nullptr && c->state == 1) waiting = c;
  });
  if (!starting && waiting != nullptr) waiting->state = 2;
}

// The flag means resume, not pause: true clears the paused bit and false sets it.
void advCharaManageSetPaused(AdvCharaManageWork* manager, bool resume) {
  advCharaEach(manager, [resume](PruvTask*, AdvCharacter* c) {
    if (resume) {
      c->flags &= static_cast<uint8_t>(~kAdvCharaPaused);
      return;
    }
    c->flags |= kAdvCharaPaused;
    // A paused model would keep the mouth shape it had at that moment, so the lips are put to the
    // rest shape.
    if (c->kind == kAdvCharaModel && c->ism.face.face != nullptr)
      faceAnimeSetLipShape(c->ism.face.face, kAdvCharaFaceRest);
  });
}

void advCharaManageNop() {}

// Packs what is still going on into bits: 0x1 fade, 0x2 across, 0x4 down, 0x8 turn, 0x10 loading,
// 0x20 leaving. A character that fades in and slides sideways while loading gives 0x13.
int32_t advCharaGetBusy(const AdvCharacter* chara) {
  if (chara == nullptr) return 0;
  int32_t bits = 0;
  if (advTweenIsMoving(&chara->alpha)) bits |= 0x1;
  if (advTweenIsMoving(&chara->x) || advTweenIsMoving(&chara->slideX)) bits |= 0x2;
  if (advTweenIsMoving(&chara->y) || advTweenIsMoving(&chara->slideY)) bits |= 0x4;
  if (advTweenIsMoving(&chara->ism.turn)) bits |= 0x8;
  if (advCharaLoaderBusy(chara)) bits |= 0x10;
  if (chara->state == kAdvCharaLeaving) bits |= 0x20;
  return bits;
}

int32_t advCharaManageGetBusy(AdvCharaManageWork* manager) {
  int32_t bits = 0;
  // The bits of all characters are merged, so the result tells what is still going on but not
  // which character does it.
  advCharaEach(manager, [&bits](PruvTask*, AdvCharacter* c) { bits |= advCharaGetBusy(c); });
  return bits;
}

// ---- Creation ----

PruvTask* advCharaCreateTask(PruvTask* parent, const char* name) {
  PruvTaskManager* tm = gtfGetManager();
  if (tm == nullptr || name == nullptr) return nullptr;
  if (parent == nullptr) parent = gtfWork();
  if (parent == nullptr) return nullptr;
  // The record is attached before the first run so the creator can fill it at once.
  auto* c = static_cast<AdvCharacter*>(mlMemory::AllocInterfaceHigh(sizeof(AdvCharacter), name));
  if (c == nullptr) {
    QV_LOG_ERROR("events: no memory for the character %s", name);
    return nullptr;
  }
  // advCharaReset clears just two of the flag bits and leaves the id alone, so the memory has to
  // be zeroed before it.
  std::memset(static_cast<void*>(c), 0, sizeof(AdvCharacter));
  advCharaReset(c);
  // Set after the reset, which puts 0 here. State 1 queues the character for its turn to load.
  c->state = 1;
  PruvTask* task = tm->CreateTask(parent, kPruvCreateUnique, name, 0, 0, advCharaTask, c);
  // The task's destroy call frees the record, so it is freed here only when there is no task to
  // own it.
  if (task == nullptr) mlMemory::FreeInterface(c);
  return task;
}

AdvCharacter* advCharaCreate(AdvCharaManageWork* manager, int32_t kind, int32_t id, int32_t a3, int32_t a4) {
  // An id can belong to one character at a time. A leaving character already has id -1, so its old
  // id can be used again while it is still on screen.
  if (manager == nullptr || advCharaFindById(manager, id) != nullptr) return nullptr;
  if (kind < kAdvCharaPicture || kind > kAdvCharaModel || (kind == kAdvCharaPortrait && a3 <= 0)) return nullptr;
  // The name carries the id and the file numbers: portrait 3 with face 12 becomes
  // "AdvCharaMp_3_12_0". The number of the picture kind is printed as unsigned.
  char name[kAdvCharaNameSize];
  if (kind == kAdvCharaPicture)
    std::snprintf(name, sizeof name, "AdvCharaPict_%d_%u", id, static_cast<uint32_t>(a3));
  else if (kind == kAdvCharaModel)
    std::snprintf(name, sizeof name, "AdvCharaIsm_%d_%d_%d", id, a3, a4);
  else
    std::snprintf(name, sizeof name, "%s_%d_%d_%d", kind == kAdvCharaMa ? "AdvCharaMa" : "AdvCharaMp", id, a3, a4);
  PruvTask* task = advCharaCreateTask(manager->base.task, name);
  auto* c = static_cast<AdvCharacter*>(advTaskWork(task));
  if (c == nullptr) {
    advTaskKill(&task);
    return nullptr;
  }
  c->id = id;
  // The draw task is chosen while the kind is still 0, so every character gets a 2D one.
  advCharaAttachDraw(c, manager->draw3D, manager->draw2D);
  switch (kind) {
    case kAdvCharaPicture:
      return advCharaSetPicture(c, a3);
    case kAdvCharaMa:
      return advCharaSetMa(c, static_cast<uint32_t>(a3), a4);
    case kAdvCharaPortrait:
      // A portrait gets a canvas of 880 by 880, and a negative second number counts as 0.
      return advCharaSetPortrait(c, a3, a4 > 0 ? a4 : 0, 880, 880);
    default:
      return advCharaSetModel(c, a3, a4);
  }
}

void advCharaAttachDraw(AdvCharacter* chara, PruvTask* draw3DParent, PruvTask* draw2DParent) {
  PruvTaskManager* tm = gtfGetManager();
  if (chara == nullptr || chara->kind < 0 || tm == nullptr) return;
  // The kinds up to the portrait draw in 2D. A model gets a draw task that does nothing itself:
  // its toon draw is started under it later, and the extra child clears the depth.
  if (chara->kind <= kAdvCharaPortrait) {
    chara->drawTask =
        draw2DParent != nullptr
            ? tm->CreateTask(draw2DParent, kAdvCharaDrawFlags, "AdvCharacterDraw2D", 0, 0, advCharaDraw2DTask, chara)
            : gameCoreAddDrawScreenTask("AdvCharacterDraw2D", 0, advCharaDraw2DTask, chara);
    return;
  }
  chara->modelDrawTask =
      draw3DParent != nullptr
          ? tm->CreateTask(draw3DParent, kAdvCharaDrawFlags, "AdvIsmCharacterDraw", 0, 0, advCharaNopTask, chara)
          : gameCoreAddDrawSolidTask("AdvIsmCharacterDraw", 0, advCharaNopTask, chara);
  if (chara->modelDrawTask != nullptr)
    tm->CreateTask(chara->modelDrawTask, kAdvCharaDrawFlags, "DrawEnd", 0, -1, advCharaModelDrawEnd, chara);
}

AdvCharacter* advCharaSetPicture(AdvCharacter* chara, int32_t picture) {
  if (chara == nullptr) return nullptr;
  chara->kind = kAdvCharaPicture;
  chara->picture = picture;
  // Requests the load without starting it. The four setters put their loader in state 1, and
  // advCharaKickLoader moves it on when the character's turn comes.
  chara->pictureState = 1;
  return chara;
}

AdvCharacter* advCharaSetMa(AdvCharacter* chara, uint32_t number, int32_t second) {
  if (chara == nullptr) return nullptr;
  chara->kind = kAdvCharaMa;
  chara->maNumber = number;
  chara->maSecond = second;
  chara->maState = 1;
  return chara;
}

AdvCharacter* advCharaSetPortrait(AdvCharacter* chara, int32_t face, int32_t second, int32_t width, int32_t height) {
  if (chara == nullptr) return nullptr;
  chara->kind = kAdvCharaPortrait;
  advMpCharaInit(&chara->mp, width, height);
  chara->mp.faceId = static_cast<uint32_t>(face);
  chara->mp.secondId = second;
  // The canvas is centred on the character's place.
  chara->mp.work.offsetX = -0.5f * static_cast<float>(width);
  // For a height of 880 the offset is -440, which puts the canvas's middle on the character's
  // position.
  chara->mp.work.offsetY = -0.5f * static_cast<float>(height);
  chara->mp.work.scale = 1.0f;
  chara->mp.state = 1;
  return chara;
}

AdvCharacter* advCharaSetModel(AdvCharacter* chara, int32_t model, int32_t textureSet) {
  if (chara == nullptr) return nullptr;
  chara->kind = kAdvCharaModel;
  chara->ism.body.modelId = model;
  chara->ism.body.textureId = 1;
  chara->ism.body.textureSet = textureSet;
  chara->ism.state = 1;
  return chara;
}

// Overwrites handles and pointers without releasing them, so it is meant for a fresh record or one
// that advCharaRelease has emptied. The frozen and skip flags survive it.
void advCharaReset(AdvCharacter* chara) {
  if (chara == nullptr) return;
  chara->drawTask = chara->modelDrawTask = nullptr;
  std::memset(static_cast<void*>(&chara->ism), 0, sizeof chara->ism);
  advIsmCharaInit(&chara->ism);
  maObjInit(&chara->ma);
  chara->maLip = AdvCharaLip{-1, {1, 2, 3}, 0, {}, 0, nullptr, {}};
  chara->maNumber = 0;
  chara->maSecond = 0;
  chara->maMotion = 0;
  chara->maScale = 1.0f;
  chara->maState = 0;
  sprDrawParamReset(&chara->sprite);
  for (float& v : chara->pictureColour) v = 1.0f;
  chara->picture = 0;
  chara->pictureState = 0;
  advCharaTweensReset(chara);
  advShakeClear(&chara->shakeX);
  advShakeClear(&chara->shakeY);
  chara->slotOffset = chara->modelOffsetY = 0.0f;
  advTweenInit(&chara->slideX, 0.0f);
  advTweenInit(&chara->slideY, 0.0f);
  advTweenInit(&chara->slideZ, 0.0f);
  chara->flags &= static_cast<uint8_t>(~(kAdvCharaPaused | kAdvCharaShown));
  chara->loadFrames = 0;
  chara->state = 0;
}

void advCharaRelease(AdvCharacter* chara) {
  if (chara == nullptr) return;
  // Motion and voice are stopped while the MA object still exists, and the object is released
  // after them.
  advMaPlay(chara, 0);
  advCharaMaVoiceStop(chara);
  maObjRelease(&chara->ma);
  // Portrait data is set up by advCharaSetPortrait alone, so other kinds must not release it.
  if (chara->kind == kAdvCharaPortrait) advMpCharaRelease(&chara->mp);
  chara->mp.state = 0;
  // The toon draw reads the object, so it has to stop before the model is released.
  if (chara->ism.body.object != nullptr) ism2ObjStopDraw(chara->ism.body.object);
  advCharaModelRelease(&chara->ism);
  // The texture goes back to the pool before the reset, which would lose the pointer.
  if (chara->sprite.param.texture != nullptr) gptRelease(chara->sprite.param.texture);
  sprDrawParamReset(&chara->sprite);
  chara->flags &= static_cast<uint8_t>(~kAdvCharaShown);
  advCharaTweensReset(chara);
}

// ---- Per frame ----

int32_t advCharaUpdate(AdvCharacter* chara) {
  // One frame of a character: loaders first, then draw values, then tweens and the state machine.
  // A result of 1 makes advCharaTask end the task.
  if (chara == nullptr) return 1;
  advCharaIsmStep(chara);
  advCharaMaLoadStep(chara);
  if (chara->ma.work != nullptr) mawUpdate(chara->ma.work);
  if (chara->kind == kAdvCharaPortrait && chara->mp.state != 0) {
    // Looked up before the step, because the step is what may turn the waiting entry into a
    // playing one. Comparing the two logs the start of a motion once.
    const int32_t waiting = advCharaMpWaitingMotion(&chara->mp.work);
    if (advMpCharaStep(&chara->mp) != 0) {
      // A portrait that cannot load leaves by itself. Its id becomes -1, so commands no longer
      // find it, and the leaving state lets advCharaReleaseSwapped free the portrait it was to
      // replace.
      advMpCharaRelease(&chara->mp);
      chara->state = kAdvCharaLeaving;
      chara->id = -1;
    } else if (waiting >= 0 && chara->mp.work.motionTable != nullptr &&
               chara->mp.work.motionTable[waiting].state == kMpEntryPlaying) {
      QV_LOG_INFO("events: character %d plays portrait motion %d", chara->id, chara->mp.work.motionTable[waiting].id);
    }
  }
  if (chara->pictureState == 2) {
    chara->pictureState = 0;  // nothing turns a picture number into a texture
  } else if (chara->pictureState == 3) {
    const int32_t code = sprDrawParamFromTexture(&chara->sprite);
    if (code == kTexReadyDone) {
      // The pivot goes to the lower edge, so a picture stands on its y position, which
      // advCharaFadeIn puts at the bottom of the screen.
      chara->sprite.param.pivotY = chara->sprite.param.height;
      chara->pictureState = 4;
    } else if (code != kTexReadyLoading) {
      chara->pictureState = 0;
    }
  }
  // The draw values are taken before the tweens are stepped, so what is shown is the state the
  // last frame ended with.
  advCharaApplyDraw(chara);
  advCharaReleaseSwapped(chara, false);
  // A frozen character still loads and keeps its draw values, but its tweens and its exit stand
  // still until the flag is cleared.
  if ((chara->flags & kAdvCharaFrozen) != 0) return 0;
  advCharaStepTweens(chara);
  bool die = false;
  advCharaStateStep(chara, &die);
  return die ? 1 : 0;
}

void advCharaApplyDraw(AdvCharacter* c) {
  if (c == nullptr) return;
  const float a = c->alpha.current;
  switch (c->kind) {
    case kAdvCharaPicture:
      c->pictureColour[0] = c->red.current;
      c->pictureColour[1] = c->green.current;
      c->pictureColour[2] = c->blue.current;
      c->pictureColour[3] = a;
      break;
    case kAdvCharaMa:
      c->ma.position[0] = c->x.current + c->shakeX.offset;
      c->ma.position[1] = c->y.current + c->shakeY.offset;
      c->ma.color[0] = c->red.current;
      c->ma.color[1] = c->green.current;
      c->ma.color[2] = c->blue.current;
      c->ma.color[3] = a;
      break;
    case kAdvCharaPortrait: {
      // The portrait is laid out on the 1280 by 720 layout.
      MpWork& w = c->mp.work;
      // Converts from screen units to the portrait layout: on a screen 960 wide, x = 480 becomes
      // 480 * 1280 / 960 = 640.
      w.posX = (c->x.current + c->shakeX.offset) * static_cast<float>(kMpWorkLayoutW) / advCharaScreenW();
      w.posY = (c->y.current + c->shakeY.offset) * static_cast<float>(kMpWorkLayoutH) / advCharaScreenH();
      w.scale = c->scale.current;
      w.colorR = c->red.current;
      w.colorG = c->green.current;
      w.colorB = c->blue.current;
      w.alpha = a;
      break;
    }
    case kAdvCharaModel: {
      AdvIsmChara& m = c->ism;
      AdvIsmTransform& t = m.body.transform;
      // Models are placed in their own space from the slide, the slot and the shake. The x and y
      // tweens, which hold screen positions, are not used for them.
      t.position[0] = c->slideX.current + c->slotOffset + c->shakeX.offset + m.basePos[0];
      t.position[1] = c->slideY.current + c->modelOffsetY + c->shakeY.offset + m.basePos[1] + m.hop;
      t.position[2] = c->slideZ.current + m.basePos[2];
      for (int i = 0; i < 3; ++i) t.scale[i] = m.baseScale[i] * m.scaleFactor * c->scale.current;
      // A fading model darkens and vanishes at half alpha: depth-tested models cannot blend.
      t.color[0] = t.color[1] = t.color[2] = a;
      // With alpha 0.6 the model is drawn at colour 0.6 and alpha 0.6. At 0.4 the alpha passed on
      // is 0.
      t.color[3] = a >= 0.5f ? a : 0.0f;
      break;
    }
    default:
      break;
  }
}

void advCharaStepTweens(AdvCharacter* c) {
  if (c == nullptr) return;
  AdvTween* block[] = {&c->x, &c->y, &c->scale, &c->red, &c->green, &c->blue, &c->alpha};
  if ((c->flags & kAdvCharaSkip) != 0) {
    // Starting a tween afresh at its own target ends it at once, so skipping puts the character
    // where the movement would have led.
    for (AdvTween* t : block) advTweenInit(t, t->target);
    for (AdvTween* t : {&c->slideX, &c->slideY, &c->slideZ}) advTweenInit(t, t->target);
  }
  for (AdvTween* t : block) advTweenStep(t);
  advTweenStep(&c->slideX);
  advTweenStep(&c->slideZ);
  // Shakes stand still while the system is busy or the character is paused. The tweens above run
  // on regardless.
  if (!sysIsBusy() && (c->flags & kAdvCharaPaused) == 0) {
    advShakeStep(&c->shakeX);
    advShakeStep(&c->shakeY);
  }
}

// Moves the MA loader one step per frame: request the file, wait for the object, request its
// textures, wait for them, then run the mouth. A failure ends in a state of its own, which
// advCharaLoaderBusy counts as finished, so the scene goes on without the picture.
int32_t advCharaMaLoadStep(AdvCharacter* c) {
  if (c == nullptr) return 1;
  const int8_t s = c->maState;
  // One counter covers states 3 to 5 together and is reset in state 2, so the limit applies to the
  // whole load and not to a single step.
  if (s >= 3 && s <= 5 && ++c->loadFrames > kAdvCharaLoadLimitFrames) {
    QV_LOG_WARN("events: MA character %u did not load in time; it shows nothing", c->maNumber);
    maObjRelease(&c->ma);
    c->maState = kAdvCharaMaFailed;
    return 1;
  }
  char path[kAdvCharaPathSize];
  switch (s) {
    case 2:
      // Number 0 names no file: waiting for one would hold the character (and the scene) for ever.
      c->maState = c->maNumber != 0 ? 3 : kAdvCharaMaFailed;
      c->loadFrames = 0;
      break;
    case 3: {
      const int32_t volume = pathEventCharaMa(path, sizeof path, c->maNumber, 1);
      if (volume >= 0 && maObjLoad(&c->ma, volume, path, kAdvCharaMaPriority)) {
        c->maState = 4;
      } else {
        QV_LOG_WARN("events: MA character %u cannot be requested; it shows nothing", c->maNumber);
        c->maState = kAdvCharaMaFailed;
      }
      break;
    }
    case 4:
      if (maObjIsLoadFailed(&c->ma)) {
        QV_LOG_WARN("events: MA character %u did not load; it shows nothing", c->maNumber);
        maObjRelease(&c->ma);
        c->maState = kAdvCharaMaFailed;
        break;
      }
      // The textures belong to an object that exists only after the file has been read, so they
      // cannot be requested earlier.
      if (c->ma.work == nullptr) break;
      // Without a texture path the load still moves on, and the wait in state 5 is bounded by the
      // frame limit.
      if (const int32_t volume = pathEventCharaMaDir(path, sizeof path, c->maNumber, 1); volume >= 0)
        maObjLoadTextures(&c->ma, volume, path, kAdvCharaMaPriority);
      c->maState = 5;
      break;
    case 5:
      if (maObjGetState(&c->ma) == 0) break;
      c->maScale = 1.0f;
      // The origin is the middle of the 960 by 544 layout the pictures were made for.
      c->ma.origin[0] = 480.0f;
      c->ma.origin[1] = 272.0f;
      c->ma.position[0] = advCharaScreenW() * 0.5f;
      c->ma.position[1] = advCharaScreenH() * 0.5f;
      advMaPlayLip(c, 0);
      c->maState = kAdvCharaMaRunning;
      break;
    case kAdvCharaMaRunning:
      // The mouth motion is chosen first and played in the same frame, so the lips do not lag
      // behind the choice.
      advCharaMaLipStep(c);
      advMaPlayLip(c, c->maLip.mouthMotion);
      break;
    case kAdvCharaMaFailed:
      return 1;
    default:
      break;
  }
  return 0;
}

int32_t advCharaLipSelectMotion(const AdvCharaLip* lip, int32_t shape) {
  if (lip == nullptr) return 0;
  // With the motions 1, 2, 3 that advCharaReset sets, shape 0 plays 3, shapes 1 and 3 play 1,
  // shapes 2 and 4 play 2, and any other value gives 0.
  switch (shape) {
    case 0:
      return lip->motions[2];
    case 1:
    case 3:
      return lip->motions[0];
    case 2:
    case 4:
      return lip->motions[1];
    default:
      return 0;
  }
}

void advCharaDraw2D(AdvCharacter* c) {
  // The shown flag alone decides about drawing here. A character can be loaded and settled and
  // still stay off the screen until something sets it.
  if (c == nullptr || (c->flags & kAdvCharaShown) == 0) return;
  if (c->kind == kAdvCharaPicture) {
    SpriteDrawParam& s = c->sprite.param;
    if (s.texture == nullptr) return;
    s.r = c->pictureColour[0];
    s.g = c->pictureColour[1];
    s.b = c->pictureColour[2];
    s.a = c->pictureColour[3];
    primDrawSprite(&s, c->x.current, c->y.current, 0.0f);
  } else if (c->kind == kAdvCharaMa && maObjGetState(&c->ma) == 1) {
    c->ma.scale[0] = c->maScale * kAdvCharaMaScaleX;
    c->ma.scale[1] = c->maScale * kAdvCharaMaScaleY;
    c->ma.scale[2] = 1.0f;
    maObjDraw(&c->ma);
  } else if (c->kind == kAdvCharaPortrait && c->mp.state == kAdvCharaMpRunning && c->mp.work.face != nullptr) {
    mpWorkDraw(&c->mp.work, true);
  }
}

float advCharaScreenW() {
  const float w = wndScaleScreenW(1.0f);
  // The fallback to the layout size also keeps advCharaApplyDraw from dividing by zero when the
  // window system reports no size.
  return w > 0.0f ? w : 960.0f;
}

float advCharaScreenH() {
  const float h = wndScaleScreenH(1.0f);
  return h > 0.0f ? h : 544.0f;
}

// ---- Placement and removal ----

void advCharaFadeIn(AdvCharacter* chara, float seconds) {
  if (chara == nullptr) return;
  // A portrait gets a time of 0 and so does not fade in gradually. The other kinds use the time
  // they are given.
  advTweenStart(&chara->alpha, 1.0f, chara->kind == kAdvCharaPortrait ? 0.0f : seconds);
  const float h = advCharaScreenH();
  float y = 0.0f;
  // The resting height depends on the kind. On a screen 544 high a picture gets 544, a portrait
  // 272, a model 32 and an MA character 0.
  if (chara->kind == kAdvCharaPicture) y = h;
  else if (chara->kind == kAdvCharaPortrait) y = h * 0.5f;
  else if (chara->kind == kAdvCharaModel) y = h - 512.0f;
  advTweenInit(&chara->y, y);
}

void advCharaSetSlot(AdvCharacter* chara, int32_t slot, int32_t entryCode, float seconds) {
  if (chara == nullptr) return;
  const float w = advCharaScreenW();
  const float h = advCharaScreenH();
  float x = w * 0.5f;
  if (slot == 1) x = w * 0.25f;
  else if (slot == 2) x = w * 0.75f;
  const float y = h * 0.5f;
  // The code holds two decimal fields: the last two digits choose the side, the two before them
  // top or bottom. Code 201 into slot 1 on a 960 by 544 screen starts at (0, 544) and ends at
  // (240, 272).
  const int32_t across = entryCode % 100;
  const int32_t down = (entryCode / 100) % 100;
  const float fromX = across == 1 ? 0.0f : across == 2 ? w : x;
  const float fromY = down == 1 ? 0.0f : down == 2 ? h : y;
  // Code 0 asks for no movement, so the character stands in its slot at once whatever the time.
  const float t = entryCode != 0 ? seconds : 0.0f;
  advTweenStartFrom(&chara->x, fromX, x, t);
  advTweenStartFrom(&chara->y, fromY, y, t);
}

void advCharaAppear(AdvCharacter* chara, int32_t slot, int32_t entryCode, float seconds) {
  if (chara == nullptr) return;
  advCharaFadeIn(chara, seconds);
  // Has to follow the fade, because both write y: the fade's resting height gives way to the
  // middle of the screen.
  advCharaSetSlot(chara, slot, entryCode, seconds);
  chara->flags |= kAdvCharaShown;
}

void advCharaSetModelSlot(AdvCharacter* chara, int32_t slot, float seconds) {
  if (chara == nullptr) return;
  const float w = advCharaScreenW();
  float x = 0.0f;
  float offset = 0.0f;
  if (slot == 0) {
    x = w * 0.5f;
  } else if (slot == 1) {
    x = w * 0.25f;
    offset = -kAdvCharaSlotOffset;
  } else if (slot == 2) {
    x = w * 0.75f;
    offset = kAdvCharaSlotOffset;
  }
  advTweenStart(&chara->x, x, seconds);
  // The slide starts at the difference between the slots, so the model does not jump. Going from
  // slot 1 to slot 2, slideX runs from -0.70 to 0 over an offset of 0.35, and the sum moves from
  // -0.35 to 0.35.
  advTweenStartFrom(&chara->slideX, chara->slotOffset - offset, 0.0f, seconds);
  chara->slotOffset = offset;
}

void advCharaSetModelSlotById(AdvCharaManageWork* manager, int32_t id, int32_t slot, float seconds) {
  advCharaSetModelSlot(advCharaFindById(manager, id), slot, seconds);
}

void advCharaGetScreenPos(const AdvCharacter* chara, float* x, float* y) {
  // For a missing character or a model the outputs are left untouched, so the caller must give
  // them a value beforehand.
  if (chara == nullptr || chara->kind == kAdvCharaModel) return;
  if (x != nullptr) *x = chara->x.current + chara->shakeX.offset;
  if (y != nullptr) *y = chara->y.current + chara->shakeY.offset;
}

void advCharaStartExitSlide(AdvCharacter* chara, int32_t exitCode, float seconds) {
  if (chara == nullptr) return;
  const int32_t across = exitCode % 100;
  const int32_t down = (exitCode / 100) % 100;
  if (across == 1 || across == 2) {
    advTweenStart(&chara->x, across == 1 ? 0.0f : advCharaScreenW(), seconds);
    // The slot offset moves into the slide and is then cleared, so the sum is the same at the
    // start. A model in slot 1 leaving to the left runs from -0.35 to -1.0.
    advTweenStartFrom(&chara->slideX, chara->slotOffset, across == 1 ? -1.0f : 1.0f, seconds);
    chara->slotOffset = 0.0f;
  }
  if (down == 1) advTweenStart(&chara->y, 0.0f, seconds);
  else if (down == 2) advTweenStart(&chara->y, advCharaScreenH(), seconds);
}

void advCharaStartExit(AdvCharacter* chara, int32_t exitCode, float seconds) {
  // An exit under way is not restarted, so a second request cannot change its direction or time.
  if (chara == nullptr || chara->state == kAdvCharaLeaving) return;
  advCharaStartExitSlide(chara, exitCode, seconds);
  chara->state = kAdvCharaLeaving;
  // The id is given up at once: commands no longer reach the leaving character, and a new one may
  // take its number.
  chara->id = -1;
  if (chara->kind == kAdvCharaMa) advMaPlayLip(chara, 0);
}

void advCharaRemove(PruvTask** slot, int32_t exitCode, float seconds, bool freeze) {
  if (slot == nullptr) return;
  auto* c = static_cast<AdvCharacter*>(advTaskWork(*slot));
  if (c == nullptr) return;
  // Without a time or a freeze there is nothing to show, and the task is killed directly. A frozen
  // character stays as it is until someone clears the flag.
  if (seconds > 0.0f || freeze) {
    advCharaStartExit(c, exitCode, seconds);
    if (freeze) c->flags |= kAdvCharaFrozen;
    return;
  }
  advTaskKill(slot);
}
int32_t advCharaMotion(int32_t* step, int32_t id, int32_t motion, int32_t value, int32_t flags) {
  (void)flags;
  AdvCharacter* c = advCharaFindById(advResourceGetCharaWork(), id);
  // A missing character reports 1, so a script does not wait for it.
  if (c == nullptr) return 1;
  return advCharaMotionStep(step, c, motion, value);
}

int32_t advCharaMpQueueMotion(int32_t* step, AdvCharacter* chara, int32_t motion, int32_t value) {
  if (step == nullptr || chara == nullptr || chara->kind != kAdvCharaPortrait) return 1;
  AdvMpChara& mp = chara->mp;
  if (motion <= 0) {
    // Motion 0 empties the queue and a negative one does nothing. Neither leaves anything to wait
    // for.
    if (motion == 0) advMpQueueFlush(&mp.work);
    return 1;
  }
  switch (*step) {
    case 0:
    case 1:
      // A refused request counts as finished. Otherwise step 2 returns 0 until the queue is idle,
      // and the step number keeps the motion from being queued twice.
      if (!advMpQueueRequest(&mp, motion, value)) return 1;
      *step = 2;
      return 0;
    case 2:
      if (advMpQueueBusy(&mp.work)) return 0;
      *step = 3;
      return 1;
    default:
      return 1;
  }
}

void advCharaMpStopMotion(int32_t id) {
  AdvCharacter* c = advCharaFindById(advResourceGetCharaWork(), id);
  if (c != nullptr && c->kind == kAdvCharaPortrait) advMpQueueFlush(&c->mp.work);
}

int32_t advCharaExpression(int32_t* step, int32_t id, int32_t expression) {
  AdvCharaManageWork* manager = advResourceGetCharaWork();
  return advCharaFace(step, manager, advCharaFindById(manager, id), expression);
}

int32_t advCharaFace(int32_t* step, AdvCharaManageWork* manager, AdvCharacter* chara, int32_t pattern) {
  (void)manager;
  if (chara != nullptr && chara->kind == kAdvCharaPortrait) {
    // Once the character is idle a queued motion gives way to the expression.
    if (step != nullptr && *step == 0) {
      // Returning 0 makes the caller try again, so the expression waits until the portrait has
      // loaded and faded in.
      if (chara->state != kAdvCharaIdle && chara->state != kAdvCharaSettled) return 0;
      if (advMpQueueBusy(&chara->mp.work)) {
        // Step 1 makes the next call pass over this check, so the expression is applied one call
        // after the flush without looking at the queue again.
        advMpQueueFlush(&chara->mp.work);
        *step = 1;
        return 0;
      }
    }
    // The key is stored even when the face is not set up yet, and it is applied now only if there
    // are parameters to write to.
    chara->mp.expressionKey = pattern > 0 ? pattern : 0;
    if (chara->mp.work.face != nullptr && chara->mp.work.paramCount > 0)
      advMpApplyExpression(&chara->mp.work, chara->mp.faceId, chara->mp.expressionKey);
    return 1;
  }
  if (chara == nullptr || chara->kind != kAdvCharaModel) return 1;
  const int8_t s = chara->ism.state;
  // A model that is still loading answers 0 to be asked again. A failed one is finished, with no
  // face to change.
  if (s != 0 && s != kAdvCharaIsmRunning && s != kAdvCharaIsmFailed) return 0;
  if (chara->ism.face.face != nullptr) ism2ObjSetFacePattern(chara->ism.body.object, pattern);
  return 1;
}

int32_t advCharaEyeTween(int32_t* step, AdvCharaManageWork* manager, AdvCharacter* chara, float x, float y,
                         float seconds) {
  (void)step;
  (void)manager;
  if (chara == nullptr || chara->kind != kAdvCharaModel) return 1;
  advTweenStart(&chara->ism.face.eyeX, x, seconds);
  advTweenStart(&chara->ism.face.eyeY, y, seconds);
  // Done at once: the eyes go on moving while the script runs.
  return 1;
}

AdvCharacter* advCharaMpSwapStart(AdvCharaManageWork* manager, AdvCharacter* old, int32_t file) {
  if (manager == nullptr || old == nullptr || old->kind != kAdvCharaPortrait) return nullptr;
  const int32_t id = old->id;
  // The exit must begin before the new portrait is created, because it gives up the id and
  // advCharaCreate refuses an id in use. That is also why the id was saved above.
  advCharaStartExit(old, 0, 0.01f);
  old->flags |= kAdvCharaFrozen;
  AdvCharacter* c = advCharaCreate(manager, kAdvCharaPortrait, id, file, 0);
  if (c == nullptr) {
    old->flags &= static_cast<uint8_t>(~kAdvCharaFrozen);  // nothing will take its place: let it go
    return nullptr;
  }
  AdvTween* to[] = {&c->x, &c->y, &c->scale, &c->red, &c->green, &c->blue, &c->alpha, &c->slideX, &c->slideY, &c->slideZ};
  const AdvTween* from[] = {&old->x,    &old->y,     &old->scale,  &old->red,    &old->green,
                            &old->blue, &old->alpha, &old->slideX, &old->slideY, &old->slideZ};
  // The two lists must name the same tweens in the same order. Copying them whole lets the new
  // face carry on any movement and fade from where the old one stood.
  for (size_t i = 0; i < sizeof to / sizeof to[0]; ++i) *to[i] = *from[i];
  c->shakeX = old->shakeX;
  c->shakeY = old->shakeY;
  c->slotOffset = old->slotOffset;
  c->modelOffsetY = old->modelOffsetY;
  c->mp.expressionKey = 0;
  c->mp.motion = old->mp.motion;  // queued again once the new face is set up
  PruvTaskManager* tm = gtfGetManager();
  // swapFrom holds a task and not a record, so the old portrait's task is found by comparing
  // records. advCharaReleaseSwapped uses it to let the old one go.
  for (PruvTask* t = tm->GetFirstChild(manager->base.task); t != nullptr; t = tm->GetNext(t))
    if (tm->GetTaskWork(t) == old) c->swapFrom = t;
  return c;
}

void advCharaMpSwapById(int32_t id, int32_t file) {
  AdvCharaManageWork* manager = advResourceGetCharaWork();
  AdvCharacter* old = advCharaFindById(manager, id);
  if (file < 0) file = 0;
  if (old == nullptr || file == 0 || static_cast<uint32_t>(file) == old->mp.faceId) return;
  // Shown at once, as there is no script step to do it later. advCharaDraw2D still draws nothing
  // until the portrait is running, and the frozen old one fills the gap.
  if (AdvCharacter* c = advCharaMpSwapStart(manager, old, file); c != nullptr) c->flags |= kAdvCharaShown;
}

