#pragma once
// RD_Camera, the dungeon's orbit camera: it starts behind the player at the saved zoom, writes the
// zoom back when the player changes it, takes stick and button control while the field hands out
// the pad, and lets the collision set its target and shorten its distance and the warp turn it.

#include <cstdint>

#include "game/dungeon/DungeonMain.h"

struct RpgActor;

PruvTask* rdCameraCreate(PruvTask** slot, RdCameraWork* work);
RdCameraWork* rdCameraGetWork();
void rdCameraSetTarget(float x, float y, float z);
// The actor's focus point: its unit's position raised by 0.7 of its height (0.75..2.5).
void rdCameraFollowActor(const RpgActor* actor);
// A distance of 0.95 or more fades the player in, less fades it out.
void rdCameraSetDistance(float d);
void rdCameraSetYaw(float angle);
void rdCameraTurnYaw(float angle);
void rdCameraTurnYawReset(float angle);
void rdCameraOnZoomChanged(RpgCamera* camera);
void rdCameraPadControl();
void rdCameraApply();
void rdCameraSetZoomHook(RpgCamera* camera);
void rdCameraSetDefaultRange(RpgCamera* camera);
RdCameraWork* rdCameraWorkOf(const PruvTask* task);
void rdCameraNothing();
void rdCameraNothing2();
// The player's actor while the dungeon has one.
RpgActor* rdPlayerGetActor();
// The saved zoom that a stored percent gives (stored clamped to 0..100).
int32_t rdCameraZoomPercentOf(float zoom);
