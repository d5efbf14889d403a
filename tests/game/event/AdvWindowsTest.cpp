// The event windows and the game-data command inside a running event, on the fakes: message lines,
// the choice list and the yes/no question with the player's keys, info lines and their texts, and the
// game data the scripts change (or, in a replay, leave alone).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../../script/ScriptFixture.h"
#include "../../ui/UiFixture.h"
#include "EventTestKit.h"
#include "FakeDb.h"
#include "FakePad.h"
#include "database/state/DbInventory.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbParty.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbTableDefs.h"
#include "game/core/GameWindowHooks.h"
#include "game/event/AdvCommand.h"
#include "game/event/AdvGameData.h"
#include "game/event/AdvInfoManage.h"
#include "game/event/AdvOverlay.h"
#include "game/event/AdvPart.h"
#include "game/event/AdvResource.h"
#include "game/event/AdvSelect.h"
#include "game/event/AdvSystem.h"
#include "game/event/AdvTalk.h"
#include "game/event/AdvTelop.h"
#include "runtime/pad/Pad.h"
#include "runtime/speed/FrameRateSource.h"
#include "runtime/util/Random.h"
#include "sources/ctrl/PadSample.h"
#include "sources/kernel/Kernel.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"

namespace {

// Runs one scripted event on fakes for the services, the database and the pad, and sends single
// event commands to it from small scripts on a VM of their own. SetUp leaves a started event in
// the running state, so its part work and resource work exist before a test touches them. run()
// steps a test's script until its commands stop yielding, with a whole frame between steps;
// press() then supplies the player's keys, and more() takes the same script further. Tests read
// results from the event's work, the database and the script's exported variables.
class EventWindows : public eventtest::EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    windows_ = std::make_unique<uitest::WindowSystem>(false);
    ASSERT_TRUE(windows_->ok());
    db_ = std::make_unique<qvtest::FakeDb>();
    const char* names[] = {"", "Ayla", "Bren", "Cass", "Dov", "Edda", "Fenn"};
    // Entry 0 is a filler, so a player's id indexes its name directly.
    for (int32_t id = 1; id <= 6; ++id) db_->player(id).setText("name", names[id]);
    db_->item(5).setText("name", "Rope");
    db_->string(kDbStrSystem, kAdvInfoSystemCurrency, "G");
    db_->string(kDbStrSystem, 7101, "Ayla");
    db_->string(kDbStrEvent, kAdvInfoTextMoneyGained, " received");
    db_->string(kDbStrEvent, kAdvInfoTextMoneyLost, " paid");
    db_->string(kDbStrEvent, kAdvInfoTextHead, "[");
    db_->string(kDbStrEvent, kAdvInfoTextHeadEnd, "]");
    db_->string(kDbStrEvent, kAdvInfoTextGained, " obtained");
    db_->string(kDbStrEvent, kAdvInfoTextGained + 1, " lost");
    db_->string(kDbStrEvent, kAdvInfoTextSkill, "%s learned %s");
    db_->string(kDbStrEvent, kAdvInfoTextSkill + 1, "!");
    db_->string(kDbStrEvent, kAdvInfoTextEquip, "%s %s %s");
    // The two bond patterns hold directives other than a plain %s; the pattern test further down
    // expects them back as ordinary text.
    db_->string(kDbStrEvent, kAdvInfoTextBondUp, "%d%n%s");
    db_->string(kDbStrEvent, kAdvInfoTextBondUp + 1, "100% %s");
    ASSERT_TRUE(db_->bind());
    // Ids 1 to 3 go to formation slots 0 to 2 (id - 1); 4 to 6 get -1 and stand outside. The
    // formation tests count on this layout.
    for (int32_t id = 1; id <= 6; ++id) db_->addMember(id, id <= 3 ? id - 1 : -1);
    ASSERT_TRUE(padInit(0, 32));
    wndSetDefaultInput(gameCoreWindowPadCallback);
    // A fixed rate keeps the frame counts repeatable and agrees with the 60.0f that tick() hands
    // to the windows.
    frameRateSetSource([] { return 60.0f; });
    qvtest::FakeEventScript script;
    // Far more frames than a test ticks, so the event does not run out while a test drives its own
    // script.
    script.runFrames = 1000000;
    fake_->addScript(1, script);
    ASSERT_TRUE(advStartEvent(1));
    // Gives the event up to 20 frames to reach the waiting state. The state is then set to running
    // by hand, after the assertion has made sure that it got there.
    for (int i = 0; i < 20 && advGetPartWork()->state != kAdvPartWaiting; ++i) tick();
    part_ = advGetPartWork();
    ASSERT_EQ(part_->state, kAdvPartWaiting);
    part_->state = kAdvPartRunning;
    ASSERT_NE(advGetResourceWork(), nullptr);
  }
  // Shuts the event down first, while the database, the pad and the windows it works with still
  // exist; the window system goes last. The default input and the frame rate source are global, so
  // they are cleared here for the next test.
  void TearDown() override {
    advShutdown();
    wndSetDefaultInput(nullptr);
    db_.reset();
    frameRateSetSource(nullptr);
    EventTest::TearDown();
    padTerm();
    windows_.reset();
  }
  // One frame of the game: the event first, then the windows, so that what a command changed is
  // ticked, updated and drawn in the same frame.
  void tick() {
    frame();
    wndTickAll();
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);
  }
  // Takes two frames, one with the buttons down and one with them up. The pad is sampled before
  // each tick, and the release lets the next press() count as a new press.
  void press(uint32_t buttons) {
    pad_.setButtons(buttons);
    padUpdateAll(60.0f, 0);
    tick();
    pad_.setButtons(0);
    padUpdateAll(60.0f, 0);
    tick();
  }
  // Starts the script; the instruction runs until it stops yielding, a frame between each (at most
  // `limit`). The runs that yielded.
  int run(qvtest::VmRunner& r, int limit = 200) {
    advRegisterCommands(r.vm.get());
    EXPECT_TRUE(r.start());
    return more(r, limit);
  }
  // Counts the steps that yielded. A result equal to `limit` means the script was still waiting; a
  // smaller one means that a step returned something other than 1, so 0 stands for a script that
  // never had to wait. It can be called again on the same runner to go on from where it stopped.
  int more(qvtest::VmRunner& r, int limit) {
    int yields = 0;
    while (yields < limit && r.step() == 1) {
      ++yields;
      tick();
    }
    return yields;
  }
  // Wraps instructions into a full script. `out` is exported so that intAt() can read it
  // afterwards, and `neg` supplies a -1 operand; a test's own variables and texts go in ahead of
  // the code.
  static std::string script(const std::string& data, const std::string& body) {
    return ".export main main\n.export out out\n.data out int = 0\n.data neg int = -1\n" + data + "main:\n" + body +
           "    return\n";
  }
  AdvResourceWork* res() { return advGetResourceWork(); }
  // The character ids in slots 0 to 3, with 0 for an empty slot.
  static std::vector<int32_t> formation() {
    std::vector<int32_t> ids;
    for (int32_t s = 0; s < 4; ++s) ids.push_back(dbGetFormationSlotId(s));
    return ids;
  }

  std::unique_ptr<uitest::WindowSystem> windows_;
  std::unique_ptr<qvtest::FakeDb> db_;
  qvtest::FakePad pad_;
  // Belongs to the event; it is fetched in SetUp and not freed here.
  AdvPartWork* part_ = nullptr;
};

