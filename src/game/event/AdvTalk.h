#pragma once
// The message window "AdvTalk": the frame at the bottom of the screen with the line's text window
// typing the line out, the speaker's name plate on the frame's upper edge, the face box at the lower
// left (a face picture or an animated face, crossfading between two slots), the four line-voice records
// and the two post-line waits that decide when a line may advance by itself. The event input finishes,
// dismisses and advances lines; every line goes to the backlog as it is shown.

#include <cstdint>

#include "game/event/AdvSsaBlock.h"
#include "game/event/AdvTween.h"
#include "game/event/AdvVoice.h"
#include "graphics/sprite/SpriteParam.h"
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
  bool wholeLogged;  // the line's last letter is out and the log has said so
};

// One of the face box's two slots: a face picture or an animated face.
struct AdvFaceSlot {
  SpriteDrawParam sprite;
  TextureRecord* texture;
  float r, g, b;
  AdvSsaBlock ssa;
  uint8_t flags;  // kAdvFaceSsaBound
  AdvTween alpha;
};
constexpr uint8_t kAdvFaceSsaBound = 0x1;

constexpr uint8_t kAdvFaceIdle = 0;
constexpr uint8_t kAdvFaceLoading = 1;
constexpr uint8_t kAdvFaceShown = 2;

// The face box's user data: a change loads into the other slot and crossfades.
struct AdvFaceBox {
  AdvFaceSlot slots[2];
  int32_t current;
  uint8_t state;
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
// One message line: name plate, face, text and backlog; done (1) once the player dismissed it. Mode
// above 0 shows the text, below 0 closes the window; name above 0 is a name id, below 0 removes the
// plate; face above 0 shows that face, 0 removes it. The text must stay alive while the line shows.
int32_t advTalkLine(int32_t* step, int32_t mode, int32_t name, int32_t face, const char* text, int32_t anchor);

// Names 1..399 are system strings 7101..7499.
constexpr int32_t kAdvNameIdMax = 399;
constexpr int32_t kAdvNameStringBase = 7100;
constexpr int32_t kAdvNameSize = 128;
// Faces: 1..999 a picture, 1000..1999 an animated face (motion 000, texture id - 1000).
constexpr int32_t kAdvFacePictureMax = 999;
constexpr int32_t kAdvFaceAnimatedMin = 1000;
constexpr int32_t kAdvFaceAnimatedMax = 1999;

// A fresh line: the text window gets the text, the post-line waits restart (their length by the
// auto-wait setting and whether the line is voiced; none for a voiced line in a dungeon part).
void advTalkSetMessage(AdvTalkWork* work, const char* text);
void advTalkSetText(AdvTalkWork* work, const char* text);
// Typed out, no line voice playing and both post-line waits run out.
bool advTalkIsLineDone(AdvTalkWork* work);
// The text window of the shown line, null when none.
WndObject* advTalkTextWindow(AdvTalkWork* work);
void advTalkSetFace(AdvTalkWork* work, int32_t id);
void advTalkFaceOff(AdvTalkWork* work);
void advTalkSetNameText(AdvTalkWork* work, const char* text);
void advTalkSetNameId(AdvTalkWork* work, int32_t id);
void advTalkPlaceAnchor(AdvTalkWork* work, int32_t anchor);
// Name plate: an empty text removes it; at most 123 characters of a name are shown.
void advNamePlateSet(WndObject** slot, const char* text);
void advNamePlateSetId(WndObject** slot, int32_t id);
const char* advNamePlateGetText(const WndObject* plate);
// The face box's state (0 idle, 1 loading, 2 shown) and current slot; -1 without a box.
int32_t advTalkFaceState(const AdvTalkWork* work, int32_t* slot);
// The letter interval of a text-speed setting (3 shows the line at once).
int32_t advTalkLetterInterval(int32_t textSpeed);
// Whether the face box's current slot shows an animated face, and the texture it took.
bool advTalkFaceIsAnimated(const AdvTalkWork* work);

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
