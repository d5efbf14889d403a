/*
 * Gives scripts their opcodes for works: joints and sub-works, world queries, scenes, attached
 * effects, motions and sounds. A handler reads its arguments by position, passes them to the work,
 * player or sound layer, and writes results back into arguments of the same call. Bad work numbers
 * or missing objects mostly make a command do nothing and let the script go on. Angles a script
 * writes to or reads from a joint's rotation channel are in degrees, while joints hold radians.
 * Sounds reach scripts as small numbers from a table shared by all scripts, and registration walks
 * one opcode table.
 */
#include "script/cwd/WorkCommands.h"

#include <cstring>

#include "middleware/cl3/Cl3Upload.h"
#include "middleware/sound/MmPlay.h"
#include "runtime/memory/LibDolf.h"
#include "runtime/memory/MlMemory.h"
#include "script/cwd/CwdPlayer.h"
#include "script/cwd/WorkEffects.h"
#include "script/host/ScriptHost.h"
#include "script/loader/Stcm2Cl3.h"
#include "script/vm/Stcm2Vm.h"
#include "script/work/JsSoundList.h"
#include "script/work/JsTransform.h"
#include "script/work/JsWork.h"

namespace {

constexpr int kAdvance = kStcm2ResultAdvance;
// Size of the sound table; script handles run from 1 to this number, and 0 stands for no sound.
constexpr int32_t kSoundHandles = 256;

void* gSoundPlayers[kSoundHandles];
// Index of the next cell to hand out; it wraps to 0 after the last cell.
int32_t gSoundNext = 0;

// Work numbers are checked against the number of script threads, because a work and its thread
// share one number.
int32_t threadCount() { return stcm2HostThreadCount(stcm2HostGet()); }
bool inRange(int32_t w) { return w >= 0 && w < threadCount(); }

int32_t argW(Stcm2Vm* vm, int n) { return stcm2ArgThread(vm, n); }
int32_t argG(Stcm2Vm* vm, int n) { return stcm2ArgGroup(vm, n); }
int32_t argI(Stcm2Vm* vm, int n) { return stcm2ArgInt(vm, n); }
float argF(Stcm2Vm* vm, int n) { return stcm2ArgFloat(vm, n); }

float radians(float degrees) { return degrees * 3.1415927f / 180.0f; }
float degrees(float radiansValue) { return radiansValue * 180.0f / 3.1415927f; }
// Values from kWorkKeep upwards are a marker, not an angle. Converting one would scale it down by
// about 57 and turn it into an ordinary value, so it passes unchanged.
float maybeRadians(bool convert, float v) { return convert && v < kWorkKeep ? radians(v) : v; }

// A data argument as text, cut to the buffer and to the data's declared length (texts in the image
// need not end in a zero).
const char* argText(Stcm2Vm* vm, int n, char* out, size_t size) {
  // The buffer is terminated before anything else, so a missing data argument yields an empty
  // text. The size must be at least 1.
  out[0] = '\0';
  const auto* p = static_cast<const char*>(stcm2GetArgInt(vm, n));
  if (p == nullptr) return out;
  const uint32_t extent = stcm2GetDataLength(vm, n);
  size_t i = 0;
  // One byte stays free for the terminator: with a buffer of 128 and data of 200 bytes holding no
  // zero, 127 characters are copied.
  for (; i + 1 < size && i < extent && p[i] != '\0'; ++i) out[i] = p[i];
  out[i] = '\0';
  return out;
}

// The object behind an indirect (type 6) argument of the running script, else null.
void* argRef(Stcm2Vm* vm, int n) {
  if (stcm2GetArgType(vm, n) != kStcm2TypeIndirect || vm->thread == nullptr) return nullptr;
  return stcm2ResourceObject(vm->thread->image, stcm2GetArgHandle(vm, n));
}

// Accepts a file work in two forms: an indirect argument is resolved through the running script's
// image, while other types are read as a name and looked up under the script's current group. An
// indirect argument that resolves to nothing gives null and is not retried as a name.
CwFileWork* fileWorkArg(Stcm2Vm* vm, int n) {
  if (stcm2GetArgType(vm, n) == kStcm2TypeIndirect) return static_cast<CwFileWork*>(argRef(vm, n));
  char name[128];
  return cwpFindFileWork(argText(vm, n, name, sizeof name), stcm2GetCurrentGroup(vm));
}

JsJoint* joint(Stcm2Vm* vm, int wArg, int jArg) { return JS_JointGet(argW(vm, wArg), argI(vm, jArg)); }

void setRunBits(int32_t n, const int32_t f[6]) {
  JsWork* w = JS_GetWork(n);
  // A work with state 0 must be left alone, since setting bit 0 below would make its state
  // nonzero.
  if (w == nullptr || w->state == 0) return;
  // Bits 1 to 7 are replaced; the bits above them stay as they were (a new work has them all set).
  uint32_t state = (static_cast<uint32_t>(w->state) & ~0xfeu) | 1u;
  // Flag i lands in bit i + 1, and only the exact value 1 sets it. Flags {1,0,1,0,0,0} give bits 1
  // and 3, which with bit 0 makes 0x0b in the low byte. Bit 7 has no flag and so ends up clear.
  for (int32_t i = 0; i < 6; ++i)
    if (f[i] == 1) state |= 1u << (i + 1);
  w->state = static_cast<int32_t>(state);
}

void readFlags(Stcm2Vm* vm, int first, int32_t f[6]) {
  for (int i = 0; i < 6; ++i) f[i] = argI(vm, first + i);
}

// Sub-works, run flags and links ---------------------------------------------------------------------

int cmdReleaseJoint(Stcm2Vm* vm) {
  JS_JointReleaseSubWorks(argW(vm, 0), argI(vm, 1));
  return kAdvance;
}

int cmdReleaseSlot(Stcm2Vm* vm) {
  JS_SubWorkRelease(argW(vm, 0), argI(vm, 1), argI(vm, 2));
  return kAdvance;
}

int cmdRunBits(Stcm2Vm* vm) {
  const int32_t n = argW(vm, 0);
  if (!inRange(n)) return kAdvance;
  int32_t f[6];
  readFlags(vm, 1, f);
  setRunBits(n, f);
  return kAdvance;
}

// Takes the owner key from the given work and applies the flags to each bound work with the same
// key, so the given work is normally among them.
int cmdRunBitsOwner(Stcm2Vm* vm) {
  const int32_t n = argW(vm, 0);
  if (!inRange(n)) return kAdvance;
  int32_t f[6];
  readFlags(vm, 1, f);
  const int32_t key = JS_WorkGetOwnerKey(n);
  ScriptHost* host = stcm2HostGet();
  for (int32_t i = 0; i < JS_GetWorkCount(); ++i) {
    if (stcm2HostIsBound(host, i) && JS_WorkGetOwnerKey(i) == key) setRunBits(i, f);
  }
  return kAdvance;
}

// Differs from cmdRunBitsOwner in that the key comes straight from a group argument, so no work of
// the group has to be known. The loop stops at the smaller of the two counts, which keeps each
// index valid both as a work and as a thread.
int cmdRunBitsGroup(Stcm2Vm* vm) {
  const int32_t key = argG(vm, 0);
  int32_t f[6];
  readFlags(vm, 1, f);
  const int32_t count = JS_GetWorkCount() < threadCount() ? JS_GetWorkCount() : threadCount();
  for (int32_t i = 0; i < count; ++i)
    if (JS_WorkIsLive(i) && JS_WorkGetOwnerKey(i) == key) setRunBits(i, f);
  return kAdvance;
}

// Arguments 3 to 5 are read before the channel is known; alpha uses only the first and the texture
// offset only the first two. Rotation arrives in degrees and is stored in radians, so 180 becomes
// about 3.14159.
int cmdWriteChannel(Stcm2Vm* vm) {
  JsJoint* j = joint(vm, 0, 1);
  if (j == nullptr) return kAdvance;
  const float x = argF(vm, 3), y = argF(vm, 4), z = argF(vm, 5);
  switch (argI(vm, 2)) {
    case kJsChannelPosition:
      JS_JointSetPosition(j, x, y, z);
      break;
    case kJsChannelRotation:
      JS_JointSetRotation(j, radians(x), radians(y), radians(z));
      break;
    case kJsChannelScale:
      JS_JointSetScale(j, x, y, z);
      break;
    case kJsChannelColour:
      JS_JointSetColour(j, x, y, z);
      break;
    case kJsChannelAlpha:
      JS_JointSetAlpha(j, x);
      break;
    case kJsChannelTexOffset:
      JS_JointSetTexOffset(j, x, y);
      break;
    default:
      break;
  }
  return kAdvance;
}

// The counterpart of cmdWriteChannel, with results going to the argument places that command reads
// from. Channels with three components fall through to the shared loop at the end, while alpha and
// texture offset write their one or two values and return. An unknown channel leaves the arguments
// untouched.
int cmdReadChannel(Stcm2Vm* vm) {
  JsJoint* j = joint(vm, 0, 1);
  if (j == nullptr) return kAdvance;
  const int32_t c = argI(vm, 2);
  float v[3];
  switch (c) {
    case kJsChannelPosition:
    case kJsChannelScale:
    case kJsChannelColour:
      JS_JointGetChannel(j, c, v);
      break;
    case kJsChannelRotation:
      v[0] = degrees(j->rotation.x), v[1] = degrees(j->rotation.y), v[2] = degrees(j->rotation.z);
      break;
    case kJsChannelAlpha:
      stcm2SetArgFloat(vm, 3, j->alpha);
      return kAdvance;
    case kJsChannelTexOffset:
      stcm2SetArgFloat(vm, 3, j->texOffset[0]);
      stcm2SetArgFloat(vm, 4, j->texOffset[1]);
      return kAdvance;
    default:
      return kAdvance;
  }
  for (int i = 0; i < 3; ++i) stcm2SetArgFloat(vm, 3 + i, v[i]);
  return kAdvance;
}

// The values move from joint to joint without passing through the script, so rotation needs no
// degree conversion. The range test relies on the position channel having the lowest number and
// the texture offset the highest.
int cmdCopyChannel(Stcm2Vm* vm) {
  JsJoint* from = joint(vm, 0, 1);
  JsJoint* to = joint(vm, 2, 3);
  const int32_t c = argI(vm, 4);
  if (from == nullptr || to == nullptr || c < kJsChannelPosition || c > kJsChannelTexOffset) return kAdvance;
  float v[3];
  JS_JointGetChannel(from, c, v);
  JS_JointSetChannel(to, c, v);
  return kAdvance;
}

// Addresses slot 0 of the joint. The selected value is passed by address and lives only for the
// duration of this call.
int cmdObjectCommand(Stcm2Vm* vm) {
  int32_t b = argI(vm, 3);
  JS_SubWorkCommand(argW(vm, 0), argI(vm, 1), 0, kJsCmdSelect, &b, argI(vm, 2));
  return kAdvance;
}

int cmdObjectSpeed(Stcm2Vm* vm) {
  float speed = argF(vm, 2);
  JS_SubWorkCommand(argW(vm, 0), argI(vm, 1), 0, kJsCmdSpeed, &speed, 0);
  return kAdvance;
}

int cmdRenderFlags(Stcm2Vm* vm) {
  if (JsJoint* j = joint(vm, 0, 1)) j->renderFlags = argI(vm, 2);
  return kAdvance;
}

int cmdJointMode(Stcm2Vm* vm) {
  const int32_t n = argW(vm, 0), j = argI(vm, 1);
  // The joint's present axes are passed back in, so that only the mode changes.
  if (const JsJoint* joint = JS_JointGet(n, j)) JS_JointSetMode(n, j, argI(vm, 2), joint->axes);
  return kAdvance;
}

int cmdSetParent(Stcm2Vm* vm) {
  JS_WorkSetParent(argW(vm, 0), argW(vm, 1), argI(vm, 2));
  return kAdvance;
}

// Uses the same call as cmdSetParent, with -1 as the parent work.
int cmdClearParent(Stcm2Vm* vm) {
  JS_WorkSetParent(argW(vm, 0), -1, 0);
  return kAdvance;
}

int cmdSetRow(Stcm2Vm* vm) {
  const int32_t row = argI(vm, 1);
  // Rows outside 1 to 6 are ignored and the work keeps the row it has.
  if (row >= 1 && row <= 6) JS_WorkSetRow(argW(vm, 0), row);
  return kAdvance;
}

int cmdUnscaled(Stcm2Vm* vm) {
  if (JsWork* w = JS_GetWork(argW(vm, 0))) w->unscaled = argI(vm, 1) != 0 ? 1 : 0;
  return kAdvance;
}

// Applies to the children in the tree's list at this moment; works added later are not touched by
// it. As in spawnTree, the guard bounds the walk by the number of works.
int cmdTreeUnscaled(Stcm2Vm* vm) {
  const int32_t n = argW(vm, 0);
  if (!inRange(n)) return kAdvance;
  JsWorkRoot* root = JS_ChildTreeRoot(n, argI(vm, 1));
  if (root == nullptr) return kAdvance;
  const int32_t flag = argI(vm, 2) != 0 ? 1 : 0;
  int32_t guard = 0;
  for (int32_t w = root->firstChild; JS_GetWork(w) != nullptr && guard <= JS_GetWorkCount(); w = JS_WorkGetNext(w), ++guard)
    JS_GetWork(w)->unscaled = flag;
  return kAdvance;
}

// World queries ------------------------------------------------------------------------------------------

int cmdWorldPosition(Stcm2Vm* vm) {
  JsWork* w = JS_GetWork(argW(vm, 0));
  const int32_t j = argI(vm, 1);
  if (w == nullptr || j < 0 || j >= kJsJointCount) return kAdvance;
  float x = 0, y = 0, z = 0;
  JS_WorkJointPosition(kJsEvalRoot, w, j, &x, &y, &z);
  stcm2SetArgFloat(vm, 2, x);
  stcm2SetArgFloat(vm, 3, y);
  stcm2SetArgFloat(vm, 4, z);
  return kAdvance;
}

// Adds angles axis by axis: the work's joints up to j, then the parent chain, then the root. A
// joint y of 0.5, a parent y of 0.25 and a root y of 0.1 give 0.85.
int cmdWorldRotation(Stcm2Vm* vm) {
  JsWork* w = JS_GetWork(argW(vm, 0));
  const int32_t j = argI(vm, 1);
  if (w == nullptr || j < 0 || j >= kJsJointCount) return kAdvance;
  Vector3 r = JS_JointsRotation(w, j);
  const Vector3 p = JS_ParentRotation(w);
  r = {r.x + p.x, r.y + p.y, r.z + p.z};
  if (w->root != nullptr) {
    Vector3 a{};
    // The root stores a matrix, so its angles are derived from the direction in the matrix's third
    // row. A direction carries no roll, which is why z gets no share from the root.
    JS_AnglesFromVector(w->root->matrix.m[2][0], w->root->matrix.m[2][1], w->root->matrix.m[2][2], &a);
    r = {r.x - a.x, r.y + a.y, r.z};
  }
  stcm2SetArgFloat(vm, 2, r.x);
  stcm2SetArgFloat(vm, 3, r.y);
  stcm2SetArgFloat(vm, 4, r.z);
  return kAdvance;
}

// Scales multiply per axis, and the root contributes the lengths of its matrix rows: a joint scale
// of 2 under a parent scale of 0.5 and a root row of length 3 gives 3.
int cmdWorldScale(Stcm2Vm* vm) {
  JsWork* w = JS_GetWork(argW(vm, 0));
  const int32_t j = argI(vm, 1);
  if (w == nullptr || j < 0 || j >= kJsJointCount) return kAdvance;
  Vector3 s = JS_JointsScale(w, j);
  const Vector3 p = JS_ParentScale(w);
  s = {s.x * p.x, s.y * p.y, s.z * p.z};
  if (w->root != nullptr) {
    const Vector3 l = jsMatrixRowLengths(w->root->matrix);
    s = {s.x * l.x, s.y * l.y, s.z * l.z};
  }
  stcm2SetArgFloat(vm, 2, s.x);
  stcm2SetArgFloat(vm, 3, s.y);
  stcm2SetArgFloat(vm, 4, s.z);
  return kAdvance;
}

int cmdWorldColour(Stcm2Vm* vm) {
  JsWork* w = JS_GetWork(argW(vm, 0));
  const int32_t j = argI(vm, 1);
  if (w == nullptr || j < 0 || j >= kJsJointCount) return kAdvance;
  float c[4], p[4];
  JS_JointsColour(w, j, c);
  JS_ParentColour(w, p);
  // Four components go out in arguments 2 to 5, alpha last. Unlike the other world queries, this
  // one takes no share from the root.
  for (int i = 0; i < 4; ++i) stcm2SetArgFloat(vm, 2 + i, c[i] * p[i]);
  return kAdvance;
}

// CWD scenes -------------------------------------------------------------------------------------------

int cmdSpawnScene(Stcm2Vm* vm) {
  char name[128];
  const int32_t key = stcm2GetCurrentGroup(vm);
  CwFileWork* fw = cwpFindFileWork(argText(vm, 0, name, sizeof name), key);
  if (fw == nullptr) return kAdvance;
  const Vector3 at{argF(vm, 1), argF(vm, 2), argF(vm, 3)};
  cwpSpawn(0, fw, key, nullptr, nullptr, &at, -1);
  return kAdvance;
}

int cmdAttachScene(Stcm2Vm* vm) {
  CwFileWork* fw = fileWorkArg(vm, 2);
  if (fw != nullptr) JS_ChildTreeAttach(argW(vm, 0), argI(vm, 1), fw, argG(vm, 3));
  return kAdvance;
}

// Looks at slot 0 of the joint only. A work that is no longer live counts as not busy, so a script
// waiting on it is released.
bool slotBusy(int32_t n, int32_t j) {
  const JsSubWork* s = JS_SubWorkGet(n, j, 0);
  return JS_WorkIsLive(n) && s != nullptr && s->type != kJsSubFree;
}

int cmdWaitSlot(Stcm2Vm* vm) {
  const int32_t n = argW(vm, 0);
  if (!inRange(n)) return kAdvance;
  // Yielding in place of advancing holds the script at this command until the slot is free.
  return slotBusy(n, argI(vm, 1)) ? kStcm2ResultYield : kAdvance;
}

int cmdSlotBusy(Stcm2Vm* vm) {
  const int32_t n = argW(vm, 0);
  // The result is written in every case, with 0 for a work number out of range.
  stcm2SetArgInt(vm, 2, inRange(n) && slotBusy(n, argI(vm, 1)) ? 1 : 0);
  return kAdvance;
}

int cmdTreeSetVar(Stcm2Vm* vm) {
  const int32_t n = argW(vm, 0);
  if (inRange(n)) cwpTreeSetVar(JS_ChildTreeRoot(n, argI(vm, 1)), argI(vm, 2), argI(vm, 3));
  return kAdvance;
}

int cmdRootSetValue(Stcm2Vm* vm) {
  const int32_t n = argW(vm, 0);
  if (inRange(n)) cwpRootSetValue(JS_ChildTreeRoot(n, argI(vm, 1)), argI(vm, 2), argI(vm, 3));
  return kAdvance;
}

// With a bad work number the result argument keeps its old value; a bad value index gives -1
// instead.
int cmdRootGetValue(Stcm2Vm* vm) {
  const int32_t n = argW(vm, 0);
  if (inRange(n)) stcm2SetArgInt(vm, 3, cwpRootGetValue(JS_ChildTreeRoot(n, argI(vm, 1)), argI(vm, 2)));
  return kAdvance;
}

int cmdTreeFindWork(Stcm2Vm* vm) {
  // Written before the range check, so that a bad work number also reads as not found.
  stcm2SetArgInt(vm, 4, -1);
  const int32_t n = argW(vm, 0);
  if (!inRange(n)) return kAdvance;
  char name[kCwdNameSize + 1];
  stcm2SetArgInt(vm, 4, cwpTreeFindWork(JS_ChildTreeRoot(n, argI(vm, 1)), argText(vm, 2, name, sizeof name), argI(vm, 3)));
  return kAdvance;
}

int cmdWorkSetVar(Stcm2Vm* vm) {
  const int32_t n = argW(vm, 0);
  if (inRange(n)) cwpWorkSetVar(n, argI(vm, 1), argI(vm, 2));
  return kAdvance;
}

int cmdWorkGetVar(Stcm2Vm* vm) {
  const int32_t n = argW(vm, 0);
  if (inRange(n)) stcm2SetArgInt(vm, 2, cwpWorkGetVar(n, argI(vm, 1)));
  return kAdvance;
}

int cmdFileVarSet(Stcm2Vm* vm) {
  cwpFileVarSet(fileWorkArg(vm, 0), argI(vm, 1), argI(vm, 2));
  return kAdvance;
}

int cmdFileVarGet(Stcm2Vm* vm) {
  stcm2SetArgInt(vm, 2, cwpFileVarGet(fileWorkArg(vm, 0), argI(vm, 1)));
  return kAdvance;
}

// Attached effects ----------------------------------------------------------------------------------------

int sprite(Stcm2Vm* vm, int32_t background) {
  auto* texture = static_cast<TextureRecord*>(argRef(vm, 7));
  JS_SpriteAttach(argW(vm, 0), argI(vm, 1), argF(vm, 2), argF(vm, 3), argF(vm, 4), argF(vm, 5), argF(vm, 6), texture,
                  argF(vm, 9), argF(vm, 10), argF(vm, 11), argF(vm, 12), background);
  return kAdvance;
}

int cmdSprite(Stcm2Vm* vm) { return sprite(vm, 0); }
int cmdSpriteBackground(Stcm2Vm* vm) { return sprite(vm, 1); }

int cmdModel(Stcm2Vm* vm) {
  const int32_t n = argW(vm, 0);
  // The row changes only after a successful attach, so a failed one leaves the work drawing where
  // it did.
  if (JS_ModelAttach(n, argI(vm, 1), static_cast<Cl3MemberCopy*>(argRef(vm, 2)), argG(vm, 3), kJsSubObject3d) > 0)
    JS_WorkSetRow(n, 2);
  return kAdvance;
}

// Argument 3 is not read, here and in cmdRibbon; the sizes start at argument 4.
int cmdQuad(Stcm2Vm* vm) {
  JS_QuadAttach(argW(vm, 0), argI(vm, 1), static_cast<TextureRecord*>(argRef(vm, 2)), argF(vm, 4), argF(vm, 5),
                argF(vm, 6), argF(vm, 7));
  return kAdvance;
}

int cmdRibbon(Stcm2Vm* vm) {
  const Vector3 a{argF(vm, 7), argF(vm, 8), argF(vm, 9)};
  const Vector3 b{argF(vm, 10), argF(vm, 11), argF(vm, 12)};
  JS_RibbonAttach(argW(vm, 0), argI(vm, 1), static_cast<TextureRecord*>(argRef(vm, 2)), argF(vm, 4), argF(vm, 5),
                  argI(vm, 6), a, b);
  return kAdvance;
}

// Motions ---------------------------------------------------------------------------------------------------

int cmdTween(Stcm2Vm* vm) {
  const int32_t c = argI(vm, 2);
  const bool deg = c == kJsChannelRotation;
  JS_TweenAttach(argW(vm, 0), argI(vm, 1), c, argI(vm, 3), argI(vm, 4), maybeRadians(deg, argF(vm, 5)),
                 maybeRadians(deg, argF(vm, 6)), maybeRadians(deg, argF(vm, 7)), argI(vm, 8));
  return kAdvance;
}

int cmdArcTween(Stcm2Vm* vm) {
  JS_ArcTweenAttach(argW(vm, 0), argI(vm, 1), argI(vm, 2), argI(vm, 3), argI(vm, 4), argF(vm, 5), argF(vm, 6),
                    argF(vm, 7), argF(vm, 8), argI(vm, 9));
  return kAdvance;
}

int cmdOscillate(Stcm2Vm* vm) {
  const int32_t c = argI(vm, 2);
  const bool deg = c == kJsChannelRotation;
  float a[3], b[3];
  // Two vectors lie one after the other: a in arguments 4 to 6, b in 7 to 9. cmdVelocity uses the
  // same layout starting at argument 3.
  for (int i = 0; i < 3; ++i) {
    a[i] = maybeRadians(deg, argF(vm, 4 + i));
    b[i] = maybeRadians(deg, argF(vm, 7 + i));
  }
  JS_OscillateAttach(argW(vm, 0), argI(vm, 1), c, argI(vm, 3), a, b, argF(vm, 10));
  return kAdvance;
}

int cmdVelocity(Stcm2Vm* vm) {
  const int32_t c = argI(vm, 2);
  const bool deg = c == kJsChannelRotation;
  float v0[3], v1[3];
  for (int i = 0; i < 3; ++i) {
    v0[i] = maybeRadians(deg, argF(vm, 3 + i));
    v1[i] = maybeRadians(deg, argF(vm, 6 + i));
  }
  JS_VelocityAttach(argW(vm, 0), argI(vm, 1), c, v0, v1, argF(vm, 9));
  return kAdvance;
}

int cmdFaceMotion(Stcm2Vm* vm) {
  JS_FaceMotionAttach(argW(vm, 0), argI(vm, 1), argI(vm, 2), argI(vm, 3), argF(vm, 4));
  return kAdvance;
}

int cmdFaceCamera(Stcm2Vm* vm) {
  JS_FaceCameraAttach(argW(vm, 0), argI(vm, 1), argI(vm, 2));
  return kAdvance;
}

int cmdTurnToPoint(Stcm2Vm* vm) {
  JS_TurnToPointAttach(argW(vm, 0), argI(vm, 1), argF(vm, 2), argF(vm, 3), argF(vm, 4), argF(vm, 5), argI(vm, 6));
  return kAdvance;
}

int cmdAdvance(Stcm2Vm* vm) {
  JS_AdvanceAttach(argW(vm, 0), argI(vm, 1), argI(vm, 2), argF(vm, 3), argF(vm, 4), argF(vm, 5));
  return kAdvance;
}

// Sounds and registry -----------------------------------------------------------------------------------------

int cmdRegistryWord(Stcm2Vm* vm) {
  char name[256];
  argText(vm, 0, name, sizeof name);
  CLibDolfAm* registry = mlMemory::IsSetUp() ? mlMemory::GetResourceRegistry() : nullptr;
  if (registry == nullptr) return kAdvance;
  const void* block = registry->FindByNameAndKey(name, static_cast<uint32_t>(stcm2GetCurrentGroup(vm)));
  if (block == nullptr) return kAdvance;
  int32_t word;
  // Copied bytewise because the block is untyped memory, with no promise that an int32_t lives
  // there.
  std::memcpy(&word, block, sizeof word);
  stcm2SetArgInt(vm, 1, word);
  return kAdvance;
}

// Common end of the play commands, which must therefore keep argument 2 for the positioned switch,
// 3 for its option and 4 for the result. A sound that did not start returns handle 0. Only a sound
// the list accepted is marked as positioned and given a script handle.
void listSound(Stcm2Vm* vm, mmPlayHandle* handle, uint32_t kind) {
  const int32_t work = stcm2GetCurrentThread(vm);
  if (handle == nullptr) {
    stcm2SetArgInt(vm, 4, 0);
    return;
  }
  if (JS_SoundListAdd(kind, work, stcm2GetCurrentGroup(vm), handle) != 0) return;
  if (argI(vm, 2) != 0) JS_SoundListSetPositioned(handle, work, argI(vm, 3) != 0);
  stcm2SetArgInt(vm, 4, workSoundHandleFor(handle));
}

int cmdPlaySe(Stcm2Vm* vm) {
  listSound(vm, mmSePlaySimple(argI(vm, 0), argI(vm, 1), argI(vm, 2) != 0 ? 1 : 0, 0, 0), kJsSoundSe);
  return kAdvance;
}

// Argument 1 is not read, here and in cmdPlayVoice, so that arguments 2 to 4 stay where listSound
// expects them.
int cmdPlayBgm(Stcm2Vm* vm) {
  listSound(vm, mmBgmPlayBankSimple(argI(vm, 0), argI(vm, 2) != 0 ? 1 : 0, 0, 0), kJsSoundMusic);
  return kAdvance;
}

int cmdPlayVoice(Stcm2Vm* vm) {
  listSound(vm, mmVoicePlayBank(argI(vm, 0), argI(vm, 2) != 0 ? 1 : 0, -1, 0, 0), kJsSoundVoice);
  return kAdvance;
}

// Finds the bank in up to three tries: as an indirect reference, by the plain name, and by the
// name the container upload registers. An indirect argument that resolves to nothing ends the
// command without a name search. If no bank is found, argument 4 is left unwritten.
int cmdPlayAcb(Stcm2Vm* vm) {
  void* bank = argRef(vm, 0);
  if (bank == nullptr && stcm2GetArgType(vm, 0) != kStcm2TypeIndirect) {
    char name[256];
    argText(vm, 0, name, sizeof name);
    CLibDolfAm* registry = mlMemory::IsSetUp() ? mlMemory::GetResourceRegistry() : nullptr;
    if (registry != nullptr) {
      const auto key = static_cast<uint32_t>(stcm2GetCurrentGroup(vm));
      bank = registry->FindByNameAndKey(name, key);
      // Container banks are registered under their play-work name.
      if (bank == nullptr) {
        char registered[sizeof name + 32];
        cl3UploadAcb(registered, sizeof registered, name);
        bank = registry->FindByNameAndKey(registered, key);
      }
    }
  }
  if (bank == nullptr) return kAdvance;
  listSound(vm, mmSePlayAcbSimple(static_cast<mmAcbRecord*>(bank), argI(vm, 1), argI(vm, 2) != 0 ? 1 : 0, 0, 0),
            kJsSoundSe);
  return kAdvance;
}

// The script's number is turned back into a player first; 0 or a number out of range finds none
// and the command does nothing.
int cmdSoundPosition(Stcm2Vm* vm) {
  if (void* player = workSoundPlayer(argI(vm, 0)))
    mm3dSourceSetPosition(static_cast<mmPlayHandle*>(player), argF(vm, 1), argF(vm, 2), argF(vm, 3));
  return kAdvance;
}

int cmdSoundVolume(Stcm2Vm* vm) {
  if (void* player = workSoundPlayer(argI(vm, 0))) JS_SoundListSetVolume(player, argF(vm, 1), argI(vm, 2));
  return kAdvance;
}

struct Entry {
  uint32_t opcode;
  Stcm2Command handler;
};

// Maps each opcode to its handler; the order has no meaning, as the registration loop passes every
// row on. A new command needs a row here and a higher count in the assertion below, which notices
// a dropped row but not a repeated opcode.
constexpr Entry kCommands[] = {
    {230, cmdReleaseJoint},  {231, cmdReleaseSlot},    {238, cmdRunBits},        {239, cmdRunBitsOwner},
    {249, cmdRunBitsGroup},  {240, cmdWriteChannel},   {241, cmdReadChannel},    {242, cmdCopyChannel},
    {243, cmdObjectCommand}, {244, cmdObjectSpeed},    {245, cmdRenderFlags},    {246, cmdJointMode},
    {247, cmdSetParent},     {296, cmdClearParent},    {295, cmdSetRow},         {287, cmdUnscaled},
    {320, cmdTreeUnscaled},  {248, cmdWorldPosition},  {280, cmdWorldRotation},  {281, cmdWorldScale},
    {282, cmdWorldColour},   {285, cmdSpawnScene},     {286, cmdAttachScene},    {288, cmdWaitSlot},
    {289, cmdSlotBusy},      {290, cmdTreeSetVar},     {291, cmdRootSetValue},   {292, cmdRootGetValue},
    {293, cmdTreeFindWork},  {294, cmdWorkSetVar},     {297, cmdWorkGetVar},     {298, cmdFileVarSet},
    {299, cmdFileVarGet},    {250, cmdSprite},         {257, cmdSpriteBackground}, {253, cmdModel},
    {254, cmdQuad},          {255, cmdRibbon},         {260, cmdTween},          {265, cmdArcTween},
    {261, cmdOscillate},     {262, cmdVelocity},       {263, cmdFaceMotion},     {264, cmdFaceCamera},
    {266, cmdTurnToPoint},   {267, cmdAdvance},        {300, cmdRegistryWord},   {301, cmdPlaySe},
    {302, cmdPlayBgm},       {303, cmdPlayVoice},      {310, cmdPlayAcb},        {305, cmdSoundPosition},
    {311, cmdSoundVolume},
};
static_assert(sizeof kCommands / sizeof kCommands[0] == 53, "the work command set has 53 opcodes");

}  // namespace

