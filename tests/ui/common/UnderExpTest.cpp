// The explanation bar: the pages an item offers and the page key, the lock flag, skill mode, the
// nearest page a new subject falls back to, what each page composes, and teardown.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../UiFixture.h"
#include "DbTableWriter.h"
#include "FakePad.h"
#include "GstWriter.h"
#include "database/core/DbTableSet.h"
#include "database/tables/DbTables.h"
#include "database/tables/DbField.h"
#include "database/tables/DbRecords.h"
#include "runtime/pad/Pad.h"
#include "sources/ctrl/MouseState.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiUnderExp.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndPass.h"

namespace {

// Drives the explanation bar with a fake pad and checks its page number, its page windows and the
// markup they compose. Page windows appear only with the bar's first frame, so open() runs frames
// before a test looks at them, and pageKey() sends a press through frame(), which gives the bar
// its input between tick and update. Sounds asked for by the window code arrive in this shared
// list through a hook set in SetUp, which also empties the list. Most subjects are bare records
// written at raw offsets; the last test uses loaded tables instead.
std::vector<int32_t>& underExpSounds() {
  static std::vector<int32_t> s;
  return s;
}
// Stands in for playing a sound: only the id is kept, and 0 is returned.
int32_t underExpRecordSound(int32_t id, int32_t) {
  underExpSounds().push_back(id);
  return 0;
}

// An item record as the bar reads it: slot kind, ability id and parameter bonuses.
stItem item(uint32_t slotKind, uint16_t ability) {
  // Starting from zeros leaves every bonus and text reference at 0 unless a test sets it. The
  // ability is copied as exactly two bytes, so the bytes after it stay untouched.
  stItem it{};
  dbPutU32(&it, 160, slotKind);
  std::memcpy(it.raw + 288, &ability, sizeof ability);
  return it;
}

class UnderExp : public ::testing::Test {
 protected:
  void SetUp() override {
    mouseState() = MouseState();
    underExpSounds().clear();
    system_ = std::make_unique<uitest::WindowSystem>(true);
    ASSERT_TRUE(system_->ok());
    ASSERT_TRUE(padInit(0, 32));
    wndSetSoundHook(underExpRecordSound);
  }
  // Windows are destroyed while their system is still up. The hook is global and would otherwise
  // keep recording for whatever test runs next.
  void TearDown() override {
    wndDestroyAll();
    wndSetSoundHook(nullptr);
    system_.reset();
    padTerm();
  }
  // The bar gets input only when it is passed in; a plain frame() moves the windows on without
  // letting the bar see the pad.
  void frame(WndObject* bar = nullptr, bool* changed = nullptr) {
    padUpdateAll(60.0f, 0);
    wndTickAll();
    const bool c = bar != nullptr && uiUnderExpInput(bar);
    if (changed != nullptr) *changed = c;
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);
  }
  // The page key pressed for one frame, then released; whether the bar reported a change.
  bool pageKey(WndObject* bar) {
    pad_.setButtons(kUnderExpPageButton);
    bool changed = false;
    frame(bar, &changed);
    // The frame with the key up makes the next call count as a new press instead of a held key.
    // Its own result is not reported.
    pad_.setButtons(0);
    frame(bar);
    return changed;
  }
  // The bar keeps the subject's address, so the record must live as long as the bar is in use.
  WndObject* open(const void* subject, uint32_t flags = 0, uint32_t mode = kUnderExpItemMode) {
    WndObject* bar = uiUnderExpCreateEx("", subject, mode, flags, 480.0f, 488.0f);
    frame();
    frame();
    return bar;
  }
  static const UnderExpResource* res(const WndObject* bar) {
    return static_cast<const UnderExpResource*>(uiCommonData(bar));
  }
  // Asks the window to compose into a zeroed buffer, whose address travels as the integer message
  // parameter. A window that writes nothing yields an empty string.
  static std::string composed(WndObject* win) {
    std::vector<char> markup(kWndMarkupSize, '\0');
    wndSendMessage(win, kWndMsgComposeText, 0, reinterpret_cast<intptr_t>(markup.data()));
    return markup.data();
  }

  qvtest::FakePad pad_;
  std::unique_ptr<uitest::WindowSystem> system_;
};

