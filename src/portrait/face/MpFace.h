#pragma once
// A portrait face: the face data file ("/EVENT/MP/%04u/face.mpb", either byte order, versions 0..39),
// the MpFace record the runtime builds from it with its per-vertex buffers, and the operations that
// create, prepare, change and destroy a face, with the text format "faceanim" that replaces a face's
// expressions.
//
// The file is read field by field through the bounded reader and every section, count, key, index and
// offset is checked against the bytes it holds and against the arrays it addresses before anything is
// kept; the image stays the caller's and may be freed as soon as mpCreateFace returns.

#include <cstddef>
#include <cstdint>

#include "portrait/control/MpControlTypes.h"
#include "portrait/core/MpCore.h"

// File magic as a 32-bit value in the file's byte order ("ITOM" little-endian, "MOTI" big-endian).
constexpr uint32_t kMpFaceMagic = 0x4d4f5449;
constexpr int32_t kMpFaceVersionMax = 39;
constexpr int32_t kMpFaceUnit = 16;
constexpr int32_t kMpExprPoints = 16;
constexpr int32_t kMpExprMin = 8;
constexpr int32_t kMpEffectsPerExpr = 8;
constexpr int32_t kMpElementTextures = 21;
constexpr int32_t kMpPartKinds = 10;
constexpr int32_t kMpPartKindAllEyes = 10;
constexpr int32_t kMpVariantFirstId = 161;
constexpr int32_t kMpSettingsCount = 22;
constexpr int32_t kMpPartAnimEntries = 6;
constexpr int32_t kMpGridIndexEntries = 101;
constexpr int32_t kMpSubMeshes = 3;
constexpr int32_t kMpMaxParts = 254;  // buffer numbers are kept in bytes
constexpr int32_t kMpDrawListSize = 308;
// Meshes index their vertices with 16 bits.
constexpr int32_t kMpGridMaxVertices = 65535;
// Memory figure the reported face size is measured against.
constexpr int32_t kMpFaceMemBase = 13536;

// Segments of the character block.
constexpr int32_t kMpCharaSegments = 20;
constexpr int32_t kMpSegmentPoints = 32;
constexpr int32_t kMpSegMouthLine = 3;
constexpr int32_t kMpSegFeature = 10;
constexpr int32_t kMpSegRightEyeFine = 18;
constexpr int32_t kMpSegLeftEyeFine = 19;
// Eye-fine segments hold at most 24 contour points; from word 49 on they carry the eye's values, as
// indexes into MpSegment::v (word w is v[w - 1]).
constexpr int32_t kMpFineLidNear = 48;    // byte 196
constexpr int32_t kMpFineLidFar = 49;     // byte 200
constexpr int32_t kMpFineIrisColor = 51;  // bytes 208..219, three floats
constexpr int32_t kMpFineTone = 54;       // byte 220
constexpr int32_t kMpFineEyeColor = 55;   // bytes 224..235, three floats
constexpr int32_t kMpFinePupilScale = 58;  // byte 236
constexpr int32_t kMpFineFirstValueWord = 49;
constexpr int32_t kMpFineValueWords = 11;

constexpr int32_t INTERPOLATE_OFF = 0;
constexpr int32_t INTERPOLATE_NORMAL = 1;

struct MpSegment {
  int32_t num;
  float v[2 * kMpSegmentPoints];  // point i at v[2i], v[2i + 1]
};

struct MpChara {
  MpSegment segment[kMpCharaSegments];
  float rEyeCenter[2];
  float lEyeCenter[2];
  float mouthCenter[2];
  float mouthRect[4];  // x0, yTop, x1, yBottom
  float rEyeShade;
  float lEyeShade;
  float rEyeSize;
  float lEyeSize;
  float mouthScale[2];
};
static_assert(sizeof(MpChara) == 5264);

struct MpCtrlPoint {
  int32_t mask;  // layer bits; 0: the point is off
  float x, y;
  float dx, dy;
  float fx, fy;  // above 0
  float angle;   // degrees
};

struct MpExpr {
  float factor;
  int32_t iType;
  MpCtrlPoint ctrlPoint[kMpExprPoints];
};
static_assert(sizeof(MpExpr) == 520);

struct MpExprEffect {
  int32_t targetKey;
  float anchorX, anchorY;
  float shiftX, shiftY;
  float rotX, rotY, rotZ;
  uint32_t kept[6];  // kept for the drawing, not read by the runtime
};
static_assert(sizeof(MpExprEffect) == 56);