void JS_RegisterWorkCommands(Stcm2Vm* vm) {
  if (vm == nullptr) return;
  for (const Entry& e : kCommands) stcm2RegisterCommand(vm, e.opcode, e.handler);
}

int32_t workSoundHandleFor(void* player) {
  // Without this test a null player would match the first unused cell of the table and get a
  // handle as if it were a sound.
  if (player == nullptr) return 0;
  // A player already in the table keeps its handle, so asking twice gives the same number and uses
  // no further cell.
  for (int32_t i = 0; i < kSoundHandles; ++i)
    if (gSoundPlayers[i] == player) return i + 1;
  // Handles are reused in turn; a script holding a very old one reaches whatever took its place,
  // which the sound layer's own handle checks keep harmless.
  const int32_t i = gSoundNext;
  // The first 256 different players get handles 1 to 256; the next one takes index 0 again and is
  // returned as handle 1.
  gSoundNext = (gSoundNext + 1) % kSoundHandles;
  gSoundPlayers[i] = player;
  return i + 1;
}

// Handle h is cell h - 1. A cell not yet handed out is null, so its handle gives the same answer
// as one out of range.
void* workSoundPlayer(int32_t handle) {
  return handle >= 1 && handle <= kSoundHandles ? gSoundPlayers[handle - 1] : nullptr;
}
