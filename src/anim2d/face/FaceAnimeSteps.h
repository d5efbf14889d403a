#pragma once
// The two frame phases faces live in: "FaceAnmStart" (priority -10 under the work root, after the
// model animation start) where owners update their faces, and "FaceAnmEnd" (-998) where they paint
// them, before any draw phase samples the surfaces. While it has children, FaceAnmEnd flushes the
// batcher and switches the draw mode around them. A game core that owns the phases registers its adders; until one
// does, faceAnimePhasesCreate makes the phases itself.

#include <cstdint>

#include "runtime/task/PruvTask.h"

struct FaceAnime;

struct FaceAnimeGameCoreHooks {
  // Children with task flags 24 (the callback sees only runs).
  PruvTask* (*addStartTask)(const char* name, int32_t priority, PruvTaskCallback callback, void* work) = nullptr;
  PruvTask* (*addEndTask)(const char* name, int32_t priority, PruvTaskCallback callback, void* work) = nullptr;
};

void faceAnimeSetGameCoreHooks(const FaceAnimeGameCoreHooks& hooks);
const FaceAnimeGameCoreHooks& faceAnimeGetGameCoreHooks();

// Null when no phase is there or the task cannot be made.
PruvTask* faceAnimeAddStartTask(const char* name, int32_t priority, PruvTaskCallback callback, void* work);
PruvTask* faceAnimeAddEndTask(const char* name, int32_t priority, PruvTaskCallback callback, void* work);

// False without the task framework; a second call makes nothing new.
bool faceAnimePhasesCreate();
PruvTask* faceAnimePhaseStart();
PruvTask* faceAnimePhaseEnd();

// A face's update task ("FaceAnimeUpdate", measured frame rate) and paint task ("FaceAnimeRender").
// Both stay until killed; the owner kills them before it releases the face. False (nothing made) when
// either cannot be made.
bool faceAnimeStartTasks(FaceAnime* face, PruvTask** update, PruvTask** render);

// Makes the phases once the task framework is up, unless a game core registered its own. Called once
// by the program before the start-up runs.
void faceAnimeRegisterSteps();