struct MpPart {
  int32_t enabled;  // a byte in the file
  int32_t key;      // 0..130
  int32_t depthMapIndex;
  int32_t gridIndex;
  int32_t maskBit;
  int32_t weightMapIndex;
  int32_t extra[2];
  float weight;
  int32_t markerAfter;
  int32_t eyesAfter;
  float plateau;
  int32_t hostParam;
  float turn;
  float centerX, centerY;
  float extraFloat[3];
  float width, height;
};
static_assert(sizeof(MpPart) == 84);

struct MpTexRect {
  int32_t id;
  float srcRect[4];    // face space
  float atlasRect[4];  // in the face texture; x0 -1 means absent. The file gives y down from the
                       // picture's top; the reader keeps it as texture v (up from the first row)
  float ownRect[4];    // in the element's own texture
};
static_assert(sizeof(MpTexRect) == 52);

// Controller settings 0..20 in file order: 0, 1, 2, 3..8, 9, 10, 11 (three), 12, 13, 14, 15, 16, 20, 17, 18.
struct MpSettings {
  int32_t swayEnabled[3];
  float swayIntervalScale[3];
  float swayAmplitude[3];
  int32_t blinkEnabled;
  float blinkIntervalScale;
  int32_t blinkKindWeight[3];
  int32_t gazeEnabled;
  float gazeIntervalScale;
  float gazeLimitX;
  float gazeLimitY;
  int32_t idleOn;
  int32_t idleBreathOn;
  float idleSpeedDiv;
  float idleBreathDiv;
};
static_assert(sizeof(MpSettings) == 88);

struct MpPartAnimEntry {
  int32_t expr;  // 0 or -1: empty
  int32_t delay;  // ms
  float speed;
  float amplitude;
};
static_assert(sizeof(MpPartAnimEntry) == 16);

struct MpPreset {
  int32_t unused;
  int32_t startLead;  // ms
  int32_t endLead;
  float weight;
  int32_t duration;
  float startWeight;
  int32_t startDuration;
  float endWeight;
  int32_t endDuration;
  int32_t count;
  int32_t* index;  // expression numbers
  float* endWeights;
  float* startWeights;
  int32_t count2;
  uint32_t* kept2[3];  // count2 values each, kept
  uint8_t tail[16];
};

struct MpGrid {
  int32_t id;
  int32_t extraNum;
  int32_t cols, rows;
  int32_t field[2];
  int32_t vertexNum;
  float* pos;  // (x, y) pairs, row-major, cols + 1 per row
  int32_t listNum;
  uint16_t* list;  // the vertices expressions move
  int32_t triNum;
  uint16_t* tri;  // three per triangle
  int32_t field2[2];
  int32_t* extra[4];  // extraNum entries each
  uint8_t* colIndex;  // 101: the column holding i / 100
  uint8_t* rowIndex;  // 101: the row holding i / 100
};

struct MpSubMesh {
  int32_t cols, rows;
  int32_t vertexNum;
  uint16_t* vertex;  // base grid vertex numbers
  int32_t triNum;
  uint16_t* tri;  // indexes into vertex
  int32_t value[5];  // the last is extraNum
  int32_t* extra[5];
};

struct MpLens;
struct MpFrameAccessory;
struct MpSurfaceOverlay;

struct MpFace {
  int32_t mode;  // bit 0: anime face, clear: photo face
  uint32_t lastTime;
  int32_t prepared;  // 1 once mpPrepareFace has succeeded: only then may the face be drawn
  int32_t drawRefusalLogged;  // a draw refused for the face's data has been logged: later ones are not
  MpSway sway[3];
  MpBlink blink;
  MpGaze gaze;
  MpIdle idle;
  MpPoseTween headTween;
  MpPoseTween bodyTween;
  MpLook look;
  MpEyeTarget eyeTarget;
  MpExprBlend exprBlend;
  MpClipPlayer clip;
  MpFadeTween fadeTween;
  MpBlinkShot blinkShot;
  MpMotionPlayer motion;
  MpPresetPlayer preset;
  FaceOutput out;

  // Render area: element and layer textures.
  MpTexture elemTexture[kMpElementTextures];
  MpTexture partTexture[kMpPartKeys];
  MpTexture texture;  // the face texture (atlas)

