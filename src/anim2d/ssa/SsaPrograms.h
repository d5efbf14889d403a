#pragma once
// The runtime's two GPU programs ("custom_shader/ssa/ssa_mv.cg" and "ssa_mf.cg") and their instances:
// one vertex instance reading 36-byte vertices, one fragment instance per blend type (0 alpha blend,
// 1 reverse subtract weighted by destination alpha, 2 additive, 3 reverse subtract).

struct LibWinContext;
struct LibWinShaderPatcher;
struct SsaSystem;
struct SsaSystemConfig;

// The GPU handles and the program hooks into a runtime configuration.
void ssaSystemUseGpu(SsaSystemConfig* config, LibWinContext* context, LibWinShaderPatcher* patcher);

// Compiles and registers both programs and makes the vertex instance and the four blend instances;
// false (logged) when any cannot be made.
bool ssaSystemSetupShaders(SsaSystem* system);
// Releases the instances (blend type 3 down to 0, then the vertex instance) and unregisters both ids.
void ssaSystemReleaseShaders(SsaSystem* system);
