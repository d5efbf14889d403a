/*
 * Describes the script commands as two constant arrays and finds a row by opcode. Array order
 * matters for the event table, because advRegisterCommands registers it from front to back. The
 * argCount of an event row is the limit advCmdHasArgs tests, so changing it changes which
 * instructions run. It counts up to the highest slot listed, including slots marked with a dash:
 * 3170 lists a0 to a5 and has 6, so an instruction with 5 fails the check. The handler field is
 * text and binds nothing by itself.
 */
#include "game/event/AdvCommandTable.h"

namespace {

// 3019 goes before 3018: the chapter save must win should both ever share a slot.
constexpr AdvCommandInfo kAdvCommands[kAdvCommandCount] = {
    {3001, "advCmdSetup", "scene set-up", "a0 i part mode; a1 i replay dungeon id or frame kept closed", 2},
    {3002, "advCmdEnd", "scene end", "", 0},
    {3003, "advCmdPartMode", "switch part mode", "a0 i part mode", 1},
    {3005, "advCmdWait", "waits and small settings",
     "a0 i sub-code (1 wait, 2 busy managers, 3 input lock, 4 decide key, 5 replay, 101 fade colour, 102 fade "
     "pattern, 201 frame); a1 i bits, flag or out; a2 i; a3 out; a4 -; a5-a7 f; a8 -",
     9},
    {3006, "advCmdPrefetch", "dungeon hook and model prefetch", "a0 i sub-code (1 hook, 2 formation, 4 monster); a1 i",
     2},
    {3007, "advCmdInputOff", "input-off byte", "a0 i lock", 1},
    {3010, "advCmdWait", "waits and small settings", "as 3005", 9},
    {3011, "advCmdEnding", "start the ending", "", 0},
    {3012, "advCmdEndingIf", "start the ending if a0 is 1", "a0 i", 1},
    {3015, "advCmdFrame", "open or close the event frame", "a0 i open; a1 i instant", 2},
    {3019, "advCmdChapterSave", "start the chapter save", "", 0},
    {3018, "advCmdLeaveDungeon", "close an open dungeon", "", 0},
    {3020, "advCmdSe", "sound-effect banks and cues",
     "a0 i sub-code (10000 load, 10100 no lasting, 20000 play, 30000 wait, 40000 stop, 50000 unload); a1 i handle; "
     "a2 i bank key; a3 i cue or d bank; a4 i group; a5 i fade; a6 f volume; a7 -",
     8},
    {3021, "advCmdBgm", "music", "a0 i sub-code (1 play, 2 fade out, 3 fade and wait, 101 volume); a1 i id or fade; "
     "a2 -; a3 f volume; a4 -", 5},
    {3026, "advCmdBgm", "music", "as 3021", 5},
    {3024, "advCmdVoice", "event voice",
     "a0 i sub-code (1 play, 2 stop, 3 wait); a1 i voice; a2 i slot; a3 i decide ends; a4 out cut short", 5},
    {3029, "advCmdMovie", "event movie", "a0 i kind; a1 i stop sound first", 2},
    {3050, "advCmdBgSet", "one background's look",
     "a0 i key; a1 i sub-code (301 colour f, 302 colour 0-255, 401 alpha, 501 zoom); a2-a4 i colour; a5 -; a6-a9 f",
     10},
    {3051, "advCmdBgChange", "change background", "a0 i picture (negative: close); a1 f alpha; a2 f seconds", 3},
    {3060, "advCmdMessage", "message line", "a0 -; a1 i text mode; a2 i speaker; a3 d text", 4},
    {3061, "advCmdName", "name plate", "a0 i speaker (negative hide, 0 a1); a1 d name", 2},
    {3062, "advCmdFace", "face of the message window", "a0 i face (0 off)", 1},
    {3065, "advCmdSelect", "choice list",
     "a0 i sub-code (0 clear, 1 choice, 2 prompt, 3 run); a1 i slot, d prompt or out; a2 d text; a3 i value", 4},
    {3066, "advCmdSelectRun", "run the choice list", "a0 out chosen value", 1},
    {3067, "advCmdHelp", "help topic", "a0 i help entry", 1},
    {3068, "advCmdInfo", "info windows",
     "a0 i sub-code (0 close, 10000 text, 10100 get, 20001 close and wait, 30001 move); a1 i id; a2 d text or i; "
     "a3 i; a4-a5 -; a6 f x; a7 f y; a8-a9 -",
     10},
    {3069, "advCmdAsk", "yes/no dialog",
     "a0 i sub-code (0 close, 1 open, 2 choice, 3 wait); a1 d text or out answer; a2 i value; a3-a8 -", 9},
    {3100, "advCmdChara", "event characters", "a0 i id; a1 i sub-code; a2-a5 i; a6-a9 f", 10},
    {3110, "advCmdChara", "event characters", "as 3100", 10},
    {3151, "advCmdIsmTween", "turn a model character", "a0 i id; a1 f degrees; a2 f seconds", 3},
    {3152, "advCmdIsmMotionLoad", "load a model motion", "a0 i id; a1 i motion", 2},
    {3153, "advCmdIsmMotionPlay", "play a model motion", "a0 i id; a1 i motion; a2 f blend; a3 i play mode", 4},
    {3154, "advCmdIsmMotionWait", "wait for a model motion", "a0 i id; a1 i motion; a2 i wait", 3},
    {3155, "advCmdIsmAttach", "attach an accessory model", "a0 i id; a1 i slot 0..4; a2 i model; a3 i; a4 d node", 5},
    {3170, "advCmdCharaPeek", "find a character", "a0 i id; a1-a5 -", 6},
    {3180, "advCmdMpFlags", "portrait flag bits", "a0 i id; a1 i 1; a2 i set or clear; a3 i bits", 4},
    {3200, "advCmdEffect", "event effects", "a0 i id; a1 i sub-code; a2-a5 i; a6-a9 f", 10},
    {3210, "advCmdEffect", "event effects", "as 3200", 10},
    {3220, "advCmdStill", "still pictures", "a0 i id; a1 i sub-code; a2-a4 i; a5 -; a6-a9 f; a10 f seconds", 11},
    {3222, "advCmdStill", "still pictures", "as 3220", 11},
    {3230, "advCmdStillPeek", "find a still", "a0 i id; a1-a4 -", 5},
    {3240, "advCmdStillWait", "wait until a still exists", "a0 i id; a1-a4 -", 5},
    {3241, "advCmdStillRange", "scroll range of an animated still", "a0 i id; a1-a4 f range", 5},
    {3243, "advCmdStillMotion", "motion of an animated still", "a0 i id; a1 i motion", 2},
    {3250, "advCmdBgShake", "shake every background",
     "a0 i axes; a1 f lower; a2 f upper; a3 f period; a4 f seconds; a5 i wait", 6},
    {3251, "advCmdCharaShake", "shake one character or all", "a0 i id; a1 i axes; a2-a5 f; a6 i wait", 7},
    {3252, "advCmdStillShake", "shake still 0", "a0 i axes; a1-a4 f; a5 i repeat; a6 i wait", 7},
    {3260, "advCmdChapterOpen", "open the chapter card", "a0 i chapter", 1},
    {3261, "advCmdChapter", "chapter card until dismissed, or close", "a0 i chapter (negative: close)", 1},
    {3262, "advCmdChapterWait", "wait for the chapter card", "a0 i", 1},
    {3265, "advCmdTelop", "caption", "a0 i sub-code (1 open, 2 voice, 3 clear mask, -1 close); a1 i; a2 i", 3},
    {3266, "advCmdTelopSsa", "caption animation rows",
     "a0 i sub-code 0..6; a1 i row; a2 i bank or animation; a3 i file; a4 i slot; a5 -", 6},
    {3280, "advCmdGameData", "game data inside events", "a0 i group; a1 i sub-code; a2-a5 i", 6},
    {3290, "advCmdBin", "table holder",
     "a0 i sub-code (100 hand over a table, 200 play a line); a1 i kind; a2 d table or i key; a3 i replace; a4 -", 5},
    {3292, "advCmdBin", "table holder", "as 3290", 5},
};

// Rows follow the same counting rule as the event commands, and slots the command writes to count
// as well: 2053 takes the effect in a0 and writes a1 to a3, which makes 4. The array has the fixed
// size kAdvDungeonCommandCount, so a row and that constant must change together. One row too many
// does not compile, but one too few leaves a zeroed row at the end, with opcode 0 and null text
// pointers, which a lookup of opcode 0 would return.
constexpr AdvCommandInfo kAdvDungeonCommands[kAdvDungeonCommandCount] = {
    {2001, "advDngSetup", "bind the scene model", "a0 i model slot", 1},
    {2002, "advDngStart", "start the scene", "a0 i start value", 1},
    {2003, "advDngSwitch", "read the scene switch", "a0 out switch", 1},
    {2004, "advDngSpeed", "game speed", "a0 f speed", 1},
    {2005, "advDngBattleFlag1", "battle flag 0x1", "", 0},
    {2006, "advDngBattleFlag2", "battle flag 0x2", "", 0},
    {2007, "advDngRestore", "restore forms and end the scene", "", 0},
    {2011, "advDngBindChara", "bind a unit to a slot", "a0 i slot; a1 i kind; a2 i; a3 i; a4 i appear; a5 i key", 6},
    {2012, "advDngCharaReady", "slot loaded", "a0 i slot; a1 out", 2},
    {2021, "advDngMotion", "event motion", "a0 i slot; a1 i motion 1..100", 2},
    {2022, "advDngMotionReady", "event motion loaded", "a0 i slot; a1 i motion; a2 out", 3},
    {2031, "advDngNop", "nothing", "", 0},
    {2032, "advDngFace", "face pattern", "a0 i key; a1 i pattern", 2},
    {2033, "advDngFaceLevels", "face channels 3 and 4", "a0 i key; a1 f level; a2 f level", 3},
    {2034, "advDngRequestSwitch", "request a form switch", "a0 i key", 1},
    {2035, "advDngSwitchRequested", "form switch requested", "a0 i key; a1 out", 2},
    {2036, "advDngSwitched", "form switched", "a0 i key; a1 out", 2},
    {2051, "advDngEffectCount", "effect table size", "a0 out", 1},
    {2052, "advDngEffectNumber", "effect number", "a0 i effect; a1 out", 2},
    {2053, "advDngEffectPosition", "effect position", "a0 i effect; a1-a3 out f", 4},
    {2054, "advDngEffectRotation", "effect rotation", "a0 i effect; a1-a3 out f", 4},
    {2055, "advDngEffectScale", "effect scale", "a0 i effect; a1-a3 out f", 4},
    {2056, "advDngEffectDraw", "effect draw values", "a0 i effect; a1-a4 out", 5},
};

}  // namespace

