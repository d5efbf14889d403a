// The battle interface drawn on the headless GL context over the sample's own interface sheets, frame
// and icon art, dial rings and system font: a running battle against two slimes, its windows painted
// onto a canvas and their pixels read back.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BattleRunKit.h"
#include "WindowSystemScope.h"
#include "../../graphics/prim/PrimFixture.h"
#include "FakeRandom.h"
#include "LogCapture.h"
#include "RpgTestWorld.h"
#include "SampleBattleHudParts.h"
#include "SampleFont.h"
#include "SampleInterfaceArt.h"
#include "SampleWindowArt.h"
#include "database/state/DbInventory.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbChara.h"
#include "database/state/DbParty.h"
#include "database/tables/DbTableDefs.h"
#include "database/tables/DbTables.h"
#include "game/battle/BattleChara.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbCalc.h"
#include "game/battle/RbPopup.h"
#include "game/battle/RbTurn.h"
#include "game/battle/hud/BattleHud.h"
#include "game/core/GameWindowTask.h"
#include "game/core/GameWndRes.h"
#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgDungeon.h"
#include "game/rpg/RpgField.h"
#include "game/rpg/RpgServices.h"
#include "graphics/gpu/Surface.h"
#include "graphics/matrix/MatrixStack.h"
#include "graphics/prim/Prim.h"
#include "graphics/texture/TexturePool.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/system/System.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndRes.h"
#include "ui/core/WndSystemWork.h"
#include "ui/font/WndFont.h"
#include "ui/pass/WndPass.h"
#include "ui/text/WndText.h"
#include "ui/sprite/UiSprite.h"
#include "TextureWait.h"

namespace {

constexpr int kW = 960, kH = 544;

std::map<int32_t, TextureRecord*>& bhpSheets() {
  static std::map<int32_t, TextureRecord*> s;
  return s;
}
std::map<int32_t, TextureRecord*>& bhpRings() {
  static std::map<int32_t, TextureRecord*> s;
  return s;
}
TextureRecord* bhpFind(std::map<int32_t, TextureRecord*>& m, int32_t n) {
  auto it = m.find(n);
  return it != m.end() ? it->second : nullptr;
}


// A painted frame, rows top first.
struct Picture {
  std::vector<uint8_t> rgba;
  const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * kW + x) * 4]; }
  size_t count(int x0, int y0, int x1, int y1, const std::function<bool(const uint8_t*)>& keep) const {
    size_t n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, kH); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, kW); ++x) n += keep(at(x, y)) ? 1 : 0;
    return n;
  }
};

// Within `tolerance` of a colour in each channel.
std::function<bool(const uint8_t*)> bhpNear(int r, int g, int b, int tolerance) {
  return [=](const uint8_t* p) {
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
  };
}

// Text and art over the dark blue ground.
bool bhpInk(const uint8_t* p) { return p[0] + p[1] + p[2] > 180; }
// Text: light and grey.
bool bhpText(const uint8_t* p) {
  const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
  return lo > 140 && hi - lo < 40;
}
// A saturated icon colour (the sample's icons are hues; text is grey to white).
bool bhpIcon(const uint8_t* p) {
  const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
  return hi > 150 && hi - lo > 100;
}

