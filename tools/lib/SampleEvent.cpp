#include "SampleEvent.h"

#include <cstdio>
#include <utility>

#include "Cl3Writer.h"
#include "DbTableWriter.h"
#include "GbnWriter.h"
#include "GstWriter.h"
#include "Ism2Writer.h"
#include "MaWriter.h"
#include "SampleData.h"
#include "SampleDatabase.h"
#include "SampleDungeonEvent.h"
#include "SampleEventArt.h"
#include "SampleMenuArt.h"
#include "SampleModelScript.h"
#include "SampleScene.h"
#include "SampleStory.h"
#include "SsaWriter.h"
#include "Stcm2Assembler.h"
#include "TidWriter.h"
#include "database/tables/DbTableDefs.h"

namespace qvtools {
namespace {

struct SampleEventDef {
  int32_t id;
  int32_t frames;
  const char* what;
};

constexpr SampleEventDef kSampleEvents[] = {
    {1, 10, "the opening event's script (CL3)"},
    {2, 20, "the event that follows the opening (CL3)"},
};

constexpr int32_t kRuleNewGame = 0;
constexpr int32_t kRuleEventEnd = 7;
constexpr int32_t kRuleDungeonLocation = 6;
constexpr int32_t kResultEvent = 5;

DbRecordDraft sampleRule(int32_t trigger, int32_t key, int32_t resultKind, int32_t result) {
  DbRecordDraft r = dbDraft(kDbDecision);
  r.set("trigger", trigger).set("key", key).set("condKind", 0, 0).set("resultKind", resultKind).set("result", result, 0);
  return r;
}

std::string escapedBytes(const std::vector<uint8_t>& bytes) {
  std::string s;
  char buf[8];
  for (uint8_t b : bytes) {
    std::snprintf(buf, sizeof buf, "\\x%02x", b);
    s += buf;
  }
  return s;
}

// The event frame: a dark band with a light rim, stretched over the screen's edges.
std::vector<uint8_t> sampleFrameTexture() {
  TidDocument doc;
  TidWriterImage image;
  image.name = "frame";
  image.width = 64;
  image.height = 32;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      const bool rim = y < 2 || y >= image.height - 2;
      image.data.insert(image.data.end(), {static_cast<uint8_t>(rim ? 200 : 16), static_cast<uint8_t>(rim ? 190 : 16),
                                           static_cast<uint8_t>(rim ? 150 : 24), 0xFF});
    }
  }
  doc.images.push_back(std::move(image));
  return writeTid(doc);
}

}  // namespace

MaWriterDocument sampleEventSpeakerMa() {
  MaWriterDocument speaker;
  speaker.textures.push_back({"speaker0.png", kSpeakerSheet, kSpeakerSheet});
  MaWriterGroup figure;
  // The body shows the sheet's upper left texels at their own size; the mouth takes its texels from
  // beside the figure and lies over the face.
  const float sheet = static_cast<float>(kSpeakerSheet);
  MaWriterLayer body = maGridLayer("body", 2, 4, sheet, sheet);
  for (MaWriterVertex& v : body.vertices) {
    v.x *= 300.0f / sheet;
    v.y *= 500.0f / sheet;
  }
  body.offset = {kSpeakerBodyAt[0], kSpeakerBodyAt[1], 0};
  figure.layers.push_back(body);
  // The mouth: motion 0 shut, 1 half open (I, E), 2 rounded (U, O), 3 wide open (A); each a pose of
  // its vertices (x and y in texture space, squeezed about the mouth's middle). The speaker asks for its
  // mouth motion every frame: a motion asked for again goes on, and a new one takes over at once.
  const float* m = kSpeakerMouthTexels;
  MaWriterLayer mouth = maGridLayer("mouth", 2, 2, sheet, sheet);
  for (MaWriterVertex& v : mouth.vertices) {
    v.x = (m[0] + v.x * (m[2] - m[0])) / sheet;
    v.y = (m[1] + v.y * (m[3] - m[1])) / sheet;
  }
  const float cu = (m[0] + m[2]) / 2 / sheet, cv = (m[1] + m[3]) / 2 / sheet;
  mouth.offset = {kSpeakerBodyAt[0] + kSpeakerMouthOnFace[0] - cu * sheet,
                  kSpeakerBodyAt[1] + kSpeakerMouthOnFace[1] - cv * sheet, 0};
  MaWriterMotionSet set;
  for (uint32_t c = 0; c < 6; ++c) set.channels.push_back({0, c == 0 || c == 2 ? 1.0f : 0.0f});
  const float poses[4][2] = {{0.9f, 0.12f}, {0.95f, 0.5f}, {0.7f, 0.8f}, {1.0f, 1.0f}};  // width, height
  for (const auto& pose : poses) {
    std::vector<float> morph;
    for (const MaWriterVertex& v : mouth.vertices)
      morph.insert(morph.end(), {cu + (v.x - cu) * pose[0], cv + (v.y - cv) * pose[1], 0.0f});
    MaWriterMotion motion;
    motion.tracks = {{{0, {1, 0, 0, 0}, 0, {}, {}}}, {}, {}, {}, {{0, {}, 0, morph, {}}, {60, {}, 0, morph, {}}}, {}};
    motion.loopEnd = 60;
    motion.flags = 0x1;  // no restart
    set.motions.push_back(motion);
  }
  mouth.motions = set;
  figure.layers.push_back(mouth);
  speaker.groups.push_back(figure);
  return speaker;
}

