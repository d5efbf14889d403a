#pragma once
// RD_PartShift, the dungeon's mode switch: the field hands control to the full map, an encounter
// battle, a save, the camp menu, a location or entry event, an exit, the quick help or an error
// window and takes it back. Every mode freezes the field the same way (sub-tasks suspended, camera
// saved, windows closed), runs, waits for its end and restores the field in reverse order. While a
// switch runs the task reports itself busy and requests are refused.

#include <cstdint>

#include "game/dungeon/DungeonMain.h"

PruvTask* rdPartShiftCreate(PruvTask** slot, RdPartShiftWork* work);
int rdPartShiftTask(PruvTaskManager* manager, int type, PruvTask* task);
// Null while a switch runs or no dungeon is open; otherwise the work, its task enabled and state 1.
RdPartShiftWork* rdPartShiftBegin();

RdPartShiftRequest* rdPartShiftRequestFullMap();
// Also refused while the encounter-off effect runs.
RdPartShiftRequest* rdPartShiftRequestEncounter();
RdPartShiftRequest* rdPartShiftRequestSave();
RdPartShiftRequest* rdPartShiftRequestMenu();
RdPartShiftRequest* rdPartShiftRequestFlagEvent();
RdPartShiftRequest* rdPartShiftRequestWarp();
bool rdPartShiftRequestEvent();
bool rdPartShiftRequestQuickHelp();
// Opens the quick help unasked, once a visit, while an entry of its category is still unread, so a
// new kind of place explains itself; true when it opened.
bool rdPartShiftOfferQuickHelp();
void rdPartShiftRequestError();

bool rdPartShiftIsBusy();
bool rdPartShiftIsWaiting();
uint32_t rdPartShiftGetMode();
RdPartShiftWork* rdPartShiftGetWork();
bool rdPartShiftFinish();
void rdPartShiftCancel();
void rdPartShiftSuspendAll();
void rdPartShiftResumeAll();
void rdPartShiftGlobalInit();
// Whether every non-empty child entry but the switch is disabled with its callback.
bool rdPartShiftOthersSuspended();
