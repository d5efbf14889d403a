#pragma once
// The message window "AdvTalk": the frame at the bottom of the screen with the line's text window, the
// speaker's name plate, the face box, the four line-voice records and the two post-line waits. The
// line, name and face commands and the window procedures come with the event windows; here are the
// task, its records and the operations the event input uses on a shown line.

#include <cstdint>

#include "game/event/AdvTween.h"
#include "game/event/AdvVoice.h"
#include "ui/core/WndTypes.h"

struct AdvSelect;
struct AdvTelopData;
struct PruvTask;

struct AdvTalkWork {
  WndObject* frame;
  WndObject* namePlate;
  WndObject* faceBox;
  int32_t faceId;
  float faceX, faceY;
  AdvTalkVoice voices[kAdvVoiceSlots];
  AdvTween waitA;
  AdvTween waitB;
};

struct AdvTalkAnchor {
  int32_t kind;
  float x, y;
  uint32_t modeBits;
};

// The frame window's user data.
struct AdvTalkFrameData {
  WndObject* textWindow;
  WndTextLine line;  // user word 1 once a line was given
  float anchorX, anchorY;
  float publishedAlpha;
  float alphaScale;
  AdvTween width;
  AdvTween alpha;
  AdvTalkAnchor anchor;
};

// The task (under `parent`, or the work root for null); the existing one when it lives already.
PruvTask* advTalkCreate(PruvTask* parent);
AdvTalkWork* advTalkGetWork();
void advTalkInit(AdvTalkWork* work);
// Kills the task the slot holds and clears the slot.
void advTalkKill(PruvTask** slot);
void advTalkDestroyWindows(AdvTalkWork* work);
// The face box's alpha and the frame's alpha scale.
void advTalkSetAlpha(float alpha);
// One message line: name plate, face, text and backlog; done (1) once the player dismissed it.
int32_t advTalkLine(int32_t* step, int32_t mode, int32_t name, int32_t face, const char* text, int32_t charaId);

// Acknowledges the current line: the frame's text line is unlinked and emptied and the text window
// destroyed.
void advTalkClearText(AdvTalkWork* work);
void advTalkClearTextWnd(AdvTalkFrameData* frame);
// Shows the whole line at once.
void advTalkFinishText(AdvTalkWork* work);
// Steps both post-line waits once, unless letters are pending or a line voice plays.
void advTalkStepWaits(AdvTalkWork* work);
// The caption fades to black over half a second and its voice fades out.
void advTelopSetFast(AdvTelopData* caption);
// Destroys the choice block's three windows.
void advCloseChoiceWindows(AdvSelect* select);
// The first record whose slot is free; null when all four are taken.
AdvTalkVoice* advTalkVoiceTake(AdvTalkWork* work);
