/*
 * Builds small models and animations in memory, has ism2test::prepared turn them into images, and
 * checks what the accessors read back from those bytes. Accessors hand out blocks and pointers
 * that lie inside the byte buffer, so the buffer has to outlive every Ism2Image and Ism2Block
 * taken from it. The fixture tests share one example model; the others edit a document of their
 * own first, because names, keys and index types can only be chosen before preparation. The
 * binding test joins a model and an animation and follows the counters in the nodes, and the last
 * one compares the two half-float decoders with the encoder.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Ism2TestSupport.h"
#include "graphics/math/VectorMath.h"
#include "model/file/Ism2Access.h"
#include "model/file/Ism2Half.h"

namespace {

using ism2test::Bytes;
using ism2test::imageOf;
using qv::Endian;
using qvtools::Ism2Document;

// Each test gets a freshly prepared copy, so those that write into the image, such as the texture
// handle checks, don't disturb the others. The source is big-endian, which puts the byte-order
// conversion under every value read here.
class Ism2Access : public ::testing::Test {
 protected:
  // An empty buffer stands for a failed preparation. A fatal failure in SetUp makes GoogleTest
  // skip the test body, so no test reads through an image without bytes.
  void SetUp() override {
    model_ = ism2test::prepared(qvtools::ism2ExampleModel(Endian::Big));
    ASSERT_FALSE(model_.empty());
    image_ = imageOf(model_);
  }
  // The search returns -1 for an unknown name, and the cast turns that into 0xFFFFFFFF. Index 0 is
  // a real string, so it can't serve as the sign of a failed search.
  uint32_t str(const char* s) const { return static_cast<uint32_t>(ism2FileFindString(image_, s)); }

  Bytes model_;
  Ism2Image image_;
};

// The fourth component is 1 so that the matrix's translation takes effect; with 0 only scale and
// rotation would show.
Vector4 transform(const Matrix44& m, float x, float y, float z) {
  Vector4 out;
  const Vector4 in{x, y, z, 1};
  m.Transform(&out, in);
  return out;
}

TEST_F(Ism2Access, NodesTheirPosesAndLocalMatrices) {
  ASSERT_EQ(ism2FileGetNodeCount(image_), 3u);
  // The three nodes form a chain, root to spine to head, and the parent, child and index checks
  // below walk it from both ends.
  const Ism2Block root = ism2FileGetNode(image_, 0), spine = ism2FileGetNode(image_, 1),
                  head = ism2FileGetNode(image_, 2);
  EXPECT_EQ(ism2NodeListFindNode(ism2FileFindSection(image_, kIsm2SectionNodes), str("head")), head);
  EXPECT_EQ(ism2FileGetNodeIndex(image_, spine), 1u);
  EXPECT_EQ(ism2NodeGetParent(spine), root);
  EXPECT_FALSE(ism2NodeGetParent(root));
  EXPECT_EQ(ism2BlockGetEntry(ism2NodeGetChildList(root), 0), spine);
  EXPECT_EQ(ism2FileCountAttachedNodes(image_), 3u);
  EXPECT_STREQ(ism2FileGetString(image_, head.u32(16)), "BoundNode");

  float v[3];
  // Angles come back in degrees, not radians.
  ASSERT_TRUE(ism2NodeGetRotation(spine, v));
  EXPECT_FLOAT_EQ(v[0], 90.0f);
  EXPECT_FALSE(ism2NodeGetRotation(root, v));  // no rotation items at all
  ASSERT_TRUE(ism2NodeGetTranslation(head, v));
  EXPECT_FLOAT_EQ(v[1], 0.5f);  // the first transform list's
  ASSERT_TRUE(ism2NodeGetScale(head, v));
  EXPECT_FLOAT_EQ(v[0], 2.0f);

  // Spine: scale, turn by the orientation (45 degrees about Y), then by the rotation (90 about X),
  // then move up 2. Applied the other way round the point would end at z = -0.707.
  Matrix44 m;
  ASSERT_TRUE(ism2NodeGetLocalMatrix(spine, &m));
  // In numbers: 45 degrees about Y takes (1, 0, 0) to (0.707, 0, -0.707), 90 degrees about X turns
  // that into (0.707, 0.707, 0), and the move adds 2 to y.
  Vector4 p = transform(m, 1, 0, 0);
  EXPECT_NEAR(p.x, 0.70710677f, 1e-5f);
  EXPECT_NEAR(p.y, 2.70710677f, 1e-5f);
  EXPECT_NEAR(p.z, 0.0f, 1e-5f);
  // Head: the second list's translation replaces the first's, the first list's scale carries over.
  ASSERT_TRUE(ism2NodeGetLocalMatrix(head, &m));
  p = transform(m, 1, 0, 0);
  // The scale of 2 takes x from 1 to 2 and the second list's translation adds 1, giving 3. Had the
  // first list's translation stayed, y would be 0.5.
  EXPECT_FLOAT_EQ(p.x, 3.0f);
  EXPECT_FLOAT_EQ(p.y, 0.0f);
  EXPECT_FALSE(ism2NodeGetLocalMatrix(Ism2Block{}, &m));

  Ism2NodeTransform records[3 + 32];
  // The fill pattern makes unwritten fields stand out: a root rotation of 0 further down can only
  // pass if the call wrote the default itself, since the root has no rotation items.
  std::memset(records, 0xCD, sizeof records);
  ism2NodeListFillTransforms(ism2FileFindSection(image_, kIsm2SectionNodes), records, 35);
  // Parents are given as node indices, with -1 for a root. The matrix slot uses -1 in the same way
  // for a node without one, so slot 0 is a real slot.
  EXPECT_EQ(records[0].parent, -1);
  EXPECT_EQ(records[1].parent, 0);
  EXPECT_EQ(records[2].parent, 1);
  EXPECT_EQ(records[1].matrixSlot, 0);
  EXPECT_EQ(records[0].matrixSlot, -1);
  EXPECT_EQ(records[2].kind, 5u);
  EXPECT_FLOAT_EQ(records[2].translation[0], 1.0f);
  EXPECT_FLOAT_EQ(records[2].scale[2], 2.0f);
  EXPECT_FLOAT_EQ(records[1].orientation[1], 45.0f);
  EXPECT_FLOAT_EQ(records[0].rotation[0], 0.0f);
}

TEST(Ism2AccessItems, TheLastItemOfAKindWinsAndANodeWithoutListsLeavesItsMatrix) {
  Ism2Document d;
  d.nodes.resize(2);
  d.nodes[0].name = "twice";
  // Two translations share one list, so the later (5, 6, 7) has to hide (1, 0, 0). The two angle
  // items are an incomplete set on purpose: a rotation is reported only when all three of 93, 94
  // and 95 are there.
  d.nodes[0].transformLists = {{qvtools::ism2Translation(1, 0, 0), qvtools::ism2Translation(5, 6, 7),
                                qvtools::ism2Angle(93, 10), qvtools::ism2Angle(94, 20)}};
  d.nodes[1].name = "bare";
  Bytes bytes = ism2test::prepared(d);
  ASSERT_FALSE(bytes.empty());
  const Ism2Block twice = ism2FileGetNode(imageOf(bytes), 0);
  float t[3];
  ASSERT_TRUE(ism2NodeGetTranslation(twice, t));
  EXPECT_FLOAT_EQ(t[0], 5.0f);
  EXPECT_FALSE(ism2NodeGetRotation(twice, t));  // 93 and 94 without 95

  Matrix44 m;
  // A node without transform lists reports true but writes nothing, so a caller has to set the
  // matrix beforehand. The 42 sits where an identity matrix holds 0, which would expose a call
  // that resets the matrix.
  mtxIdentity(&m);
  m.m[0][1] = 42;
  EXPECT_TRUE(ism2NodeGetLocalMatrix(ism2FileGetNode(imageOf(bytes), 1), &m));
  EXPECT_FLOAT_EQ(m.m[0][1], 42.0f);
}

TEST_F(Ism2Access, TrianglePositionsAndColours) {
  float p[9];
  // The arguments after the image are mesh, shape and triangle, and the result is three corners of
  // x, y, z. This triangle ends on vertex 3, (0, 1, 0.5), the only corner here with a z other than
  // 0.
  ASSERT_TRUE(ism2FileGetTrianglePositions(image_, 0, 0, 1, p));
  const float second[9] = {0, 0, 0, 1, 1, 0, 0, 1, 0.5f};
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(p[i], second[i]) << i;
  EXPECT_FALSE(ism2FileGetTrianglePositions(image_, 0, 0, 2, p));  // two triangles only
  EXPECT_FALSE(ism2FileGetTrianglePositions(image_, 0, 2, 0, p));
  EXPECT_FALSE(ism2FileGetTrianglePositions(image_, 2, 0, 0, p));
  // The corners follow the index order 3, 2, 1: p[2] is the z of vertex 3 and p[6] the x of vertex
  // 1. Read as 16-bit values, the same bytes would give other vertices.
  ASSERT_TRUE(ism2FileGetTrianglePositions(image_, 0, 1, 0, p));  // 32-bit indices 3, 2, 1
  EXPECT_FLOAT_EQ(p[2], 0.5f);
  EXPECT_FLOAT_EQ(p[6], 1.0f);

  // Half-float colours through the model-data rule.
  float c[12];
  ASSERT_TRUE(ism2FileGetTriangleColours(image_, 0, 0, 0, c));
  // Four values a corner, and no clamping to 0..1: the -2 has to come through as stored.
  const float expected[12] = {1, 0.5f, 0, 1, -2, 1, ism2HalfToFloat(0x3555), 1, 0.5f, 0.5f, 0.5f, 0.5f};
  for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(c[i], expected[i]) << i;
  // The skinned mesh has no colour attribute.
  EXPECT_FALSE(ism2FileGetTriangleColours(image_, 1, 0, 0, c));

  EXPECT_EQ(ism2FileGetShapeIndexCount(image_, 0, 0), 6u);
  float lo[3], hi[3];
  // Shape 1 and mesh 1 have triangles that can be read, yet asking for their bounds fails below.
  // The getters don't work bounds out from the vertices.
  ASSERT_TRUE(ism2FileGetShapeBounds(image_, 0, 0, lo, hi));
  EXPECT_FLOAT_EQ(hi[2], 0.5f);
  ASSERT_TRUE(ism2FileGetMeshBounds(image_, 0, lo, hi));
  EXPECT_FLOAT_EQ(lo[0], -1.0f);
  EXPECT_FALSE(ism2FileGetShapeBounds(image_, 0, 1, lo, hi));
  EXPECT_FALSE(ism2FileGetMeshBounds(image_, 1, lo, hi));
}

TEST(Ism2AccessTriangles, IndexTypesColourTypesAndPartialTriangles) {
  Ism2Document d = qvtools::ism2ExampleModel(Endian::Little);
  auto& stream = d.meshes[0].streams[0];
  stream.attributes[1].type = kIsm2TypeU8;  // colours as bytes
  // A vertex takes 28 bytes, so four colour bytes at offset 24 fill its end exactly. That place
  // belonged to the last attribute, which is therefore removed below.
  stream.attributes[1].offset = 24;
  stream.attributes[1].values = {255, 0, 51, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  stream.attributes.pop_back();  // the byte attribute that lay there
  auto& shape = d.meshes[0].shapes[0];
  // Four indices make 4 / 3 = 1 whole triangle. It starts at vertex 1, whose colour is all zero,
  // while vertex 0 has a red of 255; a red of 0 in the first corner shows that the indices were
  // followed.
  shape.indices = {1, 2, 3, 0};  // one whole triangle and a stray index
  d.meshes[0].shapes[1].indexType = kIsm2TypeU8;
  d.meshes[0].shapes[1].indices = {3, 2, 1};
  Bytes bytes = ism2test::prepared(d);
  ASSERT_FALSE(bytes.empty());
  const Ism2Image image = imageOf(bytes);

  float c[12];
  ASSERT_TRUE(ism2FileGetTriangleColours(image, 0, 0, 0, c));
  EXPECT_FLOAT_EQ(c[0], 0.0f);  // vertex 1
  float p[9];
  EXPECT_TRUE(ism2FileGetTrianglePositions(image, 0, 0, 0, p));
  EXPECT_FALSE(ism2FileGetTrianglePositions(image, 0, 0, 1, p));  // indices 3..5 of 4: not whole

  // 8-bit indices are not read: vertex 0 three times.
  ASSERT_TRUE(ism2FileGetTrianglePositions(image, 0, 1, 0, p));
  for (float x : p) EXPECT_FLOAT_EQ(x, 0.0f);
  // With every corner falling back to vertex 0, its bytes show up scaled by 255: red is 255 / 255
  // = 1 and blue is 51 / 255 = 0.2.
  ASSERT_TRUE(ism2FileGetTriangleColours(image, 0, 1, 0, c));
  EXPECT_FLOAT_EQ(c[0], 1.0f);
  EXPECT_FLOAT_EQ(c[2], 0.2f);

  // A colour attribute of a type no rule reads leaves the output as it was, and reports true.
  d.meshes[0].streams[0].attributes[1].type = kIsm2TypeU16;
  // Assigning to bytes replaces the storage that image looks into, so image must not be used from
  // here on. The call below takes a new view instead.
  bytes = ism2test::prepared(d);
  ASSERT_FALSE(bytes.empty());
  float untouched[12];
  std::fill(std::begin(untouched), std::end(untouched), 7.0f);
  EXPECT_TRUE(ism2FileGetTriangleColours(imageOf(bytes), 0, 0, 0, untouched));
  EXPECT_FLOAT_EQ(untouched[5], 7.0f);
}

TEST_F(Ism2Access, MeshesStreamsAndIndexData) {
  ASSERT_EQ(ism2FileGetMeshCount(image_), 2u);
  // The 7 is the mesh's key, not its place in the list; the place is 0.
  const Ism2Block mesh = ism2FileFindMesh(image_, 7);
  EXPECT_EQ(mesh, ism2FileGetMesh(image_, 0));
  EXPECT_EQ(ism2FileGetMeshStreamCount(image_, 0), 2u);
  EXPECT_EQ(ism2FileGetMeshShapeCount(image_, 0), 2u);
  // Streams are found by kind and set number together. The texture coordinates sit in set 1, so
  // asking for set 0 finds nothing rather than the nearest match.
  const Ism2Block uv = ism2MeshFindStream(mesh, kIsm2StreamTexCoords, 1);
  ASSERT_TRUE(uv);
  EXPECT_EQ(ism2MeshFindStreamBySet(mesh, 1), uv);
  EXPECT_FALSE(ism2MeshFindStream(mesh, kIsm2StreamTexCoords, 0));
  const Ism2Block vertices = ism2MeshGetStream(mesh, 0);
  uint32_t size = 0;
  const uint8_t* data = ism2StreamGetData(vertices, &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 4u * 28u);
  const Ism2Block bytesAttr = ism2StreamFindAttribute(vertices, 5);
  ASSERT_TRUE(bytesAttr);
  const uint8_t* b = ism2AttributeGetData(vertices, bytesAttr);
  ASSERT_NE(b, nullptr);
  // The pointer is to vertex 0's value, and the next vertex lies one stride of 28 bytes on, so
  // this is the third byte of vertex 1.
  EXPECT_EQ(b[28 + 2], 7);  // byte values are never swapped
  EXPECT_FALSE(ism2StreamGetAttribute(vertices, 4));

  const Ism2Block ib = ism2ShapeGetIndexBuffer(ism2MeshGetShape(mesh, 0));
  const uint8_t* indices = ism2IndexBufferGetData(ib, &size);
  ASSERT_NE(indices, nullptr);
  EXPECT_EQ(size, 12u);
  // The alignment of index data counts from the start of the image, not from the address in
  // memory, so the offset is what gets tested.
  EXPECT_EQ((indices - model_.data()) % 16, 0);
  uint16_t last;
  // Six 16-bit indices take 12 bytes, and the last starts at byte 10. It is copied out because a
  // byte buffer promises no alignment for a uint16_t.
  std::memcpy(&last, indices + 10, 2);
  EXPECT_EQ(last, 3);
}

TEST_F(Ism2Access, AttachmentsBindingsSkinsAndLights) {
  const Ism2Block root = ism2FileGetNode(image_, 0), spine = ism2FileGetNode(image_, 1),
                  head = ism2FileGetNode(image_, 2);
  const Ism2Block ref = ism2NodeFindMeshRef(root);
  ASSERT_TRUE(ref);
  // There are two ways from a reference to its mesh: one needs just the reference, the other is
  // given the image as well. They have to agree, and the skin lookups below are compared in the
  // same way.
  EXPECT_EQ(ism2MeshRefGetMesh(ref), ism2FileGetMesh(image_, 0));
  EXPECT_EQ(ism2FileFindMeshOfRef(image_, ref), ism2FileGetMesh(image_, 0));
  const Ism2Block body = ism2MeshRefFindBinding(ref, 1);
  EXPECT_EQ(body, ism2MeshRefGetBinding(ref, 0));
  EXPECT_EQ(ism2BindingGetMaterial(body), ism2FileFindMaterial(image_, str("body")));
  EXPECT_EQ(ism2BindingGetMaterialWord(1, body), 5u);
  EXPECT_EQ(ism2BindingGetMaterialWord(0, body), 0u);
  // A shape leads directly to its binding, and that must be the one found by key in the
  // attachment: shape 1 goes with key 2, although that key isn't its index.
  EXPECT_EQ(ism2ShapeGetBinding(ism2FileGetMeshShape(image_, 0, 1)), ism2MeshRefFindBinding(ref, 2));
  const Ism2Block record = ism2InputListGetRecord(ism2BindingGetInputList(body, 0), 1);
  EXPECT_EQ(record.u32(8), 1u);
  EXPECT_FALSE(ism2InputListGetRecord(ism2BindingGetInputList(body, 0), 2));

  const Ism2Block skinned = ism2NodeFindSkinnedMeshRef(spine);
  ASSERT_TRUE(skinned);
  // A skinned reference is a kind of its own, so code that looks only for plain mesh references
  // passes over the spine.
  EXPECT_FALSE(ism2NodeFindMeshRef(spine));
  EXPECT_EQ(ism2SkinnedMeshRefGetSkin(skinned), ism2FileFindSkin(image_, 3));
  EXPECT_EQ(ism2FileFindSkinOfRef(image_, skinned), ism2FileFindSkin(image_, 3));
  EXPECT_EQ(ism2FileGetSkinMeshOfRef(image_, skinned), ism2FileFindMesh(image_, 9));
  EXPECT_EQ(ism2ShapeGetBinding(ism2FileGetMeshShape(image_, 1, 0)), ism2SkinnedMeshRefFindBinding(skinned, 1));
  uint32_t count = 0;
  const uint8_t* bind = ism2FileGetBindMatrices(image_, 3, &count);
  ASSERT_NE(bind, nullptr);
  ASSERT_EQ(count, 2u);
  Matrix44 second;
  // A matrix is 16 floats, 64 bytes, so the second one starts at byte 64.
  std::memcpy(&second, bind + 64, 64);
  EXPECT_FLOAT_EQ(second.m[3][1], -2.0f);
  EXPECT_EQ(ism2FileGetSkinCount(image_), 1u);

  const Ism2Block lightRef = ism2NodeGetAttachment(head, 0);
  EXPECT_EQ(ism2LightRefGetLight(lightRef), ism2FileGetLight(image_, 0));
  // word8 starts at 1 so that the 0 expected below proves that the call wrote it. The colour is
  // three floats, which puts green at byte 4.
  uint32_t word8 = 1, values = 0;
  const uint8_t* colour = ism2LightFindParam(ism2FileGetLight(image_, 0), 1, &word8, &values);
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(values, 3u);
  EXPECT_EQ(word8, 0u);
  float g;
  std::memcpy(&g, colour + 4, 4);
  EXPECT_FLOAT_EQ(g, 0.9f);
  // An unknown parameter gives null, and a caller who doesn't want the two extra results may pass
  // null for them here.
  EXPECT_EQ(ism2LightFindParam(ism2FileGetLight(image_, 0), 9, nullptr, nullptr), nullptr);
  EXPECT_EQ(ism2FileGetLightCount(image_), 1u);
  EXPECT_EQ(ism2FileFindLight(image_, 0), ism2FileGetLight(image_, 0));
}

TEST_F(Ism2Access, MaterialsEffectsAndTextures) {
  const Ism2Block body = ism2FileFindMaterial(image_, str("body"));
  ASSERT_TRUE(body);
  EXPECT_EQ(ism2MaterialGetEffect(body), ism2FileFindEffect(image_, str("toon")));
  const Ism2Block group = ism2ParamSetGetGroup(ism2MaterialGetSet(body, 0), 0);
  EXPECT_EQ(ism2ParamGetTexture(ism2ParamGroupGetParam(group, 0)), ism2FileFindTexture(image_, 100));
  // Of a texture parameter's several references, the last key decides.
  const Ism2Block nested = ism2ParamGroupGetParam(group, 2);
  EXPECT_EQ(ism2ParamGetKind(nested), 2u);
  EXPECT_EQ(ism2ParamGetTexture(ism2ParamGetChild(nested, 0)), ism2FileFindTexture(image_, 102));
  EXPECT_EQ(ism2ParamGetValueCount(ism2ParamGroupGetParam(group, 1)), 1u);
  EXPECT_FLOAT_EQ(ism2ParamGetChild(ism2ParamGroupGetParam(group, 1), 0).f32(0), 2.0f);

  const Ism2Block toon = ism2FileGetEffect(image_, 0);
  EXPECT_EQ(ism2EffectGetBinderListCount(toon), 2u);
  const Ism2Block binders = ism2EffectGetBinderList(toon, 0);
  const Ism2Block shininess = ism2BinderListFindBinder(binders, 5);
  EXPECT_EQ(shininess, ism2BinderListGetBinder(binders, 1));
  EXPECT_FLOAT_EQ(shininess.f32(16), 12.0f);
  // Words of a binder start at byte 16, so word 3 lies at 16 + 4 * 3 = 28.
  EXPECT_EQ(ism2BinderGetWord(ism2BinderListGetBinder(binders, 0), 3), ism2BinderListGetBinder(binders, 0).u32(28));
  EXPECT_EQ(ism2BinderGetWord(shininess, 1), 0u);
  EXPECT_FALSE(ism2EffectGetBinderList(toon, 2));
  EXPECT_EQ(ism2EffectGetTableCount(toon), 1u);
  // A variable record of the effect table refers to its name string.
  const Ism2Block variables = ism2BlockFollow(ism2EffectGetTable(toon, 0), 16);
  const Ism2Block named = ism2BlockFollow(variables, 32 + 4);
  // The name word of this record is a byte offset from the start of the image. It isn't a string
  // index, so ism2FileGetString would be the wrong way to read it.
  EXPECT_STREQ(reinterpret_cast<const char*>(model_.data() + named.u32(12)), "toon");

  EXPECT_EQ(ism2FileGetTextureCount(image_), 3u);
  EXPECT_STREQ(ism2FileGetTextureName(image_, 1), "face.png");
  EXPECT_EQ(ism2FileFindTextureByFile(image_, "skin.png"), ism2FileGetTexture(image_, 0));  // stem only
  EXPECT_FALSE(ism2FileFindTextureByFile(image_, "ski"));
  EXPECT_EQ(ism2FileFindTextureByName(image_, "cloth"), ism2FileGetTexture(image_, 2));
  // The setters return the texture they changed, and the order of these lines matters: key 102 is
  // the same texture as "cloth", so the 77 set here must still be there after the call with handle
  // 0.
  EXPECT_EQ(ism2FileSetTextureHandleByName(image_, "cloth", 77).u32(24), 77u);
  EXPECT_EQ(ism2FileSetTextureHandleByKey(image_, 102, 0).u32(24), 77u);  // handle 0 is ignored
  // The stored name is "face.png"; the extension doesn't take part in the match, so "face.dds"
  // reaches the same texture.
  EXPECT_EQ(ism2FileSetTextureHandleByFile(image_, "face.dds", 9).u32(24), 9u);
  EXPECT_FALSE(ism2FileSetTextureHandleByKey(image_, 5, 9));
}

TEST_F(Ism2Access, StringsKnowWhatIsMissing) {
  EXPECT_STREQ(ism2FileGetString(image_, 1), "hero");
  // The empty name sits at index 0 in this model, so callers have to compare with -1 and can't
  // treat 0 as a failure.
  EXPECT_EQ(ism2FileFindString(image_, ""), 0);
  EXPECT_EQ(ism2FileFindString(image_, "hero"), 1);
  EXPECT_EQ(ism2FileFindString(image_, "nobody"), -1);
  // A search matches whole names only: neither a start of a name nor a name running on.
  for (const char* near : {"her", "heroes", "h"}) EXPECT_EQ(ism2FileFindString(image_, near), -1) << near;
  for (const char* near : {"clot", "clothes"}) EXPECT_FALSE(ism2FileFindTextureByName(image_, near)) << near;
  EXPECT_EQ(ism2FileFindString(image_, nullptr), -1);
  EXPECT_EQ(ism2FileGetString(image_, 1000), nullptr);
}

// ---- Animation binding --------------------------------------------------------------------------

TEST(Ism2Binding, ChannelsBindToNodesMaterialsAndEffectsAndUnbindCleanly) {
  Ism2Document modelDoc = qvtools::ism2ExampleModel(Endian::Little);
  modelDoc.string0 = "spine";           // string 0 names a node: a missing target must not bind to it
  modelDoc.materials[2].name = "head";  // a node and a material share a name
  Bytes model = ism2test::prepared(modelDoc);
  // The two files are written in opposite byte orders. Binding works on the prepared images, where
  // that difference is gone.
  Bytes anim = ism2test::prepared(qvtools::ism2ExampleAnimation(Endian::Big));
  ASSERT_FALSE(model.empty());
  ASSERT_FALSE(anim.empty());
  const Ism2Image m = imageOf(model), a = imageOf(anim);
  const Ism2Block spine = ism2FileGetNode(m, 1), head = ism2FileGetNode(m, 2);
  ASSERT_EQ(ism2FileFindString(m, "spine"), 0);

  ASSERT_TRUE(ism2FileBindAnimation(m, a));
  // Channels: spine, head, body, toon, ghost.
  EXPECT_EQ(ism2ChannelGetTarget(m, ism2FileGetChannel(a, 0)), spine);
  // Channel 1 is called "head", which now fits both node 2 and material 2; the material wins.
  EXPECT_EQ(ism2ChannelGetTarget(m, ism2FileGetChannel(a, 1)), ism2FileGetMaterial(m, 2));
  EXPECT_EQ(ism2ChannelGetTarget(m, ism2FileGetChannel(a, 2)), ism2FileGetMaterial(m, 0));
  EXPECT_EQ(ism2ChannelGetTarget(m, ism2FileGetChannel(a, 3)), ism2FileGetEffect(m, 0));
  EXPECT_FALSE(ism2ChannelGetTarget(m, ism2FileGetChannel(a, 4)));
  EXPECT_EQ(ism2FileGetChannel(a, 4).u32(16), 0u);
  // The word at byte 48 of a node counts the channels bound to it. Binding raises it and unbinding
  // lowers it for a channel's actual target.
  EXPECT_EQ(spine.u32(48), 1u);
  EXPECT_EQ(head.u32(48), 1u);  // raised although the material took the channel

  // Bound channels are skipped by a second binding.
  ASSERT_TRUE(ism2FileBindAnimation(m, a));
  EXPECT_EQ(spine.u32(48), 1u);

  ASSERT_TRUE(ism2FileUnbindAnimation(m, a));
  EXPECT_EQ(spine.u32(48), 0u);
  EXPECT_EQ(head.u32(48), 1u);  // its channel's target was the material
  for (uint32_t i = 0; i < ism2FileGetChannelCount(a); ++i)
    EXPECT_FALSE(ism2ChannelGetTarget(m, ism2FileGetChannel(a, i)));
  ASSERT_TRUE(ism2FileUnbindAnimation(m, a));
  EXPECT_EQ(spine.u32(48), 0u);  // never below zero

  // The node-only binding rebinds every channel to its node.
  ASSERT_TRUE(ism2FileBindAnimationNodes(m, a));
  EXPECT_EQ(ism2ChannelGetTarget(m, ism2FileGetChannel(a, 1)), head);
  // One count is left from the first binding, where the material became the target, and this
  // binding adds one: 1 + 1 = 2. Unbinding then takes back just the second.
  EXPECT_EQ(head.u32(48), 2u);
  ASSERT_TRUE(ism2FileUnbindAnimation(m, a));
  EXPECT_EQ(head.u32(48), 1u);

  EXPECT_FALSE(ism2FileBindAnimation(m, m));  // no animation list
  EXPECT_FALSE(ism2FileUnbindAnimation(m, m));
  EXPECT_FALSE(ism2FileBindAnimationNodes(a, a));  // no node list
}

// ---- Half floats ----------------------------------------------------------------------------------

TEST(Ism2Half, TwoDecodingRulesAndASaturatingEncoder) {
  struct Case {
    uint16_t h;
    // What ism2HalfToFloat and ism2HalfKeyToFloat make of the same bits.
    float model, key;
  };
  const float inf = INFINITY;
  // The two rules differ at the ends of the exponent range. The model rule treats exponents 0 and
  // 31 like the others, so 0x7C00 is 2^16 = 65536 and 0x0001 is 2^-15 * (1 + 1/1024); only 0x0000
  // is exactly zero. The key rule flushes exponent 0 to zero and makes exponent 31 an infinity,
  // even for 0xFE00, whose fraction isn't zero.
  for (const Case c : {Case{0x3C00, 1.0f, 1.0f}, Case{0xC000, -2.0f, -2.0f}, Case{0x0000, 0.0f, 0.0f},
                       Case{0x8000, -3.0517578e-5f, -0.0f}, Case{0x0001, 3.054738e-5f, 0.0f},
                       Case{0x7C00, 65536.0f, inf}, Case{0xFE00, -98304.0f, -inf}, Case{0x7BFF, 65504.0f, 65504.0f}}) {
    SCOPED_TRACE(c.h);
    EXPECT_FLOAT_EQ(ism2HalfToFloat(c.h), c.model);
    EXPECT_EQ(ism2HalfKeyToFloat(c.h), c.key);
  }
  // Negative zero compares equal to zero, so the loop above can't see the sign and it needs its
  // own check.
  EXPECT_TRUE(std::signbit(ism2HalfKeyToFloat(0x8000)));

  // These values are exact in half precision, so the round trip must lose nothing. The last,
  // 2^-14, is the smallest normal half; smaller magnitudes such as 1e-6 become 0.
  for (const float f : {1.0f, -2.0f, 0.5f, 1024.0f, 65504.0f, 6.1035156e-5f})
    EXPECT_EQ(ism2HalfKeyToFloat(ism2FloatToHalf(f)), f);
  EXPECT_EQ(ism2FloatToHalf(0.0f), 0u);
  EXPECT_EQ(ism2FloatToHalf(-0.0f), 0u);
  EXPECT_EQ(ism2FloatToHalf(1e-6f), 0u);
  EXPECT_EQ(ism2FloatToHalf(65536.0f), 0x7BFFu);
  EXPECT_EQ(ism2FloatToHalf(-1e30f), 0xFBFFu);
  EXPECT_EQ(ism2FloatToHalf(inf), 0x7BFFu);
  EXPECT_EQ(ism2FloatToHalf(NAN), 0u);
  // No float becomes an infinity or a NaN half.
  for (uint32_t bits = 0; bits < 0xFFFFFFFFu - 0x00FFFFFu; bits += 0x00FFFFFu) {
    float f;
    std::memcpy(&f, &bits, 4);
    EXPECT_NE(ism2FloatToHalf(f) & 0x7C00u, 0x7C00u) << bits;
  }
}

}  // namespace
