#pragma once
// What the object, its motions and its draw tasks share inside the model-object module.

#include <cstdint>

#include "graphics/math/Frustum.h"

struct IsmObject;

struct IsmModuleState {
  ViewFrustum frustum;
  bool hasFrustum = false;
  uint8_t culling = 1;
  uint8_t outline = 1;
  float rimPower[3] = {0.7f, 2.0f, 0.0f};
  float rimColor[3] = {1.0f, 1.0f, 1.0f};
};
IsmModuleState& ism2Module();

// Kills every task of the object (its counters given back) and frees a face it owns.
void ism2ObjKillTasks(IsmObject* obj);
void ism2ObjDropFace(IsmObject* obj);
// Binds the body effect to the object's joints.
void ism2BodyFxBind(IsmObject* obj);