// Page 0 is the text, 1 the parameters, 2 the ability. The slot kind decides first: kind 11 has no
// further pages even with ability 7, while kind 0 counts as equipment and goes 1, 2, 0, 1.
TEST_F(UnderExp, ThePageKeyCyclesThroughThePagesTheSubjectHas) {
  struct Case {
    const char* what;
    stItem subject;
    std::vector<int32_t> pages;  // after each press
    bool hasPages;
  };
  // Filled one by one: a braced array of these records crashes GCC 12.
  std::vector<Case> cases;
  cases.push_back({"consumable", item(11, 7), {0, 0, 0}, false});
  cases.push_back({"equipment without ability", item(3, 0), {1, 0, 1}, true});
  cases.push_back({"equipment with ability", item(0, 9), {1, 2, 0, 1}, true});
  for (const Case& c : cases) {
    underExpSounds().clear();
    // The address points into the vector of cases, which is complete by now and no longer grows,
    // so it stays valid for the bar's lifetime.
    WndObject* bar = open(&c.subject);
    EXPECT_EQ(uiUnderExpHasPages(bar), c.hasPages) << c.what;
    int32_t changes = 0;
    for (size_t i = 0; i < c.pages.size(); ++i) {
      changes += pageKey(bar) ? 1 : 0;
      EXPECT_EQ(uiUnderExpGetPage(bar), c.pages[i]) << c.what << " press " << i + 1;
    }
    // One sound for each reported change, so a press that does nothing must also be silent.
    EXPECT_EQ(static_cast<int32_t>(underExpSounds().size()), changes) << c.what;
    for (int32_t id : underExpSounds()) EXPECT_EQ(id, kUnderExpPageSound);
    EXPECT_EQ(changes, c.hasPages ? static_cast<int32_t>(c.pages.size()) : 0) << c.what;
    wndDestroy(bar);
    // Lets the destroyed bar leave before the next case opens its own.
    for (int i = 0; i < 3; ++i) frame();
  }
}

TEST_F(UnderExp, LockedBarsAndSkillModeHaveNoPages) {
  // Kind 2 with ability 5 would offer all three pages, so it is the lock alone that removes them.
  const stItem equip = item(2, 5);
  WndObject* locked = open(&equip, kUnderExpLocked);
  EXPECT_FALSE(uiUnderExpHasPages(locked));
  EXPECT_FALSE(pageKey(locked));
  // The direct call has to respect the lock as well, not just the key.
  uiUnderExpNextPage(locked);
  EXPECT_EQ(uiUnderExpGetPage(locked), 0);
  EXPECT_TRUE(underExpSounds().empty());
  uiUnderExpClose(locked);

  const stSkill skill{};
  // The subject is passed as an untyped pointer; the mode tells the bar that it is a skill and not
  // an item.
  WndObject* skills = open(&skill, 0, kUnderExpSkillMode);
  EXPECT_FALSE(uiUnderExpHasPages(skills));
  EXPECT_FALSE(pageKey(skills));
  EXPECT_EQ(uiUnderExpGetPage(skills), 0);
}

// The page number is what the player chose, and the window shown is what the subject can offer.
// Keeping them apart lets the number stay 2 while the parameter or the text page is on screen.
TEST_F(UnderExp, ASubjectWithoutThePageShowsTheNearestOneAndKeepsTheNumber) {
  const stItem withAbility = item(1, 4), plain = item(1, 0), potion = item(20, 0);
  WndObject* bar = open(&withAbility);
  pageKey(bar);
  pageKey(bar);
  ASSERT_EQ(uiUnderExpGetPage(bar), 2);
  EXPECT_NE(res(bar)->abilityWindow, nullptr);
  EXPECT_EQ(res(bar)->messageWindow, nullptr);

  uiUnderExpSetSubject(bar, "", &plain);
  EXPECT_EQ(uiUnderExpGetPage(bar), 2);
  EXPECT_EQ(res(bar)->abilityWindow, nullptr);
  EXPECT_NE(res(bar)->paramWindow, nullptr) << "equipment without ability: the parameter page";

  uiUnderExpSetSubject(bar, "", &potion);
  EXPECT_NE(res(bar)->messageWindow, nullptr) << "a consumable: the text page";
  EXPECT_EQ(res(bar)->paramWindow, nullptr);

  // Plain equipment has pages 0 and 1 only, so the stored 2 is past its end and one press wraps to
  // 0.
  uiUnderExpSetSubject(bar, "", &plain);
  pageKey(bar);
  EXPECT_EQ(uiUnderExpGetPage(bar), 0) << "from page 2 the key goes back to the text";
  EXPECT_NE(res(bar)->messageWindow, nullptr);
  // The replaced page windows need frames to close; the text page must still be the one in the
  // block afterwards.
  for (int i = 0; i < 3; ++i) frame(bar);
  EXPECT_EQ(std::string(wndGetName(res(bar)->messageWindow)), "UnderExpWindowMessage");
}

