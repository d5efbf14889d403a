#pragma once
// Writes portrait face files (either byte order, versions 0..39, every section and the mesh block) and
// faceanim texts. A document holds what the file stores (record values as written; the writer only
// lays them out in the version's units, slots and record layouts); the project's example face and its
// texture atlas are made here too.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/ByteReader.h"
#include "portrait/face/MpFace.h"

namespace qvtools {

// Sets a segment's points (x, y pairs) and their count.
void portraitSetPoints(MpSegment& s, std::initializer_list<std::pair<float, float>> points);

struct PortraitPresetDoc {
  // The nine leading fields (the word without use, startLead .. endDuration) and the 16-byte tail.
  int32_t unused = 0;
  int32_t startLead = 0;
  int32_t endLead = 0;
  float weight = 1.0f;
  int32_t duration = 300;
  float startWeight = 1.0f;
  int32_t startDuration = 200;
  float endWeight = 1.0f;
  int32_t endDuration = 200;
  std::vector<int32_t> index;
  std::vector<float> endWeights;
  std::vector<float> startWeights;
  std::array<std::vector<uint32_t>, 3> second;  // count2 values each
  std::array<uint8_t, 16> tail{};
};

struct PortraitGridDoc {
  int32_t id = 0;
  int32_t cols = 1;
  int32_t rows = 1;
  int32_t field[2] = {0, 0};
  int32_t field2[2] = {0, 0};
  std::vector<float> pos;  // (x, y) per vertex, row-major
  std::vector<uint16_t> list;
  std::vector<uint16_t> tri;
  std::array<std::vector<int32_t>, 4> extra;  // all of one length (extraNum)
  std::array<uint8_t, kMpGridIndexEntries> colIndex{};
  std::array<uint8_t, kMpGridIndexEntries> rowIndex{};
  std::optional<int32_t> vertexNumField;  // written in place of pos.size() / 2 when set
};

struct PortraitSubMeshDoc {
  int32_t cols = 0;
  int32_t rows = 0;
  std::vector<uint16_t> vertex;
  std::vector<uint16_t> tri;
  int32_t value[4] = {0, 0, 0, 0};        // the first four of the five values; the fifth is extra's length
  std::array<std::vector<int32_t>, 5> extra;  // all of one length
};

struct PortraitMeshBlockDoc {
  int32_t mapWidth = 0;
  int32_t mapHeight = 0;
  std::vector<float> baseDepth;
  std::vector<float> frontDepth;
  std::vector<std::vector<float>> displacement;  // in the order the reader takes them
  std::vector<std::vector<float>> turn;
  std::vector<std::pair<int32_t, std::vector<float>>> depths;  // buffer number, values
};

struct PortraitFaceDocument {
  qv::Endian endian = qv::Endian::Little;
  int32_t version = kMpFaceVersionMax;
  int32_t memSize = 0;
  int32_t memBase = 0;
  int32_t scratchUvSize = 0;
  int32_t scratchColorSize = 0;
  int32_t mode = 1;
  int32_t simpleEye = 0;
  MpChara chara{};
  float animRect[8] = {0.6f, 0.53f, 0.4f, 0.53f, 0.58f, 0.31f, 0.42f, 0.31f};
  std::vector<MpExpr> expressions;
  std::vector<MpExprEffect> effects;  // numExpr x 8; empty writes the defaults
  std::vector<MpPart> parts;
  std::vector<MpTexRect> texRects;  // atlas rectangles as stored (y down from the picture's top)
  int32_t defaultTableNum = 4;
  MpSettings settings{};
  MpPartAnimEntry partAnim[kMpPartAnimEntries] = {};
  float fileDepthMax = 0.5f;
  float fileDepthMin = -0.5f;
  float mouthDepth = 0.5f;
  float fileEyeDepth = 0.25f;
  float lookLimit[4] = {0.07f, 0.05f, 8.0f, -0.0375f};
  std::vector<PortraitPresetDoc> presets;
  int32_t texWidth = 0;
  int32_t texHeight = 0;
  int32_t gridUnused = 0;
  std::vector<PortraitGridDoc> grids;
  PortraitSubMeshDoc subMeshes[kMpSubMeshes];
  std::vector<std::vector<uint8_t>> exprMasks;  // numExpr bytes each
  std::optional<PortraitMeshBlockDoc> meshBlock;
  // Written in place of the real values when set (damaged fixtures).
  std::optional<uint32_t> magicField;
  std::optional<int32_t> numExprField;
  std::optional<int32_t> partNumField;
  std::optional<int32_t> texRectNumField;
  std::optional<int32_t> presetNumField;
  std::optional<int32_t> gridNumField;
  std::optional<int32_t> exprMaskNumField;
};

std::vector<uint8_t> writePortraitFace(const PortraitFaceDocument& document);

// The controller settings a face file carries by default.
MpSettings portraitDefaultSettings();
// An expression with every control point off (mask 0, radii 0.1).
MpExpr portraitEmptyExpression();
// A part record of a key with the defaults of a plain layer (enabled, weight 1, turn 1).
MpPart portraitPart(int32_t key, int32_t maskBit);
// A texture rectangle: face-space source, atlas rectangle (picture coordinates, y down from the top;
// x0 -1 for none), own rectangle 0..1.
MpTexRect portraitTexRect(int32_t id, std::array<float, 4> src, std::array<float, 4> atlas);
// An evenly spaced grid of cols x rows cells over 0..1 with its lists and index tables.
PortraitGridDoc portraitGrid(int32_t cols, int32_t rows);
// A grid through the given column positions (left to right, 0 .. 1) and row positions (top to bottom,
// 1 .. 0), with its lists and index tables.
PortraitGridDoc portraitGridAt(const std::vector<float>& xs, const std::vector<float>& ys);
// A three-segment character block of plausible eye, mouth and outline contours.
MpChara portraitExampleChara();

// The project's example face: an anime face, version 39, three parts (keys 0, 2, 3), one 8 x 8 grid,
// 16 expressions, a preset, a variant of the right eye's iris and two expression masks, drawn from
// the 256 x 256 atlas of portraitExampleTexture.
PortraitFaceDocument portraitFaceExample(qv::Endian endian = qv::Endian::Little);
std::vector<uint8_t> portraitExampleTexture();

// A faceanim text: version 0 writes no header (and must hold 16 expressions).
struct FaceAnimTextDocument {
  int32_t version = 4;
  std::optional<int32_t> countField;  // written in place of the expression count when set
  // lBtm.y, rBtm.y, lTop.y, rTop.y, lBtm.x, rBtm.x, lTop.x, rTop.x as the text orders them.
  float rect[8] = {0.31f, 0.31f, 0.53f, 0.53f, 0.42f, 0.58f, 0.4f, 0.6f};
  std::vector<std::string> names;  // one per expression (version 2 and above)
  std::vector<MpExpr> expressions;  // masks as the text stores them
  std::string lineEnd = "\n";
};

std::string writeFaceAnimText(const FaceAnimTextDocument& document);

}  // namespace qvtools
