/*
 * Builds assembler source for scripts that carry their own model and motion files, and packs one
 * such script into a container. The bytes from writeIsm2 become `.data` lines through
 * sampleScriptDataObject, which serves both the camera rig text and the model script.
 * sampleModelContainer puts its data lines ahead of kScript, whose commands refer to them by name,
 * so renaming an object means changing both places.
 */
#include "SampleModelScript.h"

#include <cstdio>
#include <string>
#include <utility>

#include "Cl3Writer.h"
#include "Ism2Writer.h"
#include "Stcm2Assembler.h"

namespace qvtools {

namespace {

// 1801 makes the model (animated, not yet drawn); its skin needs a pose, so 1806 and 1818 bind and
// hold the first frame of a motion. 1821 places it, 1822 turns it to face the camera square on and
// 1824 colours it.
const char* kScript = R"(
main:
    cmd 1801 MODEL, 1, 0, 0, slot[0]
    cmd 1806 slot[0], 0, MOTION, ZERO
    cmd 1818 slot[0], 0, F[0], F[0]
    cmd 1821 slot[0], F[0], F[0], F[0]
    cmd 1822 slot[0], F[0], F[0], F[0]
    cmd 1824 slot[0], COLOUR[0], COLOUR[1], COLOUR[2], COLOUR[3]
idle:
    yield
    jump @idle
)";

}  // namespace

// A data object holding a file's bytes as little-endian words, padded to whole words.
std::string sampleScriptDataObject(const char* name, std::vector<uint8_t> bytes) {
  while (bytes.size() % 4 != 0) bytes.push_back(0);
  std::string s = std::string(".data ") + name + " int =";
  char word[16];
  for (size_t i = 0; i < bytes.size(); i += 4) {
    // The top byte is cast first because it would otherwise promote to int, where 0x80 or more
    // shifted by 24 does not fit. Bytes 01 02 03 04 give 0x4030201.
    const uint32_t v = bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) | (static_cast<uint32_t>(bytes[i + 3]) << 24);
    // The longest piece, ", 0xffffffff", takes 12 characters and a terminator, so it fits in
    // `word`.
    std::snprintf(word, sizeof word, "%s0x%x", i == 0 ? " " : ", ", v);
    s += word;
  }
  return s + "\n";
}

Ism2Document sampleCameraHold(const char* holdName, const float eye[3], const float look[3]) {
  Ism2Document hold;
  hold.name = holdName;
  Ism2WAnimation a;
  a.start = 0;
  a.end = 10;
  a.rate = 1;
  // Both keys of a curve repeat one position, so nothing moves between them. The channel names
  // match the node names in sampleCameraRigData.
  for (const auto& [name, at] : {std::pair<const char*, const float*>{"EYE", eye}, {"LOOK", look}}) {
    a.channels.push_back({name, {ism2LinearTranslationCurve({{0, at[0], at[1], at[2]}, {10, at[0], at[1], at[2]}})}});
  }
  hold.animation = a;
  return hold;
}

std::string sampleCameraRigData(const char* rigName, const char* holdName, const float eye[3], const float look[3]) {
  Ism2Document rig;
  rig.name = rigName;
  for (const auto& [name, at] : {std::pair<const char*, const float*>{"EYE", eye}, {"LOOK", look}}) {
    Ism2WNode n;
    n.name = name;
    n.kind = 5;
    n.transformLists = {{ism2Translation(at[0], at[1], at[2])}};
    rig.nodes.push_back(n);
  }
  // The labels are fixed, so a source that includes this text twice defines RIG and HOLD twice.
  return sampleScriptDataObject("RIG", writeIsm2(rig)) +
         sampleScriptDataObject("HOLD", writeIsm2(sampleCameraHold(holdName, eye, look)));
}

std::vector<uint8_t> sampleModelContainer() {
  const std::string source =
      ".export main main\n.data slot int = -1\n.data F float = 0.0\n.data COLOUR float = 1.0, 0.9, 0.78, 1.0\n" +
      sampleScriptDataObject("MODEL", writeIsm2(ism2SkinnedStrip(qv::Endian::Little, 8, kSampleModelHeight, kSampleModelWidth))) +
      sampleScriptDataObject("MOTION", writeIsm2(ism2RigAnimation(qv::Endian::Little, 2, 0))) + ".data ZERO int = 0\n" +
      kScript;
  std::vector<uint8_t> script;
  std::string error;
  // An empty result tells the caller that the script did not assemble.
  if (!stcm2Assemble(source, script, error)) return {};
  Cl3Document c;
  c.members.push_back({"script/main.stcm2", 0, script, {}, {}});
  return writeCl3(c);
}

}  // namespace qvtools
