#pragma once
// Work effects: the sub-works that scripts and CWD events attach to the joints of a work. Motions
// drive one channel group of a joint over time (tweens with easing, arcs, oscillations, velocity
// ramps, facing); attached objects are updated and drawn at a joint (sprite quads, billboard quads,
// ribbons, effect models, 2D sprite sheets). Motions take one frame per update when the work is
// unscaled, else the current time scale; each starts with elapsed -1, so its first update only
// reaches frame 0.
//
// Sprite sheets are read by the 2D animation subsystem, which lies above the work system: it fills
// WorkSheetHost, and until it does a sheet attaches but draws nothing.

#include <cstdint>

#include "graphics/math/VectorMath.h"
#include "script/work/JsWork.h"

struct Cl3MemberCopy;
struct PrimVertex;
struct TextureRecord;

constexpr float kWorkPi = 3.1415927f;
constexpr float kWorkHalfPi = 1.5707964f;
constexpr float kWorkKeep = 899990.0f;      // a channel value from here up leaves the component alone
constexpr float kWorkKeepMark = 900000.0f;  // what a relative tween stores for such a component
constexpr int32_t kWorkRibbonSamples = 32;

// Eases.
constexpr int32_t kWorkEaseLinear = 0;
constexpr int32_t kWorkEaseIn = 1;
constexpr int32_t kWorkEaseOut = 2;
constexpr int32_t kWorkEaseInOut = 4;
constexpr int32_t kWorkEaseOutIn = 8;

float workEase(int32_t ease, float t);

// Motions: 1 attached, -1 no free sub-work (or a work, joint or channel out of range).
int32_t JS_TweenAttach(int32_t work, int32_t joint, int32_t channel, int32_t ease, int32_t absolute, float x, float y,
                       float z, int32_t frames);
int32_t JS_ArcTweenAttach(int32_t work, int32_t joint, int32_t channel, int32_t ease, int32_t absolute, float x,
                          float y, float z, float height, int32_t frames);
int32_t JS_OscillateAttach(int32_t work, int32_t joint, int32_t channel, int32_t smooth, const float a[3],
                           const float b[3], float period);
int32_t JS_VelocityAttach(int32_t work, int32_t joint, int32_t channel, const float v0[3], const float v1[3],
                          float frames);
int32_t JS_FaceMotionAttach(int32_t work, int32_t joint, int32_t pitchMode, int32_t target, float rate);
int32_t JS_FaceCameraAttach(int32_t work, int32_t joint, int32_t value);
int32_t JS_TurnToPointAttach(int32_t work, int32_t joint, float speed, float x, float y, float z, int32_t pitchMode);
int32_t JS_AdvanceAttach(int32_t work, int32_t joint, int32_t guide, float speedStart, float speedEnd, float frames);

// 1 to 5 for a tween, arc tween, oscillation, velocity ramp or move-along-a-facing in the slot, 0 for
// another motion, -1 for an empty slot.
int32_t JS_EffectKind(int32_t work, int32_t joint, int32_t channel);
float JS_EffectGetElapsed(int32_t work, int32_t joint, int32_t channel);
void JS_EffectSetElapsed(int32_t work, int32_t joint, int32_t channel, float value);

// Attached objects (slot 0).
int32_t JS_SpriteAttach(int32_t work, int32_t joint, float x, float y, float kept, float width, float height,
                        TextureRecord* texture, float sourceX, float sourceY, float sourceWidth, float sourceHeight,
                        int32_t background);
int32_t JS_QuadAttach(int32_t work, int32_t joint, TextureRecord* texture, float left, float top, float width,
                      float height);
int32_t JS_RibbonAttach(int32_t work, int32_t joint, TextureRecord* texture, float kept, float lag, int32_t segments,
                        const Vector3& a, const Vector3& b);
// An MGP2 effect model (the container upload's copy); type 3 draws in 3D, 4 in 2D.
int32_t JS_ModelAttach(int32_t work, int32_t joint, Cl3MemberCopy* model, int32_t ownerKey, int32_t type);
int32_t JS_SheetAttach(int32_t work, int32_t joint, void* sheet, int32_t value, float scaleX, float scaleY);

// The triangles an effect model draws with a draw record, handed to a sink instead of the batcher
// (the draw itself uses this); every table offset, count and vertex index of the model data is
// checked first. The number of triangles.
struct WorkModelSink {
  void (*meshFlags)(int32_t flags, bool is2d, void* user);
  void (*triangle)(const PrimVertex* corners, TextureRecord* texture, void* user);
  void (*meshEnd)(void* user);
  void* user;
  bool gpu = false;  // mesh 0 of a textured 3D model draws from graphics memory with the work programs
};
int32_t workModelWalk(const Cl3MemberCopy* model, const JsDrawRecord* record, bool is2d, float frame,
                      const WorkModelSink& sink);

// What the attached objects read back (null when the slot holds another kind).
struct WorkRibbonState {
  float lag;
  float counter;
  int32_t segments;
  Vector3 a, b;
  Vector3 samplesA[kWorkRibbonSamples + 1];
  Vector3 samplesB[kWorkRibbonSamples + 1];
};
const WorkRibbonState* JS_RibbonState(int32_t work, int32_t joint);
float JS_ModelFrame(int32_t work, int32_t joint);  // -1 without an effect model

// The quads a sprite sheet draws for the selected part, handed to a sink instead of the batcher (the
// draw itself uses this). The sheet is a TIB/TIL member copy: its slots hold the textures of its
// 780-byte entries, and its data the 148-byte cells and 208-byte parts. Cells whose texture index is
// not an entry of the sheet are skipped, and child parts nest at most kWorkSheetDepth deep and
// kWorkSheetParts in all. Corners 0..3 go round the quad; `renderFlags` is each cell's (its own blend
// when the record's flags are negative). The number of quads.
constexpr int32_t kWorkSheetDepth = 8;
constexpr int32_t kWorkSheetParts = 1024;
struct WorkSheetSink {
  void (*quad)(const PrimVertex* corners, TextureRecord* texture, int32_t renderFlags, void* user);
  void* user;
};
int32_t workSheetWalk(const Cl3MemberCopy* sheet, int32_t part, const Matrix44& matrix, const float colour[3],
                      float alpha, const float texOffset[2], int32_t renderFlags, const WorkSheetSink& sink);

// Render flags to the batcher: bit 1 depth test, bit 2 depth writes, bit 7 cull mode 1, else bit 8
// cull mode 2, bit 17 / bit 18 blend 2 / 3, else blend 0. Every attached object but the effect model
// takes them so; the effect model's 3D meshes swap the two culling bits (bit 7 mode 2, bit 8 mode 1).
void workApplyRenderFlags(int32_t flags);
void workApplyModelRenderFlags(int32_t flags, bool is2d);

// Angle helpers: the signed difference reduced into -pi..pi, and an angle reduced into -pi..pi.
float workAngleDifference(float from, float to);
float workAngleReduce(float angle);

// The work shader programs (five vertex programs, one fragment program, four blend variants each).
bool JS_WorkShaderInit();
void JS_WorkShaderTerm();
