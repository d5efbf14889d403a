// qvtool ma: what an MA layered-animation file holds, and the play work it needs.

#include <cstdio>
#include <string>
#include <vector>

#include "Command.h"
#include "InputFile.h"
#include "PrintableText.h"
#include "anim2d/ma/MawData.h"
#include "anim2d/ma/MawPlay.h"

namespace {

// Validates the loaded bytes, then walks them from the outside in: textures, groups with their
// layers, bones, the global motions and last the size of the play work. Records are not unpacked
// into structures; the accessors return pointers into the data, and fields are read from those at
// fixed byte offsets. Validation has to come first, because the walk relies on those pointers and
// offsets without checking them again.
constexpr const char* kUsage = "info FILE";

// An absent motion set counts as zero motions, so layers, bones and the global set can pass their
// pointer without testing it.
uint32_t motionsOf(const uint8_t* set) { return set != nullptr ? mawMotionCount(set) : 0; }

int run(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "info") return qvtool::usageError(argv[0], kUsage);
  const std::string path = argv[2];
  std::vector<uint8_t> bytes;
  if (!qvtool::loadInput("ma info", path, bytes)) return qvtool::kExitFailed;
  qvtool::ReasonCapture reason;
  const uint8_t* data = bytes.data();
  const auto size = static_cast<uint32_t>(bytes.size());
  // Rejected data may leave no captured reason, so a plain message stands in for it.
  if (!mawDataValidate(data, size))
    return qvtool::failWith("ma info", path, !reason.reason().empty() ? reason.reason() : "not MA data");

  std::printf("MA data: %u bytes\n", size);
  const uint32_t textures = mawDataGetTextureCount(data, size);
  std::printf("textures: %u\n", textures);
  for (uint32_t t = 0; t < textures; ++t) {
    const uint8_t* entry = mawDataGetTextureEntry(data, size, t);
    const auto* name = reinterpret_cast<const char*>(entry + kMawTextureEntryNameOffset);
    std::printf("  %u: \"%s\" %ux%u\n", t, qvtool::printable(name, 128).c_str(), mawWord(entry, 640),
                mawWord(entry, 644));
  }
  std::printf("groups: %u\n", mawDataGroupCount(data));
  for (uint32_t g = 0; g < mawDataGroupCount(data); ++g) {
    const uint8_t* group = mawDataGetGroup(data, g);
    std::printf("  group %u: kind %u, texture %u, layers %u\n", g, mawWord(group, 32), mawWord(group, 36),
                mawWord(group, 44));
    // The walk ends at the first null layer and does not use the count printed in the group line,
    // which is read separately from offset 44.
    for (uint32_t l = 0; const uint8_t* layer = mawGroupGetLayer(data, group, l); ++l) {
      const std::string name = qvtool::printable(reinterpret_cast<const char*>(layer), 32);
      std::printf("    layer \"%s\": evaluator %u, vertices %u, quads %u, edges %u, flags 0x%x, blend %u, "
                  "sequences %u, motions %u\n",
                  name.c_str(), mawWord(layer, 40), mawWord(layer, 304), mawWord(layer, 316), mawWord(layer, 328),
                  mawWord(layer, 336), mawWord(layer, 396), mawWord(layer, 380),
                  motionsOf(mawLayerMotionSet(data, layer)));
    }
  }
  std::printf("bones: %u\n", mawDataBoneCount(data));
  for (uint32_t b = 0; b < mawDataBoneCount(data); ++b) {
    // The parent is read as signed, so a stored 0xFFFFFFFF shows as -1, while the flags are the
    // single byte at 76.
    const uint8_t* bone = mawDataGetBone(data, b);
    std::printf("  bone %u: parent %d, flags 0x%x, motions %u\n", b, mawInt(bone, 68), bone[76],
                motionsOf(mawBoneMotionSet(data, bone)));
  }
  std::printf("global motions: %u\n", motionsOf(mawDataGlobalMotionSet(data)));
  // Only the size is asked for and printed; no work memory is allocated and nothing is played.
  std::printf("play work: %u bytes\n", mawGetWorkSize(data, size, nullptr, 0, 1));
  return qvtool::kExitDone;
}

}  // namespace

QVTOOL_COMMAND(ma, "ma", kUsage, "lists the textures, groups, layers, bones and motions of an MA animation", run);