// ---- Game data ----

TEST_F(EventWindows, AReplayChangesNoGameDataWhileTheReadOutsStillAnswer) {
  dbSetEventFlag(12, 1);
  part_->playMode |= kAdvPlayReplay;
  // The first and last instructions would add 500 money and two of item 5, while the middle two
  // only read. The 1 after the 500 asks for an info line, which would make the script wait if the
  // replay did not suppress it.
  qvtest::VmRunner money(script(".export flag flag\n.data flag int = 0\n",
                                "    cmd 3280 200, 101, 500, 1, 0, 0\n"
                                "    cmd 3280 200, 102, out, 0, 0, 0\n"
                                "    cmd 3280 100, 200, 0, 12, flag, 0\n"
                                "    cmd 3280 300, 1, 5, 2, 0, 0\n"));
  EXPECT_EQ(run(money), 0) << "no line in a replay: nothing to wait for";
  EXPECT_EQ(dbGetMoney(), 0);
  EXPECT_EQ(dbGetItemCount(5), 0);
  EXPECT_EQ(money.intAt("out"), 0) << "200/102 answers the money";
  EXPECT_EQ(money.intAt("flag"), 1) << "100/200 answers the event flag";
  EXPECT_TRUE(advInfoIsClosed(&res()->info));

  // With only the replay bit taken away, the same money command takes effect. Its fourth operand
  // is 0 this time, so no line opens and the script again finishes without a yield.
  part_->playMode &= ~kAdvPlayReplay;
  qvtest::VmRunner again(script("", "    cmd 3280 200, 101, 500, 0, 0, 0\n    cmd 3280 200, 102, out, 0, 0, 0\n"));
  EXPECT_EQ(run(again), 0);
  EXPECT_EQ(dbGetMoney(), 500);
  EXPECT_EQ(again.intAt("out"), 500);
}

