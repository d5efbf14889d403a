/*
 * Carries out the event keys of CWD files: each handler reads its arguments by byte offset from
 * the event payload and turns them into calls on work n. Models, sheets, textures and sound banks
 * are reached by index through the resource links of the player's file work. Handlers answer
 * kCwdEventAdvance, except that a taken jump asks for a reseek or a stop. The sway event instead
 * writes one global record that outlives the event: swayStep moves its transition and phases on
 * each call, and swayOffset turns the current state into an offset.
 */
#include "script/cwd/CwdEvents.h"

#include <cmath>
#include <cstring>

#include "graphics/math/SwayOscillator.h"
#include "middleware/sound/MmPlay.h"
#include "runtime/util/CrtRandom.h"
#include "script/cwd/WorkEffects.h"
#include "script/work/JsSchedule.h"
#include "script/work/JsSoundList.h"
#include "script/work/JsTransform.h"

namespace {

// Work -1 means no owner. A plain zeroed record would name work 0, and swayStep would then compare
// serials with an unrelated work.
JsSway gSway = [] {
  JsSway s{};
  s.work = -1;
  return s;
}();

// Channel codes of the events to the work's channel groups.
int32_t channelOf(int32_t code) {
  // Code 0 and unknown codes both fall through to the position group.
  switch (code) {
    case 1:
      return kJsChannelRotation;
    case 2:
      return kJsChannelScale;
    case 3:
      return kJsChannelColour;
    case 4:
      return kJsChannelAlpha;
    case 5:
      return kJsChannelTexOffset;
    default:
      return kJsChannelPosition;
  }
}

// Without a readable entry the answer is 0, which equals kCwdKind3d, so callers then take the 3D
// path.
int32_t entryKind(const CwdPlayer* p) {
  CwdEntry entry;
  return p != nullptr && p->fileWork != nullptr && cwdReadEntry(p->fileWork->file, p->entry, &entry) ? entry.kind : 0;
}

bool is2d(int32_t kind) { return kind == kCwdKind2d || kind == kCwdKindView; }

// The index comes straight from an event payload, so it is tested against the file's resource
// count before the link table is touched.
const CwdResourceLink* resourceLink(const CwdPlayer* p, int32_t index) {
  if (p == nullptr || p->fileWork == nullptr || p->fileWork->resources == nullptr || index < 0 ||
      static_cast<uint32_t>(index) >= p->fileWork->file.resourceCount)
    return nullptr;
  return &p->fileWork->resources[index];
}

// Creates a work from the entry at offset 64, under the same owner key and root, and lets the
// flags at 68 choose what joint 0 takes over from the spawning work: 1 position, 2 rotation, 4
// scale, 0x10 colour, 0x20 alpha, 0x40 texture offset. Flag 8 also makes it a child of the last
// joint.
int32_t onSpawn(CwdPlayer* p, const uint8_t*, CwdEventArgs* a, int32_t n) {
  JsWork* w = JS_GetWork(n);
  if (w == nullptr || p->fileWork == nullptr) return kCwdEventAdvance;
  const int32_t entry = a->i32(64);
  const int32_t flags = a->i32(68);
  const int32_t made = JS_WorkCreate(w->ownerKey, w->root);
  if (made < 0) return kCwdEventAdvance;
  JsWork* m = JS_GetWork(made);
  m->fileWork = p->fileWork;
  m->unscaled = w->unscaled;
  // The entry is set up before the flags are applied, so the inherited values are written on top
  // of the setup.
  cwpSetupEntryWork(made, p->fileWork, entry);
  JsJoint& j0 = m->joints[0];
  if ((flags & 1) != 0) {
    // A child takes the position of joint 1 as it stands, because the parent link made at the end
    // supplies the parent's transform. A free work needs the world position, so the whole joint
    // chain is evaluated.
    if ((flags & 8) != 0) {
      const Vector3& at = w->joints[1].position;
      JS_JointSetPosition(&j0, at.x, at.y, at.z);
    } else {
      Matrix44 world;
      JS_WorkEvalJoints(kJsEvalRoot, w, kJsJointCount - 1, &world);
      const Vector3 at = jsMatrixTranslation(world);
      JS_JointSetPosition(&j0, at.x, at.y, at.z);
    }
  }
  if ((flags & 2) != 0) {
    // The angles of the joints are added axis by axis, not composed as matrices: joints turned 0.5
    // and 0.25 about y give 0.75.
    Vector3 sum{};
    for (const JsJoint& j : w->joints) sum = {sum.x + j.rotation.x, sum.y + j.rotation.y, sum.z + j.rotation.z};
    JS_JointSetRotation(&j0, sum.x, sum.y, sum.z);
  }
  if ((flags & 4) != 0) {
    const Vector3 s = JS_JointsScale(w, kJsJointCount - 1);
    JS_JointSetScale(&j0, s.x, s.y, s.z);
  }
  float colour[4];
  JS_JointsColour(w, kJsJointCount - 1, colour);
  if ((flags & 0x10) != 0) JS_JointSetColour(&j0, colour[0], colour[1], colour[2]);
  if ((flags & 0x20) != 0) JS_JointSetAlpha(&j0, colour[3]);
  if ((flags & 0x40) != 0) {
    float tex[2];
    JS_JointsTexOffset(w, kJsJointCount - 1, tex);
    JS_JointSetTexOffset(&j0, tex[0], tex[1]);
  }
  if ((flags & 8) != 0) JS_WorkSetParent(made, n, kJsJointCount - 1);
  return kCwdEventAdvance;
}

// Moves the player to the frame at offset 0 if the condition at 4 holds for the variable named by
// 8 and 12 and the constant k at 16. Condition 0 needs no variable; the others fail when the
// variable has no address, even the random one, which does not read it.
int32_t onJump(CwdPlayer* p, const uint8_t*, CwdEventArgs* a, int32_t n) {
  const int32_t target = a->i32(0);
  const int32_t condition = a->i32(4);
  const int32_t k = a->i32(16);
  int32_t* v = cwpGetVarAddress(p, n, a->i32(8), a->i32(12));
  bool jump = false;
  if (condition == 0) {
    jump = true;
  } else if (v != nullptr) {
    switch (condition) {
      case 1:
        // A counted loop: with k = 3 and the variable at 0, three visits jump and leave it at 1, 2
        // and 3. The fourth resets it to 0 and carries on, ready for the next round.
        if (*v < k) {
          ++*v;
          jump = true;
        } else {
          *v = 0;
        }
        break;
      case 2:
        // k is a percentage: the remainder is 0 to 99, so 100 or more is certain and 0 or less is
        // refused.
        jump = k > 0 && crtRand() % 100 < k;
        break;
      case 3:
        jump = *v == k;
        break;
      case 4:
        jump = *v != k;
        break;
      case 5:
        jump = *v <= k;
        break;
      case 6:
        jump = *v >= k;
        break;
      case 7:
        jump = (*v & k) != 0;
        break;
      case 8:
        jump = (*v & k) == 0;
        break;
      default:
        break;
    }
  }
  if (!jump) return kCwdEventAdvance;
  // A jump to the whole frame the player is already on would lead back to this same key. At frame
  // 12.7 with target 12 the frame is left alone and no reseek is requested.
  if (static_cast<int32_t>(std::trunc(p->frame)) == target) return kCwdEventStopProcessing;
  p->frame = static_cast<float>(target);
  return kCwdEventReseek;
}

// Puts a linked model or sheet on joint 7 and then selects the value at offset 60 on it. Links of
// other kinds are passed over before the joint is changed.
int32_t onAttach(CwdPlayer* p, const uint8_t*, CwdEventArgs* a, int32_t n) {
  const CwdResourceLink* link = resourceLink(p, a->i32(64));
  JsWork* w = JS_GetWork(n);
  if (link == nullptr || link->object == nullptr || w == nullptr) return kCwdEventAdvance;
  const int32_t kind = entryKind(p);
  if (link->kind == kCwdResourceModel)
    JS_ModelAttach(n, 7, static_cast<Cl3MemberCopy*>(link->object), w->ownerKey, is2d(kind) ? kJsSubObject2d : kJsSubObject3d);
  else if (link->kind == kCwdResourceSheet)
    JS_SheetAttach(n, 7, link->object, p->fileWork->groupKey, p->fileWork->scaleX, p->fileWork->scaleY);
  else
    return kCwdEventAdvance;
  JsJoint& j7 = w->joints[7];
  // The bits 0x800 and 0x1000 exclude each other: one is cleared as the other is set, so a joint
  // that served the other kind before does not keep both.
  if (is2d(kind))
    j7.renderFlags = (j7.renderFlags & ~0x800) | 0x1000;
  else
    j7.renderFlags = (j7.renderFlags & ~0x1000) | 0x800;
  int32_t value = a->i32(60);
  // The command addresses the object on joint 7, so it has to follow the attach.
  JS_SubWorkCommand(n, 7, 0, kJsCmdSelect, &value, 0);
  return kCwdEventAdvance;
}

// Moves one channel of a joint to a target over a number of frames. Flags 1, 2 and 4 randomise the
// three components, 8 the frame count and 0x10 the arc height; 0x20 chooses the arc form, 0x40 an
// absolute target.
int32_t onTween(CwdPlayer*, const uint8_t*, CwdEventArgs* a, int32_t n) {
  const int32_t flags = a->i32(0);
  const int32_t joint = a->i32(4);
  const int32_t channel = channelOf(a->i32(8));
  int32_t frames = a->i32(12);
  if ((flags & 0x08) != 0) frames = jsRandomInt(frames, a->i32(16));
  const float given[3] = {a->f32(20), a->f32(24), a->f32(28)};
  float v[3];
  // Bit i randomises component i between its given value and the bound at 32 + 4 * i. Flags 5
  // therefore vary the first and third, with bounds at 32 and 40.
  for (int32_t i = 0; i < 3; ++i)
    v[i] = (flags & (1 << i)) != 0 ? jsRandomFloat(given[i], a->f32(32 + 4 * static_cast<uint32_t>(i))) : given[i];
  // Longer payloads add a source word per component. Values 2 to 4 copy given component 0 to 2,
  // replacing any random result: source 3 in the first slot sets v[0] to given[1]. The copy uses
  // the given value, not the randomised one.
  if (a->size > 52) {
    for (int32_t i = 0; i < 3; ++i) {
      const int32_t source = a->i32(52 + 4 * static_cast<uint32_t>(i));
      if (source >= 2 && source <= 4) v[i] = given[source - 2];
    }
  }
  const int32_t absolute = (flags & 0x40) != 0 ? 1 : 0;
  if ((flags & 0x20) != 0) {
    float height = a->f32(44);
    if ((flags & 0x10) != 0) height = jsRandomFloat(height, a->f32(48));
    JS_ArcTweenAttach(n, joint, channel, (flags & 0x80) != 0 ? 1 : 0, absolute, v[0], v[1], v[2], height, frames);
  } else {
    JS_TweenAttach(n, joint, channel, 0, absolute, v[0], v[1], v[2], frames);
  }
  return kCwdEventAdvance;
}

int32_t onObjectCommand(CwdPlayer*, const uint8_t*, CwdEventArgs* a, int32_t n) {
  const int32_t flags = a->i32(4);
  // Flag 2 draws between the words at 0 and 8. The whole flag word is also handed to the command.
  int32_t value = (flags & 2) != 0 ? jsRandomInt(a->i32(0), a->i32(8)) : a->i32(0);
  JS_SubWorkCommand(n, 7, 0, kJsCmdSelect, &value, flags);
  return kCwdEventAdvance;
}

int32_t onOscillate(CwdPlayer*, const uint8_t*, CwdEventArgs* a, int32_t n) {
  const float first[3] = {a->f32(12), a->f32(16), a->f32(20)};
  const float second[3] = {a->f32(24), a->f32(28), a->f32(32)};
  JS_OscillateAttach(n, a->i32(0), channelOf(a->i32(4)), a->i32(8) & 1, first, second, a->f32(36));
  return kCwdEventAdvance;
}

int32_t onVelocity(CwdPlayer*, const uint8_t*, CwdEventArgs* a, int32_t n) {
  const float v0[3] = {a->f32(12), a->f32(16), a->f32(20)};
  const float v1[3] = {a->f32(24), a->f32(28), a->f32(32)};
  JS_VelocityAttach(n, a->i32(0), channelOf(a->i32(4)), v0, v1, a->f32(36));
  return kCwdEventAdvance;
}

int32_t onRelease(CwdPlayer*, const uint8_t*, CwdEventArgs* a, int32_t n) {
  const int32_t code = a->i32(8);
  // Code 999 passes 0 in place of a channel group; it must be caught here because channelOf would
  // turn it into position.
  JS_SubWorkRelease(n, a->i32(4), code == 999 ? 0 : channelOf(code));
  return kCwdEventAdvance;
}

int32_t onSound(CwdPlayer* p, const uint8_t*, CwdEventArgs* a, int32_t n) {
  const int32_t flags = a->i32(0);
  // Plays for type 3 at offset 4; other types end here without a sound.
  if (a->i32(4) != 3) return kCwdEventAdvance;
  const CwdResourceLink* link = resourceLink(p, a->i32(32));
  if (link == nullptr || link->kind != kCwdResourceSound || link->object == nullptr) return kCwdEventAdvance;
  const bool positioned = (flags & 2) != 0;
  mmPlayHandle* handle =
      mmSePlayAcbSimple(static_cast<mmAcbRecord*>(link->object), a->i32(24), positioned ? 1 : 0, 0, 0);
  if (handle == nullptr) return kCwdEventAdvance;
  // The handle is listed under the work and its owner key before the list calls below refer to it.
  // The volume at offset 8 is applied just to positioned sounds.
  JS_SoundListAdd(kJsSoundSe, n, JS_WorkGetOwnerKey(n), handle);
  if (positioned) {
    JS_SoundListSetPositioned(handle, n, (flags & 4) != 0);
    JS_SoundListSetVolume(handle, a->f32(8), 0);
  }
  return kCwdEventAdvance;
}

// Attaches a ribbon to joint 7 and, with flag 1, a second one to joint 6 using the vectors at 40
// and 52. A missing link cancels the event, but a link of another kind still gives a ribbon, with
// a null texture.
int32_t onRibbon(CwdPlayer* p, const uint8_t*, CwdEventArgs* a, int32_t n) {
  const int32_t flags = a->i32(0);
  const CwdResourceLink* link = resourceLink(p, a->i32(12));
  if (link == nullptr) return kCwdEventAdvance;
  auto* texture = link->kind == kCwdResourceTexture ? static_cast<TextureRecord*>(link->object) : nullptr;
  const int32_t kind = entryKind(p);
  const float lag = static_cast<float>(a->i32(4));
  const int32_t segments = a->i32(8);
  auto triple = [&](uint32_t at) { return Vector3{a->f32(at), a->f32(at + 4), a->f32(at + 8)}; };
  int32_t render = kind == kCwdKind3d || kind == kCwdKindCamera ? 0xC01 : (is2d(kind) ? 0x1401 : 0x401);
  if ((flags & 2) != 0) render |= 2;
  if ((flags & 4) != 0) render |= 4;
  // One of three exclusive bits is chosen, and bit 30 wins over bit 31. For a 3D entry, flags
  // 0xC0000002 give 0xC01 | 2 | 0x20000 = 0x20C03.
  if ((flags & 0x40000000) != 0)
    render |= 0x20000;
  else if ((static_cast<uint32_t>(flags) & 0x80000000u) != 0)
    render |= 0x40000;
  else
    render |= 0x10000;
  JS_RibbonAttach(n, 7, texture, 0.0f, lag, segments, triple(16), triple(28));
  if (JsJoint* j = JS_JointGet(n, 7)) j->renderFlags = render;
  if ((flags & 1) != 0) {
    JS_RibbonAttach(n, 6, texture, 0.0f, lag, segments, triple(40), triple(52));
    if (JsJoint* j = JS_JointGet(n, 6)) j->renderFlags = render;
  }
  int32_t value = 0;
  JS_SubWorkCommand(n, 7, 0, kJsCmdSelect, &value, 0);
  return kCwdEventAdvance;
}

int32_t onSoundVolume(CwdPlayer*, const uint8_t*, CwdEventArgs* a, int32_t n) {
  // Addresses the sounds by the work's serial, over all sound kinds, with the volume at 4 and the
  // word at 8.
  JS_SoundListSetVolumeSerial(JS_WorkGetSerial(n), a->f32(4), a->i32(8), kJsSoundAllKinds);
  return kCwdEventAdvance;
}

int32_t onSway(CwdPlayer*, const uint8_t*, CwdEventArgs* a, int32_t n) {
  const int32_t flags = a->i32(0);
  // The cleared amplitudes stay cleared in the file image: a second run finds them 0.
  if ((flags & 1) == 0) a->setI32(20, 0);
  // An integer 0 has the same bits as 0.0f, so setI32 can clear a float argument. The clearing
  // must come before the amplitudes are read below.
  if ((flags & 2) == 0) a->setI32(24, 0);
  if ((flags & 8) == 0) a->setI32(28, 0);
  const float speeds[3] = {a->f32(4), a->f32(8), a->f32(12)};
  const float amplitudes[3] = {a->f32(20), a->f32(24), a->f32(28)};
  int32_t swayFlags = 0;
  // The event's bits differ from the record's: 0x20 becomes kJsSwayRandom (0x10) and 0x10 becomes
  // kJsSwaySettle (0x2).
  if ((flags & 0x20) != 0) swayFlags |= kJsSwayRandom;
  if ((flags & 0x10) != 0) swayFlags |= kJsSwaySettle;
  swaySet(&gSway, swayFlags, a->i32(16), speeds, amplitudes, a->f32(32), a->f32(36), n);
  return kCwdEventAdvance;
}

int32_t onVariable(CwdPlayer* p, const uint8_t*, CwdEventArgs* a, int32_t n) {
  int32_t* v = cwpGetVarAddress(p, n, a->i32(4), a->i32(8));
  if (v == nullptr) return kCwdEventAdvance;
  const int32_t operand = a->i32(16);
  switch (a->i32(12)) {
    case 0:
      *v = operand;
      break;
    // Adding and subtracting go through unsigned so that overflow wraps: 0x7fffffff plus 1 becomes
    // the lowest int instead of undefined behaviour.
    case 1:
      *v = static_cast<int32_t>(static_cast<uint32_t>(*v) + static_cast<uint32_t>(operand));
      break;
    case 2:
      *v = static_cast<int32_t>(static_cast<uint32_t>(*v) - static_cast<uint32_t>(operand));
      break;
    case 3:
      *v &= operand;
      break;
    case 4:
      *v |= operand;
      break;
    default:
      break;
  }
  return kCwdEventAdvance;
}

// t is the share of the transition still to run: 1 gives the start values, 0 the end values.
void toward(JsSway* s, float t) {
  for (int32_t i = 0; i < 3; ++i) {
    s->speeds[i] = s->endSpeeds[i] * (1.0f - t) + s->startSpeeds[i] * t;
    s->amplitudes[i] = s->endAmplitudes[i] * (1.0f - t) + s->startAmplitudes[i] * t;
  }
}

}  // namespace

