#include "SampleBattleParts.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Cl3Writer.h"
#include "CwdWriter.h"
#include "Ism2Writer.h"
#include "Mgp2Writer.h"
#include "SampleData.h"
#include "SampleModelScript.h"
#include "Stcm2Assembler.h"

namespace qvtools {

namespace {

// One thread a display. Once the battle has written its variables, the thread hangs the glowing ring
// (the move range's on display 0, the skills' reach and area on the others) on its own work and keeps it on the display's centre and radius (thread variables 4 to 7) until the
// battle writes its end request into variable 3; a block grid shows the acting unit's ring.
const char* kGroundAreaScript = R"(
.export main main
.export nBlockDataFlag nBlockDataFlag
.export nHeightMax nHeightMax
.export nWidthMax nWidthMax
.export fCharaRot fCharaRot
.export RB_GroundArea_BlockData RB_GroundArea_BlockData
.resource ring "effect/ground_ring.mgp2"
.resource skillRing "effect/ground_skill.mgp2"
.data nBlockDataFlag int = 0
.data nHeightMax int = 15
.data nWidthMax int = 15
.data fCharaRot float = 0.0
.data RB_GroundArea_BlockData int row 15 = CELLS
.data self int = -1
.data one float = 1.0
main:
    yield
    if T0, 4, 0, @skill
    cmd 253 self, 7, $ring, self
    jump @follow
skill:
    cmd 253 self, 7, $skillRing, self
follow:
    cmd 240 self, 0, 1, T4, T5, T6
    cmd 240 self, 0, 3, T7, one, T7
    yield
    if T3, 4, 0, @done
    jump @follow
done:
    cmd 230 self, 7
    return
)";

// The battle's control script. Scene mode sets thread variable 0 of every thread: the camera thread
// then veils the screen amber and warms the light for a moment, each actor reads its motion and cries.
// The thread is held between scenes, so a scene that starts while the last one's veil still holds
// starts its own from clear: its look must not hang on how long the scenes before it ran.
const char* kControlScript = R"(
.export mainCamera mainCamera
.export main main
.export nCharacterLoadOrder nCharacterLoadOrder
.export nCameraLoadOrder nCameraLoadOrder
.data nCharacterLoadOrder int = 0
.data nCameraLoadOrder int = 0
.data self int = -1
.data noVariant int = -1
.data motion int = 0
.data voicePlays int = 0
.data veilR float = 1.0
.data veilG float = 0.6
.data veilB float = 0.1
.data veilA float = 0.35
.data clear float = 0.0
.data warm float = 1.0
.data warmG float = 0.85
.data warmB float = 0.7
.data pitch float = 0
.data yaw float = 0
.data roll float = 0
mainCamera:
    yield
    if T0, 5, 0, @mainCamera
veil:
    set T0, 0
    cmd 2512 pitch, yaw, roll
    cmd 2728 warm, warmG, warmB, warm
    cmd 2735 2, 0, veilR, veilG, veilB, veilA, 10
    set T1, 40
hold:
    yield
    if T0, 4, 0, @anew
    subto T1, 1
    if T1, 0, 0, @fadeBack
    jump @hold
anew:
    cmd 2735 2, 0, veilR, veilG, veilB, clear, 0
    jump @veil
fadeBack:
    cmd 2735 2, 0, veilR, veilG, veilB, clear, 10
    cmd 2733
    jump @mainCamera
main:
    yield
    if T0, 5, 0, @main
    set T0, 0
    cmd 2616 self, motion
    cmd 2645 self, voicePlays
    if voicePlays, 4, 0, @main
    cmd 2641 self, 2, noVariant
    jump @main
)";

