/*
 * Plays the keyframed entries of CWD files on works. cwpFileWorkInit opens a file and tidies its
 * resource names, cwpSpawn makes a work for each chosen entry, and cwpSetupEntryWork attaches a
 * player to it as a motion sub-work. When the joints run, cwpPlayerCallback has cwpPlayerStep fire
 * due events, move the track cursors and interpolate the values, which it then writes to the
 * joint. Camera and view entries also get cwpViewCallback, which turns the finished joints into a
 * camera notice or a 2D view matrix. Variables live in the player, the file work and the work
 * root.
 */
#include "script/cwd/CwdPlayer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "script/cwd/CwdEvents.h"
#include "script/host/ScriptHost.h"
#include "script/work/JsJointRun.h"
#include "script/work/JsSchedule.h"
#include "script/work/JsTransform.h"

namespace {

// File works alive now, for lookups by name and key.
struct FileWorkLink {
  // Not owned: unlinking deletes only the link. A file work must be unlinked before it is freed,
  // or the lookups would follow a dangling pointer.
  CwFileWork* fileWork;
  char name[128];
  FileWorkLink* next;
};
FileWorkLink* gFileWorks = nullptr;

constexpr int32_t kRows3d[4] = {2, 4, 5, 6};
constexpr int32_t kRows2d[4] = {1, 3, 5, 6};

bool readEntry(const CwdPlayer* p, CwdEntry* entry) {
  return p != nullptr && p->fileWork != nullptr && cwdReadEntry(p->fileWork->file, p->entry, entry);
}

// Tracks 0 to 3 carry three floats, track 4 one and track 5 two. Zero makes cwpKeyInterpolate
// leave the output untouched.
int32_t valueCount(int32_t track) {
  if (track >= 0 && track <= 3) return 3;
  if (track == 4) return 1;
  if (track == 5) return 2;
  return 0;
}

int32_t outputAt(int32_t track) {
  // Running sums of valueCount: four tracks of three floats put track 4 at 12 and track 5 at 13,
  // and the last float used is 14. A change here must be matched in valueCount and
  // cwpPlayerCallback.
  static constexpr int32_t kAt[6] = {0, 3, 6, 9, 12, 13};
  return track >= 0 && track < 6 ? kAt[track] : -1;
}

void trackDefault(int32_t track, int32_t kind, float* out) {
  const int32_t at = outputAt(track);
  if (at < 0) return;
  switch (track) {
    case 2: {
      // For a camera this track is not a scale: cwpPlayerCallback stores it as the joint colour,
      // which becomes the camera parameters. An empty track therefore means 0 there, and 1 for
      // other kinds.
      const float s = kind == kCwdKindCamera ? 0.0f : 1.0f;
      out[at] = out[at + 1] = out[at + 2] = s;
      return;
    }
    case 3:
      out[at] = out[at + 1] = out[at + 2] = 1.0f;
      return;
    case 4:
      out[at] = 1.0f;
      return;
    case 5:
      out[at] = out[at + 1] = 0.0f;
      return;
    default:
      out[at] = out[at + 1] = out[at + 2] = 0.0f;
      return;
  }
}

// Lagrange polynomial through n points evaluated at x.
float lagrange(const float* xs, const float* ys, int32_t n, float x) {
  // Each point's value is weighted by a product that is 1 at its own frame and 0 at the others.
  // For (0, 0), (10, 10), (20, 40) at x = 5 the terms are 0, 7.5 and -5, giving 2.5.
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    double term = ys[i];
    for (int32_t j = 0; j < n; ++j) {
      if (j == i) continue;
      const double den = static_cast<double>(xs[i]) - xs[j];
      // Two points on the same frame would divide by zero, so the first value stands in for the
      // whole curve.
      if (den == 0.0) return ys[0];
      term *= (static_cast<double>(x) - xs[j]) / den;
    }
    sum += term;
  }
  return static_cast<float>(sum);
}

// Re-seeks the event cursor: the first event key not below the frame, or -1.
int32_t seekEvent(const CwdFile& file, const CwdEntry& entry, float frame) {
  CwdKey key;
  // Counting the steps against keyCount ends the walk even if the key chain loops.
  uint32_t walked = 0;
  for (int32_t k = entry.firstKey[kCwdEventTrack]; k != -1 && walked < file.keyCount; k = key.next, ++walked) {
    if (!cwdReadKey(file, k, &key)) return -1;
    // The fraction is dropped so that at frame 12.7 a key on frame 12 is still found.
    if (static_cast<float>(key.frame) >= std::trunc(frame)) return k;
  }
  return -1;
}

