// qvtool face: prints a face-animation file's tables; writes the example face and its textures. The
// output of `info` is fixed, one record a line (rectangles in face units, after halving big-endian
// files):
//   face endian=little|big patterns P parts N textures T overlays O
//   pattern I parts=a,b,c,d,e,f,g,h overlays=a,b,c,d mouth=l0,l1,l2,l3,l4/h0,h1,h2,h3,h4 blink=STEP,INTERVAL
//   part I texture=T kind=K grid=CxR base=B rect=X,Y,W,H factors=NX,PX,NY,PY angle=A animated=F
//   texture I "NAME"
//   overlay I texture=T slot=S grid=CxR cells=F..L time=T loop=L rect=X,Y,W,H angle=A fade=F follow=X,Y

#include <cstdio>
#include <string>
#include <vector>

#include "ByteWriter.h"
#include "Command.h"
#include "FaceAnimeWriter.h"
#include "InputFile.h"
#include "PrintableText.h"
#include "anim2d/face/FaceAnimeData.h"

namespace {

constexpr const char* kUsage = "info FILE | example OUT.anm [TEXTURE_DIR]";

std::string joined(const int32_t* values, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i == 0 ? "" : ",") + std::to_string(values[i]);
  return out;
}

int info(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!qvtool::loadInput("face info", path, bytes)) return qvtool::kExitFailed;
  FaceAnimeTables t;
  const char* why = nullptr;
  {
    qvtool::ReasonCapture quiet;
    if (!faceAnimeReadData(bytes.data(), bytes.size(), &t, &why)) return qvtool::failWith("face info", path, why);
  }
  std::printf("face endian=%s patterns %zu parts %zu textures %zu overlays %zu\n", t.bigEndian ? "big" : "little",
              t.patterns.size(), t.parts.size(), t.names.size(), t.overlays.size());
  for (size_t i = 0; i < t.patterns.size(); ++i) {
    const FaceAnimePattern& p = t.patterns[i];
    std::printf("pattern %zu parts=%s overlays=%s mouth=%s/%s blink=%g,%g\n", i,
                joined(p.parts, kFaceAnimeSlotCount).c_str(), joined(p.overlays, kFaceAnimeOverlaySlotCount).c_str(),
                joined(p.mouthLow, kFaceAnimeLipShapes).c_str(), joined(p.mouthHigh, kFaceAnimeLipShapes).c_str(),
                p.blinkStepTime, p.blinkInterval);
  }
  for (size_t i = 0; i < t.parts.size(); ++i) {
    const FaceAnimePart& p = t.parts[i];
    std::printf(
        "part %zu texture=%d kind=%d grid=%ux%d base=%d rect=%g,%g,%g,%g factors=%g,%g,%g,%g angle=%g "
        "animated=%u\n",
        i, p.textureIndex, p.kind, p.columns, p.rows, p.baseCell, p.centerX, p.centerY, p.width, p.height, p.factorNegX,
        p.factorPosX, p.factorNegY, p.factorPosY, p.angle, p.animated);
  }
  for (size_t i = 0; i < t.names.size(); ++i)
    std::printf("texture %zu \"%s\"\n", i, qvtool::printable(t.names[i].text).c_str());
  for (size_t i = 0; i < t.overlays.size(); ++i) {
    const FaceAnimeOverlay& o = t.overlays[i];
    std::printf(
        "overlay %zu texture=%d slot=%d grid=%ux%d cells=%d..%d time=%g loop=%u rect=%g,%g,%g,%g angle=%g "
        "fade=%g follow=%u,%u\n",
        i, o.textureIndex, o.slotIndex, o.columns, o.rows, o.firstCell, o.lastCell, o.frameTime, o.loop, o.x, o.y,
        o.width, o.height, o.angle, o.fadeInTime, o.followX, o.followY);
  }
  return qvtool::kExitDone;
}

int example(int argc, char** argv) {
  if (argc != 3 && argc != 4) return qvtool::usageError(argv[0], kUsage);
  if (!qvtools::writeFile(argv[2], qvtools::writeFaceAnime(qvtools::faceAnimeExampleDocument())))
    return qvtool::kExitFailed;
  if (argc == 4) {
    for (const auto& [name, tid] : qvtools::faceAnimeExampleTextures()) {
      if (!qvtools::writeFile(std::string(argv[3]) + "/" + name + ".tid", tid)) return qvtool::kExitFailed;
    }
  }
  return qvtool::kExitDone;
}

int run(int argc, char** argv) {
  if (argc < 3) return qvtool::usageError(argv[0], kUsage);
  const std::string action = argv[1];
  if (action == "info" && argc == 3) return info(argv[2]);
  if (action == "example") return example(argc, argv);
  return qvtool::usageError(argv[0], kUsage);
}

}  // namespace

QVTOOL_COMMAND(face, "face", kUsage,
               "prints a face animation's patterns, parts, texture names and overlays; writes the example face\n"
               "and its textures",
               run);
