/*
 * Holds the program-wide function tables through which model objects reach the game core, the face
 * animation and the GPU. The first two are copied in and start with null pointers; the draw host
 * is kept by address and starts at the built-in table.
 */
#include "model/object/IsmObjectHooks.h"

#include "graphics/device/GrFunctions.h"
#include "graphics/device/PSGLGraphics.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/LibWinState.h"
#include "model/render/Ism2Draw.h"

namespace {

IsmGameCoreHooks gGameCore;
IsmFaceOps gFace;

void cullMode(uint32_t code) { libWinSetCullMode(libWinGetContext(), code); }
void frontDepthFunc(uint32_t compare) { libWinSetFrontDepthFunc(libWinGetContext(), compare); }
void backDepthFunc(uint32_t compare) { libWinSetBackDepthFunc(libWinGetContext(), compare); }
void frontDepthWrite(uint32_t code) { libWinSetFrontDepthWriteEnable(libWinGetContext(), code); }
void backDepthWrite(uint32_t code) { libWinSetBackDepthWriteEnable(libWinGetContext(), code); }
// With no device yet, the answer is false.
bool shadowPassOpen() {
  const CPSGLGraphics* device = grPeekDevice();
  return device != nullptr && device->IsShadowPassOpen();
}

// Entries follow the field order of IsmDrawHost; five share one signature, so a swapped pair would
// still compile.
const IsmDrawHost kDefault = {Ism2DrawModel,   cullMode,       frontDepthFunc,          backDepthFunc,
                              frontDepthWrite, backDepthWrite, shadowPassOpen, grGetLightViewProjection};
const IsmDrawHost* gHost = &kDefault;

}  // namespace

// Replaces the whole table: a member left unset in the argument becomes null again.
void ism2SetGameCoreHooks(const IsmGameCoreHooks& hooks) { gGameCore = hooks; }
const IsmGameCoreHooks& ism2GetGameCoreHooks() { return gGameCore; }

void ism2SetFaceOps(const IsmFaceOps& ops) { gFace = ops; }
const IsmFaceOps& ism2GetFaceOps() { return gFace; }

const IsmDrawHost& ism2DefaultDrawHost() { return kDefault; }
void ism2SetDrawHost(const IsmDrawHost* host) { gHost = host != nullptr ? host : &kDefault; }
const IsmDrawHost& ism2DrawHost() { return *gHost; }