// The money command is stepped again on each frame that its line stays open, so it must remember
// that the change is done. After 20 yields the money is 100, not 2000.
TEST_F(EventWindows, AMoneyLineHoldsTheScriptUntilDecideClosesIt) {
  qvtest::VmRunner r(script("", "    cmd 3280 200, 101, 100, 1, 0, 0\n"));
  EXPECT_EQ(run(r, 20), 20) << "the line waits for the player";
  EXPECT_EQ(dbGetMoney(), 100) << "the change is applied once, at once";
  EXPECT_STREQ(res()->info.text, "100 G received");
  ASSERT_FALSE(advInfoIsClosed(&res()->info));

  // Hiding takes two steps, the play mode bit and the scene's resources, and both are undone
  // before the second decide.
  part_->playMode |= kAdvPlayHidden;
  advResourceHideScene(res());
  press(padDecideMask);
  EXPECT_FALSE(advInfoIsClosed(&res()->info)) << "decide while the scene is hidden does not close it";
  part_->playMode &= ~kAdvPlayHidden;
  advResourceShowScene(res());

  press(padDecideMask);
  // Closing may take some frames, so the check asks only that the script ends before the limit.
  EXPECT_LT(more(r, 100), 100) << "decide closed it and the command finished";
  EXPECT_EQ(dbGetMoney(), 100);
}

// The formation starts as 1, 2, 3, empty. The operands 4, 0, -1, 5 put 4 in place of 1, leave 2
// alone, take 3 out and fill the last slot with 5, which gives 4, 2, 0, 5.
TEST_F(EventWindows, FormationAndBondSubCodesFollowTheirOperands) {
  // Slots 0..2 hold 1, 2 and 3; 4, 5 and 6 stand outside.
  qvtest::VmRunner r(script(".data slots int = 4, 0, -1, 5\n.data bond int = 500\n",
                            "    cmd 3280 400, 210, slots[0], slots[1], slots[2], slots[3]\n"
                            "    cmd 3280 500, 211, 1, 2, bond, 0\n"
                            "    cmd 3280 500, 211, 1, 3, bond, 0\n"));
  // The script passes 500 for both pairs: 300 lies below it and is raised, 600 lies above it and
  // has to stay.
  dbAddBond(1, 2, 300);
  dbAddBond(1, 3, 600);
  EXPECT_EQ(run(r), 0);
  EXPECT_EQ(formation(), (std::vector<int32_t>{4, 2, 0, 5})) << "0 keeps a slot, a negative value empties it";
  EXPECT_EQ(dbGetLeader(), 4) << "the first one placed leads";
  EXPECT_EQ(dbGetBond(1, 2), 500) << "raised to the value";
  EXPECT_EQ(dbGetBond(1, 3), 600) << "never lowered";
}

