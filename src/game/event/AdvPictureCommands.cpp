// The scene-picture commands: backgrounds (3050, 3051, 3250), stills (3220/3222, 3230, 3240, 3241,
// 3243, 3252), effects (3200/3210) and the fade colour and pattern of the wait command (3005/3010).

#include <algorithm>
#include <cmath>

#include "base/Log.h"
#include "game/event/AdvBgManage.h"
#include "game/event/AdvCommand.h"
#include "game/event/AdvEffectManage.h"
#include "game/event/AdvFade.h"
#include "game/event/AdvPart.h"
#include "game/event/AdvResource.h"
#include "game/event/AdvStillManage.h"
#include "game/event/AdvSystem.h"
#include "anim2d/ssa/SsaPlayer.h"
#include "script/cwd/CwdLoader.h"
#include "script/vm/Stcm2Vm.h"
#include "ui/core/Wnd.h"

namespace {

constexpr int kPicDone = kStcm2ResultAdvance;
// Returned by a command that has to wait. It is then run again from its top, so anything done
// before returning this must bear repeating or be guarded by the command state, as the shakes do.
constexpr int kPicAgain = kStcm2ResultYield;

int32_t picInt(Stcm2Vm* vm, int n) { return stcm2ArgInt(vm, n); }
float picFloat(Stcm2Vm* vm, int n) { return stcm2ArgFloat(vm, n); }

// Without an event part the mode is 0, so neither quitting nor skipping is reported.
uint32_t picPlayMode() {
  const AdvPartWork* p = advGetPartWork();
  return p != nullptr ? p->playMode : 0;
}

bool picQuit() { return (picPlayMode() & kAdvPlayQuit) != 0; }
bool picSkip() { return (picPlayMode() & kAdvPlaySkip) != 0; }

// The member pointer lets one helper serve backgrounds, stills and effects. The result is null
// when there is no resource work, and callers either test it or hand it on to a lookup.
AdvManageWork* picManager(PruvTask* AdvResourceWork::*field) {
  AdvResourceWork* r = advGetResourceWork();
  return r != nullptr ? advResourceGetManager(r->*field) : nullptr;
}

// Seconds from a script: a time that is not a finite non-negative number is no time.
float picSeconds(float s) { return std::isfinite(s) && s > 0.0f ? s : 0.0f; }

// Clamps before scaling: 128 gives about 0.502, 300 gives 1.0 and -5 gives 0.0.
float picByte(int32_t v) { return static_cast<float>(std::clamp(v, 0, 255)) / 255.0f; }

// The shake arguments shared by the background and still shakes.
struct PicShake {
  // For stills this is a bit set: 1 shakes X, 2 shakes Y, 3 both. Any value below 1 asks for
  // running shakes to stop.
  int32_t axes;
  float lower, upper, period, seconds;
};

// Reads arguments 0 to 4 in field order. While skipping, the duration is halved, so 2.0 seconds
// become 1.0; a time of 0 stays 0 and still counts as no time in the callers' wait test.
PicShake picShakeArgs(Stcm2Vm* vm) {
  PicShake s{picInt(vm, 0), picFloat(vm, 1), picFloat(vm, 2), picFloat(vm, 3), picSeconds(picFloat(vm, 4))};
  if (picSkip()) s.seconds *= 0.5f;
  return s;
}

// After an instant anchor change an animated still takes the jump as one step of its layer.
void picStillTakeAnchor(AdvStillRecord* still, int32_t sub, float seconds) {
  // The exact comparison with zero works because picSeconds turns every unusable time into exactly
  // 0.0. A timed change is left to its tween.
  if (still == nullptr || still->kind != kAdvStillAnimated || seconds != 0.0f) return;
  if (sub != 400 && sub != 401 && sub != 402 && sub != 410 && sub != 411 && sub != 420 && sub != 422) return;
  AdvStillMa& m = still->ma;
  // The old anchor has to be saved before it is overwritten, or the layer would see no step
  // between the two.
  m.prevAnchor[0] = m.anchor[0];
  m.prevAnchor[1] = m.anchor[1];
  m.anchor[0] = still->control.anchorX.current;
  m.anchor[1] = still->control.anchorY.current;
}

// Integer arguments sit in 2 to 4, floats in 6 to 9 and the time in 10. Create, close and fade-in
// are handled before the null test; every later sub-command quietly does nothing when no still has
// this id.
int picStillSub(Stcm2Vm* vm, const AdvManageWork* stills, int32_t id, int32_t sub) {
  const float a6 = picFloat(vm, 6);
  const float a7 = picFloat(vm, 7);
  const float s = picSeconds(picFloat(vm, 10));
  if (sub == 0) {
    advStillCreate(stills, id, picInt(vm, 2), picInt(vm, 3), picInt(vm, 4) != 0);
    return kPicDone;
  }
  if (sub == -1) {
    // A negative id closes every still over the same time; an id that matches none is ignored.
    if (id < 0)
      advStillCloseAll(stills, s);
    else if (PruvTask* t = advChildFindByWord0(stills, id); t != nullptr)
      advStillClose(t, s);
    return kPicDone;
  }
  AdvStillRecord* still = advStillGetRecord(advChildFindByWord0(stills, id));
  // This runs ahead of the null test, so advStillFadeIn also receives a missing still and decides
  // the outcome. A result of 0 repeats the command; anything else ends it.
  if (sub == 1) return advStillFadeIn(still, s) == 0 ? kPicAgain : kPicDone;
  if (still == nullptr) return kPicDone;
  AdvStillControl& c = still->control;
  const bool ma = still->kind == kAdvStillAnimated;
  switch (sub) {
    // Back to the neutral placement without any time: anchor and position 0, scale and opacity 1.
    // The colour tweens are not touched.
    case 10:
      advTweenStartFrom(&c.anchorX, 0.0f, 0.0f, 0.0f);
      advTweenStartFrom(&c.anchorY, 0.0f, 0.0f, 0.0f);
      advVec3Set(&c.posX, 0.0f, 0.0f, 0.0f);
      advTweenStartFrom(&c.scaleX, 1.0f, 1.0f, 0.0f);
      advTweenStartFrom(&c.scaleY, 1.0f, 1.0f, 0.0f);
      advTweenStartFrom(&c.alpha, 1.0f, 1.0f, 0.0f);
      break;
    case 20:
      advStillMaPlay(still, picInt(vm, 2));
      break;
    case 100:
      advPairTween(&c.posX, &c.posY, a6, a7, s);
      break;
    case 101:
      advTweenStart(&c.posX, a6, s);
      break;
    case 102:
      advTweenStart(&c.posY, a6, s);
      break;
    // Here a6 is a share of the screen width, not a position: 0.5 moves to half of what
    // wndScaleScreenW gives for 1.0. Sub-command 112 does the same with the height.
    case 111:
      advTweenStart(&c.posX, a6 * wndScaleScreenW(1.0f), s);
      break;
    case 112:
      advTweenStart(&c.posY, a6 * wndScaleScreenH(1.0f), s);
      break;
    case 300:
      advPairTween(&c.scaleX, &c.scaleY, a6, a7, s);
      break;
    case 400:
      advPairTween(&c.anchorX, &c.anchorY, a6, a7, s);
      break;
    case 401:
      advTweenStart(&c.anchorX, a6, s);
      break;
    case 402:
      advTweenStart(&c.anchorY, a6, s);
      break;
    // Centres the anchor. Range holds the low X and Y, then the high X and Y, so {0, 0, 720, 1280}
    // gives (360, 640). A still that is not animated has its sprite pivot set at once and ignores
    // the time.
    case 410:
      if (ma) {
        advPairTween(&c.anchorX, &c.anchorY, (still->ma.range[0] + still->ma.range[2]) * 0.5f,
                     (still->ma.range[1] + still->ma.range[3]) * 0.5f, s);
      } else {
        still->sprite.param.pivotX = still->sprite.param.width * 0.5f;
        still->sprite.param.pivotY = still->sprite.param.height * 0.5f;
      }
      break;
    // Places the X anchor at a fraction of the range: from 100 to 500 with a6 = 0.25 it lands on
    // 200. Values outside 0 to 1 are not clamped and fall outside the range. Sub-command 422 is
    // the Y counterpart.
    case 411:
      if (ma)
        advTweenStart(&c.anchorX, still->ma.range[0] + (still->ma.range[2] - still->ma.range[0]) * a6, s);
      else
        still->sprite.param.pivotX = still->sprite.param.width * a6;
      break;
    case 422:
      if (ma)
        advTweenStart(&c.anchorY, still->ma.range[1] + (still->ma.range[3] - still->ma.range[1]) * a6, s);
      else
        still->sprite.param.pivotY = still->sprite.param.height * a6;
      break;
    case 420:
      // A zero offset skips the axis altogether, so a tween already running there is not
      // restarted.
      if (a6 != 0.0f) advTweenStartBy(&c.anchorX, a6, s);
      if (a7 != 0.0f) advTweenStartBy(&c.anchorY, a7, s);
      break;
    case 500:
      advTripleTween(&c.red, &c.green, &c.blue, a6, a7, picFloat(vm, 8), s);
      break;
    case 600:
      advTweenStart(&c.alpha, a6, s);
      break;
    // Moves the anchor without shifting the picture's offset from it: position and anchor change
    // by the same amount. With anchor 100, position 50 and a6 = 300, the position goes to 300 -
    // 100 + 50 = 250. The scale tween runs alongside.
    case 700:
      advTweenStart(&c.posX, a6 - c.anchorX.current + c.posX.current, s);
      advTweenStart(&c.posY, a7 - c.anchorY.current + c.posY.current, s);
      // Must follow the two position tweens, which read the old anchor; with a time of 0 the
      // anchor's current value would already be the new one.
      advPairTween(&c.anchorX, &c.anchorY, a6, a7, s);
      advPairTween(&c.scaleX, &c.scaleY, picFloat(vm, 8), picFloat(vm, 9), s);
      break;
    default:
      return kPicDone;
  }
  // Has to come after the switch, since it reads the anchor values that an instant tween has just
  // set.
  picStillTakeAnchor(still, sub, s);
  return kPicDone;
}

}  // namespace