class BattleHudPicture : public qvtest::RpgTestWorld {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_.up());
    RpgTestWorld::SetUp();
    if (HasFatalFailure()) return;
    db->player(1).setText("name", "Hero 1");
    for (int32_t id = 2; id <= 4; ++id) db->player(id);  // the party a test may grow to four
    // The slime carries two kinds of item, which a special skill's list shows.
    db->monster(101).setText("name", "Slime").set("dropItem", 1, 0).set("dropRate", 1, 0).set("dropItem", 2, 1).set(
        "dropRate", 2, 1);
    db->item(0);
    for (int32_t id : {1, 2}) db->item(id).set("flags", 1).set("category", 43).setText("name", id == 1 ? "Herb" : "Tonic");
    db->string(kDbStrBattle, 36, "Too far away");
    db->skill(0);
    db->skill(7001).set("attackKind", 6).set("targetType", 1);  // special 1: the carried-item list
    for (const char* body : {"/MODEL/CHARA/001/002.ism2", "/MODEL/CHARA/101/002.ism2"})
      models->addModel(body, qvtest::FakeModelSpec{});
    bindDb();
    db->addMember(1, 0);
    startWindows();
    if (HasFatalFailure()) return;
    loadArt();
    if (HasFatalFailure()) return;
    // The fake model layer's texture handles are no pool records: with the real pool up, the battle's
    // own animation sheets stay absent instead.
    RpgServices services = rpgServices();
    services.loadTexture = [](int32_t, const char*, int32_t) -> TextureRecord* { return nullptr; };
    rpgSetServices(services);
    battleRegister();
    rbCalcRegister();  // the action order reads the battle list, as the game's start-up sets it
    BattleParts parts = rbMainGetParts();
    for (int32_t i : {kRbTaskBattleStart, kRbTaskScriptControl, kRbTaskCollision, kRbTaskDraw})
      parts.create[i] = qvtest::battleKitFakeCreate;
    rbMainSetParts(parts);
    sysSetFrameRate(60.0f);
    const BattleParam p = qvtest::makeEncounter({{{101, 2, 2, 0}}});
    ASSERT_TRUE(rpgCoreStartBattle(1, 1, &p, 0, false));
    for (int32_t i = 0; i < 200 && !(rbMainGetWork() != nullptr && rbMainGetWork()->state == kRbMainRun); ++i) step();
    ASSERT_NE(rbMainGetHud(), nullptr);
  }
  void TearDown() override {
    if (rpgCoreIsBattleActive()) rpgCoreEndBattle();
    if (windows_ != nullptr && windows_->ok()) wndDestroyAll();
    windows_.reset();
    wndSetTextPrimSink(nullptr, nullptr);
    for (int32_t slot = 0; slot < kWndFontSlots; ++slot) wndFontUninstall(slot);
    rbMainSetParts(BattleParts{});
    uiSpriteSetHost(UiSpriteHost{});
    uiSpriteTableReset();
    for (auto* m : {&bhpSheets(), &bhpRings()}) {
      for (auto& [n, t] : *m) gptRelease(t);
      m->clear();
    }
    for (TextureRecord* t : {icons_, frames_})
      if (t != nullptr) gptRelease(t);
    RpgTestWorld::TearDown();
    gl_.down();
    grMatrixInit();  // the stacks were this fixture's
  }

  void startWindows() {
    windows_ = std::make_unique<qvtest::WindowSystemScope>(mlGetInterfaceHeap(), mlGetResourceHeap());
    ASSERT_TRUE(windows_->ok());
    wndTextUseBatcher();  // frames and letters reach the batcher, as the start-up sets them
    gameWindowInstallLooks();
    grMatrixInit();
    grMatrixSetupStack(kGrMatrixProjection, stacks_[0], 8);
    grMatrixSetupStack(kGrMatrixModelView, stacks_[1], 8);
  }

  static TextureRecord* settle(TextureRecord* t) {
    qvtest::waitTextureReady(t);
    return t;
  }

  // The sprite table's sheets, the dial rings, the window frame and icon art and the system font.
  void loadArt() {
    for (int32_t n = 0; n < 600; ++n) {
      int32_t texture = 0;
      float x = 0, y = 0, w = 0, h = 0;
      if (!uiSpriteLayout(n, 0, &texture, &x, &y, &w, &h) || bhpSheets().count(texture) != 0) continue;
      const std::vector<uint8_t> tid = qvtools::sampleInterfaceSheet(texture);
      if (tid.empty()) continue;
      bhpSheets()[texture] = gptSetupTidFromMemory("sheet", tid.data(), static_cast<uint32_t>(tid.size()));
    }
    for (int32_t entry = 28; entry <= 31; ++entry) {
      const std::vector<uint8_t> tid = qvtools::sampleDialRing(entry);
      bhpRings()[entry] = gptSetupTidFromMemory("ring", tid.data(), static_cast<uint32_t>(tid.size()));
    }
    for (auto* m : {&bhpSheets(), &bhpRings()})
      for (auto& [n, t] : *m) ASSERT_EQ(texPoolGetState(settle(t)), 2) << n;
    UiSpriteHost host = uiSpriteGetHost();
    host.slot = nullptr;
    host.globalTexture = [](int32_t n) { return bhpFind(bhpSheets(), n); };
    host.battlePartTexture = [](int32_t n) { return bhpFind(bhpRings(), n); };
    host.feverGaugeMax = dbGetFeverGaugeMax;
    uiSpriteSetHost(host);
    uiSpriteTableReset();
    uiSpriteTableInit();

    const std::vector<uint8_t> icons = qvtools::sampleIconSheet();
    const std::vector<uint8_t> frames = qvtools::sampleInterfaceSheet(kUiSpriteFrameTexture);
    icons_ = settle(gptSetupTidFromMemory("icons", icons.data(), static_cast<uint32_t>(icons.size())));
    frames_ = settle(gptSetupTidFromMemory("frames", frames.data(), static_cast<uint32_t>(frames.size())));
    ASSERT_EQ(texPoolGetState(icons_), 2);
    ASSERT_EQ(texPoolGetState(frames_), 2);
    wndGetWork()->registry.textures[kGameWndIconSheet] = icons_;
    wndGetWork()->registry.textures[kGameWndFrameSheet] = frames_;
    ASSERT_TRUE(wndResRegister());
    std::string error;
    ASSERT_TRUE(qvtools::sampleSystemFont(font_, error)) << error;
    ASSERT_TRUE(wndFontInstall(0, font_.data(), font_.size(), 0, 0, 0));
  }

  void step() {
    frame();
    models->completeAll();
    rdMapPlaceObjects(rpgCoreGetWorld());
    wndTickAll();
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);  // ends the frame: the next tick is taken
    primFlush();
  }
  void frames(int32_t n) {
    for (int32_t i = 0; i < n; ++i) step();
  }
  // The fever dial at half its gauge, settled; its base comes with it, empty: no AP ring over the
  // fever ring.
  void showHalfFullFeverDial() {
    dbAddFeverGauge(dbGetFeverGaugeMax() / 2);
    rbMainHudShow(10, true);
    rbMainHudShow(11, true);
    frames(60);
  }

  static WndObject* window(const char* name) {
    for (WndObject* w = wndGetFirstWindow(); w != nullptr; w = w->next)
      if (std::string(wndGetName(w)) == name) return w;
    return nullptr;
  }
  // Enemy i of the battle.
  static RbCharaWork* enemy(int32_t i) {
    for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n)
      if (!rbCharaIsParty(a) && i-- == 0) return a;
    return nullptr;
  }

  // Every window drawn onto a fresh canvas in a dark blue the art does not use.
  Picture paint() {
    const float back[4] = {0.0f, 0.0f, 0.2f, 1};
    TextureRecord* canvas = gl_.beginCanvas(kW, kH, back);
    EXPECT_NE(canvas, nullptr);
    if (canvas == nullptr) return {};
    grMatrixMode(kGrMatrixProjection);
    grMatrixLoadIdentity();
    grMatrixOrtho(0.0f, static_cast<float>(kW), static_cast<float>(kH), 0.0f, -1.0f, 1.0f);
    grMatrixMode(kGrMatrixModelView);
    grMatrixLoadIdentity();
    wndDrawAll(60.0f);
    gl_.endCanvas();
    const LibWinTexture* t = canvas->surface->GetTexture(0)->texture;
    const std::vector<uint8_t> pixels = gputest::readTexture(t);
    Picture p;
    p.rgba.resize(static_cast<size_t>(kW) * kH * 4);
    const int tw = static_cast<int>(t->width), th = static_cast<int>(t->height);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        for (int c = 0; c < 4; ++c)
          p.rgba[(static_cast<size_t>(y) * kW + x) * 4 + c] = pixels[(static_cast<size_t>(th - 1 - y) * tw + x) * 4 + c];
    gptRelease(canvas);
    return p;
  }

  primtest::PrimScope gl_;
  std::unique_ptr<qvtest::WindowSystemScope> windows_;
  Matrix44 stacks_[2][8];
  TextureRecord* icons_ = nullptr;
  TextureRecord* frames_ = nullptr;
  std::vector<uint8_t> font_;
  qvtest::LogCapture log;
  qvtest::FakeRandom random{{0}};
};