// Sub-code 100 stores the formation and 110 brings it back. The two run on different VMs, so the
// snapshot has to outlive the script that took it. The last check covers the leader, since 210 has
// put 6 in the first slot in between.
TEST_F(EventWindows, TheSnapshotSubCodesPutTheFormationBack) {
  const std::vector<int32_t> before = formation();
  qvtest::VmRunner r(script(".data slots int = 6, 5, 4, 0\n",
                            "    cmd 3280 400, 100, 0, 0, 0, 0\n"
                            "    cmd 3280 400, 210, slots[0], slots[1], slots[2], slots[3]\n"));
  EXPECT_EQ(run(r), 0);
  EXPECT_NE(formation(), before);
  qvtest::VmRunner back(script("", "    cmd 3280 400, 110, 0, 0, 0, 0\n"));
  EXPECT_EQ(run(back), 0);
  EXPECT_EQ(formation(), before);
  EXPECT_EQ(dbGetLeader(), 1);
}

// All eight instructions run in one script, and a refused one must neither stop it nor wait. The
// full money at the end shows that the script got past the six refused ones before it. The last
// instruction uses 900, which must also pass without effect.
TEST_F(EventWindows, OperandsOutOfRangeChangeNothing) {
  const std::vector<int32_t> before = formation();
  qvtest::VmRunner r(script(".data big int = 70000\n.data huge int = 0x7fffffff\n",
                            "    cmd 3280 300, 1, big, 1, 0, 0\n"      // no such item id
                            "    cmd 3280 300, 1, 5, neg, 0, 0\n"      // a gain of -1
                            "    cmd 3280 400, 200, 9, 4, 0, 0\n"      // slot 9
                            "    cmd 3280 400, 200, neg, 4, 0, 0\n"    // slot -1
                            "    cmd 3280 100, 100, 1, 41, 0, 0\n"     // flag above 40
                            "    cmd 3280 500, 501, 1, 13, 0, 7\n"     // position code 13
                            "    cmd 3280 200, 101, huge, 0, 0, 0\n"   // saturates
                            "    cmd 3280 900, 1, 0, 0, 0, 0\n"));
  EXPECT_EQ(run(r), 0);
  EXPECT_EQ(dbGetItemCount(5), 0);
  EXPECT_EQ(formation(), before);
  EXPECT_EQ(dbGetSystemFlag(41), 0);
  // Starting from 0, a gain of 0x7fffffff ends at the upper bound instead of going past it.
  EXPECT_EQ(dbGetMoney(), kDbMoneyMax);
}

// Two ranges of codes lead to the same positions. 10 to 13 map in order to 0 to 3, but in the low
// range 1 and 2 are crossed: code 1 gives position 2 and code 2 gives position 1. Codes outside
// both ranges give -1.
TEST_F(EventWindows, ComboCodesMapToSlotsAndGroups) {
  struct Case {
    int32_t code;
    int32_t position;
  };
  for (const Case c : {Case{0, 0}, Case{10, 0}, Case{2, 1}, Case{11, 1}, Case{1, 2}, Case{12, 2}, Case{13, 3},
                       Case{3, -1}, Case{14, -1}, Case{-1, -1}})
    EXPECT_EQ(advGdComboPosition(c.code), c.position) << c.code;
  // In these three cases the bit is 1 shifted left by the group. Code 0 gives group 1 and bit 2,
  // code 4 gives group 5 and bit 32, and code 5 goes round to group 0 and bit 1.
  uint32_t bit = 0;
  int32_t group = 0;
  advGdComboGroup(0, &bit, &group);
  EXPECT_EQ(bit, 2u);
  EXPECT_EQ(group, 1);
  advGdComboGroup(4, &bit, &group);
  EXPECT_EQ(bit, 32u);
  EXPECT_EQ(group, 5);
  advGdComboGroup(5, &bit, &group);
  EXPECT_EQ(bit, 1u);
  EXPECT_EQ(group, 0);
}

