#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "LogCapture.h"
#include "graphics/gpu/GpuTestWindow.h"
#include "graphics/gpu/LibWinProgram.h"
#include "model/render/Ism2Shader.h"

namespace {

TEST(Ism2ShaderTables, SetKindsNamesAndProgramsOfBothGroups) {
  const Ism2SetKindRow* skinned9 = ism2SetKindRow(1, 9);
  ASSERT_NE(skinned9, nullptr);
  EXPECT_STREQ(skinned9->name, "Skin_Layered2ShaderSet");
  EXPECT_STREQ(ism2VertexProgramRow(skinned9->vertexProgram)->name, "SkinDefaultVertexProgram");
  EXPECT_STREQ(ism2FragmentProgramRow(skinned9->fragmentProgram)->name, "SimpleFragmentProgram");
  EXPECT_STREQ(ism2SetKindRow(0, 3)->name, "ToonEdgeShaderSet");
  EXPECT_EQ(ism2SetKindRow(2, 0), nullptr);
  EXPECT_EQ(ism2SetKindRow(0, 16), nullptr);

  // The skinned dungeon program is never created, and no set uses it.
  ASSERT_EQ(ism2VertexProgramCount(), 10);
  EXPECT_EQ(ism2VertexProgramRow(9)->marker, 0);
  EXPECT_EQ(ism2FragmentProgramCount(), 16);
  for (int group = 0; group < 2; ++group)
    for (int kind = 0; kind < kIsm2SetKinds; ++kind) {
      const Ism2SetKindRow* row = ism2SetKindRow(group, kind);
      EXPECT_NE(row->vertexProgram, 9) << row->name;
      EXPECT_EQ(std::strncmp(row->name, "Skin_", 5) == 0, group == 1) << row->name;
    }
}

TEST(Ism2ShaderTables, BlendModesAndMasks) {
  const char* suffix = nullptr;
  uint32_t descriptor = 0;
  ASSERT_TRUE(ism2BlendMode(1, &suffix, &descriptor));
  EXPECT_STREQ(suffix, "%s_AbMultiple");
  EXPECT_EQ(descriptor, 0x8484030Fu);
  ASSERT_TRUE(ism2BlendMode(3, &suffix, &descriptor));
  EXPECT_STREQ(suffix, "%s_AbSubtract");
  EXPECT_FALSE(ism2BlendMode(4, &suffix, &descriptor));
  EXPECT_EQ(ism2MaskBits(0), 15u);
  EXPECT_EQ(ism2MaskBits(1), 14u);
  EXPECT_EQ(ism2MaskBits(2), 0u);
}

TEST(Ism2ShaderTables, SlotCodesOfNamedParameters) {
  struct Case {
    const char* name;
    int32_t code;
  };
  const Case cases[] = {
      {"mtxModelViewProjection", 0}, {"mtxJoint2", 4}, {"albedoTex2", 11}, {"shadowTex", 12},
      {"fogCoord", 22}, {"fContrast", 28}, {"vecToonShadowTexRefOffset", 33}, {"EdgeParam", 34},
      // Names that are prefixes of others, and the first and last in byte order.
      {"emission", 16}, {"emissionTex1", 11}, {"mtxModelView", 1}, {"Color", 8}, {"vecEyePos", 6},
      // The global specular setter's name is not in the table: it is reached by name only, and no
      // program sampler carries it.
      {"specularTex", 34}, {"rimColor", 34}, {"InstanceMatrix[0]", 34}, {nullptr, 34},
  };
  for (const Case& c : cases) EXPECT_EQ(ism2ParameterSlotCode(c.name), c.code) << (c.name ? c.name : "null");
  // A literal's code, fixed as it is compiled, is the one the run-time search finds.
  static_assert(Ism2ParamName("emissionTex1").slot == 11 && Ism2ParamName("emission").slot == 16);
  static_assert(Ism2ParamName("rimColor").slot == kIsm2SlotByName);
  for (const Ism2NamedParameter& row : kIsm2NamedParameters)
    EXPECT_EQ(ism2ParameterSlotCode(row.name), row.code) << row.name;
}

using Ism2Shaders = gputest::GpuTest;

TEST_F(Ism2Shaders, ParametersAreFoundBySlotThenByNameAndSamplersOnlyByTableName) {
  CIsm2FragmentProgram clear;
  ASSERT_TRUE(clear.Create("ClearFragment", libWinCgCreateFragmentProgramFromFile("custom_shader/libs/clear_f.cg", "main")));
  EXPECT_STREQ(clear.GetName(), "ClearFragment");
  ASSERT_EQ(clear.GetParameterCount(), 1);
  const Ism2ShaderParameter* color = clear.GetParameter(0);
  EXPECT_EQ(color->kind, kIsm2ParamUniform);
  EXPECT_EQ(color->slot, 8);
  EXPECT_EQ(clear.FindParameter(kIsm2ParamUniform, 8, nullptr), color);
  EXPECT_EQ(clear.FindParameter(kIsm2ParamUniform, 34, "Color"), color);
  EXPECT_EQ(clear.FindParameter(kIsm2ParamUniform, 20, "Color"), color);  // slot missing: by name
  EXPECT_EQ(clear.FindParameter(kIsm2ParamUniform, 20, nullptr), nullptr);
  EXPECT_EQ(clear.FindParameter(kIsm2ParamSampler, 8, "Color"), nullptr);

  // "texColorMap" is a sampler to the GPU but not a named model sampler: it stays a uniform, so a
  // sampler lookup never finds it.
  CIsm2FragmentProgram copy;
  ASSERT_TRUE(copy.Create("Copy", libWinCgCreateFragmentProgramFromFile("custom_shader/libs/copy_f.cg", "main")));
  EXPECT_EQ(copy.FindParameter(kIsm2ParamSampler, 34, "texColorMap"), nullptr);
  ASSERT_NE(copy.FindParameter(kIsm2ParamUniform, 34, "texColorMap"), nullptr);

  CIsm2FragmentProgram none;
  EXPECT_FALSE(none.Create("None", nullptr));
}

TEST_F(Ism2Shaders, AVertexProgramWithoutNormalFindsItsLaterAttributesAtTheirPlaceInTheModelVertex) {
  CIsm2VertexProgram program;
  ASSERT_TRUE(program.Create("CopyVertex", libWinCgCreateVertexProgramFromFile("custom_shader/libs/copy_v.cg", "main")));
  EXPECT_NE(program.GetLinked(), nullptr);
  EXPECT_NE(program.GetSlotResource(0), kIsm2NoResource);  // POSITION
  EXPECT_EQ(program.GetSlotResource(2), kIsm2NoResource);  // no NORMAL
  EXPECT_NE(program.GetSlotResource(8), kIsm2NoResource);  // TEXCOORD 0
  for (int slot : {1, 3, 4, 5, 6, 7, 14, 15, 16, 19}) EXPECT_EQ(program.GetSlotResource(slot), kIsm2NoResource) << slot;

  const auto& attributes = program.GetAttributes();
  ASSERT_EQ(attributes.size(), 2u);
  EXPECT_EQ(attributes[0].streamIndex, 0);
  EXPECT_EQ(attributes[0].offset, 0);
  EXPECT_EQ(attributes[0].format, 9);
  EXPECT_EQ(attributes[0].componentCount, 3);
  EXPECT_EQ(attributes[1].offset, 18);  // behind the normal's bytes, although the program has no normal
  EXPECT_EQ(attributes[1].format, 8);
  EXPECT_EQ(attributes[1].componentCount, 2);
  EXPECT_EQ(attributes[1].regIndex, program.GetSlotResource(8));
  EXPECT_EQ(program.GetStreams()[0].stride, 32);
  EXPECT_EQ(program.GetStreams()[0].indexSource, 0);
  EXPECT_EQ(program.GetStreams()[1].stride, 0);  // no blend indices: no skin stream
}

// Every model program draws the same vertex buffer, so each input it reads must sit at the one place
// the runtime's re-pack puts it, whichever other inputs the program happens to read. The outline,
// toon and dungeon programs each skip an input the default programs read.
TEST_F(Ism2Shaders, EveryModelVertexProgramReadsEachInputAtTheSamePlace) {
  struct Place {
    int slot;
    uint16_t stream, offset;
  };
  const Place places[] = {{0, 0, 0}, {2, 0, 12}, {8, 0, 18}, {14, 0, 22}, {3, 0, 28}, {7, 1, 0}, {1, 1, 4}};
  for (bool software : {false, true})
    for (int i = 0; i < ism2VertexProgramCount(); ++i) {
      const Ism2ProgramRow* row = ism2VertexProgramRow(i);
      if (row->marker == 0) continue;
      const char* path = software ? row->softwarePath : row->path;
      CIsm2VertexProgram program;
      ASSERT_TRUE(program.Create(row->name, libWinCgCreateVertexProgramFromFile(path, "main"))) << path;
      for (const LibWinVertexAttribute& a : program.GetAttributes()) {
        const Place* place = nullptr;
        for (const Place& p : places)
          if (program.GetSlotResource(p.slot) == a.regIndex) place = &p;
        ASSERT_NE(place, nullptr) << path;
        EXPECT_EQ(a.streamIndex, place->stream) << path << " slot " << place->slot;
        EXPECT_EQ(a.offset, place->offset) << path << " slot " << place->slot;
        EXPECT_EQ(program.GetStreams()[a.streamIndex].stride, 32) << path;
      }
      // Toon and outline programs take their texture coordinate from the normal's and tangent's
      // fourth components, which the re-pack puts where the texture coordinate is read.
      if (std::strstr(row->name, "Toon") != nullptr) {
        EXPECT_NE(program.GetSlotResource(8), kIsm2NoResource) << path;
      }
    }
}

TEST(Ism2ShaderOnDemand, AFailedBuildIsReportedOnceAndStopsEveryLaterLookup) {
  // No GL context: no program compiles.
  qvtest::LogCapture log;
  CIsm2ShaderContainer container;
  container.BuildOnDemand(false);
  EXPECT_EQ(container.FindSet(2, 0, 0, 0), nullptr);
  EXPECT_TRUE(log.contains("vertex program \"DefaultVertexProgram\" (custom_shader/ism2/ism2default_vp.cg) did not build",
                           qv::LogLevel::Error));
  EXPECT_TRUE(log.contains("models are not drawn", qv::LogLevel::Error));
  EXPECT_TRUE(container.HasFailed());
  // Every later lookup, of that set or another, gives nothing without compiling or logging again.
  log.clear();
  EXPECT_EQ(container.FindSet(2, 0, 0, 0), nullptr);
  EXPECT_EQ(container.FindSet(1, 1, 2, 3), nullptr);
  EXPECT_FALSE(container.BindSet(0, 0, 0, 0));
  EXPECT_EQ(log.count(qv::LogLevel::Warn), 0u);
  EXPECT_EQ(container.CountPrograms(), 0);

  // The software flag picks the other sources.
  container.BuildOnDemand(true);
  EXPECT_FALSE(container.HasFailed());
  EXPECT_EQ(container.FindSet(0, 1, 0, 0), nullptr);
  EXPECT_TRUE(log.contains("(sw_custom_shader/ism2/SW_ism2default_skin_vp.cg) did not build", qv::LogLevel::Error));
}

CIsm2ShaderSet* buildClearSet(CIsm2VertexProgram* vp, CIsm2FragmentProgram* fp, int32_t kind, int32_t mask,
                              int32_t blendMode) {
  const char* suffix = nullptr;
  uint32_t descriptor = 0;
  ism2BlendMode(blendMode, &suffix, &descriptor);
  Ism2ShaderSetState state;
  state.words[1] = (descriptor & ~0xFFu) | ism2MaskBits(mask);
  auto* set = new CIsm2ShaderSet();
  Ism2ShaderSetBuild(set, kind, std::to_string(kind).c_str(), vp, fp, state);
  return set;
}

TEST_F(Ism2Shaders, SetsLinkWithTheirMaskAndAreFoundFromTheLastOfTheirList) {
  auto* vp = new CIsm2VertexProgram();
  auto* fp = new CIsm2FragmentProgram();
  ASSERT_TRUE(vp->Create("ClearVertex", libWinCgCreateVertexProgramFromFile("custom_shader/libs/clear_v.cg", "main")));
  ASSERT_TRUE(fp->Create("ClearFragment", libWinCgCreateFragmentProgramFromFile("custom_shader/libs/clear_f.cg", "main")));
  {
    CIsm2ShaderContainer container;
    container.AddVertexProgram(vp);
    container.AddFragmentProgram(fp);

    CIsm2ShaderSet* first = buildClearSet(vp, fp, 2, 1, 2);
    ASSERT_TRUE(Ism2ShaderSetIsValid(first));
    EXPECT_EQ(first->fragmentLinked->blend.colorMask, 14u);
    EXPECT_EQ(fp->lastLinked, first->fragmentLinked);
    EXPECT_EQ(container.AddSet(first, 1, 1, 2), 0);
    CIsm2ShaderSet* second = buildClearSet(vp, fp, 2, 1, 2);
    EXPECT_EQ(container.AddSet(second, 1, 1, 2), 1);
    EXPECT_EQ(vp->GetUseCount(), 2);
    EXPECT_EQ(fp->GetUseCount(), 2);

    EXPECT_EQ(container.FindSet(2, 1, 1, 2), second);
    EXPECT_EQ(container.FindSet(2, 0, 1, 2), nullptr);
    EXPECT_EQ(container.FindSet(3, 1, 1, 2), nullptr);
    EXPECT_EQ(container.CountSets(1, 1, 2), 2);
    EXPECT_EQ(container.CountSets(1, 3, 0), 0);

    // An invalid set is refused.
    auto* invalid = new CIsm2ShaderSet();
    EXPECT_EQ(container.AddSet(invalid, 0, 0, 0), 0);
    EXPECT_EQ(container.CountSets(0, 0, 0), 0);

    EXPECT_FALSE(container.BindSet(5, 1, 1, 2));
    EXPECT_EQ(container.GetCurrent(), nullptr);
    ASSERT_TRUE(container.BindSet(2, 1, 1, 2));
    EXPECT_EQ(container.GetCurrent(), second);
    EXPECT_NE(second->vertexUniforms, nullptr);
    EXPECT_EQ(context()->fragmentProgram, second->fragmentLinked);
    int targets = 0;
    container.ForTargets([&](CIsm2ShaderSet*) { ++targets; });
    EXPECT_EQ(targets, 1);
    container.Unbind();
    EXPECT_EQ(second->vertexUniforms, nullptr);
    EXPECT_EQ(context()->fragmentProgram, nullptr);
    targets = 0;
    container.ForTargets([&](CIsm2ShaderSet*) { ++targets; });
    EXPECT_EQ(targets, 2);

    Ism2ShaderSetRelease(first);
    EXPECT_FALSE(Ism2ShaderSetIsValid(first));
    EXPECT_EQ(first->kind, -1);
    EXPECT_EQ(vp->GetUseCount(), 1);
  }  // the container releases the rest and deletes the programs
}

}  // namespace
