#pragma once
// MD5 digests, used to identify sound banks and to check save slot files. One implementation for the
// whole program, our own, so neither the game nor qvtool loads a crypto library for it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform::os {

using Md5Digest = std::array<uint8_t, 16>;

Md5Digest md5(const void* data, size_t size);

// Incremental form for data that arrives in pieces; the digest equals md5() over the concatenation.
class Md5Stream {
 public:
  Md5Stream();
  ~Md5Stream();
  Md5Stream(const Md5Stream&) = delete;
  Md5Stream& operator=(const Md5Stream&) = delete;

  void update(const void* data, size_t size);
  // Ends the stream; later updates start a new one.
  Md5Digest finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform::os