void addSampleEventStrings(int32_t file, GstDocument& doc) {
  if (file == kDbStrSystem) {
    doc.entries.push_back({"IDS_NAME_AYLA", kSampleNameStringBase + kSampleSpeakerName, sampleHeroName(kSampleAylaHero)});
    doc.entries.push_back({"IDS_NAME_BREN", kSampleNameStringBase + kSampleBrenFace, sampleHeroName(kSampleBrenHero)});
    doc.entries.push_back({"IDS_NAME_ALL", kSampleNameStringBase + kSampleChorusName, "Everyone"});
    doc.entries.push_back({"IDS_CURRENCY", 10, "G"});
  } else if (file == kDbStrEvent) {
    doc.entries.push_back({"IDS_EVENT_SKIP", 64, "Skip this event?"});
    doc.entries.push_back({"IDS_EVENT_HELP_CLOSE", 66, "Close the help?"});
    doc.entries.push_back({"IDS_EVENT_REPLAY_QUIT", 67, "Quit the replay?"});
    // The info lines: names and amounts go where the placeholders stand.
    const struct {
      const char* key;
      int32_t id;
      const char* text;
    } lines[] = {{"IDS_EVENT_INFO_HEAD", 73, ""},
                 {"IDS_EVENT_INFO_HEAD_END", 74, " "},
                 {"IDS_EVENT_INFO_JOINED", 75, "joined the party."},
                 {"IDS_EVENT_INFO_GUEST", 76, "joined as a guest."},
                 {"IDS_EVENT_INFO_REJOINED", 77, "joined the party again."},
                 {"IDS_EVENT_INFO_LEFT", 78, "left the party."},
                 {"IDS_EVENT_INFO_GAINED", 79, " obtained."},
                 {"IDS_EVENT_INFO_LOST", 80, " lost."},
                 {"IDS_EVENT_INFO_SKILL", 83, "%s learned %s"},
                 {"IDS_EVENT_INFO_SKILL_END", 84, "."},
                 {"IDS_EVENT_INFO_MONEY_GAINED", 85, " received."},
                 {"IDS_EVENT_INFO_MONEY_LOST", 87, " paid."},
                 {"IDS_EVENT_INFO_EQUIP", 91, "%s equipped %s."},
                 {"IDS_EVENT_INFO_BOND_UP", 92, "%s and %s grew closer."},
                 {"IDS_EVENT_INFO_BOND_DOWN", 93, "%s and %s drifted apart."}};
    for (const auto& l : lines) doc.entries.push_back({l.key, l.id, l.text});
  }
}