int advCmdBgSet(Stcm2Vm* vm) {
  if (!advCmdHasArgs(vm, 3050)) return kPicDone;
  // Backgrounds are looked up by the second word of their work, while stills are looked up by the
  // first. An unknown number makes the command a no-op.
  AdvBgRecord* bg = advBgGetRecord(advChildFindByWord1(picManager(&AdvResourceWork::bg), picInt(vm, 0)));
  if (bg == nullptr) return kPicDone;
  switch (picInt(vm, 1)) {
    case 301:
      advBgSetColour(bg, picFloat(vm, 6), picFloat(vm, 7), picFloat(vm, 8), picSeconds(picFloat(vm, 9)));
      break;
    // Same effect as 301, but the colour comes as integers from 0 to 255 in arguments 2 to 4,
    // which moves the time from argument 9 to 6.
    case 302:
      advBgSetColour(bg, picByte(picInt(vm, 2)), picByte(picInt(vm, 3)), picByte(picInt(vm, 4)),
                     picSeconds(picFloat(vm, 6)));
      break;
    case 401:
      advTweenStart(&bg->alpha, picFloat(vm, 6), picSeconds(picFloat(vm, 7)));
      break;
    case 501:
      // A refused zoom is tried again on the next run, so the script stands still until the
      // background accepts it.
      if (!advBgSetZoom(bg, picFloat(vm, 6))) return kPicAgain;
      break;
    default:
      break;
  }
  return kPicDone;
}