// The message of a turn whose actor is out of its move range: the battle's string in a window in the
// middle of the screen, its text inside the window.
TEST_F(BattleHudPicture, TheTurnMessageWindowShowsItsTextInsideItInTheMiddleOfTheScreen) {
  RbTurnWork turn{};
  turn.phase = kRbPhaseMessage;
  rbTurnStep(&turn);
  frames(20);
  WndObject* win = window("RB_TurnMessageWnd");
  ASSERT_NE(win, nullptr);
  float x = 0, y = 0, w = 0, h = 0;
  wndGetPos(win, &x, &y);
  wndGetSize(win, &w, &h);
  // Placed by its centre.
  EXPECT_FLOAT_EQ(x, 480.0f);
  EXPECT_FLOAT_EQ(y, 272.0f);
  const Picture p = paint();
  const int x0 = static_cast<int>(x - w / 2), x1 = static_cast<int>(x + w / 2), y0 = static_cast<int>(y - h / 2),
            y1 = static_cast<int>(y + h / 2);
  EXPECT_GT(p.count(x0, y0, x1, y1, bhpInk), 150u) << "the text";
  EXPECT_EQ(p.count(0, y0, x0, y1, bhpInk), 0u) << "no text left of the window";
  EXPECT_EQ(p.count(x1, y0, 700, y1, bhpInk), 0u) << "nor right of it";
  rbTurnExit(&turn);
  frames(20);
  EXPECT_EQ(window("RB_TurnMessageWnd"), nullptr);
}