// The opening scene: one body for every kind. It waits for the battle to publish the two sides, sets
// a camera rig on the arena's middle (the party side's centre) whose eye looks down on the whole
// arena from high above the party's back, holds the shot for 90 frames, hands the camera back and ends
// the opening.
const char* kOpeningScript = R"(
.export main main
.export afMainPos afMainPos
.export afVoicePos afVoicePos
.export afEnemyPos afEnemyPos
.export afPlayerCenterPos afPlayerCenterPos
.export afEnemyCenterPos afEnemyCenterPos
.export fPlayerRot fPlayerRot
.export fEnemyRot fEnemyRot
.export fVoiceRad fVoiceRad
.export fEnemyRad fEnemyRad
.export fPlayerAverageY fPlayerAverageY
.export fEnemyAverageY fEnemyAverageY
.export PartFlag PartFlag
.export ObjectPrint ObjectPrint
.export EndFlag EndFlag
.export nShotFrames nShotFrames
.data afMainPos 3 = 0.0, 0.0, 0.0
.data afVoicePos 3 = 0.0, 0.0, 0.0
.data afEnemyPos 3 = 0.0, 0.0, 0.0
.data afPlayerCenterPos 3 = 0.0, 0.0, 0.0
.data afEnemyCenterPos 3 = 0.0, 0.0, 0.0
.data fPlayerRot float = 0.0
.data fEnemyRot float = 0.0
.data fVoiceRad float = 0.0
.data fEnemyRad float = 0.0
.data fPlayerAverageY float = 0.0
.data fEnemyAverageY float = 0.0
.data PartFlag int = 1
.data ObjectPrint int = 0
.data EndFlag int = 0
.data nShotFrames int = 0
.data slot int = -1
.data noFile int = 0
.data speed float = 1.0
.data noBlend float = 0.0
.data off int = -1
RIGDATA
main:
    yield
    if PartFlag, 4, 2, @main
    cmd 1803 RIG, 1, 0, 0, slot[0]
    cmd 1806 slot[0], 0, HOLD, noFile
    cmd 1818 slot[0], 0, speed, noBlend
    cmd 1821 slot[0], afPlayerCenterPos[0], afPlayerCenterPos[1], afPlayerCenterPos[2]
    cmd 1851
    cmd 1854 1, off
shot:
    addto nShotFrames, 1
    yield
    if nShotFrames, 2, 90, @shot
    cmd 1850 off
    set EndFlag, 1
    return
)";

// The opening's camera rig: the eye high over the party's back, the look on the arena's middle.
constexpr float kOpeningEye[3] = {0.0f, 9.0f, 4.0f};
constexpr float kOpeningLook[3] = {0.0f, 0.0f, 0.0f};

std::string openingScriptSource() {
  std::string source = kOpeningScript;
  const std::string data = sampleCameraRigData("opening_camera", "opening_hold", kOpeningEye, kOpeningLook);
  source.replace(source.find("RIGDATA\n"), 8, data);
  return source;
}

// The transformation scenes: each raises "nTransPart" through its steps a few frames apart, waits for
// the battle's 3 (the new form stands), then ends the scene.
const char* kTransScript = R"(
.export main_TransStart main_TransStart
.export main_TransFree main_TransStart
.export main_TransMaje main_TransStart
.export nTransPart nTransPart
.export fTransMajeScale fTransMajeScale
.export EndFlag EndFlag
.data nTransPart int = 0
.data fTransMajeScale float = 1.0
.data EndFlag int = 0
main_TransStart:
    set EndFlag, 0
    wait 20
    set nTransPart, 1
    wait 20
    set nTransPart, 2
standing:
    yield
    if nTransPart, 2, 3, @standing
    wait 20
    set nTransPart, 4
    set EndFlag, 1
    return
)";

// The aura scene: switches the aura on after a moment and ends.
const char* kAuraScript = R"(
.export main main
.export g_IsTransAuraStartTiming g_IsTransAuraStartTiming
.export HitPos HitPos
.export EndFlag EndFlag
.data g_IsTransAuraStartTiming int = 0
.data HitPos 3 = 0.0, 0.0, 0.0
.data EndFlag int = 0
main:
    wait 20
    set g_IsTransAuraStartTiming, 1
    wait 20
    set EndFlag, 1
    return
)";

}  // namespace