JsSway* jsSway() { return &gSway; }

// A draw of 0 gives b and a draw of 32767 gives a, so both ends can occur and their order does not
// matter.
float jsRandomFloat(float a, float b) {
  const float r = static_cast<float>(crtRand()) / 32767.0f;
  return (1.0f - r) * b + r * a;
}

// For 5 and 2 the low end is 2 and the span 4, giving 2 to 5. Equal bounds give a span of 1 and
// return that value.
int32_t jsRandomInt(int32_t a, int32_t b) {
  const int64_t low = a < b ? a : b;
  const int64_t high = a < b ? b : a;
  return static_cast<int32_t>(low + static_cast<int64_t>(crtRand()) % (high - low + 1));
}

void swayClear(JsSway* s) {
  if (s == nullptr) return;
  *s = JsSway{};
  s->work = -1;
}

void swaySet(JsSway* s, int32_t flags, int32_t frames, const float speeds[3], const float amplitudes[3],
             float factorLow, float factorHigh, int32_t work) {
  if (s == nullptr) return;
  if (JS_WorkIsLive(work)) {
    s->work = work;
    // The serial tells this work from a later one that reuses its index.
    s->serial = JS_WorkGetSerial(work);
  } else {
    s->work = -1;
  }
  for (int32_t i = 0; i < 3; ++i) {
    s->startSpeeds[i] = s->speeds[i];
    s->startAmplitudes[i] = s->amplitudes[i];
    s->endSpeeds[i] = speeds[i] * kWorkHalfPi;
    s->endAmplitudes[i] = amplitudes[i];
  }
  // With no frames the end values apply at once.
  if (frames > 0) {
    s->remaining = static_cast<float>(frames);
    s->length = frames;
  } else {
    s->remaining = 0.0f;
    s->length = 0;
    toward(s, 0.0f);
  }
  // The flags are replaced, not merged, so a new call during the final fade also drops its pending
  // stop.
  s->flags = flags | kJsSwayActive;
  s->factorRange[0] = factorLow;
  s->factorRange[1] = factorHigh;
  if ((flags & kJsSwayRandom) != 0)
    for (float& f : s->factors) f = jsRandomFloat(factorLow, factorHigh);
}