// A special skill's list of what the target carries: a row per carried item with the item category's
// icon and the item's name, under a header naming the target.
TEST_F(BattleHudPicture, ASpecialSkillsListShowsTheTargetsCarriedItemsWithTheirIcons) {
  RbCharaWork* slime = enemy(0);
  ASSERT_NE(slime, nullptr);
  RbTurnWork turn{};
  turn.skillSlots[3] = RbSkillSlot{dbSearchSkill(7001), nullptr, kRbSlotStarted, nullptr};
  turn.effect = &turn.skillSlots[3];
  turn.shooter = slime->actor.unit;
  turn.commandKind = kRbCmdSkill;
  turn.phase = kRbPhaseAfter;
  rbTurnStep(&turn);
  ASSERT_EQ(turn.phase, kRbPhaseItemList);
  frames(20);
  const Picture p = paint();
  // The list stands in x 300..660 round y 250: the header on top (y 178..210), a row for each item below
  // it, the icon at the left and the name after it.
  for (int y0 : {214, 246}) {
    EXPECT_GT(p.count(300, y0, 350, y0 + 30, bhpIcon), 200u) << "the icon of the row at " << y0;
    EXPECT_GT(p.count(350, y0, 660, y0 + 30, bhpText), 60u) << "the name of the row at " << y0;
  }
  // The header's name is in its own darker colour.
  EXPECT_GT(p.count(350, 178, 660, 210, [](const uint8_t* c) { return c[0] + c[1] > 40; }), 60u) << "the header's name";
  // Nothing left of the list, below the action order's three rows at the top left.
  EXPECT_EQ(p.count(0, 140, 290, 400, bhpInk), 0u);
  rbTurnExit(&turn);
}

