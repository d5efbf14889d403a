#pragma once
// The character windows' ground: the window system, the pad and the mouse, a small database (four
// player characters with face ids 1..4, a sword the first two may wear, a ring anyone may wear, a
// potion) over the real database core, and a batcher that records what the windows draw. Face
// icons are recorded textures: face n is faces[n] (48 x 48) and its alternative altFaces[n] (36 x 36).

#include <cstdint>
#include <memory>
#include <vector>

#include "../UiFixture.h"
#include "../sprite/SpriteRecorder.h"
#include "DbTableWriter.h"
#include "FakeDbFiles.h"
#include "FakePad.h"
#include "database/core/DbTableSet.h"
#include "database/tables/DbRecords.h"

namespace charatest {

enum : int32_t { kPotion = 5, kSword = 7, kRing = 9 };
constexpr int32_t kBaseHp = 120;
constexpr int32_t kSwordAttack = 20;
constexpr int32_t kRingHp = 15;

class CharaWindowTest : public spritetest::SpriteRecorderTest {
 public:
  TextureRecord* faces[5] = {};
  TextureRecord* altFaces[5] = {};

 protected:
  void SetUp() override;
  void TearDown() override;

  // Roster record `index` as player `id`, optionally wearing `item` in equipment slot `slot`.
  stChara* put(int32_t index, int32_t id, int32_t item = 0, int32_t slot = 0);
  // The formation's slots 0..3 (0 = empty), which orders the party list.
  static void formation(int32_t a, int32_t b = 0, int32_t c = 0, int32_t d = 0);
  // One frame at the test's frame rate: pad, tick, update and draw.
  void frame();
  static const stItem* item(int32_t id);

  float rate_ = 60.0f;
  qvtest::FakeDbFiles files_;
  qvtest::FakePad pad_;
  std::vector<std::vector<uint8_t>> tables_;
  DbTableSet set_;
  std::unique_ptr<uitest::WindowSystem> system_;

 private:
  void load(int32_t table, const std::vector<qvtools::DbRecordDraft>& records);
};

}  // namespace charatest
