#pragma once
// Shared by the model draw tests: a recording stand-in for the draw's GPU calls and writer-made
// models for it.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Ism2Writer.h"
#include "model/render/Ism2DrawGpu.h"
#include "model/render/Ism2Shader.h"

namespace drawtest {

struct Bind {
  int32_t kind, group, maskMode, blendMode;
};

struct Stencil {
  uint32_t reference, compare, passOperation;
};

// A vertex stream as the draw set it: from a buffer object (`buffer` non-zero) or client memory.
struct Stream {
  uint32_t stream;
  const void* data;
  uint32_t buffer;
};

// Installs itself as the draw's GPU layer for its lifetime; every set binds (unless `refuseKind`
// names the kind) and every write is kept by parameter name.
class DrawRecorder {
 public:
  DrawRecorder();
  ~DrawRecorder();
  DrawRecorder(const DrawRecorder&) = delete;
  DrawRecorder& operator=(const DrawRecorder&) = delete;

  std::vector<Bind> binds;
  std::map<std::string, std::vector<float>> values;  // the last write of each name
  std::vector<std::string> writes;                   // every value name written, in order
  std::map<std::string, uint32_t> textures;          // sampler name -> handle
  std::vector<std::pair<int32_t, uint32_t>> unitBinds;
  std::vector<Stencil> stencils;
  std::vector<uint32_t> culls;
  std::vector<Stream> streams;
  std::vector<uint32_t> drawCounts;   // index counts of each draw, in order
  std::vector<uint32_t> drawBuffers;  // the index buffer object of each of those draws (0: client indices)
  std::vector<uint32_t> cellDraws;   // index counts of the cell draws (a run of cells is one)
  int32_t refuseKind = -1;
  CIsm2ShaderSet set;

  void clear();
  static DrawRecorder* current;
};

// The writer's two-joint skinned strip (qvtools::ism2SkinnedStrip) with `binders` in its effect.
qvtools::Ism2Document skinnedStrip(uint32_t rows, float height, float width,
                                   const std::vector<qvtools::Ism2WBinder>& binders = {});
// A plain quad of one mesh and one shape at the origin, material "body".
qvtools::Ism2Document plainQuad(const std::vector<qvtools::Ism2WBinder>& binders = {});

uint32_t floatBits(float f);

}  // namespace drawtest