int advCmdBgChange(Stcm2Vm* vm) {
  if (!advCmdHasArgs(vm, 3051) || picQuit()) return kPicDone;
  AdvManageWork* bgs = picManager(&AdvResourceWork::bg);
  if (bgs == nullptr) return kPicDone;
  const int32_t picture = picInt(vm, 0);
  const float seconds = picSeconds(picFloat(vm, 2));
  // Closing comes first because it covers every open background and would otherwise take the new
  // one too. Both use the same time, so old and new cross over. A negative picture number only
  // closes.
  advBgCloseAll(bgs, seconds);
  if (picture >= 0) advBgOpen(bgs, 0, static_cast<uint32_t>(picture), picFloat(vm, 1), seconds);
  return kPicDone;
}

int advCmdBgShake(Stcm2Vm* vm) {
  if (!advCmdHasArgs(vm, 3250)) return kPicDone;
  AdvManageWork* bgs = picManager(&AdvResourceWork::bg);
  int32_t* step = stcm2GetCommandState(vm);
  if (bgs == nullptr || step == nullptr) return kPicDone;
  // The command state keeps the progress between runs: 0 starts the shake, 1 only polls it.
  // Without it each repeat would start the shake afresh and the wait would not end.
  if (*step == 0) {
    const PicShake s = picShakeArgs(vm);
    if (s.axes < 1) {
      advBgShakeStopAll(bgs);
      return kPicDone;
    }
    advBgShakeStart(bgs, s.axes, s.lower, s.upper, s.period, s.seconds);
    // Waiting needs both a non-zero argument 5 and a positive duration; otherwise the script goes
    // straight on.
    if (picInt(vm, 5) == 0 || !(s.seconds > 0.0f)) return kPicDone;
    *step = 1;
    return kPicAgain;
  }
  if (advBgIsShaking(bgs)) return kPicAgain;
  advBgShakeStopAll(bgs);
  return kPicDone;
}

