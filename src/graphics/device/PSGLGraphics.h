#pragma once
// The graphics device: the one object that owns the GPU context, the back buffer with
// its render target, the scene and shadow render surfaces, the built-in programs for clearing,
// copying and anti-aliased presentation, the light camera, the screen-space
// shader drivers and a block of post-effect values. Game code reaches it through the gr functions
// (GrFunctions.h). Main thread only.
//
// Sizes: the back buffers are the logical screen times the render scale (1920 by 1088); viewports are
// given in the 1280 by 720 display space and, with coordinate scaling on, converted to the target
// size: 960 by 544 while a back buffer is the target (the GPU layer scales that to the whole buffer),
// the surface's own size while a scene surface is bound.

#include <cstdint>

#include "graphics/device/BuiltinPrograms.h"
#include "graphics/gpu/LibWinTypes.h"
#include "graphics/gpu/ShaderDriver.h"
#include "graphics/gpu/Surface.h"
#include "graphics/math/VectorMath.h"

class CPSGLGraphics {
 public:
  // Presenting copies the finished picture into the window, whose own buffers keep it, so no buffer
  // waits on a display: one back buffer is drawn each frame. Between frames it still holds the last
  // finished picture, which a window exposure shows again (messages are pumped only there).
  static constexpr int32_t kBackBufferCount = 1;
  static constexpr int32_t kShadowMapSize = 1024;
  static constexpr int32_t kMirrorValueCount = 13;

  CPSGLGraphics();
  virtual ~CPSGLGraphics();
  CPSGLGraphics(const CPSGLGraphics&) = delete;
  CPSGLGraphics& operator=(const CPSGLGraphics&) = delete;

  // Back buffers, depth buffer, built-in programs and the default target. -1 (logged) without a GPU
  // context or when a back buffer or the built-in geometry cannot be made; 0 otherwise.
  int32_t Initialize(uint32_t backWidth, uint32_t backHeight, uint32_t displayWidth, uint32_t displayHeight,
                     float frameRate);
  // The simple textured-quad screen driver's programs: 0, or -100 when it cannot take them.
  int32_t LoadBuiltinPrograms();
  // Scene, shadow and alternate scene surfaces.
  int32_t SetupOffscreen();
  // Releases the surfaces, the post effect and the back buffers; closes an open shadow pass.
  void Terminate();
  bool IsInitialized() const { return backWidth_ != 0; }

  // Targets ----------------------------------------------------------------------------------------
  void SelectDefaultTarget();
  void SetRenderTarget(LibWinRenderTarget* target, LibWinColorSurface* color,
                       LibWinDepthStencilSurface* depthStencil, int32_t kind);
  // Scene on the current target (grBeginScene, grEndScene).
  void OpenScene(uint32_t flags);
  void CloseScene();
  bool IsSceneOpen() const { return sceneOpen_; }
  // The open scene's target and colour surface are these, and the GPU layer draws into them.
  bool DrawsInto(const LibWinRenderTarget* target, const LibWinColorSurface* color) const;
  void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
  void SetRegionClip(int32_t x, int32_t y, int32_t width, int32_t height);
  void SetCoordScaling(bool on) { coordScaling_ = on; }
  bool GetCoordScaling() const { return coordScaling_; }
  void SetTargetSize(int32_t width, int32_t height);
  int32_t GetTargetWidth() const { return targetWidth_; }
  int32_t GetTargetHeight() const { return targetHeight_; }
  int32_t GetTargetKind() const { return targetKind_; }
  LibWinRenderTarget* GetCurrentRenderTarget() const { return currentTarget_; }
  LibWinColorSurface* GetCurrentColorSurface() const { return currentColor_; }
  LibWinDepthStencilSurface* GetDepthStencil() const { return currentDepthStencil_; }
  LibWinDepthStencilSurface* GetDefaultDepthStencil() { return &defaultDepthStencil_; }
  void* GetDisplaySync() const { return currentSync_; }
  LibWinColorSurface* GetBackBufferSurface() { return &backBuffers_[backIndex_].color; }
  LibWinRenderTarget* GetBackBufferTarget() const { return backBuffers_[backIndex_].target; }
  void* GetDisplayBuffer() const { return backBuffers_[backIndex_].pixels; }
  int32_t GetBackBufferIndex() const { return backIndex_; }
  int32_t GetPitch() const { return pitch_; }
  uint32_t GetBackWidth() const { return backWidth_; }
  uint32_t GetBackHeight() const { return backHeight_; }
  uint32_t GetDisplayWidth() const { return displayWidth_; }
  uint32_t GetDisplayHeight() const { return displayHeight_; }
  const GrBuiltinProgramSet& GetBuiltinPrograms() const { return programs_; }
  LibWinContext* GetContext() const { return context_; }
  LibWinShaderPatcher* GetShaderPatcher() const { return patcher_; }

