#pragma once
// The dungeon maps' logic: the explored area (one bit per 2 x 2 cell, saved with the dungeon's
// state), the soft-edged fog built from it on a worker thread, the full map's zoom and pan, the
// icon table and the rules for cones and warp links, and the map pass's projection. Drawing uses
// these; nothing here touches the graphics device.

#include <atomic>
#include <cstdint>

#include "game/dungeon/CollisionSet.h"
#include "runtime/util/Tween.h"

struct PruvTask;
class PruvTaskManager;
struct TextureRecord;
struct WndObject;

// ---- Explored area ----
constexpr int32_t kMapExploredCells = 256;  // columns and rows
constexpr int32_t kMapExploredBytes = 8192;
// Where the field lives in a dungeon's saved state.
constexpr int32_t kMapExploredOffset = 60;

// Corner map settings (1280 x 720 units) and the full map's.
constexpr float kMiniMapX = 11.0f, kMiniMapY = 15.0f, kMiniMapSize = 133.0f, kMiniMapScale = 35.0f;
constexpr float kFullMapX = 88.0f, kFullMapY = 104.0f, kFullMapW = 784.0f, kFullMapH = 344.0f;
constexpr float kFullMapScale = 128.0f;

// The cell of a world point (trunc(v / 2 + 128)); may lie outside 0..255.
int32_t rdFullMapCellOf(float v);
// Marks the cells seen from the player at (px, pz) with a map rectangle of w x h (1280 x 720 units)
// and scale s: a (w / h x s - 2) x 2 by (s - 2) x 2 area centred on (px - 5, pz + 5). Cells outside
// the 256 x 256 field are not marked.
void rdFullMapMarkExplored(uint8_t* explored, float px, float pz, float w, float h, float s);
bool rdFullMapIsExplored(const uint8_t* explored, int32_t column, int32_t row);

// ---- Fog ----
constexpr int32_t kMapFogSize = 512;
// The 8 x 8 spread kernel, already divided by 4.
void rdFullMapBuildKernel(uint8_t kernel[64]);
// 255 everywhere, the kernel subtracted around every explored cell's texel (2c, 2r), clamped at 0.
void rdFullMapBuildAlpha(const uint8_t* explored, const uint8_t kernel[64], int32_t* alpha);
// RGBA texels: 0x20, 0x2D, 0x81 and the alpha value.
void rdFullMapFillTexels(const int32_t* alpha, uint8_t* pixels);

// The builder: started once per opening, finished flag published last; the pixels are handed over
// before it needs them and taken back only after it has finished.
struct RdFogBuilder {
  std::atomic<uint32_t> flags{0};  // 0x1 started, 0x2 finished, 0x4 cancelled
  std::atomic<uint8_t*> pixels{nullptr};
  const uint8_t* explored = nullptr;
  uint8_t kernel[64] = {};
  int32_t* alpha = nullptr;
  int32_t thread = -1;
};
constexpr uint32_t kFogStarted = 0x1;
constexpr uint32_t kFogFinished = 0x2;
constexpr uint32_t kFogCancelled = 0x4;
// The thread's work, callable directly.
void rdFullMapBuilderRun(RdFogBuilder* b);
// False (and logged) when the builder is running already or its thread cannot start.
bool rdFullMapStartBuilder(RdFogBuilder* b);
// Cancels a builder still waiting for pixels and joins its thread.
void rdFullMapStopBuilder(RdFogBuilder* b);

// ---- Full map controls ----
// Bounds of the ground (x and z, each range holding 0).
struct RdMapBounds {
  float minX, maxX, minZ, maxZ;
};
RdMapBounds rdFullMapComputeBounds(const CollisionTriangle* ground, int32_t count);
// The stick's vertical value beats the wheel; the zoom stays in 1..8.
float rdFullMapZoomStep(float zoom, float stickV, float wheel, float step);
// Pan speed: 4 at zoom 1 down to 1 at zoom 8.
float rdFullMapPanSpeed(float zoom);
void rdFullMapClampTarget(const RdMapBounds& b, float* x, float* z);
// A tap closes the map inside x 64..896, y 64..480 of the 960 x 544 screen.
bool rdFullMapTapCloses(float x, float y);

// The map closes with both fades turning toward 0 over 10 frames from where they stand; when both
// had finished, the panel waits 10 frames so that the content fades first.
void rdFullMapStartClose(TweenCurve* panel, TweenCurve* content);

// The grid: lines of constant z at z = -548, -532, ..., 540 (up to 548) spanning target x +- 528, and lines of
// constant x at x = -768, -752, ..., 768 spanning target z +- 308.
struct RdMapLine {
  float x0, z0, x1, z1;
};
constexpr int32_t kFullMapGridLines = 69 + 97;
// Writes at most max lines and returns the number written.
int32_t rdFullMapGridLines(float targetX, float targetZ, RdMapLine* lines, int32_t max);
// The grid's alpha: blink value x panel alpha x 0.25.
inline float rdFullMapGridAlpha(float blink, float panelAlpha) { return blink * panelAlpha * 0.25f; }