// ---- Info texts ----

TEST_F(EventWindows, InfoTextsFollowTheSignAndTolerateMissingIds) {
  char t[kAdvInfoTextSize];
  struct Case {
    int64_t amount;
    int32_t sign;
    const char* text;
  };
  // The tail follows the sign argument, not the amount: 250 is passed as a positive number both
  // times and reads as received or paid. A sign of 0 adds no tail.
  for (const Case c : {Case{250, 1, "250 G received"}, Case{250, -1, "250 G paid"}, Case{0, 0, "0 G"}}) {
    ASSERT_TRUE(advInfoTextMoney(t, sizeof t, c.amount, c.sign));
    EXPECT_STREQ(t, c.text);
  }
  ASSERT_TRUE(advInfoTextItem(t, sizeof t, 5, -1));
  EXPECT_NE(std::string(t).find("Rope] lost"), std::string::npos) << t;
  ASSERT_TRUE(advInfoTextItem(t, sizeof t, 999, 1));
  EXPECT_STREQ(t, " obtained") << "a missing item leaves only the tail";
  // True with an empty text and false are different answers. Character 42 does not exist, yet the
  // kind is known, so the call succeeds with nothing to show; kind 7 is unknown and fails.
  ASSERT_TRUE(advInfoTextJoin(t, sizeof t, 42, kAdvJoined));
  EXPECT_STREQ(t, "") << "a missing character and no tail text";
  EXPECT_FALSE(advInfoTextJoin(t, sizeof t, 1, 7)) << "an unknown kind shows nothing";
  // An equip text for a missing character and a bond change of 0 both fail.
  EXPECT_FALSE(advInfoTextEquip(t, sizeof t, 42, 5));
  EXPECT_FALSE(advInfoTextBond(t, sizeof t, 1, 2, 0));
}

// The patterns come from the string tables, so a directive in them must never reach for an
// argument that was not passed. Names go in for a plain %s as long as there are any left, and what
// is not understood is copied as it stands.
TEST_F(EventWindows, StringFilePatternsTakeNamesOnlyAsPlainTextDirectives) {
  char t[kAdvInfoTextSize];
  ASSERT_TRUE(advInfoTextEquip(t, sizeof t, 1, 5));
  EXPECT_STREQ(t, "Ayla Rope %s") << "a third %s has no value behind it";
  ASSERT_TRUE(advInfoTextBond(t, sizeof t, 1, 2, 5));
  EXPECT_STREQ(t, "%d%nAyla") << "no number and no %n is ever read";
  // The sign of the change picks the pattern: 5 used the first bond text, -5 uses the one after
  // it. Its lone % before a space is copied.
  ASSERT_TRUE(advInfoTextBond(t, sizeof t, 1, 2, -5));
  EXPECT_STREQ(t, "100% Ayla");
  // A null skill name counts as empty, so the pattern gives "Bren learned " and the second skill
  // text adds the exclamation mark.
  ASSERT_TRUE(advInfoTextSkill(t, sizeof t, dbSearchPartyMember(2), nullptr));
  EXPECT_STREQ(t, "Bren learned !");

  struct Case {
    const char* pattern;
    const char* text;
  };
  const char* names[] = {"A", "B"};
  // "%5s|%s" shows that a directive with a width uses up no name: it is copied, and the plain %s
  // behind it still gets A. "%%" becomes a single percent sign.
  for (const Case c : {Case{"%s %s %s", "A B %s"}, Case{"%d", "%d"}, Case{"%n", "%n"}, Case{"%", "%"},
                       Case{"50%% %s", "50% A"}, Case{"%5s|%s", "%5s|A"}, Case{"", ""}}) {
    advInfoFormatNames(t, sizeof t, c.pattern, names, 2);
    EXPECT_STREQ(t, c.text) << c.pattern;
  }
  const std::string longName(600, 'x');
  const char* big[] = {longName.c_str()};
  // Eight bytes hold the three two-byte characters (6), one x of the long name and the terminator.
  char small[8];
  advInfoFormatNames(small, sizeof small, "\xc3\xa9\xc3\xa9\xc3\xa9%s", big, 1);
  EXPECT_STREQ(small, "\xc3\xa9\xc3\xa9\xc3\xa9x") << "bounded";
  // With a size of 6, five bytes are left for text. Two characters take 4 and a third would need
  // 6, so the cut falls after the second and the fifth byte stays unused.
  advInfoFormatNames(small, 6, "\xc3\xa9\xc3\xa9\xc3\xa9", nullptr, 0);
  EXPECT_STREQ(small, "\xc3\xa9\xc3\xa9") << "never half a character";
}

