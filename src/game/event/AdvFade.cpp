// The scene fade: one cover level, six ways of drawing it.

#include "game/event/AdvFade.h"

#include <algorithm>
#include <cstring>

#include "base/Log.h"
#include "game/core/GameCore.h"
#include "game/event/AdvManage.h"
#include "game/event/AdvResource.h"
#include "game/event/AdvStillManage.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/prim/Prim.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"
#include "ui/core/Wnd.h"

namespace {

constexpr const char* kAdvFadeName = "AdvFade-Work";
constexpr const char* kAdvFadeDrawName = "AdvFadeDraw";

// A wipe corner. Lead corners fill during the first half of the level, the others during the
// second.
struct AdvFadePoint {
  float x, y;
  bool lead;
};

void advFadeVertex(PrimVertex* v, float x, float y, const AdvFadeWork* fade, float alpha) {
  *v = PrimVertex{x, y, 0.0f, 1.0f, fade->red, fade->green, fade->blue, alpha, 0.0f, 0.0f};
}

// Appends one triangle behind those already planned. Callers must stay within
// kAdvFadeMaxTriangles, which the centre wipe fills exactly with its 8.
void advFadeTriangle(AdvFadeDrawPlan* plan, const AdvFadeWork* fade, const AdvFadePoint (&p)[3], float lead,
                     float trail) {
  PrimVertex* out = &plan->vertices[plan->triangles * 3];
  for (int i = 0; i < 3; ++i) advFadeVertex(&out[i], p[i].x, p[i].y, fade, p[i].lead ? lead : trail);
  ++plan->triangles;
}

// With the pivot at the top left corner, a draw at (0, 0) spans the whole screen.
void advFadeInitSprite(AdvFadeWork* fade) {
  sprDrawParamInit(&fade->cover, static_cast<float>(grGetScreenWidth()), static_cast<float>(grGetScreenHeight()));
  fade->cover.pivotX = fade->cover.pivotY = 0.0f;
}

// The fade is only borrowed as this task's work; advFadeTask owns the memory and frees it.
int advFadeDrawTask(PruvTaskManager* tm, int type, PruvTask* task) {
  if (type == kPruvTaskRun) advFadeDraw(static_cast<const AdvFadeWork*>(tm->GetTaskWork(task)));
  return kPruvRunChildren;
}

int advFadeTask(PruvTaskManager* tm, int type, PruvTask* task) {
  auto* fade = static_cast<AdvFadeWork*>(tm->GetTaskWork(task));
  if (type == kPruvTaskCreate) {
    void* block = mlMemory::AllocInterfaceHigh(sizeof(AdvFadeWork), kAdvFadeName);
    if (block == nullptr) {
      QV_LOG_ERROR("events: no memory for the scene fade");
      return kPruvKill;
    }
    // Zeroed memory is the start state: pattern 0, black, level 0, so the cover is fully
    // transparent until a pattern is set.
    std::memset(block, 0, sizeof(AdvFadeWork));
    fade = static_cast<AdvFadeWork*>(block);
    tm->SetTaskWork(task, fade);
    advFadeInitSprite(fade);
    fade->drawTask = gameCoreAddDrawScreenTask(kAdvFadeDrawName, kAdvFadeDrawPriority, advFadeDrawTask, fade);
    return kPruvRunChildren;
  }
  if (type == kPruvTaskDestroy) {
    tm->SetTaskWork(task, nullptr);
    if (fade != nullptr) {
      // The draw task reads the same memory, so it has to be killed before the work is freed.
      advTaskKill(&fade->drawTask);
      mlMemory::FreeInterface(fade);
    }
    return kPruvRunChildren;
  }
  if (fade == nullptr) return kPruvKill;
  advFadeStep(fade);
  return kPruvRunChildren;
}

}  // namespace

PruvTask* advFadeCreate(PruvTask* parent) {
  PruvTaskManager* tm = gtfGetManager();
  if (tm == nullptr) return nullptr;
  // Without a parent the task goes under the framework's work task; null comes back when that is
  // missing too.
  if (parent == nullptr) parent = gtfWork();
  if (parent == nullptr) return nullptr;
  return tm->CreateTask(parent, 0, kAdvFadeName, 0, 0, advFadeTask, nullptr);
}

void advFadeSetPattern(AdvFadeWork* fade, int32_t pattern, float level, float seconds) {
  if (fade == nullptr) return;
  fade->pattern = pattern;
  // A pattern out of range hides the cover but leaves a tween already under way running, so the
  // fade can still count as busy.
  if (pattern >= 0 && pattern < kAdvFadePatterns) advTweenStart(&fade->level, level, seconds);
}

