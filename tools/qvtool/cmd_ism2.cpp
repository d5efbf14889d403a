// qvtool ism2: prepares a model file and prints its byte order, nodes, materials and shapes (and,
// on request, every triangle); `example` writes the project's example model or animation. The
// output format of `info` is fixed, one record a line:
//   order L|B
//   node INDEX NAME parent=P            (INDEX and P are node indices; P is - for a root)
//   material NAME textures=T1,T2        (texture names in parameter order, or -)
//   shape MESH.SHAPE material=NAME indices=N
//   tri x y z x y z x y z               (after its shape, with --triangles)

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "ByteWriter.h"
#include "Command.h"
#include "InputFile.h"
#include "PrintableText.h"
#include "Ism2Writer.h"
#include "model/file/Ism2Access.h"
#include "model/file/Ism2Prepare.h"

namespace {

constexpr const char* kUsage = "info FILE [--triangles] | example OUT [--big-endian] [--animation]";
constexpr int kMaxNesting = 32;

std::string nameOf(Ism2Image image, uint32_t index) {
  const char* s = ism2FileGetString(image, index);
  return s ? qvtool::printable(s) : std::string("-");
}

std::string shortest(float v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Texture names of the texture parameters below `param`, in stored order. Nested groups may be
// shared or even circular in a damaged file, so the walk has a depth limit and a visit budget.
struct TextureWalk {
  Ism2Image image;
  std::vector<std::string> names;
  uint32_t budget = 1u << 16;

  void group(Ism2Block g, int depth) {
    for (uint32_t i = 0, n = ism2BlockGetCount(g); i < n && depth <= kMaxNesting; ++i)
      param(ism2ParamGroupGetParam(g, i), depth);
  }
  void param(Ism2Block p, int depth) {
    if (!p || depth > kMaxNesting || budget == 0) return;
    --budget;
    const uint32_t kind = ism2ParamGetKind(p);
    if (kind == 21) {
      if (const Ism2Block texture = ism2ParamGetTexture(p)) names.push_back(nameOf(image, texture.u32(8)));
    } else if (kind == 2 || kind == 6) {
      for (uint32_t j = 0, v = ism2ParamGetValueCount(p); j < v && j < ism2BlockGetCount(p); ++j) {
        const Ism2Block child = ism2ParamGetChild(p, j);
        if (child.kind() == kIsm2KindParam) param(child, depth + 1);
      }
    } else if (kind == 14) {
      group(ism2ParamGetNestedGroup(p), depth + 1);
    }
  }
};

int example(int argc, char** argv) {
  qv::Endian endian = qv::Endian::Little;
  bool animation = false;
  for (int i = 3; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--big-endian") {
      endian = qv::Endian::Big;
    } else if (option == "--animation") {
      animation = true;
    } else {
      return qvtool::usageError(argv[0], kUsage);
    }
  }
  const auto document = animation ? qvtools::ism2ExampleAnimation(endian) : qvtools::ism2ExampleModel(endian);
  return qvtools::writeFile(argv[2], qvtools::writeIsm2(document)) ? 0 : 1;
}

int run(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "example") return example(argc, argv);
  const bool triangles = argc == 4 && std::string(argv[3]) == "--triangles";
  if ((argc != 3 && !triangles) || std::string(argv[1]) != "info") return qvtool::usageError(argv[0], kUsage);
  const std::string path = argv[2];
  std::vector<uint8_t> bytes;
  if (!qvtool::loadInput("ism2 info", path, bytes)) return 1;
  qvtool::ReasonCapture reason;
  if (!ism2FilePrepare(bytes.data(), bytes.size())) return qvtool::failWith("ism2 info", path, reason.reason());
  const Ism2Image image{bytes.data(), bytes.size()};

  std::printf("order %c\n", ism2FileTestFlags(image, kIsm2FlagBigEndian) ? 'B' : 'L');
  for (uint32_t i = 0, n = ism2FileGetNodeCount(image); i < n; ++i) {
    const Ism2Block node = ism2FileGetNode(image, i);
    if (node.kind() != kIsm2KindNode && node.kind() != kIsm2KindNodeAlt) continue;
    const Ism2Block parent = ism2NodeGetParent(node);
    const std::string p = parent ? std::to_string(parent.u32(52)) : "-";
    std::printf("node %u %s parent=%s\n", node.u32(52), nameOf(image, node.u32(12)).c_str(), p.c_str());
  }
  for (uint32_t i = 0, n = ism2FileGetMaterialCount(image); i < n; ++i) {
    const Ism2Block material = ism2FileGetMaterial(image, i);
    if (!material) continue;
    TextureWalk walk{image, {}};
    for (uint32_t s = 0, sets = ism2BlockGetCount(material); s < sets; ++s) {
      const Ism2Block set = ism2MaterialGetSet(material, s);
      for (uint32_t g = 0, groups = ism2BlockGetCount(set); g < groups; ++g)
        walk.group(ism2ParamSetGetGroup(set, g), 0);
    }
    std::string list;
    for (const std::string& t : walk.names) list += (list.empty() ? "" : ",") + t;
    std::printf("material %s textures=%s\n", nameOf(image, material.u32(12)).c_str(),
                list.empty() ? "-" : list.c_str());
  }
  for (uint32_t m = 0, meshes = ism2FileGetMeshCount(image); m < meshes; ++m) {
    for (uint32_t s = 0, shapes = ism2FileGetMeshShapeCount(image, m); s < shapes; ++s) {
      const Ism2Block shape = ism2FileGetMeshShape(image, m, s);
      const Ism2Block material = ism2BindingGetMaterial(ism2ShapeGetBinding(shape));
      const uint32_t indices = ism2ShapeGetIndexCount(shape);
      std::printf("shape %u.%u material=%s indices=%u\n", m, s,
                  material ? nameOf(image, material.u32(12)).c_str() : "-", indices);
      if (!triangles) continue;
      for (uint32_t t = 0; t < indices / 3; ++t) {
        float v[9];
        if (!ism2FileGetTrianglePositions(image, m, s, t, v)) continue;
        std::string line = "tri";
        for (float x : v) line += " " + shortest(x);
        std::printf("%s\n", line.c_str());
      }
    }
  }
  return 0;
}

}  // namespace

QVTOOL_COMMAND(ism2, "ism2", kUsage,
               "prepares an ISM2 model and prints its nodes, materials and shapes; writes an example", run);
