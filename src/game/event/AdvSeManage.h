#pragma once
// Event sound effects: the manager "AdvSeManage", under it one bank task per loaded bank (its work a
// bank record found by key) and under each bank one cue task per playing cue. Loading banks and
// playing cues come with the sound commands; until then the manager holds no bank.

#include <cstdint>

#include "game/event/AdvManage.h"

struct PruvTask;
struct mmPlayHandle;

// A manager walk stops after this many banks.
constexpr int32_t kAdvSeMaxBanks = 256;

struct AdvSeBank {
  PruvTask* task;
  int32_t slot;  // the bank slot of the sound layer
  int32_t key;
  int32_t kind;
};

struct AdvSeCue {
  mmPlayHandle* handle;
  int32_t slot;
  int32_t cue;  // -1 none
  float volume;
  uint8_t state;
  uint8_t fading;
};

PruvTask* advSeManageCreate(PruvTask* parent);
