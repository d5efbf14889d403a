#pragma once
// CWD scenes in the work system: the file work that an uploaded CWD file becomes, the spawning of
// its entries as works, and the keyframe player each entry work carries as the motion in joint 1,
// slot 1. The player runs the entry's channel tracks (position, rotation, scale, colour, alpha,
// texture offset) into joint 1 and, at event keys, calls the file work's event handlers. Camera and
// view entries also get an attached object at joint 7 that hands the camera to the game or sets the
// file's 2D view matrix.
//
// In the joint run the player handles events in phase 2 (on the calling thread, where handlers may
// create and kill works) and channels in phase 3; in a work updated at once it does both in one step.

#include <cstdint>

#include "graphics/math/VectorMath.h"
#include "script/cwd/CwdFile.h"
#include "script/work/JsWork.h"

struct CwdPlayer;

constexpr int32_t kCwdFileVars = 64;
constexpr int32_t kCwdPlayerVars = 16;
constexpr int32_t kCwdOutputFloats = 15;

// Player flags an event handler returns.
constexpr int32_t kCwdEventAdvance = 1;
constexpr int32_t kCwdEventStopProcessing = 2;
constexpr int32_t kCwdEventStopStep = 4;
constexpr int32_t kCwdEventReseek = 8;

// handler(player, payload, arguments, work index) -> player flags.
using CwdEventHandler = int32_t (*)(CwdPlayer* player, const uint8_t* payload, CwdEventArgs* args, int32_t work);

// What the container upload linked into a resource record.
struct CwdResourceLink {
  void* object;
  uint32_t kind;  // kCwdResource*, 0 when nothing usable is linked
};

struct CwFileWork {
  Matrix44 view;  // written by the file's 2D view entry; 2D objects of its works draw through it
  int32_t reserved;
  void** handlers;  // the 64 event handlers of "CWP_SYSTEM_DATA"
  CwdFile file;
  int32_t groupKey;
  float scaleX;  // 1280 / canvas width
  float scaleY;  // 720 / canvas height
  int32_t vars[kCwdFileVars];
  void* nameTable;  // the container upload that holds the file
  CwdResourceLink* resources;  // one per resource record (null without records)
};

struct CwdPlayer {
  int32_t active;
  CwFileWork* fileWork;
  int32_t entry;  // index in section 0
  float frame;
  int32_t cursors[kCwdTrackCount];
  int32_t vars[kCwdPlayerVars];
  int32_t eventState;  // free for handlers; cleared whenever the event cursor moves
};

// The player's sub-work data.
struct CwdPlayerData {
  int32_t work;
  CwdPlayer player;
  int32_t kept;  // result of the last event step (phase 2)
};

// File works ---------------------------------------------------------------------------------------
// Fills the file work over a CWD image (checked here) and normalises every resource name in place.
// False (logged) when the image is refused.
bool cwpFileWorkInit(int32_t reserved, void** handlers, CwFileWork* fileWork, void* data, uint32_t size,
                     int32_t groupKey, void* nameTable);
// Base name with the letters after the last '.' upper-cased / base name without its extension; at
// most size - 1 characters; a size below 2 gives "".
void cwpPathBaseName(const char* path, char* out, int32_t size);
void cwpPathStem(const char* path, char* out, int32_t size);

// A table of 128-byte names that must stay unique: a name taken already becomes "name_(n)" with the
// name cut so the whole fits. Null when the table is full.
struct CwpNameTable {
  char (*entries)[128];
  int32_t count;
  int32_t capacity;
};
const char* cwpNameTableAdd(CwpNameTable* table, const char* name);

// Entries and spawning -----------------------------------------------------------------------------
// 0 without a file work; -1 with mode bit 0 when a live work has the owner key; else the works made
// for every start-up entry (no name) or every entry of that name.
int32_t cwpSpawn(int32_t mode, CwFileWork* fileWork, int32_t ownerKey, const char* name, JsWorkRoot* root,
                 const Vector3* position, int32_t spawningWork);
// 1, or -1 when no sub-work was free for the player or the camera or view object.
int32_t cwpSetupEntryWork(int32_t work, CwFileWork* fileWork, int32_t entry);
int32_t cwpEntryRow(int32_t kind, int32_t layer);

void cwpPlayerInit(CwdPlayer* player, CwFileWork* fileWork, int32_t entry);
int32_t cwpPlayerInitByName(CwdPlayer* player, CwFileWork* fileWork, const char* name);
// phase 0: a work updated at once (events and channels); 2 events only; 3 channels only.
int32_t cwpPlayerStep(CwdPlayer* player, float out[kCwdOutputFloats], int32_t work, float step, int32_t endFlag,
                      int32_t phase);
void cwpKeyInterpolate(int32_t track, const CwdFile& file, int32_t d, int32_t e, float frame, float* out);
int32_t cwpPlayerCallback(int32_t slot, JsSubWork* sub, Matrix44* matrix, JsJoint* joint);
int32_t cwpViewCallback(JsWork* work, JsSubWork* sub, int32_t command, void* argument, intptr_t extra);
// The player of a live entry work (run mode 1), else null.
CwdPlayer* cwpWorkPlayer(int32_t work);

// Variables ----------------------------------------------------------------------------------------
int32_t cwpPlayerGetVar(const CwdPlayer* player, int32_t n);  // -1 out of range
int32_t cwpPlayerSetVar(CwdPlayer* player, int32_t n, int32_t value);  // 1 set, 0 out of range
int32_t cwpWorkGetVar(int32_t work, int32_t n);
int32_t cwpWorkSetVar(int32_t work, int32_t n, int32_t value);
int32_t cwpTreeSetVar(JsWorkRoot* root, int32_t n, int32_t value);
int32_t cwpFileVarGet(const CwFileWork* fileWork, int32_t n);  // 0 out of range
int32_t cwpFileVarSet(CwFileWork* fileWork, int32_t n, int32_t value);
int32_t cwpRootGetValue(const JsWorkRoot* root, int32_t n);  // -1 out of range
int32_t cwpRootSetValue(JsWorkRoot* root, int32_t n, int32_t value);
// Player variable (space 0), file variable (1) or user value of the work's root (2); null otherwise.
int32_t* cwpGetVarAddress(CwdPlayer* player, int32_t work, int32_t space, int32_t n);
int32_t cwpTreeFindWork(const JsWorkRoot* root, const char* entryName, int32_t k);
bool cwpIsAnimating(int32_t work);
void cwpSetEventHandler(void** table, int32_t n, CwdEventHandler handler);

// Live file works, found by the name their CWD data was registered under and the owner key.
void cwpFileWorkLink(CwFileWork* fileWork, const char* name);
void cwpFileWorkUnlink(CwFileWork* fileWork);
CwFileWork* cwpFindFileWork(const char* name, int32_t groupKey);
int32_t cwpFileWorkCount();
