#pragma once
// The scene-flow and system commands of an event script: set-up (3001) and end (3002) of the scene,
// the part mode (3003), waits and small scene settings (3005/3010), prefetch (3006), the input-off
// byte (3007), the ending (3011/3012), the event frame (3015), leaving the dungeon (3018), the
// chapter save (3019) and a help topic (3067).
//
// Every wait ends: the set-up and the busy wait take a manager whose load failed as ready, a busy
// wait still held after 30 seconds says once which kinds hold it, and a help topic that cannot open
// ends its command at once.

#include <cstdint>

struct AdvPartWork;
struct Stcm2Vm;

int advCmdSetup(Stcm2Vm* vm);
int advCmdEnd(Stcm2Vm* vm);
int advCmdPartMode(Stcm2Vm* vm);
int advCmdWait(Stcm2Vm* vm);
int advCmdPrefetch(Stcm2Vm* vm);
int advCmdInputOff(Stcm2Vm* vm);
int advCmdEnding(Stcm2Vm* vm);
int advCmdEndingIf(Stcm2Vm* vm);
int advCmdFrame(Stcm2Vm* vm);
int advCmdLeaveDungeon(Stcm2Vm* vm);
int advCmdChapterSave(Stcm2Vm* vm);
int advCmdHelp(Stcm2Vm* vm);

// Busy bits of the busy wait.
constexpr uint32_t kAdvBusyBg = 0x01;
constexpr uint32_t kAdvBusyChara = 0x02;
constexpr uint32_t kAdvBusyEffect = 0x04;
constexpr uint32_t kAdvBusyStill = 0x08;
constexpr uint32_t kAdvBusyResource = 0x10;
constexpr uint32_t kAdvBusyFade = 0x20;
constexpr uint32_t kAdvBusyChapter = 0x40;
constexpr uint32_t kAdvBusyCaption = 0x80;
// The busy bits of the kinds `kinds` selects (negative: all).
uint32_t advSceneBusyBits(int32_t kinds);

// Switches the part mode: play modes cleared and the scene shown; 1 marks a dungeon part; back to 0
// resets the view and, in a replay, fades a black backdrop in over 0.2 s.
void advPartSetMode(AdvPartWork* part, uint32_t mode);
// Opens (or, with open false, fades out) the event frame; instant skips the animation.
void advFrameOpen(bool open, bool instant);