  int32_t texRectNum;  // records in the file
  MpTexRect* texRect;  // partCount + 31, by id
  int32_t* texMode;    // 0 own texture, 1 face texture through atlasRect, 2 own texture through ownRect
  int32_t variantNum;
  MpTexRect* variantRect;
  int32_t* variantMode;
  MpMeshRecord** variantData;
  MpMeshRecord* partDefault[kMpPartKinds];
  MpMeshRecord* partCur[kMpPartKinds];
  int32_t partVariant[kMpPartKinds];
  uint8_t* defaultMap[3];
  uint8_t* depthMap[34];
  uint8_t* weightMap[33];
  int32_t mapWidth, mapHeight;
  int32_t texWidth, texHeight;
  MpChara chara;
  MpPart* part;
  int32_t partNum;
  int32_t partCount;  // largest key + 1
  float fadeIn[kMpPartKeys][2];  // length, delay
  float fadeOut[kMpPartKeys][2];
  MpSettings settings;
  MpPartAnimEntry partAnimTable[kMpPartAnimEntries];
  MpExpr* expr;
  int32_t partFollowOn;
  MpExprEffect* exprEffect;  // numExpr x 8
  int32_t numExpr;
  float pivotX, pivotY, depthMin, depthMax, eyeDepth;
  float weightedSum;
  float* fallbackVerts;
  int32_t defaultTableNum;
  float* baseCurrent;
  float** current;
  int32_t currentNum;
  uint8_t currentIndex[kMpLayerKeys];
  float* frontDepth;
  float* baseDepth;
  float** depth;
  int32_t depthNum;
  uint8_t depthIndex[kMpLayerKeys];
  int32_t turnNum;
  uint8_t turnIndex[kMpLayerKeys];
  float** turnWeight;
  int32_t turnBuffers;  // entries of turnWeight (turnNum, or one per grid before version 37)

  // Draw state and draw log (filled by the render set-up and the drawing).
  int32_t singlePass;
  float baseDepthOffset;
  int32_t markerAfterKey;
  int32_t eyesAfterKey;
  int32_t drawList[kMpDrawListSize];
  int32_t drawListCount;
  int32_t drawList2[kMpDrawListSize];
  int32_t drawListCount2;
  float* logMatrix[kMpDrawSlots];
  float* logDepthOffset;
  int32_t* logParam;
  int32_t* logMaskMode;
  int32_t* logBlend;
  int32_t* logScissor;
  int32_t* logViewportX;
  int32_t* logViewportW;
  int32_t* logViewportY;
  int32_t* logViewportH;
  uint8_t* logDrawn;
  float drawDepthOffset;
  int32_t drawMaskMode;
  int32_t drawParam;
  int32_t drawBlend;
  int32_t drawScissor;
  int32_t drawViewport[4];
  int32_t viewport[4];
  float mouthOpen;

  const uint8_t* meshBlock;  // null without a mesh block; after creation only tested for null

  // Element meshes (the render set-up builds them).
  MpMeshRecord* mouthRegionMesh;
  MpMeshRecord* eyeQuad[2][5];  // right, left
  MpMeshRecord* eyeLidMesh[2];
  MpMeshRecord* eyeCoverMesh[2];
  MpMeshRecord* eyeAreaMesh[2];
  MpMeshRecord* mouthMesh[2];  // texture rectangles 4 and 3
  MpMeshRecord* lashStrip[2];
  MpMeshRecord* mouthLineMesh;
  MpMeshRecord* lidLineStrip[2];
  MpMeshRecord* lidShadeMesh[2];
  MpMeshRecord* markerQuad;
  MpMeshRecord* baseMesh;
  MpMeshRecord* frontMesh;
  // Grid ranges of the region meshes as set-up chose them: column from, to, row from, to.
  int32_t mouthRegionRange[4];
  int32_t eyeAreaRange[2][4];  // right, left
  // Overlays laid over the face (lists newest first); empty unless the embedding program attaches one.
  MpLens* lensList;
  MpFrameAccessory* frameAccessory;
  MpSurfaceOverlay* surfaceList;
  MpMeshRecord** layerMesh;  // layerTableNum entries, by key
  float** layerTexcoord;     // layerTableNum entries, by key
  int32_t layerTableNum;