// The counters at the top right (hit count over chain damage) and a damage number over the slime it
// hit, each in its digits' colour.
TEST_F(BattleHudPicture, TheHitCountAndChainDamageStandTopRightAndTheDamageOverTheSlime) {
  RbCharaWork* slime = enemy(0);
  ASSERT_NE(slime, nullptr);
  // The slime's head lands at (300, 250) on the screen.
  rbDamageGetPool()->manager.project = [](float, float, float, float* x, float* y) {
    *x = 300.0f;
    *y = 250.0f;
    return true;
  };
  rbHitShow(5);
  rbTotalDamageShow(305);
  ASSERT_TRUE(rbDamageAdd({0x104, 42, 0}, slime));
  frames(3);
  const Picture p = paint();
  const auto yellow = bhpNear(250, 220, 40, 12);
  EXPECT_GT(p.count(880, 5, 960, 45, bhpInk), 60u) << "the hit count";
  EXPECT_EQ(p.count(880, 5, 960, 45, yellow), 0u) << "in its own digits";
  EXPECT_GT(p.count(860, 55, 960, 95, yellow), 150u) << "the chain damage";
  EXPECT_GT(p.count(250, 180, 350, 260, yellow), 60u) << "the damage number over the slime";
  EXPECT_EQ(p.count(100, 100, 840, 544, yellow) - p.count(250, 180, 350, 260, yellow), 0u) << "nowhere else";
}

// The counts end at x 952 by the screen's right edge: while their digits pulse, each grows leftward
// from its cell, so no ink lies right of the units digit's cell (952 less the -2 spacing).
TEST_F(BattleHudPicture, TheCountsPulseWithinTheScreensRightEdge) {
  rbHitShow(2);
  rbTotalDamageShow(8);
  size_t seen = 0;
  for (int32_t f = 0; f < 24; f += 2) {
    frames(2);
    const Picture p = paint();
    seen += p.count(900, 5, 954, 95, bhpInk);
    EXPECT_EQ(p.count(955, 5, 960, 45, bhpInk), 0u) << "the hit count past its cell, frame " << f + 2;
    EXPECT_EQ(p.count(955, 55, 960, 95, bhpInk), 0u) << "the chain damage past its cell, frame " << f + 2;
  }
  EXPECT_GT(seen, 1000u) << "the counts drawn";
}

// A struck slime's number stands over the slime's own plate: the pop-ups' windows go to the back of the
// window list before the plates' do, so they draw after them.
TEST_F(BattleHudPicture, TheDamageNumberDrawsOverTheStruckSlimesPlate) {
  RbCharaWork* slime = enemy(0);
  ASSERT_NE(slime, nullptr);
  rbMainHudShow(1, true);
  frames(20);
  auto* hud = static_cast<BattleHudWork*>(rbMainGetHud());
  BattleEnemyStatusWork& w = hud->enemyStatus;
  biEnemySetFrozen(hud->enemyStatusTask, true);  // the plate stays where it is put
  w.entries[0] = EnemyPlaceEntry{slime->actor.unit, 1, 300.0f, 250.0f, 5.0f, 0};
  biEnemyAssign(&w, 1);
  rbDamageGetPool()->manager.project = [](float, float, float, float* x, float* y) {
    *x = 300.0f;
    *y = 250.0f;
    return true;
  };
  ASSERT_TRUE(rbDamageAdd({0x104, 42, 0}, slime));
  frames(3);
  const Picture p = paint();
  EXPECT_GT(p.count(276, 194, 324, 250, bhpNear(240, 50, 40, 10)), 80u) << "the plate";
  EXPECT_GT(p.count(276, 194, 324, 250, bhpNear(250, 220, 40, 12)), 60u) << "the number over it";
}

// The fever ring shows the gauge in magenta with its percentage; while fever time runs the figures
// turn from cyan to the fever look's orange. The dial's middle is on the screen's right edge, its
// gauge filling from the foot round to the top: half a gauge is the quarter below the middle.
TEST_F(BattleHudPicture, TheFeverRingShowsTheGaugeAndTakesItsFeverLookWhileFeverTimeRuns) {
  showHalfFullFeverDial();
  struct Case {
    int32_t active;
    bool cyan, orange;
  };
  const auto magenta = bhpNear(230, 60, 220, 12);
  for (const Case& c : {Case{0, true, false}, Case{1, false, true}}) {
    dbSetFeverActive(c.active);
    const Picture p = paint();
    EXPECT_GT(p.count(880, 273, 960, 353, magenta), 400u) << "the ring's lower quarter, fever " << c.active;
    EXPECT_LT(p.count(832, 145, 960, 270, magenta), 20u) << "the upper quarter, still to fill, fever " << c.active;
    EXPECT_EQ(p.count(900, 255, 960, 300, bhpNear(40, 210, 230, 12)) > 20, c.cyan) << c.active;
    EXPECT_EQ(p.count(900, 255, 960, 300, bhpNear(240, 140, 20, 12)) > 20, c.orange) << c.active;
  }
  rbMainHudShow(11, false);
  frames(20);
  EXPECT_EQ(paint().count(832, 145, 960, 401, magenta), 0u) << "hidden";
}

