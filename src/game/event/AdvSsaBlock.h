#pragma once
// The SSA block: one sprite-animation player with its bank requests and textures, as an SSA effect,
// a caption row, the mode icon and the message window's animated face each keep one. The block owns
// the player (constructed in an "AdvSsa" block), the bank request table ("ADV_SSA_BANK", one file
// request per bank) and the texture table ("ADV_SSA_TEXTURE", one texture-pool record per entry);
// every bank and texture index used on it is checked against its counts.
//
// AdvSsaWork is the record that drives one block in a scene (SSA effects and the mode icon).

#include <cstdint>

#include "game/event/AdvTween.h"

class SsaPlayer;
struct FileLoadRequest;
struct PruvTask;
struct TextureRecord;

// Counts above these are refused: no block of the game holds more.
constexpr int32_t kAdvSsaMaxBanks = 64;
constexpr int32_t kAdvSsaMaxTextures = 64;

struct AdvSsaBlock {
  PruvTask* drawTask;
  PruvTask* task2;
  SsaPlayer* player;
  FileLoadRequest** banks;  // a pending bank load per bank, null once it has arrived
  int32_t bankCount;
  TextureRecord** textures;
  int32_t textureCount;
  // What the draw hands the player.
  float x, y, z;
  float rotX, rotY, rotZ;
  float scaleX, scaleY;
  float alpha;
};

// SSA work states.
constexpr int8_t kAdvSsaIdle = 0;
constexpr int8_t kAdvSsaCreated = 1;
constexpr int8_t kAdvSsaEnding = 2;
constexpr int8_t kAdvSsaLoading = 3;
constexpr int8_t kAdvSsaRunning = 4;
constexpr int8_t kAdvSsaEnded = 5;

// SSA work flags.
constexpr uint8_t kAdvSsaShown = 0x1;
constexpr uint8_t kAdvSsaPaused = 0x2;

struct AdvSsaWork {
  int32_t id;
  int32_t number;
  AdvSsaBlock block;
  int32_t charaId;
  float spareA[3];
  float spareB[3];
  float offsetX, offsetY, offsetZ;
  float unreadA[3];
  float x, y, z;
  float unreadB[3];
  float alpha;
  AdvTween end;
  uint8_t flags;
  int8_t state;
};

// Allocates the tables and the player and sets the player up with the two counts. False (the block
// stays empty) for counts outside 1..64 banks and 0..64 textures or when memory runs out.
bool advSsaBlockSetup(AdvSsaBlock* block, int32_t bankCount, int32_t textureCount);
// Sets up a block without a player, then clears the player's loop, rotation and scale; true when a
// player exists.
bool advSsaBlockEnsure(AdvSsaBlock* block, int32_t bankCount, int32_t textureCount);
// Hands every drawable texture of the table to the player's texture entry of the same index.
void advSsaBlockBindTextures(AdvSsaBlock* block, SsaPlayer* player);
// Kills both tasks, cancels the bank requests, releases the player and the textures, frees the tables
// and zeroes the block.
void advSsaBlockRelease(AdvSsaBlock* block);
// The block's bank request slot i or texture slot i; null outside the tables.
FileLoadRequest** advSsaBlockBankSlot(AdvSsaBlock* block, int32_t i);
TextureRecord** advSsaBlockTextureSlot(AdvSsaBlock* block, int32_t i);
// A player whose frame ratio is below 1 is still running; no player counts as finished.
bool advSsaIsFinished(const SsaPlayer* player);

// ---- The SSA work (SSA effects and the mode icon) ----
// Id -1, number 0, draw values, tables, offsets and position cleared, end tween 0, flags and state 0.
void advSsaWorkReset(AdvSsaWork* work);
// A reset plus the block's own: no tasks, player or tables, scale and alpha 1.
void advSsaWorkInit(AdvSsaWork* work);
// One state step; 1 once the work has ended.
int32_t advSsaWorkUpdate(AdvSsaWork* work);
// The work's draw task on the screen layer ("AdvSsa-Draw" at -20, or the given name and priority).
bool advSsaAttachDraw(AdvSsaWork* work);
bool advSsaAttachDrawNamed(const char* name, int32_t priority, AdvSsaWork* work);
void advSsaWorkDraw(AdvSsaWork* work);
// True while a texture of the block is still loading or a bank request is pending. Textures that
// failed and banks whose load ended count as settled.
bool advSsaBlockIsLoading(const AdvSsaBlock* block);
// Queues an ssa file into bank `bank` of the player; the request goes to `slot`, which the completion
// clears whether the bank was filled or not. False when the file is missing or empty, memory is short
// or the request fails.
bool advSsaLoadBank(FileLoadRequest** slot, int32_t archive, const char* path, int32_t priority, int32_t bank,
                    SsaPlayer* player);
int32_t advSsaLoadBankDone(void* data, FileLoadRequest* request);
