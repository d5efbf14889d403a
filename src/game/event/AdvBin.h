#pragma once
// The table holder "AdvBin": the task that keeps an event's table of prepared lines while the event
// runs. The part creates it under its own task when the event's script loads; it is settled (state
// 0 or 3) a frame after that. The table and its line procedures come with the event commands.

#include <cstdint>

struct PruvTask;

// States.
constexpr uint8_t kAdvBinFresh = 0;
constexpr uint8_t kAdvBinCreated = 1;
constexpr uint8_t kAdvBinSettling = 2;
constexpr uint8_t kAdvBinReady = 3;
constexpr uint8_t kAdvBinFinished = 4;

struct AdvBinWork {
  PruvTask* task;
  int32_t eventId;
  uint8_t state;
};

// The task (under `parent`, or the work root for null), holding the event id; null when it could
// not be made.
PruvTask* advBinCreate(PruvTask* parent, int32_t eventId);
AdvBinWork* advBinGetWork(PruvTask* task);
// 0 while it runs, 1 when it has finished.
int32_t advBinUpdate(AdvBinWork* work);