// ---- Choices and questions ----

struct LanguageScope {
  explicit LanguageScope(int32_t language) { kernelSetLanguage(language); }
  ~LanguageScope() { kernelSetLanguage(old); }
  // Member initializers run before the constructor's body, so this holds the language from before
  // the change although it is declared last.
  int32_t old = kernelGetLanguage();
};

// Slot -1 asks for a random empty slot, and the return value is the slot used, or -1 when nothing
// was stored.
TEST_F(EventWindows, ChoiceSlotsAreBoundedAndARandomSlotNeedsAnEmptyOne) {
  AdvSelect* s = &res()->select;
  advSelectClear(s);
  EXPECT_EQ(advSelectSet(s, 5, "five", 1), -1) << "slot 5 is ignored";
  for (int32_t i = 0; i < kAdvSelectChoices; ++i) EXPECT_EQ(s->choices[i].text[0], '\0');
  // A fixed seed makes the picks the same on each run. Sorting them afterwards leaves only the
  // question of whether each slot was taken once.
  randInit(3);
  std::vector<int32_t> taken;
  for (int32_t i = 0; i < kAdvSelectChoices; ++i) taken.push_back(advSelectSet(s, -1, "any", i));
  std::sort(taken.begin(), taken.end());
  EXPECT_EQ(taken, (std::vector<int32_t>{0, 1, 2, 3, 4})) << "each random pick takes an empty slot";
  EXPECT_EQ(advSelectSet(s, -1, "sixth", 9), -1) << "all five full: nothing changes";
  for (const AdvSelectChoice& c : s->choices) EXPECT_STREQ(c.text, "any");

  const std::string longText(400, 'y');
  advSelectSet(s, 0, longText.c_str(), 0);
  EXPECT_EQ(std::string(s->choices[0].text).size(), 255u) << "255 characters and the terminator";
  const std::string longPrompt(3000, 'p');
  advSelectSetPrompt(s, longPrompt.c_str());
  EXPECT_EQ(std::string(s->prompt).size(), static_cast<size_t>(kAdvSelectPromptSize - 1));
}