  // Clearing (one oversized triangle) -----------------------------------------------------------------
  void ClearBuffers(bool color, bool depthStencil);
  // The bound target's colour, all of it whatever stencil compare stood (the compare is left at
  // always), through the driver's clear where it can.
  void ClearColorWhole();
  void ClearStencil(uint8_t reference);
  // Sets the bound target's alpha to 1 everywhere.
  void FillAlpha();
  void SetClearColor(float r, float g, float b, float a);
  // Copies red, green, blue and alpha; nothing for null.
  void GetClearColor(float* out) const;
  void SetClearDepth(float depth) { clearDepth_ = depth; }
  float GetClearDepth() const { return clearDepth_; }
  uint32_t GetInitialClearFlags() const { return static_cast<uint32_t>(initialClearFlags_); }

  // Scene surfaces and presentation -------------------------------------------------------------------
  // Binds the (alternate) scene surface with coordinate scaling on and its size as the target size.
  void BeginScene(bool clear);
  // The scene into the bound target: a plain copy, or the anti-aliased one. `opaque` writes alpha 1
  // (anti-aliased only), for a scene whose alpha was never made opaque; a hold taken after it
  // presents the held picture the same way.
  void PresentScene(bool plainCopy, bool opaque = false);
  void DrawTextureAA(const GpuTexture* texture, int32_t width, int32_t height);
  // The current back buffer's image into the scene surface.
  void DrawBackBufferCopy();
  CSurface* GetSceneSurface() const { return currentScene_; }
  // Holding keeps the current scene surface's picture until the hold is dropped: a later clearing
  // BeginScene or back-buffer copy draws into a second surface instead, which becomes the scene
  // surface. A non-clearing BeginScene over the held surface drops the hold. Without a second
  // surface the hold is dropped when it would have to give way.
  void HoldScene();
  void DropHeldScene() { heldScene_ = nullptr; }
  CSurface* GetHeldScene() const { return heldScene_; }
  // The held scene into the bound target, as PresentScene draws the scene; false without one.
  bool PresentHeldScene(bool plainCopy);
  // Made on the first call (at twice the scene surface's size).
  CSurface* GetAltSceneSurface();
  void SetUseAltSceneSurface(bool on) { useAltScene_ = on; }
  bool GetUseAltSceneSurface() const { return useAltScene_; }
  bool GetSceneIsAlt() const { return sceneIsAlt_; }

