#pragma once
// Readers of a prepared ISM2 image: find a section, index or search its blocks, resolve the offsets
// preparation stored (material to effect, shape to binding ...), and the few computations that
// belong to the stored data (a node's local matrix, triangle positions and colours, a skin's bind
// matrices, binding an animation's channels to a model). Nothing here allocates or keeps state.
//
// Conventions: image-level functions take the image and use the first section of the wanted kind;
// an image that is not prepared has no sections. Block-level functions take a block; a null block,
// an index past the block's count, or a block of the wrong kind give a null block, 0 or false.
// Searches by key compare 32-bit words; each says whether it runs from the first entry or the last,
// because keys may repeat. Pointers into the data are checked to hold what they describe.

#include <cstdint>

#include "model/file/Ism2Image.h"

struct Matrix44;

// One node's pose as stored, at the node's index in a run-time joint table.
struct Ism2NodeTransform {
  float translation[3];  // item 20, 0 when absent
  int32_t matrixSlot;    // node +44, -1 for none
  float rotation[3];     // degrees about X, Y, Z (items 93 to 95)
  float scale[3];        // item 21, 1 when absent
  int32_t parent;        // the parent's node index, -1 for a root
  float orientation[3];  // degrees about X, Y, Z (items 103 to 105)
  uint32_t kind;         // 4, or 5 for nodes whose matrices go to the skinning palette
};

// ---- Strings --------------------------------------------------------------------------------------

// String `index` of the image's string table, null when absent.
const char* ism2FileGetString(Ism2Image image, uint32_t index);
// Index of the first string equal to `text`, -1 when the model has none (string 0 is a real string).
int32_t ism2FileFindString(Ism2Image image, const char* text);

// ---- Animation files ------------------------------------------------------------------------------

Ism2Block ism2FileGetAnimationList(Ism2Image image);
float ism2FileGetAnimStartFrame(Ism2Image image);
float ism2FileGetAnimEndFrame(Ism2Image image);
float ism2FileGetAnimRate(Ism2Image image);
uint32_t ism2FileGetChannelCount(Ism2Image image);
Ism2Block ism2FileGetChannel(Ism2Image image, uint32_t i);
uint32_t ism2FileGetCurveCount(Ism2Image image, uint32_t channel);
Ism2Block ism2FileGetCurve(Ism2Image image, uint32_t channel, uint32_t j);
Ism2Block ism2AnimationListGetChannel(Ism2Block list, uint32_t i);
Ism2Block ism2ChannelGetCurve(Ism2Block channel, uint32_t i);
// The key array of a curve: the one stored in place (i = 0) when it has one, else array i.
Ism2Block ism2CurveGetKeyArray(Ism2Block curve, uint32_t i);
// What the channel is bound to in `model` (a node, material or effect), null when unbound.
Ism2Block ism2ChannelGetTarget(Ism2Image model, Ism2Block channel);

// Binds every unbound channel of the animation to the node, material or effect of `model` named
// like its target: a node raises its bound-channel counter (+48); a material, then an effect, of the
// same name takes over as target while the node keeps its count. A target name the model lacks
// leaves the channel unbound. False when either image or the animation list is missing.
bool ism2FileBindAnimation(Ism2Image model, Ism2Image animation);
// Nodes only, for every channel whether bound or not. False without node list or animation list.
bool ism2FileBindAnimationNodes(Ism2Image model, Ism2Image animation);
// Releases every channel's target; a node target's counter goes down (never below 0). `model` is
// the image the animation was bound to. False when the animation list is missing.
bool ism2FileUnbindAnimation(Ism2Image model, Ism2Image animation);
bool ism2AnimationListUnbind(Ism2Image model, Ism2Block list);

// ---- Nodes ----------------------------------------------------------------------------------------

uint32_t ism2FileGetNodeCount(Ism2Image image);
Ism2Block ism2FileGetNode(Ism2Image image, uint32_t i);
// Position of `node` in the node list, 0 when it is not there.
uint32_t ism2FileGetNodeIndex(Ism2Image image, Ism2Block node);
// Number of nodes with at least one attachment.
uint32_t ism2FileCountAttachedNodes(Ism2Image image);

// Its count (+8), cut to the bytes that follow the block, so a loop over it always ends.
uint32_t ism2BlockGetCount(Ism2Block block);
// Child i of a block whose offsets start at +12.
Ism2Block ism2BlockGetEntry(Ism2Block block, uint32_t i);