// Advances the sway by one step of the time scale: first the owner check, then the transition,
// then the phases.
void swayStep(JsSway* s) {
  if (s == nullptr || (s->flags & kJsSwayActive) == 0) return;
  if (s->work >= 0 && (!JS_WorkIsLive(s->work) || JS_WorkGetSerial(s->work) != s->serial)) {
    swayClear(s);
    return;
  }
  const float scale = JS_GetTimeScale();
  // The clamp makes the last step land exactly on the end values. With length 60 and 15 left, t is
  // 0.25 and the values are three quarters of the way.
  if (s->remaining > 0.0f) {
    s->remaining -= scale;
    if (s->remaining < 0.0f) s->remaining = 0.0f;
    const float t = s->length == 0 ? 1.0f : s->remaining / static_cast<float>(s->length);
    toward(s, t);
  } else if ((s->flags & kJsSwayStop) != 0) {
    s->flags = 0;
    return;
  } else if ((s->flags & kJsSwaySettle) != 0) {
    // Settling starts a 60-frame fade to zero that belongs to no work. It carries the stop flag,
    // and that branch is tested first, so the sway switches off when the fade has run out instead
    // of starting another.
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    swaySet(s, kJsSwaySettle | kJsSwayStop, 60, zero, zero, 0.0f, 0.0f, -1);
    // The speeds were scaled on entry; zero stays zero.
  }
  for (int32_t i = 0; i < 3; ++i) {
    const float before = s->phases[i];
    s->phases[i] += s->speeds[i] * scale;
    bool wrapped = false;
    // Crossing pi takes off a full turn, so 3.0 + 0.2 becomes about -3.08. Each wrap also draws a
    // new factor for that slot, so the factor changes once per cycle.
    if (s->phases[i] > kWorkPi && before <= kWorkPi) {
      s->phases[i] -= 2.0f * kWorkPi;
      wrapped = true;
    } else if (s->phases[i] < -kWorkPi && before >= -kWorkPi) {
      s->phases[i] += 2.0f * kWorkPi;
      wrapped = true;
    }
    if (wrapped) s->factors[i] = jsRandomFloat(s->factorRange[0], s->factorRange[1]);
  }
}