// Hands out the array itself, which lives as long as the program and is not the caller's to free.
// There is no end marker, so loops must stop at kAdvCommandCount. Rows are in registration order,
// not sorted by opcode: 3019 stands before 3018 and 3026 before 3024, so a binary search would
// miss rows.
const AdvCommandInfo* advCommandTable() { return kAdvCommands; }

// The same contract as the event table, but with kAdvDungeonCommandCount as its length. The two
// counts must not be mixed up: 55 would run far past these 23 rows.
const AdvCommandInfo* advDungeonCommandTable() { return kAdvDungeonCommands; }

// Tries the event rows first and then the dungeon-scene rows. The two opcode ranges, 3001 to 3292
// and 2001 to 2056, do not overlap, so the order of the loops does not change the answer. Opcode
// 2004, for example, passes all 55 event rows and matches the fourth dungeon row.
const AdvCommandInfo* advCommandInfo(uint32_t opcode) {
  // The loop variable must stay a reference: its address is returned, and the address of a copy
  // would dangle once the loop ends.
  for (const AdvCommandInfo& row : kAdvCommands)
    if (row.opcode == opcode) return &row;
  // Searching this table too is what sets this lookup apart from the one advCmdHasArgs uses, which
  // knows event opcodes only.
  for (const AdvCommandInfo& row : kAdvDungeonCommands)
    if (row.opcode == opcode) return &row;
  // Gaps in the numbering end here as well: 3004 lies inside the event range but has no row, so
  // the caller gets null and must test for it.
  return nullptr;
}