// Sub-code 0 resets the list, 1 stores a choice with its text and value, and 3 opens the list and
// waits. List entry 1 stands for choice 0, so moving to entry 2 selects "South", and `out`
// receives its value 20 rather than its index.
TEST_F(EventWindows, TheFirstKeyOnlyWakesTheListAndTheAnswerGoesToTheOutArgument) {
  // The row geometry checked below belongs to English, and the scope puts the former language back
  // when the test ends, also after a failed assertion.
  const LanguageScope english(1);
  qvtest::VmRunner r(script(".text a \"North\"\n.text b \"South\"\n",
                            "    cmd 3065 0, 0, 0, 0\n"
                            "    cmd 3065 1, 0, @a, 10\n"
                            "    cmd 3065 1, 1, @b, 20\n"
                            "    cmd 3065 3, out, 0, 0\n"));
  EXPECT_EQ(run(r, 20), 20) << "the list waits";
  ASSERT_TRUE(advSelectIsOpen(&res()->select));
  press(padDecideMask);
  EXPECT_TRUE(advSelectIsOpen(&res()->select)) << "decide before any key does nothing";
  press(kPadDown);
  EXPECT_EQ(res()->select.state, 0) << "awake";
  EXPECT_EQ(wndListGetSelection(res()->select.choiceWindow), 1) << "the waking key moved nothing";
  press(kPadDown);
  EXPECT_EQ(wndListGetSelection(res()->select.choiceWindow), 2);
  // Lets the rows finish sliding before their positions are measured.
  for (int i = 0; i < 30; ++i) tick();
  const AdvSelect& s = res()->select;
  ASSERT_TRUE(s.choices[0].content != nullptr && s.choices[1].content != nullptr) << "each row shows its choice";
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  wndGetPos(s.choices[0].content, &x0, &y0);
  wndGetPos(s.choices[1].content, &x1, &y1);
  EXPECT_NEAR(x1 - x0, 20.0f, 0.5f) << "the highlighted row slid right";
  EXPECT_GT(y1, y0);
  // English rows stand at their lines and are 50 wider than the list.
  EXPECT_NEAR(x0, s.choices[0].line.x, 0.5f);
  float listW = 0.0f, listH = 0.0f, rowW = 0.0f, rowH = 0.0f;
  wndGetSize(s.choiceWindow, &listW, &listH);
  wndGetSize(s.choices[0].content, &rowW, &rowH);
  EXPECT_FLOAT_EQ(rowW, listW + 50.0f);
  press(padDecideMask);
  EXPECT_LT(more(r, 100), 100);
  EXPECT_EQ(r.intAt("out"), 20);
}

// The first key only wakes the question, so the down key does not move to "No". Decide then takes
// the first choice and `out` gets its value 7, not its position.
TEST_F(EventWindows, AYesNoQuestionWritesTheChosenValue) {
  qvtest::VmRunner r(script(".text q \"Rest here?\"\n.text y \"Yes\"\n.text n \"No\"\n",
                            "    cmd 3069 1, @q, 0, 0, 0, 0, 0, 0, 0\n"
                            "    cmd 3069 2, @y, 7, 0, 0, 0, 0, 0, 0\n"
                            "    cmd 3069 2, @n, 3, 0, 0, 0, 0, 0, 0\n"
                            "    cmd 3069 3, out, 0, 0, 0, 0, 0, 0, 0\n"));
  EXPECT_EQ(run(r, 30), 30);
  press(kPadDown);  // wakes the question
  press(padDecideMask);
  EXPECT_LT(more(r, 100), 100);
  EXPECT_EQ(r.intAt("out"), 7) << "the cursor starts on the first choice";
}

// ---- The message command ----

TEST_F(EventWindows, AMessageLineWaitsOutAHiddenSceneThenGoesToTheBacklogUntilDismissed) {
  // The same instruction is stepped through three phases: it waits without a window while the
  // scene is hidden, shows its line once the scene is back, and finishes when the text is gone.
  qvtest::VmRunner r(script(".text line \"The gate is open.\"\n", "    cmd 3060 0, 1, 1, @line\n"));
  part_->playMode |= kAdvPlayHidden;
  EXPECT_EQ(run(r, 10), 10);
  AdvTalkWork* talk = advTalkGetWork();
  EXPECT_EQ(advTalkTextWindow(talk), nullptr) << "nothing shows while the scene is hidden";
  part_->playMode &= ~kAdvPlayHidden;
  EXPECT_EQ(more(r, 10), 10) << "shown; the player has not dismissed it";
  ASSERT_NE(advTalkTextWindow(talk), nullptr);
  const AdvLogEntry& newest = advGetSystemWork()->log.entries[0];
  EXPECT_STREQ(newest.text, "The gate is open.");
  EXPECT_STREQ(newest.name, "  Ayla  ") << "the plate's text is the speaker";
  // Clearing the text takes the place of the player's key, and the next step of the script
  // finishes without another yield.
  advTalkClearText(talk);
  EXPECT_EQ(more(r, 10), 0);

  // A negative second operand closes the message display. That may take a few frames, after which
  // the frame, the name plate and the face box must all be gone.
  qvtest::VmRunner close(script("", "    cmd 3060 0, neg, 0, 0\n"));
  EXPECT_LT(run(close, 10), 10);
  EXPECT_EQ(talk->frame, nullptr);
  EXPECT_EQ(talk->namePlate, nullptr);
  EXPECT_EQ(talk->faceBox, nullptr);
}