  // Shadow pass and light camera ------------------------------------------------------------------------
  // 1 when already open (nothing changes), else 0.
  int32_t BeginShadowPass();
  void EndShadowPass();
  bool IsShadowPassOpen() const { return shadowPassOpen_ != 0; }
  int32_t SetLightOrtho(float left, float right, float bottom, float top, float nearZ, float farZ);
  int32_t SetLightPerspective(float fovY, float aspect, float nearZ, float farZ);
  // Nothing for a missing point or direction, or a direction of length 0.
  int32_t SetLightLookAt(const float* eye, const float* direction);
  // View x projection, recomputed only after a setter ran.
  const Matrix44& GetLightViewProjection();
  const Matrix44& GetLightView() const { return lightView_; }
  const Matrix44& GetLightProjection() const { return lightProjection_; }
  bool IsLightDirty() const { return lightDirty_; }
  // The casters' map, which the model renderer's programs filter as they sample it; null without a
  // shadow surface.
  GpuTexture* GetShadowTexture();
  float GetShadowMapSize() const;
  CSurface* GetShadowSurface() const { return shadow_; }

  // Frame -------------------------------------------------------------------------------------------------
  // Presents the current back buffer, moves to the next and selects it.
  void FlipBuffers();
  void EndFrame();
  void SetFrameFlag(uint8_t flag) { frameFlag_ = flag; }
  uint8_t GetFrameFlag() const { return frameFlag_; }
  // 60 when below 0.00001.
  void SetFrameRate(float rate);
  float GetFrameRate() const { return frameRate_; }
  // For the next flip only; below 1 becomes 1.
  void SetSwapInterval(int32_t interval) { swapInterval_ = interval < 1 ? 1 : interval; }
  int32_t GetSwapInterval() const { return swapInterval_; }
  void SetResolutionScale(float x, float y);
  float GetResolutionScaleX() const { return resolutionScale_[0]; }
  float GetResolutionScaleY() const { return resolutionScale_[1]; }

  // Render flags and post-effect values -----------------------------------------------------------------
  // Bits 0x100 and 0x200 exclude each other: with both, 0x200 is dropped.
  void SetFlags(uint32_t flags);
  uint32_t GetFlags() const { return renderFlags_; }
  void ResetPostValues();
  void SetPostParam(int32_t n, float value);
  float GetPostParam(int32_t n) const;
  void SetPostExtra(int32_t n, float value);
  float GetPostExtra(int32_t n) const;
  void SetDofParam(int32_t n, float value);
  float GetDofParam(int32_t n) const;
  // Raised to the near depth when below it.
  void SetDofFocus(float distance);
  float GetDofFocus() const { return dofFocus_; }
  void SetDepthRange(float nearZ, float farZ);
  float GetNearDepth() const { return near_; }
  float GetFarDepth() const { return far_; }
  float GetMirrorValue(int32_t n) const;
  CDoFShaderDriver& GetDofDriver() { return dofDriver_; }

  // Screen-space drivers: 1 plain, 2 textured, 3 simple textured quad ------------------------------------
  void SelectScreenDriver(int32_t kind);
  void SetScreenDriverTexture(const GpuTexture* texture);
  void DrawScreenQuad(const SSQuadVertex* vertices, bool alternate);
  void EndScreenDriver();
  CSSDrawBaseDriver* GetScreenDriver() const { return currentScreenDriver_; }

 private:
  struct BackBuffer {
    LibWinColorSurface color;
    LibWinRenderTarget* target;
    void* sync;
    void* pixels;  // the console's pixel block; the pixels live in the colour texture here
  };

  // The clear through the driver's own clear where it fills exactly what the clear triangle would
  // (the triangle's programs and state set as for it); false when the triangle must be drawn.
  bool ClearByDriver(LibWinFragmentProgram* instance, bool depth, bool stencil);
  void DrawClearTriangle(LibWinFragmentProgram* instance, const float color[4]);
  // Triangles of the built-in geometry (pointers into it), from its buffer object when there is one.
  void DrawGeometry(const void* vertices, const uint16_t* indices, uint32_t indexCount);
  void DrawQuad(const GrQuadProgram& program, const float* quad, const GpuTexture* texture, int32_t units);
  void ReleaseBackBuffers();
  void PresentFrom(CSurface* source, bool plainCopy, bool opaque);
  // Moves the scene surface off a held one before it is drawn over.
  void LeaveHeldScene();