// The AP dial shares the fever dial's middle on the screen's right edge: its ring, needle and rim
// are drawn round (960, 273), the rim a half ring rather than a box. At three quarters of its range
// the ring runs from the foot round past the left to the needle, above the middle's row.
TEST_F(BattleHudPicture, TheApDialsRingNeedleAndRimShareTheMiddleOnTheScreensEdge) {
  auto* hud = static_cast<BattleHudWork*>(rbMainGetHud());
  ASSERT_NE(hud, nullptr);
  rbMainHudShow(10, true);
  biApGaugeSetAp(hud->apGaugeTask, 750, true);
  frames(30);
  const Picture p = paint();
  const auto green = bhpNear(60, 230, 90, 12);
  EXPECT_GT(p.count(864, 273, 960, 369, green), 600u) << "the lower quarter";
  EXPECT_GT(p.count(864, 220, 904, 273, green), 200u) << "on past the left";
  EXPECT_LT(p.count(900, 170, 960, 208, green), 20u) << "not yet the top";
  // Every ring pixel of the dial's square lies between 76 and 96 from the middle.
  size_t off = 0;
  for (int y = 145; y < 401; ++y)
    for (int x = 832; x < 960; ++x) {
      const float d = std::hypot(static_cast<float>(x) + 0.5f - 960.0f, static_cast<float>(y) + 0.5f - 273.0f);
      if (green(p.at(x, y)) && (d < 74.0f || d > 98.0f)) ++off;
    }
  EXPECT_LT(off, 10u) << "ring pixels away from the dial's middle";
  const auto rim = bhpNear(200, 200, 210, 12);
  EXPECT_GT(p.count(856, 263, 864, 283, rim), 10u) << "the rim's left end, 100 from the middle";
  EXPECT_EQ(p.count(853, 165, 930, 172, rim), 0u) << "no box edge above the dial";
  EXPECT_EQ(p.count(853, 200, 858, 240, rim), 0u) << "no box edge left of it";
}

// The dial's centre lies on the screen's right edge, so its labels have the 45 pixels between their
// spots and the edge: "FEVER" ends before the edge in both looks, and "%" stands beside the digits.
TEST_F(BattleHudPicture, TheFeverDialsLabelsStandWholeLeftOfTheScreensEdge) {
  showHalfFullFeverDial();
  struct Case {
    int32_t active;
    int r, g, b;  // the label's ink
  };
  for (const Case& c : {Case{0, 250, 220, 40}, Case{1, 240, 140, 20}}) {
    dbSetFeverActive(c.active);
    const Picture p = paint();
    const auto ink = bhpNear(c.r, c.g, c.b, 12);
    EXPECT_GT(p.count(915, 248, 960, 264, ink), 40u) << "the label, fever " << c.active;
    EXPECT_EQ(p.count(956, 244, 960, 268, ink), 0u) << "cut at the edge, fever " << c.active;
    EXPECT_GT(p.count(944, 292, 960, 308, bhpNear(255, 255, 255, 12)), 8u) << "the percent sign, fever " << c.active;
  }
}

