/*
 * Feeds one mutex-guarded script to the random sources through static callbacks that receive the
 * instance as their context pointer.
 */
#include "FakeRandom.h"

#include <utility>

#include "runtime/util/CrtRandom.h"
#include "runtime/util/Random.h"

namespace qvtest {

FakeRandom::FakeRandom(std::initializer_list<uint32_t> sequence)
    : FakeRandom(std::vector<uint32_t>(sequence)) {}

FakeRandom::FakeRandom(std::vector<uint32_t> sequence) : sequence_(std::move(sequence)) {
  randSetSource(&FakeRandom::next, this);
}

FakeRandom::~FakeRandom() {
  randSetSource(nullptr, nullptr);
  if (crt_) crtSetSource(nullptr, nullptr);
}

void FakeRandom::alsoCrtRand() {
  crt_ = true;
  crtSetSource(&FakeRandom::nextCrt, this);
}

// Keeps the low 15 bits: 0x12345 comes out as 0x2345.
int32_t FakeRandom::nextCrt(void* self) { return static_cast<int32_t>(next(self) & 0x7FFF); }

void FakeRandom::script(std::vector<uint32_t> sequence) {
  std::lock_guard<std::mutex> lock(mutex_);
  sequence_ = std::move(sequence);
  drawn_ = 0;
}

size_t FakeRandom::drawn() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return drawn_;
}

uint32_t FakeRandom::next(void* self) {
  auto* fake = static_cast<FakeRandom*>(self);
  std::lock_guard<std::mutex> lock(fake->mutex_);
  // An empty script yields 0 without counting a draw, and the modulo below never divides by zero.
  if (fake->sequence_.empty()) return 0;
  // drawn_ itself doesn't wrap: with three numbers the fourth draw has drawn_ 3 and takes index 0.
  return fake->sequence_[fake->drawn_++ % fake->sequence_.size()];
}

}  // namespace qvtest