Ism2Block ism2NodeListGetNode(Ism2Block list, uint32_t i);
// First node (from the start) whose name is string `name`.
Ism2Block ism2NodeListFindNode(Ism2Block list, uint32_t name);
uint32_t ism2NodeListFindIndex(Ism2Block list, Ism2Block node);
// Fills records[node index] for every node whose index is below `capacity`.
void ism2NodeListFillTransforms(Ism2Block list, Ism2NodeTransform* records, uint32_t capacity);

Ism2Block ism2NodeGetParent(Ism2Block node);
// The node's child list (its first child when the child-list flag is set), null otherwise.
Ism2Block ism2NodeGetChildList(Ism2Block node);
// The first of its children that is a transform list.
Ism2Block ism2NodeGetTransformList(Ism2Block node);
// The last item of that kind, null when none.
Ism2Block ism2TransformListFindItem(Ism2Block list, uint32_t itemKind);
// Item 20 or 21 of the node's first transform list; false when there is none.
bool ism2NodeGetTranslation(Ism2Block node, float out[3]);
bool ism2NodeGetScale(Ism2Block node, float out[3]);
// The angles (degrees) of items 93, 94 and 95; false when any is missing.
bool ism2NodeGetRotation(Ism2Block node, float out[3]);
// S x R(orientation) x R(rotation) x T over all the node's transform lists (row vectors); a node
// without transform lists leaves `out` untouched. False for a null node or output.
bool ism2NodeGetLocalMatrix(Ism2Block node, Matrix44* out);

uint32_t ism2NodeGetAttachmentCount(Ism2Block node);
// Attachment i, after the child list and the transform lists.
Ism2Block ism2NodeGetAttachment(Ism2Block node, uint32_t i);
Ism2Block ism2NodeFindMeshRef(Ism2Block node);
Ism2Block ism2NodeFindSkinnedMeshRef(Ism2Block node);

// ---- Attachments and material bindings -------------------------------------------------------------

// The mesh of a mesh attachment, the skin of a skinned-mesh attachment, the light of a light
// attachment (each as preparation found it).
Ism2Block ism2MeshRefGetMesh(Ism2Block attachment);
Ism2Block ism2SkinnedMeshRefGetSkin(Ism2Block attachment);
Ism2Block ism2LightRefGetLight(Ism2Block attachment);
// Sets a light attachment's light to the light at its index; unchanged when out of range.
void ism2LightRefResolve(Ism2Image image, Ism2Block attachment);
// Binding i; null when that child is not a binding.
Ism2Block ism2MeshRefGetBinding(Ism2Block attachment, uint32_t i);
Ism2Block ism2SkinnedMeshRefGetBinding(Ism2Block attachment, uint32_t i);
// The binding with that key, from the last to the first.
Ism2Block ism2MeshRefFindBinding(Ism2Block attachment, uint32_t key);
Ism2Block ism2SkinnedMeshRefFindBinding(Ism2Block attachment, uint32_t key);
Ism2Block ism2BindingGetMaterial(Ism2Block binding);
// With a non-zero flag, word +16 of the binding's material; else 0.
uint32_t ism2BindingGetMaterialWord(uint32_t flag, Ism2Block binding);
Ism2Block ism2BindingGetInputList(Ism2Block binding, uint32_t i);
// Record i (four words) of a texture-input list; word 2's low 16 bits select a texture-coordinate set.
Ism2Block ism2InputListGetRecord(Ism2Block list, uint32_t i);

// ---- Meshes, streams and shapes ---------------------------------------------------------------------

uint32_t ism2FileGetMeshCount(Ism2Image image);
Ism2Block ism2FileGetMesh(Ism2Image image, uint32_t i);
// First mesh (from the start) with that key.
Ism2Block ism2FileFindMesh(Ism2Image image, uint32_t key);
Ism2Block ism2FileFindMeshOfRef(Ism2Image image, Ism2Block attachment);
uint32_t ism2FileGetMeshStreamCount(Ism2Image image, uint32_t mesh);
uint32_t ism2FileGetMeshShapeCount(Ism2Image image, uint32_t mesh);
Ism2Block ism2FileGetMeshShape(Ism2Image image, uint32_t mesh, uint32_t shape);
uint32_t ism2FileGetShapeIndexCount(Ism2Image image, uint32_t mesh, uint32_t shape);
bool ism2FileGetMeshBounds(Ism2Image image, uint32_t mesh, float min[3], float max[3]);
bool ism2FileGetShapeBounds(Ism2Image image, uint32_t mesh, uint32_t shape, float min[3], float max[3]);
// Triangle t of a shape from the vertex stream of kind 1, set 0: x0 y0 z0 x1 y1 z1 x2 y2 z2. Index
// types other than 16 and 32 bits give vertex 0 three times. False when the triangle is not whole.
bool ism2FileGetTrianglePositions(Ism2Image image, uint32_t mesh, uint32_t shape, uint32_t t, float out[9]);
// Four colour components per vertex (bytes / 255, floats, or halves by ism2HalfToFloat); other
// value types leave `out` unwritten and still give true.
bool ism2FileGetTriangleColours(Ism2Image image, uint32_t mesh, uint32_t shape, uint32_t t, float out[12]);