// The arena's edge where a hero stands by it: a curtain of light rising from the ground, 2 wide and
// 1 high (the battle scales it by 1.5), whose local z faces the arena's middle. Added onto what lies
// behind it, brightest along the ground and fading out upward and toward its two ends, and drawn from
// both sides, since the camera often looks at it from outside the arena. It stands on the ground
// rather than lying on it, where it would share the floor's depth and flicker with it.
std::vector<uint8_t> sampleArenaEdgeMarker() {
  constexpr float kColour[3] = {0.25f, 0.45f, 0.7f};
  constexpr float kColumns[5] = {-1.0f, -0.6f, 0.0f, 0.6f, 1.0f};
  constexpr float kColumnShade[5] = {0.0f, 1.0f, 1.0f, 1.0f, 0.0f};
  constexpr float kRows[2] = {0.02f, 1.0f};
  constexpr float kRowShade[2] = {1.0f, 0.0f};
  Mgp2Document d;
  Mgp2WriterMesh mesh;
  mesh.cull = 1;
  mesh.blend = 1;  // added
  for (float y : kRows)
    for (float x : kColumns) {
      d.positions.push_back(x);
      d.positions.push_back(y);
      d.positions.push_back(0.0f);
    }
  auto corner = [&](Mgp2WriterTriangle& t, int j, int column, int row) {
    t.corners[j] = static_cast<uint16_t>(row * 5 + column);
    for (int k = 0; k < 3; ++k) t.colour[j][k] = kColour[k] * kColumnShade[column] * kRowShade[row];
    t.normal[j][2] = 1.0f;
  };
  for (int c = 0; c < 4; ++c) {
    Mgp2WriterTriangle a, b;
    corner(a, 0, c, 0);
    corner(a, 1, c + 1, 0);
    corner(a, 2, c + 1, 1);
    corner(b, 0, c, 0);
    corner(b, 1, c + 1, 1);
    corner(b, 2, c, 1);
    d.triangles.push_back(a);
    d.triangles.push_back(b);
  }
  mesh.triangleCount = static_cast<uint32_t>(d.triangles.size());
  d.meshes.push_back(mesh);
  return writeMgp2(d);
}

// The ground display's ring of radius 1, added onto what lies under it: a bright rim from 0.86 to 1
// over a faint fill, so that the range reads as a glow on any ground. It floats a little above the
// ground plane it is centred on: laid in that plane it would share the floor's depth and flicker with
// it in streaks.
std::vector<uint8_t> sampleGroundRing(const float (&rim)[3], const float (&fill)[3]) {
  constexpr int32_t kSegments = 48;
  constexpr float kInner = 0.86f;
  Mgp2Document d;
  Mgp2WriterMesh mesh;
  mesh.cull = 1;
  mesh.blend = 1;  // added
  d.positions = {0.0f, kSampleGroundRingLift, 0.0f};
  for (int32_t i = 0; i < kSegments; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / kSegments;
    for (float r : {kInner, 1.0f}) {
      d.positions.push_back(r * std::cos(a));
      d.positions.push_back(kSampleGroundRingLift);
      d.positions.push_back(r * std::sin(a));
    }
  }
  auto add = [&](uint16_t a, uint16_t b, uint16_t c, const float (&colour)[3]) {
    Mgp2WriterTriangle t;
    const uint16_t corners[3] = {a, b, c};
    for (int j = 0; j < 3; ++j) {
      t.corners[j] = corners[j];
      for (int k = 0; k < 3; ++k) t.colour[j][k] = colour[k];
      t.normal[j][1] = 1.0f;
    }
    d.triangles.push_back(t);
  };
  for (int32_t i = 0; i < kSegments; ++i) {
    const auto inner = static_cast<uint16_t>(1 + 2 * i), outer = static_cast<uint16_t>(inner + 1);
    const auto nextInner = static_cast<uint16_t>(1 + 2 * ((i + 1) % kSegments)), nextOuter = static_cast<uint16_t>(nextInner + 1);
    add(0, inner, nextInner, fill);
    add(inner, outer, nextOuter, rim);
    add(inner, nextOuter, nextInner, rim);
  }
  mesh.triangleCount = static_cast<uint32_t>(d.triangles.size());
  d.meshes.push_back(mesh);
  return writeMgp2(d);
}

