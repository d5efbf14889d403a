// qvtool portrait: checks a portrait face file the way the program does and prints what it holds;
// writes the project's example face. The output of `info` is fixed, `key value` lines in this order
// (floats with four decimals, absent sections 0), then one line per element in file order:
//   format face
//   byte-order little|big
//   version V
//   mode M
//   simple-eye S
//   memory SIZE BASE
//   scratch UV COLOR
//   texture-size W H
//   expressions N
//   parts P
//   part-count C
//   tex-rects T
//   variants V
//   default-tables D
//   presets P
//   grids G
//   expr-masks M
//   look-limit 0|1
//   depth 0|1
//   mesh-block 0|1
//   buffers CURRENT DEPTH TURN DISPLACEMENT
//   expression I factor F interpolate T points P          (P: control points with a mask)
//   part I key K enabled E grid G mask M depth-map D weight-map W weight F
//   tex-rect I id ID atlas 0|1                           (every record, variants too)
//   preset I count C duration D
//   grid I cols C rows R vertices V list L triangles T
//   sub-mesh I cols C rows R vertices V triangles T      (with grids of the file's own)
//   expr-mask I set S                                    (S: non-zero bytes)
//   mesh-block-map W H depths N                          (with a mesh block)
// A refused file prints nothing on standard output and its reason (section and check) on standard
// error.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ByteWriter.h"
#include "Command.h"
#include "InputFile.h"
#include "PortraitFaceWriter.h"
#include "portrait/core/MpCore.h"
#include "portrait/face/MpFace.h"

namespace {

constexpr const char* kUsage = "info FILE | example OUT [--big-endian]";
constexpr const char* kCommand = "portrait info";

// The runtime as the program opens it (a 20 x 20 default grid), for as long as a command runs.
class OpenRuntime {
 public:
  OpenRuntime() {
    const MpOpenConfig config{20, 20, 0};
    open_ = mpOpen(nullptr, &config) == 1;
  }
  ~OpenRuntime() {
    if (open_) mpClose();
  }
  bool open() const { return open_; }

