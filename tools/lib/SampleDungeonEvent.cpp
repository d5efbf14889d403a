#include "SampleDungeonEvent.h"

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "Cl3Writer.h"
#include "Ism2Writer.h"
#include "SampleModelScript.h"
#include "Stcm2Assembler.h"

namespace qvtools {
namespace {

constexpr float kWalkFrames = 90.0f;

// The scene's curve model: one node per curve the scene reads, under a root, and nothing to draw
// (a model with geometry is posed only once its vertices are up, which a model never drawn never is).
Ism2Document curveModel(std::initializer_list<const char*> names) {
  Ism2Document d;
  d.endian = qv::Endian::Little;
  d.name = "curves";
  Ism2WNode root;
  root.name = "root";
  root.transformLists = {{ism2Translation(0, 0, 0)}};
  d.nodes = {root};
  for (const char* name : names) {
    Ism2WNode node;
    node.name = name;
    node.parent = 0;
    node.transformLists = {{ism2Translation(0, 0, 0), ism2Scale(1, 1, 1)}};
    d.nodes.push_back(node);
    d.nodes[0].children.push_back(static_cast<int32_t>(d.nodes.size()) - 1);
  }
  return d;
}

// The choreography: the leader walks two units east beside the location, the light points down and
// east, and the scene switch turns on as the walk ends.
Ism2Document curveMotion() {
  Ism2Document d;
  d.endian = qv::Endian::Little;
  d.name = "curves_motion";
  Ism2WAnimation a;
  a.start = 0;
  a.end = kWalkFrames + 30.0f;
  a.rate = 1;
  a.channels.push_back({"advDungeon_chara000", {ism2LinearTranslationCurve({{0, 4, 0, 1}, {kWalkFrames, 6, 0, 1}})}});
  a.channels.push_back(
      {"advDungeon_SceneSwitch", {ism2LinearTranslationCurve({{0, 0, 0, 0}, {kWalkFrames - 1, 0, 0, 0}, {kWalkFrames, 1, 0, 0}})}});
  a.channels.push_back({"advDungeon_dir_vec", {ism2LinearTranslationCurve({{0, 0.3f, -0.9f, 0.3f}})}});
  d.animation = a;
  return d;
}

// Event 3: a dungeon part. The curve model is script model data; slot 0 borrows hero 1 (the leader),
// waits for it, the walk plays with a line of text, and the scene ends once the switch is on (or
// after ten seconds, should the curves never turn it on).
const char* kScript = R"(
main:
    cmd 3001 1, 0
    cmd 1801 CURVES, 1, 0, 0, slot[0]
    cmd 1806 slot[0], 0, MOTION, ZERO
    cmd 2001 slot[0]
    cmd 2011 0, 1, 1, 0, 1, 1
waitready:
    cmd 2012 0, ready
    if ready, 4, 0, @isready
    yield
    jump @waitready
isready:
    cmd 1818 slot[0], 0, one, zero
    cmd 2002 1
    cmd 3060 0, 1, 1, @cold
waitswitch:
    cmd 2003 sw
    if sw, 4, 0, @done
    yield
    loop @waitswitch, tries, 600
done:
    cmd 3002
    return
)";

// The light alone: pointing down into the hall as its "LightVec" marker does, held.
Ism2Document lightMotion() {
  Ism2Document d;
  d.endian = qv::Endian::Little;
  d.name = "light_motion";
  Ism2WAnimation a;
  a.start = 0;
  a.end = 30.0f;
  a.rate = 1;
  a.channels.push_back({"advDungeon_dir_vec", {ism2LinearTranslationCurve({{0, -0.3f, -0.85f, -0.45f}})}});
  d.animation = a;
  return d;
}

}  // namespace

std::string sampleLightSceneData() {
  return sampleScriptDataObject("CURVES", writeIsm2(curveModel({"advDungeon_dir_vec"}))) +
         sampleScriptDataObject("MOTION", writeIsm2(lightMotion()));
}

std::vector<uint8_t> sampleDungeonEventContainer() {
  const std::string source =
      ".export main main\n.data slot int = -1\n.data ready int = 0\n.data sw int = 0\n.data tries int = 0\n.data ZERO int = 0\n"
      ".data one float = 1.0\n.data zero float = 0.0\n.text cold \"The air turns cold here.\"\n" +
      sampleScriptDataObject("CURVES", writeIsm2(curveModel({"advDungeon_chara000", "advDungeon_SceneSwitch", "advDungeon_dir_vec"}))) +
      sampleScriptDataObject("MOTION", writeIsm2(curveMotion())) + kScript;
  std::vector<uint8_t> script;
  std::string error;
  if (!stcm2Assemble(source, script, error)) return {};
  Cl3Document c;
  c.members.push_back({"main.stcm2", 0, script, {}, {}});
  return writeCl3(c);
}

}  // namespace qvtools