namespace {

std::vector<uint8_t> battleSquare(float half, float r, float g, float b) {
  Mgp2Document d;
  Mgp2WriterMesh mesh;
  mesh.triangleCount = 2;
  mesh.cull = 1;
  d.meshes.push_back(mesh);
  d.positions = {-half, 0, -half, half, 0, -half, half, 0, half, -half, 0, half};
  for (const auto& corners : {std::vector<uint16_t>{0, 1, 2}, std::vector<uint16_t>{0, 2, 3}}) {
    Mgp2WriterTriangle t;
    for (int j = 0; j < 3; ++j) {
      t.corners[j] = corners[static_cast<size_t>(j)];
      t.colour[j][0] = r;
      t.colour[j][1] = g;
      t.colour[j][2] = b;
      t.normal[j][1] = 1.0f;
    }
    d.triangles.push_back(t);
  }
  return writeMgp2(d);
}

// A work file whose one 3D node carries the model from its first frame.
std::vector<uint8_t> markerContainer(const char* name, std::vector<uint8_t> model) {
  CwdDocument d;
  CwdWriterEntry e;
  e.kind = 0;
  e.name = name;
  e.flags = 1;
  e.events.push_back({0, 3, CwdEventArgs{}.i32(60, 0).i32(64, 0)});
  d.entries.push_back(e);
  const std::string modelPath = std::string("effect/") + name + ".mgp2";
  d.resources.push_back({modelPath, 0});
  Cl3Document c;
  c.members.push_back({std::string("scene/") + name + ".cwd", 1, writeCwd(d), {{1, 0}}, {}});
  c.members.push_back({modelPath, 2, std::move(model), {}, {}});
  return writeCl3(c);
}


// A skill effect: the shooter plays the skill's motion (a swing, once its file is in, waiting half a
// second at most; the lists of shooters and hit units are filled once the script has started), then
// after a short lead the script names every hit unit once per pass, asks for `passes` passes two
// frames apart, asks whether the first hit unit is hit, and ends a little later.
std::string skillEffectScript(int32_t passes, int32_t lead) {
  std::string s = R"(
.export main main
.export EndFlag EndFlag
.export ShootUnit ShootUnit
.export ShootUnitX ShootUnitX
.export HitUnit HitUnit
.export HitUnitX HitUnitX
.export AllUnit AllUnit
.export AllUnitX AllUnitX
.export HitPos HitPos
.export EffectCameraLookTarget EffectCameraLookTarget
.data EndFlag int = 0
.data ShootUnit int = 0
.data ShootUnitX int = ZEROS14
.data HitUnit int = 0
.data HitUnitX int = ZEROS14
.data AllUnit int = 0
.data AllUnitX int = ZEROS22
.data HitPos float = 0, 0, 0
.data EffectCameraLookTarget int = 0
.data passes int = PASSES
.data lead int = LEAD
.data first int = 0
.data isHit int = 0
.data shooter int = 0
.data motionState int = 0
main:
    yield
    if ShootUnit, 0, 0, @begin
    set shooter, ShootUnitX[0]
    cmd 2624 shooter, SWING
    set T1, 30
load:
    cmd 2626 shooter, SWING, motionState
    if motionState, 5, 2, @swing
    subto T1, 1
    if T1, 0, 0, @swing
    yield
    jump @load
swing:
    cmd 2619 shooter, SWING, 0, 0
begin:
    set T1, lead
leadIn:
    yield
    subto T1, 1
    if T1, 0, 0, @strike
    jump @leadIn
strike:
    set T2, 0
pass:
    set T3, 0
count:
    if T3, 1, HitUnit, @passDone
    cmd 2651 T3
    addto T3, 1
    jump @count
passDone:
    addto T2, 1
    yield
    yield
    if T2, 1, passes, @ask
    jump @pass
ask:
    set first, HitUnitX[0]
    cmd 2650 first, isHit
    set T1, 20
tail:
    yield
    subto T1, 1
    if T1, 0, 0, @end
    jump @tail
end:
    set EndFlag, 1
    return
)";
  auto put = [&](const std::string& key, const std::string& value) {
    for (size_t at = s.find(key); at != std::string::npos; at = s.find(key)) s.replace(at, key.size(), value);
  };
  put("ZEROS14", "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0");
  put("ZEROS22", "0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0");
  put("PASSES", std::to_string(passes));
  put("LEAD", std::to_string(lead));
  // The skill motion every sample unit has: the first of the skill motions.
  put("SWING", "56");
  return s;
}

}  // namespace

