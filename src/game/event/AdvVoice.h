#pragma once
// Line voices and lip records. The message window keeps four line-voice records (a voice slot, the
// speaker's character id and the play handle); these operations stop and pause them together with the
// speaker's mouth. A speaking character keeps an AdvLipRecord: a lip track driven by the voice's lip
// file (portrait faces) or a clip lip player.
//
// Portrait faces are reached through AdvPortraitHooks, which the portrait runtime registers; until it
// does, portrait expressions and clips are left alone.

#include <cstdint>

struct AdvCharaManageWork;
struct FaceAnime;
struct FileLoadRequest;
struct LipSyncData;
struct MpFace;
struct mmPlayHandle;

constexpr int32_t kAdvVoiceSlots = 4;
constexpr int32_t kAdvLipSilent = 1200;  // the lip value of a closed mouth

// The message window's record of one line voice.
// A speaking MA or portrait character owns its player (its mouth releases it when the voice ends),
// so the record only borrows it: it acts on the handle while the speaker still holds that same
// player, never on one the sound layer may have handed to another voice since.
struct AdvTalkVoice {
  int32_t slot;     // voice slot 0..3, -1 none
  int32_t charaId;  // speaker, -1 none
  mmPlayHandle* handle;
  uint8_t speakerOwned;
};

// A loaded lip file: the file request, the data block ("memResource") and the parsed track.
struct AdvLoadSlot {
  FileLoadRequest* request;
  void* data;
  LipSyncData* track;
};

struct AdvLipTrack {
  mmPlayHandle* voice;
  AdvLoadSlot slot;
  int32_t exprShapes13;  // expression of mouth shapes 1 and 3
  int32_t exprShapes24;  // shapes 2 and 4
  int32_t exprShape0;    // shape 0
  int32_t previousValue;
  int32_t value;  // 0..1200
  int32_t lastShape;  // -1 none
  uint32_t counter;
  int32_t further;
};

struct AdvLipClip {
  float values[4];
  int32_t word;
  AdvLoadSlot slot;
  mmPlayHandle* voice;
  uint8_t flag;
};

constexpr int32_t kAdvLipTrackKind = 0;
constexpr int32_t kAdvLipClipKind = 1;

struct AdvLipRecord {
  int32_t kind;
  AdvLipTrack track;
  AdvLipClip clip;
};

// What the lip records ask of the portrait runtime.
struct AdvPortraitHooks {
  int32_t (*setExpression)(MpFace* face, int32_t expression, float weight);  // mpWorkSetExpression
  float (*lipValueToWeight)(int32_t value);
  void (*pauseClip)(MpFace* face);
  void (*resumeClip)(MpFace* face);
  void (*stopClip)(MpFace* face);
};
void advSetPortraitHooks(const AdvPortraitHooks* hooks);  // null: the portrait runtime's own
const AdvPortraitHooks& advPortraitHooks();

// Every record (-1, -1, null).
void advVoiceSlotsReset(AdvTalkVoice* slots);
// Index 0..3: releases the handle, stops the voice slot at once and closes the speaker's mouth (found
// by id under the manager when one is given), then empties the record. Other indices do nothing.
void advVoiceStopSlot(AdvTalkVoice* slots, int32_t index, AdvCharaManageWork* charas);
void advVoiceStopAll(AdvTalkVoice* slots, AdvCharaManageWork* charas);
// Pauses or resumes every record with a handle (and a portrait speaker's lip voice and clip); a record
// playing without a handle is stopped by a pause and left alone by a resume.
void advVoiceSetPaused(AdvTalkVoice* slots, bool pause, AdvCharaManageWork* charas);

// Releases the record's players and load slots; a portrait's expression 0 goes to the closed mouth
// first. The record ends as kind 0 with its expression ids kept. Returns the face.
MpFace* advLipRelease(AdvLipRecord* lip, MpFace* face);
void advLipTrackRelease(AdvLipTrack* track);
void advLipClipRelease(AdvLipClip* clip, MpFace* face);
void advLoadSlotRelease(AdvLoadSlot* slot);
int32_t mpLipSetRest(AdvLipTrack* track, MpFace* face);