void advFadeSetFast(PruvTask* task, bool fast) {
  auto* fade = static_cast<AdvFadeWork*>(advTaskWork(task));
  if (fade == nullptr) return;
  // Touches the fast bit alone, so a paused fade stays paused.
  fade->flags = fast ? (fade->flags | kAdvFadeFast) : (fade->flags & ~kAdvFadeFast);
}

void advSceneSetFast(AdvResourceWork* work, bool fast) {
  if (work == nullptr) return;
  advFadeSetFast(work->fade, fast);
  advStillSetSkip(advResourceGetManager(work->stills), fast);
}

void advFadeStep(AdvFadeWork* fade) {
  if (fade == nullptr || (fade->flags & kAdvFadePaused) != 0) return;
  // The flag is read each frame, so switching speed in the middle of a move changes only the rest
  // of it and does not restart the tween.
  advTweenStepScaled(&fade->level, (fade->flags & kAdvFadeFast) != 0 ? 2.0f : 1.0f);
}

// Looks at the tween alone: a fade paused in the middle of a move still counts as busy.
bool advFadeIsBusy(const AdvFadeWork* fade) { return fade != nullptr && advTweenIsMoving(&fade->level); }

void advFadeBuildDraw(const AdvFadeWork* fade, float w, float h, AdvFadeDrawPlan* plan) {
  if (plan == nullptr) return;
  plan->sprite = false;
  plan->triangles = 0;
  if (fade == nullptr) return;
  const float level = fade->level.current;
  if (fade->pattern == 0) {
    plan->sprite = true;
    plan->cover = fade->cover;
    plan->cover.r = fade->red;
    plan->cover.g = fade->green;
    plan->cover.b = fade->blue;
    plan->cover.a = level;
    return;
  }
  // The level is split into two halves. At 0.25 lead is 0.5 and trail 0; at 0.5 lead is 1 and
  // trail still 0; at 0.75 lead is 1 and trail 0.5. Both reach 1 only at level 1, and the blend
  // between the corners makes the soft edge.
  const float lead = std::clamp(level * 2.0f, 0.0f, 1.0f);
  const float trail = std::clamp(level * 2.0f - 1.0f, 0.0f, 1.0f);
  if (fade->pattern == 1) {
    const AdvFadePoint centre{w / 2, h / 2, true};
    // The rim runs once around the screen through corners and edge midpoints. Its first point is
    // repeated at the end so that the eighth triangle closes the fan.
    const AdvFadePoint rim[9] = {{0, h / 2, false}, {0, 0, false},     {w / 2, 0, false},
                                 {w, 0, false},     {w, h / 2, false}, {w, h, false},
                                 {w / 2, h, false}, {0, h, false},     {0, h / 2, false}};
    for (int k = 0; k < 8; ++k) advFadeTriangle(plan, fade, {centre, rim[k], rim[k + 1]}, lead, trail);
    return;
  }
  if (fade->pattern < 2 || fade->pattern >= kAdvFadePatterns) return;
  // Which corners lead: the top edge, the bottom, the left or the right.
  auto leads = [&](float x, float y) {
    // Exact float comparison works here because the corners are built from the very same 0, w and
    // h values.
    switch (fade->pattern) {
      case 2:
        return y == 0.0f;
      case 3:
        return y == h;
      case 4:
        return x == 0.0f;
      default:
        return x == w;
    }
  };
  auto pt = [&](float x, float y) { return AdvFadePoint{x, y, leads(x, y)}; };
  // Two triangles share the diagonal from (0, 0) to (w, h) and together cover the screen.
  advFadeTriangle(plan, fade, {pt(0, 0), pt(w, 0), pt(w, h)}, lead, trail);
  advFadeTriangle(plan, fade, {pt(w, h), pt(0, h), pt(0, 0)}, lead, trail);
}

void advFadeDraw(const AdvFadeWork* fade) {
  if (fade == nullptr) return;
  AdvFadeDrawPlan plan;
  // Only the wipes use this size; the plain cover keeps the screen size read when the task was
  // created.
  advFadeBuildDraw(fade, wndScaleScreenW(1.0f), wndScaleScreenH(1.0f), &plan);
  if (plan.sprite) primDrawSprite(&plan.cover, 0.0f, 0.0f, 0.0f);
  for (int32_t i = 0; i < plan.triangles; ++i) primDraw(kPrimTriangles, &plan.vertices[i * 3], 1, nullptr);
}