// The legend: eight icon kinds with a line, and each kind's label in the dungeon string table (0 for
// kinds without one).
constexpr int32_t kFullMapLegendLines = 8;
// Where the legend's lines stand inside its window (960 x 544 units): room on the left for the icons,
// which stand 32 (1280 x 720) units left of each line.
constexpr float kFullMapLegendInsetX = 36.0f;
constexpr float kFullMapLegendInsetY = 10.0f;
extern const int32_t kFullMapLegendKinds[kFullMapLegendLines];
int32_t rdFullMapLegendLabel(int32_t kind);

// ---- Icons and cones ----
struct RdMapIcon {
  int32_t sprite;  // UI sprite slot, -1 none
  float tint[3];
};
RdMapIcon rdMapIconSprite(int32_t kind);
// Icon kind of a dungeon object by its kind (-1 none); warps 9 or 10 by their marker's mode.
int32_t rdMapObjectIconKind(int32_t objectKind, float warpMode);
// Enemy sight cones: only with sight, once plan 12 is done, and not on the full map.
bool rdMapShowsSightCone(bool hasSight, bool plan12Done, bool fullMapShown);
// The player's view cone: only with the map not turning with the camera and not on the full map.
bool rdMapShowsViewCone(bool mapRotate, bool fullMapShown);
// Warp links to draw: pairs (source marker, destination marker); a link whose source was the
// destination of an earlier one is skipped, and at most 11 are drawn. Writes the indices drawn.
int32_t rdMapWarpLinks(const int32_t* source, const int32_t* destination, const bool* active, int32_t count,
                       int32_t* drawn);

// ---- The map pass ----
struct RdMapProjection {
  float left, right, bottom, top;
  float scaleU;  // x and z scale of the model-view
};
// For a rectangle of w x h pixels at (x, y) and the view's scale.
RdMapProjection rdMiniMapProjection(float x, float y, float w, float h, float scale);
// The same over a screen of screenW x screenH in the rectangle's units.
RdMapProjection rdMapPassProjection(float x, float y, float w, float h, float scale, float screenW, float screenH);

// ---- The running dungeon ----
// The current dungeon's explored field inside its saved state, or null.
uint8_t* rdFullMapExplored();

// RD_FullMap's work. States: 0 closed (marks the explored area), 1 preparing the texture, 2 building
// the fog, 3 built, 4 opening, 5 open, 6 closing, 7 releasing.
struct RdFullMapWork {
  PruvTask** slot;
  int32_t state;
  RdFogBuilder builder;  // flags, pixels, explored, kernel, alpha buffer
  float zoom;
  RdMapBounds bounds;
  TextureRecord* texture;
  uint8_t* locked;  // the CPU copy of the texture's pixels while the builder fills them
  TweenCurve panelFade;
  TweenCurve contentFade;
  TweenCurve gridBlink;
  WndObject* nameWindow;
  WndObject* keyGuide;
  WndObject* legendWindow;
  char legendLines[kFullMapLegendLines][32];
  char legendText[kFullMapLegendLines * 33];  // the lines joined; the legend window shows it in place
  PruvTask* drawTask;
  uint8_t logged;
};

struct RdMiniMapWork {
  PruvTask** slot;
  TweenCurve fade;
};

int rdFullMapTaskProc(PruvTaskManager* manager, int type, PruvTask* task);
RdFullMapWork* rdFullMapGetWork();
// State 3 (built): enables the task and starts opening; otherwise false.
bool rdFullMapStartShow();
bool rdFullMapIsBusy();
bool rdFullMapIsShown();
int32_t rdFullMapGetState();
// Sends the map to its closing state (6).
void rdFullMapAbort();
bool rdFullMapCreateTexture(RdFullMapWork* w);
// The player's map button (Start, or a touch on the corner map): asks the mode switch for the full
// map and starts preparing its fog. True when handled.
bool rdPlayerCheckMapButton();

// ---- The map render pass and the corner map ----
// The "mini map" render pass under the DrawScreen phase, disabled until the dungeon UI is shown; the
// RPG core reaches these through rdMiniMapRenderCreate and rdMiniMapRenderKill.
PruvTask* rdMapRenderPassCreate();
bool rdMapRenderPassKill(PruvTask* task);
PruvTask* rdMiniMapCreate(PruvTask** slot, RdMiniMapWork* work);
// The corner map's view values in the core's map view record.
void rdMiniMapSetup();
void rdMiniMapUpdateRotation();
void rdMiniMapFade(bool show, float frames);
bool rdMiniMapFadeDone();
void rdMapSetIconAlpha(float a);
float rdMapGetIconAlpha();
// Map layers, drawn inside the pass with the map projection.
void rdMapDrawGround();
void rdMapDrawObjects();
void rdMapDrawPlayer();
void rdMapDrawIcon(int32_t kind, float x, float y, float z, float rotation, float factor);
