#pragma once
// Scripted random source: while one exists, randGet() and every draw built on it return the given
// numbers in order, starting over after the last. With alsoCrtRand() the C-runtime generator
// (crtRand) draws from the same script, each number limited to 0..32767.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace qvtest {

class FakeRandom {
 public:
  explicit FakeRandom(std::initializer_list<uint32_t> sequence);
  explicit FakeRandom(std::vector<uint32_t> sequence);
  ~FakeRandom();
  FakeRandom(const FakeRandom&) = delete;
  FakeRandom& operator=(const FakeRandom&) = delete;

  // Replaces the script and starts it from the first number.
  void script(std::vector<uint32_t> sequence);
  // crtRand draws from the script too, until the fake goes.
  void alsoCrtRand();
  // How many numbers have been drawn since the script was set.
  size_t drawn() const;

 private:
  static uint32_t next(void* self);
  static int32_t nextCrt(void* self);
  bool crt_ = false;
  mutable std::mutex mutex_;
  std::vector<uint32_t> sequence_;
  size_t drawn_ = 0;
};

}  // namespace qvtest