TEST_F(UnderExp, TheTextPageShowsTheFreeTextUnlessTheDescriptionIsAsked) {
  const stItem equip = item(1, 0);
  // Created directly, not through open(), because the next checks need a bar that has not yet had
  // a frame.
  WndObject* bar = uiUnderExpCreate("100%% of %s", &equip, 0, 480.0f, 488.0f);
  EXPECT_EQ(uiUnderExpSetSubject(bar, "ignored", nullptr), res(bar)) << "before the first frame: dropped";
  EXPECT_EQ(res(bar)->subject, &equip);
  EXPECT_EQ(uiUnderExpGetMessageWindow(bar), nullptr) << "the page windows come with the first frame";
  frame();
  WndObject* text = uiUnderExpGetMessageWindow(bar);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(composed(text), "100% of %s") << "free text, copied and never formatted";

  // With the description flag the subject's own text replaces it (an unloaded record has none).
  WndObject* described = uiUnderExpCreate("free", &equip, kUnderExpDescription, 480.0f, 300.0f);
  frame();
  EXPECT_EQ(composed(uiUnderExpGetMessageWindow(described)), "");
  // The flag is still set, but with no subject there is no description to take, so the free text
  // returns.
  uiUnderExpSetSubject(described, "free", nullptr);
  EXPECT_EQ(composed(uiUnderExpGetMessageWindow(described)), "free") << "no subject: the free text";
}

TEST_F(UnderExp, TheParameterPageLaysOutFourteenCellsInSevenColumns) {
  stItem equip = item(4, 0);
  // Parameter p holds p * 10 - 30, so each value names its parameter: -30 is 0, 80 is 11, 130 is
  // 16. The negatives are stored as unsigned words and must come back with their sign.
  for (int32_t p = 0; p < 22; ++p) dbPutU32(&equip, 176 + 4 * static_cast<uint32_t>(p), static_cast<uint32_t>(p * 10 - 30));
  WndObject* bar = open(&equip);
  pageKey(bar);
  WndObject* params = res(bar)->paramWindow;
  ASSERT_NE(params, nullptr);
  const std::string m = composed(params);
  // Columns are 90 apart and the two rows start at -3 and 23. Values are padded to five
  // characters, as in "  -30".
  EXPECT_NE(m.find("#FontPos[0,-3]#Icon[60]#FontPos[0,-3]#Icon[71]#FontColor[7]  -30"), std::string::npos) << m;
  EXPECT_NE(m.find("#FontPos[360,23]#Icon[70]#FontPos[360,23]#Icon[81]#FontColor[7]   80"), std::string::npos);
  EXPECT_NE(m.find("#FontPos[540,23]#Icon[86]#FontColor[7]  130"), std::string::npos);
  size_t cells = 0;
  // Searching on from one character past the last match keeps the same tag from being counted
  // twice.
  for (size_t at = m.find("#FontColor[7]"); at != std::string::npos; at = m.find("#FontColor[7]", at + 1)) ++cells;
  EXPECT_EQ(cells, 14u);
  for (int32_t hidden : {1, 9, 12, 17}) {
    // The added "#" demands that the number be followed directly by a tag, so 90 for parameter 12
    // is not confused with a coordinate such as "[90,".
    EXPECT_EQ(m.find(std::to_string(hidden * 10 - 30) + "#"), std::string::npos) << "parameter " << hidden;
  }
  float w = 0, h = 0;
  wndGetFontCell(params, &w, &h);
  EXPECT_FLOAT_EQ(w, 18.5f);
  WndRect a{}, b{};
  wndGetRect(bar, &a);
  wndGetRect(params, &b);
  // The x given at creation is the middle of the bar, so the page must be centred on 480 too.
  EXPECT_FLOAT_EQ((b.x0 + b.x1) / 2.0f, 480.0f);
  EXPECT_FLOAT_EQ((b.y0 + b.y1) / 2.0f, (a.y0 + a.y1) / 2.0f) << "the page sits on the bar";
}