Ism2Block ism2MeshListGetMesh(Ism2Block list, uint32_t i);
Ism2Block ism2MeshListFindMesh(Ism2Block list, uint32_t key);
uint32_t ism2MeshGetStreamCount(Ism2Block mesh);
Ism2Block ism2MeshGetStream(Ism2Block mesh, uint32_t i);
// The stream with that stream kind and set index, from the last to the first.
Ism2Block ism2MeshFindStream(Ism2Block mesh, uint32_t streamKind, uint32_t set);
Ism2Block ism2MeshFindStreamBySet(Ism2Block mesh, uint32_t set);
Ism2Block ism2StreamGetAttribute(Ism2Block stream, uint32_t i);
// The descriptor with that semantic, from the last to the first.
Ism2Block ism2StreamFindAttribute(Ism2Block stream, uint32_t semantic);
// The stream's vertex data (vertex count x stride bytes from its first descriptor's data).
uint8_t* ism2StreamGetData(Ism2Block stream, uint32_t* byteSize = nullptr);
// Where an attribute's component 0 of vertex 0 lies, null when its last component is outside.
uint8_t* ism2AttributeGetData(Ism2Block stream, Ism2Block attribute);
uint32_t ism2MeshGetShapeCount(Ism2Block mesh);
Ism2Block ism2MeshGetShape(Ism2Block mesh, uint32_t i);
// The material binding preparation chose for the shape.
Ism2Block ism2ShapeGetBinding(Ism2Block shape);
// The shape's first child when it is an index buffer.
Ism2Block ism2ShapeGetIndexBuffer(Ism2Block shape);
uint32_t ism2ShapeGetIndexCount(Ism2Block shape);
// The first bounding box among all the block's children.
bool ism2MeshGetBounds(Ism2Block mesh, float min[3], float max[3]);
bool ism2ShapeGetBounds(Ism2Block shape, float min[3], float max[3]);
bool ism2MeshGetShapeBounds(Ism2Block mesh, uint32_t shape, float min[3], float max[3]);
// The aligned index data (first multiple of the alignment at or after +20).
uint8_t* ism2IndexBufferGetData(Ism2Block indexBuffer, uint32_t* byteSize = nullptr);
// The aligned values of a data array (first multiple of the alignment at or after +32).
uint8_t* ism2DataArrayGetData(Ism2Block array, uint32_t* byteSize = nullptr);

// ---- Skins ----------------------------------------------------------------------------------------

uint32_t ism2FileGetSkinCount(Ism2Image image);
Ism2Block ism2FileFindSkin(Ism2Image image, uint32_t key);
Ism2Block ism2FileFindSkinOfRef(Ism2Image image, Ism2Block attachment);
// The mesh of the first part of the attachment's skin.
Ism2Block ism2FileGetSkinMeshOfRef(Ism2Image image, Ism2Block attachment);
const uint8_t* ism2FileGetBindMatrices(Ism2Image image, uint32_t skinKey, uint32_t* matrixCount = nullptr);
Ism2Block ism2SkinListGetSkin(Ism2Block list, uint32_t i);
Ism2Block ism2SkinListFindSkin(Ism2Block list, uint32_t key);
Ism2Block ism2SkinPartGetMesh(Ism2Block part);
// The first float array of 16 values per element among the skin's parts: n 4x4 matrices (64 bytes
// each, row-major floats in the machine's order; read them with memcpy).
const uint8_t* ism2SkinGetBindMatrices(Ism2Block skin, uint32_t* matrixCount = nullptr);

// ---- Materials and effects ----------------------------------------------------------------------------