// Held past its end-turn hold, the end-turn command's window fills its gauge with the escape's share;
// the input's frame hook keeps it while the escape is held and takes it away once the hold ends.
TEST_F(BattleHudPicture, TheEscapeHoldFillsTheEndTurnWindowsGauge) {
  ASSERT_NE(rbTurnGetUi().showEscapeGauge, nullptr) << "the interface's registration fills it";
  auto* hud = static_cast<BattleHudWork*>(rbMainGetHud());
  ASSERT_NE(hud, nullptr);
  RbTurnWork turn{};
  turn.phase = kRbPhaseCommand;
  turn.inputState = 16;
  rbTurnGetUi().commandFrame(&turn);
  rbTurnGetUi().showEscapeGauge(0.5f);
  rbTurnGetUi().commandFrame(&turn);
  frames(2);
  EXPECT_NE(biCommandGetFlags(hud->commandTask, 4) & 0x4u, 0u) << "the gauge shows";
  EXPECT_FLOAT_EQ(hud->command.slots[4].charge, 0.5f);
  EXPECT_NE(biCommandGetFlags(hud->commandTask, 4) & 0x2u, 0u) << "the held command is lit";
  turn.inputState = 0;  // released
  rbTurnGetUi().commandFrame(&turn);
  EXPECT_EQ(biCommandGetFlags(hud->commandTask, 4) & 0x4u, 0u) << "gone with the hold";
}

PruvTask* g_bhpMiniTask = nullptr;

// The battle's end (state 11) waits for the party's mini status, which the end's stop of the actions
// slides away: held while its task stands still, it ends once the real frames have slid the windows off.
TEST_F(BattleHudPicture, TheBattlesEndWaitsForThePartysMiniStatusToSlideAwayAndThenEnds) {
  ASSERT_NE(rbMainGetParts().miniStatusIdle, nullptr) << "the battle's registration fills the wait";
  struct Restore {
    RpgFieldHooks field = rpgFieldGetHooks();
    ~Restore() {
      rpgFieldSetHooks(field);
      simpleUnitStatusKill(g_bhpMiniTask);
      g_bhpMiniTask = nullptr;
    }
  } restore;
  SimpleUnitStatusWork mini{};
  g_bhpMiniTask = SimpleUnitStatusTask(gtfWork(), 1, &mini, false, 0);
  ASSERT_NE(g_bhpMiniTask, nullptr);
  RpgFieldHooks h = restore.field;
  h.unitStatusEnabled = [] { return true; };
  h.unitStatusTask = [] { return g_bhpMiniTask; };
  rpgFieldSetHooks(h);
  frames(2);
  ASSERT_FALSE(simpleUnitStatusIsAbsent(g_bhpMiniTask));

  rbMainWin();
  gtfGetManager()->DisableTask(g_bhpMiniTask);  // its slide stands still
  for (int32_t i = 0; i < 120 && rpgCoreIsBattleActive(); ++i) step();
  ASSERT_TRUE(rpgCoreIsBattleActive()) << "the end waits while the mini status is up";
  EXPECT_EQ(rbMainGetWork()->state, kRbMainEnd);
  EXPECT_FALSE(simpleUnitStatusIsAbsent(g_bhpMiniTask));

  gtfGetManager()->EnableTask(g_bhpMiniTask);
  int32_t n = 0;
  for (; n < 120 && rpgCoreIsBattleActive(); ++n) step();
  EXPECT_FALSE(rpgCoreIsBattleActive()) << "the slide ends and so does the battle";
  EXPECT_TRUE(simpleUnitStatusIsAbsent(g_bhpMiniTask));
  EXPECT_GE(n, 15) << "the 20-frame slide ran first";
}

// Both slimes of the encounter get their plate over them: the red-edged plate with a full HP bar.
TEST_F(BattleHudPicture, EachOfTheTwoSlimesHasItsOwnPlate) {
  rbMainHudShow(1, true);
  frames(20);
  auto* hud = static_cast<BattleHudWork*>(rbMainGetHud());
  BattleEnemyStatusWork& w = hud->enemyStatus;
  const float at[2][2] = {{300.0f, 200.0f}, {620.0f, 320.0f}};
  for (int32_t i = 0; i < 2; ++i) {
    ASSERT_NE(enemy(i), nullptr) << i;
    w.entries[i] = EnemyPlaceEntry{enemy(i)->actor.unit, i + 1, at[i][0], at[i][1], 5.0f + static_cast<float>(i), 0};
  }
  biEnemyAssign(&w, 2);
  ASSERT_EQ(w.count, 2);
  const Picture p = paint();
  for (const auto& a : at) {
    const int x = static_cast<int>(a[0]), y = static_cast<int>(a[1]);
    EXPECT_GT(p.count(x - 30, y - 60, x + 30, y, bhpNear(240, 50, 40, 10)), 80u) << "the plate at " << x;
    EXPECT_GT(p.count(x - 22, y - 20, x + 14, y - 12, bhpNear(40, 220, 60, 10)), 40u) << "its HP bar at " << x;
  }
}