int advCmdStill(Stcm2Vm* vm) {
  if (!advCmdHasArgs(vm, 3220) || picQuit()) return kPicDone;
  const AdvManageWork* stills = picManager(&AdvResourceWork::stills);
  if (stills == nullptr) return kPicDone;
  return picStillSub(vm, stills, picInt(vm, 0), picInt(vm, 1));
}

int advCmdStillPeek(Stcm2Vm* vm) {
  if (advCmdHasArgs(vm, 3230)) advChildFindByWord0(picManager(&AdvResourceWork::stills), picInt(vm, 0));
  return kPicDone;
}

int advCmdStillWait(Stcm2Vm* vm) {
  if (!advCmdHasArgs(vm, 3240)) return kPicDone;
  const int32_t id = picInt(vm, 0);
  const AdvManageWork* stills = picManager(&AdvResourceWork::stills);
  if (advChildFindByWord0(stills, id) != nullptr) return kPicDone;
  // Stills are made by the script itself and exist from their create command on: with none of this
  // id there is nothing that could bring one, and waiting would hold the event for ever.
  QV_LOG_WARN("events: wait for still %d, which does not exist; going on", id);
  return kPicDone;
}

int advCmdStillRange(Stcm2Vm* vm) {
  if (!advCmdHasArgs(vm, 3241)) return kPicDone;
  AdvStillRecord* still = advStillGetRecord(advChildFindByWord0(picManager(&AdvResourceWork::stills), picInt(vm, 0)));
  if (still == nullptr || still->kind != kAdvStillAnimated) return kPicDone;
  // Low X, low Y, high X, high Y. Still sub-commands 410, 411 and 422 compute their anchors from
  // these, so the range has to be set before them.
  for (int i = 0; i < 4; ++i) still->ma.range[i] = picFloat(vm, 1 + i);
  return kPicDone;
}

int advCmdStillMotion(Stcm2Vm* vm) {
  if (!advCmdHasArgs(vm, 3243)) return kPicDone;
  AdvStillRecord* still = advStillGetRecord(advChildFindByWord0(picManager(&AdvResourceWork::stills), picInt(vm, 0)));
  if (still == nullptr || still->kind != kAdvStillAnimated) return kPicDone;
  // Holds the script until the current motion has ended, so motions queue up. Still sub-command 20
  // calls the same play function without this wait.
  if (still->ma.state != kAdvStillIdle && still->ma.state != kAdvStillMaIdle) return kPicAgain;
  advStillMaPlay(still, picInt(vm, 1));
  return kPicDone;
}

int advCmdStillShake(Stcm2Vm* vm) {
  if (!advCmdHasArgs(vm, 3252)) return kPicDone;
  // The id is fixed at 0: the shake applies to that still alone, and the script cannot choose
  // another.
  AdvStillRecord* still = advStillGetRecord(advChildFindByWord0(picManager(&AdvResourceWork::stills), 0));
  int32_t* step = stcm2GetCommandState(vm);
  if (still == nullptr || step == nullptr) return kPicDone;
  AdvStillControl& c = still->control;
  if (*step == 0) {
    const PicShake s = picShakeArgs(vm);
    if (s.axes < 1) {
      advShakeClear(&c.shakeX);
      advShakeClear(&c.shakeY);
      return kPicDone;
    }
    // Only the axes named are set; a shake already running on the other one carries on.
    if ((s.axes & 1) != 0) advShakeSet(&c.shakeX, s.lower, s.upper, s.period, s.seconds);
    if ((s.axes & 2) != 0) advShakeSet(&c.shakeY, s.lower, s.upper, s.period, s.seconds);
    // Argument 5 selects the layer flag here and the wait flag moves to 6, whereas the background
    // shake waits on argument 5.
    if (picInt(vm, 5) >= 1)
      still->ma.flags |= kAdvStillMaShakeLayer;
    else
      still->ma.flags &= ~kAdvStillMaShakeLayer;
    if (picInt(vm, 6) == 0 || !(s.seconds > 0.0f)) return kPicDone;
    *step = 1;
    return kPicAgain;
  }
  // With both axes requested, the wait lasts until the slower one has come to rest.
  return advShakeIsMoving(&c.shakeX) || advShakeIsMoving(&c.shakeY) ? kPicAgain : kPicDone;
}

