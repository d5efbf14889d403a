#pragma once
// Info lines: the AdvInfo record of a small framed text window, the info manager "AdvInfoManage"
// whose children are the numbered info tasks of the info command, and the record the resource root
// keeps for the game-data command. The lines themselves come with the event windows.

#include <cstdint>

struct PruvTask;
struct WndObject;

constexpr int32_t kAdvInfoTextSize = 512;

// Info flags.
constexpr uint32_t kAdvInfoOpened = 0x1;
constexpr uint32_t kAdvInfoSuspended = 0x2;

struct AdvInfo {
  int32_t id;  // -1 none
  WndObject* window;
  char text[kAdvInfoTextSize];
  float x, y;
  uint32_t flags;
};

PruvTask* advInfoManageCreate(PruvTask* parent);
// Id -1, no window, empty text, position (0, 0), flags 0. The window is not touched.
void advInfoRecordReset(AdvInfo* record);
// Destroys the record's window, then resets it.
void advInfoRecordRelease(AdvInfo* record);
