#pragma once
// "UiLibraryUnitWnd": one unit of the bestiary as a turning model over the whole logical screen,
// rendered by the unit preview. The window takes the game camera and lights while it exists and gives
// them back when it is unlinked; a new model cross-fades from the previous one, each model is framed
// by its own camera correction, and the sticks turn, pan and zoom once a unit is set.
//
// Every operation accepts a null window or record and does nothing.

#include <cstdint>

#include "game/core/GameCore.h"
#include "game/menu/EquipUnit.h"

struct WndObject;
struct stChara;

struct LibraryUnitViewData {
  EquipUnitView view;
  EquipUnitBody body;
  EquipUnitGear gear;
  PruvTask* drawTask;
  float cameraTarget[3];
  float projectionScale;
  uint8_t padControl;
  GameCamera savedCamera;
  GameLightBlock savedLights;
  uint8_t state;
  uint8_t delay;
};

// The window, or null when it or its block cannot be made.
WndObject* libraryUnitWndCreate();
// Shows a unit; the same model and texture again only re-applies its gear.
void libraryUnitSetChara(WndObject* win, const stChara* record);
LibraryUnitViewData* libraryUnitGetData(const WndObject* win);
// One step of the viewer (what each tick runs once the start delay is over); 1 when it is done.
int32_t libraryUnitStep(LibraryUnitViewData* data);
// The camera correction (x, y, z) of a body model id; zeros for models without one.
void libraryUnitCameraAdjust(int32_t modelId, float out[3]);
