// The material parameter handlers a shader set runs while it binds a shape's textures, against a
// recording binding state.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RuntimeSupport.h"
#include "model/file/Ism2Access.h"
#include "model/runtime/Ism2RtMaterialParams.h"

namespace {

using ism2test::Bytes;
using ism2test::imageOf;

// Holds one line of text per callback, in call order, so that a single vector comparison checks
// the order of the calls as well as their arguments.
struct Ism2MaterialParamRecorder {
  std::vector<std::string> calls;
};

// The context arrives as a bare pointer, so the binding state must carry the address of an
// Ism2MaterialParamRecorder; anything else breaks the cast.
void recordBind(void* context, const char* sampler, int32_t unit, uint32_t texture) {
  static_cast<Ism2MaterialParamRecorder*>(context)->calls.push_back("bind " + std::string(sampler) + "/" + std::to_string(unit) + " " +
                                                    std::to_string(texture));
}

// Axis 0 is written as u and any other value as v.
void recordAddressing(void* context, uint32_t texture, int axis, uint32_t mode) {
  static_cast<Ism2MaterialParamRecorder*>(context)->calls.push_back("address " + std::to_string(texture) + (axis == 0 ? " u " : " v ") +
                                                    std::to_string(mode));
}

qvtools::Ism2WParam param(uint32_t kind, std::vector<uint32_t> values) {
  qvtools::Ism2WParam p;
  p.kind = kind;
  // The count is taken before the values are moved away in the next statement.
  p.valueCount = static_cast<uint32_t>(values.size());
  p.arrays = {std::move(values)};
  return p;
}

// Stored codes 3 and 4 give modes 0 and 1, and 5 to 7 share mode 3. The other rows, on both sides
// of that range and at the largest 32-bit value, expect the fallback mode 2.
TEST(Ism2MaterialParams, AddressingCodes) {
  const struct {
    uint32_t stored, mode;
  } cases[] = {{3, 0}, {4, 1}, {5, 3}, {6, 3}, {7, 3}, {0, 2}, {2, 2}, {8, 2}, {0xFFFFFFFFu, 2}};
  for (const auto& c : cases) EXPECT_EQ(ism2RtAddressingMode(c.stored), c.mode) << c.stored;
}

TEST(Ism2MaterialParams, TexturesBindToTheSlotAndAddressingFollowsTheCurrentTexture) {
  qvtools::Ism2Document d;
  d.name = "params";
  d.textures = {{1, "a", "a.tid"}, {2, "b", "b.tid"}};
  d.effects = {{"plain", 0, {}, false, false}};
  qvtools::Ism2WParam nested;
  // Kind 6 wraps further parameters: here a texture reference to key 2 followed by an addressing
  // code, which together show that the texture stays current within the nest.
  nested.kind = 6;
  nested.valueCount = 2;
  nested.nested = {param(21, {2}), param(15, {5})};
  d.materials = {{"m", "plain", 0,
                  {{{param(21, {1}), param(15, {4}), param(16, {9}), nested, param(21, {77}), param(16, {3})}}}}};
  Bytes bytes = ism2test::prepared(d);
  ASSERT_FALSE(bytes.empty());
  const Ism2Image image = imageOf(bytes);
  // Handles differ from keys (1 becomes 11, 2 becomes 22), so a recorded call shows whether the
  // key was really looked up.
  ASSERT_TRUE(ism2FileSetTextureHandleByKey(image, 1, 11));
  Ism2Block second = ism2FileSetTextureHandleByKey(image, 2, 22);
  ASSERT_TRUE(second);
  EXPECT_EQ(ism2RtTextureOfRecord(second), 22u);
  second.setU32(28, 222);  // the alternative handle wins when set
  EXPECT_EQ(ism2RtTextureOfRecord(second), 222u);

  const Ism2Block group = ism2ParamSetGetGroup(ism2MaterialGetSet(ism2FileGetMaterial(image, 0), 0), 0);
  ASSERT_TRUE(group);
  Ism2MaterialParamRecorder rec;
  Ism2RtBindState state;
  state.sampler = "albedoTex1";
  state.unit = 1;
  state.context = &rec;
  state.bindTexture = recordBind;
  state.setAddressing = recordAddressing;
  ism2RtApplyParamGroup(group, &state);
  // The current texture is cleared before each parameter of the group, so addressing applies only
  // inside a nested parameter after its texture; a reference to a key the model lacks clears the slot.
  const std::vector<std::string> expected = {"bind albedoTex1/1 11", "bind albedoTex1/1 222", "address 222 u 3",
                                             "bind albedoTex1/1 0"};
  // Key 1 binds 11. The codes 4 and 9 after it record nothing because no texture is current. The
  // nest binds 222 and turns code 5 into mode 3 on u. Key 77 is not in the model and binds 0, and
  // the last code again has no texture to act on.
  EXPECT_EQ(rec.calls, expected);
  EXPECT_EQ(state.slotWord, 0u);
  EXPECT_EQ(state.texture, 0u);

  // One parameter at a time keeps the current texture.
  rec.calls.clear();
  // Texture 5 is put in by hand. Parameter 1 holds code 4, which gives mode 1 on u, and parameter
  // 2 holds code 9, which falls back to mode 2 on v.
  state.texture = 5;
  ism2RtApplyMaterialParam(ism2ParamGroupGetParam(group, 1), &state);
  ism2RtApplyMaterialParam(ism2ParamGroupGetParam(group, 2), &state);
  const std::vector<std::string> addressed = {"address 5 u 1", "address 5 v 2"};
  EXPECT_EQ(rec.calls, addressed);

  // Without the calls nothing is reached, and nothing breaks.
  Ism2RtBindState bare;
  ism2RtApplyParamGroup(group, &bare);
  EXPECT_EQ(bare.slotWord, 0u);
  // An empty group and a null state must both be accepted without effect.
  ism2RtApplyParamGroup(Ism2Block{image, 0}, &bare);
  ism2RtApplyMaterialParam(ism2ParamGroupGetParam(group, 0), nullptr);
}

// Writes down the binder's first word, which is the first number of each binder in the document
// below.
void recordBinder(void* context, Ism2Block binder) {
  static_cast<Ism2MaterialParamRecorder*>(context)->calls.push_back(std::to_string(binder.u32(0)));
}

// Only the effect whose apply value is 1 hands over binders; 0 and 2 both yield none. The return
// value must equal the number of callbacks made.
TEST(Ism2MaterialParams, TheEffectWalkHandsOverTheBindersOfEffectsMarkedToApply) {
  qvtools::Ism2Document d;
  d.name = "effects";
  // Two lists of binders, 1, 6, 5 and then 0, 3. The walk is expected to pass over 6 and 0 and to
  // keep the order of the rest, giving 1, 5, 3.
  qvtools::Ism2WEffect shown{"shown", 1, {{{1, 1, {0, 0, 0, 0}}, {6, 1, {0}}, {5, 1, {0}}}, {{0, 1, {0}}, {3, 1, {0}}}},
                             false, false};
  qvtools::Ism2WEffect held = shown;
  held.name = "held";
  held.apply = 0;
  qvtools::Ism2WEffect other = shown;
  other.name = "other";
  other.apply = 2;
  d.effects = {shown, held, other};
  d.materials = {{"a", "shown", 0, {}}, {"b", "held", 0, {}}, {"c", "other", 0, {}}};
  Bytes bytes = ism2test::prepared(d);
  ASSERT_FALSE(bytes.empty());
  const Ism2Image image = imageOf(bytes);
  const struct {
    uint32_t material;
    std::vector<std::string> binders;
  } cases[] = {{0, {"1", "5", "3"}}, {1, {}}, {2, {}}};
  for (const auto& c : cases) {
    Ism2MaterialParamRecorder rec;
    EXPECT_EQ(ism2RtWalkEffect(ism2FileGetMaterial(image, c.material), recordBinder, &rec), c.binders.size());
    EXPECT_EQ(rec.calls, c.binders) << c.material;
  }
  // The null context is harmless because an empty material leads to no callback, which would
  // otherwise dereference it.
  EXPECT_EQ(ism2RtWalkEffect(Ism2Block{image, 0}, recordBinder, nullptr), 0u);
}

}  // namespace