  float** exprDisp;  // vertex x numExpr x (dx, dy)
  int32_t exprDispNum;
  int32_t exprDispVertices[kMpMaxParts + 1];  // the vertex count of each table
  uint8_t exprDispIndex[kMpLayerKeys];
  int32_t exprMaskNum;
  uint8_t** exprMask;  // numExpr bytes each
  float* exprWork;
  float stdQuad[8];  // rTop, lTop, rBtm, lBtm (x, y)
  float animRect[8];
  float faceQuad[8];
  uint32_t hiddenMask;
  int32_t gridNum;  // 0: the default grid was built
  MpGrid* grid;
  int32_t gridTableNum;  // entries of grid (gridNum, or 1 for the default grid)
  MpSubMesh subMesh[kMpSubMeshes];
  int32_t lookLimitOn;
  float lookLimit[4];
  int32_t presetNum;
  MpPreset* presetRow;
  int32_t presetActive;
  int32_t depthOn;
  float fileDepthMax, fileDepthMin, mouthDepth, fileEyeDepth;
  int32_t version;
  int32_t* scratchWeights;
  float* scratchWeights2;
  int32_t* activeExpr;
  int32_t* activeExpr2;
  int32_t simpleEye;
  int32_t memInfoOn;
  int32_t memSize, memBase;
  void* scratchUv;
  void* scratchUv2;
  int32_t scratchUvSize;
  void* scratchColor;
  int32_t scratchColorSize;

  // Kept from the file for inspection (`qvtool portrait info`).
  uint8_t bigEndian;
  MpTexRect* texRectFile;  // texRectNum records in file order
  int32_t meshDepthCount;  // depth buffers the mesh block listed
};

// Creates a face from a face file image of `size` bytes. Null with the error code set (2 for bad or
// unsupported data, with mpGetErrorReason naming the section and the check; 3 for memory).
MpFace* mpCreateFace(const void* image, uint32_t size);
// Render set-up, controllers, layer slots 5, 6, 7, the file's settings, part animation and look limits.
int32_t mpPrepareFace(MpFace* face);
void mpSetFaceTexture(MpFace* face, MpTexture texture);
// Kind 0..9 to variant n (0: its own mesh); kind 10 applies n to kinds 2..7.
void mpSetPart(MpFace* face, int32_t kind, int32_t variant);
int32_t mpGetPartVariant(const MpFace* face, int32_t kind);
void mpDestroyFace(MpFace* face);
// Frees the face data mpCreateFace made and the face (no render or controller state); what
// mpDestroyFace ends with, and what a caller that only reads a face uses.
void mpFreeFaceData(MpFace* face);
// Replaces the expressions and animRect from a faceanim text: 1, 0 on a failure (the face unchanged;
// error 1 once the face is prepared, whose arrays are sized by the old count), -1 for a face with a
// mesh block.
int32_t mpLoadFaceAnimConfig(MpFace* face, const char* text, size_t size);
void mpSetElementTexture(MpFace* face, int32_t id, MpTexture texture);
void mpSetElementOwnTexture(MpFace* face, int32_t id, MpTexture texture);
void mpSetPartTexture(MpFace* face, int32_t key, MpTexture texture);
void mpSetPartOwnTexture(MpFace* face, int32_t key, MpTexture texture);
void mpSetPivot(MpFace* face, float x, float y, float z);
void mpGetPivot(const MpFace* face, float* x, float* y, float* z);
void mpSetIrisColor(MpFace* face, const float rgb[3]);
void mpSetDepthMaps(MpFace* face, int32_t n, const int32_t* kinds, int32_t width, int32_t height, uint8_t* const* maps);
void mpSetDepthMap(MpFace* face, int32_t index, uint8_t* map);
void mpSetWeightMap(MpFace* face, int32_t index, uint8_t* map);

// Controller settings from the words of a settings block in file order: 21 words for the 84-byte block
// (short84), else 22.
MpSettings mpSettingsFromWords(const uint32_t* words, bool short84);
// The settings a face has when its file gives none.
void mpDefaultSettings(MpSettings* settings);

// The texture of element id n and of the layer of a part key (the face texture in mode 1).
MpTexture elementTexture(const MpFace* face, int32_t id);
MpTexture layerTexture(const MpFace* face, int32_t key);
// The texture of a photo face's eye area (side 0 right, 1 left): element 14 or 15, or the skin
// (element 0) when that element has none; null for an anime face, which draws no eye areas.
MpTexture eyeAreaTexture(const MpFace* face, int32_t side);
// The part record with the key, or null.
MpPart* mpFindPart(const MpFace* face, int32_t key);

// Face buffers (the default grid, the per-key buffers and the mesh block).
// The default grid of the open configuration; false with error 3.
bool mpBuildDefaultGrid(MpFace* face);
// The per-key buffers of a parsed face; false with error 3 (or 2 for counts no buffer table can hold).
bool mpAllocFaceBuffers(MpFace* face);
// Reads the mesh block of `size` bytes in the file's byte order into the buffers; false with error 2.
bool mpReadMeshBlock(MpFace* face, const uint8_t* block, size_t size, bool bigEndian);
// The grid a layer key uses (0 for a key without a part record and for key 131).
int32_t mpKeyGrid(const MpFace* face, int32_t key);
