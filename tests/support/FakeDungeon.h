#pragma once
// A dungeon for the RPG core and the battle: it answers the seam's questions as the test says (the
// ground file exists, the part loads, the part is ready, the encounter position, ground height) and
// counts what the core asks of it. Its DungeonMain is a task that does nothing. While one exists it
// is the dungeon the RPG core talks to; the stand-in comes back when it goes.

#include <cstdint>
#include <string>
#include <vector>

#include "game/rpg/RpgDungeon.h"

namespace qvtest {

class FakeDungeon {
 public:
  FakeDungeon();
  ~FakeDungeon();
  FakeDungeon(const FakeDungeon&) = delete;
  FakeDungeon& operator=(const FakeDungeon&) = delete;

  bool groundExists = true;
  bool partLoads = true;
  bool partReady = true;
  float groundY = 0.0f;
  RpgEncounterPos encounter{};

  // What was asked: "ground 3", "load 3 0 flags 0x200000", "bgm", "minimap", "main", "kill main"...
  std::vector<std::string> calls;
  int32_t count(const std::string& prefix) const;
  void* work() const { return work_; }

 private:
  static FakeDungeon* self();
  uint8_t workBlock_[64] = {};
  void* work_ = nullptr;
};

}  // namespace qvtest