// The opening event's prepared lines: {key, speaker, portrait, motion, expression, name, face, voice,
// text}, a little-endian GBN table.
std::vector<uint8_t> sampleLineTable() {
  GbnDocument d;
  for (int16_t i = 0; i < 8; ++i) d.fields.push_back({0, static_cast<int16_t>(i * 4)});
  d.fields.push_back({5, 32});
  // Ayla speaks it: she is the portrait, character 3.
  d.records = {{1, 3, 0, -1, -1, kSampleSpeakerName, kSampleSpeakerFace, 0, "The road north opens at dawn."}};
  return writeGbn(d);
}

// The scene camera that frames the model speaker once the background has gone: a rig whose "EYE" and
// "LOOK" nodes stand a few units in front of the model's middle, and a motion that holds them there.
std::string sampleOpeningCameraData() {
  return sampleCameraRigData("opening_event_camera", "opening_event_camera_hold", kSampleEventCameraEye,
                             kSampleEventCameraLook);
}

std::string sampleOpeningEventScript(int32_t frames) {
  // Floats come from data: 0, 1, 0.5, 8 (shake pixels), 0.05 (swing), 2 (effect lifetime), and the
  // portrait's scale: its 880-high canvas, centred on the screen's middle, ends where her bust does,
  // so it is drawn tall enough (over 720 / 880) that the bust runs off the screen's foot as the MA
  // speaker's figure does, instead of ending in mid-air under the message window.
  return ".export main main\n.data fl float = 0.0, 1.0, 0.5, 8.0, 0.05, 2.0, 0.84\n.data cam int = -1\n.data zero int = 0\n.data busy int = 0\n" +
         sampleOpeningCameraData() + ".text lines \"" +
         escapedBytes(sampleLineTable()) +
         "\"\n.text sebank \"" + escapedBytes(sampleEventSeBank()) +
         "\"\n.data answer int = 0\n.data route int = 0\n.data rested int = 0\n.data neg int = -1\n"
         ".text ask \"Which way do we take?\"\n.text pass \"Over the pass\"\n.text river \"Along the river\"\n"
         ".text overpass \"The pass it is, then.\"\n.text alongriver \"The river it is, then.\"\n"
         ".text rest \"Rest before leaving?\"\n.text yes \"Yes\"\n.text no \"No\"\n"
         ".text together \"Then we set out at first light.\"\n"
         "main:\n"
         "    cmd 3001 0, 0\n"                                     // the scene set up
         "    cmd 3021 1, 1, 0, fl[1], 0\n"                        // music 1
         "    cmd 3020 10000, 0, 1, @sebank, 0, 0, fl[1], 0\n"     // the script's sound bank as bank 1
         "    cmd 3020 20000, 0, 1, 0, 0, 0, fl[1], 0\n"           // and its cue 0
         "    cmd 3005 101, 0, 0, 0, 0, fl[0], fl[0], fl[0], 0\n"  // a black cover, at once
         "    cmd 3005 102, 0, 0, 0, 0, fl[1], fl[0], 0, 0\n"
         "    cmd 3051 1, fl[1], fl[0]\n"                           // background 1 under it
         "    cmd 3005 102, 0, 0, 0, 0, fl[0], fl[1], 0, 0\n"       // fade in over a second
         "    wait " + std::to_string(kSampleOpeningHold) + "\n"
         "    cmd 3051 2, fl[1], fl[1]\n"                           // cross-fade to background 2
         "    cmd 3250 3, fl[3], fl[3], fl[4], fl[2], 0\n"          // with a half-second shake
         "    cmd 3220 1, 0, 1, 1, 0, 0, fl[0], fl[0], fl[0], fl[0], fl[0]\n"  // animated still 1
         "    cmd 3220 1, 1, 0, 0, 0, 0, fl[0], fl[0], fl[0], fl[0], fl[1]\n"  // fades in once loaded
         "    cmd 3200 1, 0, 1, 1, 0, 0, fl[0], fl[0], fl[0], fl[0]\n"         // effect 1 ...
         "    cmd 3200 1, 101, 1, 0, 0, 0, fl[0], fl[0], fl[0], fl[0]\n"       // on the speaker
         "    cmd 3200 1, 201, 0, 0, 0, 0, fl[5], fl[0], fl[0], fl[0]\n"
         "    cmd 3200 1, 1, 0, 0, 0, 0, fl[0], fl[0], fl[0], fl[0]\n"
         "    cmd 3100 1, 0, 1, 1, 0, 0, fl[0], fl[0], fl[0], fl[0]\n"  // MA speaker 1 ...
         "    cmd 3100 1, 1, 2, 2, 0, 0, fl[0], fl[0], fl[0], fl[0]\n"  // slides in from the right
         "    cmd 3100 2, 0, 3, 1, 0, 0, fl[0], fl[0], fl[0], fl[0]\n"  // hero 1's model ...
         "    cmd 3100 2, 1, 0, 0, 0, 0, fl[0], fl[0], fl[0], fl[0]\n"  // stands in the middle
         "    cmd 3100 3, 0, 2, 1, 0, 0, fl[0], fl[0], fl[0], fl[0]\n"  // portrait 1 ...
         "    cmd 3100 3, 120, 0, 0, 0, 0, fl[6], fl[0], fl[0], fl[0]\n"  // down to the screen's foot
         "    cmd 3100 3, 1, 1, 0, 0, 0, fl[0], fl[0], fl[0], fl[0]\n"  // on the left
         "    wait " + std::to_string(kSampleOpeningStillHold) + "\n"
         "    cmd 3220 neg, neg, 0, 0, 0, 0, fl[0], fl[0], fl[0], fl[0], fl[0]\n"  // the still gives way
         "    cmd 3100 3, 301, 1, 1, 0, 0, fl[0], fl[0], fl[0], fl[0]\n"  // the portrait moves, the lines go on
         "    cmd 3290 100, 1, @lines, 0, 0\n    cmd 3290 200, 1, 1, 0, 0\n"  // the line waits for the player
         "    cmd 3062 " + std::to_string(kSampleBrenFace) + "\n"
         "    cmd 3100 1, 600, 2, 0, 0, 0, fl[0], fl[0], fl[0], fl[0]\n"  // Bren speaks voice 2, his mouth with it
         "    cmd 3060 0, 1, 2, @ask\n"                             // Bren asks, with his face
         "    cmd 3065 0, 0, 0, 0\n"
         "    cmd 3065 2, @ask, 0, 0\n"                            // the question stays above the choices
         "    cmd 3065 1, 0, @pass, 1\n"
         "    cmd 3065 1, 1, @river, 2\n"
         "    cmd 3065 3, answer, 0, 0\n"                          // the player's answer
         "    cmd 3062 " + std::to_string(kSampleSpeakerFace) + "\n"  // Ayla answers
         "    if answer, 4, 1, @byriver\n"
         "    set route, 1\n"
         "    cmd 3060 0, 1, 1, @overpass\n"
         "    jump @onward\n"
         "byriver:\n"
         "    set route, 2\n"
         "    cmd 3060 0, 1, 1, @alongriver\n"
         "onward:\n"
         "    cmd 3280 200, 101, 100, 1, 0, 0\n"                   // +100 money, told by an info line
         "    cmd 3069 1, @rest, 0, 0, 0, 0, 0, 0, 0\n"            // a yes/no question
         "    cmd 3069 2, @yes, 1, 0, 0, 0, 0, 0, 0\n"
         "    cmd 3069 2, @no, 0, 0, 0, 0, 0, 0, 0\n"
         "    cmd 3069 3, rested, 0, 0, 0, 0, 0, 0, 0\n"
         "    wait 30\n"
         "    cmd 3051 neg, fl[0], fl[0]\n"  // the background goes: the model shows, framed by the camera
         "    cmd 1803 RIG, 1, 0, 0, cam[0]\n    cmd 1806 cam[0], 0, HOLD, zero\n    cmd 1818 cam[0], 0, fl[1], fl[0]\n"
         "    cmd 1851\n    cmd 1854 1, neg\n"
         "    cmd 3100 1, 600, 2, 0, 0, 0, fl[0], fl[0], fl[0], fl[0]\n"  // the three speak voice 2
         "    cmd 3100 2, 600, 2, 0, 0, 0, fl[0], fl[0], fl[0], fl[0]\n"
         "    cmd 3100 3, 600, 2, 0, 0, 0, fl[0], fl[0], fl[0], fl[0]\n"
         "    cmd 3062 0\n"                                         // all three speak: no one's face
         "    cmd 3060 0, 1, " + std::to_string(kSampleChorusName) + ", @together\n"  // until the player's decide
         "    cmd 3100 neg, neg, 0, 0, 0, 0, fl[0], fl[0], fl[0], fl[0]\n"  // the speakers leave
         "    cmd 1804 cam[0]\n"                                    // the camera with them
         "    cmd 3060 0, neg, 0, 0\n"                              // the message window closes
         "    cmd 3260 1\n    cmd 3261 1\n"
         "    cmd 3005 2, 64, 1, busy, 0, 0, 0, 0, 0\n"               // its title plays to its end
         "    cmd 3262 0\n"                                         // then it waits for decide
         "    cmd 3261 neg\n"
         "    cmd 3265 1, 1, 0\n"                                   // caption 1: rows 1 and 2 of its folder 01
         "    cmd 3265 2, 2, 0\n"                                   // with voice 2
         "    cmd 3266 0, 0, 1, 0, 0, 0\n    cmd 3266 1, 0, 1, 1, 0, 0\n    cmd 3266 2, 0, 1, 1, 0, 0\n"
         "    cmd 3266 0, 1, 1, 0, 0, 0\n    cmd 3266 1, 1, 1, 2, 0, 0\n    cmd 3266 2, 1, 1, 2, 0, 0\n"
         "    cmd 3005 2, 128, 1, busy, 0, 0, 0, 0, 0\n"              // until both rows have loaded
         "    cmd 3266 3, 0, 0, 0, 0, 0\n    cmd 3266 3, 1, 0, 0, 0, 0\n"
         "    wait 90\n"
         "    cmd 3265 neg, 0, 0\n"
         "    cmd 3029 2, 0\n"                                      // the event movie
         "    wait " + std::to_string(frames) + "\n"
         "    cmd 3002\n"
         "    return\n";
}