// out must not be null: it is zeroed before the active test.
bool swayOffset(int32_t index, Vector3* out) {
  *out = Vector3{0.0f, 0.0f, 0.0f};
  if ((gSway.flags & kJsSwayActive) == 0) return false;
  return swayOscillatorEval(gSway.flags, gSway.amplitudes, gSway.phases, gSway.factors, index, out);
}

// The slots are the event numbers stored in the files, so they must stay as they are. A table with
// fewer than kCwdEventCount slots is left untouched.
void cwpRegisterEventHandlers(void** table, int32_t count) {
  if (table == nullptr || count < kCwdEventCount) return;
  cwpSetEventHandler(table, 1, onSpawn);
  cwpSetEventHandler(table, 2, onJump);
  cwpSetEventHandler(table, 3, onAttach);
  cwpSetEventHandler(table, 5, onTween);
  cwpSetEventHandler(table, 6, onObjectCommand);
  cwpSetEventHandler(table, 7, onOscillate);
  cwpSetEventHandler(table, 8, onVelocity);
  cwpSetEventHandler(table, 9, onRelease);
  cwpSetEventHandler(table, 10, onSound);
  cwpSetEventHandler(table, 11, onRibbon);
  cwpSetEventHandler(table, 12, onSoundVolume);
  cwpSetEventHandler(table, 13, onSway);
  cwpSetEventHandler(table, 14, onVariable);
}