// ---- Chapter card and caption ----

AdvChapterWork g_card{};
// The hook lambdas below capture nothing, so the card and the caption live in globals. This flag
// tells whether g_card counts as existing: create sets it, kill clears it, and the chapter hook
// answers null while it is false.
bool g_cardLive = false;
AdvTelopData g_caption{};

TEST_F(EventWindows, ChapterAndCaptionCommandsFinishWithoutTheirOverlayAndGuardTheirOperands) {
  advSetOverlayHooks(nullptr);
  qvtest::VmRunner none(script("", "    cmd 3260 2\n    cmd 3261 2\n    cmd 3262 1\n    cmd 3265 1, 4, 0\n"
                                   "    cmd 3266 0, 0, 1, 0, 0, 0\n"));
  EXPECT_EQ(run(none), 0) << "no card and no caption: every command is done";
  EXPECT_EQ(part_->inputLocks, 0u) << "no overlay took the locks";

  AdvOverlayHooks hooks{};
  hooks.chapterCreate = [](int32_t chapter) {
    g_card = AdvChapterWork{chapter, 0, kAdvChapterIdle};
    g_cardLive = true;
    return true;
  };
  hooks.chapter = []() -> AdvChapterWork* { return g_cardLive ? &g_card : nullptr; };
  hooks.chapterKill = [] { g_cardLive = false; };
  hooks.caption = []() -> AdvTelopData* { return &g_caption; };
  advSetOverlayHooks(&hooks);
  // The caption is a global, so it is reset before its rows are checked.
  g_caption = AdvTelopData{};
  qvtest::VmRunner negative(script("", "    cmd 3260 neg\n"));
  EXPECT_EQ(run(negative, 10), 0) << "a negative chapter finishes at once";
  EXPECT_FALSE(g_cardLive);
  // Rows 10 and -1 and the operand 99 are all out of range. Each instruction must finish at once
  // and leave every row without a player.
  qvtest::VmRunner rows(script(".data row int = 10\n", "    cmd 3266 0, row, 1, 0, 0, 0\n    cmd 3266 0, neg, 1, 0, 0, 0\n"
                                                       "    cmd 3266 2, 0, 0, 0, 99, 0\n"));
  EXPECT_EQ(run(rows), 0);
  for (const AdvTelopRow& r : g_caption.rows) EXPECT_EQ(r.block.player, nullptr) << "rows out of range do nothing";

  // 3261 brings up the card for chapter 3, and 3262 waits until it is dismissed.
  qvtest::VmRunner card(script("", "    cmd 3261 3\n    cmd 3262 0\n"));
  EXPECT_EQ(run(card, 10), 10) << "the card waits for the player";
  EXPECT_EQ(g_card.state, kAdvChapterShown);
  EXPECT_EQ(part_->inputLocks & 0x7u, 0x7u) << "the card holds the backlog, hide and auto keys";
  part_->playMode |= kAdvPlaySkip;
  EXPECT_EQ(more(card, 10), 1) << "skip dismisses it; done on the next frame";
  EXPECT_EQ(g_card.state, kAdvChapterDismissed);
  // A negative chapter takes the card away, and the input locks it held must go with it.
  qvtest::VmRunner close(script("", "    cmd 3261 neg\n"));
  EXPECT_EQ(run(close), 0);
  EXPECT_FALSE(g_cardLive);
  EXPECT_EQ(part_->inputLocks, 0u) << "the locks given back";
  // The checks above are all EXPECTs, so this line is reached even when one fails and the hooks do
  // not stay installed for other tests.
  advSetOverlayHooks(nullptr);
}

}  // namespace
