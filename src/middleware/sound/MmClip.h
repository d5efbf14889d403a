#pragma once
// Lip sync: a voice's ".lip" text gives a mouth shape (0 A, 1 I, 2 U, 3 E, 4 O, 5 silence) and a level
// for every 1/60 s. Callers parse a file they loaded with mmClipCreate and ask for the shape at the
// voice's playing time, or let the task "ClipperVoicePlay" load the file, start the voice when it is
// ready and keep the current shape and level up to date each frame.

#include <cstddef>
#include <cstdint>

struct PruvTask;

constexpr int32_t kLipShapeSilence = 5;
constexpr int32_t kLipSilentLevel = 1200;

struct LipSyncFrame {
  int32_t time[3];
  int32_t shape;
  int32_t level;
};

struct LipSyncData {
  char title[150];
  char speaker[150];
  float rate;
  int32_t time[3];
  char note[152];
  int32_t frameCount;
  LipSyncFrame* frames;  // "clip_frame", frameCount records
  uint8_t ready;
};

// Parses a lip-sync text held in memory; null when it cannot (the record is freed).
LipSyncData* mmClipCreate(const char* text, size_t length);
bool mmClipDestroy(LipSyncData* record);
// Shape 0..5 of a frame, or of the frame at a time (the data runs 100 ms ahead of the voice); 5 when the
// record is missing, not ready, has no frames or the frame is not below the count.
int32_t mmClipGetShape(const LipSyncData* record, int32_t frame);
int32_t mmClipGetShapeAtTime(const LipSyncData* record, int64_t milliseconds);
// The level; 1200 in the same cases.
int32_t mmClipGetLevel(const LipSyncData* record, int32_t frame);
int32_t mmClipGetLevelAtTime(const LipSyncData* record, int64_t milliseconds);
// truncate((ms + 100) / 1000 x 60) in single precision.
int32_t mmClipFrameAt(int64_t milliseconds);

// Parses into a record that already exists (the task's own); false when the frames cannot be
// allocated. The ready flag is set either way.
bool mmClipParse(LipSyncData* record, const char* text, size_t length);

PruvTask* mmClipPlayStart(int32_t voiceArchive, const char* voicePath, int32_t lipArchive, const char* lipPath,
                          int32_t voiceSlot, int32_t voiceKind, int32_t word);
int32_t mmClipPlayGetShape(PruvTask* task);
int32_t mmClipPlayGetLevel(PruvTask* task);
bool mmClipPlayIsDone(PruvTask* task);
