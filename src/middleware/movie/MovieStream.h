#pragma once
// A movie file inside a pack as the movie graph's source stream: seek and read through the pack file
// system (coded files decode only the chunks a read touches, so a movie is never unpacked whole),
// optionally paced so the bytes arrive no faster than a given rate since the stream was made.

#include <cstdint>
#include <mutex>

#include "platform/movie/Source.h"

class PackFileSystem;

constexpr uint32_t kMemStreamUnlimited = 0xFFFFFFFFu;

class CMemStream : public platform::movie::AsyncStream {
 public:
  // Takes over an open file of the pack (closed by the destructor). `rate` is bytes per millisecond;
  // kMemStreamUnlimited (what the movie graph passes) never waits.
  CMemStream(PackFileSystem* pack, int32_t handle, uint32_t rate);
  ~CMemStream() override;
  CMemStream(const CMemStream&) = delete;
  CMemStream& operator=(const CMemStream&) = delete;

  // kMovieFalse for a position before the start or past the end (nothing moves).
  platform::movie::MovieResult setPointer(int64_t position) override;
  // Reads at the pack file's position; a read past the end reads what is left.
  platform::movie::MovieResult read(uint8_t* buffer, uint32_t count, bool align, uint32_t* bytesRead) override;
  int64_t size(int64_t* available) override;
  uint32_t alignment() override { return 1; }
  void lock() override { lock_.lock(); }
  void unlock() override { lock_.unlock(); }

 private:
  static uint32_t nowMs();

  std::recursive_mutex lock_;
  PackFileSystem* pack_;
  int32_t handle_;
  uint32_t size_ = 0;
  uint32_t rate_;
  uint32_t startMs_;
};