void addSampleSkillEffects(SampleArchive& archive) {
  // Skills 1 to 4 (Strike, Charged Blow, Cure, Slime Bump): one or two passes asked for.
  const int32_t passes[4] = {2, 1, 1, 1};
  for (int32_t n = 1; n <= 4; ++n) {
    char path[64];
    std::snprintf(path, sizeof path, "SKILL/%05d/main.CL3", n);
    std::vector<uint8_t> script;
    std::string error;
    if (!stcm2Assemble(skillEffectScript(passes[n - 1], 8), script, error)) {
      archive.add(path, {}, "skill effect script: " + error);
      continue;
    }
    Cl3Document c;
    c.members.push_back({"script/main.stcm2", 0, script, {}, {}});
    archive.add(path, writeCl3(c), "skill effect script (CL3)");
  }
}

const char* sampleBattleSceneScriptSource(const char* folder) {
  const std::string f = folder != nullptr ? folder : "";
  if (f == "STrans") return kTransScript;
  if (f == "STransMaker") return kAuraScript;
  return "";
}

void addBattlePartsSample(SampleArchive& archive) {
  std::vector<uint8_t> script;
  std::string error;
  // The block grid's 15 x 15 cells.
  std::string ground = kGroundAreaScript;
  std::string cells = "0";
  for (int32_t i = 1; i < 225; ++i) cells += ", 0";
  ground.replace(ground.find("CELLS"), 5, cells);
  if (stcm2Assemble(ground, script, error)) {
    Cl3Document c;
    c.members.push_back({"script/main.stcm2", 0, script, {{1, 0}, {2, 1}}, {}});
    c.members.push_back({"effect/ground_ring.mgp2", 1, sampleGroundRing(kSampleGroundRim, kSampleGroundFill), {}, {}});
    c.members.push_back({"effect/ground_skill.mgp2", 2, sampleGroundRing(kSampleSkillRim, kSampleGroundFill), {}, {}});
    archive.add("BATTLE/PARTS/SGroundArea/main.CL3", writeCl3(c), "battle ground display script (CL3)");
  } else {
    archive.add("BATTLE/PARTS/SGroundArea/main.CL3", {}, "battle ground display script: " + error);
  }
  script.clear();
  if (stcm2Assemble(kControlScript, script, error)) {
    Cl3Document c;
    c.members.push_back({"script/main.stcm2", 0, script, {}, {}});
    archive.add("BATTLE/PARTS/SControl/main.CL3", writeCl3(c), "battle control script (CL3)");
  } else {
    archive.add("BATTLE/PARTS/SControl/main.CL3", {}, "battle control script: " + error);
  }
  script.clear();
  if (stcm2Assemble(openingScriptSource(), script, error)) {
    Cl3Document c;
    c.members.push_back({"script/main.stcm2", 0, script, {}, {}});
    const std::vector<uint8_t> bytes = writeCl3(c);
    for (const char* kind : {"SNormal", "SAttack", "SSurprise", "SBossS", "SBossM", "SBossL"})
      archive.add(std::string("BATTLE/PARTS/") + kind + "/main.CL3", bytes, "battle opening script (CL3)");
  } else {
    archive.add("BATTLE/PARTS/SNormal/main.CL3", {}, "battle opening script: " + error);
  }
  for (const auto& [source, folder] : {std::pair<const char*, const char*>{kTransScript, "STrans"},
                                       std::pair<const char*, const char*>{kAuraScript, "STransMaker"}}) {
    script.clear();
    const std::string path = std::string("BATTLE/PARTS/") + folder + "/main.CL3";
    if (stcm2Assemble(source, script, error)) {
      Cl3Document c;
      c.members.push_back({"script/main.stcm2", 0, script, {}, {}});
      archive.add(path, writeCl3(c), "battle transformation script (CL3)");
    } else {
      archive.add(path, {}, "battle transformation script: " + error);
    }
  }
  archive.add("BATTLE/PARTS/CCursorSelect/main.CL3", markerContainer("cursor_select", battleSquare(0.6f, 1.0f, 0.9f, 0.2f)),
              "battle selection cursor (CL3 with a CWD)");
  archive.add("BATTLE/PARTS/CCursorTarget/main.CL3", markerContainer("cursor_target", battleSquare(0.5f, 1.0f, 0.3f, 0.2f)),
              "battle target cursor (CL3 with a CWD)");
  archive.add("BATTLE/PARTS/CAreaMax/main.CL3", markerContainer("area_max", sampleArenaEdgeMarker()),
              "battle arena-edge marker (CL3 with a CWD)");
}

}  // namespace qvtools
