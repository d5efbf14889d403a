#pragma once
// The unit preview on fakes: the RPG test world (heaps, tasks, FakeDb, FakeModelLayer) with the window
// system and the game core set up, hero 1 and its gear as files of the fake model layer, and a pad the
// test holds. Hero 1 (model 1) wears weapon 101 (weapon model 1, per-character 7/3) and head piece 105
// (accessory 2); items 110 (slot kind 5: transformed body 50) and 120 (slot kind 8: processor 9 for
// character 1) make its transformed form.

#include <memory>
#include <string>

#include "FakeModelLayer.h"
#include "FakePad.h"
#include "RpgTestWorld.h"
#include "WindowSystemScope.h"

struct stChara;

namespace qvtest {

class PreviewTestWorld : public RpgTestWorld {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The body model file of a model id with these nodes (plus "adjust") and textures.
  void addBody(int32_t modelId, const std::vector<std::string>& nodes,
               const std::vector<std::string>& textures = {"face_c01.tid", "body_c.tid"});
  // Drafts hero 1, monster 101 and the items; binds; hero 1 joins the roster.
  void bindWorld();
  // Frames with every load delivered in between.
  void settle(int32_t frames);
  // Full deflection of both sticks (0 or 255 per axis).
  void sticks(uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry);
  static std::string motionPath(int32_t modelId, int32_t index);

  std::unique_ptr<WindowSystemScope> windows;
  std::unique_ptr<FakePad> pad;
  stChara* hero = nullptr;
};

}  // namespace qvtest
