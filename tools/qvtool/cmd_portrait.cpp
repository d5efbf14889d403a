// qvtool portrait: checks a portrait face file the way the program does and prints what it holds;
// writes the sample data's portrait 1 (its face or its motion). The output of `info` is fixed, `key value` lines in this order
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
//
// `motion` loads a motion file the same way and prints, in this order:
//   format motion
//   byte-order little|big
//   version V
//   rate R
//   tracks T
//   expr-tracks E
//   part-tracks P
//   frames N
//   loop START END                  (as stored: the last frame of the loop section)
//   settings 0|1
//   extra A B C D
//   track I value V values N changes C   (V the frame value filled, `expression K` for weight tracks;
//                                         C the frames that differ from the one before)
//
// `render` draws a face (with a motion at a time) into a PNG through the helper qvtool-render, which
// holds the display and GPU code qvtool never loads.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ByteWriter.h"
#include "Command.h"
#include "InputFile.h"
#include "PortraitFaceWriter.h"
#include "PortraitMotionWriter.h"
#include "PortraitSampleFace.h"
#include "platform/os/Process.h"
#include "portrait/core/MpCore.h"
#include "portrait/face/MpFace.h"
#include "portrait/motion/MpMotion.h"

namespace {

constexpr const char* kUsage =
    "info FILE | motion FILE | example OUT [--motion] [--big-endian] | render FACE TEXTURE OUT.png [--motion FILE] "
    "[--ms T] [--expression N=W]...";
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

int portraitInfo(const std::string& path) {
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

std::string refusal() {
  const int32_t code = mpGetError();
  return mpGetErrorReason()[0] != '\0' ? mpGetErrorReason() : code == MP_ERR_MEMORY ? "out of memory" : "refused";
}

// The word of a track in frame f as the file holds it, for counting changes.
uint32_t trackWord(const MpMotion* m, int32_t track, int32_t f) {
  int32_t expr = -1;
  const int32_t value = mpMotionTrackValue(m, track, &expr);
  const MpMotionFrame& fr = m->frame[f];
  float v = 0.0f;
  if (expr >= 0) {
    v = fr.expr[expr];
  } else if (value >= kMpMvVariant && value < kMpMvVariant + kMpPartKinds) {
    return static_cast<uint32_t>(fr.variant[value - kMpMvVariant]);
  } else if (value >= 0) {
    v = fr.value[value];
  }
  uint32_t w;
  std::memcpy(&w, &v, 4);
  return w;
}

int portraitMotion(const std::string& path) {
  constexpr const char* kMotion = "portrait motion";
  std::vector<uint8_t> bytes;
  if (!qvtool::loadInput(kMotion, path, bytes)) return qvtool::kExitFailed;
  MpMotion* m = nullptr;
  {
    qvtool::ReasonCapture quiet;
    m = mpLoadMotion(bytes.data(), bytes.size());
  }
  if (m == nullptr) return qvtool::failWith(kMotion, path, refusal());
  std::printf("format motion\n");
  std::printf("byte-order %s\n", m->bigEndian != 0 ? "big" : "little");
  std::printf("version %d\n", m->version);
  std::printf("rate %.4f\n", static_cast<double>(m->rate));
  std::printf("tracks %d\n", m->trackNum);
  std::printf("expr-tracks %d\n", m->exprTracks);
  std::printf("part-tracks %d\n", m->partTracks);
  std::printf("frames %d\n", m->frameNum);
  std::printf("loop %d %d\n", m->loopStart, m->loopEnd);
  std::printf("settings %d\n", m->hasSettings);
  std::printf("extra %.4f %.4f %.4f %.4f\n", static_cast<double>(m->extra[0]), static_cast<double>(m->extra[1]),
              static_cast<double>(m->extra[2]), static_cast<double>(m->extra[3]));
  for (int32_t t = 0; t < m->trackNum; ++t) {
    int32_t expr = -1;
    const int32_t value = mpMotionTrackValue(m, t, &expr);
    int32_t changes = 0;
    for (int32_t f = 1; f < m->frameNum; ++f) changes += trackWord(m, t, f) != trackWord(m, t, f - 1) ? 1 : 0;
    if (expr >= 0)
      std::printf("track %d value expression %d values %d changes %d\n", t, expr, m->frameNum, changes);
    else
      std::printf("track %d value %d values %d changes %d\n", t, value, m->frameNum, changes);
  }
  mpFreeMotion(m);
  return qvtool::kExitDone;
}

int portraitExample(int argc, char** argv) {
  if (argc < 3) return qvtool::usageError(argv[0], kUsage);
  qv::Endian endian = qv::Endian::Little;
  bool motionFile = false;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--big-endian") == 0)
      endian = qv::Endian::Big;
    else if (std::strcmp(argv[i], "--motion") == 0)
      motionFile = true;
    else
      return qvtool::usageError(argv[0], kUsage);
  }
  const std::vector<uint8_t> bytes = motionFile
                                         ? qvtools::writePortraitMotion(qvtools::portraitSampleMotion(endian))
                                         : qvtools::writePortraitFace(qvtools::portraitSampleFace(endian));
  return qvtools::writeFile(argv[2], bytes) ? qvtool::kExitDone : qvtool::kExitFailed;
}

bool isNumber(const char* text) {
  if (*text == '\0') return false;
  for (; *text != '\0'; ++text)
    if (*text < '0' || *text > '9') return false;
  return true;
}

int portraitRender(int argc, char** argv) {
  // portrait render FACE TEXTURE OUT.png [--motion FILE] [--ms T] [--expression N=W]... (the helper checks
  // the expressions)
  if (argc < 5) return qvtool::usageError(argv[0], kUsage);
  for (int i = 5; i < argc; i += 2) {
    const std::string option = argv[i];
    if ((option != "--motion" && option != "--ms" && option != "--expression") || i + 1 >= argc)
      return qvtool::usageError(argv[0], kUsage);
    if (option == "--ms" && (!isNumber(argv[i + 1]) || std::strlen(argv[i + 1]) > 9))
      return qvtool::usageError(argv[0], kUsage);
  }
  std::vector<std::string> args = {"qvtool-render"};
  if (!qvtool::inputPackIndex().empty()) {
    args.push_back("--pack");
    args.push_back(qvtool::inputPackIndex());
  }
  args.push_back("portrait");
  for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
  std::vector<char*> list;
  for (std::string& a : args) list.push_back(a.data());
  list.push_back(nullptr);
  std::fflush(stdout);
  platform::os::processExecSibling("qvtool-render", list.data());
  std::fprintf(stderr, "qvtool portrait render: the helper qvtool-render cannot be run (it belongs beside qvtool)\n");
  return qvtool::kExitFailed;
}

int portraitRun(int argc, char** argv) {
  if (argc < 3) return qvtool::usageError(argv[0], kUsage);
  const std::string action = argv[1];
  if (action == "info" && argc == 3) return portraitInfo(argv[2]);
  if (action == "motion" && argc == 3) return portraitMotion(argv[2]);
  if (action == "example") return portraitExample(argc, argv);
  if (action == "render") return portraitRender(argc, argv);
  return qvtool::usageError(argv[0], kUsage);
}

}  // namespace

QVTOOL_COMMAND(portrait, "portrait", kUsage,
               "checks a portrait face or motion file as the program does and prints its sections, records\n"
               "and buffers or its header and tracks; draws a face (with a motion) as PNG through the helper\n"
               "qvtool-render; writes the sample's portrait 1 (its face or its motion)",
               portraitRun);