TEST_F(UnderExp, ClosingTakesThePagesAndTheBlockAndNullIsAlwaysAccepted) {
  EXPECT_EQ(uiUnderExpClose(nullptr), nullptr);
  EXPECT_EQ(uiUnderExpSetSubject(nullptr, "", nullptr), nullptr);
  EXPECT_FALSE(uiUnderExpHasPages(nullptr));
  EXPECT_FALSE(uiUnderExpInput(nullptr));
  uiUnderExpNextPage(nullptr);
  EXPECT_EQ(uiUnderExpGetMessageWindow(nullptr), nullptr);

  // Windows are counted against this starting number, so the test does not depend on what the
  // window system itself keeps open.
  const int32_t before = wndCountWindows();
  const stItem equip = item(0, 3);
  WndObject* bar = open(&equip, kUnderExpPriority | kUnderExpFrame8);
  pageKey(bar);
  for (int i = 0; i < 30; ++i) frame();  // the text page closes with its stretch
  EXPECT_EQ(wndCountWindows(), before + 2) << "the bar and the one page shown";
  EXPECT_EQ(wndGetPriority(res(bar)->paramWindow), 8);
  EXPECT_EQ(wndGetFrameType(bar), 8);
  EXPECT_EQ(uiUnderExpClose(bar), nullptr);
  // The data block is gone as soon as the bar is told to close, while the windows take further
  // frames to disappear.
  EXPECT_EQ(uiCommonData(bar), nullptr);
  for (int i = 0; i < 60 && wndCountWindows() > before; ++i) frame();
  EXPECT_EQ(wndCountWindows(), before);
}

TEST_F(UnderExp, APageWindowDestroyedFirstLeavesNoDanglingPointer) {
  const stItem equip = item(0, 0);
  WndObject* bar = open(&equip);
  WndObject* text = res(bar)->messageWindow;
  ASSERT_NE(text, nullptr);
  wndDestroy(text);
  // Checked with no frame in between: the block must forget the page at the moment it is
  // destroyed, not at the next update.
  EXPECT_EQ(res(bar)->messageWindow, nullptr);
  uiUnderExpSetSubject(bar, "again", &equip);
  ASSERT_NE(res(bar)->messageWindow, nullptr) << "the page is made anew";
  EXPECT_EQ(composed(res(bar)->messageWindow), "again");
}

TEST_F(UnderExp, DescriptionsAndTheAbilityPageComeFromTheLoadedTables) {
  std::vector<std::vector<uint8_t>> files;
  DbTableSet set;
  auto draft = [](int32_t table, int32_t id) {
    qvtools::DbRecordDraft r = qvtools::dbDraft(table);
    r.set("id", id);
    return r;
  };
  // Item 7 leads to the ability page through its key 9, which is the id of the ability record
  // loaded below.
  files.push_back(qvtools::writeDbTable(
      kDbItem, {draft(kDbItem, 0), draft(kDbItem, 7).set("slotKind", 2).set("abilityKey", 9).setText(
                                       "description", "Cuts %d times, 100%% sure.")}));
  ASSERT_TRUE(set.addTablePart(kDbItem, 0, files.back().data(), files.back().size()));
  files.push_back(qvtools::writeDbTable(
      kDbAbility, {draft(kDbAbility, 0), draft(kDbAbility, 9).setText("name", "Keen Edge").setText(
                                             "description", "Critical hits hurt more.")}));
  ASSERT_TRUE(set.addTablePart(kDbAbility, 0, files.back().data(), files.back().size()));
  qvtools::GstDocument menu;
  menu.entries = {{"A", 48, "Ability: "}};
  files.push_back(qvtools::writeGst(menu));
  ASSERT_TRUE(set.addStrings(kDbStrMenu, files.back().data(), files.back().size()));
  set.finish();
  dbTablesBind(&set);

  const stItem* sword = dbSearchItem(7);
  ASSERT_NE(sword, nullptr);
  ASSERT_EQ(dbItemGetAbilityKey(sword), 9);
  WndObject* bar = open(sword, kUnderExpDescription);
  EXPECT_EQ(composed(uiUnderExpGetMessageWindow(bar)), "Cuts %d times, 100% sure.");
  // Two presses go from the text over the parameters to the ability page.
  pageKey(bar);
  pageKey(bar);
  ASSERT_NE(res(bar)->abilityWindow, nullptr);
  EXPECT_EQ(composed(res(bar)->abilityWindow),
            "#FontPos[0,-3]Ability: #Icon[82]Keen Edge#FontPos[0,23]Critical hits hurt more.");
  // The set is local and ends with this body, before TearDown runs. The bar refers to a record in
  // it, so windows go first, and then the global binding is cleared.
  wndDestroyAll();
  dbTablesBind(nullptr);
}

}  // namespace