std::string sampleEventScript(int32_t frames) {
  return ".export main main\nmain:\n    wait " + std::to_string(frames) + "\n    return\n";
}

// The event after the opening also sets up the camp: heroes 2 to 4 join and take formation slots
// 1 to 3, items 1 (three), 2 (two) and the sword 106 and money are handed out (the items open plans 1 to 3), and the
// camp menu's items, party, equipment and plan commands are unlocked (system flags 0, 7, 8 and 13, which
// command 1513 numbers from 1), with the library's missions, character, dungeon and monster information
// and play data (flags 17, 21, 19, 20 and 14); missions 1 to 3 open. Help entries 1 to 3 are unlocked through the game-data command, with system flag
// 22, which shows the camp menu's help command. Then the camp menu opens over the event (the in-event
// menu), and once the player leaves it the first chapter ends.
std::string sampleCampEventScript(int32_t frames) {
  std::string s = ".export main main\nmain:\n";
  for (int32_t hero = 2; hero <= 4; ++hero)
    s += "    cmd 1522 " + std::to_string(hero) + "\n    cmd 1527 " + std::to_string(hero) + ", " + std::to_string(hero - 1) + "\n";
  s += "    cmd 1536 1, 3\n    cmd 1536 2, 2\n    cmd 1536 106, 1\n    cmd 1532 500\n";
  for (int32_t flag : {0, 7, 8, 13, 17, 21, 19, 20, 14}) s += "    cmd 1513 " + std::to_string(flag + 1) + ", 1\n";
  for (int32_t mission = 1; mission <= 3; ++mission) s += "    cmd 1537 " + std::to_string(mission) + "\n";
  for (int32_t key = 1; key <= 3; ++key) s += "    cmd 3280 100, 300, " + std::to_string(key) + ", 1, 0, 0\n";
  s += "    cmd 3280 100, 100, 1, 22, 0, 0\n";
  s += "    cmd 1710\n    cmd 1711\n";  // the in-event camp menu, waited for until it closes
  return s + "    wait " + std::to_string(frames) + "\n" + sampleChapterEndSource();
}