 private:
  bool open_ = false;
};

void printFace(const MpFace* f) {
  std::printf("format face\n");
  std::printf("byte-order %s\n", f->bigEndian != 0 ? "big" : "little");
  std::printf("version %d\n", f->version);
  std::printf("mode %d\n", f->mode);
  std::printf("simple-eye %d\n", f->simpleEye);
  std::printf("memory %d %d\n", f->memSize, f->memBase);
  std::printf("scratch %d %d\n", f->scratchUvSize, f->scratchColorSize);
  std::printf("texture-size %d %d\n", f->texWidth, f->texHeight);
  std::printf("expressions %d\n", f->numExpr);
  std::printf("parts %d\n", f->partNum);
  std::printf("part-count %d\n", f->partCount);
  std::printf("tex-rects %d\n", f->texRectNum);
  std::printf("variants %d\n", f->variantNum);
  std::printf("default-tables %d\n", f->defaultTableNum);
  std::printf("presets %d\n", f->presetNum);
  std::printf("grids %d\n", f->gridNum);
  std::printf("expr-masks %d\n", f->exprMaskNum);
  std::printf("look-limit %d\n", f->lookLimitOn);
  std::printf("depth %d\n", f->depthOn);
  std::printf("mesh-block %d\n", f->meshBlock != nullptr ? 1 : 0);
  std::printf("buffers %d %d %d %d\n", f->currentNum, f->depthNum, f->turnNum, f->exprDispNum);
  for (int32_t i = 0; i < f->numExpr; ++i) {
    const MpExpr& e = f->expr[i];
    int32_t points = 0;
    for (const MpCtrlPoint& p : e.ctrlPoint) points += p.mask != 0 ? 1 : 0;
    std::printf("expression %d factor %.4f interpolate %d points %d\n", i, static_cast<double>(e.factor), e.iType,
                points);
  }
  for (int32_t i = 0; i < f->partNum; ++i) {
    const MpPart& p = f->part[i];
    std::printf("part %d key %d enabled %d grid %d mask %d depth-map %d weight-map %d weight %.4f\n", i, p.key,
                p.enabled, p.gridIndex, p.maskBit, p.depthMapIndex, p.weightMapIndex, static_cast<double>(p.weight));
  }
  for (int32_t i = 0; i < f->texRectNum; ++i) {
    const MpTexRect& t = f->texRectFile[i];
    std::printf("tex-rect %d id %d atlas %d\n", i, t.id, t.atlasRect[0] != -1.0f ? 1 : 0);
  }
  for (int32_t i = 0; i < f->presetNum; ++i) {
    const MpPreset& p = f->presetRow[i];
    std::printf("preset %d count %d duration %d\n", i, p.count, p.duration);
  }
  for (int32_t i = 0; i < f->gridNum; ++i) {
    const MpGrid& g = f->grid[i];
    std::printf("grid %d cols %d rows %d vertices %d list %d triangles %d\n", i, g.cols, g.rows, g.vertexNum,
                g.listNum, g.triNum / 3);
  }
  if (f->gridNum > 0) {
    for (int32_t i = 0; i < kMpSubMeshes; ++i) {
      const MpSubMesh& s = f->subMesh[i];
      std::printf("sub-mesh %d cols %d rows %d vertices %d triangles %d\n", i, s.cols, s.rows, s.vertexNum,
                  s.triNum / 3);
    }
  }
  for (int32_t i = 0; i < f->exprMaskNum; ++i) {
    int32_t set = 0;
    for (int32_t e = 0; e < f->numExpr; ++e) set += f->exprMask[i][e] != 0 ? 1 : 0;
    std::printf("expr-mask %d set %d\n", i, set);
  }
  if (f->meshBlock != nullptr)
    std::printf("mesh-block-map %d %d depths %d\n", f->mapWidth, f->mapHeight, f->meshDepthCount);
}

int info(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!qvtool::loadInput(kCommand, path, bytes)) return qvtool::kExitFailed;
  OpenRuntime runtime;
  if (!runtime.open()) return qvtool::failWith(kCommand, path, "the portrait runtime cannot be opened");
  MpFace* face = nullptr;
  {
    qvtool::ReasonCapture quiet;
    face = mpCreateFace(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  if (face == nullptr) {
    const int32_t code = mpGetError();
    const std::string reason = mpGetErrorReason()[0] != '\0' ? mpGetErrorReason()
                               : code == MP_ERR_MEMORY   ? "out of memory"
                                                         : "refused";
    return qvtool::failWith(kCommand, path, reason);
  }
  printFace(face);
  mpFreeFaceData(face);
  return qvtool::kExitDone;
}

int example(int argc, char** argv) {
  if (argc != 3 && argc != 4) return qvtool::usageError(argv[0], kUsage);
  qv::Endian endian = qv::Endian::Little;
  if (argc == 4) {
    if (std::strcmp(argv[3], "--big-endian") != 0) return qvtool::usageError(argv[0], kUsage);
    endian = qv::Endian::Big;
  }
  return qvtools::writeFile(argv[2], qvtools::writePortraitFace(qvtools::portraitFaceExample(endian)))
             ? qvtool::kExitDone
             : qvtool::kExitFailed;
}

int run(int argc, char** argv) {
  if (argc < 3) return qvtool::usageError(argv[0], kUsage);
  const std::string action = argv[1];
  if (action == "info" && argc == 3) return info(argv[2]);
  if (action == "example") return example(argc, argv);
  return qvtool::usageError(argv[0], kUsage);
}

}  // namespace

QVTOOL_COMMAND(portrait, "portrait", kUsage,
               "checks a portrait face file as the program does and prints its sections, records and\n"
               "buffers; writes the example face",
               run);