bool laterKeyExists(const CwdFile& file, int32_t from, float frame) {
  CwdKey key;
  uint32_t walked = 0;
  for (int32_t k = from; k != -1 && walked < file.keyCount; k = key.next, ++walked) {
    if (!cwdReadKey(file, k, &key)) return false;
    // Strictly later: a key exactly on the current frame does not count as animation left to play.
    if (static_cast<float>(key.frame) > frame) return true;
  }
  return false;
}

float stepOf(const JsWork* w) { return w != nullptr && w->unscaled != 0 ? 1.0f : JS_GetTimeScale(); }

Matrix44 mul(const Matrix44& a, const Matrix44& b) {
  Matrix44 r;
  b.Multiply(&r, a);  // a first, then b
  return r;
}

JsSubWork* objectAt(int32_t n, int32_t joint, int32_t type, JsObjectFn fn) {
  // A negative index means the attach failed; callers get null and must test for it.
  const int32_t index = JS_SubWorkAttachObject(n, joint, type, fn, 0);
  return index >= 0 ? JS_SubWorkAt(index) : nullptr;
}

}  // namespace

// File works ------------------------------------------------------------------------------------------

void cwpPathBaseName(const char* path, char* out, int32_t size) {
  if (out == nullptr || size < 1) return;
  out[0] = '\0';
  if (path == nullptr || size < 2) return;
  const char* base = path;
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  std::snprintf(out, static_cast<size_t>(size), "%s", base);
  // The dot is looked for in the copy, after any cut to size, and only what follows it is raised:
  // "ui/icon.png" becomes "icon.PNG".
  char* dot = std::strrchr(out, '.');
  if (dot == nullptr) return;
  for (char* p = dot + 1; *p != '\0'; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
}

void cwpPathStem(const char* path, char* out, int32_t size) {
  if (out == nullptr || size < 1) return;
  out[0] = '\0';
  if (path == nullptr || size < 2) return;
  const char* base = path;
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  // Searching from the base keeps a dot in a folder name out of it: "v1.2/intro" gives "intro".
  // Only the last extension goes, so "a.b.c" gives "a.b".
  const char* dot = std::strrchr(base, '.');
  const size_t length = dot != nullptr ? static_cast<size_t>(dot - base) : std::strlen(base);
  const size_t n = length < static_cast<size_t>(size - 1) ? length : static_cast<size_t>(size - 1);
  std::memcpy(out, base, n);
  out[n] = '\0';
}

// Returns a pointer into the table itself, valid only as long as the entries are. Null means bad
// input or a full table.
const char* cwpNameTableAdd(CwpNameTable* table, const char* name) {
  if (table == nullptr || table->entries == nullptr || name == nullptr) return nullptr;
  if (table->count < 0 || table->count >= table->capacity) {
    QV_LOG_WARN("cwd: the name table is full (%d names); \"%.40s\" is not added", table->capacity, name);
    return nullptr;
  }
  constexpr int32_t kField = 128;
  constexpr int32_t kNameMax = 121;
  char* entry = table->entries[table->count];
  std::snprintf(entry, kField, "%.*s", kNameMax, name);
  auto taken = [&](const char* text) {
    for (int32_t i = 0; i < table->count; ++i)
      if (std::strcmp(table->entries[i], text) == 0) return true;
    return false;
  };
  char candidate[kField];
  std::snprintf(candidate, sizeof candidate, "%s", entry);
  // The suffix is always added to the untouched candidate, so suffixes do not pile up: a second
  // "door" becomes "door_(1)" and a third "door_(2)". The new entry is not compared with itself,
  // because count is raised only after the loop.
  for (int32_t n = 1; taken(entry) && n < 1000000; ++n) {
    char suffix[16];
    const int32_t suffixLength = std::snprintf(suffix, sizeof suffix, "_(%d)", n);
    // The name is cut so the suffix always fits the field.
    std::snprintf(entry, kField, "%.*s%s", kField - 1 - suffixLength, candidate, suffix);
  }
  ++table->count;
  return entry;
}

// Wipes the whole structure first, so variables and the view matrix of an earlier use are lost. It
// does not register the file work; cwpFindFileWork sees it only after cwpFileWorkLink.
bool cwpFileWorkInit(int32_t reserved, void** handlers, CwFileWork* fw, void* data, uint32_t size, int32_t groupKey,
                     void* nameTable) {
  if (fw == nullptr) return false;
  std::memset(static_cast<void*>(fw), 0, sizeof *fw);
  mtxIdentity(&fw->view);
  fw->reserved = reserved;
  fw->handlers = handlers;
  fw->groupKey = groupKey;
  fw->nameTable = nameTable;
  if (!cwdOpen(&fw->file, data, size)) return false;
  // A canvas of no size would give infinite scales; such files are drawn at screen size.
  fw->scaleX = fw->file.width > 0.0f ? 1280.0f / fw->file.width : 1.0f;
  // A canvas 360 high gives 720 / 360 = 2.
  fw->scaleY = fw->file.height > 0.0f ? 720.0f / fw->file.height : 1.0f;
  for (uint32_t n = 0; n < fw->file.resourceCount; ++n) {
    uint8_t* record = cwdResource(fw->file, static_cast<int32_t>(n));
    char* text = reinterpret_cast<char*>(record + kCwdResourceNameAt);
    char path[kCwdResourceNameSize];
    // Works on a copy with a forced terminator, because a name filling the whole field may have
    // none, and because the result is written back over the source.
    std::memcpy(path, text, kCwdResourceNameSize);
    path[kCwdResourceNameSize - 1] = '\0';
    uint32_t keep;
    std::memcpy(&keep, record + 580, 4);
    char normal[kCwdResourceNameSize];
    // Nonzero keeps the extension, in capitals; zero strips it.
    if (keep != 0)
      cwpPathBaseName(path, normal, kCwdResourceNameSize);
    else
      cwpPathStem(path, normal, kCwdResourceNameSize);
    // Clears the whole field first, or the tail of the longer path would remain behind the shorter
    // name.
    std::memset(text, 0, kCwdResourceNameSize);
    std::memcpy(text, normal, std::strlen(normal));
  }
  return true;
}

void cwpFileWorkLink(CwFileWork* fw, const char* name) {
  if (fw == nullptr) return;
  // New links go to the head, where cwpFindFileWork begins, so of two file works with the same
  // name and key the one linked last is found.
  auto* link = new FileWorkLink{fw, {}, gFileWorks};
  std::snprintf(link->name, sizeof link->name, "%s", name != nullptr ? name : "");
  gFileWorks = link;
}

void cwpFileWorkUnlink(CwFileWork* fw) {
  // Walking the address of each pointer lets the head and later links be removed in the same way.
  // Only the first link to the file work goes.
  for (FileWorkLink** at = &gFileWorks; *at != nullptr; at = &(*at)->next) {
    if ((*at)->fileWork != fw) continue;
    FileWorkLink* gone = *at;
    *at = gone->next;
    delete gone;
    return;
  }
}

CwFileWork* cwpFindFileWork(const char* name, int32_t groupKey) {
  if (name == nullptr) return nullptr;
  for (FileWorkLink* l = gFileWorks; l != nullptr; l = l->next)
    if (l->fileWork->groupKey == groupKey && std::strcmp(l->name, name) == 0) return l->fileWork;
  return nullptr;
}

int32_t cwpFileWorkCount() {
  int32_t n = 0;
  for (FileWorkLink* l = gFileWorks; l != nullptr; l = l->next) ++n;
  return n;
}

// Spawning ----------------------------------------------------------------------------------------------

int32_t cwpEntryRow(int32_t kind, int32_t layer) {
  // A layer outside 0 to 3 counts as 0. Layer 1 gives row 3 for 2D and view entries and row 4 for
  // the others.
  const int32_t l = layer >= 0 && layer < 4 ? layer : 0;
  return kind == kCwdKind2d || kind == kCwdKindView ? kRows2d[l] : kRows3d[l];
}

// Returns the number of works made, or -1 when mode bit 0 is set and the owner already has a live
// work. With a name, all entries bearing it are spawned; without one, those marked as start-up. An
// entry that cannot be read or gets no work is skipped and the rest go on.
int32_t cwpSpawn(int32_t mode, CwFileWork* fw, int32_t ownerKey, const char* name, JsWorkRoot* root,
                 const Vector3* position, int32_t spawningWork) {
  if (fw == nullptr) return 0;
  if ((mode & 1) != 0) {
    for (int32_t n = 0; n < JS_GetWorkCount(); ++n)
      if (JS_WorkIsLive(n) && JS_WorkGetOwnerKey(n) == ownerKey) return -1;
  }
  const JsWork* spawner = JS_WorkIsLive(spawningWork) ? JS_GetWork(spawningWork) : nullptr;
  int32_t made = 0;
  CwdEntry entry;
  for (uint32_t i = 0; i < fw->file.entryCount; ++i) {
    if (!cwdReadEntry(fw->file, static_cast<int32_t>(i), &entry)) continue;
    if (name == nullptr ? (entry.flags & kCwdEntryStartUp) == 0 : !cwdEntryNameIs(entry, name)) continue;
    const int32_t n = JS_WorkCreate(ownerKey, root);
    if (n < 0) continue;
    JsWork* w = JS_GetWork(n);
    if (position != nullptr) JS_JointSetPosition(&w->joints[0], position->x, position->y, position->z);
    // The new work follows the same clock as its spawner, since stepOf picks a step of 1 or the
    // time scale from this field.
    if (spawner != nullptr) w->unscaled = spawner->unscaled;
    cwpSetupEntryWork(n, fw, static_cast<int32_t>(i));
    ++made;
  }
  return made;
}

int32_t cwpSetupEntryWork(int32_t n, CwFileWork* fw, int32_t entryIndex) {
  JsWork* w = JS_GetWork(n);
  CwdEntry entry;
  if (w == nullptr || fw == nullptr || !cwdReadEntry(fw->file, entryIndex, &entry)) return -1;
  const int32_t index = JS_SubWorkAttachMotion(n, 1, 1, cwpPlayerCallback, 0);
  if (index < 0) return -1;
  auto* data = jsSubWorkData<CwdPlayerData>(JS_SubWorkAt(index));
  // cwpPlayerCallback finds its work through this index.
  data->work = n;
  // Phase 3 hands this to cwpPlayerStep as its end flag, where 1 means that nothing has yet shown
  // more animation to come.
  data->kept = 1;
  w->runMode = kJsRunKeyframe;
  w->fileWork = fw;
  w->priority = entry.priority;
  stcm2HostSetPriority(n, entry.priority);
  int32_t mode = w->joints[7].mode;
  // When several flags are set, billboard wins over upright and upright over face-camera. With
  // none, the joint keeps its present mode.
  if ((entry.flags & kCwdEntryBillboard) != 0)
    mode = kJsJointBillboard;
  else if ((entry.flags & kCwdEntryUpright) != 0)
    mode = kJsJointUpright;
  else if ((entry.flags & kCwdEntryFaceCamera) != 0)
    mode = kJsJointFaceCamera;
  // One bit for each axis: X is 1, Y is 2, Z is 4. Excluding only Y leaves 5.
  uint32_t axes = 7;
  if ((entry.flags & kCwdEntryNoAxisX) != 0) axes &= ~1u;
  if ((entry.flags & kCwdEntryNoAxisY) != 0) axes &= ~2u;
  if ((entry.flags & kCwdEntryNoAxisZ) != 0) axes &= ~4u;
  JS_JointSetMode(n, 7, mode, axes);
  if ((entry.flags & kCwdEntryIgnoreRoot) != 0) w->flags |= kJsWorkIgnoreRoot;
  cwpPlayerInit(&data->player, fw, entryIndex);
  w->row = cwpEntryRow(entry.kind, cwdEntryLayer(entry));
  if (entry.kind == kCwdKindCamera || entry.kind == kCwdKindView) {
    JsSubWork* view = objectAt(n, 7, entry.kind == kCwdKindCamera ? kJsSubObject3d : kJsSubObject2d, cwpViewCallback);
    if (view == nullptr) return -1;
    CwdPlayer* player = &data->player;
    // Stores the address of the player, not a copy, so the motion sub-work holding the player must
    // live as long as this one draws.
    std::memcpy(view->data, &player, sizeof player);
  }
  return 1;
}

// The player ---------------------------------------------------------------------------------------------

void cwpPlayerInit(CwdPlayer* p, CwFileWork* fw, int32_t entryIndex) {
  if (p == nullptr) return;
  std::memset(static_cast<void*>(p), 0, sizeof *p);
  p->active = 1;
  p->fileWork = fw;
  p->entry = entryIndex;
  CwdEntry entry;
  if (fw != nullptr && cwdReadEntry(fw->file, entryIndex, &entry)) {
    // A cursor of -1 marks a track without keys. If the entry cannot be read, the other branch
    // leaves all tracks empty.
    std::memcpy(p->cursors, entry.firstKey, sizeof p->cursors);
  } else {
    for (int32_t& c : p->cursors) c = -1;
  }
}

// Returns the entry index, or -1 with the player left as it was.
int32_t cwpPlayerInitByName(CwdPlayer* p, CwFileWork* fw, const char* name) {
  if (fw == nullptr) return -1;
  const int32_t n = cwdFindEntry(fw->file, name);
  if (n < 0) return -1;
  cwpPlayerInit(p, fw, n);
  return n;
}

// Computes a track's value between the current key d and the following key e, which equals d when
// there is nothing to blend towards. The order of the cases matters: a frame before d gives d's
// value, then d's spline flag is tried, then e's hold flag, and only then the linear blend.
void cwpKeyInterpolate(int32_t track, const CwdFile& file, int32_t d, int32_t e, float frame, float* out) {
  const int32_t count = valueCount(track);
  if (count == 0) return;
  CwdKey kd, ke;
  cwdReadKey(file, d, &kd);
  cwdReadKey(file, e, &ke);
  if (std::trunc(frame) < static_cast<float>(kd.frame)) {
    std::memcpy(out, kd.values, sizeof(float) * static_cast<size_t>(count));
    return;
  }
  if ((kd.flags & kCwdKeySpline) != 0) {
    if (d == e) {
      std::memcpy(out, kd.values, sizeof(float) * static_cast<size_t>(count));
      return;
    }
    // The curve runs through up to four neighbours: the key before d, d, e and the key after e.
    // With only d and e present it is a straight line.
    CwdKey points[4];
    int32_t n = 0;
    if (kd.prev != -1 && cwdReadKey(file, kd.prev, &points[n])) ++n;
    points[n++] = kd;
    if (kd.next != -1) points[n++] = ke;
    if (ke.next != -1 && cwdReadKey(file, ke.next, &points[n])) ++n;
    for (int32_t v = 0; v < count; ++v) {
      if (n < 2) {
        out[v] = kd.values[v];
        continue;
      }
      float xs[4], ys[4];
      for (int32_t i = 0; i < n; ++i) {
        xs[i] = static_cast<float>(points[i].frame);
        ys[i] = points[i].values[v];
      }
      out[v] = lagrange(xs, ys, n, frame);
    }
    return;
  }
  // The flag sits on the key being approached: the value stays at d until the frame reaches e.
  if ((ke.flags & kCwdKeyHold) != 0) {
    std::memcpy(out, kd.values, sizeof(float) * static_cast<size_t>(count));
    return;
  }
  const float span = static_cast<float>(ke.frame) - static_cast<float>(kd.frame);
  // Between keys at 10 and 20, frame 12.5 gives t = 0.25, so values 4 and 8 blend to 5. Keys
  // sharing a frame would divide by zero, so t is 0 there.
  const float t = d == e || span == 0.0f ? 0.0f : (frame - static_cast<float>(kd.frame)) / span;
  for (int32_t v = 0; v < count; ++v) out[v] = kd.values[v] * (1.0f - t) + ke.values[v] * t;
}

// Phase 2 handles events and the end test, phase 3 the value tracks, and phase 0 both. In phase 2
// the result is -1 for ended, 1 for nothing left to play and 0 otherwise, and the caller feeds it
// back as endFlag in phase 3. In the other phases 0 means ended and 1 means go on.
int32_t cwpPlayerStep(CwdPlayer* p, float out[kCwdOutputFloats], int32_t work, float step, int32_t endFlag,
                      int32_t phase) {
  CwdEntry entry;
  if (!readEntry(p, &entry)) return 0;
  const CwdFile& file = p->fileWork->file;
  int32_t r = endFlag;
  // Phase 3 is left out so that an update split into two phases does not fire the same event
  // twice.
  if ((phase == 0 || phase == 2) && p->cursors[kCwdEventTrack] != -1) {
    // A handler that keeps jumping back could hold the step forever; the walk is bounded.
    const uint64_t limit = 4ull * file.keyCount + 64;
    for (uint64_t guard = 0; guard < limit && p->cursors[kCwdEventTrack] != -1; ++guard) {
      CwdKey key;
      if (!cwdReadKey(file, p->cursors[kCwdEventTrack], &key)) {
        p->cursors[kCwdEventTrack] = -1;
        break;
      }
      // Keys passed over by a large step still fire in order: moving from frame 3 to 8 runs the
      // events on 5 and 7 in one call.
      if (std::trunc(p->frame) < static_cast<float>(key.frame)) break;
      uint32_t number = kCwdEventCount;
      CwdEventArgs args{};
      if (!cwdEventPayload(file, key.payload, &number, &args) || number >= static_cast<uint32_t>(kCwdEventCount)) {
        r = 0;
        break;
      }
      // An event without a handler counts as done, so the cursor moves on.
      int32_t flags = kCwdEventAdvance;
      void** table = p->fileWork->handlers;
      if (table != nullptr && table[number] != nullptr)
        flags = reinterpret_cast<CwdEventHandler>(table[number])(p, file.data + key.payload, &args, work);
      // In phase 0 this leaves before a track is written or the frame advances, and the callback
      // reports the player as ended.
      if ((flags & kCwdEventStopStep) != 0) return 0;
      // Meant for handlers that moved the frame: the cursor is found again from it, and this takes
      // precedence over advancing. eventState is cleared whenever the cursor is set anew, so a
      // handler that stays on its key can keep its progress there.
      if ((flags & kCwdEventReseek) != 0) {
        p->eventState = 0;
        p->cursors[kCwdEventTrack] = seekEvent(file, entry, p->frame);
        if (p->cursors[kCwdEventTrack] == -1) break;
      } else if ((flags & kCwdEventAdvance) != 0) {
        p->eventState = 0;
        p->cursors[kCwdEventTrack] = key.next;
        if (key.next == -1) break;
      }
      r = 0;
      // A handler that neither moves on nor stops would be called again at once, for ever.
      if ((flags & kCwdEventStopProcessing) != 0 || (flags & (kCwdEventAdvance | kCwdEventReseek)) == 0) break;
    }
  }
  if (phase == 2) {
    // Still 1 only if no event was handled above. One value track with a later key is then enough
    // to clear it.
    if (r == 1) {
      for (int32_t t = 0; t < kCwdTrackCount && r == 1; ++t) {
        if (t == kCwdEventTrack || p->cursors[t] == -1) continue;
        if (laterKeyExists(file, p->cursors[t], p->frame)) r = 0;
      }
    }
  } else {
    for (int32_t t = 0; t < kCwdTrackCount; ++t) {
      if (t == kCwdEventTrack) continue;
      if (p->cursors[t] == -1) {
        trackDefault(t, entry.kind, out);
        continue;
      }
      CwdKey key;
      int32_t d = p->cursors[t];
      cwdReadKey(file, d, &key);
      // The frame can go backwards, for instance when an event handler changes it. The walk below
      // only moves forward, so it starts again from the first key.
      if (p->frame < static_cast<float>(key.frame)) {
        d = entry.firstKey[t];
        cwdReadKey(file, d, &key);
      }
      uint32_t walked = 0;
      // Stops on the last key not later than the frame: with keys at 0, 10 and 20, frame 15
      // settles on 10. The count ends the walk if the chain loops.
      while (key.next != -1 && walked < file.keyCount) {
        CwdKey next;
        if (!cwdReadKey(file, key.next, &next) || static_cast<float>(next.frame) > p->frame) break;
        d = key.next;
        key = next;
        ++walked;
      }
      int32_t e = d;
      if (key.next != -1) {
        CwdKey next;
        cwdReadKey(file, key.next, &next);
        // A following key with no link back is not blended towards; the value stays on d until
        // that key is reached. Either way a key lies ahead, so the animation is not over.
        e = next.prev == -1 ? d : key.next;
        r = 0;
      }
      const int32_t at = outputAt(t);
      if (at >= 0) cwpKeyInterpolate(t, file, d, e, p->frame, out + at);
      p->cursors[t] = d;
    }
  }
  // Advances after sampling, so the first step shows the starting frame. The callback passes a
  // step of 0 in phase 2, which leaves the advance to phase 3.
  p->frame += step;
  const bool ends = r == 1 && (entry.flags & kCwdEntryEndWithAnimation) != 0;
  if (phase == 2) return ends ? -1 : r;
  return ends ? 0 : 1;
}

int32_t cwpPlayerCallback(int32_t, JsSubWork* sub, Matrix44*, JsJoint* joint) {
  auto* data = jsSubWorkData<CwdPlayerData>(sub);
  JsWork* w = JS_GetWork(data->work);
  if (w == nullptr) return 0;
  const float step = stepOf(w);
  // The keyframe bit must be set both in the system flags and in the work's state. If either is
  // clear, no event fires and the frame stands still.
  if ((JS_GetSystemFlags() & static_cast<uint32_t>(w->state) & kJsFlagKeyframe) == 0) return 0;
  CwdPlayer* p = &data->player;
  float out[kCwdOutputFloats] = {};
  // Outside phases 2 and 3 the work is being updated in one go.
  const int32_t phase = JS_IsReady() ? JS_GetJointRunPhase() : 0;
  if (phase == 2) {
    // Kept for phase 3, which needs to know whether anything is left to play. Here, as below, an
    // ended player is reported as 2.
    data->kept = cwpPlayerStep(p, out, data->work, 0.0f, 1, 2);
    return data->kept == -1 ? 2 : 0;
  }
  if (phase == 3) {
    if (cwpPlayerStep(p, out, data->work, step, data->kept, 3) == 0) return 2;
  } else if (cwpPlayerStep(p, out, data->work, step, 1, 0) == 0) {
    return 2;
  }
  // An event handler run by the step may have ended the work, so this is checked again before the
  // joint is written.
  if (!JS_WorkIsLive(data->work) || p->fileWork == nullptr) return 0;
  CwdEntry entry;
  if (!cwdReadEntry(p->fileWork->file, p->entry, &entry)) return 0;
  joint->marks = kJsMarkWritten;
  if (entry.kind == kCwdKindView) {
    // Views store x and y as fractions of the canvas: 0.5 on a canvas 1280 wide gives 640. The
    // third value is used as it is.
    joint->position = {p->fileWork->file.width * out[0], p->fileWork->file.height * out[1], out[2]};
  } else {
    joint->position = {out[0], out[1], out[2]};
  }
  joint->rotation = {out[3], out[4], out[5]};
  if (entry.kind == kCwdKindCamera) {
    // The camera's third track goes to the colour, and cwpViewCallback multiplies it by the
    // combined scale; a unit scale here leaves the track's own values unchanged.
    joint->scale = {1.0f, 1.0f, 1.0f};
    joint->colour = {out[6], out[7], out[8]};
  } else {
    joint->scale = {out[6], out[7], out[8]};
    joint->colour = {out[9], out[10], out[11]};
  }
  joint->alpha = out[12];
  joint->texOffset[0] = out[13];
  joint->texOffset[1] = out[14];
  return 0;
}

// Acts on the two draw commands alone and returns 0 in all cases. The record's matrix supplies the
// position, while rotation and scale are gathered from the joints.
int32_t cwpViewCallback(JsWork* w, JsSubWork* sub, int32_t command, void* argument, intptr_t) {
  if ((command != kJsCmdDraw && command != kJsCmdViewDraw) || argument == nullptr) return 0;
  CwdPlayer* p;
  std::memcpy(&p, sub->data, sizeof p);
  CwdEntry entry;
  if (!readEntry(p, &entry)) return 0;
  const auto* record = static_cast<const JsDrawRecord*>(argument);
  const Vector3 at = jsMatrixTranslation(*record->matrix);
  Vector3 rotation{}, scale{1.0f, 1.0f, 1.0f};
  JS_JointsRotationScale(w, kJsJointCount - 1, &rotation, &scale);
  if (entry.kind == kCwdKindCamera) {
    if (w->root != nullptr) {
      // Folds the root into the camera: its row lengths multiply the scale, and the direction of
      // its third row changes the first two angles. The root's roll is not applied.
      const Vector3 lengths = jsMatrixRowLengths(w->root->matrix);
      scale = {scale.x * lengths.x, scale.y * lengths.y, scale.z * lengths.z};
      Vector3 angles{};
      JS_AnglesFromVector(w->root->matrix.m[2][0], w->root->matrix.m[2][1], w->root->matrix.m[2][2], &angles);
      rotation = {rotation.x - angles.x, rotation.y + angles.y, rotation.z};
    }
    float colour[4];
    JS_JointsColour(w, kJsJointCount - 1, colour);
    const float parameters[3] = {colour[0] * scale.x, colour[1] * scale.y, colour[2] * scale.z};
    float position[3] = {at.x, at.y, at.z};
    Vector3 sway{};
    if (swayOffset(0, &sway)) {
      Matrix44 r;
      mtxComposeTRS(&r, 0, 0, 0, rotation.x, rotation.y, rotation.z, 1, 1, 1);
      // The sway is turned by the camera's rotation so it follows the camera's own axes. The
      // fourth component is 0 because this is an offset, not a point.
      Vector4 in{sway.x, sway.y, sway.z, 0.0f}, moved{};
      r.Transform(&moved, in);
      position[0] += moved.x;
      position[1] += moved.y;
      position[2] += moved.z;
    }
    const float angles[3] = {rotation.x, rotation.y, rotation.z};
    JS_NotifyCamera(position, angles, parameters);
    return 0;
  }
  if (entry.kind == kCwdKindView) {
    Vector3 sway{};
    float x = at.x, y = at.y;
    if (swayOffset(1, &sway)) {
      x += sway.x;
      y += sway.y;
    }
    Matrix44 t, s, r;
    mtxIdentity(&t);
    t.m[3][0] = -x;
    t.m[3][1] = -y;
    mtxScaling(&s, scale);
    mtxRotationZ(&r, rotation.z);
    // Moves the view position to the origin first, so scaling and rotation happen around it. With
    // the view at x = 640 and a scale of 2, a point at 650 lands on 20 before rotation. The matrix
    // is shared through the file work, so the view drawn last decides it.
    p->fileWork->view = mul(mul(t, s), r);
  }
  return 0;
}

// Checks the slot that cwpSetupEntryWork fills, and compares the motion function before the cast:
// only with this callback does the data hold a CwdPlayerData. Null covers works that are idle or
// driven in another way.
CwdPlayer* cwpWorkPlayer(int32_t n) {
  JsWork* w = JS_GetWork(n);
  if (w == nullptr || w->state == 0 || w->runMode != kJsRunKeyframe) return nullptr;
  JsSubWork* s = JS_SubWorkGet(n, 1, 1);
  if (s == nullptr || s->type != kJsSubMotion || s->motion != cwpPlayerCallback) return nullptr;
  return &jsSubWorkData<CwdPlayerData>(s)->player;
}

// Variables ------------------------------------------------------------------------------------------------

int32_t cwpPlayerGetVar(const CwdPlayer* p, int32_t n) {
  return p != nullptr && n >= 0 && n < kCwdPlayerVars ? p->vars[n] : -1;
}

int32_t cwpPlayerSetVar(CwdPlayer* p, int32_t n, int32_t value) {
  if (p == nullptr || n < 0 || n >= kCwdPlayerVars) return 0;
  p->vars[n] = value;
  return 1;
}

// A work without a keyframe player reads as -1. A variable may itself hold -1, so the result alone
// does not tell the two apart.
int32_t cwpWorkGetVar(int32_t work, int32_t n) { return cwpPlayerGetVar(cwpWorkPlayer(work), n); }
int32_t cwpWorkSetVar(int32_t work, int32_t n, int32_t value) { return cwpPlayerSetVar(cwpWorkPlayer(work), n, value); }

int32_t cwpTreeSetVar(JsWorkRoot* root, int32_t n, int32_t value) {
  if (root == nullptr) return 0;
  int32_t set = 0;
  int32_t guard = 0;
  // The guard bounds the walk by the number of works, so a looped sibling chain cannot hold it.
  // Works without a player add 0 to the result.
  for (int32_t w = root->firstChild; JS_GetWork(w) != nullptr && guard <= JS_GetWorkCount(); w = JS_WorkGetNext(w), ++guard)
    set += cwpWorkSetVar(w, n, value);
  return set;
}

int32_t cwpFileVarGet(const CwFileWork* fw, int32_t n) {
  return fw != nullptr && n >= 0 && n < kCwdFileVars ? fw->vars[n] : 0;
}

int32_t cwpFileVarSet(CwFileWork* fw, int32_t n, int32_t value) {
  if (fw == nullptr || n < 0 || n >= kCwdFileVars) return 0;
  fw->vars[n] = value;
  return 1;
}

int32_t cwpRootGetValue(const JsWorkRoot* root, int32_t n) {
  return root != nullptr && n >= 0 && n < 4 ? root->user[n] : -1;
}

int32_t cwpRootSetValue(JsWorkRoot* root, int32_t n, int32_t value) {
  if (root == nullptr || n < 0 || n >= 4) return -1;
  root->user[n] = value;
  return 1;
}

// Space 0 is the player, 1 its file work and 2 the root of the given work, which needs no player.
// The address is good only while its owner lives.
int32_t* cwpGetVarAddress(CwdPlayer* p, int32_t work, int32_t space, int32_t n) {
  switch (space) {
    case 0:
      return p != nullptr && n >= 0 && n < kCwdPlayerVars ? &p->vars[n] : nullptr;
    case 1:
      return p != nullptr && p->fileWork != nullptr && n >= 0 && n < kCwdFileVars ? &p->fileWork->vars[n] : nullptr;
    case 2: {
      JsWorkRoot* root = JS_WorkGetRoot(work);
      return root != nullptr && n >= 0 && n < 4 ? &root->user[n] : nullptr;
    }
    default:
      return nullptr;
  }
}

// k counts from 0 and only over matching entries, so 1 asks for the second work with that name.
// Too large or negative a k ends in -1.
int32_t cwpTreeFindWork(const JsWorkRoot* root, const char* entryName, int32_t k) {
  if (root == nullptr || entryName == nullptr) return -1;
  int32_t seen = 0;
  int32_t guard = 0;
  for (int32_t w = root->firstChild; JS_GetWork(w) != nullptr && guard <= JS_GetWorkCount(); w = JS_WorkGetNext(w), ++guard) {
    const CwdPlayer* p = cwpWorkPlayer(w);
    CwdEntry entry;
    if (!readEntry(p, &entry) || !cwdEntryNameIs(entry, entryName)) continue;
    if (seen++ == k) return w;
  }
  return -1;
}

// Tests the same two keyframe bits that cwpPlayerCallback requires, along with the run mode set by
// cwpSetupEntryWork.
bool cwpIsAnimating(int32_t n) {
  const JsWork* w = JS_GetWork(n);
  return w != nullptr && (JS_GetSystemFlags() & kJsFlagKeyframe) != 0 &&
         (static_cast<uint32_t>(w->state) & kJsFlagKeyframe) != 0 && w->runMode == kJsRunKeyframe;
}

void cwpSetEventHandler(void** table, int32_t n, CwdEventHandler handler) {
  if (table == nullptr || n < 0 || n >= kCwdEventCount) return;
  // cwpPlayerStep casts this back to CwdEventHandler, so the stored function must have that
  // signature. Storing null makes the event simply advance.
  table[n] = reinterpret_cast<void*>(handler);
}