int advCmdEffect(Stcm2Vm* vm) {
  if (!advCmdHasArgs(vm, 3200)) return kPicDone;
  const AdvManageWork* effects = picManager(&AdvResourceWork::effects);
  if (effects == nullptr) return kPicDone;
  const int32_t id = picInt(vm, 0);
  const int32_t sub = picInt(vm, 1);
  if (sub == 0) {
    // Negative ids cannot be created because the kill sub-command reads a negative id as "all
    // effects".
    if (id >= 0) {
      const int32_t number = picInt(vm, 3);
      advEffectCreate(effects, id, picInt(vm, 2), number > 0 ? static_cast<uint32_t>(number) : 0u, picInt(vm, 4),
                      picInt(vm, 5));
    }
    return kPicDone;
  }
  if (sub == -1) {
    if (id < 0)
      advEffectKillAll(effects);
    else
      advEffectKill(effects, id);
    return kPicDone;
  }
  AdvEffectRecord* e = advEffectFindById(effects, id, nullptr);
  if (e == nullptr) return kPicDone;
  AdvEffectPlace& p = e->place;
  switch (sub) {
    case 1:
      if (e->kind == kAdvEffectContainer) {
        e->cw.flags |= kAdvCwStartRequest;
      } else if (e->kind == kAdvEffectSsa) {
        e->ssa.flags |= kAdvSsaShown;
        if (SsaPlayer* player = e->ssa.block.player; player != nullptr) player->SetAnimation(0, false);
      }
      break;
    case 101: {
      // Every negative link is stored as -1, the same value sub-command 102 writes to drop the
      // character link.
      const int32_t link = picInt(vm, 2);
      e->charaLink = link < 0 ? -1 : link;
      break;
    }
    case 102:
      e->charaLink = -1;
      e->messageLink = picInt(vm, 2) > 0 ? 1 : -1;
      break;
    case 201:
      advTweenStartFrom(&e->lifetime, 0.0f, 2.0f, picSeconds(picFloat(vm, 6)));
      break;
    // Waits for the effect to finish. A container counts as busy from its request state through
    // its running state; kinds other than container and SSA never hold the script.
    case 202:
      if (e->kind == kAdvEffectContainer && e->cw.state >= kAdvCwRequest && e->cw.state <= kAdvCwRunning)
        return kPicAgain;
      if (e->kind == kAdvEffectSsa && !advSsaIsFinished(e->ssa.block.player)) return kPicAgain;
      break;
    case 10101:
      // The helper gets only the address of the X tween and reaches Y and Z from it, so the three
      // fields must stay next to each other in this order.
      advVec3Tween(&p.posX, picFloat(vm, 6), picFloat(vm, 7), picFloat(vm, 8), picSeconds(picFloat(vm, 9)));
      break;
    case 10114:
      // Moves Y to half the screen height. X and Z are given their present values as targets, so a
      // movement under way on them stops where it is.
      advVec3Tween(&p.posX, p.posX.current, wndScaleScreenH(0.5f), p.posZ.current, picSeconds(picFloat(vm, 6)));
      break;
    case 10301:
      advVec3Tween(&p.vecX, picFloat(vm, 6), picFloat(vm, 7), picFloat(vm, 8), picSeconds(picFloat(vm, 9)));
      break;
    case 10401:
      advTweenStart(&p.alpha, picFloat(vm, 6), picSeconds(picFloat(vm, 7)));
      break;
    case 1000101:
      // Argument 3 is a script variable that receives the value. If it gives no storage, nothing
      // is read or written.
      if (e->kind == kAdvEffectContainer)
        if (auto* out = static_cast<int32_t*>(stcm2GetArgInt(vm, 3)); out != nullptr)
          *out = cwlGetUserValue(&e->cw.root, picInt(vm, 2));
      break;
    case 1000102:
      if (e->kind == kAdvEffectContainer) cwlSetUserValue(&e->cw.root, picInt(vm, 2), picInt(vm, 3));
      break;
    default:
      break;
  }
  return kPicDone;
}

int advCmdFade(Stcm2Vm* vm) {
  AdvResourceWork* r = advGetResourceWork();
  auto* fade = r != nullptr ? static_cast<AdvFadeWork*>(advTaskWork(r->fade)) : nullptr;
  if (fade == nullptr) return kPicDone;
  const int32_t sub = picInt(vm, 0);
  if (sub == kAdvCmdFadeColour) {
    float* rgb[3] = {&fade->red, &fade->green, &fade->blue};
    for (int i = 0; i < 3; ++i) {
      const float v = picFloat(vm, 5 + i);
      // A negative or non-finite component keeps its present value, so (1, -1, 0) sets red and
      // blue and leaves green. There is no upper limit.
      if (v >= 0.0f && std::isfinite(v)) *rgb[i] = v;
    }
  } else if (sub == kAdvCmdFadePattern) {
    advFadeSetPattern(fade, picInt(vm, 1), picFloat(vm, 5), picSeconds(picFloat(vm, 6)));
  }
  return kPicDone;
}
