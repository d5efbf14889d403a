#pragma once
// The effect walk that hands a shape's material binders to the shader set, and the handlers that
// apply a material's texture parameters while a shader set binds a shape's
// textures: a texture reference binds its texture to the current sampler slot, the addressing
// parameters set the wrap modes of the current texture, and the nesting kinds walk their nested
// parameters. The binding state and the calls into the GPU belong to the shader set, which fills
// the record below; the handlers only decide.

#include <cstdint>

#include "model/file/Ism2Image.h"

struct Ism2RtBindState {
  uint32_t texture = 0;             // the current texture (0: none)
  const char* sampler = nullptr;    // the current sampler slot: its name and texture unit
  int32_t unit = -1;
  uint32_t slotWord = 0;            // the texture bound to the slot, 0 when its binding is cleared
  void* context = nullptr;
  // Binds a texture to the sampler slot; 0 clears the slot's binding.
  void (*bindTexture)(void* context, const char* sampler, int32_t unit, uint32_t texture) = nullptr;
  // Sets the U (axis 0) or V (axis 1) addressing of a texture, in the GPU layer's codes.
  void (*setAddressing)(void* context, uint32_t texture, int axis, uint32_t mode) = nullptr;
};

// Parameter kinds the handlers act on.
enum : uint32_t {
  kIsm2ParamNested = 2,
  kIsm2ParamNestedAlt = 6,
  kIsm2ParamGroupRef = 14,
  kIsm2ParamAddressU = 15,
  kIsm2ParamAddressV = 16,
  kIsm2ParamTexture = 21,
};

// A stored addressing value in the GPU layer's codes: 3 repeat (0), 4 mirrored repeat (1), 5 to 7
// give 3, anything else clamp to edge (2).
uint32_t ism2RtAddressingMode(uint32_t value);
// The texture a texture record names: its alternative handle when set, else its run-time handle.
uint32_t ism2RtTextureOfRecord(Ism2Block texture);
// One parameter through the handler of its kind; kinds without a handler do nothing.
void ism2RtApplyMaterialParam(Ism2Block param, Ism2RtBindState* state);
// A parameter group in order, the current texture cleared before each parameter.
void ism2RtApplyParamGroup(Ism2Block group, Ism2RtBindState* state);

// The effect walk: when the material's effect is marked to apply (1 in its word after the key), each
// binder of its binder lists goes to `apply` in order, except the kinds that do nothing (0, 6, 8, 9
// and 11). Returns the number of binders handed over.
using Ism2RtBinderFn = void (*)(void* context, Ism2Block binder);
uint32_t ism2RtWalkEffect(Ism2Block material, Ism2RtBinderFn apply, void* context);
