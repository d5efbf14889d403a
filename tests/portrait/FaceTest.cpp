// Face operations: part variants, textures and their modes, pivots, maps, and the faceanim text that
// replaces a face's expressions.

#include <gtest/gtest.h>

#include <string>

#include "PortraitFixture.h"
#include "portrait/control/MpControl.h"

namespace portraittest {
namespace {

using Face = RuntimeTest;

// Stand-in meshes: the face only keeps and hands out these pointers.
MpMeshRecord gMeshes[40];

// The example with variant rectangles of the given ids in place of its own.
MpFace* faceWithVariants(RuntimeTest& test, std::vector<int32_t> ids) {
  PortraitFaceDocument d = documentOf(39);
  d.texRects.resize(12);
  for (int32_t id : ids) d.texRects.push_back(qvtools::portraitTexRect(id, {0, 0, 1, 1}, {0, 0, 1, 1}));
  return test.make(d);
}

void giveMeshes(MpFace* face) {
  // A block of the runtime's own, freed with the face.
  face->variantData = static_cast<MpMeshRecord**>(mpAllocZero(face->variantNum, sizeof(MpMeshRecord*)));
  for (int32_t i = 0; i < face->variantNum; ++i) face->variantData[i] = &gMeshes[10 + i];
  for (int32_t k = 0; k < kMpPartKinds; ++k) face->partDefault[k] = face->partCur[k] = &gMeshes[k];
}

TEST_F(Face, KindTenSwitchesTheSixEyeQuadsThatHaveTheVariant) {
  // Second variants exist for kinds 2 (ids 201, 202), 3 (221, 222) and 7 (301, 302); kind 4 has only
  // its first (241).
  MpFace* face = faceWithVariants(*this, {201, 202, 221, 222, 241, 301, 302});
  ASSERT_NE(face, nullptr) << mpGetErrorReason();
  giveMeshes(face);
  mpSetPart(face, kMpPartKindAllEyes, 2);
  EXPECT_EQ(face->partCur[2], &gMeshes[11]);
  EXPECT_EQ(face->partCur[3], &gMeshes[13]);
  EXPECT_EQ(face->partCur[7], &gMeshes[16]);
  EXPECT_EQ(face->partCur[4], &gMeshes[4]);
  EXPECT_EQ(mpGetPartVariant(face, 4), 0);
  EXPECT_EQ(mpGetPartVariant(face, 7), 2);
  // The mesh a slot draws is the current one.
  EXPECT_EQ(mpGetElementMesh(face, 3), &gMeshes[11]);
  EXPECT_EQ(mpGetPartTable(face)[3], &gMeshes[13]);
  // A number no variant has, or one past the kind's 20, changes nothing.
  mpSetPart(face, 4, 3);
  mpSetPart(face, 1, -19);  // would name id 161, the first of kind 0
  mpSetPart(face, 2, 21);
  EXPECT_EQ(mpGetPartVariant(face, 4), 0);
  EXPECT_EQ(mpGetPartVariant(face, 1), 0);
  EXPECT_EQ(mpGetPartVariant(face, 2), 2);
  mpSetPart(face, 2, 0);
  EXPECT_EQ(face->partCur[2], &gMeshes[2]);
  // A kind without a mesh of its own keeps variant 0.
  face->partDefault[5] = nullptr;
  mpSetPart(face, 5, 1);
  EXPECT_EQ(mpGetPartVariant(face, 5), 0);
  EXPECT_EQ(mpGetPartVariant(nullptr, 2), 0);
  mpFreeFaceData(face);
}

TEST_F(Face, TexturesChooseTheirModes) {
  MpFace* face = make(documentOf(39));
  ASSERT_NE(face, nullptr);
  MpTextureBinding atlas{}, own{}, layer{};
  mpSetFaceTexture(face, &atlas);
  EXPECT_EQ(elementTexture(face, 16), &atlas);
  EXPECT_EQ(layerTexture(face, 3), &atlas);
  mpSetElementOwnTexture(face, 16, &own);
  EXPECT_EQ(face->texMode[16], 2);
  EXPECT_EQ(elementTexture(face, 16), &own);
  mpSetPartTexture(face, 3, &layer);
  EXPECT_EQ(face->texMode[33], 0);
  EXPECT_EQ(layerTexture(face, 3), &layer);
  EXPECT_EQ(mpGetElementTexture(face, 33), &layer);
  // Keys up to the part count; the texture table itself ends at key 130.
  mpSetPartTexture(face, 4, &layer);
  EXPECT_EQ(mpGetError(), MP_ERR_NONE);
  mpSetPartTexture(face, 5, &layer);
  EXPECT_EQ(mpGetError(), MP_ERR_ARGUMENT);
  mpSetElementTexture(face, 21, &own);
  EXPECT_EQ(mpGetError(), MP_ERR_ARGUMENT);
  mpFreeFaceData(face);
}

TEST_F(Face, PivotIrisColourAndMaps) {
  MpFace* face = make(documentOf(39));
  ASSERT_NE(face, nullptr);
  mpSetPivot(face, 0.75f, 0.25f, -0.5f);
  EXPECT_FLOAT_EQ(face->pivotX, 1.0f);
  EXPECT_FLOAT_EQ(face->pivotY, -1.0f);
  float x = 0, y = 0, z = 0;
  mpGetPivot(face, &x, &y, &z);
  EXPECT_FLOAT_EQ(x, 0.75f);
  EXPECT_FLOAT_EQ(z, -0.5f);
  const float rgb[3] = {0.1f, 0.2f, 0.3f};
  mpSetIrisColor(face, rgb);
  EXPECT_FLOAT_EQ(face->chara.segment[kMpSegLeftEyeFine].v[kMpFineIrisColor + 2], 0.3f);

  uint8_t maps[3][4] = {};
  uint8_t* list[3] = {maps[0], maps[1], maps[2]};
  const int32_t kinds[3] = {2, 1, 0};
  mpSetDepthMaps(face, 3, kinds, 2, 2, list);
  EXPECT_EQ(face->depthMap[0], maps[2]);
  EXPECT_EQ(face->depthMap[2], maps[0]);
  EXPECT_EQ(face->weightMap[0], maps[1]);
  EXPECT_EQ(face->mapWidth, 2);
  // A kind above 2 keeps the entries before it and sets nothing else.
  const int32_t bad[2] = {1, 3};
  mpSetDepthMaps(face, 2, bad, 9, 9, list);
  EXPECT_EQ(mpGetError(), MP_ERR_ARGUMENT);
  EXPECT_EQ(face->defaultMap[1], maps[0]);
  EXPECT_EQ(face->mapWidth, 2);
  mpSetDepthMaps(face, 4, kinds, 2, 2, list);
  EXPECT_EQ(mpGetError(), MP_ERR_ARGUMENT);
  mpSetDepthMap(face, 34, maps[0]);
  EXPECT_EQ(mpGetError(), MP_ERR_ARGUMENT);
  mpSetWeightMap(face, 32, maps[0]);
  EXPECT_EQ(face->weightMap[32], maps[0]);
  mpFreeFaceData(face);
}

qvtools::FaceAnimTextDocument animText(int32_t version, int32_t count) {
  qvtools::FaceAnimTextDocument t;
  t.version = version;
  t.expressions.assign(static_cast<size_t>(count), qvtools::portraitEmptyExpression());
  for (int32_t e = 0; e < count; ++e) {
    t.expressions[static_cast<size_t>(e)].factor = 0.125f * static_cast<float>(e);
    t.expressions[static_cast<size_t>(e)].ctrlPoint[0].mask = e % 4;
  }
  return t;
}

TEST_F(Face, FaceAnimTextsReplaceTheExpressions) {
  struct Case {
    int32_t version;
    int32_t count;
    bool ok;
    bool remapped;  // masks 1, 2, 3 -> 3, 1, 2 up to version 3
  };
  for (const Case& c : {Case{0, 16, true, true}, Case{1, 16, true, true}, Case{2, 12, false, true},
                        Case{3, 12, true, true}, Case{4, 9, true, false}, Case{4, 7, false, false}}) {
    SCOPED_TRACE("version " + std::to_string(c.version) + " count " + std::to_string(c.count));
    MpFace* face = make(documentOf(39));
    ASSERT_NE(face, nullptr);
    const std::string text = qvtools::writeFaceAnimText(animText(c.version, c.count));
    const int32_t result = mpLoadFaceAnimConfig(face, text.data(), text.size());
    if (!c.ok) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(mpGetError(), MP_ERR_DATA);
      EXPECT_EQ(face->numExpr, 16);
      EXPECT_EQ(face->exprMaskNum, 2);
      mpFreeFaceData(face);
      continue;
    }
    ASSERT_EQ(result, 1) << mpGetErrorReason();
    EXPECT_EQ(face->numExpr, c.count);
    EXPECT_EQ(face->exprMaskNum, 0);
    EXPECT_FLOAT_EQ(face->expr[5].factor, 0.625f);
    EXPECT_EQ(face->expr[4].iType, INTERPOLATE_OFF);
    EXPECT_EQ(face->expr[3].iType, INTERPOLATE_NORMAL);
    EXPECT_EQ(face->expr[1].ctrlPoint[0].mask, c.remapped ? 3 : 1);
    EXPECT_EQ(face->expr[2].ctrlPoint[0].mask, c.remapped ? 1 : 2);
    EXPECT_EQ(face->expr[3].ctrlPoint[0].mask, c.remapped ? 2 : 3);
    // The text's rectangle in quad order: rTop, lTop, rBtm, lBtm.
    EXPECT_FLOAT_EQ(face->animRect[0], 0.6f);
    EXPECT_FLOAT_EQ(face->animRect[7], 0.31f);
    // The controllers size their arrays by the new count; once they exist the count stays.
    ASSERT_EQ(mpPrepareFace(face), 1);
    EXPECT_EQ(mpUpdateFace(face, 100), 1);
    const std::string more = qvtools::writeFaceAnimText(animText(4, c.count + 4));
    EXPECT_EQ(mpLoadFaceAnimConfig(face, more.data(), more.size()), 0);
    EXPECT_EQ(mpGetError(), MP_ERR_ARGUMENT);
    EXPECT_EQ(face->numExpr, c.count);
    mpDestroyFace(face);
  }
}

TEST_F(Face, FaceAnimTextsThatBreakTheirRulesAreRefused) {
  MpFace* face = make(documentOf(39));
  ASSERT_NE(face, nullptr);
  auto load = [face](const std::string& text) { return mpLoadFaceAnimConfig(face, text.data(), text.size()); };
  for (int32_t version : {0, 5}) {
    std::string text = qvtools::writeFaceAnimText(animText(4, 16));
    text.replace(0, 10, "faceanim:" + std::to_string(version));
    EXPECT_EQ(load(text), 0) << version;
    EXPECT_EQ(mpGetError(), MP_ERR_DATA);
  }
  qvtools::FaceAnimTextDocument bad = animText(4, 16);
  bad.rect[2] = 0.2f;  // lTop.y below lBtm.y
  EXPECT_EQ(load(qvtools::writeFaceAnimText(bad)), 0);
  bad = animText(4, 16);
  bad.expressions[3].ctrlPoint[9].fy = 0.0f;
  EXPECT_EQ(load(qvtools::writeFaceAnimText(bad)), 0);
  EXPECT_NE(std::string(mpGetErrorReason()).find("expression 3 point 9"), std::string::npos);
  bad = animText(4, 16);
  bad.countField = 17;  // more expressions than the text holds
  EXPECT_EQ(load(qvtools::writeFaceAnimText(bad)), 0);
  // Carriage returns end lines too.
  qvtools::FaceAnimTextDocument crlf = animText(4, 16);
  crlf.lineEnd = "\r\n";
  EXPECT_EQ(load(qvtools::writeFaceAnimText(crlf)), 1);
  mpFreeFaceData(face);

  PortraitFaceDocument d = documentOf(39);
  MpFace* withBlock = nullptr;
  {
    // A face whose mesh block holds tables for its expressions keeps them.
    d.meshBlock = qvtools::PortraitMeshBlockDoc{};
    d.meshBlock->baseDepth.assign(81, 0);
    d.meshBlock->frontDepth.assign(81, 0);
    d.meshBlock->displacement.assign(4, std::vector<float>(81 * 32, 0));
    d.meshBlock->turn.assign(1, std::vector<float>(81, 0));
    withBlock = make(d);
  }
  ASSERT_NE(withBlock, nullptr) << mpGetErrorReason();
  const std::string text = qvtools::writeFaceAnimText(animText(4, 16));
  EXPECT_EQ(mpLoadFaceAnimConfig(withBlock, text.data(), text.size()), -1);
  mpFreeFaceData(withBlock);
}

}  // namespace
}  // namespace portraittest
