#pragma once
// GST string tables: records {key text, id, text} behind a 64-byte block at the start of the image,
// looked up by id through an open-addressed index. Groups chain several tables; the table inserted
// first answers for an id that several hold. Opening never changes the image, so an image may be
// opened any number of times, and every handle gets its own index.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "middleware/gbn/Gbn.h"

constexpr int kGstOk = 0;
constexpr int kGstNotGst = -1;
constexpr int kGstNoImage = -3;  // no image, no handle memory, or a damaged image
constexpr int kGstNoSlot = -4;

struct GstSlot {
  int32_t index = -1;  // record index, -1 when empty
};

struct GstHandle {
  const uint8_t* image = nullptr;
  size_t size = 0;
  bool owned = false;  // made by gstrOpen, freed by gstrClose
  int32_t lowestId = 0x7fffffff;
  int32_t highestId = -1;
  GbnTable table;
  std::vector<GstSlot> slots;
};

struct GstGroup {
  std::vector<GstHandle*> tables;  // in insertion order
};

// Smallest prime not below `count` (2 for counts up to 2).
uint32_t gstrSlotCount(uint32_t count);

GstHandle* gstrOpen(const void* image, size_t size, int* error);
GstHandle* gstrAttach(const void* image, size_t size, GstHandle* handle, int* error);
// Null after freeing an owned handle; other handles come back unchanged. The image is never freed.
GstHandle* gstrClose(GstHandle* handle);

uint32_t gstrGetCount(const GstHandle* handle);
const char* gstrGetString(const GstHandle* handle, int32_t index);
const char* gstrGetKey(const GstHandle* handle, int32_t index);
int32_t gstrGetId(const GstHandle* handle, int32_t index);
const char* gstrFindString(const GstHandle* handle, int32_t id);
int32_t gstrFindIndex(const GstHandle* handle, int32_t id);
// First record in index order with the id, without the index; -1 when none.
int32_t gstrSearchIndex(const GstHandle* handle, int32_t id);

GstGroup* gstrGroupCreate();
void gstrGroupDestroy(GstGroup* group);  // the tables stay open
// With `check`, first reports ids that an earlier table already holds; a handle already in the
// group is not added again.
void gstrGroupInsert(GstGroup* group, GstHandle* handle, int check);
const char* gstrGroupFindString(const GstGroup* group, int32_t id);
int32_t gstrGroupFindIndex(const GstGroup* group, int32_t id);

// Where duplicate reports go; null restores standard output.
using GstReportFn = void (*)(const char* line);
void gstrSetReportFunction(GstReportFn fn);