// With four heroes the party's mini status fills the bottom edge with four windows 6 pixels apart;
// each hero's HP and SP stand in its own window, right-aligned at the end of their gauges (full, so in
// their mint), and none runs into the gap or the next window.
TEST_F(BattleHudPicture, EachHerosHpAndSpStandInsideItsOwnMiniStatusWindow) {
  for (int32_t id = 2; id <= 4; ++id) db->addMember(id, id - 1);
  for (int32_t id = 1; id <= 4; ++id) {
    stChara* c = dbSearchPartyMember(id);
    ASSERT_NE(c, nullptr) << id;
    dbCharaSetSp(c, dbCharaGetMaxSp(c));
  }
  SimpleUnitStatusWork work{};
  PruvTask* task = SimpleUnitStatusTask(gtfWork(), 1, &work, false, 0);
  ASSERT_NE(task, nullptr);
  struct Kill {
    PruvTask* t;
    ~Kill() { simpleUnitStatusKill(t); }
  } kill{task};
  frames(2);
  float xs[kMiniSlots] = {};
  ASSERT_EQ(simpleUnitStatusLayoutX(4, false, xs), 4);
  const Picture p = paint();
  const auto mint = bhpNear(193, 255, 246, 12);
  for (int32_t i = 0; i < 4; ++i) {
    const int x = static_cast<int>(xs[i]);
    // The HP row over the gauge at y 441 + 44, the SP row at 441 + 72.
    EXPECT_GT(p.count(x + 100, 441 + 34, x + 225, 441 + 56, mint), 40u) << "hero " << i + 1 << "'s HP";
    EXPECT_GT(p.count(x + 100, 441 + 62, x + 225, 441 + 84, mint), 40u) << "hero " << i + 1 << "'s SP";
    const int right = i < 3 ? static_cast<int>(xs[i + 1]) : kW;
    EXPECT_EQ(p.count(x + 225, 441, right, kH, mint), 0u) << "past window " << i + 1;
    // The figures stand on the window's own panel, not on whatever lies behind the window.
    const size_t area = static_cast<size_t>(225 - 104) * (85 - 30);
    EXPECT_LT(p.count(x + 104, 441 + 30, x + 225, 441 + 85, bhpNear(0, 0, 51, 6)), area / 20)
        << "the ground shows through window " << i + 1;
  }
}

// The member's battle face is drawn at half its 224 x 206 cut, down to 441 + 103, the screen's bottom,
// and the SP gauge reaches 441 + 92: the panel under them reaches as far, so neither hangs below it
// onto whatever lies behind the window.
TEST_F(BattleHudPicture, TheMiniStatusPanelReachesDownPastTheFaceAndTheSpGauge) {
  SimpleUnitStatusWork work{};
  PruvTask* task = SimpleUnitStatusTask(gtfWork(), 1, &work, false, 0);
  ASSERT_NE(task, nullptr);
  struct Kill {
    PruvTask* t;
    ~Kill() { simpleUnitStatusKill(t); }
  } kill{task};
  frames(2);
  float xs[kMiniSlots] = {};
  ASSERT_EQ(simpleUnitStatusLayoutX(1, false, xs), 1);
  const Picture p = paint();
  const int x = static_cast<int>(xs[0]);
  // Right of the SP figures only the panel lies in the window, from its top down to the screen's edge.
  const auto ground = bhpNear(0, 0, 51, 6);
  EXPECT_EQ(p.count(x + 196, 441 + 4, x + 220, 441 + 88, ground), 0u) << "the panel's upper part";
  EXPECT_EQ(p.count(x + 196, 441 + 88, x + 220, kH - 1, ground), 0u)
      << "the panel beside the face's and the gauge's lower edge";
  EXPECT_GT(p.count(x + 230, 441, x + 260, kH, ground), 0u) << "the ground beside the window";
}

}  // namespace