uint32_t ism2FileGetMaterialCount(Ism2Image image);
Ism2Block ism2FileGetMaterial(Ism2Image image, uint32_t i);
// First material (from the start) whose name is string `name`.
Ism2Block ism2FileFindMaterial(Ism2Image image, uint32_t name);
Ism2Block ism2MaterialListGetMaterial(Ism2Block list, uint32_t i);
Ism2Block ism2MaterialListFindMaterial(Ism2Block list, uint32_t name);
Ism2Block ism2MaterialGetEffect(Ism2Block material);
Ism2Block ism2MaterialGetSet(Ism2Block material, uint32_t i);
Ism2Block ism2ParamSetGetGroup(Ism2Block set, uint32_t i);
Ism2Block ism2ParamGroupGetParam(Ism2Block group, uint32_t i);
uint32_t ism2ParamGetKind(Ism2Block param);
uint32_t ism2ParamGetValueCount(Ism2Block param);
// Child i: a nested parameter (kinds 2, 6) or an array of value-count words.
Ism2Block ism2ParamGetChild(Ism2Block param, uint32_t i);
// The texture record a texture parameter (kind 21) refers to.
Ism2Block ism2ParamGetTexture(Ism2Block param);
// The parameter group a kind-14 parameter refers to.
Ism2Block ism2ParamGetNestedGroup(Ism2Block param);

Ism2Block ism2FileGetEffect(Ism2Image image, uint32_t i);
// The effect with that name, from the last to the first.
Ism2Block ism2FileFindEffect(Ism2Image image, uint32_t name);
Ism2Block ism2EffectListFindEffect(Ism2Block list, uint32_t name);
uint32_t ism2EffectGetBinderListCount(Ism2Block effect);
Ism2Block ism2EffectGetBinderList(Ism2Block effect, uint32_t i);
uint32_t ism2EffectGetTableCount(Ism2Block effect);
Ism2Block ism2EffectGetTable(Ism2Block effect, uint32_t i);
// The child of the table group whose +12 equals key, from the last to the first.
Ism2Block ism2EffectFindTable(Ism2Block effect, uint32_t key);
Ism2Block ism2BinderListGetBinder(Ism2Block list, uint32_t i);
// The binder of that binder kind, from the last to the first.
Ism2Block ism2BinderListFindBinder(Ism2Block list, uint32_t binderKind);
// Word i of a binder's m words (+16 on), 0 past m.
uint32_t ism2BinderGetWord(Ism2Block binder, uint32_t i);
// The parameter group of a texture binder: entry -1 is the one at +12, entry k the one in texture
// entry k (+8 of the k-th 16-byte entry).
Ism2Block ism2BinderGetGroup(Ism2Block binder, int32_t entry);

// ---- Textures --------------------------------------------------------------------------------------

uint32_t ism2FileGetTextureCount(Ism2Image image);
Ism2Block ism2FileGetTexture(Ism2Image image, uint32_t i);
// The file name of record i.
const char* ism2FileGetTextureName(Ism2Image image, uint32_t i);
// Searches run from the last record to the first.
Ism2Block ism2FileFindTexture(Ism2Image image, uint32_t key);
// A record whose file name, without what follows its last '.', begins `name`.
Ism2Block ism2FileFindTextureByFile(Ism2Image image, const char* name);
Ism2Block ism2FileFindTextureByName(Ism2Image image, const char* name);
Ism2Block ism2TextureListFindTexture(Ism2Block list, uint32_t key);
// Stores a non-zero run-time handle (+24); returns the record.
Ism2Block ism2FileSetTextureHandle(Ism2Block record, uint32_t handle);
Ism2Block ism2FileSetTextureHandleByKey(Ism2Image image, uint32_t key, uint32_t handle);
Ism2Block ism2FileSetTextureHandleByFile(Ism2Image image, const char* name, uint32_t handle);
Ism2Block ism2FileSetTextureHandleByName(Ism2Image image, const char* name, uint32_t handle);

// ---- Lights ----------------------------------------------------------------------------------------

uint32_t ism2FileGetLightCount(Ism2Image image);
Ism2Block ism2FileGetLight(Ism2Image image, uint32_t i);
// The light whose +12 equals key, from the last to the first.
Ism2Block ism2FileFindLight(Ism2Image image, uint32_t key);
Ism2Block ism2LightListGetLight(Ism2Block list, uint32_t i);
Ism2Block ism2LightListFindLight(Ism2Block list, uint32_t key);
Ism2Block ism2LightGetParam(Ism2Block light, uint32_t i);
// The parameter with that key, from the last to the first: its words +8 and +12 go to the outputs
// (when given), and the result points at its values (+12 words of them, from +16); null when none.
const uint8_t* ism2LightFindParam(Ism2Block light, uint32_t key, uint32_t* word8, uint32_t* valueCount);