std::vector<uint8_t> sampleEventContainer(const std::string& source) {
  std::vector<uint8_t> script;
  std::string error;
  if (!stcm2Assemble(source, script, error)) return {};
  Cl3Document c;
  c.members.push_back({"main.stcm2", 0, script, {}, {}});
  return writeCl3(c);
}

void addEventSample(SampleArchive& archive) {
  for (const SampleEventDef& e : kSampleEvents) {
    char path[64];
    std::snprintf(path, sizeof path, "EVENT/SCRIPT/%04d/main.CL3", e.id);
    const std::string source = e.id == 1 ? sampleOpeningEventScript(e.frames) : sampleCampEventScript(e.frames);
    archive.add(path, sampleEventContainer(source), e.what);
  }
  archive.add("EVENT/SCRIPT/0003/main.CL3", sampleDungeonEventContainer(),
              "the cave's location event: a dungeon scene walking the leader (CL3)");
  addStorySample(archive);
  archive.add("EVENT/frame.tid", sampleFrameTexture(), "event frame (TID)");
  char face[64];
  std::snprintf(face, sizeof face, "EVENT/CHARA/FACE/%03d.tid", kSampleSpeakerFace);
  archive.add(face, sampleEventFacePicture(1), "the opening speaker's face: Ayla (TID)");
  std::snprintf(face, sizeof face, "EVENT/CHARA/FACE/%03d.tid", kSampleBrenFace);
  archive.add(face, sampleEventFacePicture(2), "Bren's face (TID)");
  archive.add("EVENT/CURSOR/event_cursor.ssa", sampleEventCursorSsa(), "event message cursor (ssa)");
  archive.add("EVENT/CURSOR/tex00.tid", sampleEventCursorSheet("event_cursor"), "event message cursor sheet (TID)");
  archive.add("EVENT/BG/0001.tid", sampleEventBackground(1), "event background 1: the village at dawn (TID)");
  archive.add("EVENT/BG/0002.tid", sampleEventBackground(2), "event background 2: the north road (TID)");
  const MaWriterDocument still = sampleEventStillMa();
  archive.add("EVENT/MA/0001/main.MA", writeMa(still), "event animated still 1 (MA)");
  for (uint32_t i = 0; i < still.textures.size(); ++i) {
    std::string file = still.textures[i].name;
    file = file.substr(0, file.rfind('.')) + ".tid";
    archive.add("EVENT/MA/0001/" + file, sampleEventStillTexture(i, file), "event animated still 1 part texture (TID)");
  }
  const MaWriterDocument speaker = sampleEventSpeakerMa();
  archive.add("EVENT/CHARA/MA/001/01/main.MA", writeMa(speaker), "event MA character 1 (MA)");
  for (const MaWriterTexture& t : speaker.textures) {
    const std::string file = t.name.substr(0, t.name.rfind('.')) + ".tid";
    archive.add("EVENT/CHARA/MA/001/01/" + file, sampleSpeakerSheet(file), "event MA character 1 part texture (TID)");
  }
  archive.add("EVENT/EFFECT/001.CL3", sampleEffectContainer(), "event effect 1: a CWD scene and its model (CL3)");
  const char* const icons[3] = {"event_stop", "event_skip", "event_auto"};
  for (uint32_t mode = 0; mode < 3; ++mode)
    archive.add(std::string("EVENT/ICON/") + icons[mode] + ".ssa", sampleEventIconSsa(mode), "event mode icon (ssa)");
  archive.add("EVENT/ICON/tex00.tid", sampleEventIconSheet("event_icon"), "event mode icon sheet (TID)");
}

void addSampleEventRules(std::vector<DbRecordDraft>& decisions) {
  decisions.push_back(sampleRule(kRuleNewGame, 0, kResultEvent, 1));
  decisions.push_back(sampleRule(kRuleEventEnd, 1, kResultEvent, 2));
  // Location 1 of the cave holds event 3 until it has played (event flag 3 still 0).
  DbRecordDraft location = sampleRule(kRuleDungeonLocation, 1, kResultEvent, kSampleDungeonEventId);
  location.set("key2", 1).set("condKind", 4, 0).set("condA", kSampleDungeonEventId, 0);
  decisions.push_back(location);
  addSampleStoryRules(decisions);
}

}  // namespace qvtools
