#pragma once
// The multimedia core's block, shared by the core, the players and the 3D code.

#include "middleware/sound/MmCore.h"

struct MmCoreBlock {
  CLibKelt* interfaceHeap = nullptr;
  CLibKelt* resourceHeap = nullptr;
  MmBgmPlayer bgm[kMmBgmPlayers];
  MmVoicePlayer voice[kMmVoicePlayers];
  MmSePlayer se[kMmSePlayers];
  MmMoviePlayer movie[kMmMoviePlayers];
  mmBankSlot banks[kMmBankSlots];
  mm3dListener listener;
  uint32_t pauseFlags = 0;
  float duckFactor = 1.0f;
  float duckLevel = 0.5f;
  int32_t outputMode = 1;
  float bgmVolume = 1.0f;
  float voiceVolume = 1.0f;
  float seVolume = 1.0f;
  float movieVolume = 1.0f;
  float fadeTime = 0.8f;
  int32_t queueAllowed = 1;
  bool startedLayer = false;  // the core started the file layer and ends it
  void* systemWork = nullptr;
  void* dbasWork = nullptr;
  void* playerWork[kMmBgmPlayers + kMmVoicePlayers + kMmSePlayers] = {};
  void* movieSystemWork = nullptr;
  void* movieWork[kMmMoviePlayers] = {};
  void* voicePoolMemory = nullptr;
  void* voicePoolStream = nullptr;
  int32_t dbasId = 0;
  void* acfData = nullptr;
  uint32_t acfSize = 0;
  void* acfWork = nullptr;
  MmCoreConfig config;
};

// Null before mmCoreInit and after mmCoreTerm.
MmCoreBlock* mmCore();

// Named blocks of the core's heaps (fixed, zero-filled, from the high end).
void* mmAllocInterface(size_t bytes, const char* name);
void* mmAllocResource(size_t bytes, const char* name);
void mmFree(void* block);

// Releases and destroys the sound players.
void mmPlayersTerm();

// The movie side's part of stopping everything (nothing while no movie layer is registered).
bool mmMovieLayerIdle();
void mmMovieStopAll();
void mmMovieUpdateStep(float fps);
bool mmMovieLayerStart();
void mmMovieLayerStop();
