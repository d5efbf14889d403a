/*
 * Interprets material parameters against a caller-owned binding state, and separately hands an
 * effect's binders to a callback. Parameters are dispatched by kind; nesting kinds recurse with a
 * growing depth, while texture and addressing kinds act through the state's optional callbacks.
 * Order matters, because an addressing parameter affects the texture that an earlier parameter
 * left in the state.
 */
#include "model/runtime/Ism2RtMaterialParams.h"

#include "base/Log.h"
#include "model/file/Ism2Access.h"

namespace {

// Nesting deeper than any material needs is taken for a damaged file whose parameters refer back
// to themselves.
constexpr int kMaxDepth = 16;

void apply(Ism2Block param, Ism2RtBindState* state, int depth);

// Only the outermost group clears the texture before each parameter. A group reached by reference
// passes false, so its addressing parameters can still act on the texture current at that point.
void walkGroup(Ism2Block group, Ism2RtBindState* state, int depth, bool clearTexture) {
  for (uint32_t i = 0, n = group ? ism2BlockGetCount(group) : 0; i < n; ++i) {
    if (clearTexture) state->texture = 0;
    apply(ism2ParamGroupGetParam(group, i), state, depth);
  }
}

// The slot's texture is recorded even when no bind callback is installed.
void bind(Ism2RtBindState* state, uint32_t texture) {
  state->slotWord = texture;
  if (state->bindTexture != nullptr) state->bindTexture(state->context, state->sampler, state->unit, texture);
}

void apply(Ism2Block param, Ism2RtBindState* state, int depth) {
  if (!param || state == nullptr) return;
  // Depth starts at 0, so levels 0 to 15 are handled and a group that refers to itself stops at
  // 16.
  if (depth >= kMaxDepth) {
    QV_LOG_WARN("ism2: material parameters nest deeper than %d; the rest is skipped", kMaxDepth);
    return;
  }
  switch (ism2ParamGetKind(param)) {
    case kIsm2ParamNested:
    case kIsm2ParamNestedAlt: {
      const uint32_t count = ism2ParamGetValueCount(param);
      // Bounded by both the parameter's value count and the block's own count, so the smaller wins
      // when they disagree.
      for (uint32_t i = 0; i < count && i < ism2BlockGetCount(param); ++i)
        apply(ism2ParamGetChild(param, i), state, depth + 1);
      break;
    }
    case kIsm2ParamGroupRef:
      walkGroup(ism2ParamGetNestedGroup(param), state, depth + 1, false);
      break;
    case kIsm2ParamAddressU:
    case kIsm2ParamAddressV: {
      // Without a current texture there is nothing to set the wrap mode on, so the parameter is
      // skipped.
      if (state->texture == 0 || ism2ParamGetValueCount(param) == 0) break;
      const Ism2Block values = ism2ParamGetChild(param, 0);
      if (!values.has(0, 4)) break;
      const int axis = ism2ParamGetKind(param) == kIsm2ParamAddressU ? 0 : 1;
      if (state->setAddressing != nullptr)
        state->setAddressing(state->context, state->texture, axis, ism2RtAddressingMode(values.u32(0)));
      break;
    }
    case kIsm2ParamTexture: {
      // A record that yields 0 still goes through bind, which clears the slot and makes later
      // addressing parameters do nothing.
      const uint32_t texture = ism2RtTextureOfRecord(ism2ParamGetTexture(param));
      state->texture = texture;
      bind(state, texture);
      break;
    }
    default:
      break;
  }
}

}  // namespace

uint32_t ism2RtAddressingMode(uint32_t value) {
  switch (value) {
    case 3:
      return 0;
    case 4:
      return 1;
    case 5:
    case 6:
    case 7:
      return 3;
    default:
      return 2;
  }
}

uint32_t ism2RtTextureOfRecord(Ism2Block texture) {
  // One check covers both words read below, at 24 and 28.
  if (!texture || !texture.has(24, 8)) return 0;
  const uint32_t alternative = texture.u32(28);
  return alternative != 0 ? alternative : texture.u32(24);
}

// Unlike the group entry point, this leaves the current texture as the caller set it.
void ism2RtApplyMaterialParam(Ism2Block param, Ism2RtBindState* state) { apply(param, state, 0); }

void ism2RtApplyParamGroup(Ism2Block group, Ism2RtBindState* state) {
  if (state != nullptr) walkGroup(group, state, 0, true);
}

uint32_t ism2RtWalkEffect(Ism2Block material, Ism2RtBinderFn apply, void* context) {
  const Ism2Block effect = ism2MaterialGetEffect(material);
  if (!effect || !effect.has(16, 4) || effect.u32(16) != 1 || apply == nullptr) return 0;
  uint32_t handed = 0;
  for (uint32_t l = 0, lists = ism2EffectGetBinderListCount(effect); l < lists; ++l) {
    const Ism2Block list = ism2EffectGetBinderList(effect, l);
    for (uint32_t i = 0, n = list ? ism2BlockGetCount(list) : 0; i < n; ++i) {
      const Ism2Block binder = ism2BinderListGetBinder(list, i);
      if (!binder) continue;
      switch (binder.u32(0)) {
        case 0:
        case 6:
        case 8:
        case 9:
        case 11:
          // Continues the binder loop, not the switch, so skipped kinds are not counted in the
          // result.
          continue;
        default:
          apply(context, binder);
          ++handed;
      }
    }
  }
  return handed;
}
