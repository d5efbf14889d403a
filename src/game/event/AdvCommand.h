#pragma once
// The event script commands (opcodes 3001..3292) on the event script VM. Every handler reads its
// arguments by index and tests each one: an instruction with fewer arguments than its command reads
// does nothing and is done, and every id, slot or kind taken from the script is range-checked before
// it indexes anything. Multi-frame commands keep their step in the thread's command-state word and
// return 2 (again next frame); the part's quit flag ends most of them at once.

#include <cstddef>
#include <cstdint>

struct Stcm2Vm;

// Registers the 55 opcodes in table order (first registration of an opcode wins), then the
// dungeon-scene commands.
void advRegisterCommands(Stcm2Vm* vm);

// The arguments of the running instruction, counted up to 16.
int32_t advArgCount(Stcm2Vm* vm);

// True when the instruction carries every argument the command of `opcode` reads.
bool advCmdHasArgs(Stcm2Vm* vm, uint32_t opcode);

// Handlers the scene parts fill in later go through here; exposed for the command tests.
int advCmdBin(Stcm2Vm* vm);

// The scene pictures: backgrounds, stills, effects, and the wait command's fade colour (sub-code 101,
// red, green and blue in a5..a7, negative keeps) and fade pattern (102: pattern a1, level a5, a6 s).
constexpr int32_t kAdvCmdFadeColour = 101;
constexpr int32_t kAdvCmdFadePattern = 102;
int advCmdBgSet(Stcm2Vm* vm);
int advCmdBgChange(Stcm2Vm* vm);
int advCmdBgShake(Stcm2Vm* vm);
int advCmdStill(Stcm2Vm* vm);
int advCmdStillPeek(Stcm2Vm* vm);
int advCmdStillWait(Stcm2Vm* vm);
int advCmdStillRange(Stcm2Vm* vm);
int advCmdStillMotion(Stcm2Vm* vm);
int advCmdStillShake(Stcm2Vm* vm);
int advCmdEffect(Stcm2Vm* vm);
int advCmdFade(Stcm2Vm* vm);

// The characters: 3100/3110 (sub-codes create, show, flags, move, scale, colour, alpha, step back,
// motion, face, eyes, voice, remove), the peek 3170 and the character shake 3251.
int advCmdChara(Stcm2Vm* vm);
int advCmdIsmTween(Stcm2Vm* vm);
int advCmdIsmMotionLoad(Stcm2Vm* vm);
int advCmdIsmMotionPlay(Stcm2Vm* vm);
int advCmdIsmMotionWait(Stcm2Vm* vm);
int advCmdIsmAttach(Stcm2Vm* vm);
int advCmdCharaPeek(Stcm2Vm* vm);
int advCmdMpFlags(Stcm2Vm* vm);
int advCmdCharaShake(Stcm2Vm* vm);

// A script text argument copied into `out` (empty for an argument that is not script data); it stops
// at the text's terminator or its stored length and never ends inside a multi-byte character.
void advCmdText(Stcm2Vm* vm, int n, char* out, size_t size);

// The windows: message line (3060), name plate (3061), face (3062), choice list (3065, 3066), info
// windows (3068) and the yes/no question (3069).
int advCmdMessage(Stcm2Vm* vm);
int advCmdName(Stcm2Vm* vm);
int advCmdFace(Stcm2Vm* vm);
int advCmdSelect(Stcm2Vm* vm);
int advCmdSelectRun(Stcm2Vm* vm);
int advCmdInfo(Stcm2Vm* vm);
int advCmdAsk(Stcm2Vm* vm);

// Sound and movies: sound-effect banks and cues (3020), music (3021, 3026), event voices (3024) and the
// event movie (3029).
int advCmdSe(Stcm2Vm* vm);
int advCmdBgm(Stcm2Vm* vm);
int advCmdVoice(Stcm2Vm* vm);
int advCmdMovie(Stcm2Vm* vm);
// The voice wait: decide (when allowed) stops the voice and reports it cut short; a slot above 3
// returns at once; otherwise the command waits while the voice (any for a negative slot) plays.
int advVoiceWait(int32_t slot, int32_t decideEnds, int32_t* cutShort);
