#pragma once
// Recorded face motion: the motion file (magic "BMAM", either byte order, versions 0..5), the MpMotion
// record it loads into, and playback on a face, which runs the face's own controllers and lays the
// motion over their output, cross-fading from the motion playing to the one started next.
//
// Loading checks the header's counts against each other and against the bytes the image holds before
// anything is allocated: a refused file is error 2 with the reason in mpGetErrorReason. Loading and
// the queries of a motion (MpMotionFile.cpp) need neither the controllers nor the host layer, so
// command-line tools can use them alone.

#include <cstddef>
#include <cstdint>

#include "portrait/face/MpFace.h"

// The magic as a 32-bit word in the file's byte order ("BMAM" little-endian).
constexpr uint32_t kMpMotionMagic = 0x4d414d42;
constexpr int32_t kMpMotionVersionMax = 5;
constexpr int32_t kMpMotionValues = 162;
constexpr int32_t kMpMotionPartMax = 131;  // part weights 13..143 of a frame
constexpr int32_t kMpMotionFrameBytes = 648;

// Values of a frame.
constexpr int32_t kMpMvHead = 0;         // 0..2 degrees
constexpr int32_t kMpMvBody = 3;         // 3..5
constexpr int32_t kMpMvPupilR = 6;       // 6, 7
constexpr int32_t kMpMvPupilL = 8;       // 8, 9
constexpr int32_t kMpMvClosure = 10;     // 10 right, 11 left
constexpr int32_t kMpMvPart = 13;        // 13..143
constexpr int32_t kMpMvPose = 144;       // 144..147
constexpr int32_t kMpMvVariant = 148;    // 148..157 (integers, kept in `variant`)
constexpr int32_t kMpMvEyeMix = 158;
constexpr int32_t kMpMvClosureMix = 159;
constexpr int32_t kMpMvPoseMix = 160;
constexpr int32_t kMpMvExprMix = 161;

struct MpMotionFrame {
  float value[kMpMotionValues];  // 12 and 148..157 unused here
  int32_t variant[kMpPartKinds];
  float* expr;  // exprTracks weights
};

struct MpMotion {
  float rate;  // frames per second
  int32_t frameNum;
  int32_t exprTracks;
  int32_t partTracks;
  int32_t loop;
  int32_t loopReleased;
  int32_t loopStart;
  int32_t loopEnd;
  int32_t loopCount;
  uint32_t startTime;
  MpSettings settings;
  MpMotionFrame* frame;
  int32_t memSize;
  float extra[4];
  // Kept from the file for inspection (`qvtool portrait motion`).
  int32_t version;
  int32_t trackNum;
  int32_t hasSettings;
  uint8_t bigEndian;
};

// Motion states of mpGetMotionState.
constexpr int32_t kMpMotionNone = -1;
constexpr int32_t kMpMotionBeforeLoop = 0;
constexpr int32_t kMpMotionLooping = 1;
constexpr int32_t kMpMotionPlaying = 2;
constexpr int32_t kMpMotionFinished = 3;

// A motion from a file image of `size` bytes; null with error 2 (bad data) or 3 (memory).
MpMotion* mpLoadMotion(const void* image, size_t size);
// 1, or 0 for null.
int32_t mpFreeMotion(MpMotion* motion);
// Type 0 frameNum, 1 loopStart, 2 the end of the loop section as the wrapper waits for it; other types
// error 1 and -1.
int32_t mpGetMotionInfo(const MpMotion* motion, int32_t type);
// The frame value a track of the motion fills (0..161; 12 for an expression track), -1 beyond; for an
// expression track `expr` gets its number.
int32_t mpMotionTrackValue(const MpMotion* motion, int32_t track, int32_t* expr);

// -1 for a null face, 0 when the motion already plays on the face, else 1. A null motion fades the
// current one out.
int32_t mpStartMotion(MpFace* face, MpMotion* motion, uint32_t startTime, int32_t fadeDuration, int32_t loop);
// kMpMotion* of the motion fading in, else of the one playing, at the player's last update.
int32_t mpGetMotionState(const MpFace* face);
// -1 when t is before the fade start, 0 when no motion is left (nothing changes when none was
// playing), 1 otherwise.
int32_t mpUpdateFaceMotion(MpFace* face, uint32_t t, float* pose1, float* pose2, float* pose3, float* extra0,
                           float* extra1);
void mpReleaseMotionLoop(MpFace* face);
// Frees the player's work arrays (the motions stay their owners').
void mpReleaseMotionPlayer(MpFace* face);
