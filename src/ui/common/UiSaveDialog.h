#pragma once
// The save and load slot list: a title ("SAVE" or "LOAD"), a list of the 50 slots (FILE 01 to FILE 50
// with the save date, or NONE) and a detail box with the place and summary of the slot under the
// cursor. The save service opens it, steps it once per frame and closes it (saveDialogUiRegister
// hands it over). Saving onto a slot that holds a save asks first with a yes/no dialog. Main thread.

#include <cstddef>
#include <cstdint>

#include "ui/core/WndTypes.h"

constexpr int32_t kSaveDialogRowOpen = -1;       // still open
constexpr int32_t kSaveDialogRowCancelled = -2;  // the player backed out

// Reads all 50 slots and creates the three windows. False when the window system is not running or
// a window cannot be made (nothing is left open then).
bool saveDialogUiOpen(bool isSave);
// The chosen row (1 to 50), kSaveDialogRowCancelled, or kSaveDialogRowOpen. A dialog that is not
// open answers cancelled, so no caller waits on it.
int32_t saveDialogUiStep();
void saveDialogUiClose();
bool saveDialogUiIsOpen();
// True once the window art the dialog wears is registered: opened before it, the windows lay out
// without their frame's margins and show bare until the art comes.
bool saveDialogUiArtReady();
// Appends the markup of list row r (1 to 50) to the text in buf[size]: "FILE nn" with the save date,
// or NONE for a slot that is missing or damaged.
void saveDialogUiComposeRow(char* buf, size_t size, int32_t row);
// The list window's procedure.
int32_t saveDialogListProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);

// The row chosen last in this run (-1 before any choice); the next opening starts there.
int32_t saveDialogUiLastChoice();
void saveDialogUiForgetChoice();
// The windows while the dialog is open (null otherwise), for owners that stack windows over it.
WndObject* saveDialogUiTitleWindow();
WndObject* saveDialogUiDetailWindow();
WndObject* saveDialogUiListWindow();
// The key guide (decide and cancel) while the dialog is open.
WndObject* saveDialogUiKeyGuide();

// The overwrite question: "save over this file?" with yes (1) and no (2), the cursor on yes.
void uiSaveConfirmOpen();
// 0 none open, 1 open, 2 closed by yes (decide sound), 3 closed by no or cancel (cancel sound).
int32_t uiSaveConfirmPoll();
void uiSaveConfirmClose();
bool uiSaveConfirmIsOpen();

// A message that waits for the player, for a save or load that failed: the text over one choice,
// closed by decide or cancel. False (nothing open) when the window system is not running; the text is
// logged either way, so a failure is never silent.
bool uiSaveMessageOpen(const char* text);
// 0 none open, 1 open, 2 closed by the player.
int32_t uiSaveMessagePoll();
void uiSaveMessageClose();
bool uiSaveMessageIsOpen();
WndObject* uiSaveMessageWindow();  // null when none is open
// The message for a failed save or load: code is the save service's result (kSaveErrNoSpace with the
// bytes the save needs, or any other failure code).
void uiSaveFailureText(bool isSave, int32_t code, uint64_t neededBytes, char* out, size_t size);

// Makes this list the save service's slot list.
void saveDialogUiRegister();
