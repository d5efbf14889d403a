#pragma once
// The handle through which the game layer reaches one model instance. Binding a prepared model
// builds the instance; from then on placement, render values, animation, node, shape and light
// queries go through the handle. Guarded operations test the instance's valid flag first (Lock) and
// fail with "lock failed" on a handle without a live instance; unguarded ones write the instance
// directly and do nothing without one. Lock has no mutual exclusion behind it: the frame's order
// (update, animation workers joined, drawing) keeps users apart.

#include <cstdint>

#include "model/file/Ism2Image.h"

struct ISM2RUNTIME;
struct Matrix44;

struct CIsm2RuntimeDB {
  // Written by the renderer when it queues the handle for the animation update.
  CIsm2RuntimeDB* workerHandle = nullptr;
  int32_t workerSlot = 0;
  Ism2Image file{};
  ISM2RUNTIME* instance = nullptr;

  // ---- Binding and lifetime -------------------------------------------------------------------------
  // Builds an instance of a prepared model. False without a file, for an image that is not prepared,
  // when the instance cannot be built (the file stays bound: a later Bind tries again), and when
  // the handle already holds a file and an instance (logged; nothing changes).
  bool Bind(Ism2Image model, uint32_t layers, bool grid);
  // Destroys the instance; the file stays bound.
  void Destroy();
  // Destroys the instance and forgets the file.
  void Unbind();
  Ism2Image GetFile() const { return file; }
  // The instance when it exists and is valid; otherwise logs "lock failed" and gives null.
  ISM2RUNTIME* Lock() const;
  void Unlock() const {}

  // ---- Placement (unguarded) -------------------------------------------------------------------------
  void SetPivot(float x, float y, float z);
  void AddPivot(float dx, float dy, float dz);
  void SetPosition(float x, float y, float z);
  void AddPosition(float dx, float dy, float dz);
  void SetScale(float x, float y, float z);
  void AddScale(float dx, float dy, float dz);
  void SetRotation(float x, float y, float z);
  void AddRotation(float dx, float dy, float dz);
  void SetRotationOrder(uint32_t order);
  void SetRotationMatrix(const Matrix44& m);
  void SetMatrixMode(uint32_t mode);
  // Each vector may be null; the rotation is ignored while the rotation order is 6.
  void SetPlacement(const float position[3], const float scale[3], const float rotation[3]);
  void SetWorldMatrix(const Matrix44* m);
  void GetPosition(float out[3]) const;
  void GetPositionXYZ(float* x, float* y, float* z) const;
  void GetScaleXYZ(float* x, float* y, float* z) const;
  void GetRotationXYZ(float* x, float* y, float* z) const;
  void GetWorldMatrix(Matrix44* out) const;
  bool SetColor(float r, float g, float b, float a);
  void GetColor(float* r, float* g, float* b, float* a) const;

  // ---- Animation (unguarded) -------------------------------------------------------------------------
  // With `bindModel`, the model itself becomes the animation of bank 0.
  bool CreateAnimations(uint32_t banks, bool bindModel);
  bool SetAnimation(uint32_t bank, Ism2Image animation);
  bool UnsetAnimation(uint32_t bank);
  bool PlayBank(uint32_t bank, float framesPerSecond, float fadeFrames, uint32_t playMode);
  bool SetBankParam(uint32_t bank, uint32_t value);
  bool StepAnimations(uint32_t* fadeState = nullptr);
  bool StepAnimations(float ignored, uint32_t* fadeState);

  // ---- Guarded ---------------------------------------------------------------------------------------
  bool Rewind();
  bool SetSpeed(float speed);
  bool SetDrawPass(uint32_t pass);
  uint32_t GetShapeCount(uint32_t geometry) const;
  uint32_t GetShapeValue28(uint32_t geometry, uint32_t shape) const;
  const char* GetShapeMaterialName(uint32_t geometry, uint32_t shape) const;
  bool HasJoints() const;
  bool SetShadowColor(float r, float g, float b);
  bool SetShadowPowerComplement(float value);
  bool SetRimPower(float x, float y, float z);
  bool SetRimColor(float r, float g, float b);
  bool SetAllShapesValue29(float value);
  bool SetAllShapesValue30(float a, float b, float c);
  bool SetShapeValue29(uint32_t geometry, uint32_t shape, float value);
  bool SetShapeValue30(uint32_t geometry, uint32_t shape, float a, float b, float c);
  bool GetShapeValue29(uint32_t geometry, uint32_t shape, float* out) const;
  bool GetShapeValue30(uint32_t geometry, uint32_t shape, float out[3]) const;
  uint32_t GetGeometryCount() const;
  uint32_t GetGeometryShapeCount(uint32_t geometry) const;
  const Matrix44* GetNodeMatrix(const char* node) const;
  const Matrix44* GetNodeMatrixInWorld(const char* node) const;
  bool GetNodeBaseTrans(const char* node, float out[3]) const;
  bool GetNodeBaseRot(const char* node, float out[3]) const;
  bool GetNodeBaseScale(const char* node, float out[3]) const;
  bool GetNodeAnimTrans(const char* node, float out[3]) const;
  bool GetNodeAnimRot(const char* node, float out[3]) const;
  bool GetNodeAnimScale(const char* node, float out[3]) const;
  bool GetNodeAnimPose(const char* node, float translation[3], float rotation[3], float scale[3]) const;
  bool GetNodeAnimMatrix(const char* node, Matrix44* out) const;
  bool GetNodeWorldMatrixTo(const char* node, Matrix44* out) const;
  const Matrix44* GetNodeWorldMatrix(const char* node) const;
  bool GetGeometryBounds(uint32_t geometry, float min[3], float max[3]) const;
  bool GetShapeBounds(uint32_t geometry, uint32_t shape, float min[3], float max[3]) const;
  bool GetGeometryBoundsAlt(uint32_t geometry, float min[3], float max[3]) const;
  bool PhysicsStep();
  bool PhysicsReset();
  bool Attach(CIsm2RuntimeDB* child);
  bool Detach(CIsm2RuntimeDB* child);
  bool SetShapeFlagByMaterial(const char* name, uint32_t value);
  uint32_t GetShapeFlagByMaterial(const char* name) const;
  uint32_t GetLightCount() const;
  bool GetLightType(uint32_t light, uint32_t* out) const;
  bool SetLightColor(uint32_t light, float r, float g, float b);
  bool GetLightColor(uint32_t light, float out[3]) const;
  bool SetLightPosition(uint32_t light, float x, float y, float z);
  bool GetLightPosition(uint32_t light, float out[3]) const;
  bool GetLightBaseDirection(uint32_t light, float out[3]) const;
  bool SetLightDirection(uint32_t light, float value);
  bool GetLightDirection(uint32_t light, float out[3]) const;
};