  bool sceneOpen_ = false;
  LibWinContext* context_ = nullptr;
  LibWinShaderPatcher* patcher_ = nullptr;
  GrBuiltinProgramSet programs_;

  int32_t swapIntervalDefault_ = 1;
  int32_t swapInterval_ = 1;
  LibWinColorSurface* currentColor_ = nullptr;
  void* currentSync_ = nullptr;
  BackBuffer backBuffers_[kBackBufferCount] = {};
  int32_t backIndex_ = 0;
  int32_t previousIndex_ = 0;
  LibWinDepthStencilSurface* currentDepthStencil_ = nullptr;
  LibWinDepthStencilSurface defaultDepthStencil_ = {};
  LibWinRenderTarget* currentTarget_ = nullptr;
  int32_t targetKind_ = 0;
  uint8_t frameFlag_ = 0;
  bool coordScaling_ = false;
  int32_t targetWidth_ = 0;
  int32_t targetHeight_ = 0;
  int32_t pitch_ = 0;
  uint32_t backWidth_ = 0, backHeight_ = 0;
  uint32_t displayWidth_ = 0, displayHeight_ = 0;
  int32_t initialClearFlags_ = 7;
  float near_ = 0.0f, far_ = 0.0f;
  float clearColor_[4] = {};
  float clearDepth_ = 1.0f;
  int32_t stencilReference_ = 0;
  float resolutionScale_[2] = {1.0f, 1.0f};
  uint32_t renderFlags_ = 0;
  uint32_t savedRenderFlags_ = 0;

  CSurface sceneSurface_;
  CSurface shadowSurface_;
  CSurface secondShadowSurface_;  // never created
  CSurface altSceneSurface_;
  CSurface spareSceneSurface_;   // the scene surface's twin, made when a held scene first gives way
  CSurface* heldScene_ = nullptr;
  bool presentedOpaque_ = false;  // how the last PresentScene drew
  bool heldOpaque_ = false;       // how the held scene was presented
  bool spareSceneTried_ = false;
  bool altSceneTried_ = false;
  bool useAltScene_ = false;
  bool sceneIsAlt_ = false;

  bool lightDirty_ = false;
  Matrix44 lightProjection_;
  Matrix44 lightView_;
  Matrix44 lightViewProjection_;

  CSurface* currentScene_ = nullptr;
  CSurface* shadow_ = nullptr;
  CSurface* secondShadow_ = nullptr;

  float postParams_[4] = {};
  float postExtra_[2] = {};
  float dofParams_[2] = {};
  float dofFocus_ = 0.0f;
  CDoFShaderDriver dofDriver_;
  int32_t shadowPassOpen_ = 0;
  float frameRate_ = 0.0f;
  CSSDrawGDriver plainDriver_;
  CSSDrawFTDriver texturedDriver_;
  CSSDrawGTDriver quadDriver_;
  CSSDrawBaseDriver* currentScreenDriver_ = nullptr;
  float mirrorValues_[kMirrorValueCount] = {};
  uint8_t mirrorFlags_[2] = {};
};

// The process-wide device: created on first use, destroyed by grTerm (so a later grInit starts anew).
CPSGLGraphics* grGetDevice();
// Null when none exists; never creates one.
CPSGLGraphics* grPeekDevice();
void grDestroyDevice();

// One entry of the display queue: the frame to show and how many vertical blanks it stays. Nothing
// queues entries here (libWinDisplayQueueAdd does nothing and FlipBuffers presents directly); the
// callback is kept for the console display path.
struct GrDisplayQueueEntry {
  const void* pixels;
  uint32_t width;
  uint32_t height;
  uint32_t pitch;
  const void* previousSync;
  const void* sync;
  int32_t swapInterval;
};
// Shows the entry's frame buffer, then waits one vertical blank, or swapInterval blanks when it is 2
// or more.
void DisplayQueueCallback(const GrDisplayQueueEntry* entry);
