// The text's primitives handed to the batcher: what the game draws with.

#include "graphics/prim/Prim.h"
#include "ui/text/WndText.h"

namespace {

// Turns each text primitive into one alpha-blended draw, after converting its vertex count into
// the primitive count that primDraw takes.
void batcherSink(const WndTextPrim& p, void*) {
  primSetBlendMode(kPrimBlendAlpha);
  // A four-vertex strip gives 4 - 2 = 2 triangles; a one-vertex strip gives -1 and is not drawn.
  const int32_t prims = (p.type == kPrimTriangleFan || p.type == kPrimTriangleStrip) ? p.vertexCount - 2
                        : p.type == kPrimLineStrip                                 ? p.vertexCount - 1
                        : p.type == kPrimTriangles                                 ? p.vertexCount / 3
                        : p.type == kPrimLines                                     ? p.vertexCount / 2
                                                                                   : p.vertexCount;
  if (prims > 0) primDraw(p.type, p.vertices, prims, p.texture);
}

}  // namespace

void wndTextUseBatcher() { wndSetTextPrimSink(batcherSink, nullptr); }
